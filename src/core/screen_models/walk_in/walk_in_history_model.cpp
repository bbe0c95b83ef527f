/*
 * Loads one branch's past orders page by page from the admin API, cancels one on request, and
 * reads single fields out of raw order maps. load and cancel are coroutines: each gets a token,
 * makes its request, updates the members and emits changed, while failures are caught and sent out
 * through errorMessage. A change of type or a successful cancel ends in load(true), whose new
 * generation voids older answers. After a wait the code checks that the model still exists and is
 * open before it touches a member.
 */
#include "screen_models/walk_in/walk_in_history_model.h"

#include "api/admin_api_service.h"
#include "platform/clock.h"
#include "screen_models/failure_text.h"
#include "screen_models/walk_in/walk_in_catalog.h"
#include "screen_models/walk_in/walk_in_records.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"

#include <cmath>

#include <QPointer>

namespace walkin {

namespace {

// An integer as is, another number truncated, text parsed as a number; else `fallback`.
qint64 walkInHistoryInt(const bj::value *value, qint64 fallback)
{
    if (!value || value->is_null())
        return fallback;
    return asInt(value, fallback);
}

} // namespace

// The first type is normalized like a later one, so m_orderType holds a known form from the start.
// No load begins here and m_loading starts out true, so the first call has to be load(true); a
// next-page load would return at once.
WalkInHistoryModel::WalkInHistoryModel(QString branchId, std::optional<QString> initialOrderType, QObject *parent)
    : QObject(parent), m_branchId(std::move(branchId))
{
    const bj::value type = initialOrderType ? jval(*initialOrderType) : bj::value(nullptr);
    m_orderType = normalizeOrderType(&type);
}

WalkInHistoryModel::~WalkInHistoryModel()
{
    close();
}

// Requests under way are not aborted; their coroutines meet the flag when they resume and end
// without a signal.
void WalkInHistoryModel::close()
{
    m_closed = true;
}

// A fresh load starts even while another runs and takes over by raising m_generation. A next page
// is refused while anything loads, and it keeps the current generation, so a fresh load started
// meanwhile voids its answer too.
QCoro::Task<void> WalkInHistoryModel::load(bool fresh)
{
    if (m_closed)
        co_return;
    if (fresh) {
        ++m_generation;
        m_loading = true;
        m_error.reset();
        m_page = 0;
        Q_EMIT changed();
    } else {
        if (m_loadingMore || m_loading || !hasMore())
            co_return;
        m_loadingMore = true;
        Q_EMIT changed();
    }
    const quint64 generation = m_generation;
    // m_page moves on only with an answer, so a next page that failed is asked for again.
    const int asked = fresh ? 0 : m_page + 1;
    QPointer<WalkInHistoryModel> self(this);
    const auto current = [&self, generation] { return self && !self->m_closed && generation == self->m_generation; };
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!current())
            co_return;
        // Thrown so that being signed out takes the path of a failed request, which also lowers
        // the loading flags.
        if (!token || token->trimmed().isEmpty())
            throw AdminApiException(QStringLiteral("You are signed out."));
        QCoro::Task<QList<RestaurantBrand>> brandsTask = RestaurantBrandService::instance().ensureLoaded();
        co_await std::move(brandsTask);
        if (!current())
            co_return;
        AdminApiService::AdminOrderHistoryQuery query;
        query.branchId = m_branchId;
        query.brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
        query.orderType = m_orderType;
        query.page = asked;
        QCoro::Task<bj::object> fetching = AdminApiService::instance().fetchAdminOrderHistory(*token, query);
        const bj::object answer = co_await std::move(fetching);
        if (!current())
            co_return;
        const QList<bj::object> received = mapList(answer.if_contains("content"));
        if (fresh)
            m_orders = received;
        else
            m_orders.append(received);
        m_page = int(walkInHistoryInt(answer.if_contains("number"), asked));
        // In 64 bits: the page number is the server's and may be the largest int.
        const qint64 fallbackTotal = qint64(m_page) + (received.size() >= pageSize ? 2 : 1);
        // Without a total from the server, a full page implies one more: 20 orders on page 0 give
        // 2 pages, 7 give 1 and end the paging.
        m_totalPages = int(walkInHistoryInt(answer.if_contains("totalPages"), fallbackTotal));
        m_loading = false;
        // Lowered by a fresh load as well, since it may have replaced a next page whose own ending
        // is dropped.
        m_loadingMore = false;
        m_error.reset();
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current())
        co_return;
    const QString text = cleanWalkInErrorText(apiMessageText(failure));
    m_loading = false;
    m_loadingMore = false;
    m_error = text;
    Q_EMIT changed();
    showHistoryError(text, QStringLiteral("Could not load walk-in history"));
}

// Compares normalized forms, so "pickup" does nothing while TAKEAWAY is shown. The type is stored
// before load(true) puts it in the query.
void WalkInHistoryModel::setOrderType(const QString &value)
{
    const bj::value text = jval(value);
    const QString normalized = normalizeOrderType(&text);
    if (normalized == m_orderType || m_closed)
        return;
    m_orderType = normalized;
    Q_EMIT changed();
    runDetached(load(true), "walk-in history: type change");
}

// The id stays in m_cancellingOrderId until the list has been reloaded, and a second cancel is
// refused meanwhile. The texts are taken by value, as references could dangle once the coroutine
// waits.
QCoro::Task<void> WalkInHistoryModel::cancel(QString orderIdText, QString reason)
{
    const QString id = orderIdText.trimmed();
    const QString why = reason.trimmed();
    if (m_closed || id.isEmpty() || why.isEmpty() || m_cancellingOrderId)
        co_return;
    m_cancellingOrderId = id;
    Q_EMIT changed();
    QPointer<WalkInHistoryModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self || m_closed)
            co_return;
        if (!token || token->trimmed().isEmpty())
            throw AdminApiException(QStringLiteral("You are signed out."));
        QCoro::Task<bj::object> cancelling = AdminApiService::instance().cancelAdminOrderFromHistory(*token, id, why);
        co_await std::move(cancelling);
        if (!self || m_closed)
            co_return;
        Q_EMIT infoMessage(QStringLiteral("Walk-in order cancelled."));
        // load catches and reports its own failures, so a failed reload does not show up here as a
        // failed cancel.
        QCoro::Task<void> reloading = load(true);
        co_await std::move(reloading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_closed)
        co_return;
    if (failure)
        showHistoryError(cleanWalkInErrorText(apiMessageText(failure)),
                         QStringLiteral("Could not cancel walk-in order"));
    // Lowered on success and failure alike; left set, it would block later cancels.
    m_cancellingOrderId.reset();
    Q_EMIT changed();
}

void WalkInHistoryModel::showHistoryError(const QString &text, const QString &prefix)
{
    if (m_closed)
        return;
    Q_EMIT errorMessage(prefix.isEmpty() ? text : prefix + QStringLiteral(": ") + text, errorDuration);
}

// Trims and ignores case, so " pickup " gives TAKEAWAY. Text that is not recognised gives DINE_IN,
// which leaves three possible results.
QString WalkInHistoryModel::normalizeOrderType(const bj::value *value)
{
    const QString text = jsonread::text(value).trimmed().toUpper();
    if (text == u"PICKUP" || text == u"TAKEAWAY")
        return QStringLiteral("TAKEAWAY");
    if (text == u"DELIVERY")
        return QStringLiteral("DELIVERY");
    return QStringLiteral("DINE_IN");
}

// Expects the result of normalizeOrderType; a raw "PICKUP" would come out as "Dine-in".
QString WalkInHistoryModel::orderTypeLabel(const QString &normalized)
{
    if (normalized == u"TAKEAWAY")
        return QStringLiteral("Pickup");
    if (normalized == u"DELIVERY")
        return QStringLiteral("Delivery");
    return QStringLiteral("Dine-in");
}

// "READY_FOR_PICKUP" becomes "Ready For Pickup".
QString WalkInHistoryModel::statusLabel(const QString &upperStatus)
{
    QStringList parts = upperStatus.toLower().split(u'_');
    for (QString &part : parts) {
        // An empty status or two underscores in a row give an empty part, which has no first
        // character to raise.
        if (!part.isEmpty())
            part[0] = part.at(0).toUpper();
    }
    return parts.join(u' ');
}

// Compares exactly, so the status has to be in upper case already; one not listed gets the last
// tone.
QColor WalkInHistoryModel::statusTone(const QString &upperStatus)
{
    if (upperStatus == u"DELIVERED")
        return QColor(0x16, 0xA3, 0x4A);
    if (upperStatus == u"CANCELLED" || upperStatus == u"REJECTED")
        return QColor(0xDC, 0x26, 0x26);
    if (upperStatus == u"READY")
        return QColor(0x15, 0x80, 0x3D);
    if (upperStatus == u"PREPARING" || upperStatus == u"ACCEPTED")
        return QColor(0xD9, 0x77, 0x06);
    return QColor(0x11, 0x18, 0x27);
}

QStringList WalkInHistoryModel::itemNames(const bj::object &order)
{
    QStringList names;
    if (const bj::array *list = jsonread::asArray(order.if_contains("itemNames"))) {
        for (const bj::value &entry : *list) {
            const QString name = jsonread::text(&entry).trimmed();
            if (!name.isEmpty())
                names.append(name);
        }
    }
    return names;
}

double WalkInHistoryModel::asNum(const bj::value *value)
{
    if (!value || value->is_null())
        return 0;
    if (value->is_int64())
        return double(value->as_int64());
    if (value->is_uint64())
        return double(value->as_uint64());
    if (value->is_double())
        return value->as_double();
    bool ok = false;
    const double parsed = jsonread::text(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0;
}

// createdAt is read only when the placedAt key is absent; a placedAt of null gives no time.
std::optional<QDateTime> WalkInHistoryModel::placedAt(const bj::object &order)
{
    const bj::value *value = order.if_contains("placedAt");
    if (!value)
        value = order.if_contains("createdAt");
    if (!value || value->is_null())
        return std::nullopt;
    return LocalTime::parse(value);
}

// An order without a readable time is not editable.
bool WalkInHistoryModel::canEdit(const bj::object &order, std::chrono::system_clock::time_point now)
{
    if (jsonread::text(order.if_contains("orderSource")).toUpper() != u"STAFF_DINE_IN")
        return false;
    // A delivered, cancelled or rejected order can no longer change: its save would only be
    // refused, with the cashier left holding the loaded basket.
    if (!canCancel(order))
        return false;
    const bj::value *value = order.if_contains("placedAt");
    if (!value)
        value = order.if_contains("createdAt");
    if (!value || value->is_null())
        return false;
    std::optional<std::chrono::sys_time<std::chrono::microseconds>> instant;
    if (value->is_string()) {
        // An ISO text that names an instant is compared in microseconds; other forms go through
        // LocalTime::parse and are taken in milliseconds.
        const std::optional<LocalTime::IsoDateTime> iso
            = LocalTime::parseIso8601(QStringView(jsonread::text(value).trimmed()));
        if (iso && iso->isInstant())
            instant = iso->instant();
    }
    if (!instant) {
        const std::optional<QDateTime> parsed = LocalTime::parse(value);
        if (!parsed)
            return false;
        instant = std::chrono::sys_time<std::chrono::microseconds>(
            std::chrono::milliseconds(parsed->toMSecsSinceEpoch()));
    }
    const auto age = std::chrono::time_point_cast<std::chrono::microseconds>(now) - *instant;
    // Both ends count: an order placed at 12:00:00 is editable at exactly 13:00:00 but not a
    // microsecond later, and one dated after now has a negative age.
    return age >= std::chrono::microseconds(0) && age <= editWindow;
}

// Lists the final statuses, so an unknown or missing status counts as still open.
bool WalkInHistoryModel::canCancel(const bj::object &order)
{
    const QString status = jsonread::text(order.if_contains("status")).toUpper();
    return status != u"DELIVERED" && status != u"CANCELLED" && status != u"REJECTED";
}

QString WalkInHistoryModel::orderId(const bj::object &order)
{
    return jsonread::text(order.if_contains("id")).trimmed();
}

} // namespace walkin
