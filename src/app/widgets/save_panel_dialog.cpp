/*
 * Asks for a save location in a Qt file dialog and passes on the path that the wait for it yields,
 * if there is one.
 */
#include "widgets/save_panel_dialog.h"

#include "widgets/file_picker_dialog.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

QCoro::Task<std::optional<QString>> DialogSavePanel::choosePath(QString title, QString suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A window of its own: nothing in the console owns it, so it cannot die under the wait.
    auto *dialog = new QFileDialog(nullptr, title, QDir(folder).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The case-insensitive test also matches a name like "Report.PDF"; with the default suffix
    // set, typing "march" yields "march.pdf".
    if (suggestedName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        dialog->setNameFilter(QStringLiteral("PDF files (*.pdf)"));
        dialog->setDefaultSuffix(QStringLiteral("pdf"));
    }
    QCoro::Task<std::optional<QString>> choosing = chosenFilePath(dialog);
    const std::optional<QString> path = co_await std::move(choosing);
    co_return path;
}
