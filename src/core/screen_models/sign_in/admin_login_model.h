#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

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
    // A message for the user; `sensitive` when it may carry an error's own text, to be cleaned.
    void message(const QString &text, bool sensitive);
    // The session is stored: the caller replaces the navigation history.
    void signedIn();

private:
    void setBusy(bool busy);
    static QCoro::Task<void> run(QPointer<AdminLoginModel> self, QString identifier, QString password);

    QString m_userId;
    QString m_password;
    bool m_busy = false;
};
