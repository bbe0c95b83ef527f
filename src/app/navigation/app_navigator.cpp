/*
 * Keeps a history of pages and dialogs as child widgets of one navigator, the last entry of
 * m_routes being the one on top. Routes enter through addRoute and leave through takeOut; the
 * public calls wrap these two and tell the observers once the history has changed.
 * updateVisibility then brings the widgets in line with the history: the topmost page, a running
 * transition above it, the dialogs above both. Page transitions play on snapshots, and a popped
 * page's widget waits in m_retiring until finishTransition deletes it. Route objects are deleted
 * later than they are taken out, so observers and awaiting callers can still be served.
 */
#include "navigation/app_navigator.h"
#include "services/page_requests.h"

#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "navigation/page_transition.h"
#include "navigation/app_dialog.h"
#include "navigation/floating_notice_area.h"
#include "theme/form_factor.h"
#include "navigation/destructive_control.h"

#include <QApplication>
#include <QCoroFuture>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
// The dynamic property that ties a route's widget to its route. addRoute sets it, AppRoute::of
// reads it and the route's destructor clears it.
constexpr const char *kRouteProperty = "korvelinRoute";
// Space kept between the new-order notice and a dialog moved out from under it.
constexpr int kNoticeGap = 8;
constexpr const char *kPersistentNavigationName = "admin-persistent-navigation";

// Finds the page's side panel by object name. Visibility is asked relative to the page, so a panel
// counts even while the page itself is still hidden; a panel hidden within its page gives null.
QWidget *persistentPanel(QWidget *page)
{
    if (!page)
        return nullptr;
    auto *panel = page->findChild<QWidget *>(QString::fromLatin1(kPersistentNavigationName));
    return panel && panel->isVisibleTo(page) ? panel : nullptr;
}

QWidget *firstFocusable(QWidget *root)
{
    // Goes by the order of the child tree, not by the tab order. Controls marked destructive are
    // passed over, so focus placed by the navigator does not land on one of them.
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(root)
            && !DestructiveControl::isMarked(child)) {
            return child;
        }
    }
    return nullptr;
}

// Unlike QWidget::isAncestorOf, this counts a widget as inside itself. A null widget is inside
// nothing.
bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

// A dialog brought back to the top by the closing of the one above it takes the keyboard again:
// the route change dropped the focus, and with none the dialog hears neither Escape nor Tab.
// The control that had it before comes first (a dialog remembers its last focused child),
// unless it is gone, disabled or destructive; then the dialog's first control.
void refocusRevealedDialog(AppRoute *top)
{
    AppDialog *dialog = top && top->kind() == AppRoute::Kind::dialog ? top->dialog() : nullptr;
    if (!dialog || !dialog->isVisible())
        return;
    // Focus that is already in the dialog stays where it is, so a route removed elsewhere in the
    // history does not move the user's cursor.
    if (const QWidget *focus = QApplication::focusWidget(); focus && isInside(focus, dialog))
        return;
    QWidget *remembered = dialog->focusWidget();
    if (remembered && remembered != dialog && remembered->isEnabled() && remembered->isVisibleTo(dialog)
        && (remembered->focusPolicy() & Qt::TabFocus) && !DestructiveControl::isMarked(remembered)) {
        remembered->setFocus(Qt::OtherFocusReason);
    } else if (QWidget *first = firstFocusable(dialog)) {
        first->setFocus(Qt::TabFocusReason);
    } else {
        dialog->setFocus(Qt::OtherFocusReason);
    }
}
} // namespace

// ---------------------------------------------------------------------------------------
// AppRoute

AppRoute::AppRoute(Kind kind, RouteSettings settings, QWidget *widget, AppDialog *dialog,
                   AppNavigator *navigator)
    : QObject(navigator), m_kind(kind), m_settings(std::move(settings)), m_widget(widget), m_dialog(dialog), m_outcome(std::make_shared<QPromise<QVariant>>())
{
    // Started at once, so that whoever awaits popped() sees a pending result until finish()
    // completes it. The route is a QObject child of its navigator, which is how navigator() finds
    // its way back.
    m_outcome->start();
}

AppDialog *AppRoute::dialog() const
{
    return m_dialog.data();
}

AppNavigator *AppRoute::navigator() const
{
    return qobject_cast<AppNavigator *>(parent());
}

bool AppRoute::isCurrent() const
{
    const AppNavigator *nav = navigator();
    return nav && !m_finished && nav->currentRoute() == this;
}

// The first result wins; later calls do nothing. The flag and the result are set before anyone is
// told, so a slot that calls back in finds the route already finished.
void AppRoute::finish(const QVariant &result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_result = result;
    m_outcome->addResult(result);
    m_outcome->finish();
    Q_EMIT finished(result);
}

// The future is held in the coroutine's own frame and the route is not touched after the wait, so
// the caller resumes even if the route has been deleted by then.
QCoro::Task<QVariant> AppRoute::popped()
{
    QFuture<QVariant> outcome = m_outcome->future();
    co_return co_await outcome;
}

AppRoute::~AppRoute()
{
    // A popped page's widget can outlive its route (it stays on screen until the page
    // transition ends): it must no longer name the route.
    if (m_widget)
        m_widget->setProperty(kRouteProperty, QVariant());
}

// Gives the nearest enclosing route, starting with the widget itself. A control in a dialog finds
// the dialog's route, because the property sits on the overlay that is the dialog's parent.
AppRoute *AppRoute::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kRouteProperty);
        // A weak reference: the route may be gone while its widget still exists.
        if (v.isValid()) {
            if (AppRoute *route = v.value<QPointer<AppRoute>>().data())
                return route;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Observers

AppNavigatorObserver::~AppNavigatorObserver() = default;
// Empty defaults, so that an observer overrides just the changes it cares about.
void AppNavigatorObserver::didPush(AppRoute *, AppRoute *) { }
void AppNavigatorObserver::didPop(AppRoute *, AppRoute *) { }
void AppNavigatorObserver::didRemove(AppRoute *, AppRoute *) { }
void AppNavigatorObserver::didReplace(AppRoute *, AppRoute *) { }

// Drops the focus of whichever widget of the application has it. The navigator therefore places
// focus in a dialog after it has notified the observers; the other way round this would take it
// away again.
void KeyboardDismissNavigatorObserver::dismissKeyboard()
{
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
}

void KeyboardDismissNavigatorObserver::didPush(AppRoute *, AppRoute *)
{
    dismissKeyboard();
}
void KeyboardDismissNavigatorObserver::didPop(AppRoute *, AppRoute *)
{
    dismissKeyboard();
}
void KeyboardDismissNavigatorObserver::didRemove(AppRoute *, AppRoute *)
{
    dismissKeyboard();
}
void KeyboardDismissNavigatorObserver::didReplace(AppRoute *, AppRoute *)
{
    dismissKeyboard();
}

// Gives the one key of the root navigator. The first call also connects PageRequests to it, and
// the static flag keeps later calls from connecting again, which would push a requested page
// twice.
AppNavigatorKey &rootNavigatorKey()
{
    static AppNavigatorKey key;
    static const bool answersPageRequests = [] {
        PageRequests &requests = PageRequests::instance();
        QObject::connect(&requests, &PageRequests::openRequested, &requests, [](const QString &routeName) {
            // Looked up for each request, so the page goes to the navigator the key holds at that
            // moment. With none the request is dropped.
            AppNavigator *navigator = key.currentState();
            if (!navigator)
                return;
            navigator->pushNamed(routeName);
            // A desktop notification click does not raise the window by itself.
            if (QWidget *window = navigator->window()) {
                // Clears just the minimized bit, so a window that was maximized before comes back
                // maximized.
                if (window->isMinimized())
                    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->raise();
                window->activateWindow();
            }
        });
        return true;
    }();
    Q_UNUSED(answersPageRequests);
    return key;
}

// ---------------------------------------------------------------------------------------
// Overlays

// Paints a page transition from snapshots of both pages, so the pages themselves never
// need to be transformed. The persistent side panel, when both pages have one in the same
// place, is painted still on top: it stays put while the pages move.
class AppNavigator::TransitionOverlay : public QWidget
{
public:
    // On a push the moving snapshot is the new page; on a pop it is the leaving one and the plan
    // runs backwards. The end of the animation calls finishTransition, which removes this overlay
    // and shows the real pages.
    TransitionOverlay(AppNavigator *navigator, bool forward, PageTransitionPlan transition, QPixmap below,
                      QPixmap moving, QRect stillPanel, QPixmap stillPanelSource)
        : QWidget(navigator), m_forward(forward), m_plan(std::move(transition)), m_below(std::move(below)), m_moving(std::move(moving)), m_stillPanel(stillPanel), m_stillPanelSource(std::move(stillPanelSource))
    {
        // paintEvent fills the whole rectangle first, so Qt need not erase the background before
        // each frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
        m_animation.setDuration(forward ? m_plan.forwardMs : m_plan.reverseMs);
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(&m_animation, &QVariantAnimation::finished, navigator, &AppNavigator::finishTransition);
    }

    void start() { m_animation.start(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.drawPixmap(0, 0, m_below);
        const double linear = m_animation.currentValue().toDouble();
        // A pop replays the push from its end: a quarter of the way in, linear is 0.25 and the
        // frame for 0.75 is drawn.
        const double t = m_forward ? linear : 1.0 - linear;
        const auto frame = m_plan.frameAt(t, QSizeF(size()));
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(frame.opacity);
        const QPointF centre = QRectF(rect()).center();
        // Scales about the centre instead of the top left corner. With a size of 400 by 800, no
        // offset and a scale of 0.9, the corner (0, 0) lands on (20, 40), which leaves equal
        // margins on opposite sides.
        p.translate(centre + frame.offset);
        p.scale(frame.scale, frame.scale);
        p.translate(-centre);
        p.drawPixmap(0, 0, m_moving);
        p.restore();
        if (!m_stillPanel.isEmpty()) {
            // The source rectangle of drawPixmap counts in the pixmap's own pixels, the target in
            // widget units. At a ratio of 2 a panel of 80 by 600 is read from 160 by 1200 pixels.
            const qreal dpr = m_stillPanelSource.devicePixelRatio();
            const QRectF source(m_stillPanel.x() * dpr, m_stillPanel.y() * dpr, m_stillPanel.width() * dpr,
                                m_stillPanel.height() * dpr);
            p.drawPixmap(QRectF(m_stillPanel), m_stillPanelSource, source);
        }
    }

private:
    bool m_forward;
    PageTransitionPlan m_plan;
    QPixmap m_below;
    QPixmap m_moving;
    QRect m_stillPanel;
    QPixmap m_stillPanelSource;
    QVariantAnimation m_animation;
};

// The modal barrier of a dialog route: a scrim over everything below, the dialog panel
// centred within the dialog metrics. Clicks on the scrim ask the dialog to dismiss itself.
class AppNavigator::DialogOverlay : public QWidget
{
public:
    // Takes the dialog as a child, so deleting the overlay deletes the dialog too, unless
    // detachFromRoute moved it out before. Changing the parent hides the dialog, which is why
    // showDialog has to show it afterwards.
    DialogOverlay(AppNavigator *navigator, AppDialog *dialog)
        : QWidget(navigator), m_dialog(dialog), m_watched(dialog)
    {
        // Mouse events that nothing in the dialog takes stop here and do not travel on to the
        // navigator.
        setAttribute(Qt::WA_NoMousePropagation);
        dialog->setParent(this);
        dialog->installEventFilter(this);
        connect(&FloatingNoticeArea::instance(), &FloatingNoticeArea::changed, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { layoutDialog(); }, Qt::QueuedConnection);
        });
    }

    // Places the panel, either where the dialog docks itself or centred between its insets. It
    // runs on show and resize, when the floating notice changes and when the dialog asks for a new
    // layout.
    void layoutDialog()
    {
        if (!m_dialog)
            return;
        // The new-order notice floats above dialogs too: a panel that would reach under it
        // starts below it instead, so none of its controls hides there.
        const QRect notice = FloatingNoticeArea::instance().areaIn(this);
        // The first row free for a panel. QRect::bottom() is the last row inside, hence the extra
        // 1: a notice at y 10 with height 40 ends on row 49, so the panel may start at 49 + 1 + 8
        // = 58.
        const int clear = notice.isEmpty() ? 0 : notice.bottom() + 1 + kNoticeGap;
        const auto overlapsNotice = [&notice](const QRect &panel) {
            return !notice.isEmpty() && panel.intersects(notice.adjusted(-kNoticeGap, -kNoticeGap, kNoticeGap, kNoticeGap));
        };
        if (std::optional<QRect> docked = m_dialog->dockedGeometry(rect())) {
            // A docked panel keeps its bottom edge and gives up height. A sheet over rows 30 to
            // 799 with a clear row of 58 shrinks from 770 to 742 rows; the minimum keeps at least
            // one row.
            if (overlapsNotice(*docked))
                docked->setTop(std::min(clear, docked->bottom()));
            if (m_dialog->geometry() != *docked)
                m_dialog->setGeometry(*docked);
            return;
        }
        const QMargins insets = AdaptiveDialog::insetPadding(m_dialog, m_dialog->insetOptions());
        const QRect available = rect().marginsRemoved(insets);
        QRect panel = centredPanel(available);
        if (overlapsNotice(panel)) {
            QRect below = available;
            // Centres again in the space left under the notice, but never above the normal top
            // inset. The height is worked out anew, as it may no longer fit.
            below.setTop(std::max(available.top(), clear));
            panel = centredPanel(below);
        }
        if (m_dialog->geometry() != panel)
            m_dialog->setGeometry(panel);
    }

    // Settles the width first, because the height of wrapped content depends on it. With 952 units
    // available from x 24 and a limit of 460, the panel starts at 24 + 246 = 270.
    QRect centredPanel(const QRect &available) const
    {
        // A width set on the dialog replaces the form-factor limit altogether, so it may also be
        // larger than the caps.
        const int maxWidth = m_dialog->maxPanelWidth().value_or(
            int(AdaptiveDialog::constraints(m_dialog, m_dialog->widthOptions())));
        const int width = std::max(0, std::min(maxWidth, available.width()));
        int height = m_dialog->sizeHint().height();
        if (QLayout *layout = m_dialog->layout(); layout && layout->hasHeightForWidth())
            height = layout->totalHeightForWidth(width);
        else if (m_dialog->hasHeightForWidth())
            height = m_dialog->heightForWidth(width);
        // A panel taller than the space is cut to it, and a window smaller than the insets gives
        // zero instead of a negative height.
        height = std::max(0, std::min(height, available.height()));
        return QRect(available.x() + (available.width() - width) / 2, available.y() + (available.height() - height) / 2,
                     width, height);
    }

protected:
    // Only listens and never takes an event. The request comes from the dialog's layout when its
    // contents change, or from AppDialog::setSheetFraction after a drag; the queued call lets the
    // dialog handle it first.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Compared as a plain QObject: the filter also sees the dialog's last events while it
        // is being destroyed, when it can no longer be read as a dialog.
        if (watched == m_watched && event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(
                this, [this] { layoutDialog(); }, Qt::QueuedConnection);
        return false;
    }

    void resizeEvent(QResizeEvent *) override { layoutDialog(); }

    void showEvent(QShowEvent *) override { layoutDialog(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::of(ShellTones::dialogScrim));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Presses on empty parts of the panel can arrive here too, since a plain widget passes
        // them to its parent. The geometry test keeps those from closing the dialog.
        event->accept();
        if (m_dialog && !m_dialog->geometry().contains(event->position().toPoint()))
            m_dialog->barrierDismissRequested();
    }

    // Keeps the wheel from scrolling a page under the scrim.
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    QPointer<AppDialog> m_dialog;
    const QObject *m_watched;
};

// ---------------------------------------------------------------------------------------
// Back gestures

namespace {

// Escape, Alt+Left and the mouse's back button pop the top page as its back button would.
// Watches the navigator's window: with the focus dropped on a route change, key events go to
// the window itself; events that a control inside took never arrive here.
class NavigatorBackGestures : public QObject
{
public:
    explicit NavigatorBackGestures(AppNavigator *navigator)
        : QObject(navigator), m_navigator(navigator)
    {
        navigator->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The navigator's own events serve just to find its window, which can change when it is
        // shown or given a new parent. Gestures are read from the window's events further down.
        if (watched == m_navigator) {
            if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
                watchWindow();
            return false;
        }
        if (watched != m_window)
            return false;
        bool back = false;
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Arrow keys may carry the keypad modifier, depending on platform and key, so it is
            // removed before the comparison.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            back = (key->key() == Qt::Key_Escape && mods == Qt::NoModifier)
                || (key->key() == Qt::Key_Left && mods == Qt::AltModifier) || key->key() == Qt::Key_Back;
        } else if (event->type() == QEvent::MouseButtonPress) {
            back = static_cast<QMouseEvent *>(event)->button() == Qt::BackButton;
        }
        // The event is taken only when a page was really popped; otherwise the window handles it
        // as usual.
        return back && popPage();
    }

private:
    void watchWindow()
    {
        QWidget *window = m_navigator->window();
        if (window == m_window)
            return;
        // Moves the filter from the old window to the new one, so that gestures in a window the
        // navigator has left no longer pop its pages.
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        // A navigator that is itself the window already carries the filter from the constructor.
        if (window && window != m_navigator)
            window->installEventFilter(this);
    }

    bool popPage()
    {
        // With a dialog on top nothing is popped here: Escape belongs to the dialog, which handles
        // it in its own keyPressEvent.
        AppRoute *top = m_navigator->currentRoute();
        if (!m_navigator->isVisible() || !top || top->kind() != AppRoute::Kind::page)
            return false;
        // Keys typed into another part of the window are not this navigator's.
        QWidget *focus = QApplication::focusWidget();
        // Passes when nothing has the focus, or when it is on the window, on the navigator or
        // inside it.
        if (focus && focus != m_navigator && !m_navigator->isAncestorOf(focus) && focus != m_window)
            return false;
        // Only a page that offers the way back: pages that bring their own navigation stay.
        // The back button lives on the widgets floor above; it is known here by its class name.
        const QList<QWidget *> children = top->widget() ? top->widget()->findChildren<QWidget *>()
                                                        : QList<QWidget *>();
        const bool offersBack = std::any_of(children.cbegin(), children.cend(), [top](const QWidget *child) {
            return child->inherits("AppBackButton") && child->isVisibleTo(top->widget()) && child->isEnabled();
        });
        // Goes through maybePop, so a route that does not allow popping stays even though it shows
        // a back button.
        return offersBack && m_navigator->maybePop();
    }

    AppNavigator *m_navigator;
    QPointer<QWidget> m_window;
};

} // namespace

// ---------------------------------------------------------------------------------------
// AppNavigator

AppNavigator::AppNavigator(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("app-navigator"));
    setAutoFillBackground(true);
    connect(qApp, &QApplication::focusChanged, this, &AppNavigator::onFocusChanged);
    new NavigatorBackGestures(this);
}

AppNavigator::~AppNavigator()
{
    // Destroying the children below moves the focus; this object's part is gone by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // Awaiting callers must not hang: every route still in the history finishes.
    const auto routes = m_routes;
    m_routes.clear();
    for (AppRoute *route : routes) {
        if (AppDialog *dialog = route->dialog())
            dialog->routeClosed();
        route->finish(QVariant());
    }
}

// Null and repeated observers are ignored. The destructor does not delete observers, so each has
// to be removed before it dies while the navigator lives on.
void AppNavigator::addObserver(AppNavigatorObserver *observer)
{
    if (observer && !m_observers.contains(observer))
        m_observers.append(observer);
}

void AppNavigator::removeObserver(AppNavigatorObserver *observer)
{
    m_observers.removeAll(observer);
}

template<class Fn>
void AppNavigator::notify(Fn fn)
{
    // Works on a copy, so an observer may add or remove observers while being told. One removed
    // during the round still gets its call, so it must not be deleted there. routesChanged follows
    // after the observers.
    const auto observers = m_observers;
    for (AppNavigatorObserver *observer : observers)
        fn(observer);
    Q_EMIT routesChanged();
}

// Without a factory, or when it builds nothing for the name, an empty widget stands in: addRoute
// uses the page without a null check.
QWidget *AppNavigator::buildNamed(const RouteSettings &settings)
{
    QWidget *page = m_routeFactory ? m_routeFactory(settings) : nullptr;
    return page ? page : new QWidget;
}

AppRoute *AppNavigator::addRoute(AppRoute::Kind kind, QWidget *widget, AppDialog *dialog, RouteSettings settings)
{
    // There is room for one transition at a time, so a running one is brought to its end before
    // the history changes.
    if (m_transition)
        finishTransition();
    // Read before the new route is appended; afterwards it would name the new page and there would
    // be nothing to animate from.
    AppRoute *previousPage = currentPageRoute();
    widget->setParent(this);
    widget->setGeometry(rect());
    auto *route = new AppRoute(kind, std::move(settings), widget, dialog, this);
    widget->setProperty(kRouteProperty, QVariant::fromValue(QPointer<AppRoute>(route)));
    if (dialog)
        dialog->m_route = route;
    m_routes.append(route);

    // The first page, dialogs and pages pushed while the navigator is hidden appear at once.
    // Snapshots are worth taking only when there is a page to leave and someone can see the
    // change.
    const bool animate = kind == AppRoute::Kind::page && previousPage && previousPage->widget()
        && AppMotion::animationsEnabled() && isVisible();
    if (animate)
        animatePush(previousPage->widget(), widget);
    updateVisibility();
    return route;
}

AppRoute *AppNavigator::push(QWidget *page, RouteSettings settings)
{
    AppRoute *previous = currentRoute();
    AppRoute *route = addRoute(AppRoute::Kind::page, page, nullptr, std::move(settings));
    notify([&](AppNavigatorObserver *o) { o->didPush(route, previous); });
    return route;
}

AppRoute *AppNavigator::pushNamed(const QString &name, const QVariant &argument)
{
    RouteSettings settings{name, argument};
    return push(buildNamed(settings), settings);
}

// Adds the new page before taking out the old route, so the history is never empty in between. The
// old route is then no longer on top, and taking it out leaves the new page's transition running.
AppRoute *AppNavigator::pushReplacement(QWidget *page, RouteSettings settings, const QVariant &result)
{
    AppRoute *old = currentRoute();
    AppRoute *route = addRoute(AppRoute::Kind::page, page, nullptr, std::move(settings));
    if (old)
        takeOut(old, result, false);
    notify([&](AppNavigatorObserver *o) { o->didReplace(route, old); });
    return route;
}

AppRoute *AppNavigator::pushReplacementNamed(const QString &name, const QVariant &argument)
{
    RouteSettings settings{name, argument};
    return pushReplacement(buildNamed(settings), settings);
}

// Takes out the routes between the top and the oldest `keepBelow` ones, from the top down. With A,
// B, C, D and keepBelow 1, C goes first, then B, and A and D remain. Observers hear of each
// removal with the route that was below it.
void AppNavigator::removeUnderTop(int keepBelow)
{
    while (m_routes.size() > keepBelow + 1) {
        AppRoute *victim = m_routes.at(m_routes.size() - 2);
        AppRoute *below = m_routes.size() > 2 ? m_routes.at(m_routes.size() - 3) : nullptr;
        takeOut(victim, QVariant(), false);
        notify([&](AppNavigatorObserver *o) { o->didRemove(victim, below); });
    }
}

AppRoute *AppNavigator::pushAndRemoveUntilFirst(QWidget *page, RouteSettings settings)
{
    AppRoute *route = push(page, std::move(settings));
    removeUnderTop(1);
    return route;
}

AppRoute *AppNavigator::pushNamedAndRemoveUntilFirst(const QString &name, const QVariant &argument)
{
    RouteSettings settings{name, argument};
    return pushAndRemoveUntilFirst(buildNamed(settings), settings);
}

AppRoute *AppNavigator::pushAndRemoveAll(QWidget *page, RouteSettings settings)
{
    AppRoute *route = push(page, std::move(settings));
    removeUnderTop(0);
    return route;
}

// The result comes when the route finishes, however it leaves the history; it is empty when the
// route was removed without one or the navigator was destroyed.
QCoro::Task<QVariant> AppNavigator::pushForResult(QWidget *page, RouteSettings settings)
{
    QPointer<AppRoute> route = push(page, std::move(settings));
    co_return co_await route->popped();
}

QCoro::Task<QVariant> AppNavigator::pushNamedForResult(const QString &name, const QVariant &argument)
{
    QPointer<AppRoute> route = pushNamed(name, argument);
    co_return co_await route->popped();
}

AppRoute *AppNavigator::showDialog(AppDialog *dialog, RouteSettings settings)
{
    // The order matters: building the overlay hides the dialog, addRoute shows the overlay and
    // links the route, and only then can the dialog be shown and placed. Focus comes last, since
    // an observer may clear it while being notified.
    AppRoute *previous = currentRoute();
    auto *overlay = new DialogOverlay(this, dialog);
    AppRoute *route = addRoute(AppRoute::Kind::dialog, overlay, dialog, std::move(settings));
    dialog->show();
    overlay->layoutDialog();
    notify([&](AppNavigatorObserver *o) { o->didPush(route, previous); });
    focusInto(route);
    return route;
}

// Pops whatever is on top without asking whether it may go; maybePop does the asking. The last
// route stays, so the navigator is not left without a page.
bool AppNavigator::pop(const QVariant &result)
{
    if (m_routes.size() <= 1)
        return false;
    AppRoute *route = m_routes.last();
    takeOut(route, result, true);
    AppRoute *previous = currentRoute();
    notify([&](AppNavigatorObserver *o) { o->didPop(route, previous); });
    refocusRevealedDialog(currentRoute());
    return true;
}

// The polite way back: refuses when the route does not allow popping or the dialog on top is not
// dismissible. False means that nothing changed.
bool AppNavigator::maybePop(const QVariant &result)
{
    AppRoute *route = currentRoute();
    if (!route || !canPop() || !route->allowsPop())
        return false;
    if (AppDialog *dialog = route->dialog(); dialog && !dialog->isDismissible())
        return false;
    return pop(result);
}

// Takes out a route from any depth and without animation, even at the top. AppDialog::done()
// closes its own route through here; a route no longer in the history is ignored.
void AppNavigator::removeRoute(AppRoute *route, const QVariant &result)
{
    const int index = m_routes.indexOf(route);
    if (index < 0)
        return;
    AppRoute *below = index > 0 ? m_routes.at(index - 1) : nullptr;
    takeOut(route, result, false);
    notify([&](AppNavigatorObserver *o) { o->didRemove(route, below); });
    refocusRevealedDialog(currentRoute());
}

void AppNavigator::takeOut(AppRoute *route, const QVariant &result, bool animateIfTop)
{
    const int index = m_routes.indexOf(route);
    if (index < 0)
        return;
    // Noted before the removal, since afterwards another route is on top.
    const bool wasTopPage = route == currentPageRoute() && route == currentRoute();
    // A page leaving from below a running transition does not disturb it; the top page
    // leaving ends it first.
    if (m_transition && route == currentRoute())
        finishTransition();
    // Out of the history first, then told: code that reacts to the dialog or route finishing
    // already sees the new state. A dialog that closed through done() has its result by now, and
    // routeClosed() leaves it alone.
    m_routes.removeAt(index);
    if (AppDialog *dialog = route->dialog())
        dialog->routeClosed();
    route->finish(result);

    AppRoute *revealed = currentPageRoute();
    const bool animate = animateIfTop && wasTopPage && route->kind() == AppRoute::Kind::page && revealed
        && revealed->widget() && route->widget() && AppMotion::animationsEnabled()
        && isVisible();
    // The revealed page must be sized and shown before it is photographed for the animation. The
    // leaving widget is kept in m_retiring and deleted when the transition ends.
    if (animate) {
        revealed->widget()->setGeometry(rect());
        revealed->widget()->show();
        animatePop(route->widget(), revealed->widget());
        m_retiring.append(route->widget());
    } else {
        retire(route);
    }
    updateVisibility();
    // Deferred, because the callers still hand this route to the observers after takeOut returns.
    route->deleteLater();
}

void AppNavigator::retire(AppRoute *route)
{
    // Whoever awaits the dialog's outcome reads it after resuming, which can come after the
    // overlay's deletion: the dialog stays until then.
    if (AppDialog *dialog = route->dialog())
        dialog->detachFromRoute(this);
    if (QWidget *widget = route->widget()) {
        widget->hide();
        widget->deleteLater();
    }
}

// Skips the dialogs above, so the page under an open dialog still counts and stays visible.
AppRoute *AppNavigator::currentPageRoute() const
{
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        if ((*it)->kind() == AppRoute::Kind::page)
            return *it;
    }
    return nullptr;
}

// False for the page under an open dialog, because the dialog's route is then the current one.
bool AppNavigator::isTopPage(const QWidget *widget) const
{
    AppRoute *route = AppRoute::of(widget);
    return route && route == currentRoute() && route->kind() == AppRoute::Kind::page;
}

bool AppNavigator::isTransitionRunning() const
{
    return !m_transition.isNull();
}

// Begins at the parent, so a navigator asked about itself gives the one around it, or null.
AppNavigator *AppNavigator::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<AppNavigator *>(w))
            return navigator;
    }
    return nullptr;
}

void AppNavigator::updateVisibility()
{
    // Dialogs are handled in a second pass because each raise() puts a widget above its siblings:
    // first the top page, then the transition, then the dialogs in history order. With pages A and
    // B and a dialog on B, A is hidden, B shown and the dialog lies over it.
    AppRoute *topPage = currentPageRoute();
    for (AppRoute *route : std::as_const(m_routes)) {
        QWidget *widget = route->widget();
        if (!widget)
            continue;
        if (route == topPage) {
            widget->setGeometry(rect());
            widget->show();
            widget->raise();
        } else if (route->kind() == AppRoute::Kind::page) {
            widget->hide();
        }
    }
    if (m_transition)
        m_transition->raise();
    for (AppRoute *route : std::as_const(m_routes)) {
        if (route->kind() == AppRoute::Kind::dialog && route->widget()) {
            route->widget()->setGeometry(rect());
            route->widget()->show();
            route->widget()->raise();
        }
    }
}

void AppNavigator::animatePush(QWidget *from, QWidget *to)
{
    const PageTransitionPlan transition = PageTransitionPlan::forFormFactor(FormFactorRules::at(this));
    const QPixmap below = from->grab();
    to->setGeometry(rect());
    to->show();
    // Delivers waiting layout requests now, so the snapshot shows the page in its final
    // arrangement and not as it was before its layouts ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap moving = to->grab();
    QRect stillPanel;
    QWidget *fromPanel = persistentPanel(from);
    QWidget *toPanel = persistentPanel(to);
    if (fromPanel && toPanel) {
        const QRect a(fromPanel->mapTo(from, QPoint(0, 0)), fromPanel->size());
        const QRect b(toPanel->mapTo(to, QPoint(0, 0)), toPanel->size());
        // Both rectangles are in the coordinates of their own page, and the two pages cover the
        // same area, so equal rectangles mean the same spot on screen. Otherwise the rectangle
        // stays empty and the panels move with their pages.
        if (a == b)
            stillPanel = b;
    }
    // The still panel is cut from the new page, so what is shown during the movement matches what
    // remains after it. animatePop takes it from the revealed page for the same reason.
    m_transition = new TransitionOverlay(this, true, transition, below, moving, stillPanel, moving);
    m_transition->setGeometry(rect());
    m_transition->show();
    m_transition->raise();
    m_transition->start();
}

void AppNavigator::animatePop(QWidget *leaving, QWidget *revealed)
{
    const PageTransitionPlan transition = PageTransitionPlan::forFormFactor(FormFactorRules::at(this));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap below = revealed->grab();
    const QPixmap moving = leaving->grab();
    QRect stillPanel;
    QWidget *leavingPanel = persistentPanel(leaving);
    QWidget *revealedPanel = persistentPanel(revealed);
    if (leavingPanel && revealedPanel) {
        const QRect a(leavingPanel->mapTo(leaving, QPoint(0, 0)), leavingPanel->size());
        const QRect b(revealedPanel->mapTo(revealed, QPoint(0, 0)), revealedPanel->size());
        if (a == b)
            stillPanel = b;
    }
    // Both snapshots exist by now, so the real page can go; the overlay shows its picture from
    // here on.
    leaving->hide();
    m_transition = new TransitionOverlay(this, false, transition, below, moving, stillPanel, below);
    m_transition->setGeometry(rect());
    m_transition->show();
    m_transition->raise();
    m_transition->start();
}

// Runs at the end of the animation, and also early when a route change or a resize cannot wait for
// it. Without a running transition it only clears leftovers and refreshes the visibility.
void AppNavigator::finishTransition()
{
    if (TransitionOverlay *overlay = m_transition.data()) {
        // Cleared before updateVisibility runs, which would otherwise raise the overlay again.
        m_transition = nullptr;
        overlay->hide();
        overlay->deleteLater();
    }
    const auto retiring = m_retiring;
    m_retiring.clear();
    for (const QPointer<QWidget> &widget : retiring) {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    }
    updateVisibility();
}

void AppNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (AppRoute *route : std::as_const(m_routes)) {
        if (route->widget())
            route->widget()->setGeometry(rect());
    }
    // The snapshots have the old size, so the transition is ended instead of being drawn at the
    // wrong scale.
    if (m_transition)
        finishTransition();
}

// Puts focus on the first suitable control, or on the dialog or page itself when there is none. A
// dialog with the focus still hears Escape.
void AppNavigator::focusInto(AppRoute *route)
{
    if (!route || !route->widget())
        return;
    QWidget *target = route->dialog() ? static_cast<QWidget *>(route->dialog()) : route->widget();
    if (QWidget *focusable = firstFocusable(target))
        focusable->setFocus(Qt::TabFocusReason);
    else
        target->setFocus(Qt::OtherFocusReason);
}

void AppNavigator::onFocusChanged(QWidget *, QWidget *now)
{
    // The modal barrier: focus may not leave the topmost dialog for anything else on this
    // navigator (Tab past its last control, a click that slipped through).
    AppRoute *top = currentRoute();
    // Losing the focus altogether is let through, as when the application is left or an observer
    // clears it. So is focus in parts of the window outside this navigator.
    if (!now || !top || top->kind() != AppRoute::Kind::dialog || !top->widget())
        return;
    if (isInside(now, this) && !isInside(now, top->widget()))
        QMetaObject::invokeMethod(
            this, [this, route = QPointer<AppRoute>(top)] {
                // The call is queued so that the focus change under way can finish first. By then
                // the dialog may be closed or covered by another, and focus is pulled back only if
                // it is still on top.
                if (route && route == currentRoute())
                    focusInto(route);
            },
            Qt::QueuedConnection);
}
