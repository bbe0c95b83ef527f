/*
 * Restores the staff session and swaps the page inside a stacked layout to match the result.
 * restoreSession() starts or joins the restore, awaitRestore() records its outcome, and rebuild()
 * turns outcome, role and tenant capabilities into a page that showPage() installs. A generation
 * counter, raised by each restore request, lets only the latest wait write the outcome and
 * profile. The same path runs at construction, on retry and after the business settings close,
 * while a capability change only repeats rebuild().
 */
#include "screens/admin_auth_gate.h"

#include "screens/admin_login_screen.h"
#include "screens/dashboard_screen.h"
#include "screens/live_orders_screen.h"
#include "screens/settings_screen.h"
#include "services/admin_session.h"
#include "services/menu_stock_warmup_service.h"
#include "services/tenant_capabilities_service.h"
#include "services/update_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "navigation/app_navigator.h"
#include "utils/async/detached.h"
#include "utils/async/shared_result.h"
#include "utils/async/with_timeout.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

AdminAuthGate::RestoreFunction &restoreOverride()
{
    static AdminAuthGate::RestoreFunction restore;
    return restore;
}

// A small indeterminate circular progress indicator in the accent colour.
class CircularProgress : public QWidget
{
public:
    explicit CircularProgress(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"admin-auth-gate-progress"_s);
        setFixedSize(32, 32);
        // With animations off no timer runs and the arc rests at angle 0.
        if (AppMotion::animationsEnabled()) {
            auto *spin = new QVariantAnimation(this);
            spin->setStartValue(0.0);
            spin->setEndValue(360.0);
            spin->setDuration(1100);
            spin->setLoopCount(-1);
            connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_angle = v.toDouble();
                update();
            });
            spin->start();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 3 px inset leaves room for half of the 3.5 px pen, so the stroke is not clipped at
        // the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 3.5));
        p.drawEllipse(r);
        p.setPen(QPen(AppColors::accent(), 3.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // minus sign therefore turns the arc clockwise: m_angle = 90 starts it at -1440, which is
        // six o'clock. Its length stays at 100 degrees.
        p.drawArc(r, int(-m_angle * 16), 100 * 16);
    }

private:
    double m_angle = 0;
};

QLabel *makeText(const QString &text, double size, int weight, QRgb color, QWidget *parent)
{
    QLabel *label = kitWrappedText(text, size, weight, AppColors::of(color), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A page frame without header bar or navigation whose body centres `column` (at most
// `maxWidth` wide), scrolling when it does not fit.
AdaptiveAdminScaffold *framedPage(const QString &objectName, QWidget *column, int maxWidth, int padding)
{
    auto *page = new AdaptiveAdminScaffold;
    page->setObjectName(objectName);
    page->setBackgroundColor(AppColors::of(AppColors::pageBackground));
    page->setMaxContentWidths(900, 1040);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto *holder = new QWidget;
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(padding, padding, padding, padding);
    // This stretch and its twin below centre the column vertically; once the column is taller than
    // the viewport they shrink to nothing and the scroll area takes over.
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(0);
    column->setMaximumWidth(maxWidth);
    // Stretch 1 lets the column grow first, up to its maximum width. Only the width left over then
    // goes to the two zero-stretch spacers, in equal parts.
    row->addWidget(column, 1);
    row->addStretch(0);
    outer->addLayout(row);
    outer->addStretch(1);
    scroll->setWidget(holder);
    // Must follow setWidget(), which turns the holder's own fill on and would hide the page
    // background.
    holder->setAutoFillBackground(false);
    page->setBody(scroll);
    return page;
}

bool isOwnerOrManagerRole(AdminRole role)
{
    return role == AdminRole::tenantOwner || role == AdminRole::branchManager;
}

} // namespace

AdminAuthGate::AdminAuthGate(std::chrono::milliseconds restoreTimeout, QWidget *parent)
    : QWidget(parent), m_restoreTimeout(restoreTimeout), m_restoreInFlight(std::make_unique<SharedResult<ProfilePtr>>()), m_stack(new QStackedLayout(this))
{
    setObjectName(u"admin-auth-gate"_s);
    // Shared by all gates, because a new gate is built after each sign-in while the signed-out
    // page needs installing once per process.
    static bool signedOutPageInstalled = false;
    if (!signedOutPageInstalled) {
        signedOutPageInstalled = true;
        AdminLoginScreen::installAsSignedOutPage();
    }
    // Capabilities matter only to a signed-in profile, so the other outcomes ignore the change.
    connect(&TenantCapabilitiesService::instance(), &TenantCapabilitiesService::currentChanged, this, [this] {
        if (m_outcome == Outcome::profile)
            rebuild();
    });
    restoreSession();
}

// Defined here because the header only forward-declares SharedResult, and unique_ptr needs the
// complete type to delete it.
AdminAuthGate::~AdminAuthGate() = default;

void AdminAuthGate::setRestoreFunctionForTesting(RestoreFunction restore)
{
    restoreOverride() = std::move(restore);
}

bool AdminAuthGate::isRestoreInFlight() const
{
    return m_restoreInFlight->isRunning();
}

void AdminAuthGate::retry()
{
    restoreSession();
}

void AdminAuthGate::restoreSession()
{
    // Outdates every earlier wait: if wait 1 ends after a retry has made the generation 2, its
    // result is dropped.
    const quint64 generation = ++m_generation;
    m_outcome = Outcome::waiting;
    m_profile.reset();
    // Handed to run() as the way to begin a restore. The override is looked up when this is
    // called, so a function installed for tests must be in place by then.
    const auto start = []() -> QCoro::Task<ProfilePtr> {
        if (const RestoreFunction &restore = restoreOverride())
            return restore();
        return AdminSession::instance().loadForCurrentUser();
    };
    // One restore for every wait; only this wait is limited.
    QCoro::Task<ProfilePtr> limited = withTimeout(m_restoreInFlight->run(start), m_restoreTimeout, u"Session restore"_s);
    // The waiting page goes up before the wait begins, since a restore that is already finished
    // can run awaitRestore() to its end at once, and its page must come last.
    rebuild();
    runDetached(awaitRestore(QPointer<AdminAuthGate>(this), generation, std::move(limited)), "session restore");
}

// Static with a guarded pointer because the gate can be destroyed while the restore is pending; no
// member may be touched before the check after the wait.
QCoro::Task<void> AdminAuthGate::awaitRestore(QPointer<AdminAuthGate> self, quint64 generation,
                                              QCoro::Task<ProfilePtr> limited)
{
    Outcome outcome = Outcome::failed;
    ProfilePtr profile;
    try {
        profile = co_await std::move(limited);
        // A restore that ends normally without a profile means nobody is signed in and leads to
        // the login screen; anything thrown leads to the retry page instead.
        outcome = profile ? Outcome::profile : Outcome::noProfile;
    } catch (...) {
        outcome = Outcome::failed;
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_outcome = outcome;
    self->m_profile = profile;
    self->rebuild();
}

void AdminAuthGate::rebuild()
{
    switch (m_outcome) {
    case Outcome::waiting:
        showPage(View::waiting, u"startup:waiting"_s, [this] { return buildStartupScreen(false); });
        return;
    case Outcome::failed:
        showPage(View::failed, u"startup:failed"_s, [this] { return buildStartupScreen(true); });
        return;
    case Outcome::noProfile:
        showPage(View::login, u"login"_s, [] { return new AdminLoginScreen; });
        return;
    case Outcome::profile:
        break;
    }

    // rebuild() runs again on capability changes, so the flag keeps the update check to one per
    // gate. The zero timer puts it off until control is back in the event loop.
    if (!m_postLoginCheckScheduled) {
        m_postLoginCheckScheduled = true;
        QTimer::singleShot(0, this, [] {
            runDetached(UpdateService::instance().checkForUpdate(true), "update check");
        });
    }
    const AdminRole role = m_profile->role();
    const std::optional<TenantCapabilities> capabilities = TenantCapabilitiesService::instance().current();
    // Unknown capabilities count as no setup needed, so the home page appears at once. If they
    // arrive later and do require setup, currentChanged brings control back here and the panel
    // replaces it.
    if (!capabilities || !capabilities->brandSetupRequired) {
        if (isOwnerOrManagerRole(role)) {
            QPointer<AdminAuthGate> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    runDetached(MenuStockWarmupService::instance().warmup(self), "menu warm-up");
            });
        }
        if (role == AdminRole::dispatcher || role == AdminRole::rider)
            showPage(View::home, u"home:live-orders"_s, [] { return new LiveOrdersScreen; });
        else
            showPage(View::home, u"home:dashboard"_s, [] { return new DashboardScreen; });
        return;
    }
    // The role is part of the key because the panel's text and buttons depend on it.
    showPage(View::setup, u"setup:"_s + adminRoleApiText(role), [this, role] { return buildSetupPanel(role); });
}

// The key identifies the content and the view its kind. An unchanged key keeps the existing page
// and whatever state it holds, while two keys of one view, such as the two home pages, swap the
// page without emitting viewChanged.
void AdminAuthGate::showPage(View view, const QString &key, const std::function<QWidget *()> &build)
{
    const bool viewChanged = view != m_view;
    m_view = view;
    // The guarded pointer is also null when the page was destroyed elsewhere; then it is built
    // again despite the equal key.
    if (key != m_contentKey || !m_content) {
        QPointer<QWidget> old = m_content;
        QWidget *page = build();
        m_contentKey = key;
        m_content = page;
        // The new page is in place before the old one leaves, so the stack does not pass through
        // an empty state.
        m_stack->addWidget(page);
        m_stack->setCurrentWidget(page);
        if (old) {
            m_stack->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    // Emitted last, so that a listener reading view() or content() already gets the new page. The
    // local flag hides the signal's name, hence the explicit this.
    if (viewChanged)
        Q_EMIT this->viewChanged(view);
}

QWidget *AdminAuthGate::buildStartupScreen(bool failed)
{
    auto *column = new QWidget;
    auto *layout = kitColumnLayout(column, 0);
    layout->addWidget(kitAccentIconView(LineIcon::cutlery, 48, column), 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    layout->addWidget(makeText(u"Korvelin Admin"_s, 22, 900, AppColors::textDark, column));
    layout->addSpacing(10);
    if (!failed) {
        auto *status = makeText(u"Restoring your session…"_s, 14, 600, AppColors::textMuted, column);
        status->setObjectName(u"admin-auth-gate-status"_s);
        layout->addWidget(status);
        layout->addSpacing(18);
        layout->addWidget(new CircularProgress(column), 0, Qt::AlignHCenter);
    } else {
        auto *status = makeText(
            u"Unable to finish starting the app. Please try again. Your saved login has not been removed."_s, 14, 600,
            AppColors::textMuted, column);
        status->setObjectName(u"admin-auth-gate-status"_s);
        layout->addWidget(status);
        layout->addSpacing(18);
        auto *retry = new AppElevatedButton(u"Try again"_s, column);
        retry->setObjectName(u"admin-auth-gate-retry"_s);
        retry->setMinimumHeight(46);
        QPointer<AdminAuthGate> self(this);
        // The page this button sits on is replaced later (deleteLater), never under the click.
        retry->setOnPressed([self] {
            if (self)
                self->retry();
        });
        layout->addWidget(retry);
    }
    return framedPage(u"admin-auth-gate-startup"_s, column, 420, 16);
}

QWidget *AdminAuthGate::buildSetupPanel(AdminRole role)
{
    // Only an owner gets the settings button; other roles can just check again until someone else
    // finishes the setup.
    const bool owner = role == AdminRole::tenantOwner;
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 14);
    column->addWidget(new OnboardingHeading(LineIcon::storefront, u"Business setup is required"_s,
                                            u"Finish setting up your workspace."_s, nullptr, inner));
    auto *message = new QLabel(owner ? u"Add your first active business in Settings. If onboarding is disabled, "
                                       u"contact Superadmin."_s
                                     : u"Your owner or Superadmin must finish business setup before this workspace "
                                       u"is available."_s,
                               inner);
    message->setObjectName(u"admin-auth-gate-setup-message"_s);
    message->setWordWrap(true);
    AppTypography::apply(message, 14, 600);
    QPalette pal = message->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textSecondary));
    message->setPalette(pal);
    column->addWidget(message);

    QPointer<AdminAuthGate> self(this);
    if (owner) {
        auto *open = new AppElevatedButton(u"Open business settings"_s, inner);
        open->setObjectName(u"admin-auth-gate-open-settings"_s);
        open->setMinimumHeight(46);
        open->setOnPressedAsync([self] { return openBusinessSettings(self); });
        column->addWidget(open);
    }
    auto *check = new AppTextButton(u"Check again"_s, inner);
    check->setObjectName(u"admin-auth-gate-check-again"_s);
    check->setOnPressed([self] {
        if (self)
            self->retry();
    });
    column->addWidget(check, 0, Qt::AlignHCenter);

    auto *panel = new OnboardingPanel(inner, false);
    return framedPage(u"admin-auth-gate-setup"_s, panel, 480, 16);
}

// Waits for the settings page to close and then restores again, so that finished setup shows
// without a further click. The gate may disappear during that wait, hence the guarded pointer and
// the second check.
QCoro::Task<void> AdminAuthGate::openBusinessSettings(QPointer<AdminAuthGate> self)
{
    if (!self)
        co_return;
    // Prefers the navigator around the gate and falls back to the root one; without either,
    // nothing opens and no retry runs.
    AppNavigator *navigator = AppNavigator::of(self);
    if (!navigator)
        navigator = rootNavigatorKey().currentState();
    if (!navigator)
        co_return;
    QPointer<AppRoute> route = navigator->push(new SettingsScreen);
    if (route)
        co_await route->popped();
    if (self)
        self->retry();
}
