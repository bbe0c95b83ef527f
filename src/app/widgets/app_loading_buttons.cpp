/*
 * Runs button actions and keeps the other buttons of the same scope disabled while an asynchronous
 * one is in progress. A click either calls a plain callback directly or starts a coroutine that
 * raises the scope's count, starts the delay timer, awaits the operation and then undoes both.
 * Each change of a count is signalled to every loading button, which works out its enabled state
 * again from its own scope. The concrete button classes add only their kind, font and icon setup.
 */
#include "widgets/app_loading_buttons.h"
#include "theme/app_theme.h"

#include "platform/clock.h"
#include "platform/error_recorder.h"
#include "theme/app_typography.h"
#include "navigation/app_navigator.h"
#include "utils/async/detached.h"
#include "widgets/app_skeleton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <exception>

// ---------------------------------------------------------------------------------------
// AppButtonActionLock

AppButtonActionLock &AppButtonActionLock::instance()
{
    static auto *lock = new AppButtonActionLock;
    return *lock;
}

QObject *AppButtonActionLock::sharedScope()
{
    static auto *scope = new QObject;
    return scope;
}

// Calls nest: two actions in one page take the count to 2, and the page stays locked until end()
// has run twice.
void AppButtonActionLock::begin(QObject *scope)
{
    if (!scope)
        return;
    AppButtonActionLock &lock = instance();
    auto it = lock.m_inFlight.find(scope);
    if (it == lock.m_inFlight.end()) {
        lock.m_inFlight.insert(scope, 1);
        // A scope that goes away (its page or dialog closed) takes its count with it, so a
        // later object at the same address starts unlocked.
        QObject::connect(scope, &QObject::destroyed, &lock, [scope] {
            AppButtonActionLock &l = instance();
            // The removal tells whether an entry was still there, so listeners are notified only
            // when a count really went away.
            if (l.m_inFlight.remove(scope) > 0)
                Q_EMIT l.changed(++l.m_revision);
        });
    } else {
        ++it.value();
    }
    // Emitted after the count is stored, because the buttons read the count again from inside this
    // signal.
    Q_EMIT lock.changed(++lock.m_revision);
}

void AppButtonActionLock::end(QObject *scope)
{
    AppButtonActionLock &lock = instance();
    auto it = lock.m_inFlight.find(scope);
    if (it == lock.m_inFlight.end())
        return;
    if (it.value() > 1) {
        --it.value();
    } else {
        lock.m_inFlight.erase(it);
        // Goes with the entry; otherwise the next begin() on this scope would connect a second
        // handler beside the old one.
        QObject::disconnect(scope, &QObject::destroyed, &lock, nullptr);
    }
    Q_EMIT lock.changed(++lock.m_revision);
}

bool AppButtonActionLock::isLocked(const QObject *scope)
{
    return count(scope) > 0;
}

int AppButtonActionLock::count(const QObject *scope)
{
    // An unknown scope counts as 0 and is not added to the table.
    return instance().m_inFlight.value(scope, 0);
}

QObject *AppButtonActionLock::scopeFor(const QWidget *widget)
{
    if (AppRoute *route = AppRoute::of(widget))
        return route;
    if (AppNavigator *navigator = AppNavigator::of(widget))
        return navigator;
    return sharedScope();
}

int AppButtonActionLock::revision()
{
    return instance().m_revision;
}

// ---------------------------------------------------------------------------------------
// AppLoadingButton

AppLoadingButton::AppLoadingButton(Kind kind, const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    // Inside a QDialog a push button is auto-default, so Enter could trigger it without this.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &AppLoadingButton::press);
    connect(&AppButtonActionLock::instance(), &AppButtonActionLock::changed, this,
            &AppLoadingButton::refreshEnabled);
    refreshEnabled();
}

void AppLoadingButton::setOnPressed(AppButtonCallback callback)
{
    m_callback = std::move(callback);
    // press() looks at the callback first, so each setter clears the other kind to leave just one
    // action in force.
    m_action = nullptr;
    refreshEnabled();
}

void AppLoadingButton::setOnPressedAsync(AppButtonAsyncAction action)
{
    m_action = std::move(action);
    m_callback = nullptr;
    refreshEnabled();
}

void AppLoadingButton::clearAction()
{
    m_callback = nullptr;
    m_action = nullptr;
    refreshEnabled();
}

void AppLoadingButton::refreshEnabled()
{
    // The screen's own setEnabled lives in WA_ForceDisabled, which Qt keeps for exactly that
    // wish; the button's own disabling puts it back as it found it, so the screen's choice
    // outlives every action of the scope.
    const bool screenAllows = !testAttribute(Qt::WA_ForceDisabled);
    const bool enabled = screenAllows && hasAction() && !m_loading && !AppButtonActionLock::isLocked(scope());
    if (isEnabled() == enabled)
        return;
    // setEnabled() delivers EnabledChange before it returns; the flag keeps changeEvent() from
    // taking this for the screen's doing and calling back in here.
    m_applyingEnabled = true;
    setEnabled(enabled);
    // When a lock disables an allowed button, setEnabled(false) sets the attribute and this clears
    // it again, so the next refresh still reads "allowed" and can enable the button.
    setAttribute(Qt::WA_ForceDisabled, !screenAllows);
    m_applyingEnabled = false;
}

bool AppLoadingButton::event(QEvent *event)
{
    // A new parent can mean another route or navigator, and so another scope with its own count.
    if (event->type() == QEvent::ParentChange)
        refreshEnabled();
    return QPushButton::event(event);
}

void AppLoadingButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The screen (or a re-enabled container) turned the button on while its scope is locked,
    // it is loading or it has no action: it goes straight back off.
    if (event->type() == QEvent::EnabledChange && !m_applyingEnabled)
        refreshEnabled();
}

bool AppLoadingButton::isCovered() const
{
    const AppRoute *route = AppRoute::of(this);
    // A button outside any route counts as uncovered, so its loading look is not held back.
    return route && !route->isCurrent();
}

void AppLoadingButton::refreshLoadingLook()
{
    setLoading(m_loadingDue && !isCovered());
}

void AppLoadingButton::press()
{
    if (!hasAction() || m_loading)
        return;
    KeyboardDismissNavigatorObserver::dismissKeyboard();
    if (m_callback) {
        // Copied: the callback may replace this button's action or delete the button.
        const AppButtonCallback callback = m_callback;
        // Exceptions are recorded here so that none travels out through Qt's signal delivery.
        try {
            callback();
        } catch (...) {
            ErrorRecorder::instance().record(QStringLiteral("button action"), std::current_exception());
        }
        // No member is touched after the callback, since the button may be gone by then.
        return;
    }
    // The button pointer, the action and the scope are handed over by value, so the coroutine does
    // not depend on this object staying alive.
    runDetached(runAction(QPointer<AppLoadingButton>(this), m_action, scope()), "button action");
}

QCoro::Task<void> AppLoadingButton::runAction(QPointer<AppLoadingButton> self, AppButtonAsyncAction action,
                                              QObject *scope)
{
    // `action` lives in this frame, so a coroutine lambda's captures outlive the button.
    QCoro::Task<void> operation = action();
    AppButtonActionLock::begin(scope);
    // The action may close the page or dialog that is the scope; another object can then be
    // made at its address, whose count is not this action's to end.
    const QPointer<QObject> liveScope(scope);

    // The timer has no parent; this coroutine deletes it once the operation has ended.
    QPointer<AppTimer> timer = Clock::instance().createTimer(nullptr);
    timer->setSingleShot(true);
    QObject::connect(timer.data(), &AppTimer::timeout, timer.data(), [self] {
        if (!self)
            return;
        self->m_loadingDue = true;
        self->refreshLoadingLook();
    });
    // A dialog the action opened covers the button: the dot waits until it has gone.
    if (AppNavigator *navigator = self ? AppNavigator::of(self) : nullptr) {
        // The timer is the context object, so deleting it also drops this connection.
        QObject::connect(navigator, &AppNavigator::routesChanged, timer.data(), [self] {
            if (self && self->m_loadingDue)
                self->refreshLoadingLook();
        });
    }
    // An action that ends after 90 ms stops the timer before it fires, and the dot is not shown.
    timer->start(std::chrono::milliseconds(loadingDelayMs));

    std::exception_ptr failure;
    try {
        co_await std::move(operation);
    } catch (...) {
        // Kept instead of rethrown at once, so the timer, the count and the loading look are put
        // back after a failure too; it is thrown on at the end.
        failure = std::current_exception();
    }
    if (timer) {
        timer->stop();
        delete timer.data();
    }
    // If the scope has been destroyed, its destroyed handler has already removed the count.
    if (liveScope)
        AppButtonActionLock::end(liveScope.data());
    if (self) {
        self->m_loadingDue = false;
        // If the dot was showing, this enables the button again, since it was still loading when
        // the lock was released. If not, this returns early and the lock's own signal has done it.
        self->setLoading(false);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void AppLoadingButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading) {
        if (!m_dotShimmer)
            m_dotShimmer = new AppShimmerAnimation(this);
        // The animation is kept and reused, so without a unique connection each loading phase
        // would add one more repaint per step.
        connect(m_dotShimmer, &AppShimmerAnimation::valueChanged, this, qOverload<>(&QWidget::update),
                Qt::UniqueConnection);
        m_dotShimmer->start();
    } else if (m_dotShimmer) {
        m_dotShimmer->stop();
    }
    refreshEnabled();
    update();
    Q_EMIT loadingChanged(loading);
}

void AppLoadingButton::paintEvent(QPaintEvent *event)
{
    // The normal painting is skipped entirely while loading, which is what hides the label; an
    // elevated button therefore has to draw a background of its own.
    if (!m_loading) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_kind == Kind::elevated) {
        QPainterPath background;
        background.addRoundedRect(box, 16, 16);
        p.fillPath(background, AppColors::of(AppColors::borderStrong));
    }
    const double dot = m_kind == Kind::icon ? 10.8 : 18.0;
    // Centred on the button: for a 40 × 40 icon button the centre is 20, so the 10.8 dot runs from
    // 14.6 to 25.4.
    const QRectF dotBox(box.center().x() - dot / 2, box.center().y() - dot / 2, dot, dot);
    QPainterPath circle;
    circle.addEllipse(dotBox);
    AppShimmerAnimation::paintShape(p, circle, dotBox, m_dotShimmer ? m_dotShimmer->value() : 0.0, 0.48);
}

// ---------------------------------------------------------------------------------------

AppElevatedButton::AppElevatedButton(const QString &text, QWidget *parent)
    : AppLoadingButton(Kind::elevated, text, parent)
{
    AppTypography::apply(this, 14, 900);
}

AppOutlinedButton::AppOutlinedButton(const QString &text, QWidget *parent)
    : AppLoadingButton(Kind::outlined, text, parent)
{
    AppTypography::apply(this, 14, 800);
}

AppTextButton::AppTextButton(const QString &text, QWidget *parent)
    : AppLoadingButton(Kind::text, text, parent)
{
    AppTypography::apply(this, 14, 800);
}

AppIconButton::AppIconButton(const QIcon &icon, const QString &tooltip, QWidget *parent)
    : AppLoadingButton(Kind::icon, QString(), parent)
{
    setIcon(icon);
    setIconSize(QSize(24, 24));
    setFixedSize(40, 40);
    if (!tooltip.isEmpty()) {
        setToolTip(tooltip);
        // The button has no text, so the tooltip also serves as its name for assistive tools.
        setAccessibleName(tooltip);
    }
}

AppIconButton::AppIconButton(AppGlyph glyph, const QColor &color, const QString &tooltip, int glyphSize,
                             QWidget *parent)
    : AppIconButton(AppGlyphs::icon(glyph, color, glyphSize), tooltip, parent)
{
    // Replaces the 24 × 24 set by the delegated constructor; the button itself stays 40 × 40.
    setIconSize(QSize(glyphSize, glyphSize));
}
