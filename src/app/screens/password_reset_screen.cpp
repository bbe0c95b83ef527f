/*
 * Walks a staff member through resetting a password in three steps: username, WhatsApp code, new
 * password. PasswordResetModel holds the step, the texts, the errors and the countdown; edits and
 * button presses go to it, and its changed signal makes refresh() bring the widgets in line. The
 * form is built once and moved between cards, while the card and its brand panel are rebuilt when
 * the layout turns wide or narrow. The model must exist before the form, and the form before the
 * first card. Back presses pass through a guard on the route, which is installed when the screen
 * is shown.
 */
#include "screens/password_reset_screen.h"

#include "screens/auth_page_parts.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "navigation/app_navigator.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <type_traits>

using namespace Qt::StringLiterals;

// ---- AdminForgotPasswordScreen ---------------------------------------------------------

namespace {

// Maps a message kind to toast options. info leaves the switch and gets the defaults, as would a
// value outside the enum. lingeringSuccess borrows the error duration but keeps the success look,
// and only error is marked sensitive.
AppFeedbackOptions feedbackFor(PasswordResetModel::MessageKind kind)
{
    switch (kind) {
    case PasswordResetModel::MessageKind::info:
        break;
    case PasswordResetModel::MessageKind::success:
        return {.type = AppToastType::success};
    case PasswordResetModel::MessageKind::lingeringSuccess:
        return {.duration = PasswordResetModel::errorToastDuration, .type = AppToastType::success};
    case PasswordResetModel::MessageKind::error:
        return {.duration = PasswordResetModel::errorToastDuration, .sensitive = true, .type = AppToastType::error};
    }
    return {};
}

struct StepTexts {
    QString title;
    QString subtitle;
};

StepTexts textsFor(PasswordResetStep step)
{
    switch (step) {
    case PasswordResetStep::username:
        return {u"Forgot password?"_s, u"Enter the username linked to your staff account."_s};
    case PasswordResetStep::otp:
        return {u"Verify your code"_s, u"Enter the six-digit WhatsApp code sent to your phone."_s};
    case PasswordResetStep::password:
        return {u"Create new password"_s, u"Choose a strong password you have not used before."_s};
    }
    return {};
}

// One bar of the step indicator.
class StepBar : public QWidget
{
public:
    explicit StepBar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setActive(bool active)
    {
        if (m_active == active)
            return;
        m_active = active;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_active ? AppColors::accent() : QColor::fromRgba(AppColors::borderLight));
        p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
    }

private:
    bool m_active = false;
};

// The rounded "Step N of 3" badge.
class StepBadge : public QLabel
{
public:
    explicit StepBadge(QWidget *parent)
        : QLabel(parent)
    {
        setObjectName(u"password-reset-step-label"_s);
        setContentsMargins(12, 5, 12, 5);
        AppTypography::apply(this, 12, 800);
        kitSetTextColor(this, AppColors::of(AppColors::textDark));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This painter must end before QLabel::paintEvent() opens its own on the same widget,
            // hence the inner block. The fill comes first so that the text lands on top of it.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::feedbackIconBg());
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        QLabel::paintEvent(event);
    }
};

// Sets or clears a button's action, so it is enabled exactly when `enabled` holds. An action
// that returns a task keeps the button loading until it ends.
template<class Fn>
void setResetAction(AppLoadingButton *button, bool enabled, Fn action)
{
    // An action already set is kept and the one passed in is dropped, so every call for one button
    // must pass an equivalent action. With enabled false, a loading button keeps its action too; a
    // later call, made after the loading has ended, clears it.
    if (enabled) {
        if (button->hasAction())
            return;
        // The action's return type picks the setter: a closeScreen() lambda returns nothing and
        // takes setOnPressed(), a requestCode() lambda returns a task and takes
        // setOnPressedAsync(). A lambda that forgets to return its task would count as void.
        if constexpr (std::is_void_v<std::invoke_result_t<Fn>>)
            button->setOnPressed(std::move(action));
        else
            button->setOnPressedAsync(std::move(action));
    } else if (button->hasAction() && !button->isLoading()) {
        button->clearAction();
    }
}

// The step's page: its widgets top to bottom, spaced by hand.
QVBoxLayout *resetStepColumn(QWidget *page, const QString &objectName)
{
    page->setObjectName(objectName);
    return kitColumnLayout(page, 0);
}

// The foot of a step: its action over a centred text button.
void addResetStepFoot(QVBoxLayout *column, AppElevatedButton *action, AppTextButton *link)
{
    action->setMinimumHeight(48);
    column->addWidget(action);
    column->addSpacing(8);
    column->addWidget(link, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// A hidden-text field with its show/hide toggle, named `name` + "-field" and `name` + "-toggle".
AuthTextField *resetPasswordField(const QString &placeholder, const QString &name, QWidget *page)
{
    auto *field = new AuthTextField(LineIcon::lock, placeholder, page);
    field->setObjectName(name + u"-field"_s);
    field->enablePasswordToggle(name + u"-toggle"_s);
    field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return field;
}

// The action that moves on to the next step, its arrow after the text.
AppElevatedButton *resetForwardButton(const QString &text, const QString &objectName, QWidget *page)
{
    auto *button = new AppElevatedButton(text, page);
    button->setObjectName(objectName);
    // The icon normally leads the text, so the reversed layout direction is what puts the arrow
    // after it.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setIcon(LineIcons::icon(LineIcon::arrowRight, QColor::fromRgba(AppColors::textDark), 18));
    return button;
}

} // namespace

// Order matters here: buildForm() connects its fields to the model, rebuildCardIfNeeded() needs
// both the form and m_scroll, and applyTexts() and refresh() write into widgets that buildForm()
// made. The model is a QObject child of the screen and is deleted with it.
AdminForgotPasswordScreen::AdminForgotPasswordScreen(const QString &initialUserName, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new PasswordResetModel(initialUserName, this)), m_scroll(new QScrollArea)
{
    setObjectName(u"admin-forgot-password-screen"_s);
    setMaxContentWidths(900, 1040);
    setResizeToAvoidBottomInset(true);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the area's stylesheet both give up their fill so that the background
    // painted by paintEvent() shows around the card.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    setBody(m_scroll);

    m_form = buildForm();
    connect(m_model, &PasswordResetModel::changed, this, &AdminForgotPasswordScreen::refresh);
    connect(m_model, &PasswordResetModel::fieldsReset, this, &AdminForgotPasswordScreen::applyTexts);
    connect(m_model, &PasswordResetModel::message, this,
            [this](const QString &text, PasswordResetModel::MessageKind kind) {
                AppFeedback::showSnackBar(this, text, feedbackFor(kind));
            });
    connect(m_model, &PasswordResetModel::scrollToTopRequested, this, &AdminForgotPasswordScreen::scrollToTop);
    connect(m_model, &PasswordResetModel::keyboardDismissRequested, this,
            [] { KeyboardDismissNavigatorObserver::dismissKeyboard(); });
    connect(m_model, &PasswordResetModel::closeRequested, this, &AdminForgotPasswordScreen::closeScreen);
    connect(m_model, &PasswordResetModel::resetCompleted, this, &AdminForgotPasswordScreen::returnToFirstPage);
    rebuildCardIfNeeded();
    applyTexts();
    refresh();
}

// The fields still exist here, since child widgets are deleted later, in the QWidget base
// destructor. clear() emits textChanged but not textEdited, so the model's setters connected to
// textEdited do not run.
AdminForgotPasswordScreen::~AdminForgotPasswordScreen()
{
    // Empty the fields so the code and the passwords do not outlive the screen.
    m_applying = true;
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_usernameField), static_cast<QLineEdit *>(m_otpField),
                             static_cast<QLineEdit *>(m_newPasswordField), static_cast<QLineEdit *>(m_confirmField)}) {
        if (field)
            field->clear();
    }
}

QLabel *AdminForgotPasswordScreen::errorLabel(const QString &objectName)
{
    auto *label = AuthPage::text(QString(), 12, 700, AppColors::danger, nullptr);
    label->setObjectName(objectName);
    label->hide();
    return label;
}

// Returns the hidden error line for refresh() to fill. The column must already be installed on its
// page, because parentWidget() supplies the label's parent. The 4 pixel gap above the error is a
// fixed spacer and stays while the error is hidden.
QLabel *AdminForgotPasswordScreen::addField(QVBoxLayout *column, const QString &label, AuthTextField *field,
                                            const QString &errorName)
{
    column->addWidget(AuthPage::fieldLabel(label, column->parentWidget()));
    column->addSpacing(6);
    column->addWidget(field);
    QLabel *error = errorLabel(errorName);
    column->addSpacing(4);
    column->addWidget(error);
    return error;
}

// The code step and the password step each have their own card. The empty label comes back through
// valueLabel, which must not be null, and refresh() writes the same destination into both.
QWidget *AdminForgotPasswordScreen::buildDestinationCard(QLabel **valueLabel)
{
    // The light card naming where the code was sent.
    auto *card = new KitPanel(14, AppColors::of(AppColors::surfaceSubtle), AppColors::of(AppColors::borderLight));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new LineIconView(LineIcon::chat, AppColors::of(AppColors::success), 22, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(AuthPage::text(u"Verification destination"_s, 12, 700, AppColors::textMuted, card));
    *valueLabel = AuthPage::text(QString(), 15, 900, AppColors::textDark, card);
    (*valueLabel)->setObjectName(u"password-reset-destination"_s);
    texts->addWidget(*valueLabel);
    row->addLayout(texts, 1);
    return card;
}

QWidget *AdminForgotPasswordScreen::buildUsernameStep()
{
    auto *page = new QWidget;
    QVBoxLayout *column = resetStepColumn(page, u"password-reset-username-step"_s);
    m_usernameField = new AuthTextField(LineIcon::user, u"ayesha@restaurant or ayesha_khan"_s, page);
    m_usernameField->setObjectName(u"password-reset-username-field"_s);
    m_usernameField->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // textEdited fires for typing but not for setText(), so texts that applyTexts() copies from
    // the model do not come back to it as edits. The other fields are connected in the same way.
    connect(m_usernameField, &QLineEdit::textEdited, m_model, &PasswordResetModel::setUsernameText);
    // Return goes past the button and so has to ask canRequestCode() itself. Nothing here waits
    // for the task, so it is handed to runDetached().
    connect(m_usernameField, &QLineEdit::returnPressed, this, [this] {
        if (m_model->canRequestCode())
            runDetached(m_model->requestCode(false), "password reset code request");
    });
    m_usernameErrorLabel = addField(column, u"Staff username"_s, m_usernameField, u"password-reset-username-error"_s);
    column->addSpacing(10);
    column->addWidget(AuthPage::text(u"Use the username you sign in with. A code will be sent to the WhatsApp number "
                                     u"saved on your staff profile."_s,
                                     13, 600, AppColors::textMuted, page));
    column->addSpacing(18);
    m_sendButton = resetForwardButton(u"Send verification code"_s, u"password-reset-send-code"_s, page);
    m_backToSignIn = new AppTextButton(u"Back to sign in"_s, page);
    m_backToSignIn->setObjectName(u"password-reset-back-to-sign-in"_s);
    addResetStepFoot(column, m_sendButton, m_backToSignIn);
    return page;
}

QWidget *AdminForgotPasswordScreen::buildOtpStep()
{
    auto *page = new QWidget;
    QVBoxLayout *column = resetStepColumn(page, u"password-reset-otp-step"_s);
    column->addWidget(buildDestinationCard(&m_otpDestination));
    column->addSpacing(16);
    m_otpField = new AuthTextField(LineIcon::shield, u"000000"_s, page);
    m_otpField->setObjectName(u"password-reset-otp-field"_s);
    m_otpField->setMaxLength(6);
    // QLineEdit emits returnPressed only for input its validator accepts. {0,6} accepts a partial
    // code, so Return on "123" still reaches the handler below, where canContinueFromOtp()
    // decides; in "12a" the letter is refused as it is typed.
    m_otpField->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s), m_otpField));
    m_otpField->setAlignment(Qt::AlignCenter);
    m_otpField->setInputMethodHints(Qt::ImhDigitsOnly);
    AppTypography::apply(m_otpField, 22, 900);
    QFont digits = m_otpField->font();
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    m_otpField->setFont(digits);
    connect(m_otpField, &QLineEdit::textEdited, m_model, &PasswordResetModel::setOtpText);
    connect(m_otpField, &QLineEdit::returnPressed, this, [this] {
        if (m_model->canContinueFromOtp())
            m_model->continueFromOtp();
    });
    m_otpErrorLabel = addField(column, u"Six-digit code"_s, m_otpField, u"password-reset-otp-error"_s);
    column->addSpacing(10);

    auto *countdownRow = new QHBoxLayout;
    countdownRow->setSpacing(6);
    m_countdownIcon = new LineIconView(LineIcon::clock, QColor::fromRgba(AppColors::textMuted), 16, page);
    countdownRow->addWidget(m_countdownIcon);
    m_countdownLabel = AuthPage::text(QString(), 13, 700, AppColors::textMuted, page);
    m_countdownLabel->setObjectName(u"password-reset-countdown"_s);
    m_countdownLabel->setWordWrap(false);
    countdownRow->addWidget(m_countdownLabel, 1);
    m_resendButton = new AppTextButton(u"Resend code"_s, page);
    m_resendButton->setObjectName(u"password-reset-resend"_s);
    countdownRow->addWidget(m_resendButton);
    column->addLayout(countdownRow);
    column->addSpacing(18);

    m_continueButton = resetForwardButton(u"Continue"_s, u"password-reset-verify-code"_s, page);
    m_differentUser = new AppTextButton(u"Use a different username"_s, page);
    m_differentUser->setObjectName(u"password-reset-different-username"_s);
    addResetStepFoot(column, m_continueButton, m_differentUser);
    return page;
}

QWidget *AdminForgotPasswordScreen::buildPasswordStep()
{
    auto *page = new QWidget;
    QVBoxLayout *column = resetStepColumn(page, u"password-reset-password-step"_s);
    column->addWidget(buildDestinationCard(&m_passwordDestination));
    column->addSpacing(16);

    m_newPasswordField = resetPasswordField(u"Enter a new password"_s, u"password-reset-new-password"_s, page);
    connect(m_newPasswordField, &QLineEdit::textEdited, m_model, &PasswordResetModel::setNewPassword);
    // m_confirmField is created further down; the lambda reads the member when Return is pressed,
    // by which time it is set.
    connect(m_newPasswordField, &QLineEdit::returnPressed, this, [this] { m_confirmField->setFocus(); });
    m_newPasswordErrorLabel = addField(column, u"New password"_s, m_newPasswordField, u"password-reset-new-password-error"_s);
    column->addSpacing(6);
    // The two limits part for text outside ASCII: 40 letters é are 40 characters but 80 UTF-8
    // bytes, which breaks the 72 byte limit stated here.
    column->addWidget(AuthPage::text(u"Use 8–72 characters. The password must also fit within 72 UTF-8 bytes."_s,
                                     12, 600, AppColors::textMuted, page));
    column->addSpacing(14);

    m_confirmField = resetPasswordField(u"Re-enter the new password"_s, u"password-reset-confirm-password"_s, page);
    connect(m_confirmField, &QLineEdit::textEdited, m_model, &PasswordResetModel::setConfirmation);
    connect(m_confirmField, &QLineEdit::returnPressed, this, [this] {
        if (m_model->canResetPassword())
            runDetached(m_model->resetPassword(), "password reset");
    });
    m_confirmErrorLabel = addField(column, u"Confirm new password"_s, m_confirmField, u"password-reset-confirm-password-error"_s);
    column->addSpacing(18);

    m_saveButton = new AppElevatedButton(u"Reset password"_s, page);
    m_saveButton->setObjectName(u"password-reset-save"_s);
    m_saveButton->setIcon(LineIcons::icon(LineIcon::check, QColor::fromRgba(AppColors::textDark), 18));
    m_backToCode = new AppTextButton(u"Back to verification code"_s, page);
    m_backToCode->setObjectName(u"password-reset-back-to-code"_s);
    addResetStepFoot(column, m_saveButton, m_backToCode);
    return page;
}

// The step builders must run before the button actions are set, since they create the buttons. The
// form has no parent yet; rebuildCardIfNeeded() gives it one.
QWidget *AdminForgotPasswordScreen::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(u"password-reset-form"_s);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(32, 30, 32, 30);
    column->setSpacing(0);

    auto *badgeRow = new QHBoxLayout;
    badgeRow->addStretch(1);
    m_stepBadge = new StepBadge(form);
    badgeRow->addWidget(m_stepBadge);
    column->addLayout(badgeRow);
    column->addSpacing(8);
    m_title = AuthPage::text(QString(), 24, 900, AppColors::textDark, form);
    m_title->setObjectName(u"password-reset-title"_s);
    column->addWidget(m_title);
    column->addSpacing(6);
    m_subtitle = AuthPage::text(QString(), 14, 600, AppColors::textMuted, form);
    column->addWidget(m_subtitle);
    column->addSpacing(16);
    auto *bars = new QHBoxLayout;
    bars->setSpacing(8);
    for (int i = 0; i < 3; ++i) {
        auto *bar = new StepBar(form);
        m_stepBars.append(bar);
        bars->addWidget(bar);
    }
    column->addLayout(bars);
    column->addSpacing(22);

    m_steps = new QStackedWidget(form);
    // The page order must match the numeric values of PasswordResetStep, because refresh() uses
    // int(step) as the stack index.
    m_steps->addWidget(buildUsernameStep());
    m_steps->addWidget(buildOtpStep());
    m_steps->addWidget(buildPasswordStep());
    // A stack takes the height hint of its tallest page, and a page with an Ignored height counts
    // as zero. refresh() changes these policies only when the index changes, so they have to be
    // right for page 0 from the start.
    for (int i = 1; i < m_steps->count(); ++i)
        m_steps->widget(i)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(m_steps);

    // refresh() hands these same actions to setResetAction(), which clears them and puts them back
    // as the model allows. Change an action in both places, or the button's behaviour would depend
    // on whether it had been cleared in between.
    m_sendButton->setOnPressedAsync([model = m_model] { return model->requestCode(false); });
    m_backToSignIn->setOnPressed([this] { closeScreen(); });
    m_resendButton->setOnPressedAsync([model = m_model] { return model->requestCode(true); });
    m_continueButton->setOnPressed([model = m_model] { model->continueFromOtp(); });
    m_differentUser->setOnPressed([model = m_model] { model->goToUsernameStep(); });
    m_saveButton->setOnPressedAsync([model = m_model] { return model->resetPassword(); });
    m_backToCode->setOnPressed([model = m_model] { model->goBack(); });
    return form;
}

// Built anew for each card, because wide fixes the sizes, alignment and corners at creation. Wide,
// the panel stands beside the form; narrow, it sits above it, so another pair of corners is
// rounded.
QWidget *AdminForgotPasswordScreen::buildBrandPanel(bool wide)
{
    auto *panel = new GradientPanel(AppColors::drawerHeaderGradient());
    panel->setObjectName(u"password-reset-brand-panel"_s);
    const double r = 27.5;
    if (wide)
        panel->setCornerRadii(r, 0, 0, r);
    else
        panel->setCornerRadii(r, r, 0, 0);
    auto *column = new QVBoxLayout(panel);
    const int pad = wide ? 36 : 26;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);
    auto *badge = new IconBadgeView(LineIcon::shieldUser, AppColors::accent(), 60, 18, panel);
    column->addWidget(badge, 0, wide ? Qt::AlignLeft : Qt::AlignHCenter);
    column->addSpacing(18);
    auto *title = AuthPage::text(u"Secure account recovery"_s, wide ? 28 : 22, 900, AppColors::textDark, panel);
    auto *text = AuthPage::text(
        u"Enter your staff username, verify your WhatsApp code, then create a new password."_s, 14, 600, AppColors::textBody,
        panel);
    if (!wide) {
        title->setAlignment(Qt::AlignCenter);
        text->setAlignment(Qt::AlignCenter);
    }
    column->addWidget(title);
    column->addSpacing(10);
    column->addWidget(text);
    if (wide) {
        column->addSpacing(26);
        const struct
        {
            LineIcon icon;
            QString text;
        } notes[] = {
            {LineIcon::chat, u"A six-digit code is sent through WhatsApp."_s},
            {LineIcon::shield, u"The code expires and can be used only once."_s},
            {LineIcon::key, u"Sign in again after resetting your password."_s},
        };
        for (const auto &note : notes) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            auto *tile = new IconBadgeView(note.icon, QColor::fromRgba(AppColors::textDark), 34, 10, panel);
            row->addWidget(tile, 0, Qt::AlignTop);
            row->addWidget(AuthPage::text(note.text, 13, 700, AppColors::textDark, panel), 1);
            column->addLayout(row);
            column->addSpacing(12);
        }
        column->addStretch(1);
    }
    return panel;
}

// Swaps the card only when the choice between wide and narrow changes. A phone is narrow at any
// width; a tablet turns wide once the scroll area reaches wideCardFrom. Every resize comes through
// here, so an unchanged layout must return early.
void AdminForgotPasswordScreen::rebuildCardIfNeeded()
{
    const bool phone = !AdaptiveAdminScaffold::isTablet(this);
    const bool wide = !phone && m_scroll->width() >= wideCardFrom;
    // The margins are set before the early return because they follow phone, not wide: a phone and
    // a tablet below wideCardFrom both have wide false, yet get 20 and 32 at the sides.
    if (QLayout *formLayout = m_form->layout())
        formLayout->setContentsMargins(phone ? QMargins(20, 22, 20, 22) : QMargins(32, 30, 32, 30));
    // m_built makes the first call go through whatever m_wide starts as; without it, a matching
    // value would leave the scroll area empty.
    if (m_built && wide == m_wide)
        return;
    m_built = true;
    m_wide = wide;
    // The form moves out of the old card first, as it would otherwise be deleted along with it,
    // taking the typed texts and the widgets the members point to.
    m_form->setParent(this);
    QWidget *old = m_scroll->takeWidget();

    auto *root = new QWidget;
    auto *outer = new QVBoxLayout(root);
    outer->setContentsMargins(wide ? 0 : 8, 16, wide ? 0 : 8, 16);
    outer->addStretch(1);
    auto *card = new AuthCard(28, root);
    card->setObjectName(u"admin-password-reset-card"_s);
    card->setMaximumWidth(1120 + 2 * AuthCard::shadowMargin);
    m_card = card;
    QBoxLayout *inner = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(card))
                             : static_cast<QBoxLayout *>(new QVBoxLayout(card));
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(buildBrandPanel(wide), 1);
    if (wide)
        m_form->setFixedWidth(520);
    else {
        // setFixedWidth() sets both minimum and maximum, so both are undone here; otherwise a form
        // that had been in a wide card would stay 520 pixels wide in a narrow one.
        m_form->setMinimumWidth(0);
        m_form->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    inner->addWidget(m_form, 0);
    // setParent() hides a widget, so the form has to be shown again after its move.
    m_form->show();
    auto *row = new QHBoxLayout;
    row->addStretch(0);
    row->addWidget(card, 1);
    row->addStretch(0);
    outer->addLayout(row);
    outer->addStretch(1);
    m_scroll->setWidget(root);
    // QScrollArea turns the page's own fill on; the page background shows through instead.
    root->setAutoFillBackground(false);
    // Deletion waits for the event loop because this can run inside a resize event, while the old
    // page may still be in use. On the first call there is no old page.
    if (old)
        old->deleteLater();
}

// Copies the four texts from the model into the fields, at the start and on fieldsReset. Equal
// texts are skipped, since setText() moves the cursor to the end and clears the selection and the
// undo history.
void AdminForgotPasswordScreen::applyTexts()
{
    m_applying = true;
    const auto apply = [](QLineEdit *field, const QString &text) {
        if (field->text() != text)
            field->setText(text);
    };
    apply(m_usernameField, m_model->usernameText());
    apply(m_otpField, m_model->otpText());
    apply(m_newPasswordField, m_model->newPassword());
    apply(m_confirmField, m_model->confirmation());
    m_applying = false;
}

// Runs on every changed signal and updates all three steps, hidden pages included, so a page is
// already current when it comes into view. Field texts are left to applyTexts().
void AdminForgotPasswordScreen::refresh()
{
    PasswordResetModel *m = m_model;
    const int index = int(m->step());
    if (m_steps->currentIndex() != index) {
        m_steps->setCurrentIndex(index);
        // The card takes the height of the step shown, not of the tallest step.
        for (int i = 0; i < m_steps->count(); ++i)
            m_steps->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                              i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        m_steps->adjustSize();
    }
    m_stepBadge->setText(u"Step %1 of 3"_s.arg(m->stepNumber()));
    const StepTexts texts = textsFor(m->step());
    m_title->setText(texts.title);
    m_subtitle->setText(texts.subtitle);
    // At the code step index is 1, so bars 0 and 1 are lit and bar 2 is not. The cast holds
    // because buildForm() puts nothing but StepBar objects in the list.
    for (int i = 0; i < m_stepBars.size(); ++i)
        static_cast<StepBar *>(m_stepBars.at(i))->setActive(i <= index);

    const auto showError = [](QLabel *label, AuthTextField *field, const std::optional<QString> &error) {
        label->setText(error.value_or(QString()));
        label->setVisible(error.has_value());
        field->setErrorState(error.has_value());
    };
    showError(m_usernameErrorLabel, m_usernameField, m->usernameError());
    showError(m_otpErrorLabel, m_otpField, m->otpError());
    showError(m_newPasswordErrorLabel, m_newPasswordField, m->newPasswordError());
    showError(m_confirmErrorLabel, m_confirmField, m->confirmationError());

    const bool busy = m->isBusy();
    m_usernameField->setEnabled(!busy);

    // Step 1.
    m_sendButton->setText(m->retryBlocked() ? u"Try again tomorrow"_s : u"Send verification code"_s);
    setResetAction(m_sendButton, m->canRequestCode(), [model = m_model] { return model->requestCode(false); });
    setResetAction(m_backToSignIn, !busy, [this] { closeScreen(); });

    // Step 2.
    const QString destination = m->destination().value_or(QString());
    m_otpDestination->setText(destination);
    m_passwordDestination->setText(destination);
    const bool valid = !m->isOtpExpired();
    m_countdownIcon->setIcon(valid ? LineIcon::clock : LineIcon::warning);
    m_countdownIcon->setColor(QColor::fromRgba(valid ? AppColors::textMuted : AppColors::danger));
    m_countdownLabel->setText(valid ? u"Code expires in "_s + m->formattedCountdown()
                                    : u"Code expired. Request a new one."_s);
    kitSetTextColor(m_countdownLabel, AppColors::of(valid ? AppColors::textMuted : AppColors::danger));
    m_resendButton->setText(m->resendLabel());
    setResetAction(m_resendButton, m->canResend(), [model = m_model] { return model->requestCode(true); });
    setResetAction(m_continueButton, m->canContinueFromOtp(), [model = m_model] { model->continueFromOtp(); });
    setResetAction(m_differentUser, !busy, [model = m_model] { model->goToUsernameStep(); });

    // Step 3.
    m_saveButton->setText(m->isLimitReached() ? u"Try again tomorrow"_s : u"Reset password"_s);
    setResetAction(m_saveButton, m->canResetPassword(), [model = m_model] { return model->resetPassword(); });
    setResetAction(m_backToCode, !busy, [model = m_model] { model->goBack(); });
}

// Does nothing when the screen is not on a route or its navigator cannot pop.
void AdminForgotPasswordScreen::closeScreen()
{
    AppRoute *route = AppRoute::of(this);
    AppNavigator *navigator = route ? route->navigator() : nullptr;
    if (!navigator || !navigator->canPop())
        return;
    // pop() takes the top route, whichever it is. If another page lies above this one, removing
    // this exact route leaves that page in place.
    if (navigator->currentRoute() == route)
        navigator->pop();
    else
        navigator->removeRoute(route);
}

// Removes the routes between the first page and the top one, then pops the top. With routes A, B,
// C, D the loop takes C, then B, and pop() takes D, leaving A. The loop relies on removeRoute()
// shrinking routes() at once.
void AdminForgotPasswordScreen::returnToFirstPage()
{
    AppNavigator *navigator = AppNavigator::of(this);
    if (!navigator)
        navigator = rootNavigatorKey().currentState();
    if (!navigator)
        return;
    // Everything above the first page goes; the top one leaves with its transition.
    while (navigator->routes().size() > 2)
        navigator->removeRoute(navigator->routes().at(navigator->routes().size() - 2));
    navigator->pop();
}

// The zero timer lets the current event finish first, so a step change made along with the request
// is in place before the bar is read. The call is dropped if the screen is gone by then.
void AdminForgotPasswordScreen::scrollToTop()
{
    QTimer::singleShot(0, this, [this] {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        if (bar->value() == bar->minimum())
            return;
        if (!AppMotion::animationsEnabled()) {
            bar->setValue(bar->minimum());
            return;
        }
        // No start value is set, so it runs from wherever the bar stands. The animation deletes
        // itself when it stops, or goes earlier with the bar, its parent.
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(260);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(bar->minimum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Called on each show, since the screen may not have a route yet at construction. The flag is set
// only after a route was found, so a show without one leaves the next show to try again.
void AdminForgotPasswordScreen::installPopGuard()
{
    if (m_popGuardInstalled)
        return;
    AppRoute *route = AppRoute::of(this);
    if (!route)
        return;
    m_popGuardInstalled = true;
    // The route keeps the guard and may outlive the model, so the lambda holds a QPointer; once
    // the model is gone, the guard lets the pop through.
    QPointer<PasswordResetModel> model = m_model;
    // Back (Escape) closes the screen only at step 1 while idle; otherwise it steps back.
    route->setPopGuard([model] {
        if (!model)
            return true;
        if (model->step() == PasswordResetStep::username && !model->isBusy())
            return true;
        // goBack() waits until the guard has returned, so the model's signals, closeRequested
        // among them, do not reach the screen while the navigator is still deciding on this pop.
        QTimer::singleShot(0, model, [model] {
            if (model)
                model->goBack();
        });
        return false;
    });
}

void AdminForgotPasswordScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    rebuildCardIfNeeded();
}

void AdminForgotPasswordScreen::showEvent(QShowEvent *event)
{
    AdaptiveAdminScaffold::showEvent(event);
    // The check in the constructor may have run before the scroll area had its real width, so a
    // show checks again.
    rebuildCardIfNeeded();
    installPopGuard();
}

void AdminForgotPasswordScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    AuthPage::paintBackground(p, QRectF(rect()));
}
