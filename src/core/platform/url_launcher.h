#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

// Opens links with the desktop's handlers. On Linux QDesktopServices::openUrl answers true as
// soon as xdg-open starts, whether or not anything handles the scheme, so a link whose scheme
// is not http or https is only opened when the desktop names a handler for it; that is what
// lets a caller fall back to a web link. Tests install FakeUrlLauncher through setInstance.
class APP_EXPORT UrlLauncher
{
public:
    UrlLauncher() = default;
    virtual ~UrlLauncher();
    Q_DISABLE_COPY_MOVE(UrlLauncher)

    static UrlLauncher &instance();
    // Installs a replacement (not owned); nullptr restores the desktop launcher.
    static void setInstance(UrlLauncher *launcher);

    // Whether something would handle the link.
    virtual QCoro::Task<bool> canOpen(QUrl url);
    // Opens the link; false when nothing handles it or the desktop refused it.
    virtual QCoro::Task<bool> open(QUrl url);
    // open() on the installed launcher for callers that only need to know whether the link
    // opened: a launcher that throws counts as "not opened" too.
    static QCoro::Task<bool> tryOpen(QUrl url);

protected:
    // The desktop file that handles the scheme, empty when none (asks xdg-mime).
    virtual QCoro::Task<QString> schemeHandler(QString scheme);
};

// Records every link asked for and answers as scripted: a scheme is openable unless it was
// refused with refuseScheme().
class APP_EXPORT FakeUrlLauncher : public UrlLauncher
{
public:
    QCoro::Task<bool> canOpen(QUrl url) override;
    QCoro::Task<bool> open(QUrl url) override;

    void refuseScheme(const QString &scheme) { m_refused.insert(scheme.toLower()); }
    void allowScheme(const QString &scheme) { m_refused.remove(scheme.toLower()); }

    // Links passed to open(), in order, whether or not they opened.
    QList<QUrl> opened;
    // Links passed to canOpen(), in order.
    QList<QUrl> asked;

private:
    QSet<QString> m_refused;
};
