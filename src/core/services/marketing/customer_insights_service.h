#pragma once

#include "app_export.h"
#include "models/marketing/customer_order_insights.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class AppTimer;
template<class T>
class SharedResult;

// The one place that holds the customer history of every order some view shows, keeps it fresh
// with batched requests (at most 100 orders each, one after another), and forgets everything the
// moment the signed-in account, role or branch scope changes, so that no view ever shows another
// account's customers. Views attach the orders they show; timers, the marketplace subscription and
// the lifecycle hook exist only while something is attached. changed() tells the views to rebuild.
class APP_EXPORT CustomerInsightsService : public QObject
{
    Q_OBJECT
public:
    // One showing of one order. Move-only; detaches once, at detach() or when destroyed.
    class APP_EXPORT Attachment
    {
    public:
        Attachment() = default;
        Attachment(Attachment &&other) noexcept;
        Attachment &operator=(Attachment &&other) noexcept;
        Attachment(const Attachment &) = delete;
        Attachment &operator=(const Attachment &) = delete;
        ~Attachment();

        void detach();
        bool isAttached() const { return m_live; }

    private:
        friend class CustomerInsightsService;
        Attachment(CustomerInsightsService *service, QString orderId, QString scope);

        QPointer<CustomerInsightsService> m_service;
        QString m_orderId;
        QString m_scope;
        bool m_live = false;
    };

    static const QString signInAgainMessage;
    static const QString unavailableMessage;
    static const QString refreshFailedMessage;
    static constexpr std::chrono::milliseconds pollInterval{45000};
    static constexpr std::chrono::milliseconds debounceInterval{100};
    static constexpr qsizetype batchSize = 100;

    static CustomerInsightsService &instance();

    // Tenant, user, role, branch and sorted branch list of the session, joined; only equality matters.
    static QString currentScope();
    // Tenant owners, branch managers and dispatchers.
    static bool canRead();

    [[nodiscard]] Attachment attach(const QString &orderId,
                                    std::shared_ptr<const CustomerOrderInsights> seed = nullptr);
    // Kept only when the order has no history yet, or when this one was evaluated strictly later.
    void acceptSeed(const QString &orderId, std::shared_ptr<const CustomerOrderInsights> insights);
    // Both answer none while the held data belongs to another scope.
    std::shared_ptr<const CustomerOrderInsights> value(const QString &orderId) const;
    std::optional<QString> error(const QString &orderId) const;

    // A refresh of all attached orders after 100 ms of quiet.
    void requestRefresh();
    // Refreshes now. Asked while a pass runs, it joins that run, which then makes one more pass.
    QCoro::Task<void> refresh();
    void dispose();

    // Timers and subscriptions are up (something is attached since the last stop).
    bool isActive() const { return m_pollTimer != nullptr; }
    void resetForTesting();

Q_SIGNALS:
    void changed();

private:
    CustomerInsightsService();

    void syncScope();
    void detach(const QString &orderId, const QString &scope);
    void startActivity();
    void stop();
    bool takeIfNewer(const QString &orderId, std::shared_ptr<const CustomerOrderInsights> insights);
    void runDebounced();
    QCoro::Task<void> refreshLoop();
    QCoro::Task<void> fetch(QString scope, QStringList orderIds);
    void applyBatch(const QStringList &batch, const QList<bj::object> &reply);
    void fail(const QString &scope, const QStringList &orderIds, std::exception_ptr failure);

    OrderedMap<QString, int> m_attachments;
    QHash<QString, std::shared_ptr<const CustomerOrderInsights>> m_insights;
    QHash<QString, QString> m_errors;
    AppTimer *m_pollTimer = nullptr;
    AppTimer *m_debounceTimer = nullptr;
    QMetaObject::Connection m_marketplaceConnection;
    QMetaObject::Connection m_lifecycleConnection;
    std::optional<QString> m_scope;
    std::unique_ptr<SharedResult<void>> m_refreshing;
    bool m_refreshAgain = false;
    bool m_disposed = false;
};
