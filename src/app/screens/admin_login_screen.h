#pragma once

#include "app_export.h"
#include "widgets/app_feedback.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class AppElevatedButton;
class AppSkeleton;
class AppTextButton;
class AuthTextField;
class QScrollArea;
class QVariantAnimation;

// The state and the sign-in flow of the login screen, without widgets.
class APP_EXPORT AdminLoginModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString userId() const { return m_userId; }
    QString password() const { return m_password; }
    void setUserId(const QString &text) { m_userId = text; }
    void setPassword(const QString &text) { m_password = text; }
    bool isBusy() const { return m_busy; }

    // Validates, signs in through the staff session and announces the outcome; does nothing
    // while a sign-in runs. Never fails: every error becomes a message.
    QCoro::Task<void> login();

Q_SIGNALS:
    void busyChanged(bool busy);
    // A message for the user, with how to show it.
    void message(const QString &text, AppFeedbackOptions options);
    // The session is stored: the caller replaces the navigation history.
    void signedIn();

private:
    void setBusy(bool busy);
    static QCoro::Task<void> run(QPointer<AdminLoginModel> self, QString identifier, QString password);

    QString m_userId;
    QString m_password;
    bool m_busy = false;
};

// The staff sign-in page. It asks for a User ID and a password, signs in through the staff
// session and then replaces the whole navigation history with a fresh authentication gate.
// Phones get a curved header above a card; tablets and desktops a brand panel beside (or
// above, when narrow) the sign-in form. Both layouts share the same fields, so typed text,
// focus and the busy state survive a change of form factor.
class APP_EXPORT AdminLoginScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    static constexpr int entryAnimationMs = 900;
    static constexpr int wideCardFrom = 900;

    explicit AdminLoginScreen(QWidget *parent = nullptr);
    ~AdminLoginScreen() override;

    AdminLoginModel *model() const { return m_model; }
    // The layout shown now: "phone", "wide" (brand panel beside the form) or "stacked".
    QString layoutName() const { return m_layoutName; }
    bool isFieldFocused() const;

    // Makes the login screen the only page whenever the session ends (sign-out, refused token).
    static void installAsSignedOutPage();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> startLogin();
    static QCoro::Task<void> openForgotPassword(QPointer<AdminLoginScreen> self);
    void onSignedIn();
    void onBusyChanged(bool busy);
    void handleFocusChanged();
    void bringIntoView(QWidget *field);
    void rebuildLayoutIfNeeded();
    QWidget *buildPhoneLayout();
    QWidget *buildTabletLayout(bool wide);
    QWidget *buildBrandPanel(bool wide);
    QWidget *buildDesktopForm(bool wide);
    void placeSharedControls(QWidget *host, class QBoxLayout *column);
    void applyPhoneHeaderHeight(bool animate);
    void playEntryAnimation();

    AdminLoginModel *m_model;
    AuthTextField *m_userField;
    AuthTextField *m_passwordField;
    AppTextButton *m_forgotButton;
    AppElevatedButton *m_signInButton;
    AppSkeleton *m_busyDot;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_layoutRoot;
    QPointer<QWidget> m_card;
    QPointer<QWidget> m_phoneHeader;
    QPointer<QVariantAnimation> m_headerAnimation;
    QString m_layoutName;
    bool m_entryPlayed = false;
    bool m_focusLayout = false;
};
