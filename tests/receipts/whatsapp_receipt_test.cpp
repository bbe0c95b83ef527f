/*
 * Checks the receipt message sent through WhatsApp, from cleaning the phone number to opening the
 * link. A sample receipt with untidy text feeds the message builder, whose output is compared line
 * by line and then looked for again inside the opened links. A fake launcher stands in for the
 * system, records the links it is given and can refuse a scheme, which drives the fallback from
 * app to web. The last test covers the auto-send setting, resetting the shared service so that
 * values are read back from preferences.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "platform/preferences_store.h"
#include "platform/url_launcher.h"
#include "services/whatsapp_receipt_service.h"

#include <QTest>
#include <QUrlQuery>

namespace {

// The padded number, the tabs, the line breaks and the blank address line are deliberate: the
// message tests expect them tidied. The discount, notes and creation time are left unset for tests
// to fill in or to see the defaults.
OrderReceiptData whatsAppReceipt(int itemCount)
{
    OrderReceiptData d;
    d.id = QStringLiteral("o-1");
    d.orderNumber = QStringLiteral(" 1042 ");
    d.restaurantName = QStringLiteral("Karachi Grill");
    d.paymentLabel = QStringLiteral("Cash on Delivery");
    d.phone = QStringLiteral("0300-1234567");
    d.address = QStringLiteral("House 12\r\n\r\n Street\t4 ");
    d.subtotal = 1200;
    d.total = 1180;
    for (int i = 0; i < itemCount; ++i) {
        OrderReceiptItem item;
        // Both the tab and the newline must come out as single spaces ("Item 1 large"), or one
        // item would break across lines.
        item.name = QStringLiteral("Item\t%1\nlarge").arg(i + 1);
        item.quantity = 1;
        item.unitPrice = item.lineTotal = 100;
        d.items.append(item);
    }
    return d;
}

QString whatsAppDecodedText(const QUrl &url)
{
    // Form encoding: "+" is a space; QUrlQuery leaves it alone.
    QString encoded = QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyEncoded);
    // Has to happen before percent-decoding: a real plus is still %2B at this point, and
    // afterwards it could not be told from an encoded space.
    encoded.replace(u'+', QStringLiteral("%20"));
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

} // namespace

// The WhatsApp receipt: the customer's number, the message and the links that open it.
class WhatsAppReceiptTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void numbers_data();
    void numbers();
    void message();
    void longOrdersAreCut_data();
    void longOrdersAreCut();
    void opensAppThenWeb();
    void setting();
};

void WhatsAppReceiptTest::numbers_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");
    // Eleven digits with a leading zero are taken as a local number: the zero is replaced by 92.
    // The ten-digit 0300123456 further down keeps its zero.
    QTest::newRow("local") << "0300-1234567"
                           << "923001234567";
    QTest::newRow("plus") << "+92 300 1234567"
                          << "923001234567";
    QTest::newRow("double zero") << "0092 300 1234567"
                                 << "923001234567";
    QTest::newRow("no prefix") << "3001234567"
                               << "3001234567";
    QTest::newRow("ten digits with zero") << "0300123456"
                                          << "0300123456";
    // Seven digits are too few and give an empty string, which the sending code reports as no
    // number available.
    QTest::newRow("too short") << "1234567"
                               << "";
    QTest::newRow("blank") << "   "
                           << "";
}

void WhatsAppReceiptTest::numbers()
{
    QFETCH(QString, phone);
    QFETCH(QString, expected);
    QCOMPARE(WhatsAppReceiptService::whatsAppNumberFor(phone), expected);
}

void WhatsAppReceiptTest::message()
{
    OrderReceiptData d = whatsAppReceipt(1);
    d.branchName = QStringLiteral("Gulberg");
    d.customerName = QStringLiteral("Sana");
    d.notes = QStringLiteral("Ring\ntwice");
    d.discount = 200;
    // Each line of the selections becomes its own bullet, and the blank line between them must not
    // leave an empty one.
    d.items[0].selections = QStringLiteral("Add-ons: Cheese x2\n  \nNote: no onions");
    d.items[0].discountPercent = 10;
    d.items[0].fullLineTotal = 110;
    d.billRows = {{QStringLiteral("GST"), 130, false, QStringLiteral("TAX")}, {QStringLiteral("Promo"), 50, true, QStringLiteral("PROMO")}};
    const QString rule(20, QChar(0x2501));
    // The total is printed as given, not added up: 1,200 - 200 + 130 - 50 would be 1,080, but the
    // receipt says 1,180. The order discount is written "- PKR" with a space, while a deduction
    // row has "-PKR".
    const QString expected = QStringList{
        "*KARACHI GRILL*", "*ORDER RECEIPT*", rule, "*Order #:* 1042", "*Created:* --", "*Payment:* Cash on Delivery",
        "*Branch:* Gulberg", rule, "*CUSTOMER*", "Name: Sana", "Phone: 0300-1234567", "", "*ADDRESS*", "House 12",
        "Street 4", "", "*NOTES*", "Ring", "twice", rule, "*ITEMS*", "1. *1 x Item 1 large*", "   Unit: PKR 100",
        "   Line total: *PKR 100*", "   • Add-ons: Cheese x2", "   • Note: no onions", "   Discount: 10% off (PKR 110)",
        rule, "*BILL SUMMARY*", "Subtotal: PKR 1,200", "Delivery: PKR 0", "Discount: - PKR 200", "GST: PKR 130",
        "Promo: -PKR 50", "", "*TOTAL: PKR 1,180*", rule, "_Thank you for your order._"}
                                 .join(u'\n');
    QCOMPARE(WhatsAppReceiptService::buildReceiptMessage(d), expected);

    // With nothing filled in, the phone, address and items keep their headings and show dashes,
    // while the branch line and notes section disappear. A zero discount carries no minus sign.
    OrderReceiptData bare = whatsAppReceipt(0);
    bare.restaurantName = QStringLiteral(" \t ");
    bare.phone.clear();
    bare.address = QStringLiteral("  ");
    const QString text = WhatsAppReceiptService::buildReceiptMessage(bare);
    QVERIFY(text.startsWith(QStringLiteral("*Restaurant*\n")));
    QVERIFY(text.contains(QStringLiteral("Phone: --\n\n*ADDRESS*\n--\n")));
    QVERIFY(text.contains(QStringLiteral("*ITEMS*\n• --\n")));
    QVERIFY(text.contains(QStringLiteral("Discount: PKR 0\n")));
    QVERIFY(!text.contains(QStringLiteral("*Branch:*")));
    QVERIFY(!text.contains(QStringLiteral("*NOTES*")));
}

void WhatsAppReceiptTest::longOrdersAreCut_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("ending");
    // Fifteen items all fit, so the rule follows the last line total directly. Beyond that a blank
    // line and the remainder come first: 16 - 15 = 1 in the singular, 20 - 15 = 5 in the plural.
    QTest::newRow("fifteen") << 15 << "   Line total: *PKR 100*\n" + QString(20, QChar(0x2501));
    QTest::newRow("sixteen") << 16 << "   Line total: *PKR 100*\n\n• +1 more item\n";
    QTest::newRow("twenty") << 20 << "   Line total: *PKR 100*\n\n• +5 more items\n";
}

void WhatsAppReceiptTest::longOrdersAreCut()
{
    QFETCH(int, count);
    QFETCH(QString, ending);
    const QString text = WhatsAppReceiptService::buildReceiptMessage(whatsAppReceipt(count));
    QVERIFY(text.contains(QStringLiteral("15. *1 x Item 15 large*")));
    QVERIFY(!text.contains(QStringLiteral("16. *")));
    // The fifteen row already ends with the rule, so it is added here just for the others. The
    // whole message is printed on failure.
    QVERIFY2(text.contains(ending + (count == 15 ? QString() : QString(20, QChar(0x2501)))), qPrintable(text));
}

void WhatsAppReceiptTest::opensAppThenWeb()
{
    FakeUrlLauncher launcher;
    UrlLauncher::setInstance(&launcher);
    WhatsAppReceiptService &service = WhatsAppReceiptService::instance();
    const OrderReceiptData receipt = whatsAppReceipt(2);
    const QString message = WhatsAppReceiptService::buildReceiptMessage(receipt);

    WhatsAppReceiptResult result = runTask(service.openFormattedReceiptForCustomer(receipt));
    QVERIFY(result.ok);
    QCOMPARE(result.message, QStringLiteral("Formatted WhatsApp receipt opened for customer."));
    // One link means the web address is not tried once the app has opened.
    QCOMPARE(launcher.opened.size(), 1);
    const QUrl app = launcher.opened.first();
    QCOMPARE(app.scheme(), QStringLiteral("whatsapp"));
    QCOMPARE(app.host(), QStringLiteral("send"));
    QCOMPARE(QUrlQuery(app).queryItemValue(QStringLiteral("phone")), QStringLiteral("923001234567"));
    // Compared in raw encoded form, since decoding would hide the difference: spaces go out as
    // "+", asterisks as %2A and newlines as %0A.
    QVERIFY(app.toEncoded().contains("text=%2AKARACHI+GRILL%2A%0A"));
    QCOMPARE(whatsAppDecodedText(app), message);

    // No app: the web link, still a success.
    launcher.opened.clear();
    launcher.refuseScheme(QStringLiteral("whatsapp"));
    result = runTask(service.openFormattedReceiptForCustomer(receipt));
    QVERIFY(result.ok);
    // The launcher records refused links as well, so the count is the app attempt plus the web
    // one, and the web link is the last.
    QCOMPARE(launcher.opened.size(), 2);
    const QUrl web = launcher.opened.last();
    QCOMPARE(web.scheme(), QStringLiteral("https"));
    QCOMPARE(web.host(), QStringLiteral(KORVELIN_WHATSAPP_WEB_HOST));
    QCOMPARE(web.path(), QStringLiteral("/923001234567"));
    QCOMPARE(whatsAppDecodedText(web), message);

    launcher.opened.clear();
    // The refusal of the app scheme is still in force, so now both attempts fail and the result
    // must say so.
    launcher.refuseScheme(QStringLiteral("https"));
    result = runTask(service.openFormattedReceiptForCustomer(receipt));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Unable to open WhatsApp for this customer."));

    launcher.opened.clear();
    OrderReceiptData noPhone = receipt;
    // Too short to be a number, so the call has to stop before it opens anything.
    noPhone.phone = QStringLiteral("1234567");
    result = runTask(service.openFormattedReceiptForCustomer(noPhone));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Customer WhatsApp number is not available."));
    QVERIFY(launcher.opened.isEmpty());
    // The launcher is a local object, so its address must be withdrawn before it is destroyed.
    UrlLauncher::setInstance(nullptr);
}

void WhatsAppReceiptTest::setting()
{
    OrderServicesFixture f;
    WhatsAppReceiptService &service = WhatsAppReceiptService::instance();
    service.resetForTesting();
    QVERIFY(!runTask(service.isAutoSendEnabled()));
    runTaskVoid(service.setAutoSendEnabled(true));
    // The optional tells a stored true from a key that was never written.
    QCOMPARE(runTask(f.prefs.getBool(WhatsAppReceiptService::autoSendKey)), std::optional<bool>(true));
    // Forgetting the service's own state forces the next read to come from preferences, which
    // proves the value was saved.
    service.resetForTesting();
    QVERIFY(runTask(service.isAutoSendEnabled()));

    f.prefs.failWritesTo(WhatsAppReceiptService::autoSendKey);
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTaskVoid(service.setAutoSendEnabled(false)));
    // No reset comes before this read: after a failed write the service itself must still answer
    // with the old value, true.
    QVERIFY(runTask(service.isAutoSendEnabled()));
    // The service instance is shared, so it is reset before the fixture goes away and leaves
    // nothing for later tests.
    service.resetForTesting();
}

KORVELIN_TEST(WhatsAppReceiptTest)
#include "whatsapp_receipt_test.moc"
