#pragma once

#include "app_export.h"
#include "screen_models/page_polling.h"
#include "api/admin_api_core.h"
#include "models/admin_marketplace_order.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppTimer;

// A range of whole days of the business's calendar, both ends included.
struct MarketplaceOrdersRange {
    QDate first;
    QDate last;
    bool operator==(const MarketplaceOrdersRange &other) const = default;
};

// The Order History screen's state: the shown page, the chosen days, the page index, whether a
// load runs and the last failure. One load at a time; a request that arrives while one runs is
// dropped, not queued, so the controls that change what is loaded stay disabled meanwhile.
class APP_EXPORT MarketplaceOrdersModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{30000};
    using Instant = AdminApiCore::Instant;
    using PagePtr = std::shared_ptr<const AdminMarketplaceOrderPage>;

    explicit MarketplaceOrdersModel(QObject *parent = nullptr);
    ~MarketplaceOrdersModel() override;

    // Each new page is a new object, so a view can tell a reload from a change of flags.
    const PagePtr &page() const { return m_page; }
    const std::optional<MarketplaceOrdersRange> &range() const { return m_range; }
    int pageIndex() const { return m_pageIndex; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool isOpen() const { return m_open; }
    // Whether the shown page holds an order seen only in part.
    bool showsPartialOrders() const;

    // Listens to the lifecycle and the marketplace change stream, starts the 30 s tick and
    // runs the first load.
    void start();
    // The screen went away: no more loads, and a running one publishes nothing.
    void close();

    // The one way data is fetched; returns at once while another load runs.
    QCoro::Task<void> load();
    // A new range (none for all dates) from the first page.
    QCoro::Task<void> setRange(std::optional<MarketplaceOrdersRange> range);
    QCoro::Task<void> previousPage();
    QCoro::Task<void> nextPage();
    bool canGoBack() const { return !m_loading && m_pageIndex > 0; }
    bool canGoForward() const { return !m_loading && m_page && m_pageIndex + 1 < m_page->totalPages; }

    // The zone the days are counted in: the selected branch's (the whole tenant's without one),
    // as BusinessClock reads it, for the back end counts its days there.
    static QString businessZone();
    // Today on that zone's calendar, at the clock's now.
    static QDate today();
    // The request bounds of a range: its first day's midnight in the zone, and the midnight that
    // starts the day after its last day, so the last day counts in full.
    static std::pair<Instant, Instant> boundsOf(const MarketplaceOrdersRange &range, const QString &zoneName);
    // The range the picker opens with: days after today moved back to today.
    static std::optional<MarketplaceOrdersRange> pickerStart(const std::optional<MarketplaceOrdersRange> &range, QDate today);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadPage();
    void tick();
    void runDetachedLoad(const char *context);

    PagePtr m_page;
    std::optional<MarketplaceOrdersRange> m_range;
    int m_pageIndex = 0;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_open = true;
    bool m_started = false;
    PagePolling m_pagePolling;
};
