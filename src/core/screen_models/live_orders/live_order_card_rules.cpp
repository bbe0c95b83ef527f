/*
 * Turns an order's JSON and the board state into plain data that a live order card can draw, and
 * works out grid sizes. cardData is the entry for one card: it reads each field from the row or
 * the card source, derives the status, then the next action, then the payment and cancel flags,
 * and hands these to primaryButton. That order matters, because each step reads the one before it.
 * No state is kept between calls; only stageLook reads something outside its arguments, the
 * appearance settings.
 */
#include "screen_models/live_orders/live_order_card_rules.h"

#include "screen_models/live_orders/live_order_status_machine.h"
#include "services/admin_appearance_service.h"
#include "services/order_service.h"
#include "utils/helper/local_time.h"
#include "utils/order_json_readers.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace {

// These are ARGB values read by QColor::fromRgba, so the leading FF byte must stay or the colour
// turns transparent.
constexpr QRgb kRulesGreen = 0xFF16A34A;
constexpr QRgb kGrey = 0xFF6B7280;
constexpr QRgb kRulesRed = 0xFFDC2626;
// Passed to toInt as the fallback for a line total, so that a missing or unreadable total can be
// told from a real 0.
constexpr qint64 kUnreadable = std::numeric_limits<qint64>::min();

// A JSON null counts as absent, which lets callers fall through to the next key or map. The
// pointer refers into `map` and is valid only while that map lives unchanged.
const bj::value *presentMember(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->value().is_null())
        return nullptr;
    return &it->value();
}

// The order of the keys is their priority. Only absent or null members are passed over: {"title":
// null, "name": "Tea"} gives "Tea", but a blank title ends the search and gives the blank.
const bj::value *firstGivenOf(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (const bj::value *v = presentMember(map, key))
            return v;
    }
    return nullptr;
}

// The card reads a value from the card source first, then from the row.
const bj::value *sourceThenRow(const bj::object &source, const bj::object &row, std::string_view key)
{
    if (const bj::value *v = presentMember(source, key))
        return v;
    return presentMember(row, key);
}

// Used for the id and the status, where the board's row must win when the two maps differ.
const bj::value *rowThenSource(const bj::object &row, const bj::object &source, std::string_view key)
{
    if (const bj::value *v = presentMember(row, key))
        return v;
    return presentMember(source, key);
}

} // namespace

bool LiveOrderCardRiderState::operator==(const LiveOrderCardRiderState &other) const
{
    if (checking != other.checking || failed != other.failed || assignment.has_value() != other.assignment.has_value())
        return false;
    // The has_value comparison above guarantees that the other side has an assignment too, so both
    // can be read here. Only the rider's id and name decide whether two assignments are equal.
    return !assignment
        || (assignment->riderId == other.assignment->riderId && assignment->riderName == other.assignment->riderName);
}

int LiveOrderCardRules::columnsForWidth(double width)
{
    // Tested from the widest down, so the first match wins: 1120 gives 3 columns, 1119 gives 2.
    if (width >= 1500)
        return 4;
    if (width >= 1120)
        return 3;
    if (width >= 720)
        return 2;
    return 1;
}

double LiveOrderCardRules::cardWidth(double width, int columns, double gap)
{
    // Keeps the division below away from zero columns.
    columns = std::max(1, columns);
    // 1200 wide with 3 columns and a gap of 12 gives (1200 - 24) / 3 = 392. When the gaps alone
    // exceed the width the result is 0, not a negative size.
    return std::max(0.0, (width - (columns - 1) * gap) / columns);
}

LiveOrderStageLook LiveOrderCardRules::stageLook(AdminOrderBucket bucket)
{
    const AdminAppearanceSettings &look = AdminAppearanceService::instance().settings();
    switch (bucket) {
    case AdminOrderBucket::newOrders:
        return {QStringLiteral("New Orders"), LiveOrderGlyph::bell, look.primaryColor()};
    case AdminOrderBucket::preparing:
        return {QStringLiteral("Preparing"), LiveOrderGlyph::flame, look.accentColor()};
    case AdminOrderBucket::ready:
        return {QStringLiteral("Ready"), LiveOrderGlyph::checkCircle, QColor::fromRgba(kRulesGreen)};
    case AdminOrderBucket::dispatched:
        return {QStringLiteral("Dispatched"), LiveOrderGlyph::truck, look.accentColor()};
    case AdminOrderBucket::delivered:
        return {QStringLiteral("Delivered"), LiveOrderGlyph::doubleCheck, QColor::fromRgba(kGrey)};
    case AdminOrderBucket::cancelled:
        return {QStringLiteral("Cancelled"), LiveOrderGlyph::ban, QColor::fromRgba(kRulesRed)};
    }
    // For a bucket value the switch does not name: an empty label, the first glyph and an invalid
    // colour.
    return {};
}

AdminOrderBucket LiveOrderCardRules::bucketFromStatus(const QString &status, AdminOrderBucket selected)
{
    return bucketForStatus(status).value_or(selected);
}

QList<IncomingOrderItemSummary> LiveOrderCardRules::itemsFromRow(const bj::object &order)
{
    QList<IncomingOrderItemSummary> summaries;
    // Detailed lines are preferred; the plain item names further down are read only when no usable
    // line comes out of this block.
    if (const bj::value *items = presentMember(order, "items"); items && items->is_array()) {
        for (const bj::value &entry : items->get_array()) {
            if (!entry.is_object())
                continue;
            const bj::object &line = entry.get_object();
            const bj::value *titleValue = firstGivenOf(line, {"title", "name", "itemName", "menuItemName", "productName"});
            // A line without any title key is kept as "Item", while a line whose title is given
            // but blank is dropped just below.
            const QString title = titleValue ? LiveOrderMaps::text(titleValue) : QStringLiteral("Item");
            if (title.isEmpty())
                continue;
            // A missing or unreadable quantity becomes 1, as do 0 and negatives, and 12000 becomes
            // 9999. The upper bound also keeps the later cast to int lossless.
            const qint64 quantity = std::clamp<qint64>(LiveOrderMaps::toInt(firstGivenOf(line, {"quantity", "qty"}), 1), 1, 9999);
            const qint64 unitPrice = LiveOrderMaps::toInt(presentMember(line, "unitPrice"), 0);
            // A readable total from the order is taken as it stands. Only without one is it
            // computed: quantity 3 at 250 gives 750. An explicit 0 is not recomputed and leaves
            // the line without a price.
            qint64 lineTotal = LiveOrderMaps::toInt(firstGivenOf(line, {"lineTotal", "totalPrice", "subtotal", "total"}), kUnreadable);
            // A product beyond 64 bits is no total at all: it shows like a line without one.
            if (lineTotal == kUnreadable && (unitPrice < 1 || qMulOverflow(quantity, unitPrice, &lineTotal)))
                lineTotal = 0;

            IncomingOrderItemSummary summary;
            summary.title = title;
            // With both prices the text reads "PKR 250 each • PKR 750"; with a total alone it is
            // just "PKR 750".
            if (unitPrice >= 1 && lineTotal >= 1) {
                summary.priceLine = LiveOrderMaps::moneyText(unitPrice) + QStringLiteral(" each • ")
                    + LiveOrderMaps::moneyText(lineTotal);
            } else if (lineTotal >= 1) {
                summary.priceLine = LiveOrderMaps::moneyText(lineTotal);
            }
            summary.quantity = int(quantity);
            if (lineTotal >= 1)
                summary.lineTotal = LiveOrderMaps::moneyText(lineTotal);
            summary.selections = LiveOrderMaps::incomingItemSelections(line);
            summaries.append(summary);
        }
    }
    if (!summaries.isEmpty())
        return summaries;
    // These entries carry only a title; everything else keeps the defaults of the summary type.
    for (const QString &name : LiveOrderMaps::itemNamesFromRow(order)) {
        IncomingOrderItemSummary summary;
        summary.title = name;
        summaries.append(summary);
    }
    return summaries;
}

QString LiveOrderCardRules::address(const bj::object &order)
{
    // The structured address wins. If it yields no text, the flat customerAddressLine is used
    // instead.
    if (const bj::value *delivery = presentMember(order, "deliveryAddress"); delivery && delivery->is_object()) {
        const bj::value *first = firstGivenOf(delivery->get_object(), {"formattedAddress", "line1", "addressLine", "address", "label"});
        const QString text = LiveOrderMaps::text(first);
        if (!text.isEmpty()) {
            // cleanAddress takes a pointer to a JSON value, so the text is wrapped in a local that
            // lives through the call.
            const bj::value asText = jval(text);
            return LiveOrderMaps::cleanAddress(&asText);
        }
    }
    return LiveOrderMaps::cleanAddress(presentMember(order, "customerAddressLine"));
}

QString LiveOrderCardRules::moreItemsText(int others)
{
    return QStringLiteral("+%1 more item%2").arg(others).arg(others == 1 ? QString() : QStringLiteral("s"));
}

LiveOrderPrimaryButton LiveOrderCardRules::primaryButton(const QString &status, const std::optional<QString> &nextAction,
                                                         bool reviewRequired, const LiveOrderCardContext &c)
{
    LiveOrderPrimaryButton button;
    const std::optional<LiveOrderCardRiderState> &rider = c.riderState;
    // A followed rider lets the button show in two cases: the order is known to be free of riders,
    // or one is assigned and the check has settled. While the check runs or after it failed, the
    // button stays hidden.
    const bool riderAllows = !rider || rider->canProgress() || (rider->isAssigned() && !rider->checking && !rider->failed);
    if (!nextAction || !riderAllows)
        return button;
    button.shown = true;

    // Only a dispatch without an assigned rider goes through the rider steps; other actions skip
    // them.
    const bool riderNeeded = *nextAction == u"DISPATCH" && c.needsRiderCheck && !(rider && rider->isAssigned());
    const bool undetermined = !c.activeRiders.has_value();
    // With the answer still unknown, a check made for another profile or branch also counts as
    // checking, so the card does not offer a retry for it.
    const bool checking = riderNeeded && undetermined && (c.riderCheckRunning || c.riderCheckForOtherScope);

    // The first matching label wins, so a running marketplace acceptance hides the payment review
    // text on cards waiting to be accepted.
    if (c.marketplaceAcceptanceRunning && *nextAction == LiveOrderStatusMachine::acceptAction) {
        button.label = QStringLiteral("Loading order…");
        button.icon = LiveOrderGlyph::arrow;
    } else if (reviewRequired) {
        button.label = QStringLiteral("Review Payment");
        button.icon = LiveOrderGlyph::picture;
    } else if (!riderNeeded) {
        button.label = LiveOrderStatusMachine::actionLabelForStatus(status);
        button.icon = LiveOrderGlyph::arrow;
    } else if (c.assigningThisOrder) {
        button.label = QStringLiteral("Assigning rider…");
        button.icon = LiveOrderGlyph::motorcycle;
    } else if (checking) {
        button.label = QStringLiteral("Checking riders…");
        button.icon = LiveOrderGlyph::motorcycle;
    } else if (undetermined) {
        button.label = QStringLiteral("Retry rider check");
        button.icon = LiveOrderGlyph::motorcycle;
    } else if (*c.activeRiders) {
        button.label = QStringLiteral("Assign to rider");
        button.icon = LiveOrderGlyph::motorcycle;
    } else {
        button.label = QStringLiteral("Dispatch");
        button.icon = LiveOrderGlyph::arrow;
    }

    // anyRiderAssignment blocks the button even when assigningThisOrder is false, so it can read
    // "Assign to rider" and still be disabled. "Retry rider check" can be pressed because
    // `checking` is false there.
    button.enabled = !checking && !c.actionRunning && !c.anyRiderAssignment && !c.marketplaceAcceptanceRunning;
    // Unknown riders must be handled first, since the next branch dereferences activeRiders. When
    // it holds false, the button falls through to a plain status action and staff dispatch without
    // a rider.
    if (riderNeeded && undetermined)
        button.kind = LiveOrderPrimaryKind::refreshRiders;
    else if (riderNeeded && *c.activeRiders)
        button.kind = LiveOrderPrimaryKind::assignRider;
    else if (reviewRequired)
        button.kind = LiveOrderPrimaryKind::reviewPayment;
    else
        button.kind = LiveOrderPrimaryKind::statusAction;
    return button;
}

LiveOrderCardData LiveOrderCardRules::cardData(const bj::object &row, const bj::object &source,
                                               const LiveOrderCardContext &context)
{
    LiveOrderCardData d;
    d.source = source;
    d.orderId = LiveOrderMaps::text(rowThenSource(row, source, "id"));
    d.orderNumber = LiveOrderMaps::text(sourceThenRow(source, row, "orderNumber"));
    const bj::value *statusValue = rowThenSource(row, source, "status");
    // A string status is copied untouched because LiveOrderMaps::text would trim it, and the badge
    // shows it as received.
    d.statusText = statusValue && statusValue->is_string() ? qstr(statusValue->get_string())
                                                           : LiveOrderMaps::text(statusValue);
    d.status = d.statusText.trimmed().toUpper();
    d.stage = bucketFromStatus(d.status, context.selectedBucket);

    const bj::value *bill = presentMember(source, "bill");
    const bj::value *total = nullptr;
    if (bill && bill->is_object()) {
        // A total inside the bill takes precedence over the order's top-level total.
        if (const auto it = bill->get_object().find("total"); it != bill->get_object().end())
            total = &it->value();
    }
    if (!total)
        total = sourceThenRow(source, row, "total");
    d.total = LiveOrderMaps::toInt(total, 0);

    d.placedAt = LocalTime::parse(sourceThenRow(source, row, "createdAt")).value_or(QDateTime());

    const QString method = LiveOrderMaps::text(sourceThenRow(source, row, "paymentMethod"));
    d.paymentLabel = LiveOrderMaps::paymentMethodLabel(method);
    d.address = address(source);
    d.marketplaceOrderId = marketplaceOrderId(source);
    d.items = itemsFromRow(source);

    // On a terminal tab nextAction stays empty, which in turn hides the primary button and rules
    // out both review and cancelling.
    const bool terminalTab = isTerminalBucket(context.selectedBucket);
    if (!terminalTab)
        d.nextAction = LiveOrderStatusMachine::nextActionForStatus(d.status);
    // An empty nextAction never equals acceptAction, so review is asked only for online payments
    // still waiting to be accepted.
    d.reviewRequired = LiveOrderMaps::isOnlinePaymentMethod(method) && d.nextAction == LiveOrderStatusMachine::acceptAction;
    d.mayCancel = !terminalTab && d.nextAction && d.status != u"CANCELLED" && d.status != u"DELIVERED";
    d.primary = primaryButton(d.status, d.nextAction, d.reviewRequired, context);
    d.riderState = context.riderState;
    // An assigned rider also makes canProgress false, so the notice can appear beside a visible
    // button.
    d.showRiderNotice = context.riderState && !context.riderState->canProgress();
    return d;
}

QString LiveOrderCardRules::riderProgressLabel(const QString &status)
{
    return status.trimmed().toUpper() == u"DISPATCHED" ? QStringLiteral("Rider is on the way to deliver")
                                                       : QStringLiteral("Waiting for rider pickup");
}

QString LiveOrderCardRules::riderNoticeText(const LiveOrderCardRiderState &state, const QString &status)
{
    // A known rider outranks the flags, so a repeated or failed check does not replace the
    // progress text. The final text would also fit a settled state without a rider, but cardData
    // turns the notice off for that one.
    if (state.isAssigned())
        return riderProgressLabel(status);
    if (state.failed)
        return QStringLiteral("Could not check rider assignment");
    return QStringLiteral("Checking rider assignment…");
}
