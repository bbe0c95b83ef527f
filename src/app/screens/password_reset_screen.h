#pragma once

#include "app_export.h"
#include "screen_models/sign_in/password_reset_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

class AppElevatedButton;
class AppTextButton;
class AuthTextField;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class LineIconView;

// Password recovery for a staff member who is not signed in, reached from the sign-in
// screen. After a successful reset any locally saved session is ended and the user is back
// at the sign-in screen.
class APP_EXPORT AdminForgotPasswordScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    static constexpr int wideCardFrom = 900;

    explicit AdminForgotPasswordScreen(const QString &initialUserName = {}, QWidget *parent = nullptr);
    ~AdminForgotPasswordScreen() override;

    PasswordResetModel *model() const { return m_model; }
    bool isWide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void applyTexts();
    void rebuildCardIfNeeded();
    void closeScreen();
    void returnToFirstPage();
    void scrollToTop();
    void installPopGuard();
    QWidget *buildBrandPanel(bool wide);
    QWidget *buildForm();
    QWidget *buildUsernameStep();
    QWidget *buildOtpStep();
    QWidget *buildPasswordStep();
    QWidget *buildDestinationCard(QLabel **valueLabel);
    QLabel *errorLabel(const QString &objectName);
    // The field under its label with its error line below; the error line is returned.
    QLabel *addField(QVBoxLayout *column, const QString &label, AuthTextField *field, const QString &errorName);

    PasswordResetModel *m_model;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_card;
    QPointer<QWidget> m_form;
    bool m_wide = false;
    bool m_built = false;
    bool m_applying = false;
    bool m_popGuardInstalled = false;

    // Form parts kept across rebuilds of the card.
    QLabel *m_stepBadge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QList<QWidget *> m_stepBars;
    QStackedWidget *m_steps = nullptr;
    AuthTextField *m_usernameField = nullptr;
    QLabel *m_usernameErrorLabel = nullptr;
    AppElevatedButton *m_sendButton = nullptr;
    AppTextButton *m_backToSignIn = nullptr;
    QLabel *m_otpDestination = nullptr;
    AuthTextField *m_otpField = nullptr;
    QLabel *m_otpErrorLabel = nullptr;
    LineIconView *m_countdownIcon = nullptr;
    QLabel *m_countdownLabel = nullptr;
    AppTextButton *m_resendButton = nullptr;
    AppElevatedButton *m_continueButton = nullptr;
    AppTextButton *m_differentUser = nullptr;
    QLabel *m_passwordDestination = nullptr;
    AuthTextField *m_newPasswordField = nullptr;
    QLabel *m_newPasswordErrorLabel = nullptr;
    AuthTextField *m_confirmField = nullptr;
    QLabel *m_confirmErrorLabel = nullptr;
    AppElevatedButton *m_saveButton = nullptr;
    AppTextButton *m_backToCode = nullptr;
};
