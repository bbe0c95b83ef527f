#pragma once

#include "app_export.h"
#include "screen_models/page_polling.h"
#include "models/admin_marketplace_order.h"
#include "utils/async/shared_result.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class AppTimer;

// The order details page's data: one branch order, normalised for the page and its receipt,
// with its whole marketplace order attached when the user may see it. Loads are shared: the
// first load, the 30 s tick, a resume, marketplace changes and the page's refresh all join
// the one that runs.
class APP_EXPORT OrderDetailsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{30000};

    OrderDetailsModel(QString id, std::optional<QString> marketplaceOrderId, QObject *parent = nullptr);
    ~OrderDetailsModel() override;

    const QString &id() const { return m_id; }
    const std::optional<QString> &givenMarketplaceOrderId() const { return m_givenMarketplaceOrderId; }
    const std::optional<bj::object> &order() const { return m_order; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &branchName() const { return m_branchName; }
    const std::optional<AdminMarketplaceOrder> &marketplaceOrder() const { return m_marketplaceOrder; }

    // Listens to the lifecycle and marketplace changes, starts the tick and the first load.
    // `isTopPage` tells whether the page is the top-most of its stack (the tick needs it).
    void start(std::function<bool()> isTopPage);
    // The page went away: no more loads, and a running one publishes nothing.
    void close();
    bool isOpen() const { return m_open; }

    // Joins the running load or starts one; never fails.
    QCoro::Task<void> load();

    // Lenient readers shared with the page and its receipt.
    static qint64 asInt(const bj::value *value, qint64 fallback = 0);
    static std::optional<double> asDoubleOrNull(const bj::value *value);
    // Trimmed, then only digits and "+" kept.
    static QString normalizePhone(const QString &phone);
    static bj::object normalizeOrderData(const bj::object &order);

Q_SIGNALS:
    void changed();
    // A load failed while the page was open (before the error state is published).
    void loadFailed(std::exception_ptr error);

private:
    QCoro::Task<void> loadOrder();
    void tick();
    void runDetachedLoad();

    QString m_id;
    std::optional<QString> m_givenMarketplaceOrderId;
    std::optional<bj::object> m_order;
    bool m_loading = true;
    bool m_open = true;
    bool m_started = false;
    std::optional<QString> m_error;
    std::optional<QString> m_branchName;
    std::optional<AdminMarketplaceOrder> m_marketplaceOrder;
    SharedResult<void> m_loadFlight;
    std::function<bool()> m_isTopPage;
    PagePolling m_pagePolling;
};
