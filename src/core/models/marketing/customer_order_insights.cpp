/*
 * Turns loosely typed JSON about a customer's orders into plain records for two top-level readers,
 * one for the history attached to an order and one for the fuller analysis. Both pass each key
 * through the small helpers below, which decide what a missing, null or mistyped value becomes,
 * and hand nested objects and list elements to the smaller records' own readers. Flag lists are
 * the strict part: one of the wrong shape throws, and no record is returned. The flag label table
 * is shared, since it also supplies a label when a reported flag arrives without one.
 */
#include "models/marketing/customer_order_insights.h"

#include "models/marketing_format_error.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// A number's integer part; any other value's text as a decimal integer; else none.
std::optional<qint64> insightsCount(const bj::value *v)
{
    // JSON null counts as absent, so callers can tell "no figure" from a real 0.
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    if (v->is_uint64()) {
        // An unsigned value above the signed 64-bit maximum would turn negative in the cast, so it
        // is refused.
        if (v->get_uint64() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v->get_uint64());
    }
    if (v->is_double()) {
        // Truncation goes toward zero, so 12.9 gives 12 and -3.7 gives -3. Infinity and NaN are
        // refused, as are figures beyond 9.2e18, just inside the signed 64-bit range, because
        // converting an out-of-range double is undefined.
        const double t = std::trunc(v->get_double());
        if (!std::isfinite(t) || t < -9.2e18 || t > 9.2e18)
            return std::nullopt;
        return qint64(t);
    }
    // Only an optional sign and ASCII digits pass, so the text "12" gives 12 while "12.5" gives
    // none, unlike the JSON number 12.5, which truncates to 12.
    static const QRegularExpression integerText(QStringLiteral("^[+-]?[0-9]+\\z"));
    const QString text = jsonTextForm(*v).trimmed();
    if (!integerText.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Digits alone do not guarantee a fit: a value too long for 64 bits clears ok and yields none.
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// For tallies where missing and zero may look alike. Fields that must keep the difference, such as
// the order ordinal, call insightsCount directly.
qint64 insightsCountOrZero(const bj::object &map, std::string_view key)
{
    return insightsCount(map.if_contains(key)).value_or(0);
}

// Any non-null value yields its text form, not just strings. An empty string is still a value, so
// the callers' value_or defaults do not replace it.
std::optional<QString> insightsText(const bj::value *v)
{
    if (!v || v->is_null())
        return std::nullopt;
    return jsonTextForm(*v);
}

// Absent or null: empty; a list: its objects in order; anything else fails the record.
template<class Record>
QList<Record> insightsFlagList(const bj::object &map, std::string_view key)
{
    QList<Record> out;
    const bj::value *v = map.if_contains(key);
    if (!v || v->is_null())
        return out;
    // Throwing here leaves the calling fromMap before it returns, so no partly filled record gets
    // out. The key is passed with its length because a string_view need not end in a null
    // character.
    if (!v->is_array())
        throw MarketingFormatError(QStringLiteral("Invalid customer history: \"%1\" must be a list.")
                                       .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    // Elements that are not objects are skipped without an error, so the result can be shorter
    // than the JSON list.
    for (const bj::value &element : v->get_array()) {
        if (element.is_object())
            out.append(Record::fromMap(element.get_object()));
    }
    return out;
}

std::optional<LocalTime::Microseconds> insightsDate(const bj::value *v)
{
    if (!v || v->is_null() || v->is_object() || v->is_array())
        return std::nullopt;
    const QString text = jsonTextForm(*v).trimmed();
    const std::optional<LocalTime::IsoDateTime> iso = LocalTime::parseIso8601(text);
    if (!iso)
        return std::nullopt;
    // Text that carries its own zone already fixes a moment, so the local clock plays no part.
    if (iso->isInstant())
        return iso->instant();
    // Without a zone the text is a wall-clock time here.
    const QDateTime local(iso->date, QTime(iso->hour, iso->minute, iso->second), Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    // The QTime above holds whole seconds only, so the parsed microseconds are added after
    // scaling: second 1700000000 with .25 becomes 1700000000250000.
    return LocalTime::Microseconds(std::chrono::microseconds(local.toSecsSinceEpoch() * 1000000 + iso->microsecond));
}

// Integer text stays an integer, other numeric text a decimal; anything else none.
std::optional<bj::value> insightsRate(const bj::value *v)
{
    // Booleans are ruled out along with containers, so true never becomes a rate.
    if (!v || v->is_null() || v->is_object() || v->is_array() || v->is_bool())
        return std::nullopt;
    const QString text = jsonTextForm(*v).trimmed();
    static const QRegularExpression integerText(QStringLiteral("^[+-]?[0-9]+\\z"));
    // Integer text that overflows 64 bits falls through to the decimal reading below instead of
    // being dropped, unlike in insightsCount.
    if (integerText.match(text).hasMatch()) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return bj::value(n);
    }
    const bj::value asText = jval(text);
    const std::optional<double> d = jsonread::number(&asText);
    if (!d)
        return std::nullopt;
    return bj::value(*d);
}

} // namespace

const OrderedMap<QString, QString> &customerFlagTypeLabels()
{
    // Built once, on the first call, and then shared by reference. The insert order is the order
    // callers see, so moving a line reorders the choices.
    static const OrderedMap<QString, QString> labels = [] {
        OrderedMap<QString, QString> m;
        m.insert(QStringLiteral("FRAUD_ORDER"), QStringLiteral("Fraud order"));
        m.insert(QStringLiteral("RUDE_BEHAVIOR"), QStringLiteral("Rude behavior"));
        m.insert(QStringLiteral("PAYMENT_ISSUE"), QStringLiteral("Payment issue"));
        m.insert(QStringLiteral("DELIVERY_ISSUE"), QStringLiteral("Delivery issue"));
        m.insert(QStringLiteral("REVIEW_REQUIRED"), QStringLiteral("Review required"));
        m.insert(QStringLiteral("VIP"), QStringLiteral("VIP customer"));
        m.insert(QStringLiteral("OTHER"), QStringLiteral("Other customer flag"));
        return m;
    }();
    return labels;
}

CustomerOrderCounts CustomerOrderCounts::fromMap(const bj::object &map)
{
    CustomerOrderCounts c;
    c.placedOrderCount = insightsCountOrZero(map, "placedOrderCount");
    c.deliveredOrderCount = insightsCountOrZero(map, "deliveredOrderCount");
    c.cancelledOrderCount = insightsCountOrZero(map, "cancelledOrderCount");
    c.activeOrderCount = insightsCountOrZero(map, "activeOrderCount");
    return c;
}

CustomerPrivateFlag CustomerPrivateFlag::fromMap(const bj::object &map)
{
    CustomerPrivateFlag f;
    f.id = insightsText(map.if_contains("id")).value_or(QString());
    f.tag = insightsText(map.if_contains("tag")).value_or(QString());
    // The type code is kept as sent, without a check against the label table; only a missing or
    // null one becomes "OTHER".
    f.type = insightsText(map.if_contains("type")).value_or(QStringLiteral("OTHER"));
    f.note = insightsText(map.if_contains("note"));
    return f;
}

CustomerSystemFlag CustomerSystemFlag::fromMap(const bj::object &map)
{
    CustomerSystemFlag f;
    // Falls back in steps: the label, then the code, then a fixed text. A flag with only a code
    // therefore shows that code.
    f.label = insightsText(map.if_contains("label"))
                  .value_or(insightsText(map.if_contains("code")).value_or(QStringLiteral("System flag")));
    return f;
}

CustomerFlagSummary CustomerFlagSummary::fromMap(const bj::object &map)
{
    CustomerFlagSummary f;
    // A label that was sent wins over the type. Without one, the type "VIP" becomes "VIP
    // customer", and a type missing from the table gets the general text, not its raw code.
    if (const std::optional<QString> label = insightsText(map.if_contains("label"))) {
        f.label = *label;
    } else {
        const std::optional<QString> type = insightsText(map.if_contains("type"));
        const QString *known = type ? customerFlagTypeLabels().find(*type) : nullptr;
        f.label = known ? *known : QStringLiteral("Other customer flag");
    }
    f.reportCount = insightsCountOrZero(map, "reportCount");
    return f;
}

CustomerCancellationRisk CustomerCancellationRisk::fromMap(const bj::object &map)
{
    CustomerCancellationRisk r;
    r.totalOrdersPlaced = insightsCountOrZero(map, "totalOrdersPlaced");
    r.userRequestedCancellationCount = insightsCountOrZero(map, "userRequestedCancellationCount");
    // The rate is taken as sent and not worked out from the two counts, so it can be none while
    // they are filled.
    r.cancellationRatePercent = insightsRate(map.if_contains("cancellationRatePercent"));
    return r;
}

std::shared_ptr<const CustomerOrderInsights> CustomerOrderInsights::parse(const bj::value *value)
{
    if (!value || !value->is_object())
        return nullptr;
    return fromMap(value->get_object());
}

std::shared_ptr<const CustomerOrderInsights> CustomerOrderInsights::fromMap(const bj::object &map)
{
    auto out = std::make_shared<CustomerOrderInsights>();
    const bj::value *phoneMatched = map.if_contains("phoneMatched");
    // Only the JSON boolean true counts as a match; the text "true" or the number 1 reads as
    // false.
    out->phoneMatched = phoneMatched && phoneMatched->is_bool() && phoneMatched->get_bool();
    out->phoneNumber = insightsText(map.if_contains("phoneNumber"));
    // "businessOrders" is consulted only when "tenantOrders" is not an object. With neither, the
    // field stays unset, which differs from a history whose counts are all zero.
    if (const bj::object *tenant = jsonread::asObject(map.if_contains("tenantOrders")))
        out->tenantOrders = CustomerOrderCounts::fromMap(*tenant);
    else if (const bj::object *business = jsonread::asObject(map.if_contains("businessOrders")))
        out->tenantOrders = CustomerOrderCounts::fromMap(*business);
    out->orderOrdinal = insightsCount(map.if_contains("orderOrdinal"));
    out->flags = insightsFlagList<CustomerPrivateFlag>(map, "flags");
    out->systemFlags = insightsFlagList<CustomerSystemFlag>(map, "systemFlags");
    out->evaluatedAt = insightsDate(map.if_contains("evaluatedAt"));
    return out;
}

std::optional<QString> CustomerOrderInsights::ordinalLabel() const
{
    if (!orderOrdinal || *orderOrdinal < 1)
        return std::nullopt;
    const qint64 n = *orderOrdinal;
    QString suffix = QStringLiteral("th");
    // Numbers ending in 11, 12 or 13 keep "th" whatever their last digit: 111 gives "111th", while
    // 121 has 21 as its last two digits and gives "121st".
    const qint64 lastTwo = n % 100;
    if (lastTwo < 11 || lastTwo > 13) {
        switch (n % 10) {
        case 1:
            suffix = QStringLiteral("st");
            break;
        case 2:
            suffix = QStringLiteral("nd");
            break;
        case 3:
            suffix = QStringLiteral("rd");
            break;
        default:
            break;
        }
    }
    return QString::number(n) + suffix + QStringLiteral(" order with us");
}

std::shared_ptr<const CustomerOrderAnalysis> CustomerOrderAnalysis::fromMap(const bj::object &map)
{
    auto out = std::make_shared<CustomerOrderAnalysis>();
    const bj::value *phoneMatched = map.if_contains("phoneMatched");
    out->phoneMatched = phoneMatched && phoneMatched->is_bool() && phoneMatched->get_bool();
    out->totalOrdersPlaced = insightsCount(map.if_contains("totalOrdersPlaced"));
    // The same "flags" key holds a different record here than in CustomerOrderInsights: a label
    // with a report count, not a private flag with id and note.
    out->flags = insightsFlagList<CustomerFlagSummary>(map, "flags");
    out->systemFlags = insightsFlagList<CustomerSystemFlag>(map, "systemFlags");
    if (const bj::object *risk = jsonread::asObject(map.if_contains("cancellationRisk")))
        out->cancellationRisk = CustomerCancellationRisk::fromMap(*risk);
    return out;
}
