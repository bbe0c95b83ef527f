#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class AppDialog;
class AppNavigator;

// What a named route was asked for: its name and its optional argument.
struct APP_EXPORT RouteSettings {
    QString name;
    QVariant argument;
};

// One entry of a navigator's history: a page, or a modal dialog shown over the pages.
// It finishes exactly once, when it leaves the history (popped, removed or replaced), and
// hands its result to whoever awaits it; a route removed without a result finishes with an
// invalid QVariant.
class APP_EXPORT AppRoute : public QObject
{
    Q_OBJECT
public:
    enum class Kind { page,
                      dialog };
    ~AppRoute() override;

    Kind kind() const { return m_kind; }
    const RouteSettings &settings() const { return m_settings; }
    // The page, or the overlay holding the dialog.
    QWidget *widget() const { return m_widget; }
    // The dialog of a dialog route, else null.
    AppDialog *dialog() const;
    AppNavigator *navigator() const;

    bool isActive() const { return !m_finished; }
    bool isCurrent() const;
    bool isFinished() const { return m_finished; }
    QVariant result() const { return m_result; }

    // Awaits the route's result: the value it was popped with, invalid when it was removed.
    QCoro::Task<QVariant> popped();

    // A guard that a maybePop (back button, Escape) asks first; false keeps the route.
    void setPopGuard(std::function<bool()> guard) { m_popGuard = std::move(guard); }
    bool allowsPop() const { return !m_popGuard || m_popGuard(); }

    // The route that holds `widget` (walking up its parents), or null.
    static AppRoute *of(const QWidget *widget);

Q_SIGNALS:
    void finished(const QVariant &result);

private:
    friend class AppNavigator;
    AppRoute(Kind kind, RouteSettings settings, QWidget *widget, AppDialog *dialog, AppNavigator *navigator);
    void finish(const QVariant &result);

    Kind m_kind;
    RouteSettings m_settings;
    QPointer<QWidget> m_widget;
    QPointer<AppDialog> m_dialog;
    bool m_finished = false;
    QVariant m_result;
    std::function<bool()> m_popGuard;
    // Outlives the route, so an awaiter is resumed even after the route is deleted.
    std::shared_ptr<QPromise<QVariant>> m_outcome;
};

// Told of every change of a navigator's history, in the order observers were added.
class APP_EXPORT AppNavigatorObserver
{
public:
    virtual ~AppNavigatorObserver();
    virtual void didPush(AppRoute *route, AppRoute *previous);
    virtual void didPop(AppRoute *route, AppRoute *previous);
    virtual void didRemove(AppRoute *route, AppRoute *previous);
    virtual void didReplace(AppRoute *newRoute, AppRoute *oldRoute);
};

// The in-window navigator: a history of pages stacked in one host widget, with modal
// dialogs as overlay routes above them. Named routes are built by the route factory the
// application installs (which also applies the access guard). Pages and dialogs are owned
// by the navigator from the moment they are pushed.
class APP_EXPORT AppNavigator : public QWidget
{
    Q_OBJECT
public:
    // Builds the page of a named route; never returns null.
    using RouteFactory = std::function<QWidget *(const RouteSettings &settings)>;

    explicit AppNavigator(QWidget *parent = nullptr);
    ~AppNavigator() override;

    void setRouteFactory(RouteFactory factory) { m_routeFactory = std::move(factory); }
    // Observers are not owned and must outlive the navigator or be removed.
    void addObserver(AppNavigatorObserver *observer);
    void removeObserver(AppNavigatorObserver *observer);

    // Pages. Each returns the new route.
    AppRoute *push(QWidget *page, RouteSettings settings = {});
    AppRoute *pushNamed(const QString &name, const QVariant &argument = {});
    // Replaces the current page route; the old one finishes with `result`.
    AppRoute *pushReplacement(QWidget *page, RouteSettings settings = {}, const QVariant &result = {});
    AppRoute *pushReplacementNamed(const QString &name, const QVariant &argument = {});
    // Pushes, then removes every route above the bottom one (the first page stays).
    AppRoute *pushAndRemoveUntilFirst(QWidget *page, RouteSettings settings = {});
    AppRoute *pushNamedAndRemoveUntilFirst(const QString &name, const QVariant &argument = {});
    // Pushes, then removes every other route (the new page becomes the only one).
    AppRoute *pushAndRemoveAll(QWidget *page, RouteSettings settings = {});

    // Push, then await the value the route is popped with (invalid when removed).
    QCoro::Task<QVariant> pushForResult(QWidget *page, RouteSettings settings = {});
    QCoro::Task<QVariant> pushNamedForResult(const QString &name, const QVariant &argument = {});

    // Shows `dialog` as a modal overlay route above everything on this navigator.
    AppRoute *showDialog(AppDialog *dialog, RouteSettings settings = {});

    // Pops the top route (page or dialog) with `result`; false when only one route is left.
    bool pop(const QVariant &result = {});
    // Like pop, but asks the top route's pop guard (and a dialog's dismissibility) first.
    bool maybePop(const QVariant &result = {});
    bool canPop() const { return m_routes.size() > 1; }
    // Takes `route` out of the history wherever it is; it finishes with `result`.
    void removeRoute(AppRoute *route, const QVariant &result = {});

    const QList<AppRoute *> &routes() const { return m_routes; }
    AppRoute *currentRoute() const { return m_routes.isEmpty() ? nullptr : m_routes.last(); }
    // The topmost page route (dialogs skipped).
    AppRoute *currentPageRoute() const;
    // True when `widget` lies on the topmost page and no dialog covers it.
    bool isTopPage(const QWidget *widget) const;
    bool isTransitionRunning() const;

    // The navigator that holds `widget`, or null.
    static AppNavigator *of(const QWidget *widget);

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class AppRoute;
    class TransitionOverlay;
    class DialogOverlay;

    AppRoute *addRoute(AppRoute::Kind kind, QWidget *widget, AppDialog *dialog, RouteSettings settings);
    QWidget *buildNamed(const RouteSettings &settings);
    void takeOut(AppRoute *route, const QVariant &result, bool animateIfTop);
    // Takes out the routes under the top one, nearest first, until `keepBelow` stay under it.
    void removeUnderTop(int keepBelow);
    void retire(AppRoute *route);
    void updateVisibility();
    void animatePush(QWidget *from, QWidget *to);
    void animatePop(QWidget *leaving, QWidget *revealed);
    void finishTransition();
    void onFocusChanged(QWidget *old, QWidget *now);
    void focusInto(AppRoute *route);
    template<class Fn>
    void notify(Fn fn);

    RouteFactory m_routeFactory;
    QList<AppRoute *> m_routes;
    QList<AppNavigatorObserver *> m_observers;
    QPointer<TransitionOverlay> m_transition;
    QList<QPointer<QWidget>> m_retiring;
};

// The handle by which services reach the root navigator (to show dialogs without a
// screen, or to replace the history at sign-out). Created on first use, never replaced;
// its state is null until the root application has mounted its navigator.
class APP_EXPORT AppNavigatorKey
{
public:
    AppNavigator *currentState() const { return m_state.data(); }
    void attach(AppNavigator *navigator) { m_state = navigator; }

private:
    QPointer<AppNavigator> m_state;
};

APP_EXPORT AppNavigatorKey &rootNavigatorKey();

// Drops the keyboard focus on every route change, so the cursor and an on-screen keyboard
// never carry over to another page.
class APP_EXPORT KeyboardDismissNavigatorObserver : public AppNavigatorObserver
{
public:
    void didPush(AppRoute *route, AppRoute *previous) override;
    void didPop(AppRoute *route, AppRoute *previous) override;
    void didRemove(AppRoute *route, AppRoute *previous) override;
    void didReplace(AppRoute *newRoute, AppRoute *oldRoute) override;

    static void dismissKeyboard();
};
