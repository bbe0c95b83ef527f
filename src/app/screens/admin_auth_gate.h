#pragma once

#include "app_export.h"
#include "models/admin_profile.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

template<class T>
class SharedResult;
class QStackedLayout;

// The home page of the root application, and the page the login screen puts back as the
// only page after each sign-in. It restores the saved staff session under a time limit and
// then shows the start-up screen (waiting, or failed with "Try again"), the login screen,
// the business-setup panel, or the signed-in role's home page. At most one restore runs per
// gate; a retry while it still runs waits for the same restore under a fresh limit.
class APP_EXPORT AdminAuthGate : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds defaultRestoreTimeout{45};

    using ProfilePtr = std::shared_ptr<const AdminProfile>;
    using RestoreFunction = std::function<QCoro::Task<ProfilePtr>()>;

    enum class View { waiting,
                      failed,
                      login,
                      home,
                      setup };
    Q_ENUM(View)

    explicit AdminAuthGate(std::chrono::milliseconds restoreTimeout = defaultRestoreTimeout,
                           QWidget *parent = nullptr);
    ~AdminAuthGate() override;

    std::chrono::milliseconds restoreTimeout() const { return m_restoreTimeout; }
    View view() const { return m_view; }
    // The page shown inside the gate now.
    QWidget *content() const { return m_content; }
    bool isRestoreInFlight() const;

    // Runs the restore again (the "Try again" and "Check again" buttons).
    void retry();

    // Replaces the session restore (tests); an empty function restores the default.
    static void setRestoreFunctionForTesting(RestoreFunction restore);

Q_SIGNALS:
    void viewChanged(AdminAuthGate::View view);

private:
    enum class Outcome { waiting,
                         failed,
                         noProfile,
                         profile };

    void restoreSession();
    static QCoro::Task<void> awaitRestore(QPointer<AdminAuthGate> self, quint64 generation,
                                          QCoro::Task<ProfilePtr> limited);
    static QCoro::Task<void> openBusinessSettings(QPointer<AdminAuthGate> self);
    void rebuild();
    void showPage(View view, const QString &key, const std::function<QWidget *()> &build);
    QWidget *buildStartupScreen(bool failed);
    QWidget *buildSetupPanel(AdminRole role);

    std::chrono::milliseconds m_restoreTimeout;
    std::unique_ptr<SharedResult<ProfilePtr>> m_restoreInFlight;
    quint64 m_generation = 0;
    Outcome m_outcome = Outcome::waiting;
    ProfilePtr m_profile;
    bool m_postLoginCheckScheduled = false;
    View m_view = View::waiting;
    QString m_contentKey;
    QPointer<QWidget> m_content;
    QStackedLayout *m_stack;
};
