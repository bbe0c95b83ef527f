#pragma once

#include "app_export.h"
#include "screen_models/sign_in/admin_login_model.h"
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
