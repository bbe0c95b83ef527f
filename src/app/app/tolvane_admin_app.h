#pragma once

#include "app_export.h"
#include "services/admin_access.h"
#include "navigation/app_navigator.h"

#include <QPointer>
#include <QWindow>
#include <QWidget>

#include <functional>
#include <optional>

// The root application: the navigator with the named-route table and the access guard in
// front of every named route, the wrapping layers above every page and dialog, the theme
// and text scale from the appearance settings, the window title from the restaurant name,
// the start-up tasks after the first frame, and the update check on returning to the
// foreground.
class APP_EXPORT TolvaneAdminApp : public QWidget
{
    Q_OBJECT
public:
    // Where a named route leads: the table's page (by its route name) and, for the branch
    // picker, the branch to show as selected.
    struct RouteTarget {
        QString page;
        std::optional<QString> selectedBranchId;
        // The guard refused the requested name; `page` is the role's initial page.
        bool refused = false;

        friend bool operator==(const RouteTarget &, const RouteTarget &) = default;
    };

    // The thirteen names of the table, "/select-branch" last.
    static const QStringList &routeNames();
    // The guard and the table for a request. Names are compared exactly. An unknown or
    // empty name is guarded as "/dashboard", the page it builds; a refused name leads to the
    // page of the role's initial route, and that fallback is not guarded again.
    static RouteTarget resolveRoute(const RouteSettings &settings, const AdminAccess::Context &access);
    // The table without "/select-branch": twelve names to their pages, any other to "/dashboard".
    static QString routeForName(const QString &name);
    static QWidget *buildPage(const RouteTarget &target);

    explicit TolvaneAdminApp(QWidget *parent = nullptr);
    ~TolvaneAdminApp() override;

    AppNavigator *navigator() const { return m_navigator; }
    // Builds the page of a named route for the signed-in user (the navigator's factory).
    QWidget *generateRoute(const RouteSettings &settings);
    // Tests replace who is asking; the default reads the signed-in session.
    void setAccessContextProvider(std::function<AdminAccess::Context()> provider);

    // Application-state changes, handed to AppLifecycle; a return from hidden, suspended or
    // minimised is a resume, the first activation is not.
    void handleApplicationState(Qt::ApplicationState state);

Q_SIGNALS:
    void resumed();
    void rebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void onResumed();
    void runAfterFirstFrame();

    AppNavigator *m_navigator;
    KeyboardDismissNavigatorObserver m_keyboardDismiss;
    std::function<AdminAccess::Context()> m_accessContext;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWindow> m_watchedHandle;
};
