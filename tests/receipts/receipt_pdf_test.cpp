/*
 * Builds receipt PDFs from blocks of known height or from order JSON, then loads the bytes again
 * to check page sizes, text and the split into print jobs. Orders are parsed into receipt data and
 * laid out by ThermalReceiptPdf, whose document carries the full PDF, a preview cut into lower
 * pages, and one job per receipt of a batch. The geometry tests need no services. Tests that touch
 * the session, the restaurant name or the back end create an OrderServicesFixture first, and they
 * must undo what they leave in the singletons.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "api/response_format_error.h"
#include "services/admin_session.h"
#include "services/marketplace_order_receipt_service.h"
#include "services/order_receipt_service.h"
#include "services/restaurant_info.h"
#include "services/thermal_receipt_pdf.h"

#include <QDir>
#include <QImage>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A PDF read back through Qt Pdf.
class ReceiptPdfReadBack
{
public:
    // Goes through a real file, which is written in full and closed before the document is loaded
    // from its path.
    explicit ReceiptPdfReadBack(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("r.pdf"));
        QFile file(path);
        // A short write also stops the whole run, since every later check on a cut-off file would
        // fail for the wrong reason.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the PDF");
        // Closing flushes the buffer. Without it the loader could read an incomplete PDF.
        file.close();
        m_doc.load(path);
    }
    int pages() const { return m_doc.pageCount(); }
    // In points, the unit in which the expected sizes of the tests are given.
    QSizeF size(int page) const { return m_doc.pagePointSize(page); }
    QString text(int page) const { return m_doc.getAllText(page).text(); }
    QString allText() const
    {
        QStringList all;
        for (int i = 0; i < pages(); ++i)
            all << text(i);
        return all.join(u'\n');
    }
    // The scale is in pixels per point: a page 216 points wide becomes 432 pixels wide at scale 2.
    QImage render(int page, qreal scale) const
    {
        return m_doc.render(page, (size(page) * scale).toSize());
    }

private:
    // Declared before the document so that it is destroyed after it. The directory is removed only
    // when the document no longer uses the file.
    QTemporaryDir m_dir;
    // Mutable because reading text and rendering are non-const in QPdfDocument, while the
    // accessors above are const.
    mutable QPdfDocument m_doc;
};

// Receipt elements of fixed heights, for geometry checks independent of font metrics.
std::function<QList<pdf::ElementPtr>()> receiptBlocks(QList<qreal> heights)
{
    // Returns a function and not the blocks, as the layout takes a builder. The heights are
    // captured by copy, so the builder stays valid after this call and makes new elements each
    // time it runs.
    return [heights] {
        QList<pdf::ElementPtr> blocks;
        for (qreal h : heights)
            blocks << pdf::spacer(h);
        return blocks;
    };
}

// The amounts fit together: 2 x 450 plus 250 is the subtotal 1150, and 1150 - 100 + 130 is the
// total 1180. The delivery discount of 150 is not part of that sum. The second item has neither a
// base price nor a total, so the receipt must manage without them.
QByteArray receiptFullOrder()
{
    return R"({"id":"b-1042","orderNumber":"1042","orderType":"DELIVERY","paymentMethod":"cod",
      "createdAt":"2025-03-05T09:07:00Z","branchName":"Gulberg","customerName":"Sana Tariq",
      "customerPhone":"0300-1234567","deliveryAddress":{"formattedAddress":"House 12, Street 4, Lahore","notes":"Ring twice"},
      "items":[{"name":"Zinger Burger","quantity":2,"unitPrice":450,"basePrice":500,"discount":10,"totalPrice":900,
                "addOns":[{"name":"Cheese","quantity":2}]},
               {"name":"Mint Lemonade","quantity":1,"unitPrice":250}],
      "bill":{"subtotal":1150,"deliveryFee":0,"deliveryDiscount":150,"discount":100,"total":1180,
              "charges":[{"name":"GST","kind":"TAX","amount":130}]}})";
}

// Three branch orders under two brands, hence three receipts. The middle one has no items, and the
// last has a fractional quantity, 1.5 x 100 = 150. The scope is spliced in so that the refusal
// test can change it and nothing else.
QByteArray receiptMarketplaceJson(const QByteArray &scope = "TENANT")
{
    return R"({"id":"M-77","scope":")" + scope + R"(","status":"PLACED","currency":"PKR","createdAt":"2025-03-05T09:07:00Z",
      "notes":"Leave at the gate","customerAddressLine":"House 12, Street 4, Lahore",
      "bill":{"subtotal":2500,"discount":0,"deliveryFee":200,"total":2700},
      "brands":[{"brandId":"a","brandName":"Brand A","bill":{"subtotal":1734.5,"discount":0,"deliveryFee":0,"total":1734.5},"fulfillments":[
          {"orderId":"b-1","branchName":"Main Branch","status":"PLACED","orderNumber":1042,
           "bill":{"subtotal":1234.5,"discount":0,"deliveryFee":0,"deliveryDiscount":100,"total":1234.5},
           "items":[{"orderItemId":"b-1-1","name":"Biryani","quantity":2,"unitPrice":617.25,"lineTotal":1234.5,"addOns":["Raita"]}]},
          {"orderId":"b-2","branchName":"DHA","status":"PLACED","orderNumber":7,
           "bill":{"subtotal":500,"discount":0,"deliveryFee":0,"total":500},"items":[]}]},
        {"brandId":"b","brandName":"Brand B","bill":{"subtotal":700,"discount":50,"deliveryFee":120,"total":770},"fulfillments":[
          {"orderId":"b-3","branchName":"Johar Town","status":"PLACED","orderNumber":88,
           "bill":{"subtotal":700,"discount":50,"deliveryFee":120,"total":770},
           "items":[{"orderItemId":"b-3-1","name":"Tea","quantity":1.5,"unitPrice":100,"lineTotal":150}]}]}]})";
}

} // namespace

// The roll receipts as PDF: geometry, batches and their preview sections, the standard and the
// marketplace layouts, read back with Qt Pdf.
class ReceiptPdfTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sections_data();
    void sections();
    void shortSingleReceiptIsItsOwnPreview();
    void tallSingleReceiptGetsSectionedPreview();
    void batchHasJobsAndStartPages();
    void emptyBatchRefused();
    void standardReceiptText();
    void dineInHidesCustomer();
    void marketplaceBatch();
    void marketplaceRefusals_data();
    void marketplaceRefusals();
    void orderDocumentChoosesTheMarketplaceBatch();
};

void ReceiptPdfTest::sections_data()
{
    QTest::addColumn<QList<qreal>>("heights");
    QTest::addColumn<QString>("expected"); // sections joined by " | ", slices "index:offset+height" (c = clipped)
    // 500 + 300 would be 800 and pass the limit of 780, so the second element opens a new section,
    // where the third still fits at 400.
    QTest::newRow("whole elements") << QList<qreal>{500, 300, 100} << "0:0+500 | 1:0+300 2:0+100";
    // 2000 is cut into 780 + 780 + 440, each band a section of its own. The rest of 440 is not
    // filled up, although 300 more would fit: the next element starts a new section.
    QTest::newRow("tall element in bands")
        << QList<qreal>{500, 2000, 300, 100} << "0:0+500 | 1:0+780c | 1:780+780c | 1:1560+440c | 2:0+300 3:0+100";
    // An element of exactly 780 stays whole and unclipped. The limit itself is allowed, and only
    // the next 1 goes over it.
    QTest::newRow("exactly the limit") << QList<qreal>{780, 1} << "0:0+780 | 1:0+1";
    QTest::newRow("nothing") << QList<qreal>{} << "";
}

void ReceiptPdfTest::sections()
{
    QFETCH(QList<qreal>, heights);
    QFETCH(QString, expected);
    QStringList shown;
    for (const QList<ReceiptSlice> &section : ThermalReceiptPdf::sections(heights)) {
        QStringList slices;
        // Writes each slice in the notation of the table, for example "1:1560+440c" for the last
        // band of the tall element.
        for (const ReceiptSlice &s : section)
            slices << QStringLiteral("%1:%2+%3%4").arg(s.childIndex).arg(s.offset).arg(s.height).arg(s.clipped ? "c" : "");
        shown << slices.join(u' ');
    }
    QCOMPARE(shown.join(QStringLiteral(" | ")), expected);
}

void ReceiptPdfTest::shortSingleReceiptIsItsOwnPreview()
{
    const ReceiptPdfDocument doc = runTask(ThermalReceiptPdf::build(receiptBlocks({400, 300})));
    // A single receipt has no separate jobs. The document's own bytes are what gets printed.
    QVERIFY(doc.printJobs.isEmpty());
    QCOMPARE(doc.previewBytes, doc.bytes);
    // The blocks add up to 700, and the page has 20 more for its margins.
    QCOMPARE(doc.previewPageHeights, QList<qreal>{720});
    QVERIFY(doc.previewStartPages.isEmpty());
    QCOMPARE(doc.pageFormat.width, 216.0);
    QCOMPARE(doc.pageFormat.height, 720.0);
    const ReceiptPdfReadBack pdf(doc.bytes);
    QCOMPARE(pdf.pages(), 1);
    QCOMPARE(pdf.size(0), QSizeF(216, 720));
}

void ReceiptPdfTest::tallSingleReceiptGetsSectionedPreview()
{
    // 400 + 390 + 20 gives a page of 810, and the blocks alone are 790, so the preview can't keep
    // them on one page.
    const ReceiptPdfDocument doc = runTask(ThermalReceiptPdf::build(receiptBlocks({400, 390})));
    QCOMPARE(doc.pageFormat.height, 810.0);
    // The margins are shared out: the first preview page gets 10 above its 400, the last gets 10
    // below its 390.
    QCOMPARE(doc.previewPageHeights, (QList<qreal>{410, 400}));
    // Both preview pages belong to the same receipt, so no page is marked as the start of another
    // one.
    QVERIFY(doc.previewStartPages.isEmpty());
    const ReceiptPdfReadBack preview(doc.previewBytes);
    QCOMPARE(preview.pages(), 2);
    QCOMPARE(preview.size(1), QSizeF(216, 400));

    // A 2000-high element is cut into bands no page of which passes the raster limit.
    const ReceiptPdfDocument tall = runTask(ThermalReceiptPdf::build(receiptBlocks({100, 2000})));
    // 100 + 10, then two full bands of 780, then the remaining 440 + 10.
    QCOMPARE(tall.previewPageHeights, (QList<qreal>{110, 780, 780, 450}));
}

void ReceiptPdfTest::batchHasJobsAndStartPages()
{
    QList<ThermalReceiptPage> pages;
    // The middle receipt is 10 higher than its neighbours, so a result taken from the first or the
    // last receipt can be told from the maximum.
    for (int i = 0; i < 3; ++i)
        pages.append({QStringLiteral("Receipt_%1.pdf").arg(i), QStringLiteral("R%1").arg(i),
                      receiptBlocks({300 + qreal(i == 1) * 10})});
    const ReceiptPdfDocument doc = runTask(ThermalReceiptPdf::buildBatch(pages));
    QCOMPARE(doc.printJobs.size(), 3);
    // The batch format takes the height of the tallest receipt, 310 + 20, while each job keeps its
    // own.
    QCOMPARE(doc.pageFormat.height, 330.0);
    // Page indexes counted from 0 at which a further receipt begins. Page 0 is not listed, because
    // the first receipt always starts there.
    QCOMPARE(doc.previewStartPages, (QSet<int>{1, 2}));
    QCOMPARE(doc.previewPageHeights, (QList<qreal>{320, 330, 320}));
    for (int i = 0; i < 3; ++i) {
        const ReceiptPrintJob &job = doc.printJobs[i];
        QCOMPARE(job.fileName, QStringLiteral("Receipt_%1.pdf").arg(i));
        QCOMPARE(job.label, QStringLiteral("R%1").arg(i));
        const ReceiptPdfReadBack own(job.bytes);
        QCOMPARE(own.pages(), 1);
        // The height stated in the job must match the PDF it carries: 320, 330 and 320.
        QCOMPARE(own.size(0).height(), job.pageFormat.height);
    }
    QCOMPARE(ReceiptPdfReadBack(doc.bytes).pages(), 3);

    // A lone receipt with a label still gets its job, holding the batch bytes.
    const ReceiptPdfDocument labelled = runTask(ThermalReceiptPdf::buildBatch({pages.first()}));
    // This differs from build(), which leaves the job list empty for a single receipt.
    QCOMPARE(labelled.printJobs.size(), 1);
    QCOMPARE(labelled.printJobs.first().bytes, labelled.bytes);
}

// An empty batch must end in an exception with a readable text and not in a PDF without pages.
void ReceiptPdfTest::emptyBatchRefused()
{
    try {
        runTask(ThermalReceiptPdf::buildBatch({}));
        QFAIL("an empty batch was built");
    } catch (const ReceiptFormatError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("No branch receipts to print."));
    }
}

void ReceiptPdfTest::standardReceiptText()
{
    OrderServicesFixture f;
    // The name is kept in a singleton and appears in the receipt's header. It is cleared at the
    // end so that other tests don't find it.
    runTaskVoid(RestaurantInfo::instance().saveRestaurantName(QStringLiteral("Karachi Grill")));
    const OrderReceiptData data = OrderReceiptService::fromOrder(obj(receiptFullOrder()), {});
    const ReceiptPdfDocument doc = runTask(OrderReceiptService::buildDocument(data));
    const ReceiptPdfReadBack pdf(doc.bytes);
    QCOMPARE(pdf.pages(), 1);
    QCOMPARE(pdf.size(0).width(), 216.0);
    // Line breaks and runs of blanks become single spaces, so a label and its amount can be
    // searched as one text, such as "GST PKR 130".
    const QString text = pdf.text(0).simplified();
    // The less obvious values: 09:07 UTC is printed as 02:07 PM, five hours later. The MRP line
    // shows the base price and its sum for the quantity, 2 x 500 = 1,000. A delivery fee of 0 with
    // a discount of 150 is printed as "Free" together with the amount saved.
    for (const char *expected :
         {"ORDER RECEIPT", "Karachi Grill", "Order # 1042", "Order type Delivery", "05 Mar 2025, 02:07 PM",
          "Cash on Delivery", "Branch Gulberg", "Name Sana Tariq", "Phone 0300-1234567", "House 12, Street 4, Lahore",
          "Ring twice", "Zinger Burger x2", "Add-ons: Cheese x2", "Unit: PKR 450 PKR 900", "MRP: PKR 500 (-10%) PKR 1,000",
          "Mint Lemonade x1", "Delivery Free", "Delivery saved (included) PKR 150", "Discount PKR 100", "GST PKR 130",
          "TOTAL PKR 1,180", "Thank you"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QStringLiteral("missing \"%1\" in: %2").arg(expected, text)));
    // The lemonade has no base price, so it must not get an MRP line made up from its unit price.
    QVERIFY(!text.contains(QStringLiteral("MRP: PKR 250")));
    QVERIFY(ReceiptPdfReadBack(doc.bytes).size(0).height() < 800);
    const QImage raster = pdf.render(0, 2);
    QVERIFY(!raster.isNull());
    // The picture is only kept for a person to look at, and no check reads it back.
    QDir().mkpath(QStringLiteral(KORVELIN_TEST_OUTPUT_DIR "/receipts"));
    raster.save(QStringLiteral(KORVELIN_TEST_OUTPUT_DIR "/receipts/standard.png"));
    runTaskVoid(RestaurantInfo::instance().clear());
}

// The order does carry a phone number, and the receipt must still leave out the whole customer
// block for this order type. The type itself is given as "dine in" and printed as "Dine in".
void ReceiptPdfTest::dineInHidesCustomer()
{
    OrderServicesFixture f;
    const QByteArray order = R"({"id":"d1","orderType":"dine in","customerPhone":"0300","items":[],"bill":{"deliveryFee":0}})";
    const ReceiptPdfDocument doc = runTask(OrderReceiptService::buildDocument(OrderReceiptService::fromOrder(obj(order), {})));
    const QString text = ReceiptPdfReadBack(doc.bytes).text(0).simplified();
    QVERIFY(text.contains(QStringLiteral("Order type Dine in")));
    // A fee of 0 alone is printed as an amount. "Free" appears in the standard receipt test, where
    // a delivery discount stands beside the 0.
    QVERIFY(text.contains(QStringLiteral("Delivery PKR 0")));
    // "Order #" is missing for another reason: this order has no order number.
    for (const char *absent : {"Order #", "Customer", "Phone", "Address"})
        QVERIFY2(!text.contains(QString::fromUtf8(absent)), absent);
    // An empty item list leaves a placeholder under the heading.
    QVERIFY(text.contains(QStringLiteral("Items --")));
}

void ReceiptPdfTest::marketplaceBatch()
{
    const AdminMarketplaceOrder order = AdminMarketplaceOrder::fromMap(obj(receiptMarketplaceJson()));
    // The branch order at hand is b-3, but its customer name, phone and payment method are printed
    // on the receipt of b-1 too, as the checks on the first page show. The marketplace order has
    // none of these three.
    const bj::object branchOrder = obj(R"({"id":"b-3","marketplaceOrderId":"M-77","customerName":"Sana",)"
                                       R"("paymentMethod":"cod","deliveryAddress":{"phone":"0300 1112223"}})");
    const ReceiptPdfDocument doc = runTask(MarketplaceOrderReceiptService::buildDocument(order, QStringLiteral("Korvelin Market"), branchOrder));
    QCOMPARE(doc.printJobs.size(), 3);
    QStringList names, labels;
    for (const ReceiptPrintJob &job : doc.printJobs) {
        names << job.fileName;
        labels << job.label;
    }
    // The jobs follow the order of the brands and of the branch orders within each brand. File
    // names use the branch order id, while labels use brand, branch and order number.
    QCOMPARE(names, (QStringList{"Receipt_b-1.pdf", "Receipt_b-2.pdf", "Receipt_b-3.pdf"}));
    QCOMPARE(labels, (QStringList{"Brand A - Main Branch #1042", "Brand A - DHA #7", "Brand B - Johar Town #88"}));
    const ReceiptPdfReadBack pdf(doc.bytes);
    QDir().mkpath(QStringLiteral(KORVELIN_TEST_OUTPUT_DIR "/receipts"));
    pdf.render(0, 2).save(QStringLiteral(KORVELIN_TEST_OUTPUT_DIR "/receipts/marketplace.png"));
    QCOMPARE(pdf.pages(), 3);
    const QString first = pdf.text(0).simplified();
    // The address and the notes come from the marketplace order itself, the amounts from the bill
    // of this one branch order: 2 x 617.25 = 1,234.5, not the 2,700 of the whole order.
    for (const char *expected : {"Brand A", "Main Branch - #1042", "Marketplace: Korvelin Market", "Marketplace order: M-77",
                                 "Branch order: b-1", "Payment COD", "Order type Home delivery", "Sana", "0300 1112223",
                                 "House 12, Street 4, Lahore", "Notes: Leave at the gate", "Biryani x2", "Add-ons: Raita",
                                 "Unit: PKR 617.25 PKR 1,234.5", "Delivery Free", "Delivery saved (included) PKR 100",
                                 "TOTAL PKR 1,234.5"})
        QVERIFY2(first.contains(QString::fromUtf8(expected)), qPrintable(QStringLiteral("missing \"%1\" in: %2").arg(expected, first)));
    const QString third = pdf.text(2).simplified();
    // The fraction must survive, since a rounded quantity would no longer fit the line total of
    // 150.
    QVERIFY(third.contains(QStringLiteral("Tea x1.5")));
    QVERIFY(third.contains(QStringLiteral("Delivery PKR 120")));
    // This bill has a fee of 120 and no delivery discount, so the line about savings has to be
    // absent.
    QVERIFY(!third.contains(QStringLiteral("Delivery saved")));
    QCOMPARE(doc.previewStartPages, (QSet<int>{1, 2}));

    // A blank name drops the line altogether. The search text includes the colon, so "Marketplace
    // order: M-77" does not match it.
    const ReceiptPdfDocument unnamed = runTask(MarketplaceOrderReceiptService::buildDocument(order, QStringLiteral("  "), branchOrder));
    QVERIFY(!ReceiptPdfReadBack(unnamed.bytes).allText().contains(QStringLiteral("Marketplace:")));
}

// Each row breaks one condition and keeps the others: the branch order is part of the marketplace
// order, it names that order's id, and the scope covers the tenant. In the last row both ids
// match, so the scope alone causes the refusal.
void ReceiptPdfTest::marketplaceRefusals_data()
{
    QTest::addColumn<QByteArray>("scope");
    QTest::addColumn<QByteArray>("branchOrder");
    QTest::newRow("not one of its branch orders") << QByteArray("TENANT") << QByteArray(R"({"id":"b-9","marketplaceOrderId":"M-77"})");
    QTest::newRow("another marketplace order") << QByteArray("TENANT") << QByteArray(R"({"id":"b-1","marketplaceOrderId":"M-78"})");
    QTest::newRow("assigned scope") << QByteArray("ASSIGNED") << QByteArray(R"({"id":"b-1","marketplaceOrderId":"M-77"})");
}

// All three cases end in the same exception and text, so a partial batch is never printed in place
// of the full one.
void ReceiptPdfTest::marketplaceRefusals()
{
    QFETCH(QByteArray, scope);
    QFETCH(QByteArray, branchOrder);
    const AdminMarketplaceOrder order = AdminMarketplaceOrder::fromMap(obj(receiptMarketplaceJson(scope)));
    try {
        runTask(MarketplaceOrderReceiptService::buildDocument(order, {}, obj(branchOrder)));
        QFAIL("an incomplete marketplace order was printed");
    } catch (const ReceiptFormatError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("A complete marketplace order is required."));
    }
}

void ReceiptPdfTest::orderDocumentChoosesTheMarketplaceBatch()
{
    OrderServicesFixture f;
    // The role matters: the owner gets the full marketplace batch, while the dispatcher at the end
    // gets only the standard receipt for the same order.
    f.restoreSession(QStringLiteral("u1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t1"));
    f.backend.on("GET", "/api/v1/admin/marketplace/orders/M-77", FakeBackend::json(200, receiptMarketplaceJson()));
    // The branch orders behind the lines with their options.
    f.backend.on("GET", "/api/v1/admin/orders/b-1",
                 FakeBackend::json(200, R"({"id":"b-1","marketplaceOrderId":"M-77","items":[{"orderItemId":"b-1-1","addOns":["Raita"]}]})"));
    f.backend.on("GET", "/api/v1/admin/orders/b-3", FakeBackend::json(200, R"({"id":"b-3","items":[{"orderItemId":"b-3-1"}]})"));

    const bj::object member = obj(R"({"id":"b-2","marketplaceOrderId":"M-77","items":[]})");
    // The input is a single branch order without items, yet three jobs come out, because its
    // marketplace id leads to the whole order with all its branches.
    QCOMPARE(runTask(OrderReceiptService::buildOrderDocument(member, {})).printJobs.size(), 3);

    // A marketplace id only inside "order" is not looked up: the standard receipt, no request.
    f.backend.clearRequests();
    const bj::object nested = obj(R"({"id":"b-2","order":{"marketplaceOrderId":"M-77"},"items":[]})");
    const ReceiptPdfDocument standard = runTask(OrderReceiptService::buildOrderDocument(nested, {}));
    QVERIFY(standard.printJobs.isEmpty());
    QVERIFY(ReceiptPdfReadBack(standard.bytes).text(0).contains(QStringLiteral("b-2")));
    // Proves that the standard receipt was chosen without a lookup and not after one that failed.
    QCOMPARE(f.backend.requests().size(), 0);

    // 404: the standard receipt; an order without this branch order: the lookup's error.
    f.backend.on("GET", "/api/v1/admin/marketplace/orders/M-404", FakeBackend::json(404, R"({"message":"gone"})"));
    const bj::object gone = obj(R"({"id":"b-2","marketplaceOrderId":"M-404"})");
    // An empty job list marks the standard receipt, which is used when the marketplace order can't
    // be found.
    QVERIFY(runTask(OrderReceiptService::buildOrderDocument(gone, {})).printJobs.isEmpty());
    const bj::object stranger = obj(R"({"id":"b-9","marketplaceOrderId":"M-77"})");
    // The lookup succeeds here, but b-9 is not among the branch orders of M-77. That contradiction
    // is passed on to the caller and not covered up by a standard receipt.
    QVERIFY_THROWS_EXCEPTION(MarketplaceFormatError, runTask(OrderReceiptService::buildOrderDocument(stranger, {})));

    // A dispatcher never sees the whole marketplace order.
    AdminSession::instance().resetForTesting();
    // The session is a singleton, so the owner has to be reset before the second user is restored.
    f.restoreSession(QStringLiteral("u2"), QStringLiteral("DISPATCHER"), QStringLiteral("t1"));
    // Same order and same routes as in the first check, so the different result comes from the
    // role alone.
    QVERIFY(runTask(OrderReceiptService::buildOrderDocument(member, {})).printJobs.isEmpty());
}

KORVELIN_TEST(ReceiptPdfTest)
#include "receipt_pdf_test.moc"
