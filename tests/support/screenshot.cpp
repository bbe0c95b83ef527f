/*
 * Grabs a widget into a PNG file, giving up with an empty path at the first failing step.
 */
#include "screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

QString saveScreenshot(QWidget *w, const QString &name)
{
    if (!w || name.isEmpty())
        return {};
    const QString path = QDir(QStringLiteral(KORVELIN_TEST_OUTPUT_DIR)).filePath(name + QStringLiteral(".png"));
    // The image save creates no folders, so they come first.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    w->ensurePolished();
    const QPixmap image = w->grab();
    if (image.isNull() || !image.save(path, "PNG"))
        return {};
    return path;
}
