#pragma once

#include "app_export.h"
#include "models/marketing/customer_order_insights.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;

// What the analysis asks of whoever shows it: the removal question and the flag editor.
struct APP_EXPORT CustomerAnalysisPort {
    // True only for "Remove".
    std::function<QCoro::Task<bool>(QString tag)> confirmRemoval;
    // True when the editor saved; `flag` none adds one.
    std::function<QCoro::Task<bool>(QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag)> editFlag;
};

// The customer analysis of one order without widgets: both documents loaded together, kept
// fresh quietly while open, and the private flags added, edited and removed. Everything it
// loads is tied to the access scope it opened under; another account, role or branch makes
// the content invalid at once and the next load fail.
class APP_EXPORT CustomerAnalysisModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{45000};
    static const QString accessChangedMessage;
    static const QString signInAgainMessage;
    static const QString failedMessage;

    CustomerAnalysisModel(QString orderId, std::optional<QString> marketplaceOrderId, CustomerAnalysisPort port,
                          QObject *parent = nullptr);
    ~CustomerAnalysisModel() override;

    // Takes the scope, starts the refresh tick and the subscriptions, and loads.
    void open();
    // Late answers are dropped from here on; timers and subscriptions stop.
    void close();
    bool isOpen() const { return m_open; }

    const QString &orderId() const { return m_orderId; }
    const std::shared_ptr<const CustomerOrderInsights> &insights() const { return m_insights; }
    const std::shared_ptr<const CustomerOrderAnalysis> &analysis() const { return m_analysis; }
    const std::optional<QString> &error() const { return m_error; }
    bool isLoading() const { return m_loading; }
    bool isMutating() const { return m_mutating; }
    bool isBusy() const { return m_busy; }
    const QString &scope() const { return m_scope; }
    bool validScope() const;
    // Tenant owners and branch managers, under the opening scope, for a customer whose phone matched.
    bool canEdit() const;
    // Loaded, under the opening scope: the content may show.
    bool hasContent() const;

    QCoro::Task<void> load(bool quietly = false);
    // A quiet load unless something runs already (skipped, not queued).
    void refresh();
    QCoro::Task<void> remove(CustomerPrivateFlag flag);
    QCoro::Task<void> edit(std::optional<CustomerPrivateFlag> flag);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<QString> token();
    QCoro::Task<void> afterMutation();

    QString m_orderId;
    std::optional<QString> m_marketplaceOrderId;
    CustomerAnalysisPort m_port;
    std::shared_ptr<const CustomerOrderInsights> m_insights;
    std::shared_ptr<const CustomerOrderAnalysis> m_analysis;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_mutating = false;
    bool m_busy = false;
    quint64 m_serial = 0;
    QString m_scope;
    bool m_open = false;
    QPointer<AppTimer> m_tick;
    QList<QMetaObject::Connection> m_connections;
};
