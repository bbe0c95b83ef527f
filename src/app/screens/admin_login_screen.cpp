/*
 * Shows the sign-in form in a phone, stacked or wide layout and leads to the auth gate once the
 * model reports success. The two fields and two buttons are created once and moved between
 * layouts, so typed text survives a resize. Size and show events choose the layout, which the
 * focus handling, header height and entry animation then rely on. Input flows from the fields into
 * the model, whose signals drive the busy state, messages and navigation.
 */
#include "screens/admin_login_screen.h"

#include "screens/admin_auth_gate.h"
#include "screens/auth_page_parts.h"
#include "screens/password_reset_screen.h"
#include "services/admin_session.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "navigation/app_navigator.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"
#include "widgets/app_toast.h"
#include "widgets/kit/kit_box.h"
#include "navigation/page_factories.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Sign-out, down in the widgets, opens this page without including it.
[[maybe_unused]] const bool g_signInPageRegistered = [] {
    // Runs during static initialisation, when no widget may be created yet, so it only stores a
    // function; the screen is built when that is called.
    PageFactories::setSignInPage([]() -> QWidget * { return new AdminLoginScreen; });
    return true;
}();

} // namespace

using namespace Qt::StringLiterals;

namespace {

constexpr int kPhoneCardMaxWidth = 420;
constexpr int kWideCardMaxWidth = 1120;
constexpr int kStackedCardMaxWidth = 650;
// Fixed rather than a maximum: the brand panel beside the form takes whatever width the card has
// left.
constexpr int kWideFormWidth = 440;
constexpr double kCardRadius = 28;

// The curved band at the top of the phone layout: straight sides down to 60 px above the
// bottom edge, and a quadratic curve through a control point 40 px below it at mid-width.
class PhoneHeader : public QWidget
{
public:
    explicit PhoneHeader(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"admin-login-header"_s);
    }

    static QPainterPath clipPath(const QSizeF &size)
    {
        const double w = size.width();
        const double h = size.height();
        QPainterPath path;
        path.moveTo(0, 0);
        path.lineTo(0, h - 60);
        // At mid-width the curve lies at 0.25 * (h - 60) + 0.5 * (h + 40) + 0.25 * (h - 60) = h -
        // 10, so although the control point is outside the widget, the band itself is not cut off.
        path.quadTo(QPointF(w / 2, h + 40), QPointF(w, h - 60));
        path.lineTo(w, 0);
        path.closeSubpath();
        return path;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QList<QColor> colors = AppColors::drawerHeaderGradient();
        QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
        fill.setColorAt(0, colors.value(0));
        // A gradient list with a single colour falls back to that colour and gives a flat fill.
        fill.setColorAt(1, colors.value(1, colors.value(0)));
        p.fillPath(clipPath(size()), fill);
    }
};

// The short accent bar above the form's title.
class AccentBar : public QWidget
{
public:
    explicit AccentBar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(44, 5);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::accent());
        // The radius is half of the 5 px height, which makes the ends fully round.
        p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
    }
};

// One of the brand panel's feature chips: an icon and a label on a light pill.
class FeatureChip : public QWidget
{
public:
    FeatureChip(LineIcon icon, const QString &label, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 14, 8);
        row->setSpacing(8);
        row->addWidget(new LineIconView(icon, QColor::fromRgba(AppColors::textDark), 16, this));
        row->addWidget(AuthPage::text(label, 13, 800, AppColors::textDark, this));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::of(AuthTones::chipEdge), 1));
        p.setBrush(AppColors::of(AuthTones::chipFill));
        // Half a pixel inwards centres the 1 px outline on whole pixels, which keeps it crisp and
        // inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// Gives the child the full width up to maxWidth and splits the rest between the two sides. The
// child is reparented to the returned row, whose layout margins the phone layout and the entry
// animation change later.
QWidget *centred(QWidget *child, int maxWidth, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(0);
    child->setMaximumWidth(maxWidth);
    layout->addWidget(child, 1);
    layout->addStretch(0);
    return row;
}

} // namespace

// ---- AdminLoginScreen ------------------------------------------------------------------

AdminLoginScreen::AdminLoginScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new AdminLoginModel(this)), m_userField(new AuthTextField(LineIcon::user, u"Enter your User ID"_s, this)), m_passwordField(new AuthTextField(LineIcon::lock, u"Enter your password"_s, this)), m_forgotButton(new AppTextButton(u"Forgot password?"_s, this)), m_signInButton(new AppElevatedButton(u"Sign In"_s, this)), m_busyDot(nullptr), m_scroll(new QScrollArea)
{
    // No layout exists yet while the constructor runs: the shared controls are plain children of
    // the screen until rebuildLayoutIfNeeded() places them.
    setObjectName(u"admin-login-screen"_s);
    setMaxContentWidths(1200, 1500);
    setTabletPadding(QMargins(22, 20, 22, 20));
    setDesktopPadding(QMargins(32, 28, 32, 28));
    setResizeToAvoidBottomInset(true);

    m_userField->setObjectName(u"admin-login-user-id-field"_s);
    m_userField->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_passwordField->setObjectName(u"admin-login-password-field"_s);
    m_passwordField->enablePasswordToggle(u"admin-login-password-toggle"_s);
    m_passwordField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);

    // textEdited reports only what the user types. Code that calls setText() on a field must also
    // update the model, or login() will work with the old value.
    connect(m_userField, &QLineEdit::textEdited, m_model, &AdminLoginModel::setUserId);
    connect(m_passwordField, &QLineEdit::textEdited, m_model, &AdminLoginModel::setPassword);
    // Return moves on from the user ID to the password, and from the password it starts the same
    // login as the button.
    connect(m_userField, &QLineEdit::returnPressed, m_passwordField, [this] { m_passwordField->setFocus(); });
    connect(m_passwordField, &QLineEdit::returnPressed, this,
            [this] { runDetached(m_model->login(), "sign-in"); });

    m_forgotButton->setObjectName(u"admin-forgot-password-button"_s);
    m_forgotButton->setOnPressedAsync([this] { return openForgotPassword(QPointer<AdminLoginScreen>(this)); });
    m_signInButton->setObjectName(u"admin-login-sign-in-button"_s);
    m_signInButton->setMinimumHeight(50);
    // Captures the model instead of the screen, as the action needs nothing else.
    m_signInButton->setOnPressedAsync([model = m_model] { return model->login(); });
    // A child of the button, so it moves along whenever the button changes layouts.
    m_busyDot = new AppSkeleton(20.0, 20, AppSkeleton::Shape::circle, std::nullopt, m_signInButton);
    m_busyDot->setObjectName(u"admin-login-busy-indicator"_s);
    m_busyDot->hide();

    connect(m_model, &AdminLoginModel::busyChanged, this, &AdminLoginScreen::onBusyChanged);
    connect(m_model, &AdminLoginModel::message, this,
            [this](const QString &text, bool sensitive) {
                AppFeedback::showSnackBar(this, text, AppFeedbackOptions{.sensitive = sensitive});
            });
    connect(m_model, &AdminLoginModel::signedIn, this, &AdminLoginScreen::onSignedIn);
    // The signal is application-wide and also fires for other pages and windows, so the handler
    // works out for itself whether one of its own fields has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this] { handleFocusChanged(); });

    m_scroll->setObjectName(u"admin-login-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    setBody(m_scroll);
    // The layout waits for the screen's first size: built now it would be the phone one of an
    // unplaced widget, thrown away at once.
}

AdminLoginScreen::~AdminLoginScreen() = default;

void AdminLoginScreen::installAsSignedOutPage()
{
    AdminSession::setSignedOutNavigator([] {
        // Looked up at sign-out and not at installation, because the navigator may not exist yet
        // when the first gate installs this. False tells the caller that no page was shown.
        AppNavigator *navigator = rootNavigatorKey().currentState();
        if (!navigator)
            return false;
        // What the pages said to the account that left is not for the login page.
        AppToast::removeCurrent();
        navigator->pushAndRemoveAll(new AdminLoginScreen);
        return true;
    });
}

bool AdminLoginScreen::isFieldFocused() const
{
    return m_userField->hasFocus() || m_passwordField->hasFocus();
}

// Static with a guarded pointer, since the screen can go away while the reset page is open.
// Nothing of the screen is used after the push.
QCoro::Task<void> AdminLoginScreen::openForgotPassword(QPointer<AdminLoginScreen> self)
{
    if (!self)
        co_return;
    KeyboardDismissNavigatorObserver::dismissKeyboard();
    // Passed on so that the reset page starts with the user ID typed here.
    const QString userName = self->m_userField->text().trimmed();
    AppNavigator *navigator = AppNavigator::of(self);
    if (!navigator)
        navigator = rootNavigatorKey().currentState();
    if (!navigator)
        co_return;
    QPointer<AppRoute> route = navigator->push(new AdminForgotPasswordScreen(userName));
    // Keeps the button's task unfinished until the reset page has closed.
    if (route)
        co_await route->popped();
}

void AdminLoginScreen::onSignedIn()
{
    AppNavigator *navigator = AppNavigator::of(this);
    if (!navigator)
        navigator = rootNavigatorKey().currentState();
    // Replaces the whole page stack, this screen included, with a new gate, which then loads the
    // profile and picks the page for the role.
    if (navigator)
        navigator->pushAndRemoveAll(new AdminAuthGate(AdminAuthGate::defaultRestoreTimeout));
}

// The model's busy flag drives both buttons. Busy swaps the sign-in label for the dot and removes
// both actions; idle undoes each of these steps, so a change made in one branch needs its
// counterpart in the other.
void AdminLoginScreen::onBusyChanged(bool busy)
{
    if (busy) {
        m_signInButton->setText(QString());
        m_signInButton->setIcon(QIcon());
        const int dot = m_layoutName == u"phone"_s ? 18 : 20;
        m_busyDot->setFixedSize(dot, dot);
        // Centres the dot by hand, as it is in no layout: in a button of 300 x 50 a 20 px dot goes
        // to (140, 15).
        m_busyDot->move((m_signInButton->width() - dot) / 2, (m_signInButton->height() - dot) / 2);
        m_busyDot->show();
        m_busyDot->raise();
        // No action: disabled until the sign-in ends.
        m_signInButton->clearAction();
        m_forgotButton->clearAction();
    } else {
        m_busyDot->hide();
        m_signInButton->setText(u"Sign In"_s);
        // Uses the layout name as it is now, because the layout may have changed while the sign-in
        // ran.
        if (m_layoutName != u"phone"_s)
            m_signInButton->setIcon(LineIcons::icon(LineIcon::arrowRight, QColor::fromRgba(AppColors::textDark), 18));
        // clearAction() took the actions away, so both have to be installed again.
        m_signInButton->setOnPressedAsync([model = m_model] { return model->login(); });
        m_forgotButton->setOnPressedAsync([this] { return openForgotPassword(QPointer<AdminLoginScreen>(this)); });
    }
}

void AdminLoginScreen::handleFocusChanged()
{
    if (!isVisible())
        return;
    const bool focused = isFieldFocused();
    // Moving from one field to the other leaves this unchanged, so the header is not animated
    // again; scrolling the newly focused field into view below still happens.
    if (focused != m_focusLayout) {
        m_focusLayout = focused;
        if (m_layoutName == u"phone"_s) {
            applyPhoneHeaderHeight(true);
            // At rest the phone page shows no scroll bar; while typing, the bar may appear when
            // the form does not fit.
            m_scroll->setVerticalScrollBarPolicy(focused ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        }
    }
    if (QWidget *field = m_userField->hasFocus() ? static_cast<QWidget *>(m_userField)
            : m_passwordField->hasFocus()        ? static_cast<QWidget *>(m_passwordField)
                                                 : nullptr)
        bringIntoView(field);
}

void AdminLoginScreen::bringIntoView(QWidget *field)
{
    QPointer<QWidget> target(field);
    // The position is worked out after 60 ms, from the geometry at that time, so the screen, the
    // focus and the field are checked again first.
    QTimer::singleShot(60, this, [this, target] {
        if (!isVisible() || !isFieldFocused() || !target || !m_scroll->widget())
            return;
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // Measured in the scrolled content rather than on the screen, so the result does not
        // depend on the current scroll position.
        const QPoint inContent = target->mapTo(m_scroll->widget(), QPoint(0, 0));
        const int viewport = m_scroll->viewport()->height();
        // Alignment 0.92: near the bottom edge of the visible area.
        const int wanted = int(std::lround(inContent.y() - 0.92 * (viewport - target->height())));
        // With a 600 px viewport and a 50 px field at y = 700, wanted is 700 - 0.92 * 550 = 194. A
        // field at y = 300 gives -206, which the clamp turns into the top position.
        const int value = std::clamp(wanted, bar->minimum(), bar->maximum());
        if (value == bar->value())
            return;
        if (!AppMotion::animationsEnabled()) {
            bar->setValue(value);
            return;
        }
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(260);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // No start value is set, so the animation begins at the bar's current value.
        animation->setEndValue(value);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void AdminLoginScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // The base class handles the new size first, because the choice of layout reads the scroll
    // area's width.
    rebuildLayoutIfNeeded();
    // The phone header depends on the window height, so it follows each resize directly, without
    // animation.
    if (m_layoutName == u"phone"_s)
        applyPhoneHeaderHeight(false);
}

void AdminLoginScreen::showEvent(QShowEvent *event)
{
    AdaptiveAdminScaffold::showEvent(event);
    // Must come before the entry animation, which needs the card or layout root that this creates.
    rebuildLayoutIfNeeded();
    // Plays once per screen and not again when the screen is shown after another page closes.
    if (!m_entryPlayed) {
        m_entryPlayed = true;
        playEntryAnimation();
    }
}

void AdminLoginScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_layoutName == u"phone"_s) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    AuthPage::paintBackground(p, QRectF(rect()));
}

// Chooses a layout by size and rebuilds only when its name changes. The order matters: note the
// focus, rescue the shared controls, detach the old layout, build the new one, then restore
// visibility and focus.
void AdminLoginScreen::rebuildLayoutIfNeeded()
{
    QString name;
    if (!AdaptiveAdminScaffold::isTablet(this))
        name = u"phone"_s;
    else
        name = m_scroll->width() >= wideCardFrom ? u"wide"_s : u"stacked"_s;
    if (name == m_layoutName && m_layoutRoot)
        return;
    // Read before the controls are reparented, since that takes the focus away from a field.
    const bool hadFocus = isFieldFocused();
    QWidget *focused = m_passwordField->hasFocus() ? static_cast<QWidget *>(m_passwordField) : m_userField;
    m_layoutName = name;

    // Keep the shared controls alive while the old layout goes.
    for (QWidget *w : {static_cast<QWidget *>(m_userField), static_cast<QWidget *>(m_passwordField),
                       static_cast<QWidget *>(m_forgotButton), static_cast<QWidget *>(m_signInButton)})
        w->setParent(this);
    // takeWidget() returns ownership to the caller. Without it setWidget() would delete the old
    // layout at once instead of through deleteLater().
    QWidget *old = m_scroll->takeWidget();
    // Both point into the old layout. The phone layout sets them again, while the tablet layouts
    // have no header and set only the card.
    m_phoneHeader = nullptr;
    m_card = nullptr;
    QWidget *root = name == u"phone"_s ? buildPhoneLayout() : buildTabletLayout(name == u"wide"_s);
    m_layoutRoot = root;
    m_scroll->setWidget(root);
    // QScrollArea turns the page's own fill on; the page background shows through instead.
    root->setAutoFillBackground(false);
    if (old)
        old->deleteLater();
    // setParent() hides a widget, so the moved controls have to be shown explicitly.
    for (QWidget *w : {static_cast<QWidget *>(m_userField), static_cast<QWidget *>(m_passwordField),
                       static_cast<QWidget *>(m_forgotButton), static_cast<QWidget *>(m_signInButton)})
        w->show();

    const bool phone = name == u"phone"_s;
    m_passwordField->setPlaceholderText(phone ? u"••••••••"_s : u"Enter your password"_s);
    // During a sign-in the button shows only the dot; onBusyChanged() sets the icon when it ends.
    if (!m_model->isBusy()) {
        m_signInButton->setIcon(phone ? QIcon()
                                      : LineIcons::icon(LineIcon::arrowRight, QColor::fromRgba(AppColors::textDark), 18));
    }
    // The arrow goes after the label.
    m_signInButton->setLayoutDirection(phone ? Qt::LeftToRight : Qt::RightToLeft);
    m_scroll->setVerticalScrollBarPolicy(phone && !m_focusLayout ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (phone)
        applyPhoneHeaderHeight(false);
    // The focus returns to the field that had it, so a resize does not interrupt typing.
    if (hadFocus)
        focused->setFocus();
    update();
}

// Adds the form rows to either layout. Adding a shared control to the column reparents it to host,
// whereas the two labels are created anew each time and die with their layout.
void AdminLoginScreen::placeSharedControls(QWidget *host, QBoxLayout *column)
{
    column->addWidget(AuthPage::fieldLabel(u"User ID"_s, host));
    column->addSpacing(6);
    column->addWidget(m_userField);
    column->addSpacing(14);
    column->addWidget(AuthPage::fieldLabel(u"Password"_s, host));
    column->addSpacing(6);
    column->addWidget(m_passwordField);
    column->addSpacing(6);
    column->addWidget(m_forgotButton, 0, Qt::AlignRight);
    column->addSpacing(10);
    column->addWidget(m_signInButton);
}

QWidget *AdminLoginScreen::buildPhoneLayout()
{
    auto *root = new QWidget;
    root->setObjectName(u"admin-login-phone-layout"_s);
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);

    auto *header = new PhoneHeader(root);
    m_phoneHeader = header;
    auto *headerColumn = new QVBoxLayout(header);
    // The band's sides end 60 px above its bottom edge, so a bottom margin of 70 keeps the text
    // clear of the curve.
    headerColumn->setContentsMargins(24, 24, 24, 70);
    headerColumn->setSpacing(10);
    headerColumn->addStretch(1);
    auto *badge = new IconBadgeView(LineIcon::cutlery, AppColors::accent(), 72, 36, header);
    badge->setObjectName(u"admin-login-header-icon"_s);
    headerColumn->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = AuthPage::text(u"Admin Console"_s, 24, 900, AppColors::textDark, header);
    title->setAlignment(Qt::AlignCenter);
    headerColumn->addWidget(title);
    auto *subtitle = AuthPage::text(u"Sign in to manage orders, branches, and dispatch in one place."_s, 14, 600,
                                    AppColors::textBody, header);
    subtitle->setAlignment(Qt::AlignCenter);
    headerColumn->addWidget(subtitle);
    headerColumn->addStretch(1);
    column->addWidget(header);

    auto *card = new AuthCard(22, root);
    card->setObjectName(u"admin-login-card"_s);
    m_card = card;
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(20, 22, 20, 22);
    form->setSpacing(0);
    placeSharedControls(card, form);

    // The shadow margins are added on both sides so that they do not come off the card's 420 px.
    auto *cardRow = centred(card, kPhoneCardMaxWidth + 2 * AuthCard::shadowMargin, root);
    // Replaces the zero margins from centred() to keep the card 6 px away from the screen's sides.
    cardRow->layout()->setContentsMargins(6, 0, 6, 0);
    column->addSpacing(4);
    column->addWidget(cardRow);
    column->addStretch(1);
    return root;
}

QWidget *AdminLoginScreen::buildTabletLayout(bool wide)
{
    auto *root = new QWidget;
    root->setObjectName(wide ? u"admin-login-wide-layout"_s : u"admin-login-stacked-layout"_s);
    auto *column = kitColumnLayout(root, 0);

    auto *card = new AuthCard(kCardRadius, root);
    card->setObjectName(u"admin-login-card"_s);
    m_card = card;
    // The same two parts serve both forms: side by side when wide, brand panel above form when
    // stacked.
    QBoxLayout *inner = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(card))
                             : static_cast<QBoxLayout *>(new QVBoxLayout(card));
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    // The panel's stretch of 1 against the form's 0 gives it the spare room, in width when wide
    // and in height when stacked.
    inner->addWidget(buildBrandPanel(wide), 1);
    QWidget *form = buildDesktopForm(wide);
    if (wide)
        form->setFixedWidth(kWideFormWidth);
    inner->addWidget(form, 0);

    column->addStretch(1);
    column->addWidget(centred(card, (wide ? kWideCardMaxWidth : kStackedCardMaxWidth) + 2 * AuthCard::shadowMargin,
                              root));
    column->addStretch(1);
    return root;
}

QWidget *AdminLoginScreen::buildBrandPanel(bool wide)
{
    auto *panel = new GradientPanel({AppColors::over(AppColors::brandYellow(), 0.62),
                                     AppColors::over(AppColors::accent(), 0.38)});
    panel->setObjectName(u"admin-login-desktop-brand-panel"_s);
    // Only corners on the card's outline are rounded: the left ones when wide, the top ones when
    // stacked. The edge towards the form stays straight.
    const double r = kCardRadius - 0.5;
    if (wide)
        panel->setCornerRadii(r, 0, 0, r);
    else
        panel->setCornerRadii(r, r, 0, 0);

    auto *column = new QVBoxLayout(panel);
    const int pad = wide ? 40 : 28;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);

    auto *brandRow = new QHBoxLayout;
    brandRow->setSpacing(14);
    brandRow->addWidget(new IconBadgeView(LineIcon::cutlery, AppColors::accent(), 56, 16, panel));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addStretch(1);
    names->addWidget(AuthPage::text(u"Korvelin"_s, 22, 900, AppColors::textDark, panel));
    auto *caption = AuthPage::text(u"ADMIN CONSOLE"_s, 11, 800, AppColors::textBody, panel);
    // font() gives a copy, so the letter spacing takes effect only once the copy is set on the
    // label again.
    QFont captionFont = caption->font();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    caption->setFont(captionFont);
    names->addWidget(caption);
    names->addStretch(1);
    brandRow->addLayout(names, 1);
    column->addLayout(brandRow);
    column->addSpacing(wide ? 40 : 24);
    // Together with the stretch at the end this centres the text block in the height below the
    // brand row; the stacked panel keeps its natural height instead.
    if (wide)
        column->addStretch(1);

    auto *headline = AuthPage::text(wide ? u"Run your restaurant\nwith confidence."_s
                                         : u"Run your restaurant with confidence."_s,
                                    wide ? 34 : 26, 900, AppColors::textDark, panel);
    column->addWidget(headline);
    column->addSpacing(12);
    column->addWidget(AuthPage::text(
        u"Manage orders, branches, menus, riders, and daily operations from one secure workspace."_s, 15, 600,
        AppColors::textBody, panel));
    column->addSpacing(22);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(10);
    chips->addWidget(new FeatureChip(LineIcon::bell, u"Live orders"_s, panel));
    chips->addWidget(new FeatureChip(LineIcon::storefront, u"Branches"_s, panel));
    chips->addWidget(new FeatureChip(LineIcon::truck, u"Dispatch"_s, panel));
    chips->addStretch(1);
    column->addLayout(chips);
    if (wide)
        column->addStretch(1);
    return panel;
}

QWidget *AdminLoginScreen::buildDesktopForm(bool wide)
{
    auto *form = new QWidget;
    form->setObjectName(u"admin-login-desktop-form"_s);
    auto *column = new QVBoxLayout(form);
    const int pad = wide ? 40 : 28;
    column->setContentsMargins(pad, pad, pad, pad - 6);
    column->setSpacing(0);
    // The wide form can be shorter than the panel beside it, so stretches at both ends centre it.
    if (wide)
        column->addStretch(1);
    column->addWidget(new AccentBar(form));
    column->addSpacing(16);
    column->addWidget(AuthPage::text(u"Welcome back"_s, 26, 900, AppColors::textDark, form));
    column->addSpacing(6);
    column->addWidget(
        AuthPage::text(u"Sign in to continue to your admin workspace."_s, 14, 600, AppColors::textMuted, form));
    column->addSpacing(24);
    placeSharedControls(form, column);
    column->addSpacing(18);
    auto *footer = AuthPage::text(u"Korvelin Admin • Secure access"_s, 12, 700, AppColors::textMuted, form);
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    if (wide)
        column->addStretch(1);
    return form;
}

// Sets the band's height as a share of the window. A window 800 px high gives 384 at rest and 320
// while a field has the focus, which leaves more room for the form. The tablet layouts have no
// header and return at once.
void AdminLoginScreen::applyPhoneHeaderHeight(bool animate)
{
    if (!m_phoneHeader)
        return;
    const double windowHeight = FormFactorRules::windowSize(this).height();
    const int target = int(std::lround(windowHeight * (m_focusLayout ? 0.40 : 0.48)));
    // An animation still running towards the previous height would otherwise keep changing it
    // against the new one.
    if (m_headerAnimation)
        m_headerAnimation->stop();
    // A header that has no height yet has nothing to animate from, so it jumps to the target.
    if (!animate || !AppMotion::animationsEnabled() || m_phoneHeader->height() <= 0) {
        m_phoneHeader->setFixedHeight(target);
        return;
    }
    // Owned by the header, so a change of layout during the animation removes both together.
    auto *animation = new QVariantAnimation(m_phoneHeader);
    animation->setDuration(260);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(m_phoneHeader->height());
    animation->setEndValue(target);
    QPointer<QWidget> header = m_phoneHeader;
    connect(animation, &QVariantAnimation::valueChanged, header, [header](const QVariant &v) {
        if (header)
            header->setFixedHeight(v.toInt());
    });
    m_headerAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AdminLoginScreen::playEntryAnimation()
{
    // The phone page animates as a whole, while on larger screens only the card does and the
    // background stays still.
    QWidget *target = m_layoutName == u"phone"_s ? m_layoutRoot.data() : m_card.data();
    if (!target || !AppMotion::animationsEnabled())
        return;
    // Created only after the check above, since with animations off nothing would raise the
    // opacity from 0 again.
    auto *effect = new QGraphicsOpacityEffect(target);
    effect->setOpacity(0);
    target->setGraphicsEffect(effect);
    // A resize can delete the target during the animation. The effect belongs to the target and
    // goes with it, so both callbacks must test the guard before they use either.
    QPointer<QWidget> guard(target);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(entryAnimationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [guard, effect](const QVariant &v) {
        if (!guard)
            return;
        const double t = v.toDouble();
        effect->setOpacity(QEasingCurve(QEasingCurve::InQuad).valueForProgress(t));
        // Rises from 10 % of its own height below its place.
        const double lift = 1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        // Halfway, at t = 0.5, the opacity is 0.25 and the lift 0.125, so a card 640 px high sits
        // 8 px below its place.
        const int offset = int(std::lround(lift * 0.10 * guard->height()));
        // The shift is made through the top margin of the parent's layout, because moving the
        // widget itself would be undone by the next layout pass. A target whose parent has no
        // layout only fades.
        if (QWidget *parent = guard->parentWidget(); parent && parent->layout()) {
            QMargins m = parent->layout()->contentsMargins();
            m.setTop(offset);
            parent->layout()->setContentsMargins(m);
        }
    });
    connect(animation, &QVariantAnimation::finished, this, [guard] {
        if (!guard)
            return;
        // Deletes the effect, so that the form no longer gets rendered through an offscreen image
        // once it is fully opaque.
        guard->setGraphicsEffect(nullptr);
        if (QWidget *parent = guard->parentWidget(); parent && parent->layout()) {
            QMargins m = parent->layout()->contentsMargins();
            m.setTop(0);
            parent->layout()->setContentsMargins(m);
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
