/*
 * Order JSON goes in as text, comes out as a receipt PDF and is read back through QPdfDocument, so
 * the checks see the words a reader of the receipt would see. detailsReceiptText() makes that
 * round trip for tickBoxes() and blocks(), while helpers() calls the formatting functions
 * directly. The data functions hold the orders and the phrases expected for them. A new fixture
 * stands around each row, set up in init() and dropped in cleanup().
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "screen_models/order_details/order_details_model.h"
#include "screen_models/order_details/order_details_receipt.h"

#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The receipt's text as read back from its PDF, blanks folded to single spaces.
QString detailsReceiptText(const bj::object &order, const QString &orderId = QStringLiteral("o-1"))
{
    // The last argument is the branch name to fall back on: blocks_data() expects it only where
    // the order has no branchName.
    const ReceiptPdfDocument doc = runTask(OrderDetailsReceipt::buildReceiptPdf(order, orderId, QStringLiteral("Held Branch")));
    // Declared before the file and the document, so the folder is removed after both have been
    // destroyed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    QFile file(path);
    // A short write counts as a failure too. This function returns a value, so QVERIFY cannot be
    // used here and qFatal ends the run instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(doc.bytes) != doc.bytes.size())
        qFatal("cannot write the PDF");
    // Closing flushes the buffered bytes; without it the document could load a truncated file.
    file.close();
    QPdfDocument pdf;
    pdf.load(path);
    QStringList pages;
    for (int i = 0; i < pdf.pageCount(); ++i)
        pages << pdf.getAllText(i).text();
    // Folding line and page breaks lets an expected phrase run across lines, such as "Items --
    // Bill".
    return pages.join(u' ').simplified();
}

// The tick-box line: the caption after each "X" is the ticked one.
QString detailsTickedOption(const QString &text)
{
    // The lazy group stops at the first " Customer", so "Order type X Dine in Home delivery Take
    // away Customer" yields "X Dine in Home delivery Take away".
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Order type (.*?) Customer")).match(text);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<no order type>");
}

} // namespace

// The order details page's own receipt, read back from the PDF it builds.
class OrderDetailsReceiptTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tickBoxes_data();
    void tickBoxes();
    void blocks_data();
    void blocks();
    void helpers();

private:
    std::unique_ptr<OrderServicesFixture> m_f;
};

void OrderDetailsReceiptTest::init()
{
    m_f = std::make_unique<OrderServicesFixture>();
}

void OrderDetailsReceiptTest::cleanup()
{
    m_f.reset();
}

void OrderDetailsReceiptTest::tickBoxes_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("options");
    // With an empty type the address alone is enough to tick home delivery; the catering row shows
    // that it does not override a type that is given.
    QTest::newRow("empty type with an address") << QByteArray(R"({"orderType":"","deliveryAddress":{"addressLine":"12 Main"}})")
                                                << "Dine in X Home delivery Take away";
    QTest::newRow("pick-up") << QByteArray(R"({"orderType":"pick-up"})") << "Dine in Home delivery X Take away";
    QTest::newRow("dine in from fulfillmentType") << QByteArray(R"({"fulfillmentType":"dine in"})") << "X Dine in Home delivery Take away";
    QTest::newRow("catering ticks none") << QByteArray(R"({"orderType":"CATERING","deliveryAddress":{"addressLine":"x"}})")
                                         << "Dine in Home delivery Take away";
}

void OrderDetailsReceiptTest::tickBoxes()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, options);
    // The order goes in as parsed, without the normalizeOrderData() step that blocks() takes
    // first.
    QCOMPARE(detailsTickedOption(detailsReceiptText(obj(order))), options);
}

void OrderDetailsReceiptTest::blocks_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // "Items -- Bill" also proves that nothing is printed between the two headings. A missing
    // phone or address leaves "--", but a missing name drops its whole line.
    QTest::newRow("dine-in without number, items or address")
        << QByteArray(R"({"orderType":"DINE_IN","createdAt":"someday","paymentMethod":""})")
        << QStringList{"Order # o-1", "Created --", "Payment --", "Branch Held Branch", "Customer Phone --", "Address --",
                       "Items -- Bill"}
        << QStringList{"Name"};
    // The amounts fit together: 1250 less the voucher's 50 is 1200, so the 150 saved on delivery
    // is shown as information and not taken off again.
    QTest::newRow("free delivery and a deduction")
        << QByteArray(R"({"orderNumber":"1042","paymentMethod":" COD ","customerName":" Zara ","branchName":"Gulberg",)"
                      R"("deliveryAddress":{"phone":"0300","addressLine":"12 Main","instructions":"Ring twice"},)"
                      R"("bill":{"subtotal":"1250","deliveryFee":0,"deliveryDiscount":150,"discount":0,"total":1200,)"
                      R"("adjustments":[{"name":"Voucher","kind":"DEDUCTION","amount":50}]}})")
        << QStringList{"Order # 1042", "Payment Cash on Delivery", "Branch Gulberg", "Name Zara", "Phone 0300",
                       "12 Main Notes: Ring twice", "Subtotal PKR 1,250", "Delivery Free", "Delivery saved (included) PKR 150",
                       "Discount PKR 0", "Voucher -PKR 50", "TOTAL PKR 1,200", "Thank you"}
        << QStringList{"Held Branch"};
    // A zero fee reads "Free" only next to a delivery discount; alone it stays "PKR 0".
    QTest::newRow("no delivery discount")
        << QByteArray(R"({"paymentMethod":"bank-transfer","bill":{"deliveryFee":0}})")
        << QStringList{"Payment bank-transfer", "Delivery PKR 0"}
        << QStringList{"Delivery saved", "Free"};
    // The MRP is 450 plus 20 percent of 500, so 550, and doubled for two pieces it is 1,100. The
    // second item has an empty name, printed as "Item", and its discount of 150 is capped at 100
    // percent.
    QTest::newRow("discounted item without total")
        << QByteArray(R"({"items":[{"name":"Karahi","basePrice":500,"discount":20,"unitPrice":450,"qty":2},)"
                      R"({"name":"","qty":1,"unitPrice":10,"discount":150,"basePrice":100}]})")
        << QStringList{"Karahi x2", "Unit: PKR 450 PKR 900", "MRP: PKR 550 (-20%) PKR 1,100", "Item x1", "(-100%)"}
        << QStringList{};
}

void OrderDetailsReceiptTest::blocks()
{
    QFETCH(QByteArray, order);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString text = detailsReceiptText(OrderDetailsModel::normalizeOrderData(obj(order)));
    for (const QString &p : present)
        QVERIFY2(text.contains(p), qPrintable(p + QStringLiteral(" missing in: ") + text));
    for (const QString &a : absent)
        QVERIFY2(!text.contains(a), qPrintable(a + QStringLiteral(" present in: ") + text));
}

void OrderDetailsReceiptTest::helpers()
{
    QCOMPARE(OrderDetailsReceipt::moneyPkr(-50), QStringLiteral("-PKR 50"));
    QCOMPARE(OrderDetailsReceipt::paymentMethodLabel(QStringLiteral(" Bank_Transfer ")), QStringLiteral("Online Payment"));
    // An unknown method comes back untouched, blanks included.
    QCOMPARE(OrderDetailsReceipt::paymentMethodLabel(QStringLiteral(" upi ")), QStringLiteral(" upi "));
    QVERIFY(!OrderDetailsReceipt::isBankPaymentMethod(QStringLiteral("bank-transfer")));
    AdminMarketplaceOrder marketplace;
    marketplace.currency = QStringLiteral("AED");
    QCOMPARE(OrderDetailsReceipt::marketplaceMoney(marketplace, 1250.5), QStringLiteral("AED 1,250.5"));
    QCOMPARE(OrderDetailsReceipt::marketplaceMoney(marketplace, 1250), QStringLiteral("AED 1,250"));
    // The discount is a share of basePrice added to the charged price: 450 + 100 = 550. A
    // basePrice of 0 adds nothing.
    QCOMPARE(OrderDetailsReceipt::originalUnitPrice(obj(R"({"basePrice":500,"discount":20})"), 450), 550);
    QCOMPARE(OrderDetailsReceipt::originalUnitPrice(obj(R"({"basePrice":0,"discount":20})"), 450), 450);
}

KORVELIN_TEST(OrderDetailsReceiptTest)
#include "order_details_receipt_test.moc"
