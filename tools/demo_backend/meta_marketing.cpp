// The owner's Meta tracking settings, the tracking action catalogue and the platform's traction
// over a range of UTC days: order value from the demo's sales, daily event counts made up per
// date on the Asia/Karachi calendar, a few client campaign labels.

#include "demo_backend.h"

#include "demo_json.h"

#include <QRegularExpression>
#include <QTimeZone>

using namespace demo;

namespace {

// The four handlers below ask this before anything else, because their routes are open to
// signed-in accounts of other roles too. The match is exact, so a branch manager, who may manage
// offers, gets a 403 here.
bool metaDemoIsOwner(const DemoBackend::StaffAccount &account)
{
    return account.role == u"TENANT_OWNER";
}

// Numbers that look random but stay the same for a date.
qint64 metaDemoCount(const QDate &day, int salt, int spread)
{
    // The arithmetic is unsigned, so large products wrap instead of overflowing. The salt
    // separates two series for the same date: one step adds 40503, which moves the shifted seed by
    // 316 or 317. The result lies between 0 and spread - 1, and spread must be above zero because
    // it is the divisor.
    const quint64 seed = quint64(day.toJulianDay()) * 2654435761u + quint64(salt) * 40503u;
    return qint64((seed >> 7) % quint64(spread));
}

// Each row holds the action code, its label and a "1" when the server verifies the event. Row
// order matters: the insights route derives a divisor from the position, so moving or inserting a
// row changes the reported counts.
const char *const kMetaDemoActions[][3] = {
    {"PAGE_VIEW", "Page view", "0"}, {"VIEW_CONTENT", "View content", "0"}, {"ADD_TO_CART", "Add to cart", "0"}, {"INITIATE_CHECKOUT", "Initiate checkout", "0"}, {"SEARCH", "Search", "0"}, {"COMPLETE_REGISTRATION", "Complete registration", "1"}, {"PURCHASE", "Purchase", "1"}, {"ORDER_DELIVERED", "Order delivered", "1"}};

// The field whose rule fails, with its message, or none.
std::optional<std::pair<QString, QString>> metaDemoProblem(const bj::object &body)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,32}$"));
    // These formats are checked even while tracking is switched off. A blank value passes, since
    // only the rules for enabled platforms further down insist on an id.
    for (const char *key : {"pixelId", "appId", "businessId", "adAccountId"}) {
        QString value = textOf(body, key).trimmed();
        // Only the ad account id may carry this prefix: "act_123" is tested as "123". The cut is
        // made on a local copy, so the stored setting keeps the text as it was sent.
        if (QString::fromLatin1(key) == u"adAccountId" && value.startsWith(QStringLiteral("act_")))
            value = value.mid(4);
        // The number test is needed besides the pattern, because "0" and "000" are made of digits
        // but are not positive.
        if (!value.isEmpty() && (!digits.match(value).hasMatch() || value.toULongLong() == 0))
            return std::pair(QString::fromLatin1(key), QStringLiteral("Enter a valid %1 using positive digits.").arg(QString::fromLatin1(key)));
    }
    const QString token = textOf(body, "appClientToken").trimmed();
    static const QRegularExpression tokenShape(QStringLiteral("^[A-Za-z0-9_-]{8,255}$"));
    if (!token.isEmpty() && !tokenShape.match(token).hasMatch())
        return std::pair(QStringLiteral("appClientToken"), QStringLiteral("The client token is not valid."));
    // A switch counts as on only when it is a JSON true; a missing key, null or the text "true"
    // all read as off.
    const auto flag = [&body](const char *key) {
        const bj::value *v = body.if_contains(key);
        return v && v->is_bool() && v->get_bool();
    };
    // With tracking off the completeness rules are skipped, so a half-filled form can be saved as
    // long as the ids and token given are well formed.
    if (!flag("enabled"))
        return std::nullopt;
    if (!flag("websiteEnabled") && !flag("mobileAppEnabled"))
        return std::pair(QStringLiteral("websiteEnabled"), QStringLiteral("Select at least one platform."));
    const bj::value *actions = body.if_contains("enabledActions");
    if (!actions || !actions->is_array() || actions->get_array().empty())
        return std::pair(QStringLiteral("enabledActions"), QStringLiteral("Select at least one tracking action."));
    if (flag("websiteEnabled") && textOf(body, "pixelId").trimmed().isEmpty())
        return std::pair(QStringLiteral("pixelId"), QStringLiteral("Website tracking requires a Pixel ID."));
    // The App ID and the token are needed together, and a gap in either is reported under appId.
    if (flag("mobileAppEnabled") && (textOf(body, "appId").trimmed().isEmpty() || token.isEmpty()))
        return std::pair(QStringLiteral("appId"), QStringLiteral("Mobile tracking requires an App ID and client token."));
    return std::nullopt;
}

} // namespace

void DemoBackend::addMetaMarketingRoutes()
{
    // Defaults go in only when no settings exist yet, so values already held survive. The ids
    // start as null rather than absent, which gives the first GET the full set of keys.
    if (m_metaSettings.empty()) {
        m_metaSettings["enabled"] = false;
        m_metaSettings["websiteEnabled"] = false;
        m_metaSettings["mobileAppEnabled"] = false;
        m_metaSettings["enabledActions"] = bj::array();
        for (const char *key : {"pixelId", "appId", "appClientToken", "adAccountId", "businessId"})
            m_metaSettings[key] = nullptr;
    }
    addRoute("GET", {"admin", "marketing", "meta"}, Access::signedIn, [this](const Call &call) {
        if (!metaDemoIsOwner(*call.account))
            return message(403, QStringLiteral("Only the tenant owner can manage Meta settings."));
        // The status is worked out per request and put on a copy, so it never enters the stored
        // settings. Either a pixel id or an app id is enough for CONFIGURED_UNVERIFIED; the token,
        // ad account and business ids do not count.
        bj::object reply = m_metaSettings;
        const bool identified = !textOf(m_metaSettings, "pixelId").isEmpty() || !textOf(m_metaSettings, "appId").isEmpty();
        reply["connectionStatus"] = identified ? "CONFIGURED_UNVERIFIED" : "NOT_CONFIGURED";
        return jsonReply(200, reply);
    });
    addRoute("PUT", {"admin", "marketing", "meta"}, Access::signedIn, [this](const Call &call) {
        if (!metaDemoIsOwner(*call.account))
            return message(403, QStringLiteral("Only the tenant owner can manage Meta settings."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        if (!body)
            return message(400, QStringLiteral("The body must be a JSON object."));
        // Only the first failing rule is reported, once as the general message and once under its
        // field name. The return comes before the copying below, so a refused body changes
        // nothing.
        if (const auto problem = metaDemoProblem(*body)) {
            bj::object errors;
            errors[problem->first.toStdString()] = js(problem->second);
            bj::object reply;
            reply["message"] = js(problem->second);
            reply["errors"] = std::move(errors);
            return jsonReply(400, reply);
        }
        // Only these keys are taken from the body; others are ignored. A key left out keeps its
        // stored value, while an explicit null overwrites it.
        for (const char *key : {"enabled", "websiteEnabled", "mobileAppEnabled", "enabledActions", "pixelId", "appId",
                                "appClientToken", "adAccountId", "businessId"}) {
            if (const bj::value *value = body->if_contains(key))
                m_metaSettings[key] = *value;
        }
        bj::object reply = m_metaSettings;
        reply["connectionStatus"] = textOf(m_metaSettings, "pixelId").isEmpty() && textOf(m_metaSettings, "appId").isEmpty()
            ? "NOT_CONFIGURED"
            : "CONFIGURED_UNVERIFIED";
        return jsonReply(200, reply);
    });
    addRoute("GET", {"admin", "marketing", "meta", "actions"}, Access::signedIn, [](const Call &call) {
        if (!metaDemoIsOwner(*call.account))
            return message(403, QStringLiteral("Only the tenant owner can manage Meta settings."));
        bj::array actions;
        for (const auto &entry : kMetaDemoActions) {
            bj::object action;
            action["action"] = entry[0];
            action["label"] = entry[1];
            // The flag is text, so its first character is compared; comparing the pointer with a
            // string literal would not test the contents.
            action["serverVerified"] = entry[2][0] == '1';
            actions.push_back(std::move(action));
        }
        bj::object reply;
        reply["actions"] = std::move(actions);
        return jsonReply(200, reply);
    });
    addRoute("GET", {"admin", "marketing", "meta", "insights"}, Access::signedIn, [this](const Call &call) {
        if (!metaDemoIsOwner(*call.account))
            return message(403, QStringLiteral("Only the tenant owner can manage Meta settings."));
        const QDateTime from = parseIso(call.query.value(QStringLiteral("from")));
        const QDateTime to = parseIso(call.query.value(QStringLiteral("to")));
        // The range is half open, from included and to excluded, so equal ends would be empty and
        // are refused.
        if (!from.isValid() || !to.isValid() || to <= from)
            return message(400, QStringLiteral("from and to must be ISO date-times with from before to."));
        const QTimeZone zone(QByteArrayLiteral("Asia/Karachi"));
        bj::array daily;
        qint64 server = 0;
        qint64 client = 0;
        const QDate firstDay = from.toTimeZone(zone).date();
        // Stepping back one millisecond keeps an exclusive end at local midnight from adding a
        // day. Karachi is five hours ahead of UTC, so a range from 2025-11-02T19:00Z to
        // 2025-11-03T19:00Z gives a single row, 2025-11-03.
        const QDate lastDay = to.addMSecs(-1).toTimeZone(zone).date();
        // Both days are included, and a day the range only touches counts in full, so the totals
        // equal the sum of the daily rows.
        for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
            bj::object row;
            row["date"] = js(day.toString(Qt::ISODate));
            // Server events fall between 20 and 79 a day and client events between 80 and 319, so
            // client events lead on each date.
            const qint64 s = 20 + metaDemoCount(day, 1, 60);
            const qint64 c = 80 + metaDemoCount(day, 2, 240);
            row["serverEvents"] = s;
            row["clientEvents"] = c;
            server += s;
            client += c;
            daily.push_back(std::move(row));
        }
        qint64 placed = 0;
        qint64 delivered = 0;
        // Sales are cut at the exact instants of the range, unlike the whole-day event counts. A
        // cancelled sale stays in the placed value but is left out of the delivered one.
        for (const Sale &sale : std::as_const(m_salesHistory)) {
            if (sale.at < from || sale.at >= to)
                continue;
            placed += sale.totalMinor;
            if (!sale.cancelled)
                delivered += sale.totalMinor;
        }
        bj::array actions;
        int index = 0;
        for (const auto &entry : kMetaDemoActions) {
            bj::object action;
            action["action"] = entry[0];
            // The divisor runs from 2 to 9 down the catalogue, so the counts shrink like a funnel
            // within each source. With 240 client events PAGE_VIEW gets 120 and VIEW_CONTENT 80;
            // with 160 server events PURCHASE, the seventh row, gets 20.
            action["count"] = (entry[2][0] == '1' ? server : client) / (index + 2);
            action["serverVerified"] = entry[2][0] == '1';
            actions.push_back(std::move(action));
            ++index;
        }
        bj::object value;
        value["currency"] = "PKR";
        value["placedOrderValueMinor"] = placed;
        value["deliveredOrderValueMinor"] = delivered;
        bj::array values;
        values.push_back(std::move(value));
        bj::array campaigns;
        // The number beside each label is a divisor, so a larger one means fewer events: 90 client
        // events give 30, 18 and 10.
        for (const auto &[label, share] : {std::pair("ramadan_iftar", 3), std::pair("weekend_karahi", 5), std::pair("app_install", 9)}) {
            bj::object campaign;
            campaign["campaignId"] = label;
            campaign["clientEvents"] = client / share;
            campaigns.push_back(std::move(campaign));
        }
        bj::object reply;
        reply["serverEvents"] = server;
        reply["clientEvents"] = client;
        // Customers and sessions are fixed fractions of the event totals, rounded down, and are
        // not counted from the sales.
        reply["uniqueCustomers"] = server / 3;
        reply["anonymousSessions"] = client / 4;
        reply["firstRecordedAt"] = "2025-11-02T09:15:00.000Z";
        reply["actions"] = std::move(actions);
        reply["values"] = std::move(values);
        reply["daily"] = std::move(daily);
        reply["timezone"] = "Asia/Karachi";
        reply["campaigns"] = std::move(campaigns);
        return jsonReply(200, reply);
    });
}
