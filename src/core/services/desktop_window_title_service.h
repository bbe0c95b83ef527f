#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The window title for a restaurant name: "Korvelin Admin" for a blank name or the name
// "restaurant" (any case); the trimmed name when it already ends with " admin" (any case);
// otherwise the trimmed name followed by " Admin".
APP_EXPORT QString desktopAdminTitleForTenant(const QString &restaurantName);

// Names the main window after the restaurant through the runner's "setTitle" method on the
// "com.korvelin.admin/window" channel. A title is sent only when it differs from the last
// one the window accepted (or the one on its way), and remembered only after success.
class APP_EXPORT DesktopWindowTitleService : public QObject
{
    Q_OBJECT
public:
    static inline const QString channelName = QStringLiteral("com.korvelin.admin/window");

    explicit DesktopWindowTitleService(QObject *parent = nullptr);

    static DesktopWindowTitleService &instance();

    // A missing runner handler or an error answer leaves the title unremembered and is
    // otherwise silent (the next change tries again); an unreadable answer reaches the caller.
    QCoro::Task<void> updateTenantName(QString restaurantName);

    std::optional<QString> lastAcceptedTitle() const { return m_lastAccepted; }

private:
    std::optional<QString> m_lastAccepted;
    std::optional<QString> m_inFlight;
};
