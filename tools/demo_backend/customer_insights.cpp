/*
 * Answers staff questions about the customer behind an order: order counts and flags, a
 * cancellation risk, and edits to the flags. Customers have no record id here; the digits of the
 * order's phone number are the key into m_customerHistories, which the seed fills and flag edits
 * change. Counts are worked out on each request from that history plus the orders in m_orders, so
 * they follow the current order states. The handlers check the role and the branch, then leave the
 * figures to customerInsightsOf() or customerAnalysisOf(). Orders must be loaded before
 * readCustomerInsightSeed() runs, because it writes a first result into each of them.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QUuid>
#include <cmath>

using namespace demo;

namespace {

// The 400 message in customerInsightsBatch() spells this number out, so change both together.
constexpr qsizetype insightsBatchLimit = 100;
// The histories that board orders carry were worked out this long before the demo started, so
// the console's refresh visibly replaces them.
constexpr qint64 insightsSeedAgeSeconds = 60 * 60;
// This limit and the next are compared with QString::size(), which counts UTF-16 units, so a
// character outside the basic plane, such as most emoji, counts as two. The error messages repeat
// both numbers.
constexpr qsizetype insightsFlagTagLimit = 60;
constexpr qsizetype insightsFlagNoteLimit = 1000;
// A customer counts as a cancellation risk from this many orders and this share asked cancelled.
constexpr qint64 insightsRiskMinimumOrders = 5;
// In percent, like the rate it is compared with: 30.0 means 30 of 100 orders, not a fraction.
constexpr double insightsRiskThresholdPercent = 30.0;
// Compared exactly, so "vip" is refused while "VIP" is accepted.
const QStringList insightsFlagTypes{QStringLiteral("FRAUD_ORDER"), QStringLiteral("RUDE_BEHAVIOR"),
                                    QStringLiteral("PAYMENT_ISSUE"), QStringLiteral("DELIVERY_ISSUE"),
                                    QStringLiteral("REVIEW_REQUIRED"), QStringLiteral("VIP"),
                                    QStringLiteral("OTHER")};

// Phones are compared by their digits: "+92 321 4000001" and "+923214000001" are one customer.
QString insightsPhoneKey(const QString &phone)
{
    // The country code has to be present on both sides: "0321 4000001" gives 03214000001, which
    // does not match 923214000001. Text without digits gives an empty key, which callers treat as
    // having no phone.
    QString digits;
    for (const QChar c : phone) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

// Returns a copy, or an empty array when the key is missing or holds something else. Changes to it
// do not reach `entry`, so the flag edits below store the array again.
bj::array insightsListOf(const bj::object &entry, bj::string_view key)
{
    const bj::value *list = entry.if_contains(key);
    return list && list->is_array() ? list->get_array() : bj::array();
}

bj::object insightsObjectOf(const bj::object &entry, bj::string_view key)
{
    const bj::value *v = entry.if_contains(key);
    return v && v->is_object() ? v->get_object() : bj::object();
}

} // namespace

// The handlers pick their ids by position in the path, so the indexes must follow the patterns:
// the order id is segment 2, but 3 under "marketplace", and the flag id is segment 4. The routes
// ask only for a signed-in account; each handler narrows the roles itself.
void DemoBackend::addCustomerInsightRoutes()
{
    addRoute("POST", {"admin", "orders", "customer-insights"}, Access::signedIn,
             [this](const Call &call) { return customerInsightsBatch(*call.account, call.request); });
    addRoute("GET", {"admin", "orders", "*", "customer-insights"}, Access::signedIn,
             [this](const Call &call) { return customerInsightsOfOrder(*call.account, call.path[2]); });
    addRoute("GET", {"admin", "orders", "*", "customer-analysis"}, Access::signedIn,
             [this](const Call &call) { return customerAnalysisOfOrder(*call.account, call.path[2]); });
    addRoute("GET", {"admin", "marketplace", "orders", "*", "customer-analysis"}, Access::signedIn,
             [this](const Call &call) { return customerAnalysisOfMarketplaceOrder(*call.account, call.path[3]); });
    addRoute("PUT", {"admin", "orders", "*", "customer-flags"}, Access::signedIn,
             [this](const Call &call) { return upsertCustomerFlag(*call.account, call.path[2], call.request); });
    addRoute("DELETE", {"admin", "orders", "*", "customer-flags", "*"}, Access::signedIn,
             [this](const Call &call) { return deleteCustomerFlag(*call.account, call.path[2], call.path[4]); });
}

// `seed` must be an object, as get_object() does not check that. Entries that are not objects are
// skipped, but one without digits in its phone stops the load. By then the old histories are gone
// and the earlier entries are in, while m_orders is still unchanged.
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
        // Two seed entries whose phones have the same digits share a key, and the later one
        // replaces the earlier.
        m_customerHistories.insert(key, value.get_object());
    }
    const QDateTime evaluatedAt = QDateTime::currentDateTimeUtc().addSecs(-insightsSeedAgeSeconds);
    // Built beside m_orders and swapped in at the end, because customerInsightsOf() walks m_orders
    // for every order.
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

// Sums up the customer as seen from one order. `evaluatedAt` is only a stamp for the answer: the
// counts reflect m_orders as it is now, not as it was then.
bj::object DemoBackend::customerInsightsOf(const bj::object &order, const QDateTime &evaluatedAt) const
{
    bj::object insights;
    const QString phone = textOf(order, "customerPhone").trimmed();
    const QString key = insightsPhoneKey(phone);
    insights["phoneMatched"] = !key.isEmpty();
    // Without digits in the phone there is nobody to match, so the counts, the phone number and
    // the ordinal are left out and not sent as zeros.
    if (key.isEmpty()) {
        insights["flags"] = bj::array();
        insights["systemFlags"] = bj::array();
        insights["evaluatedAt"] = js(isoUtc(evaluatedAt));
        return insights;
    }
    // A customer who is not in the hash gets an empty object here. value() adds no entry, which a
    // const method could not do anyway.
    const bj::object history = m_customerHistories.value(key);
    const bj::object earlier = [&] {
        const bj::value *v = history.if_contains("earlierOrders");
        return v && v->is_object() ? v->get_object() : bj::object();
    }();
    qint64 delivered = integerOf(earlier, "delivered");
    qint64 cancelled = integerOf(earlier, "cancelled");
    qint64 active = 0;
    // Starts from the orders that exist only as totals in the history; they all count as placed
    // before the ones in m_orders.
    qint64 before = delivered + cancelled;
    const QDateTime created = parseIso(textOf(order, "createdAt"));
    const QString orderId = textOf(order, "id");
    // The order itself is in this list too and is counted under its status. A status other than
    // the three named here counts as active.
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
        // Equal times are settled by id, so two orders of the same moment still get different
        // ordinals. The order never counts itself, as neither comparison holds for it.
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
    // With 3 delivered and 1 cancelled in the history, this order open and a later one delivered,
    // `before` stays 4: the ordinal is 5 and "placedOrderCount" is 4 + 1 + 1 = 6.
    insights["orderOrdinal"] = before + 1;
    insights["flags"] = insightsListOf(history, "flags");
    insights["systemFlags"] = insightsListOf(history, "systemFlags");
    insights["evaluatedAt"] = js(isoUtc(evaluatedAt));
    return insights;
}

// Answers for many orders in one call, in the order asked. The answer can be shorter than the
// request, or even empty with status 200, so callers must match entries by "orderId" and not by
// position.
LoopbackHttpServer::Reply DemoBackend::customerInsightsBatch(const StaffAccount &account, const Request &request)
{
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Access denied."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *ids = body ? body->if_contains("orderIds") : nullptr;
    if (!ids || !ids->is_array() || ids->get_array().empty() || ids->get_array().size() > insightsBatchLimit)
        return message(400, QStringLiteral("Choose between 1 and 100 orders."));
    // Read once, so all entries of one answer carry the same "evaluatedAt".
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
    // An order of a branch the caller may not see gets the same 404 as an unknown one, so the
    // answer does not tell that it exists.
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    return jsonReply(200, customerInsightsOf(*order, QDateTime::currentDateTimeUtc()));
}

// Looks beyond this business: the total joins the history, the orders in m_orders and the
// "otherOrders" of the platform part. The result is computed anew each time and stored nowhere.
bj::object DemoBackend::customerAnalysisOf(const bj::object &order) const
{
    bj::object analysis;
    const QString key = insightsPhoneKey(textOf(order, "customerPhone"));
    analysis["phoneMatched"] = !key.isEmpty();
    if (key.isEmpty()) {
        analysis["flags"] = bj::array();
        analysis["systemFlags"] = bj::array();
        return analysis;
    }
    const bj::object history = m_customerHistories.value(key);
    const bj::object platform = insightsObjectOf(history, "platform");
    const bj::object earlier = insightsObjectOf(history, "earlierOrders");
    qint64 withUs = integerOf(earlier, "delivered") + integerOf(earlier, "cancelled");
    for (const bj::object &other : m_orders) {
        if (insightsPhoneKey(textOf(other, "customerPhone")) == key)
            ++withUs;
    }
    const qint64 total = withUs + integerOf(platform, "otherOrders");
    // Capped at the total, so seed numbers that do not fit together cannot push the rate above 100
    // percent.
    const qint64 askedCancelled = std::min(integerOf(platform, "cancelledOnRequest"), total);
    // Rounds to one decimal: 2 of 7 gives 285.7, rounded to 286, so 28.6. A total of zero gives
    // 0.0 and avoids the division.
    const double rate = total > 0 ? std::round(1000.0 * double(askedCancelled) / double(total)) / 10.0 : 0.0;
    analysis["totalOrdersPlaced"] = total;
    // These are the platform's "communityReports", not the "flags" that upsertCustomerFlag()
    // edits, so a flag added by staff shows in the insights but not here.
    analysis["flags"] = insightsListOf(platform, "communityReports");
    analysis["systemFlags"] = insightsListOf(history, "systemFlags");
    bj::object risk;
    risk["totalOrdersPlaced"] = total;
    risk["userRequestedCancellationCount"] = askedCancelled;
    // A whole rate goes out as a JSON integer, 30 for example, and other rates as a decimal number
    // such as 28.6.
    if (rate == std::floor(rate))
        risk["cancellationRatePercent"] = static_cast<qint64>(rate);
    else
        risk["cancellationRatePercent"] = rate;
    risk["minimumOrders"] = insightsRiskMinimumOrders;
    risk["cancellationRateThresholdPercent"] = insightsRiskThresholdPercent;
    // Both limits are inclusive and use the rounded rate. 3 of 10 is 30.0 and counts as high risk,
    // 2 of 7 is 28.6 and does not, and 4 of 4 does not either, as 4 orders are too few.
    risk["isHighRisk"] = total >= insightsRiskMinimumOrders && rate >= insightsRiskThresholdPercent;
    analysis["cancellationRisk"] = std::move(risk);
    return analysis;
}

LoopbackHttpServer::Reply DemoBackend::customerAnalysisOfOrder(const StaffAccount &account, const QString &orderId)
{
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Access denied."));
    const bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    return jsonReply(200, customerAnalysisOf(*order));
}

// A marketplace checkout has one customer: the first of its branch orders this caller sees
// stands for all of them.
LoopbackHttpServer::Reply DemoBackend::customerAnalysisOfMarketplaceOrder(const StaffAccount &account,
                                                                          const QString &marketplaceOrderId)
{
    if (account.role == u"RIDER")
        return message(403, QStringLiteral("Access denied."));
    const bj::object *seed = marketplaceSeed(marketplaceOrderId);
    if (seed) {
        // Stops at the first part the caller may see. An unknown checkout and one without a
        // visible part both end in the 404 below.
        for (const bj::object *part : marketplaceParts(*seed)) {
            if (canSeeBranch(account, textOf(*part, "branchId")))
                return jsonReply(200, customerAnalysisOf(*part));
        }
    }
    return message(404, QStringLiteral("Order not found."));
}

// Adds a flag, or updates the one with the same tag. It is stored under the customer's phone key,
// so it also shows in the insights of other orders with that phone.
LoopbackHttpServer::Reply DemoBackend::upsertCustomerFlag(const StaffAccount &account, const QString &orderId,
                                                          const Request &request)
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("Access denied."));
    const bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    const QString phone = textOf(*order, "customerPhone").trimmed();
    const QString key = insightsPhoneKey(phone);
    if (key.isEmpty())
        return message(409, QStringLiteral("This order has no customer phone number."));

    // A missing note and a null note are both accepted and mean the same, while a note of another
    // type is refused.
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *tagValue = body ? body->if_contains("tag") : nullptr;
    const bj::value *typeValue = body ? body->if_contains("type") : nullptr;
    const bj::value *noteValue = body ? body->if_contains("note") : nullptr;
    if (!tagValue || !tagValue->is_string() || !typeValue || !typeValue->is_string()
        || (noteValue && !noteValue->is_string() && !noteValue->is_null()))
        return message(400, QStringLiteral("Send a flag tag, type and note."));
    const QString tag = textOf(tagValue).trimmed();
    const QString type = textOf(typeValue);
    const QString note = noteValue && noteValue->is_string() ? textOf(noteValue).trimmed() : QString();
    if (tag.isEmpty() || tag.size() > insightsFlagTagLimit)
        return message(400, QStringLiteral("Use a flag label of 1 to 60 characters."));
    if (!insightsFlagTypes.contains(type))
        return message(400, QStringLiteral("Unknown flag type."));
    if (note.size() > insightsFlagNoteLimit)
        return message(400, QStringLiteral("Use at most 1,000 characters."));

    // operator[] creates the history of a customer not seen before. It comes after all the checks,
    // so a refused request leaves no empty entry behind.
    bj::object &history = m_customerHistories[key];
    if (!history.contains("phone"))
        history["phone"] = js(phone);
    // A copy that is edited and then stored back below. `flag` points into it, so nothing may be
    // added to `flags` after the pointer is set.
    bj::array flags = insightsListOf(history, "flags");
    bj::object *flag = nullptr;
    for (bj::value &existing : flags) {
        // Tags are compared exactly, after the new one was trimmed, so "Late" and "late" are two
        // flags. A match keeps its "id", and only its type and note change.
        if (existing.is_object() && textOf(existing.get_object(), "tag") == tag)
            flag = &existing.get_object();
    }
    if (!flag) {
        bj::object added;
        added["id"] = js(QUuid::createUuid().toString(QUuid::WithoutBraces));
        added["tag"] = js(tag);
        flags.push_back(std::move(added));
        flag = &flags.back().get_object();
    }
    (*flag)["type"] = js(type);
    // An update without a note therefore wipes the old one; it is not kept.
    if (note.isEmpty())
        (*flag)["note"] = nullptr;
    else
        (*flag)["note"] = js(note);
    // Copied before `flags` is moved into the history, since `flag` must not be used after that.
    const bj::object saved = *flag;
    history["flags"] = std::move(flags);
    return jsonReply(200, saved);
}

// Removes one flag by its id. Deleting the same flag twice gives 404 the second time.
LoopbackHttpServer::Reply DemoBackend::deleteCustomerFlag(const StaffAccount &account, const QString &orderId,
                                                          const QString &flagId)
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("Access denied."));
    const bj::object *order = orderById(orderId);
    if (!order || !canSeeBranch(account, textOf(*order, "branchId")))
        return message(404, QStringLiteral("Order not found."));
    const QString key = insightsPhoneKey(textOf(*order, "customerPhone"));
    // find() is used and not operator[], so asking about a customer without a history does not
    // create one.
    auto history = m_customerHistories.find(key);
    if (key.isEmpty() || history == m_customerHistories.end())
        return message(404, QStringLiteral("Flag not found."));
    bj::array flags = insightsListOf(*history, "flags");
    for (auto it = flags.begin(); it != flags.end(); ++it) {
        if (it->is_object() && textOf(it->get_object(), "id") == flagId) {
            // Returns straight after the erase, because `it` is no longer valid for the loop. The
            // shortened copy has to be written back, or the flag would still be in the history.
            flags.erase(it);
            (*history)["flags"] = std::move(flags);
            return noContent();
        }
    }
    return message(404, QStringLiteral("Flag not found."));
}
