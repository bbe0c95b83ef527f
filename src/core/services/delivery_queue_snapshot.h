#pragma once

#include "app_export.h"
#include "api/admin_api_core.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// A paged list whose pages do not fit together (changed totals, a repeated or missing row).
class APP_EXPORT DeliverySnapshotFormatError : public std::runtime_error
{
public:
    explicit DeliverySnapshotFormatError(const QString &message);
};

// A queue load that a newer request overtook.
class APP_EXPORT DeliveryQueueStaleError : public std::logic_error
{
public:
    DeliveryQueueStaleError();
};

// Every order of one queue view, read page by page and refused when the list changed between
// two pages, newest first. Paging and period filters run locally on it, so they cost no
// request. Never changes after it is built.
class APP_EXPORT DeliveryQueueSnapshot
{
public:
    using PageReader = std::function<QCoro::Task<AdminDataPage>(int page)>;
    // True while the caller still wants the result.
    using CurrencyTest = std::function<bool()>;

    static constexpr int pageSize = 20;

    DeliveryQueueSnapshot() = default;

    // Reads pages 0, 1, ... until the last one. DeliveryQueueStaleError when `isCurrent` says
    // no before or after a page; DeliverySnapshotFormatError for a torn read.
    static QCoro::Task<DeliveryQueueSnapshot> load(CurrencyTest isCurrent, PageReader readPage);

    const QList<bj::object> &orders() const { return m_orders; }

    // One local page of 20 of the orders placed within the period ("TODAY", "YESTERDAY",
    // "THIS_WEEK", "THIS_MONTH", "ALL") on the calendar of the business's zone (BusinessClock)
    // at the clock's now; the page index is clamped into the pages there are.
    // std::invalid_argument for another range.
    AdminDataPage page(int pageIndex, const QString &range, const QString &zoneName) const;

    // The order's id: "orderId" (a blank one stays blank), or "id" when "orderId" is null.
    static QString orderId(const bj::object &row);
    // When the order was placed: "placedAt", else "createdAt", as local time.
    static std::optional<QDateTime> placedAt(const bj::object &row);
    // placedAt() as milliseconds since the epoch.
    static std::optional<qint64> placedMsOf(const bj::object &row);

private:
    QList<bj::object> m_orders;
    // Milliseconds since the epoch of each order's placed time, beside m_orders.
    QList<std::optional<qint64>> m_placedMs;
};
