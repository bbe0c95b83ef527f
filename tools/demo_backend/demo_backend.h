#pragma once

#include "business_types.h"
#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

class QTimer;

// The demo back end: the endpoints the console's screens call, answered from a seed data set
// held in memory for the run. Sign-ins issue access tokens that expire and refresh tokens that
// rotate; status actions follow the order stages and stick; a timer adds a new "PLACED" order
// now and then; riders can be given ready delivery orders, and each assignment follows its
// order to dispatch and delivery; every request is kept in a log that GET /__demo/requests returns.
class DemoBackend : public QObject
{
    Q_OBJECT
public:
    struct Options {
        // Folder with the seed files; empty: the set built into the program.
        QString seedDirectory;
        int accessTokenLifetimeSeconds = 900;
        // 0: no new orders arrive.
        int newOrderIntervalSeconds = 60;
    };

    struct StaffAccount {
        QString id;
        QString username;
        QString email;
        QString fullName;
        QString phone;
        QString role;
        QString password;
        QString brandId;
        QStringList branchIds; // empty for the owner, who sees every branch
    };

    explicit DemoBackend(Options options, QObject *parent = nullptr);
    ~DemoBackend() override;

    // Reads the seed; false with the reason in `error` when a file is missing or malformed.
    bool loadSeed(QString *error);
    bool listen(quint16 port);
    quint16 port() const;
    // The start-up text: address, tenant, demo accounts and the debug endpoints.
    QString banner() const;

    // The answer to one request; every request but the debug ones goes into the log.
    LoopbackHttpServer::Reply handle(const LoopbackHttpServer::RecordedRequest &request);
    // Adds one "PLACED" order to the next branch of the seed's cycle; returns its id.
    QString addIncomingOrder();

private:
    struct Session {
        QString userId;
        QString refreshToken;
        QDateTime refreshExpiresAt;
    };
    struct AccessGrant {
        QString sessionId;
        QDateTime expiresAt;
    };
    struct ResetCode {
        QString code;
        QDateTime expiresAt;
    };
    struct LogEntry {
        qint64 sequence = 0;
        QDateTime receivedAt;
        LoopbackHttpServer::RecordedRequest request;
        int status = 0;
    };
    struct Caller {
        const StaffAccount *account = nullptr;
    };
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;

    Reply route(const Request &request, const QStringList &segments, const QHash<QString, QString> &query);
    Reply debugRoute(const Request &request, const QHash<QString, QString> &query);

    // Authentication.
    Reply login(const Request &request);
    Reply refresh(const Request &request);
    Reply logout(const Request &request);
    Reply passwordResetRequest(const Request &request);
    Reply passwordResetConfirm(const Request &request);
    // The signed-in caller, or the 401/403 answer in `refusal`.
    std::optional<Caller> authenticate(const Request &request, Reply *refusal);
    boost::json::object issueTokens(const QString &sessionId, const StaffAccount &account);
    boost::json::object userJson(const StaffAccount &account) const;
    const StaffAccount *accountById(const QString &id) const;

    // Scope.
    bool canSeeBranch(const StaffAccount &account, const QString &branchId) const;
    boost::json::array visibleBranches(const StaffAccount &account, const QString &brandFilter) const;
    const boost::json::object *branchById(const QString &id) const;
    Reply openingSlots(const StaffAccount &account, const QString &branchId) const;

    // Riders and delivery assignments.
    Reply listRiders(const StaffAccount &account, const QHash<QString, QString> &query) const;
    Reply riderDetails(const StaffAccount &account, const QString &riderId) const;
    Reply eligibleRiders(const StaffAccount &account, const QHash<QString, QString> &query);
    Reply assignDeliveries(const StaffAccount &account, const Request &request);
    Reply assignmentHistory(const StaffAccount &account, const QString &orderId);
    const boost::json::object *riderById(const QString &id) const;
    bool canSeeRider(const StaffAccount &account, const boost::json::object &rider) const;
    boost::json::object riderJson(const boost::json::object &rider) const;
    // The order's newest history entry while its rider still holds it, else null.
    const boost::json::object *currentAssignment(const QString &orderId) const;
    void addAssignmentEvent(const QString &orderId, const boost::json::object &assignment, const QString &newStatus,
                            const QString &actorRole, const QDateTime &at);

    // Orders.
    Reply listOrders(const StaffAccount &account, const QHash<QString, QString> &query);
    Reply orderDetails(const StaffAccount &account, const QString &orderId);
    Reply changeOrderStatus(const StaffAccount &account, const QString &orderId, const Request &request);
    Reply cancelFromHistory(const StaffAccount &account, const QString &orderId, const Request &request);
    Reply applyAction(const StaffAccount &account, boost::json::object &order, const QString &action,
                      const QString &cancelReason);
    boost::json::object *orderById(const QString &id);
    boost::json::object buildOrder(const boost::json::object &seed, const QDateTime &createdAt);

    void record(const Request &request, int status);

    Options m_options;
    LoopbackHttpServer *m_server;
    QTimer *m_newOrderTimer = nullptr;
    QByteArray m_signingKey;
    QTimeZone m_timeZone;

    boost::json::object m_tenant;
    QList<boost::json::object> m_brands;
    DemoBusinessTypes m_businessTypes;
    QList<boost::json::object> m_branches;
    QList<StaffAccount> m_staff;
    QList<boost::json::object> m_riders;
    QHash<QString, boost::json::array> m_openingSlots; // branch id → slots
    QHash<QString, QList<boost::json::object>> m_assignmentHistory; // order id → events, oldest first
    QList<boost::json::object> m_orders; // newest first
    boost::json::object m_newOrderSeed;
    int m_nextOrderNumber = 1001;
    int m_newOrderCounter = 0;

    QHash<QString, Session> m_sessions;    // session id → session
    QHash<QString, QString> m_refreshIndex; // refresh token → session id
    QHash<QString, AccessGrant> m_grants;  // access token → grant
    QHash<QString, ResetCode> m_resetCodes; // user id → verification code

    QList<LogEntry> m_log;
    qint64 m_logSequence = 0;
};
