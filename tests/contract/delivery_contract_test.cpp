/*
 * Exercises the delivery endpoints as a signed-in manager or owner and judges the answers through
 * the row helpers and models of the delivery screens. Each row of the table pairs a name and a
 * role with a lambda; inside it, p.run turns a service call into its result, and check, same, some
 * and text hold that result to an expectation. The lambdas share no variables, but they do share
 * the backend's data: fixed rider and order ids must exist there, and several rows assign, settle
 * or edit what other rows read. Rows that write therefore set up the state they need first, such
 * as assigning an order before moving it.
 */
#include "contract/contract.h"
#include "support/test_registry.h"

#include "api/maps_api_handler.h"
#include "models/branch.h"
#include "models/rider_timeline_page.h"
#include "screen_models/deliveries/cash_collections.h"
#include "screen_models/deliveries/cash_settlement.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "screen_models/deliveries/rider_fleet.h"
#include "screen_models/rider_tracking/rider_detail_model.h"
#include "services/delivery_management_service.h"
#include "services/delivery_queue_snapshot.h"
#include "services/order_service.h"
#include "widgets/eligible_rider_picker.h"

#include <QTest>
#include <QUuid>

#include <chrono>

using namespace contract;

namespace {

// Fills the last two digits of a fixed id pattern, so 1 gives an id ending in 500000000001. The
// width of 2 is a minimum: a number above 99 would make the last group 13 digits long and the
// result would no longer be a UUID.
QString deliveryContractRider(int n)
{
    return QStringLiteral("5d6e7f80-9a1b-4c2d-8e3f-5000000000%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString deliveryContractOrder(int n)
{
    // Same padding as the rider ids, with another prefix: order 6 ends in 400000000006 and order
    // 17 in 400000000017. The numbers passed in must match orders the backend holds in a state
    // that suits the calling row.
    return QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-4000000000%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Built during static initialization by a function that depends on nothing but its argument, so
// the order in which other globals are set up does not matter.
const QString kHamza = deliveryContractRider(1);
const QString kKashif = deliveryContractRider(4);
// Written out in full because this id has another prefix and last group than the pattern
// deliveryContractRider fills in.
const QString kUsman = QStringLiteral("8b3f4c5d-6e7f-4a81-8c9d-300000000004");

using DeliveryInstant = DeliveryManagementService::Instant;

// A negative offset gives a moment in the past. The cast is needed because the system clock may
// tick finer than microseconds, and chrono does not convert to a coarser unit implicitly.
DeliveryInstant deliveryContractNowPlus(std::chrono::hours offset)
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now() + offset);
}

// The total a queue card shows, in whole rupees.
qint64 deliveryContractCardTotal(const bj::object &row)
{
    // Minor units win when the row has them: a totalMinor of 125050 becomes 1250.5 and rounds to
    // 1251, since llround takes halves away from zero.
    if (const std::optional<double> minor = delivery::rows::decimal(row, {"totalMinor"}))
        return std::llround(*minor / 100);
    // These fields are already in whole rupees, so nothing is divided. A row with no readable
    // total counts as 0, which then shows up as a mismatch against the details of an order that
    // costs something.
    return std::llround(delivery::rows::decimal(row, {"total", "amount"}).value_or(0));
}

// Loads one view of the Gulberg queue. The callback captures nothing, so it stays valid however
// long the service holds on to it, and it answers true each time it is asked.
DeliveryQueueSnapshot deliveryContractQueue(Probe &p, const QString &view)
{
    return p.run(DeliveryManagementService::instance().queueSnapshot(
        kDemoGulberg, [] { return true; }, QString(), view));
}

} // namespace

// Delivery management: the queue, riders and their accounts, eligible riders, assignments and
// their history, cash and its settlement, rider figures, trails, timelines and the map session.
class DeliveryContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // Builds the table anew on each call. The lambdas capture nothing and reach the session
    // through the Probe alone, so a row can be moved or removed without touching the others, apart
    // from the backend data they change.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("deliveryQueuePage"), Role::manager,
             [](Probe &p) {
                 for (const QString &view : {QStringLiteral("UNASSIGNED"), QStringLiteral("ASSIGNED"), QStringLiteral("COMPLETED"), QStringLiteral("CANCELLED")}) {
                     const DeliveryQueueSnapshot snapshot = deliveryContractQueue(p, view);
                     // Three of the views must hold orders, otherwise the loop below would have
                     // nothing to look at and the row would pass without testing a card. Cancelled
                     // orders may be absent.
                     if (view != u"CANCELLED")
                         p.some(snapshot.orders(), view + QStringLiteral(" queue"));
                     // Counts within one view, so the limit further down starts afresh for each of
                     // the four.
                     int compared = 0;
                     for (const bj::object &row : snapshot.orders()) {
                         const QString title = delivery::rows::orderTitle(row);
                         // The title is a '#' followed by the order number, so a length of 1 means
                         // the number is missing.
                         p.check(title.size() > 1, view + QStringLiteral(" card without a number"));
                         p.check(DeliveryQueueSnapshot::placedAt(row).has_value(), title + QStringLiteral(" has no time"));
                         // "Rider" is the placeholder that gives away a row without a rider's
                         // name. Unassigned and cancelled orders are left out because they need
                         // not have a rider.
                         if (view == u"ASSIGNED" || view == u"COMPLETED")
                             p.check(delivery::rows::riderName(row) != u"Rider", title + QStringLiteral(" shows no rider"));
                         // Fetching details costs one request per card, so the first four cards of
                         // a view are compared and the rest get just the checks above. Over four
                         // views that is at most 16 requests.
                         if (compared++ < 4) {
                             const bj::object details = p.run(p.api().fetchAdminOrderDetails(p.token(), DeliveryQueueSnapshot::orderId(row)));
                             p.same(QString(u'#' + textAt(details, "orderNumber")), title, QStringLiteral("number on the card and in the details"));
                             // Both sides are whole rupees, so this catches a card and a details
                             // page that read different fields or round differently.
                             p.same(deliveryContractCardTotal(row), OrderService::orderTotal(details), title + QStringLiteral(" total"));
                         }
                     }
                 }
             }},
            {QStringLiteral("listRidersPage + riderStatsListPage"), Role::manager,
             [](Probe &p) {
                 DeliveryManagementService &service = DeliveryManagementService::instance();
                 const AdminDataPage directory = p.run(service.listRidersPage(true, kDemoGulberg));
                 const AdminDataPage stats = p.run(service.riderStatsListPage(kDemoGulberg, 0));
                 p.some(directory.items, QStringLiteral("riders"));
                 p.some(stats.items, QStringLiteral("rider figures"));
                 // The rider rows are matched against these branches to get readable names, so the
                 // list has to be complete before the loop starts.
                 QList<Branch> branches;
                 for (const bj::object &map : p.run(p.api().fetchAccessibleBranches(p.token())))
                     branches.append(Branch::fromApi(map));
                 // The first list is empty, so the merged rows come from the figures and the
                 // directory alone. Checking the merged row rather than either source also tests
                 // that the two answers fit together.
                 for (const bj::object &row : delivery::fleet::mergeDirectoryRows({}, stats.items, directory.items)) {
                     const QString name = delivery::rows::riderName(row);
                     p.check(name != u"Rider", QStringLiteral("a rider without a name"));
                     p.text(delivery::fleet::riderId(row), name + QStringLiteral(" id"));
                     p.text(delivery::fleet::branchNames(row, branches), name + QStringLiteral(" branches"));
                     p.text(delivery::fleet::statusPill(row).label, name + QStringLiteral(" status"));
                 }
             }},
            {QStringLiteral("cashCollectionsPage"), Role::manager,
             [](Probe &p) {
                 DeliveryManagementService &service = DeliveryManagementService::instance();
                 const AdminDataPage pending = p.run(service.cashCollectionsPage(kDemoGulberg, QStringLiteral("ALL"), QStringLiteral("PENDING")));
                 p.some(pending.items, QStringLiteral("pending cash"));
                 for (const bj::object &row : pending.items) {
                     const QString rider = delivery::cash::riderName(row);
                     p.check(rider != u"Rider", QStringLiteral("a balance without a rider name"));
                     qint64 sum = 0;
                     for (const CashSettlementOrder &order : CashSettlementOrder::fromRow(row))
                         sum += order.codAmountMinor();
                     // A balance must equal the sum of the orders listed under it. Both are in
                     // minor units, so no rounding is involved: orders of 150000 and 85000 have to
                     // appear as 235000.
                     p.same(delivery::cash::amountMinor(row), sum, rider + QStringLiteral(" balance against its orders"));
                 }
                 const AdminDataPage settled = p.run(service.cashCollectionsPage(kDemoGulberg, QStringLiteral("ALL"), QStringLiteral("SETTLED")));
                 p.some(settled.items, QStringLiteral("settled cash"));
                 // Settled rows are held to a positive amount alone; their orders are not added up
                 // again.
                 for (const bj::object &row : settled.items)
                     p.check(delivery::cash::amountMinor(row) > 0, QStringLiteral("a settlement without an amount"));
             }},
            {QStringLiteral("settleCashCollection"), Role::manager,
             [](Probe &p) {
                 DeliveryManagementService &service = DeliveryManagementService::instance();
                 // Reads the pending balances afresh, so the amount and order ids sent below
                 // describe what the backend holds at this moment.
                 const AdminDataPage pending = p.run(service.cashCollectionsPage(kDemoGulberg, QStringLiteral("ALL"), QStringLiteral("PENDING")));
                 p.some(pending.items, QStringLiteral("pending cash"));
                 // Taking first() from an empty list is undefined, so the row has to stop here
                 // after the missing data has been noted.
                 if (pending.items.isEmpty())
                     return;
                 // A reference into pending, which lives to the end of the lambda and is not
                 // modified, so it stays valid across the settlement call.
                 const bj::object &row = pending.items.first();
                 const QList<CashSettlementOrder> orders = CashSettlementOrder::fromRow(row);
                 QStringList ids;
                 qint64 amount = 0;
                 // Ids and amount are gathered in the same pass, so the sum sent is exactly that
                 // of the orders named with it. Adding an order to one and not the other would
                 // send a request that contradicts itself.
                 for (const CashSettlementOrder &order : orders) {
                     ids.append(order.orderId());
                     amount += order.codAmountMinor();
                 }
                 const QString riderId = delivery::rows::text(row, {"riderId"});
                 const bj::object receipt = p.run(service.settleCashCollection(amount, kDemoGulberg, QStringLiteral("Contract"), ids, riderId));
                 p.check(!receipt.empty(), QStringLiteral("no receipt"));
             }},
            {QStringLiteral("liveRiderMap"), Role::manager,
             [](Probe &p) {
                 const QList<bj::object> rows = p.run(DeliveryManagementService::instance().liveMap(kDemoGulberg));
                 p.some(rows, QStringLiteral("live riders"));
                 // A rider without coordinates could not be drawn on the map, so each row listed
                 // here needs a position.
                 for (const bj::object &row : rows)
                     p.check(delivery::rows::latLng(row).has_value(), delivery::rows::riderName(row) + QStringLiteral(" has no position"));
             }},
            {QStringLiteral("eligibleDeliveryRiders"), Role::manager,
             [](Probe &p) {
                 const QList<bj::object> rows = p.run(DeliveryManagementService::instance().eligibleRiders(kDemoGulberg, deliveryContractOrder(6)));
                 p.some(rows, QStringLiteral("riders"));
                 // Counted apart from the list's size, because a list full of unavailable riders
                 // is not empty and yet leaves nobody to choose.
                 int selectable = 0;
                 for (const bj::object &row : rows) {
                     const EligibleRiderChoice choice = EligibleRiderChoice::fromMap(row);
                     p.check(choice.fullName != u"Rider", QStringLiteral("a rider without a name"));
                     // The two branches are the picker's contract: a rider who can be chosen must
                     // not be offline, and one who cannot must come with a reason to show.
                     if (choice.selectable()) {
                         ++selectable;
                         p.check(choice.statusLabel != u"Offline", choice.fullName + QStringLiteral(" is offered while offline"));
                     } else {
                         p.text(choice.ineligibleReason, choice.fullName + QStringLiteral(" unavailable without a reason"));
                     }
                 }
                 p.check(selectable > 0, QStringLiteral("no rider can be chosen"));
             }},
            {QStringLiteral("getRider"), Role::manager,
             [](Probe &p) {
                 const bj::object rider = p.run(DeliveryManagementService::instance().getRider(kHamza));
                 p.same(delivery::rows::riderName(rider), QStringLiteral("Hamza Qureshi"), QStringLiteral("name"));
                 p.text(delivery::rows::text(rider, {"phone", "phoneNumber"}), QStringLiteral("phone"));
                 // Either key will do, and its presence is all that is tested: an empty branch
                 // list passes.
                 p.check(rider.contains("branchIds") || rider.contains("branches"), QStringLiteral("no branches"));
             }},
            {QStringLiteral("createRider + updateRider + assignRiderBranches + deactivateRider"), Role::owner,
             [](Probe &p) {
                 DeliveryManagementService &service = DeliveryManagementService::instance();
                 // Id128 prints 32 hex digits without braces or hyphens, and the first six make a
                 // name like contract-3fa85f. Repeated runs against the same data thus do not
                 // collide on the username.
                 const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(6);
                 bj::object body{{"fullName", "Contract Rider"},
                                 {"phone", "+923001112200"},
                                 {"username", QString(QStringLiteral("contract-") + tag).toStdString()},
                                 {"vehicleType", "MOTORBIKE"},
                                 {"vehicleNumber", "LEA-1234"},
                                 {"fixedCommissionMinor", 5000},
                                 {"distanceCommissionMinorPerKm", 1000},
                                 {"dailySalaryMinor", 0},
                                 {"password", "contract-password"},
                                 {"branchIds", bj::array{bj::value(jstr(kDemoClifton))}}};
                 const bj::object created = p.run(service.createRider(body));
                 // The id from this answer drives the three calls that follow, and either key is
                 // accepted for it.
                 const QString id = delivery::rows::text(created, {"riderId", "id"});
                 p.text(id, QStringLiteral("new rider id"));
                 // Sends the one changed field and no others, so this also tests that a partial
                 // body is accepted.
                 const bj::object updated = p.run(service.updateRider(id, bj::object{{"vehicleNumber", "LEA-4321"}}));
                 p.same(delivery::rows::text(updated, {"vehicleNumber"}), QStringLiteral("LEA-4321"), QStringLiteral("vehicle number"));
                 // Names the same branch the rider was created with, so the call is exercised
                 // without changing where the rider works.
                 p.run(service.assignRiderBranches({kDemoClifton}, id));
                 // Comes last because the calls before it work on an active rider, and it keeps
                 // the invented one from staying in service.
                 p.run(service.deactivateRider(id));
             }},
            {QStringLiteral("assignDeliveries"), Role::manager,
             [](Probe &p) {
                 // The call takes a list of orders and is given one; the answer's content is not
                 // examined beyond being non-empty.
                 const bj::object answer = p.run(DeliveryManagementService::instance().assignDeliveries({deliveryContractOrder(17)}, kKashif));
                 p.check(!answer.empty(), QStringLiteral("empty answer"));
             }},
            {QStringLiteral("reassignDeliveryOrder + deliveryAssignmentHistory"), Role::owner,
             [](Probe &p) {
                 DeliveryManagementService &service = DeliveryManagementService::instance();
                 const QString order = deliveryContractOrder(6);
                 // Gives the order a rider first, since a reassignment needs one to take it from.
                 // Two different riders are used so that the second call is a real change.
                 p.run(service.assignDeliveries({order}, kUsman));
                 p.run(service.reassignOrder(order, QStringLiteral("Contract"), kHamza));
                 const QList<bj::object> history = p.run(service.history(order));
                 // The assignment and the move account for two events. More are allowed, because
                 // the order may already have a history.
                 p.check(history.size() >= 2, QStringLiteral("%1 history events").arg(history.size()));
                 for (const bj::object &event : history)
                     p.text(delivery::rows::text(event, {"newStatus", "status", "action"}), QStringLiteral("event without a status"));
             }},
            {QStringLiteral("unassignDeliveryOrder"), Role::owner,
             [](Probe &p) {
                 DeliveryManagementService &service = DeliveryManagementService::instance();
                 const QString order = deliveryContractOrder(23);
                 // Creates the assignment that the next line removes, so the row does not depend
                 // on the order having a rider beforehand.
                 p.run(service.assignDeliveries({order}, deliveryContractRider(6)));
                 p.run(service.unassignOrder(order, QStringLiteral("Contract")));
             }},
            {QStringLiteral("riderStats"), Role::manager,
             [](Probe &p) {
                 DeliveryManagementService &service = DeliveryManagementService::instance();
                 // Gathered over both ranges and tested after the loop: one shift on either day is
                 // enough, while a day without any is no failure by itself.
                 bool shifts = false;
                 for (const QString &range : {QStringLiteral("TODAY"), QStringLiteral("YESTERDAY")}) {
                     const bj::object stats = p.run(service.riderStats(kDemoGulberg, std::nullopt, range, kHamza, std::nullopt));
                     p.same(rider_detail::text(stats, {"riderName"}), QStringLiteral("Hamza Qureshi"), range + QStringLiteral(" rider name"));
                     // Hamza holds an order: his day reads as the fleet and the picker list him.
                     p.same(rider_detail::text(stats, {"status"}), QStringLiteral("ON_DELIVERY"), range + QStringLiteral(" rider status"));
                     shifts = shifts || !rider_detail::maps(stats.if_contains("shiftSessions")).isEmpty();
                 }
                 p.check(shifts, QStringLiteral("no shift on either day"));
             }},
            {QStringLiteral("riderRouteTrail"), Role::manager,
             [](Probe &p) {
                 // The window runs from 48 hours ago to an hour ahead, so a point recorded this
                 // moment, or stamped by a clock running slightly fast, still falls inside it.
                 const QList<bj::object> trail = p.run(DeliveryManagementService::instance().routeTrail(
                     deliveryContractNowPlus(std::chrono::hours(-48)), kHamza, deliveryContractNowPlus(std::chrono::hours(1))));
                 p.check(!rider_detail::orderRoute(trail).points.isEmpty(), QStringLiteral("no trail point"));
             }},
            {QStringLiteral("riderTimeline"), Role::manager,
             [](Probe &p) {
                 const RiderTimelinePage page = p.run(DeliveryManagementService::instance().timeline(
                     std::nullopt, deliveryContractNowPlus(std::chrono::hours(-48)), kHamza, QStringLiteral("desc"),
                     deliveryContractNowPlus(std::chrono::hours(1)), {}, kDemoGulberg));
                 // Passes from six events upwards. Newest-first order is requested, but the
                 // sequence of the entries is not verified.
                 p.check(page.entries().size() > 5, QStringLiteral("%1 timeline events").arg(page.entries().size()));
                 for (const RiderTimelineEntry &entry : page.entries()) {
                     p.text(entry.type, QStringLiteral("event type"));
                     p.check(entry.occurredAt.isValid(), entry.type + QStringLiteral(" without a time"));
                 }
             }},
            {QStringLiteral("createInteractiveSession (maps)"), Role::manager,
             [](Probe &p) {
                 const AdminInteractiveMapSession session
                     = p.run(MapsApiHandler::instance().createInteractiveSession(p.token(), kDemoTenant, 31.52, 74.35, 13));
                 p.text(session.sessionId, QStringLiteral("session id"));
                 p.check(session.mapUrl.isValid() && !session.mapUrl.isEmpty(), QStringLiteral("no map address"));
                 // Qt compares the instants whatever time zone each value carries. The result does
                 // depend on the local clock roughly agreeing with the server's.
                 p.check(session.expiresAt > QDateTime::currentDateTimeUtc(), QStringLiteral("expired at once"));
             }},
        };
    }
};

// The generated .moc file has to be included after the class: Q_OBJECT in a .cpp declares members
// whose definitions are in that file, and linking fails without them.
KORVELIN_TEST(DeliveryContractTest)
#include "delivery_contract_test.moc"
