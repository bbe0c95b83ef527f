/*
 * Exercises the order API from the board to the walk-in counter and compares what different
 * screens would show for the same order. Rows fetch raw JSON, pass it through the app's own
 * readers and receipt code, and report differences through the Probe. Seeded orders are addressed
 * by number through one id helper, while walk-in rows build a basket, post it and follow the id
 * from the created answer. A bill check shared by several rows verifies that lines, charges and
 * total agree. Answers may hold the order under a key of its own or be the order itself, so most
 * rows that go on using an answer unwrap it first.
 */
#include "contract/contract.h"
#include "api/admin_api_service.h"
#include "support/test_registry.h"

#include "api/menu_api_handler.h"
#include "models/admin_menu_sync.h"
#include "models/marketing/customer_order_insights.h"
#include "screen_models/walk_in/walk_in_composer.h"
#include "screen_models/walk_in/walk_in_history_model.h"
#include "screen_models/walk_in/walk_in_records.h"
#include "screen_models/walk_in/walk_in_submission.h"
#include "services/order_receipt_service.h"
#include "services/order_service.h"
#include "screen_models/live_orders/live_order_maps.h"

#include <QTest>
#include <QUuid>

using namespace contract;
using namespace walkin;

namespace {

// Builds a seeded order's id from its number, padded to two digits in base 10: 3 gives an ending
// of 03 and 15 an ending of 15. Numbers from 100 up would add a digit and break the UUID's length.
// The rows here stay within 1 to 27.
QString ordersContractSeedOrder(int n)
{
    return QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-4000000000%1").arg(n, 2, 10, QLatin1Char('0'));
}

// How far the bill the receipts and the details page show is from adding up: the lines to the
// subtotal, and subtotal, delivery, discount and extra rows to the total. Empty when it adds up.
QStringList ordersContractBillGaps(const OrderReceiptData &d)
{
    // Gaps are collected, not returned at the first one, so a bill that is wrong in several places
    // is described in full.
    QStringList gaps;
    qint64 lines = 0;
    for (const OrderReceiptItem &item : d.items)
        lines += item.lineTotal;
    // An order without lines is reported as that alone. The comparison is skipped, or it would add
    // a second message about 0 against the subtotal.
    if (d.items.isEmpty())
        gaps.append(QStringLiteral("no lines"));
    else if (lines != d.subtotal)
        gaps.append(QStringLiteral("lines %1 ≠ subtotal %2").arg(lines).arg(d.subtotal));
    // The total is rebuilt from its parts. Subtotal 1000, delivery 150 and discount 100 give 1050;
    // an added row of 53 makes 1103 and a deduction of 20 makes 1083. With two rows, a total from
    // 1081 to 1085 passes; with no rows it must match exactly.
    qint64 sum = d.subtotal + d.deliveryFee - d.discount;
    for (const BillSummaryRow &row : d.billRows)
        sum += row.isDeduction ? -row.amount : row.amount;
    // Each extra row is rounded to whole rupees on its own.
    if (std::abs(sum - d.total) > d.billRows.size())
        gaps.append(QStringLiteral("subtotal %1 + delivery %2 − discount %3 + %4 rows = %5 ≠ total %6")
                        .arg(d.subtotal)
                        .arg(d.deliveryFee)
                        .arg(d.discount)
                        .arg(d.billRows.size())
                        .arg(sum)
                        .arg(d.total));
    // Needed on its own because a bill made only of zeros adds up perfectly.
    if (d.total <= 0)
        gaps.append(QStringLiteral("no total"));
    return gaps;
}

// Takes an order as the details call returns it, converts it to receipt data and checks that.
// Problems start with the order number, since some rows pass many orders through here.
void ordersContractCheckBill(Probe &p, const bj::object &order)
{
    const OrderReceiptData d = OrderReceiptService::fromOrder(order, QString());
    p.text(d.orderNumber, QStringLiteral("order number"));
    p.check(d.createdAt.has_value(), d.orderNumber + QStringLiteral(" has no time"));
    // The label reads "--" when there is no payment method to show, so the text is never empty and
    // has to be compared with that placeholder.
    p.check(d.paymentLabel != u"--", d.orderNumber + QStringLiteral(" has no payment method"));
    p.text(d.branchName, d.orderNumber + QStringLiteral(" branch"));
    p.text(d.orderType, d.orderNumber + QStringLiteral(" order type"));
    // Address and phone are required for deliveries only. The pickup orders created in this file
    // carry no address and must pass.
    if (d.orderType == u"DELIVERY") {
        p.text(d.address, d.orderNumber + QStringLiteral(" delivery address"));
        p.text(d.phone, d.orderNumber + QStringLiteral(" phone"));
    }
    for (const OrderReceiptItem &item : d.items) {
        p.text(item.name, d.orderNumber + QStringLiteral(" line name"));
        // Both must be above zero. A free line would also slip through the sum in the gap check,
        // because adding 0 changes nothing.
        p.check(item.quantity > 0 && item.unitPrice > 0, d.orderNumber + u' ' + item.name + QStringLiteral(" has no quantity or price"));
    }
    for (const QString &gap : ordersContractBillGaps(d))
        p.problem(d.orderNumber + QStringLiteral(": ") + gap);
}

// A walk-in basket of one plain item, as the counter screen builds it.
walkin::WalkInComposer ordersContractBasket(Probe &p, const QString &itemId, int quantity)
{
    // The item is read for the branch the order will be placed in, so the basket works with that
    // branch's price.
    const bj::object map = p.run(MenuApiHandler::instance().fetchMenuItemById(p.token(), {kDemoGulberg, kPotBrand}, itemId));
    const WalkInMenuItem item = WalkInMenuItem::fromMap(map);
    p.text(item.name, QStringLiteral("walk-in item name"));
    WalkInCartLine line;
    line.item = item;
    line.quantity = quantity;
    // The price is copied into the line at this moment. The basket total is later computed from
    // this copy and not from the item.
    line.unitPrice = item.effectivePrice();
    // The item's id is enough as a key because the line has no options chosen. Two lines of the
    // same item in one basket would share it.
    line.key = item.id;
    walkin::WalkInComposer composer;
    composer.cartLines = {line};
    // The orders are pickups, although the payload builder and the API call speak of dine-in.
    composer.orderType = WalkInOrderType::pickup;
    composer.phone = QStringLiteral("03001234567");
    composer.notes = QStringLiteral("Contract test");
    return composer;
}

// Gives the expected subtotal from the basket alone: two pieces at 300 make 600. No charges or
// discounts are included, so it may be compared with a subtotal but not with a total.
qint64 ordersContractBasketTotal(const walkin::WalkInComposer &composer)
{
    qint64 sum = 0;
    for (const WalkInCartLine &line : composer.cartLines)
        sum += line.unitPrice * line.quantity;
    return sum;
}

// Two different items are needed by the row that checks a basket of several lines; the others use
// the first one only.
const QString kGulabJamun = QStringLiteral("68ea200b-ae25-5419-8d87-58c1bf294fbf");
const QString kKheer = QStringLiteral("eb6bcd01-caec-5e6c-8432-244b9a41f762");

// A new walk-in order: its created answer.
bj::object ordersContractNewWalkIn(Probe &p, const walkin::WalkInComposer &composer)
{
    // The composer is turned into a body by the same builder the counter uses, stamped with the
    // current time. The branch must be the one the basket's prices were read for.
    const bj::object body = walkin::buildDineInOrderPayload(composer, kDemoGulberg, std::chrono::system_clock::now());
    const bj::object answer = p.run(p.api().createDineInOrder(p.token(), body));
    // The status CREATED belongs to the answer as a whole and is read before unwrapping. The order
    // inside has a status of its own.
    p.same(textAt(answer, "status"), QStringLiteral("CREATED"), QStringLiteral("walk-in status"));
    return answer;
}

// Accepts both shapes of answer, so callers need not know which call wraps its order. It returns a
// copy on purpose: callers pass temporaries, and a reference into one would dangle after the
// statement.
bj::object ordersContractOrderOf(const bj::object &answer)
{
    if (const bj::object *order = objectAt(answer, "order"))
        return *order;
    return answer;
}

} // namespace

// Branch orders on the board and in their details, status actions, walk-in orders and their
// history, and customer insights and flags.
class OrdersContractTest : public ContractTest
{
    Q_OBJECT
protected:
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("fetchAdminOrders"), Role::owner,
             [](Probe &p) {
                 // Every card of every stage of every branch shows what its details show.
                 int cards = 0;
                 // Walks each branch through each stage and fetches the details of every card
                 // found, so the number of requests grows with the number of orders.
                 for (const QString &branch : {kDemoGulberg, kDemoModelTown, kDemoClifton}) {
                     for (AdminOrderBucket bucket : allAdminOrderBuckets()) {
                         AdminApiService::AdminOrdersQuery query{branch, std::nullopt, apiValue(bucket), apiValue(AdminOrderTimeFilter::all), 0, 50};
                         for (const bj::object &row : p.run(p.api().fetchAdminOrders(p.token(), query))) {
                             ++cards;
                             // The id comes from the card and is used to load the details. Number,
                             // status and total must then agree on both sides.
                             const QString id = LiveOrderMaps::orderId(row);
                             const bj::object details = p.run(p.api().fetchAdminOrderDetails(p.token(), id));
                             const QString number = LiveOrderMaps::text(row, "orderNumber");
                             p.text(number, QStringLiteral("card number of ") + id);
                             p.same(number, LiveOrderMaps::text(details, "orderNumber"), QStringLiteral("number on card and details"));
                             p.same(LiveOrderMaps::status(row), LiveOrderMaps::status(details), number + QStringLiteral(" status on card and details"));
                             p.same(OrderService::orderTotal(row), OrderService::orderTotal(details), number + QStringLiteral(" total on card and details"));
                             // A card may carry full lines or only the item names. Either is
                             // enough to show something.
                             p.check(LiveOrderMaps::hasDetailedOrderItems(row) || !LiveOrderMaps::itemNamesFromRow(row).isEmpty(),
                                     number + QStringLiteral(" card shows no items"));
                             p.check(LiveOrderMaps::paymentMethodLabel(LiveOrderMaps::text(row, "paymentMethod")) != u"--",
                                     number + QStringLiteral(" card shows no payment method"));
                         }
                     }
                 }
                 // This is a lower bound because rows in this file also create walk-in orders. It
                 // also keeps the loops from passing when the boards are empty.
                 p.check(cards >= 27, QStringLiteral("%1 cards on the boards").arg(cards));
             }},
            {QStringLiteral("fetchAdminOrders (dispatcher)"), Role::dispatcher,
             [](Probe &p) {
                 AdminApiService::AdminOrdersQuery query{kDemoGulberg, std::nullopt, apiValue(AdminOrderBucket::ready), apiValue(AdminOrderTimeFilter::all), 0, 50};
                 const QList<bj::object> rows = p.run(p.api().fetchAdminOrders(p.token(), query));
                 // Checked before the loop, which would otherwise pass without looking at a single
                 // status.
                 p.some(rows, QStringLiteral("ready orders"));
                 for (const bj::object &row : rows)
                     p.same(LiveOrderMaps::status(row), QStringLiteral("READY"), LiveOrderMaps::text(row, "orderNumber") + QStringLiteral(" status"));
             }},
            {QStringLiteral("fetchAdminOrderDetails"), Role::owner,
             [](Probe &p) {
                 // Runs through the seeded orders by number, so all 27 have to exist and have
                 // bills that add up.
                 for (int n = 1; n <= 27; ++n)
                     ordersContractCheckBill(p, p.run(p.api().fetchAdminOrderDetails(p.token(), ordersContractSeedOrder(n))));
             }},
            {QStringLiteral("updateAdminOrderStatus"), Role::manager,
             [](Probe &p) {
                 // The call takes an action, ACCEPT, and the order reports the resulting state,
                 // ACCEPTED. Seeded order 15 must be in a stage that allows this action when the
                 // row runs.
                 const bj::object answer = p.run(p.api().updateAdminOrderStatus(p.token(), ordersContractSeedOrder(15), QStringLiteral("ACCEPT")));
                 p.same(LiveOrderMaps::status(ordersContractOrderOf(answer)), QStringLiteral("ACCEPTED"), QStringLiteral("status"));
             }},
            {QStringLiteral("fetchAdminOrderHistory"), Role::manager,
             [](Probe &p) {
                 // An order is placed first so that the history has something to list, whatever
                 // ran before. Its answer is not needed.
                 ordersContractNewWalkIn(p, ordersContractBasket(p, kGulabJamun, 2));
                 const bj::object page = p.run(p.api().fetchAdminOrderHistory(p.token(), {kDemoGulberg, std::nullopt, std::nullopt, 0}));
                 const QList<bj::object> orders = objectsAt(page, "content");
                 p.some(orders, QStringLiteral("history"));
                 // Each one opens for editing with its number and every line back on the menu.
                 QSet<QString> menu;
                 // The menu is read for the same branch as the history and reduced to a set of
                 // ids, so each order line is a quick lookup.
                 for (const bj::object &item : p.run(p.api().fetchMenuItemsSync(p.token(), {kDemoGulberg, kPotBrand})).items)
                     menu.insert(textAt(item, "id"));
                 for (const bj::object &order : orders) {
                     const QString id = WalkInHistoryModel::orderId(order);
                     const bj::object details = p.run(p.api().fetchAdminOrderDetails(p.token(), id));
                     // The unwrapped copy serves the edit checks. The bill check further down gets
                     // the answer as it arrived.
                     const bj::object opened = ordersContractOrderOf(details);
                     // The edit header needs the number as an integer. Text that cannot be read as
                     // one leaves the header with a dash, even though the order number is present.
                     p.check(asNullableInt(opened.if_contains("orderNumber")).has_value(),
                             QStringLiteral("the edit header shows \"Order #-\" for ") + textAt(opened, "orderNumber"));
                     // Every line has to lead back to an item on sale at the counter, or it could
                     // not be rebuilt in the basket for editing.
                     for (const bj::object &line : mapList(opened.if_contains("items")))
                         p.check(menu.contains(orderItemMenuId(line)), textAt(opened, "orderNumber") + QStringLiteral(" has a line the counter's menu lacks"));
                     const QString number = textAt(order, "orderNumber");
                     p.text(number, QStringLiteral("history number of ") + id);
                     p.same(number, textAt(details, "orderNumber"), QStringLiteral("number in history and details"));
                     // The history holds a plain number, which is converted to qint64 so that both
                     // sides are compared as the same type.
                     p.same(qint64(WalkInHistoryModel::asNum(order.if_contains("total"))), OrderService::orderTotal(details),
                            number + QStringLiteral(" total in history and details"));
                     p.some(WalkInHistoryModel::itemNames(order), number + QStringLiteral(" items in history"));
                     p.check(WalkInHistoryModel::placedAt(order).has_value(), number + QStringLiteral(" has no time"));
                     // The list entry is only a summary, so the full bill is checked on the
                     // details.
                     ordersContractCheckBill(p, details);
                 }
             }},
            {QStringLiteral("createDineInOrder"), Role::manager,
             [](Probe &p) {
                 // The basket is kept because its own total is the yardstick for the stored
                 // subtotal.
                 const walkin::WalkInComposer basket = ordersContractBasket(p, kGulabJamun, 2);
                 const bj::object created = ordersContractOrderOf(ordersContractNewWalkIn(p, basket));
                 // The details are fetched again by id, so the checks see the stored order and not
                 // the answer to the create call.
                 const bj::object details = p.run(p.api().fetchAdminOrderDetails(p.token(), textAt(created, "id")));
                 const OrderReceiptData d = OrderReceiptService::fromOrder(details, QString());
                 p.same(d.subtotal, ordersContractBasketTotal(basket), QStringLiteral("subtotal against the basket"));
                 ordersContractCheckBill(p, details);
             }},
            {QStringLiteral("syncDineInOrders"), Role::manager,
             [](Probe &p) {
                 const walkin::WalkInComposer basket = ordersContractBasket(p, kGulabJamun, 1);
                 bj::object body = walkin::buildDineInOrderPayload(basket, kDemoGulberg, std::chrono::system_clock::now());
                 // This flag is the only difference from a body sent by the direct create call.
                 body["placedOffline"] = true;
                 const bj::object answer = p.run(p.api().syncDineInOrders(p.token(), {body}));
                 const QList<bj::object> results = objectsAt(answer, "results");
                 // One order went in, so exactly one result must come back. The status is then
                 // read from each result, not from the answer around them.
                 p.same(int(results.size()), 1, QStringLiteral("results"));
                 for (const bj::object &result : results)
                     p.same(textAt(result, "status"), QStringLiteral("CREATED"), QStringLiteral("result status"));
             }},
            {QStringLiteral("updateAdminOrderFromHistory"), Role::manager,
             [](Probe &p) {
                 const bj::object created = ordersContractOrderOf(ordersContractNewWalkIn(p, ordersContractBasket(p, kGulabJamun, 1)));
                 // The edit starts from a new basket of three, not from the one that was ordered.
                 // Both the id and the original order are set before the payload is built from it.
                 walkin::WalkInComposer edit = ordersContractBasket(p, kGulabJamun, 3);
                 edit.editingOrderId = textAt(created, "id");
                 edit.editingOrder = created;
                 p.run(p.api().updateAdminOrderFromHistory(p.token(), textAt(created, "id"), walkin::buildEditableOrderPayload(edit)));
                 const bj::object details = p.run(p.api().fetchAdminOrderDetails(p.token(), textAt(created, "id")));
                 // The edit replaces the lines instead of adding to them. After ordering one and
                 // editing to three, the subtotal must be three times the price, not four.
                 p.same(OrderReceiptService::fromOrder(details, QString()).subtotal, ordersContractBasketTotal(edit), QStringLiteral("subtotal after the edit"));
                 ordersContractCheckBill(p, details);
             }},
            {QStringLiteral("fetchAdminOrderDetails (walk-in edit)"), Role::manager,
             [](Probe &p) {
                 // Opening a recent walk-in order for editing: its number in the header and every
                 // line back on the counter's menu.
                 WalkInComposer basket = ordersContractBasket(p, kGulabJamun, 1);
                 // Only the lines of the second basket are taken over. Phone, notes and order type
                 // stay those of the first, which gives one order with two lines.
                 basket.cartLines += ordersContractBasket(p, kKheer, 2).cartLines;
                 const bj::object created = ordersContractOrderOf(ordersContractNewWalkIn(p, basket));
                 const bj::object details = ordersContractOrderOf(p.run(p.api().fetchAdminOrderDetails(p.token(), textAt(created, "id"))));
                 p.check(asNullableInt(details.if_contains("orderNumber")).has_value(),
                         QStringLiteral("the edit header shows \"Order #-\" for order number ") + textAt(details, "orderNumber"));
                 QStringList lines;
                 for (const bj::object &line : mapList(details.if_contains("items")))
                     lines.append(orderItemMenuId(line));
                 // Joining the ids makes one comparison cover count, content and order: the same
                 // two items the other way round would fail.
                 p.same(lines.join(u','), QStringList{kGulabJamun, kKheer}.join(u','), QStringLiteral("menu items of the lines"));
                 // The same number in the history.
                 const bj::object page = p.run(p.api().fetchAdminOrderHistory(p.token(), {kDemoGulberg, std::nullopt, std::nullopt, 0}));
                 // The page can list orders from other rows as well, so only the entry with this
                 // order's id is compared.
                 for (const bj::object &order : objectsAt(page, "content")) {
                     if (WalkInHistoryModel::orderId(order) == textAt(created, "id"))
                         p.same(textAt(order, "orderNumber"), textAt(details, "orderNumber"), QStringLiteral("number in history and details"));
                 }
             }},
            {QStringLiteral("cancelAdminOrderFromHistory"), Role::manager,
             [](Probe &p) {
                 const bj::object created = ordersContractOrderOf(ordersContractNewWalkIn(p, ordersContractBasket(p, kGulabJamun, 1)));
                 // The reason is passed along with the id. The answer holds the cancelled order,
                 // wrapped or bare, so it is unwrapped before its status is read.
                 const bj::object answer = p.run(p.api().cancelAdminOrderFromHistory(p.token(), textAt(created, "id"), QStringLiteral("Customer left")));
                 p.same(LiveOrderMaps::status(ordersContractOrderOf(answer)), QStringLiteral("CANCELLED"), QStringLiteral("status"));
             }},
            {QStringLiteral("fetchCustomerInsights"), Role::owner,
             [](Probe &p) {
                 const auto insights = CustomerOrderInsights::fromMap(p.run(p.api().fetchCustomerInsights(p.token(), ordersContractSeedOrder(3))));
                 // The result can be null when the answer is unreadable, so each check tests it
                 // before looking inside. In that case both checks report.
                 p.check(insights && insights->tenantOrders.has_value(), QStringLiteral("no order counts"));
                 p.check(insights && !insights->systemFlags.isEmpty(), QStringLiteral("no system flags"));
             }},
            {QStringLiteral("fetchCustomerAnalysis"), Role::owner,
             [](Probe &p) {
                 // The boolean goes with the kind of id: false for an order of the branches here,
                 // true for the marketplace order below. Only readability is checked, not the
                 // figures.
                 const auto analysis = CustomerOrderAnalysis::fromMap(p.run(p.api().fetchCustomerAnalysis(p.token(), false, ordersContractSeedOrder(3))));
                 p.check(analysis != nullptr, QStringLiteral("unreadable analysis"));
                 const auto marketplace = CustomerOrderAnalysis::fromMap(
                     p.run(p.api().fetchCustomerAnalysis(p.token(), true, QStringLiteral("3e7a9c01-4b2d-4c8e-9f01-500000000001"))));
                 p.check(marketplace != nullptr, QStringLiteral("unreadable marketplace analysis"));
             }},
            {QStringLiteral("fetchCustomerInsightsBatch"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> items = p.run(p.api().fetchCustomerInsightsBatch(p.token(), {ordersContractSeedOrder(1), ordersContractSeedOrder(3)}));
                 p.same(int(items.size()), 2, QStringLiteral("insights"));
                 // Each entry holds its insights under a key of its own, so the nested value is
                 // parsed instead of the whole entry.
                 for (const bj::object &item : items)
                     p.check(CustomerOrderInsights::parse(item.if_contains("customerInsights")) != nullptr, QStringLiteral("unreadable insights"));
             }},
            {QStringLiteral("upsertCustomerFlag + deleteCustomerFlag"), Role::owner,
             [](Probe &p) {
                 AdminApiService::CustomerFlagInput flag{ordersContractSeedOrder(2), QStringLiteral("Contract note"), QStringLiteral("REVIEW_REQUIRED"),
                                                         QStringLiteral("Made by the contract test.")};
                 // The id in the answer is needed twice: to find the flag among the customer's
                 // flags and to delete it at the end.
                 const QString id = textAt(p.run(p.api().upsertCustomerFlag(p.token(), flag)), "id");
                 p.text(id, QStringLiteral("flag id"));
                 bool shown = false;
                 const auto insights = CustomerOrderInsights::fromMap(p.run(p.api().fetchCustomerInsights(p.token(), ordersContractSeedOrder(2))));
                 // Null insights are replaced by an empty list, so an unreadable answer ends in
                 // the message that the flag is not shown instead of a null access.
                 for (const CustomerPrivateFlag &f : insights ? insights->flags : QList<CustomerPrivateFlag>())
                     shown = shown || f.id == id;
                 p.check(shown, QStringLiteral("the flag is not shown"));
                 // Deleted after the check, by order and flag id together, so the seeded order
                 // does not keep the note.
                 p.run(p.api().deleteCustomerFlag(p.token(), ordersContractSeedOrder(2), id));
             }},
        };
    }
};

// As the class with Q_OBJECT is defined in this .cpp, its generated .moc has to be included after
// it.
KORVELIN_TEST(OrdersContractTest)
#include "orders_contract_test.moc"
