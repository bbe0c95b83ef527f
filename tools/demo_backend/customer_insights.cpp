#include "demo_backend.h"

#include "demo_json.h"

using namespace demo;

namespace {

constexpr qsizetype insightsBatchLimit = 100;
// The histories that board orders carry were worked out this long before the demo started, so
// the console's refresh visibly replaces them.
constexpr qint64 insightsSeedAgeSeconds = 60 * 60;

// Phones are compared by their digits: "+92 321 4000001" and "+923214000001" are one customer.
QString insightsPhoneKey(const QString &phone)
{
    QString digits;
    for (const QChar c : phone) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

bj::array insightsListOf(const bj::object &entry, bj::string_view key)
{
    const bj::value *list = entry.if_contains(key);
    return list && list->is_array() ? list->get_array() : bj::array();
}

} // namespace

void DemoBackend::addCustomerInsightRoutes()
{
    addRoute("POST", {"admin", "orders", "customer-insights"}, Access::signedIn,
             [this](const Call &call) { return customerInsightsBatch(*call.account, call.request); });
    addRoute("GET", {"admin", "orders", "*", "customer-insights"}, Access::signedIn,
             [this](const Call &call) { return customerInsightsOfOrder(*call.account, call.path[2]); });
}

bool DemoBackend::readCustomerInsightSeed(const bj::value &seed, QString *error)
{
    m_customerHistories.clear();
    for (const bj::value &value : insightsListOf(seed.get_object(), "customers")) {
        if (!value.is_object())
            continue;
        const QString key = insightsPhoneKey(textOf(value.get_object(), "phone"));
        if (key.isEmpty()) {
            *error = QStringLiteral("customer_insights.json: a customer without a phone");
            return false;
        }
        m_customerHistories.insert(key, value.get_object());
    }
    const QDateTime evaluatedAt = QDateTime::currentDateTimeUtc().addSecs(-insightsSeedAgeSeconds);
    QList<bj::object> withHistory;
    withHistory.reserve(m_orders.size());
    for (const bj::object &order : m_orders) {
        bj::object carried = order;
        carried["customerInsights"] = customerInsightsOf(order, evaluatedAt);
        withHistory.append(std::move(carried));
    }
    m_orders = std::move(withHistory);
    return true;
}

bj::object DemoBackend::customerInsightsOf(const bj::object &order, const QDateTime &evaluatedAt) const
{
    bj::object insights;
    const QString phone = textOf(order, "customerPhone").trimmed();
    const QString key = insightsPhoneKey(phone);
    insights["phoneMatched"] = !key.isEmpty();
    if (key.isEmpty()) {
        insights["flags"] = bj::array();
        insights["systemFlags"] = bj::array();
        insights["evaluatedAt"] = js(isoUtc(evaluatedAt));
        return insights;
    }
    const bj::object history = m_customerHistories.value(key);
    const bj::object earlier = [&] {
        const bj::value *v = history.if_contains("earlierOrders");
        return v && v->is_object() ? v->get_object() : bj::object();
    }();
    qint64 delivered = integerOf(earlier, "delivered");
    qint64 cancelled = integerOf(earlier, "cancelled");
    qint64 active = 0;
    qint64 before = delivered + cancelled;
    const QDateTime created = parseIso(textOf(order, "createdAt"));
    const QString orderId = textOf(order, "id");
    for (const bj::object &other : m_orders) {
        if (insightsPhoneKey(textOf(other, "customerPhone")) != key)
            continue;
        const QString status = textOf(other, "status");
        if (status == u"DELIVERED")
            ++delivered;
        else if (status == u"CANCELLED" || status == u"REJECTED")
            ++cancelled;
        else
            ++active;
        const QDateTime otherCreated = parseIso(textOf(other, "createdAt"));
        if (otherCreated < created || (otherCreated == created && textOf(other, "id") < orderId))
            ++before;
    }
    insights["phoneNumber"] = js(phone);
    bj::object counts;
    counts["placedOrderCount"] = delivered + cancelled + active;
    counts["deliveredOrderCount"] = delivered;
    counts["cancelledOrderCount"] = cancelled;
    counts["activeOrderCount"] = active;
    insights["tenantOrders"] = std::move(counts);
    insights["orderOrdinal"] = before + 1;
    insights["flags"] = insightsListOf(history, "flags");
    insights["systemFlags"] = insightsListOf(history, "systemFlags");
    insights["evaluatedAt"] = js(isoUtc(evaluatedAt));
    return insights;
}

LoopbackHttpServer::Reply DemoBackend::customerInsightsBatch(const StaffAccount &account, const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Access denied."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *ids = body ? body->if_contains("orderIds") : nullptr;
    if (!ids || !ids->is_array() || ids->get_array().empty() || ids->get_array().size() > insightsBatchLimit)
        return message(400, QStringLiteral("Choose between 1 and 100 orders."));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bj::array items;
    for (const bj::value &id : ids->get_array()) {
        const bj::object *order = orderById(textOf(&id));
        // Orders this caller may not see are left out, as unknown ones are.
        if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
            continue;
        bj::object item;
        item["orderId"] = js(textOf(*order, "id"));
        item["customerInsights"] = customerInsightsOf(*order, now);
        items.push_back(std::move(item));
    }
    return jsonReply(200, items);
}

LoopbackHttpServer::Reply DemoBackend::customerInsightsOfOrder(const StaffAccount &account, const QString &orderId)
{
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Access denied."));
    const bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    return jsonReply(200, customerInsightsOf(*order, QDateTime::currentDateTimeUtc()));
}
