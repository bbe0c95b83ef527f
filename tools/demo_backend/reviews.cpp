// Customer reviews of delivered orders: a branch's reviews newest first, and publishing or
// withdrawing them in the customer app. Only the branch's owner and managers see them; a
// publication change sticks for the run.

#include "demo_backend.h"
#include "demo_json.h"
#include "paging.h"

using namespace demo;

namespace {

// The role is compared as exact text, so any other role, or an empty one, is refused.
bool reviewsAllowed(const QString &role)
{
    return role == u"TENANT_OWNER" || role == u"BRANCH_MANAGER";
}

} // namespace

// Rebuilds both lists from the seed, so a second call starts afresh. The orders must be loaded
// before it, since a review may point at one by id. A false return may leave the entries read so
// far in the lists.
bool DemoBackend::readReviewSeed(const bj::value &seed, QString *error)
{
    m_reviews.clear();
    m_reviewedOrders.clear();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bj::value *list = seed.get_object().if_contains("reviews");
    if (!list || !list->is_array()) {
        *error = QStringLiteral("reviews.json: no \"reviews\" list");
        return false;
    }
    for (const bj::value &value : list->get_array()) {
        // An entry that is not an object is skipped, while one without a known order fails the
        // whole seed.
        if (!value.is_object())
            continue;
        const bj::object &entry = value.get_object();
        // A review names a seeded order, or brings the older delivered order it was left on.
        const bj::object *order = nullptr;
        if (const bj::value *own = entry.if_contains("order"); own && own->is_object()) {
            // The order was delivered 45 minutes before its review: with minutesAgo 30 it was
            // delivered 75 minutes ago.
            const QDateTime deliveredAt = now.addSecs(-60 * (integerOf(entry, "minutesAgo") + 45));
            m_reviewedOrders.append(buildOrder(own->get_object(), deliveredAt));
            // Points into the list, so it holds only until the next append; nothing below keeps it
            // past this round.
            order = &m_reviewedOrders.constLast();
        } else {
            order = orderById(textOf(entry, "orderId"));
        }
        if (!order) {
            *error = QStringLiteral("reviews.json: review %1 names no order").arg(textOf(entry, "reviewId"));
            return false;
        }
        bj::object review;
        review["reviewId"] = entry.at("reviewId");
        review["orderId"] = js(textOf(*order, "id"));
        review["orderNumber"] = js(textOf(*order, "orderNumber"));
        review["branchId"] = js(textOf(*order, "branchId"));
        review["customerName"] = entry.contains("customerName") ? entry.at("customerName") : bj::value(js(textOf(*order, "customerName")));
        review["customerPhone"] = js(textOf(*order, "customerPhone"));
        // A part the entry lacks is left out rather than set to null.
        for (const char *key : {"food", "rider"}) {
            if (const bj::value *part = entry.if_contains(key))
                review[key] = *part;
        }
        review["createdAt"] = js(isoUtc(now.addSecs(-60 * integerOf(entry, "minutesAgo"))));
        // Only a real true publishes; a missing or non-boolean isPublic leaves the review
        // withdrawn.
        const bool shown = entry.contains("isPublic") && entry.at("isPublic").is_bool() && entry.at("isPublic").get_bool();
        review["isPublic"] = shown;
        // Both keys carry the same flag, and the publication route below has to change the two
        // together.
        review["public"] = shown;
        m_reviews.append(std::move(review));
    }
    // Reviews with equal times keep their seed order. The listing route relies on this order and
    // does not sort again.
    std::stable_sort(m_reviews.begin(), m_reviews.end(), [](const bj::object &a, const bj::object &b) {
        return parseIso(textOf(a, "createdAt")) > parseIso(textOf(b, "createdAt"));
    });
    return true;
}

// Searches only the orders that reviews brought along. The pointer is into m_reviewedOrders and
// must not be kept across the next readReviewSeed.
const bj::object *DemoBackend::reviewedOrderById(const QString &id) const
{
    for (const bj::object &order : m_reviewedOrders) {
        if (textOf(order, "id") == id)
            return &order;
    }
    return nullptr;
}

void DemoBackend::addReviewRoutes()
{
    addRoute("GET", {"admin", "reviews", "branches", "*"}, Access::signedIn, [this](const Call &call) {
        const QString branchId = call.path.value(3);
        if (!branchById(branchId))
            return message(404, QStringLiteral("Branch not found."));
        if (!reviewsAllowed(call.account->role) || !canSeeBranch(*call.account, branchId))
            return message(403, QStringLiteral("You do not have access to this branch's reviews."));
        Reply refusal;
        const std::optional<Paging> paging = pagingOf(call.query, &refusal);
        if (!paging)
            return refusal;
        // Pointers keep the filter cheap: pageOf copies just the reviews on the page.
        QList<const bj::object *> matching;
        for (const bj::object &review : std::as_const(m_reviews)) {
            if (textOf(review, "branchId") == branchId)
                matching.append(&review);
        }
        return jsonReply(200, pageOf(matching, *paging, [](const bj::object &review) { return review; }));
    });
    addRoute("PUT", {"admin", "reviews", "publication"}, Access::signedIn, [this](const Call &call) {
        if (!reviewsAllowed(call.account->role))
            return message(403, QStringLiteral("Only owners and managers can publish reviews."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        const bj::value *ids = body ? body->if_contains("reviewIds") : nullptr;
        const bj::value *shown = body ? body->if_contains("isPublic") : nullptr;
        if (!ids || !ids->is_array() || ids->get_array().empty() || !shown || !shown->is_bool())
            return message(400, QStringLiteral("reviewIds and isPublic are required."));
        // Ids are resolved and checked first and changed afterwards, so one unknown or forbidden
        // id leaves the others untouched.
        QList<bj::object *> chosen;
        for (const bj::value &id : ids->get_array()) {
            bj::object *found = nullptr;
            for (bj::object &review : m_reviews) {
                if (textOf(review, "reviewId") == textOf(&id))
                    found = &review;
            }
            if (!found)
                return message(404, QStringLiteral("Review not found."));
            if (!canSeeBranch(*call.account, textOf(*found, "branchId")))
                return message(403, QStringLiteral("You do not have access to this branch's reviews."));
            chosen.append(found);
        }
        bj::array updated;
        // An id sent twice is set twice to the same value and shows up twice in the answer.
        for (bj::object *review : chosen) {
            (*review)["isPublic"] = shown->get_bool();
            (*review)["public"] = shown->get_bool();
            updated.push_back(*review);
        }
        bj::object answer;
        answer["reviews"] = std::move(updated);
        return jsonReply(200, answer);
    });
}
