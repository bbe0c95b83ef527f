/*
 * Exercises the marketplace through its services and the API client, checking both that replies
 * parse and that the money in them adds up. Rows get parsed models from p.run and pass orders to
 * shared helpers, which walk from the order to its brands, branch orders and item lines. The rows
 * refer to fixed demo records: orders built from a number, one home section and known brands, in
 * the states the checks expect. Some rows change those records, and a few use the same order or
 * section, so the starting state matters when a row is edited. Rows that create a section or
 * reorder the sections undo it at their end.
 */
#include "contract/contract.h"
#include "support/test_registry.h"

#include "models/admin_marketplace_order.h"
#include "models/marketplace_default_sections.h"
#include "models/marketplace_delivery_assignment.h"
#include "models/marketplace_home_section.h"
#include "models/marketplace_visibility_settings.h"
#include "models/section_brand_order.h"
#include "services/marketplace_delivery_service.h"
#include "services/marketplace_home_sections_service.h"
#include "services/marketplace_order_monitoring_service.h"
#include "services/order_service.h"
#include "widgets/eligible_rider_picker.h"

#include <QTest>

using namespace contract;

namespace {

// Builds a demo order's id by putting the number, padded to two digits, into both places marked
// %1. For 1 the id starts with 3e7a9c01 and ends with 500000000001. Numbers must stay between 0
// and 99, since a third digit would lengthen two groups of the id.
QString marketplaceContractOrder(int n)
{
    return QStringLiteral("3e7a9c%1-4b2d-4c8e-9f01-5000000000%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The home section that the single-section, brand list and brand order rows all use. They expect
// it to be titled "Dinner tonight" and to have the Lantern brand first, so another id here needs
// those checks changed too.
const QString kDinnerTonight = QStringLiteral("4b7e1a20-3c5d-4f6e-9a8b-700000000001");

// A bill as the marketplace pages show it: subtotal, discount, delivery and the total they add
// up to.
void marketplaceContractCheckBill(Probe &p, const MarketplaceMonitoringBill &bill, const QString &what)
{
    // The discount is a positive amount that is taken off. A subtotal of 1000, a discount of 100
    // and a delivery fee of 150 must come to 1050.
    const double sum = bill.subtotal - bill.discount + bill.deliveryFee;
    // Amounts are doubles, so they are compared with a margin. A difference of 0.4 passes and one
    // of 0.5 fails.
    p.check(std::abs(sum - bill.total) < 0.5,
            QStringLiteral("%1: subtotal %2 − discount %3 + delivery %4 ≠ total %5").arg(what).arg(bill.subtotal).arg(bill.discount).arg(bill.deliveryFee).arg(bill.total));
}

// The order, each brand and each branch order add up, and the parts add up to the whole.
void marketplaceContractCheckOrder(Probe &p, const AdminMarketplaceOrder &order)
{
    // The first eight characters of the id, in capitals, start every message, so demo order 1 is
    // reported as "Order 3E7A9C01".
    const QString title = QStringLiteral("Order ") + order.id.left(8).toUpper();
    p.some(order.brands, title + QStringLiteral(" brands"));
    marketplaceContractCheckBill(p, order.bill, title);
    double brandTotals = 0;
    for (const MarketplaceMonitoringBrand &brand : order.brands) {
        const QString name = title + u' ' + brand.brandName;
        // The text "Brand" is taken to mean that no name was read, so a brand really called that
        // would be reported too. "Branch" is treated the same way for branch orders.
        p.check(brand.brandName != u"Brand", title + QStringLiteral(" has a brand without a name"));
        marketplaceContractCheckBill(p, brand.bill, name);
        // Adds the total the brand states, not one recomputed from its parts. A wrong sum inside
        // the brand's own bill is therefore reported by the bill check and not mixed into this
        // one.
        brandTotals += brand.bill.total;
        // Starts again at zero for each brand, because the branch orders are compared with their
        // own brand and not with the whole order.
        double branchTotals = 0;
        for (const MarketplaceMonitoringFulfillment &part : brand.fulfillments) {
            const QString partName = name + QStringLiteral(" #") + QString::number(part.orderNumber);
            p.check(part.branchName != u"Branch", name + QStringLiteral(" has a branch order without a branch name"));
            p.check(part.orderNumber > 0, name + QStringLiteral(" has a branch order without a number"));
            marketplaceContractCheckBill(p, part.bill, partName);
            branchTotals += part.bill.total;
            // The item lines are held against the subtotal, which is the amount before discount
            // and delivery. Lines of 300 and 450 need a subtotal of 750 whatever the branch
            // order's total is.
            double lines = 0;
            for (const MarketplaceMonitoringItem &item : part.items)
                lines += item.lineTotal;
            p.some(part.items, partName + QStringLiteral(" items"));
            p.check(std::abs(lines - part.bill.subtotal) < 0.5,
                    QStringLiteral("%1: lines %2 ≠ subtotal %3").arg(partName).arg(lines).arg(part.bill.subtotal));
        }
        // Two branch orders of 700 and 500 need a brand total of 1200. A brand with no branch
        // orders sums to zero, so it fails here unless its total is zero as well.
        p.check(std::abs(branchTotals - brand.bill.total) < 0.5, name + QStringLiteral(": branch orders do not add up to the brand"));
    }
    // The same rule one level up: the totals of all brands, delivery and discount already
    // included, must give the order's total.
    p.check(std::abs(brandTotals - order.bill.total) < 0.5, title + QStringLiteral(": brands do not add up to the order"));
}

// Joins the pages of the list into one. Reading stops at the last page, at an empty page or after
// 20 pages, so a wrong page count cannot keep the loop going.
QList<AdminMarketplaceOrder> marketplaceContractAllOrders(Probe &p)
{
    QList<AdminMarketplaceOrder> all;
    for (int page = 0; page < 20; ++page) {
        const AdminMarketplaceOrderPage listed = p.run(MarketplaceOrderMonitoringService::instance().list(std::nullopt, page, std::nullopt));
        all += listed.orders;
        // Pages count from zero, so with three pages the loop ends after page 2, when 2 + 1
        // reaches 3. The orders were added before this test, so the last page is kept.
        if (listed.orders.isEmpty() || page + 1 >= listed.totalPages)
            break;
    }
    return all;
}

} // namespace

// Marketplace orders (list, details, acceptance, whole-order steps, delivery), the home page's
// sections, default sections, section brand order and branch visibility.
class MarketplaceContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // Every row names its role, and that decides what is expected: the owner gets orders in the
    // TENANT scope, while the manager row expects ASSIGNED.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("fetchMarketplaceOrders"), Role::owner,
             [](Probe &p) {
                 const QList<AdminMarketplaceOrder> orders = marketplaceContractAllOrders(p);
                 // The demo data must hold at least 50 marketplace orders. The count found becomes
                 // the message when there are fewer.
                 p.check(orders.size() >= 50, QStringLiteral("%1 marketplace orders").arg(orders.size()));
                 QHash<QString, QString> titles;
                 for (const AdminMarketplaceOrder &order : orders) {
                     // The card's title: the first eight characters of the id.
                     const QString title = order.id.left(8).toUpper();
                     // Looks the title up before adding it, otherwise each order would collide
                     // with itself. Two ids that share their first eight characters fail here, and
                     // so does one order that turns up on two pages.
                     p.check(!titles.contains(title), QStringLiteral("two orders titled \"Order %1\"").arg(title));
                     titles.insert(title, order.id);
                     p.same(order.scope, QStringLiteral("TENANT"), QStringLiteral("scope"));
                     p.check(order.createdAt.isValid(), title + QStringLiteral(" has no time"));
                     marketplaceContractCheckOrder(p, order);
                 }
             }},
            {QStringLiteral("fetchMarketplaceOrder"), Role::owner,
             [](Probe &p) {
                 // The branch orders read the same on the marketplace page and in their details.
                 for (int n = 1; n <= 12; ++n) {
                     // The details are read anew for orders 1 to 12 and go through the same sums
                     // as the list, so both sources must satisfy the same rules.
                     const AdminMarketplaceOrder order = p.run(MarketplaceOrderMonitoringService::instance().details(marketplaceContractOrder(n)));
                     marketplaceContractCheckOrder(p, order);
                     for (const MarketplaceMonitoringBrand &brand : order.brands) {
                         for (const MarketplaceMonitoringFulfillment &part : brand.fulfillments) {
                             // Each branch order is fetched a second time through the ordinary
                             // order details, using its own orderId and not the marketplace
                             // order's id.
                             const bj::object details = p.run(p.api().fetchAdminOrderDetails(p.token(), part.orderId));
                             const QString number = textAt(details, "orderNumber");
                             // Only the end of the text is compared, because the details may put
                             // other characters in front of the digits. A number written as X-1042
                             // matches branch order 1042.
                             p.check(number.endsWith(QString::number(part.orderNumber)),
                                     QStringLiteral("branch order %1 is #%2 on the marketplace page").arg(number).arg(part.orderNumber));
                             // Both sides are put in capitals, so a difference in case alone does
                             // not count.
                             p.same(textAt(details, "status").toUpper(), part.status.toUpper(), number + QStringLiteral(" status"));
                             // The details' total is compared as a whole number, so the
                             // marketplace total is rounded first: 1249.6 becomes 1250. The cast
                             // gives both arguments the same type.
                             p.same(OrderService::orderTotal(details), qint64(std::llround(part.bill.total)), number + QStringLiteral(" total"));
                         }
                     }
                 }
             }},
            {QStringLiteral("fetchMarketplaceOrder (assigned part)"), Role::manager,
             [](Probe &p) {
                 // Order 1 is also read by the owner row above. Here the manager must get a single
                 // brand, and the sums are checked again, so the order's bill has to match the
                 // part the manager sees and not the full order.
                 const AdminMarketplaceOrder order = p.run(MarketplaceOrderMonitoringService::instance().details(marketplaceContractOrder(1)));
                 p.same(order.scope, QStringLiteral("ASSIGNED"), QStringLiteral("scope"));
                 p.same(int(order.brands.size()), 1, QStringLiteral("brands the manager sees"));
                 marketplaceContractCheckOrder(p, order);
             }},
            {QStringLiteral("acceptMarketplaceBrands"), Role::owner,
             [](Probe &p) {
                 // The brand must come back as newly accepted and no other may still be pending.
                 // Order 2 therefore has to start with the Lantern brand as its one pending brand.
                 const MarketplaceBrandAcceptance answer
                     = p.run(MarketplaceOrderMonitoringService::instance().acceptBrands(marketplaceContractOrder(2), {kLanternBrand}));
                 p.same(answer.newlyAcceptedBrandIds, QStringList{kLanternBrand}, QStringLiteral("accepted brands"));
                 p.check(answer.order.pendingBrands().isEmpty(), QStringLiteral("brands still pending"));
             }},
            {QStringLiteral("updateMarketplaceOrderStatus"), Role::owner,
             [](Probe &p) {
                 const AdminMarketplaceOrder before = p.run(MarketplaceOrderMonitoringService::instance().details(marketplaceContractOrder(6)));
                 // The next step is optional, so the expected text is wrapped in an optional as
                 // well. An order with no next step then counts as different.
                 p.same(before.nextDeliveryAction(), std::optional<QString>(QStringLiteral("DISPATCH")), QStringLiteral("next step"));
                 // Moves order 6 on by one step, after which the offered action must change from
                 // DISPATCH to MARK_DELIVERED. The row does not move it back, and the row that
                 // withdraws a rider also uses order 6.
                 const AdminMarketplaceOrder after
                     = p.run(MarketplaceOrderMonitoringService::instance().updateStatus(marketplaceContractOrder(6), QStringLiteral("DISPATCH")));
                 p.same(after.nextDeliveryAction(), std::optional<QString>(QStringLiteral("MARK_DELIVERED")), QStringLiteral("next step after"));
             }},
            {QStringLiteral("fetchMarketplaceEligibleRiders"), Role::owner,
             [](Probe &p) {
                 // What the board's rider picker offers for a ready marketplace order.
                 const QList<bj::object> rows = p.run(p.api().fetchMarketplaceEligibleRiders(p.token(), marketplaceContractOrder(10)));
                 p.some(rows, QStringLiteral("riders"));
                 int selectable = 0;
                 for (const bj::object &row : rows) {
                     // The same reply row is parsed twice, once as the picker's choice and once as
                     // the rider model further down, so both readers are tested on the same data.
                     const EligibleRiderChoice choice = EligibleRiderChoice::fromMap(row);
                     p.check(choice.fullName != u"Rider", QStringLiteral("a rider without a name"));
                     // Riders who cannot be chosen are allowed in the list, and only the
                     // selectable ones are held to the rule that they are not offline.
                     if (choice.selectable()) {
                         ++selectable;
                         p.check(choice.statusLabel != u"Offline", choice.fullName + QStringLiteral(" is offered while offline"));
                     }
                     const MarketplaceEligibleRider rider = MarketplaceEligibleRider::fromMap(row);
                     p.text(rider.status, rider.fullName + QStringLiteral(" status"));
                 }
                 // A list in which nobody can be chosen would pass every check above, so the count
                 // is tested separately.
                 p.check(selectable > 0, QStringLiteral("no rider can be chosen"));
             }},
            {QStringLiteral("assignMarketplaceDelivery + fetchMarketplaceDeliveryAssignment"), Role::owner,
             [](Probe &p) {
                 MarketplaceDeliveryService &service = MarketplaceDeliveryService::instance();
                 QString riderId;
                 for (const bj::object &row : p.run(p.api().fetchMarketplaceEligibleRiders(p.token(), marketplaceContractOrder(10)))) {
                     const EligibleRiderChoice choice = EligibleRiderChoice::fromMap(row);
                     // Keeps the first match, since later riders are skipped once riderId is set.
                     // Being selectable is not enough here: the label must also read "Available".
                     if (riderId.isEmpty() && choice.selectable() && choice.statusLabel == u"Available")
                         riderId = choice.riderId;
                 }
                 // When no rider matched, riderId is still empty, and this check shows it before
                 // the assignment is judged.
                 p.text(riderId, QStringLiteral("an available rider"));
                 const MarketplaceDeliveryAssignment assigned = p.run(service.assign(marketplaceContractOrder(10), riderId, QStringLiteral("Contract")));
                 p.same(assigned.riderId, riderId, QStringLiteral("rider"));
                 // Reads the assignment back with a separate request, so the checks below rest on
                 // what the backend kept and not on the reply to the write.
                 const std::optional<MarketplaceDeliveryAssignment> read = p.run(service.assignment(marketplaceContractOrder(10)));
                 p.check(read.has_value(), QStringLiteral("no assignment read back"));
                 // An order may have no assignment, so the value is opened only when there is one.
                 // Its absence has been reported by the check above.
                 if (read) {
                     p.text(read->riderName, QStringLiteral("rider name"));
                     p.some(read->pickups, QStringLiteral("pickups"));
                     p.check(read->totalMinor > 0, QStringLiteral("no total"));
                     for (const MarketplaceDeliveryPickup &pickup : read->pickups) {
                         p.text(pickup.brandName, QStringLiteral("pickup brand"));
                         p.text(pickup.branchName, QStringLiteral("pickup branch"));
                     }
                 }
             }},
            {QStringLiteral("unassignMarketplaceDelivery"), Role::owner,
             [](Probe &p) {
                 MarketplaceDeliveryService &service = MarketplaceDeliveryService::instance();
                 QString riderId;
                 for (const bj::object &row : p.run(p.api().fetchMarketplaceEligibleRiders(p.token(), marketplaceContractOrder(6)))) {
                     const EligibleRiderChoice choice = EligibleRiderChoice::fromMap(row);
                     // Takes the first selectable rider whatever the status label says, which is
                     // wider than the choice in the assignment row.
                     if (riderId.isEmpty() && choice.selectable())
                         riderId = choice.riderId;
                 }
                 // The rider is assigned first so that there is an assignment to withdraw. The
                 // reason text is given to the withdrawal only.
                 p.run(service.assign(marketplaceContractOrder(6), riderId));
                 const MarketplaceDeliveryAssignment withdrawn = p.run(service.unassign(marketplaceContractOrder(6), QStringLiteral("Contract")));
                 p.text(withdrawn.status, QStringLiteral("status"));
             }},
            {QStringLiteral("fetchMarketplaceHomeSections"), Role::owner,
             [](Probe &p) {
                 const QList<MarketplaceHomeSection> sections = p.run(MarketplaceHomeSectionsService().list());
                 // Expects exactly three sections, so a section left behind by another row would
                 // make this one fail.
                 p.same(int(sections.size()), 3, QStringLiteral("sections"));
                 for (const MarketplaceHomeSection &section : sections) {
                     p.text(section.title, QStringLiteral("section title"));
                     p.some(section.businessTypes, section.title + QStringLiteral(" business types"));
                 }
             }},
            {QStringLiteral("fetchMarketplaceHomeSection"), Role::owner,
             [](Probe &p) {
                 const MarketplaceHomeSection section = p.run(MarketplaceHomeSectionsService().get(kDinnerTonight));
                 p.same(section.title, QStringLiteral("Dinner tonight"), QStringLiteral("title"));
                 p.check(section.isActive, QStringLiteral("inactive"));
             }},
            {QStringLiteral("saveMarketplaceHomeSection + deleteMarketplaceHomeSection"), Role::owner,
             [](Probe &p) {
                 MarketplaceHomeSectionsService service;
                 MarketplaceHomeSection draft;
                 draft.title = QStringLiteral("Contract picks");
                 draft.businessTypes = {QStringLiteral("RESTAURANT")};
                 // std::nullopt in place of an id means a new section. The second save passes the
                 // id from this reply and so changes the section that was just made.
                 const MarketplaceHomeSection created = p.run(service.save(std::nullopt, draft.saveBody(true)));
                 p.text(created.id, QStringLiteral("new section id"));
                 // The body is built from the created section and not from the draft, with false
                 // in place of true, and the reply must then say the section is inactive.
                 const MarketplaceHomeSection hidden = p.run(service.save(created.id, created.saveBody(false)));
                 p.check(!hidden.isActive, QStringLiteral("still visible"));
                 // Takes the section away again, which keeps the count of three that the list row
                 // expects.
                 p.run(service.deleteSection(created.id));
             }},
            {QStringLiteral("reorderMarketplaceHomeSections"), Role::owner,
             [](Probe &p) {
                 MarketplaceHomeSectionsService service;
                 QStringList ids;
                 for (const MarketplaceHomeSection &section : p.run(service.list()))
                     ids.append(section.id);
                 // Makes a new list from the reverse iterators, so A, B, C becomes C, B, A while
                 // ids keeps the original order for the last step.
                 QStringList reversed(ids.rbegin(), ids.rend());
                 QStringList after;
                 // The reply to the reorder is itself the list of sections, so the new order is
                 // read from it without another request.
                 for (const MarketplaceHomeSection &section : p.run(service.reorder(reversed)))
                     after.append(section.id);
                 p.same(after, reversed, QStringLiteral("order"));
                 // Puts the sections back in the order they were found in.
                 p.run(service.reorder(ids));
             }},
            {QStringLiteral("fetchMarketplaceDefaultSections"), Role::owner,
             [](Probe &p) {
                 const MarketplaceDefaultSettings defaults = p.run(MarketplaceHomeSectionsService().defaults());
                 p.same(int(defaults.sections.size()), 4, QStringLiteral("default sections"));
                 for (const MarketplaceDefaultSection &section : defaults.sections)
                     p.text(section.title, section.code() + QStringLiteral(" title"));
             }},
            {QStringLiteral("saveMarketplaceDefaultSections"), Role::owner,
             [](Probe &p) {
                 // Only the top section is sent, yet the reply must still hold all four default
                 // sections. An update therefore names just the sections to change and does not
                 // replace the set.
                 MarketplaceDefaultSectionUpdate update;
                 update.type = MarketplaceDefaultSectionType::top;
                 update.isActive = true;
                 update.title = QStringLiteral("Top picks");
                 update.brandLimit = 10;
                 const MarketplaceDefaultSettings saved = p.run(MarketplaceHomeSectionsService().saveDefaults({update}));
                 p.same(int(saved.sections.size()), 4, QStringLiteral("default sections"));
             }},
            {QStringLiteral("fetchSectionBrands"), Role::owner,
             [](Probe &p) {
                 const SectionBrandOrder order = p.run(MarketplaceHomeSectionsService().brands(kDinnerTonight, std::nullopt));
                 // The section must start with a custom brand order, which the reset row further
                 // down removes. This row needs to see the section before that reset, or with its
                 // order set up again.
                 p.check(order.hasCustomOrder, QStringLiteral("custom order not read"));
                 p.text(order.updatedAt, QStringLiteral("version"));
                 p.check(order.brands.size() >= 2, QStringLiteral("brands"));
                 // first() must not be called on an empty list, so an empty string stands in and
                 // the comparison fails with a message instead.
                 p.same(order.brands.isEmpty() ? QString() : order.brands.first().brand.id(), kLanternBrand, QStringLiteral("first brand"));
                 for (const SectionBrandEntry &entry : order.brands)
                     p.text(entry.brand.name(), QStringLiteral("brand name"));
             }},
            {QStringLiteral("saveSectionBrandOrder + resetSectionBrandOrder"), Role::owner,
             [](Probe &p) {
                 MarketplaceHomeSectionsService service;
                 const SectionBrandOrder order = p.run(service.brands(kDinnerTonight, std::nullopt));
                 QStringList ids;
                 for (const SectionBrandEntry &entry : order.brands)
                     ids.append(entry.brand.id());
                 // Saves the brands in the order they were just read, so the sequence itself does
                 // not change. The whole order object is passed along with the ids, so it has to
                 // come from a fresh read.
                 const SectionBrandOrder saved = p.run(service.saveBrandOrder(order, ids));
                 p.check(saved.hasCustomOrder, QStringLiteral("custom order not kept"));
                 // The reset comes after the save, so there is a custom order to remove, and the
                 // flag must then be false. The custom order is not saved again afterwards.
                 const SectionBrandOrder reset = p.run(service.resetBrandOrder(kDinnerTonight));
                 p.check(!reset.hasCustomOrder, QStringLiteral("still a custom order"));
             }},
            {QStringLiteral("fetchMarketplaceVisibility + saveMarketplaceVisibility"), Role::owner,
             [](Probe &p) {
                 const MarketplaceVisibilitySettings settings = p.run(p.api().fetchMarketplaceVisibility(p.token()));
                 p.same(settings.radiusDisplayMode, QStringLiteral("ALL_BRANCHES"), QStringLiteral("mode"));
                 p.check(settings.showTooFarBranches, QStringLiteral("too-far branches hidden"));
                 // Writes back the settings just read, so the save is exercised without a change.
                 // The mode in the reply is compared with the one read and not with fixed text.
                 const MarketplaceVisibilitySettings saved = p.run(p.api().saveMarketplaceVisibility(p.token(), settings));
                 p.same(saved.radiusDisplayMode, settings.radiusDisplayMode, QStringLiteral("saved mode"));
             }},
        };
    }
};

// The moc output included below belongs to the Q_OBJECT class above. It has to follow the class
// definition, because the generated code refers to the complete class.
KORVELIN_TEST(MarketplaceContractTest)
#include "marketplace_contract_test.moc"
