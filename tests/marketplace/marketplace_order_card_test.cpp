/*
 * Checks the order card against one fixed order built from JSON: its static text helpers, the
 * widgets it makes for each scope and pair of flags, the width rules, and the rebuild after a
 * resize. The helpers parse the JSON into an order, a card is built from that order, and the tests
 * read the card back through object names and dynamic properties, so renaming one of those breaks
 * the lookups here. The insights strip factory is static state shared by the cards: init()
 * installs a stub before a test and cleanup() takes it out again. The loading placeholders are
 * checked here too.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screens/marketplace_orders/marketplace_order_card.h"
#include "theme/app_typography.h"
#include "utils/json/json.h"
#include "screens/marketplace_orders/order_history_loading.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// Brand A: two branch orders (two lines; none), brand B: one branch order with one line of 3.
QByteArray orderCardJson(const QByteArray &id, const QByteArray &scope, const QByteArray &status = "OUT_FOR_DELIVERY")
{
    // 1250.5 - 150 = 1100.5. The order, both brands and the branch orders f2 and f3 share this
    // bill; f1 alone has other figures, so a text with 900 or 1,000 in it can only come from f1.
    const QByteArray bill = R"({"subtotal":1250.5,"discount":150,"deliveryFee":0,"deliveryDiscount":0,"total":1100.5})";
    // 900 + 100 = 1000: the 50 saved on delivery is not taken off the total again. That is why the
    // card's row for it reads "included".
    const QByteArray spared = R"({"subtotal":900,"discount":0,"deliveryFee":100,"deliveryDiscount":50,"total":1000})";
    // The quantities passed in are 1, 2 and 3, so counting lines (3) and adding up quantities (6)
    // give different answers, which headerTexts() depends on. QByteArray::number() writes 2.0 as
    // "2".
    auto line = [](const QByteArray &lineId, const QByteArray &name, double qty, const QByteArray &extra) -> QByteArray {
        return R"({"orderItemId":")" + lineId + R"(","name":")" + name + R"(","quantity":)" + QByteArray::number(qty)
            + R"(,"unitPrice":450,"lineTotal":1350)" + extra + "}";
    };
    // The address is three spaces instead of being absent, so that cardContents() covers the case
    // of text that is there but blank. Statuses are mixed on purpose of case: "delivered" on f1,
    // upper case elsewhere.
    return R"({"id":")" + id + R"(","status":")" + status + R"(","scope":")" + scope
        + R"(","currency":"PKR","createdAt":"2025-03-05T09:07:00Z","customerAddressLine":"   ","notes":"Ring twice","bill":)"
        + bill + R"(,"brands":[)"
        + R"({"brandId":"ba","brandName":"Copper Pot","status":"DELIVERED","bill":)" + bill + R"(,"fulfillments":[)"
        + R"({"orderId":"f1","branchId":"b1","branchName":"Gulberg","status":"delivered","orderNumber":1004,"bill":)" + spared
        + R"(,"items":[)" + line("f1-1", "Karahi", 1, R"(,"addOns":["Extra Gravy"])") + "," + line("f1-2", "Naan", 2.0, "")
        + R"(]},{"orderId":"f2","branchId":"b2","branchName":"Clifton","status":"CANCELLED","orderNumber":1005,"bill":)" + bill
        + R"(,"items":[]}]},)"
        + R"({"brandId":"bb","brandName":"Lantern","status":"READY","bill":)" + bill + R"(,"fulfillments":[)"
        + R"({"orderId":"f3","branchId":"b3","branchName":"DHA","status":"READY","orderNumber":1006,"bill":)" + bill
        + R"(,"items":[)" + line("f3-1", "Tikka", 3, "") + "]}]}]}";
}

AdminMarketplaceOrder orderCardOrder(const QByteArray &id = "3f2a9c41-0000-4000-8000-000000000001", const QByteArray &scope = "TENANT")
{
    const std::optional<bj::value> parsed = parseJson(orderCardJson(id, scope));
    // QVERIFY cannot be used here, since it leaves the function with a plain return and this one
    // has a value to give back. A fixture that does not parse therefore ends the whole test
    // program.
    if (!parsed || !parsed->is_object())
        qFatal("bad card fixture");
    return AdminMarketplaceOrder::fromMap(parsed->get_object());
}

// Returns the texts in the order the children are found, so callers can compare whole lists. A
// name that no label carries gives an empty list, which is the expected answer for a part the card
// has to leave out.
QStringList orderCardTexts(const QWidget *root, const QString &name)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>(name))
        texts << label->text();
    return texts;
}

} // namespace

// The order card: its display forms, what each of its three hosts sees, and the width rules.
class MarketplaceOrderCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void money_data();
    void money();

    void headerTexts();

    void statusBadges_data();
    void statusBadges();

    // Which badges, notices, strips and bills each host's flags give.
    void cardContents_data();
    void cardContents();

    void layoutRules_data();
    void layoutRules();

    // A width that crosses a threshold rebuilds after the event, never at once.
    void resizeRebuildsAfterTheEvent();

    void placeholdersAreOneQuietElement();

    void renders();
};

void MarketplaceOrderCardTest::init()
{
    // The stub records what the card passed on as "orderId|marketplaceOrderId" in a property,
    // where cardContents() reads it. A missing second id leaves the part after the bar empty:
    // "f1|" against "f1|m-1".
    MarketplaceMonitoringOrderCard::setInsightsStripFactory([](const CustomerInsightsStrip::Fields &fields) {
        auto *stub = new QWidget;
        stub->setObjectName(QStringLiteral("stub-strip"));
        stub->setProperty("strip", QString(fields.orderId + u'|' + fields.marketplaceOrderId.value_or(QString())));
        return stub;
    });
}

void MarketplaceOrderCardTest::cleanup()
{
    // The factory belongs to the card class, not to one card, so without this the stub would stay
    // in place for whatever test class runs next in the same program.
    MarketplaceMonitoringOrderCard::setInsightsStripFactory({});
}

void MarketplaceOrderCardTest::money_data()
{
    // One amount feeds both formatters. They agree on rounding to two decimals and on dropping
    // trailing zeros, and differ in the currency prefix and the thousands separators.
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("quantity");
    // clang-format off
    QTest::newRow("fraction kept")     << 1250.5      << "PKR 1,250.5"       << "1250.5";
    QTest::newRow("whole")             << 1250.0      << "PKR 1,250"         << "1250";
    QTest::newRow("zero")              << 0.0         << "PKR 0"             << "0";
    // Neither a negative zero nor an amount that rounds to zero may keep its minus sign, so "PKR
    // -0" must not appear.
    QTest::newRow("negative zero")     << -0.0        << "PKR 0"             << "0";
    QTest::newRow("tiny negative")     << -0.001      << "PKR 0"             << "0";
    // As a double, 2.675 is slightly less than 2.675, so rounding the binary value would give
    // 2.67. The expected 2.68 needs rounding of the decimal digits as written; 1.005 in the next
    // row has the same trait.
    QTest::newRow("half up as written") << 2.675      << "PKR 2.68"          << "2.68";
    QTest::newRow("1.005")             << 1.005       << "PKR 1.01"          << "1.01";
    // The rounding carries through every digit, 999.995 to 1000.00, so the separator has to be
    // placed after rounding, or the text would lack its comma.
    QTest::newRow("carry")             << 999.995     << "PKR 1,000"         << "1000";
    QTest::newRow("negative")          << -150.0      << "PKR -150"          << "-150";
    // Halves go away from zero on the negative side as well: -2.675 becomes -2.68, the mirror of
    // the positive row.
    QTest::newRow("half away negative") << -2.675     << "PKR -2.68"         << "-2.68";
    QTest::newRow("millions")          << 1234567.891 << "PKR 1,234,567.89"  << "1234567.89";
    QTest::newRow("quantity 1.25")     << 1.25        << "PKR 1.25"          << "1.25";
    // clang-format on
}

void MarketplaceOrderCardTest::money()
{
    QFETCH(double, amount);
    QFETCH(QString, money);
    QFETCH(QString, quantity);
    QCOMPARE(MarketplaceMonitoringOrderCard::money(QStringLiteral("PKR"), amount), money);
    QCOMPARE(MarketplaceMonitoringOrderCard::quantity(amount), quantity);
}

void MarketplaceOrderCardTest::headerTexts()
{
    const AdminMarketplaceOrder order = orderCardOrder();
    // An id longer than eight characters is cut to its first eight and put in upper case. The next
    // two ids, of seven and exactly eight characters, stay as they are, lower case included.
    QCOMPARE(MarketplaceMonitoringOrderCard::title(order), QStringLiteral("Order 3F2A9C41"));
    QCOMPARE(MarketplaceMonitoringOrderCard::title(orderCardOrder("m-12345")), QStringLiteral("Order m-12345"));
    QCOMPARE(MarketplaceMonitoringOrderCard::title(orderCardOrder("abcdefgh")), QStringLiteral("Order abcdefgh"));
    // Lines are counted, not quantities; TZ is Asia/Karachi (+05:00).
    QCOMPARE(MarketplaceMonitoringOrderCard::subtitle(order), QStringLiteral("05 Mar 2025, 2:07 PM · 3 items · 3 pickups"));
    AdminMarketplaceOrder single = order;
    // Keeping just the second brand leaves one line of quantity 3 and one branch order. This
    // checks the singular words, and that the quantity does not turn "1 item" into 3.
    single.brands = {order.brands.at(1)};
    QCOMPARE(MarketplaceMonitoringOrderCard::subtitle(single), QStringLiteral("05 Mar 2025, 2:07 PM · 1 item · 1 pickup"));
    QCOMPARE(MarketplaceMonitoringOrderCard::itemDescription(order.brands.at(0).fulfillments.at(0).items.at(0)),
             QStringLiteral("Karahi\nAdd-ons: Extra Gravy"));
}

void MarketplaceOrderCardTest::statusBadges_data()
{
    // An empty colour stands for a status that has no colour of its own. The match is case
    // sensitive: "delivered" and "Rejected" get none, though their upper case forms do, and the
    // text keeps the case it came in.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    QTest::newRow("accent") << "OUT_FOR_DELIVERY"
                            << "OUT FOR DELIVERY"
                            << "";
    QTest::newRow("case kept, not green") << "delivered"
                                          << "delivered"
                                          << "";
    QTest::newRow("delivered") << "DELIVERED"
                               << "DELIVERED"
                               << "#16a34a";
    QTest::newRow("completed") << "COMPLETED"
                               << "COMPLETED"
                               << "#16a34a";
    QTest::newRow("cancelled") << "CANCELLED"
                               << "CANCELLED"
                               << "#dc2626";
    QTest::newRow("rejected") << "REJECTED"
                              << "REJECTED"
                              << "#dc2626";
    QTest::newRow("rejected lower") << "Rejected"
                                    << "Rejected"
                                    << "";
}

void MarketplaceOrderCardTest::statusBadges()
{
    QFETCH(QString, status);
    QFETCH(QString, text);
    QFETCH(QString, color);
    QCOMPARE(MarketplaceMonitoringOrderCard::statusText(status), text);
    const std::optional<QColor> tone = MarketplaceMonitoringOrderCard::statusColor(status);
    // QColor::name() gives lower case "#rrggbb", the form used in the rows. Without a colour the
    // null string compares equal to the row's empty one.
    QCOMPARE(tone ? tone->name() : QString(), color);
}

void MarketplaceOrderCardTest::cardContents_data()
{
    QTest::addColumn<QByteArray>("scope");
    QTest::addColumn<bool>("detailed");
    QTest::addColumn<bool>("insights");
    QTest::addColumn<QString>("totalLabel");
    QTest::addColumn<bool>("assignedBadge");
    QTest::addColumn<bool>("scopeNotice");
    // The stub's "orderId|marketplaceOrderId" texts, in the order shown. A whole order gets one
    // strip, for its first branch order and with the marketplace id; an assigned one gets a strip
    // for each branch order, without that id.
    QTest::addColumn<QStringList>("strips");
    QTest::addColumn<int>("bills");
    // Lists of two, although there are three branch orders: Lantern has a single one, and its
    // total is not repeated. In the detailed form the list is empty, because the total is then a
    // row inside each branch bill.
    QTest::addColumn<QStringList>("branchTotals");
    // clang-format off
    QTest::newRow("list, whole order")    << QByteArray("TENANT") << false << true << "Order total" << false << false
                                          << QStringList{"f1|m-1"} << 0 << QStringList{"Branch total  PKR 1,000", "Branch total  PKR 1,100.5"};
    QTest::newRow("list, assigned")       << QByteArray("ASSIGNED") << false << true << "Visible total" << true << false
                                          << QStringList{"f1|", "f2|", "f3|"} << 0 << QStringList{"Branch total  PKR 1,000", "Branch total  PKR 1,100.5"};
    QTest::newRow("detail, assigned")     << QByteArray("ASSIGNED") << true << true << "Visible total" << true << true
                                          << QStringList{"f1|", "f2|", "f3|"} << 3 << QStringList{};
    QTest::newRow("receipt, whole order") << QByteArray("TENANT") << true << false << "Order total" << false << false
                                          << QStringList{} << 3 << QStringList{};
    // clang-format on
}

void MarketplaceOrderCardTest::cardContents()
{
    QFETCH(QByteArray, scope);
    QFETCH(bool, detailed);
    QFETCH(bool, insights);
    QFETCH(QString, totalLabel);
    QFETCH(bool, assignedBadge);
    QFETCH(bool, scopeNotice);
    QFETCH(QStringList, strips);
    QFETCH(int, bills);
    QFETCH(QStringList, branchTotals);
    MarketplaceMonitoringOrderCard card(orderCardOrder("m-1", scope), detailed, insights);
    // The card is neither shown nor resized in this test, so this call is what gives it a width.
    // At 900 it falls in the range of one tile a row with a full header.
    card.prepareForWidth(900);

    QCOMPARE(orderCardTexts(&card, QStringLiteral("marketplace-order-total-label")), QStringList{totalLabel});
    QCOMPARE(orderCardTexts(&card, QStringLiteral("marketplace-order-total")), QStringList{"PKR 1,100.5"});
    QCOMPARE(card.findChild<QWidget *>(QStringLiteral("marketplace-assigned-badge")) != nullptr, assignedBadge);
    QCOMPARE(card.findChild<QWidget *>(QStringLiteral("marketplace-scope-notice")) != nullptr, scopeNotice);
    QCOMPARE(orderCardTexts(&card, QStringLiteral("marketplace-order-full-id")), detailed ? QStringList{"m-1"} : QStringList{});
    // No callback for opening was passed to the constructor, so there must be no button for it.
    // resizeRebuildsAfterTheEvent() passes one and finds the button.
    QCOMPARE(card.findChild<QWidget *>(QStringLiteral("marketplace-order-open")), nullptr);
    QStringList shown;
    for (const QWidget *strip : card.findChildren<QWidget *>(QStringLiteral("stub-strip")))
        shown << strip->property("strip").toString();
    QCOMPARE(shown, strips);
    const QList<QWidget *> branchBills = card.findChildren<QWidget *>(QStringLiteral("marketplace-branch-bill"));
    QCOMPARE(branchBills.size(), bills);
    QCOMPARE(orderCardTexts(&card, QStringLiteral("marketplace-branch-total")), branchTotals);

    // Always: the brand with two branch orders has its status badge; the empty branch order says
    // so; a blank address shows nothing while the notes show.
    QCOMPARE(card.findChildren<QWidget *>(QStringLiteral("marketplace-brand-status")).size(), 1);
    QCOMPARE(card.findChildren<QLabel *>(QStringLiteral("marketplace-no-items")).size(), 1);
    QCOMPARE(card.findChild<QWidget *>(QStringLiteral("marketplace-order-address")), nullptr);
    QVERIFY(card.findChild<QWidget *>(QStringLiteral("marketplace-order-notes")));
    QCOMPARE(orderCardTexts(&card, QStringLiteral("marketplace-branch-line")),
             (QStringList{"Gulberg · #1004", "Clifton · #1005", "DHA · #1006"}));

    // The order's bill has no total row; a spared delivery shows only where there is one.
    const QList<QWidget *> orderBill = card.findChildren<QWidget *>(QStringLiteral("marketplace-order-bill"));
    QCOMPARE(orderBill.size(), 1);
    QCOMPARE(orderBill.first()->property("billTexts").toStringList(),
             (QStringList{"Subtotal  PKR 1,250.5", "Delivery  PKR 0", "Discount  PKR -150"}));
    // Only the detailed form has branch bills to look through. The expected text is f1's: its
    // discount of 0 still gets a row, while a delivery saving of 0, as in the order's bill above,
    // gets none.
    if (detailed) {
        QStringList texts;
        for (QWidget *box : branchBills)
            texts << box->property("billTexts").toStringList().join(u';');
        QVERIFY2(texts.contains(QStringLiteral("Subtotal  PKR 900;Delivery  PKR 100;Delivery saved (included)  PKR 50;Discount  PKR 0;Branch total  PKR 1,000")),
                 qPrintable(texts.join(u'\n')));
    }
}

void MarketplaceOrderCardTest::layoutRules_data()
{
    // Most rows come in pairs on either side of a limit: 1450 and 920 for tiles a row, 720 for the
    // address beside the notes, 640 for the full header, 420 for table lines. The limit itself
    // belongs to the wider form.
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("perRow");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("table"); // for a tile of `width`
    // clang-format off
    QTest::newRow("1450")            << 1450.0 << 1.0  << 3 << false << true  << true;
    QTest::newRow("1449")            << 1449.0 << 1.0  << 2 << false << true  << true;
    QTest::newRow("920")             << 920.0  << 1.0  << 2 << false << true  << true;
    QTest::newRow("919")             << 919.0  << 1.0  << 1 << false << true  << true;
    QTest::newRow("720")             << 720.0  << 1.0  << 1 << false << true  << true;
    QTest::newRow("719")             << 719.0  << 1.0  << 1 << false << false << true;
    QTest::newRow("640")             << 640.0  << 1.0  << 1 << false << false << true;
    QTest::newRow("639")             << 639.0  << 1.0  << 1 << true  << false << true;
    QTest::newRow("420")             << 420.0  << 1.0  << 1 << true  << false << true;
    QTest::newRow("419")             << 419.0  << 1.0  << 1 << true  << false << false;
    // The scale is a text scale. 14 x 18/14 = 18 is still within the header's limit, while 14 x
    // 1.29 = 18.06 in the next row is past it. The table gives way earlier: 13 x 18/14 is about
    // 16.7, over its limit of 16.
    QTest::newRow("14pt to 18")      << 1000.0 << 18.0 / 14 << 2 << false << true << false;
    QTest::newRow("14pt past 18")    << 1000.0 << 1.29 << 2 << true  << true  << false;
    QTest::newRow("13pt to 16")      << 500.0  << 16.0 / 13 << 1 << true << false << true;
    QTest::newRow("13pt past 16")    << 500.0  << 1.235 << 1 << true << false << false;
    // clang-format on
}

void MarketplaceOrderCardTest::layoutRules()
{
    QFETCH(double, width);
    QFETCH(double, scale);
    QFETCH(int, perRow);
    QFETCH(bool, compact);
    QFETCH(bool, beside);
    QFETCH(bool, table);
    QCOMPARE(OrderHistoryCardLayout::tilesPerRow(width), perRow);
    QCOMPARE(OrderHistoryCardLayout::compactHeader(width, scale), compact);
    QCOMPARE(OrderHistoryCardLayout::addressBesideNotes(width), beside);
    QCOMPARE(OrderHistoryCardLayout::tableLines(width, scale), table);
    // Three tiles in 1000 leave 980 after 20 is taken off for the gaps between them, so each is
    // about 326.67 wide. The result is not rounded to whole pixels.
    QCOMPARE(OrderHistoryCardLayout::tileWidth(1000, 3), (1000.0 - 20) / 3);
}

void MarketplaceOrderCardTest::resizeRebuildsAfterTheEvent()
{
    // Declared before the card, so that it outlives the callback holding a reference to it.
    bool opened = false;
    MarketplaceMonitoringOrderCard card(orderCardOrder(), false, true, [&opened] { opened = true; });
    card.resize(1500, 800);
    card.show();
    QTRY_COMPARE(card.findChild<QWidget *>(QStringLiteral("marketplace-order-header"))->property("compact").toBool(), false);
    // Kept only to compare addresses right after the resize. The rebuild replaces the header, so
    // this pointer must not be used once the event loop has run.
    QWidget *header = card.findChild<QWidget *>(QStringLiteral("marketplace-order-header"));
    card.resize(600, 800);
    // Still the old content inside the resize; the new one after the event loop turns.
    QCOMPARE(card.findChild<QWidget *>(QStringLiteral("marketplace-order-header")), header);
    QTRY_VERIFY(card.findChild<QWidget *>(QStringLiteral("marketplace-order-header"))->property("compact").toBool());
    for (QWidget *tile : card.findChildren<QWidget *>(QStringLiteral("marketplace-brand-tile")))
        QCOMPARE(tile->property("tableLines").toBool(), true); // 600 - 24 ≥ 420
    // Looked up after the rebuild, since a button found earlier would belong to the replaced
    // content. That it is there also shows that the callback survives a rebuild.
    auto *open = card.findChild<QAbstractButton *>(QStringLiteral("marketplace-order-open"));
    QVERIFY(open);
    QCOMPARE(open->toolTip(), QStringLiteral("View marketplace order"));
    QTest::mouseClick(open, Qt::LeftButton);
    QTRY_VERIFY(opened);
}

void MarketplaceOrderCardTest::placeholdersAreOneQuietElement()
{
    OrderHistoryLoading loading;
    loading.resize(900, 1000);
    loading.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loading));
    // A lookup without a name returns a direct child before any deeper one, so this is the
    // outermost widget inside the placeholder, the one that carries the accessible name.
    auto *region = loading.findChild<QWidget *>();
    QVERIFY(region);
    QCOMPARE(region->accessibleName(), QStringLiteral("Loading order history"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(region);
    QVERIFY(iface);
    // The region does have child widgets, as the loop below visits, but assistive technology must
    // meet a single named element and not each of the shapes.
    QCOMPARE(iface->childCount(), 0);
    for (QWidget *w : region->findChildren<QWidget *>()) {
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        QVERIFY(w->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    OrderHistoryCountLoading count;
    QCOMPARE(count.findChild<QWidget *>()->accessibleName(), QStringLiteral("Loading order count"));
}

void MarketplaceOrderCardTest::renders()
{
    for (const auto &[width, name] : {std::pair{1500, QStringLiteral("marketplace/order_card_wide")}, std::pair{480, QStringLiteral("marketplace/order_card_narrow")}}) {
        MarketplaceMonitoringOrderCard card(orderCardOrder("3f2a9c41-0000-4000-8000-000000000001", "ASSIGNED"), true, true, [] {});
        card.resize(width, 400);
        card.show();
        QTest::qWait(20);
        // The first resize sets the width and lets the queued rebuild run; only then is the height
        // for that width known. heightForWidth() is not positive for a widget without such a rule,
        // and then the size hint is used.
        card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : card.sizeHint().height());
        QTest::qWait(20);
        QVERIFY(!saveScreenshot(&card, name).isEmpty());
    }
    OrderHistoryLoading loading;
    loading.resize(1000, 900);
    loading.show();
    QTest::qWait(20);
    QVERIFY(!saveScreenshot(&loading, QStringLiteral("marketplace/order_history_loading")).isEmpty());
}

// The class has Q_OBJECT in a source file, so the moc output has to be included below it; without
// that the meta-object code is missing at link time.
KORVELIN_TEST(MarketplaceOrderCardTest)
#include "marketplace_order_card_test.moc"
