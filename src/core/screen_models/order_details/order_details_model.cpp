/*
 * Loads one order with its marketplace counterpart, brings the order's JSON into one fixed shape,
 * and keeps it fresh while the page is open. After start(), the timer, the app's return to the
 * foreground and changes in the monitoring service all lead through runDetachedLoad() and load()
 * to loadOrder(). That method fetches, normalizes and publishes through changed(). close() ends
 * the model's work for good, so code after each wait checks both m_open and that the object still
 * exists.
 */
#include "screen_models/order_details/order_details_model.h"

#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/marketplace_order_monitoring_service.h"
#include "services/order_service.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/order_json_readers.h"

#include <stdexcept>

namespace {

using OrderDetailsKeys = std::initializer_list<std::string_view>;

// The first key whose value is not null; an empty text counts as present.
const bj::value *orderDetailsFirst(const bj::object &map, OrderDetailsKeys keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (value && !value->is_null())
            return value;
    }
    return nullptr;
}

// Returns a copy, empty when the key is absent or no object, so the caller can fill it in without
// checks.
bj::object orderDetailsMapOf(const bj::object &order, std::string_view key)
{
    const bj::object *map = jsonread::asObject(order.if_contains(key));
    return map ? *map : bj::object();
}

// Starts from a copy of the line, so fields not named here pass through unchanged.
bj::object orderDetailsLine(const bj::object &line)
{
    const qint64 qty = OrderDetailsModel::asInt(orderDetailsFirst(line, {"qty", "quantity"}), 1);
    const qint64 unitPrice = OrderDetailsModel::asInt(line.if_contains("unitPrice"), 0);
    // A total given by the server wins. Without one, a quantity of 3 at a unit price of 250 gives
    // 750; a line without a quantity counts as 1.
    const qint64 totalPrice = OrderDetailsModel::asInt(orderDetailsFirst(line, {"totalPrice", "lineTotal"}), qty * unitPrice);
    bj::object out = line;
    out["name"] = jval(jsonread::text(orderDetailsFirst(line, {"name", "title"})));
    out["qty"] = qty;
    out["unitPrice"] = unitPrice;
    out["totalPrice"] = totalPrice;
    out["basePrice"] = OrderDetailsModel::asInt(orderDetailsFirst(line, {"basePrice", "unitPrice"}), unitPrice);
    out["discount"] = OrderDetailsModel::asInt(orderDetailsFirst(line, {"discount", "discountPercent"}), 0);
    return out;
}

// An unknown coordinate becomes an explicit null, because 0 would be a real place.
bj::value orderDetailsReal(std::optional<double> value)
{
    return value ? bj::value(*value) : bj::value(nullptr);
}

} // namespace

OrderDetailsModel::OrderDetailsModel(QString id, std::optional<QString> marketplaceOrderId, QObject *parent)
    : QObject(parent), m_id(std::move(id)), m_givenMarketplaceOrderId(std::move(marketplaceOrderId))
{
}

OrderDetailsModel::~OrderDetailsModel()
{
    close();
}

qint64 OrderDetailsModel::asInt(const bj::value *value, qint64 fallback)
{
    if (!value || value->is_null())
        return fallback;
    return NumberHelper::toInt(value, fallback);
}

// Numbers are taken directly from whichever JSON number kind they have; everything else is parsed
// from its text, so a coordinate sent as a string can be read too.
std::optional<double> OrderDetailsModel::asDoubleOrNull(const bj::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_double())
        return value->get_double();
    if (value->is_int64())
        return double(value->get_int64());
    if (value->is_uint64())
        return double(value->get_uint64());
    return NumberHelper::parseReal(jsonread::text(value));
}

// Keeps ASCII digits and every plus sign, wherever it stands: "+1 (23) 4-5" gives "+12345".
QString OrderDetailsModel::normalizePhone(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    QString out;
    out.reserve(trimmed.size());
    for (QChar c : trimmed) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            out.append(c);
    }
    return out;
}

// Works on copies and leaves the argument untouched. The result keeps the order's other keys,
// while those set here are present whatever the server sent, so readers need not know the
// alternative spellings.
bj::object OrderDetailsModel::normalizeOrderData(const bj::object &order)
{
    bj::object bill = orderDetailsMapOf(order, "bill");
    bj::object address = orderDetailsMapOf(order, "deliveryAddress");
    bj::array lines;
    if (const bj::array *items = jsonread::asArray(order.if_contains("items"))) {
        for (const bj::value &element : *items) {
            // Entries that are not objects are dropped, so "items" can end up shorter than it was,
            // or empty.
            if (const bj::object *line = element.if_object())
                lines.push_back(orderDetailsLine(*line));
        }
    }

    // The lookups below read this untouched copy while address is being overwritten, so a field
    // already rewritten cannot feed a later one.
    const bj::object sourceAddress = address;
    // The order's own phone goes before the address's. An empty customerPhone is not null and
    // therefore still wins; the notes below follow the same rule.
    address["phone"] = jval(jsonread::text(orderDetailsFirst(order, {"customerPhone"})
                                               ? orderDetailsFirst(order, {"customerPhone"})
                                               : orderDetailsFirst(sourceAddress, {"phone"}))
                                .trimmed());
    address["notes"] = jval(jsonread::text(orderDetailsFirst(order, {"notes"})
                                               ? orderDetailsFirst(order, {"notes"})
                                               : orderDetailsFirst(sourceAddress, {"instructions"}))
                                .trimmed());
    // The first key that is not null decides, even with an empty text, so the order of this list
    // matters.
    address["addressLine"] = jval(jsonread::text(orderDetailsFirst(sourceAddress, {"formattedAddress", "line1", "addressLine", "address"})).trimmed());
    address["lat"] = orderDetailsReal(asDoubleOrNull(orderDetailsFirst(sourceAddress, {"lat", "latitude"})));
    address["lng"] = orderDetailsReal(asDoubleOrNull(orderDetailsFirst(sourceAddress, {"lng", "longitude"})));

    bj::object out = order;
    // placedAt is used when createdAt is absent or cannot be parsed; if neither can be read, the
    // result is null.
    std::optional<QDateTime> created = LocalTime::parse(order.if_contains("createdAt"));
    if (!created)
        created = LocalTime::parse(order.if_contains("placedAt"));
    // Kept as the local time's text: the map stays plain JSON for the page and the receipt.
    out["createdAt"] = created ? jval(created->toString(Qt::ISODateWithMs)) : bj::value(nullptr);

    QString branch;
    if (const bj::value *name = orderDetailsFirst(order, {"branchName"}))
        branch = jsonread::text(name);
    else if (const bj::object *branchMap = jsonread::asObject(order.if_contains("branch")))
        branch = jsonread::text(orderDetailsFirst(*branchMap, {"name"}));
    out["branchName"] = jval(branch.trimmed());

    // These five amounts become whole numbers, with 0 for an absent one. The total is taken as
    // given, not added up from the others.
    for (std::string_view key : {"subtotal", "deliveryFee", "deliveryDiscount", "discount", "total"})
        bill[key] = asInt(bill.if_contains(key), 0);
    out["bill"] = std::move(bill);
    out["deliveryAddress"] = std::move(address);
    out["items"] = std::move(lines);
    return out;
}

// Runs once, and not after close(). Connections and timer are handed to m_pagePolling so that
// close() can end them together.
void OrderDetailsModel::start(std::function<bool()> isTopPage)
{
    if (m_started || !m_open)
        return;
    m_started = true;
    m_isTopPage = std::move(isTopPage);
    m_pagePolling.hold(connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                               [this](AppLifecycle::State state, AppLifecycle::State) {
                                   if (state == AppLifecycle::State::resumed)
                                       runDetachedLoad();
                               }));
    m_pagePolling.hold(connect(&MarketplaceOrderMonitoringService::instance(), &MarketplaceOrderMonitoringService::changed,
                               this, [this] { runDetachedLoad(); }));
    AppTimer *timer = m_pagePolling.createTimer(this);
    connect(timer, &AppTimer::timeout, this, &OrderDetailsModel::tick);
    timer->start(refreshInterval);
    // The first load does not wait for the first tick.
    runDetachedLoad();
}

// Clearing m_open makes a load in flight return after its current wait without changing state or
// emitting.
void OrderDetailsModel::close()
{
    m_open = false;
    m_pagePolling.stop();
}

// Reloads by timer only for an order with a marketplace counterpart, in the foreground, and on the
// top page; without an isTopPage function the page counts as on top. A failed load clears
// m_marketplaceOrder, so ticks then do nothing until a load started another way finds it again.
void OrderDetailsModel::tick()
{
    if (!m_open || !m_marketplaceOrder)
        return;
    if (AppLifecycle::instance().state() != AppLifecycle::State::resumed)
        return;
    if (m_isTopPage && !m_isTopPage())
        return;
    runDetachedLoad();
}

void OrderDetailsModel::runDetachedLoad()
{
    runDetached(load(), "order details load");
}

QCoro::Task<void> OrderDetailsModel::load()
{
    // loadOrder() is passed as a function and not called here, which leaves starting it to
    // m_loadFlight.
    SharedResult<void>::Start starting = [this] { return loadOrder(); };
    QCoro::Task<void> joining = m_loadFlight.run(std::move(starting));
    co_await std::move(joining);
}

// Order, marketplace order and branch name are replaced together after both requests have
// succeeded, so listeners never see parts of two loads mixed.
QCoro::Task<void> OrderDetailsModel::loadOrder()
{
    if (!m_open)
        co_return;
    QPointer<OrderDetailsModel> self(this);
    // Remembered to notice an account change during the waits. Holding the shared pointer keeps
    // the old profile alive, so a new one cannot get the same address and pass as equal.
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    try {
        QCoro::Task<std::optional<bj::object>> fetching = OrderService::instance().fetchOrderDetails(m_id);
        std::optional<bj::object> fetched = co_await std::move(fetching);
        if (!self || !m_open)
            co_return;
        // An order that is not found clears the page without setting an error or emitting
        // loadFailed().
        if (!fetched) {
            m_order.reset();
            m_marketplaceOrder.reset();
            m_branchName.reset();
            m_loading = false;
            Q_EMIT changed();
            co_return;
        }
        bj::object copy = std::move(*fetched);
        // The id given to the constructor only fills a gap; one carried by the order itself wins.
        // It must be in place before the lookup below, which receives this copy.
        if (!marketplaceOrderId(copy) && m_givenMarketplaceOrderId)
            copy["marketplaceOrderId"] = jval(*m_givenMarketplaceOrderId);
        QCoro::Task<std::optional<AdminMarketplaceOrder>> finding = MarketplaceOrderMonitoringService::instance().completeOrderForBranch(copy);
        std::optional<AdminMarketplaceOrder> marketplace = co_await std::move(finding);
        if (!self || !m_open)
            co_return;
        bj::object normalized = normalizeOrderData(copy);
        // Throwing leads into the handler below, which clears the data so that nothing fetched for
        // the previous account is shown.
        if (AdminSession::instance().profile() != profile)
            throw std::logic_error("The signed-in account changed.");
        const QString branch = jsonread::text(normalized.if_contains("branchName")).trimmed();
        m_order = std::move(normalized);
        m_marketplaceOrder = std::move(marketplace);
        m_branchName = branch.isEmpty() ? std::nullopt : std::optional<QString>(branch);
        m_loading = false;
        Q_EMIT changed();
    } catch (...) {
        if (!self || !m_open)
            co_return;
        // Listeners get the original exception, while m_error holds a fixed text for the page.
        Q_EMIT loadFailed(std::current_exception());
        // Checked again because a listener of loadFailed() may have closed or deleted this model.
        if (!self || !m_open)
            co_return;
        m_order.reset();
        m_marketplaceOrder.reset();
        m_branchName.reset();
        m_error = QStringLiteral("Unable to load order right now.");
        m_loading = false;
        Q_EMIT changed();
    }
}
