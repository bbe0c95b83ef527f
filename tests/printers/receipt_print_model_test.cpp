/*
 * Checks how the receipt print page loads an order, chooses printers and reports the outcome of
 * printing, mostly on the model and once through the whole screen. Each test seeds stored printers
 * and canned server replies, runs load() and printSelected() to their end, and compares the
 * selection, the error and the messages. init builds a new fixture, session and print back end for
 * each test, and seeding has to come before the load that reads it. The marketplace card is
 * checked apart from this, straight from a parsed order.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "platform/print_backend.h"
#include "screen_models/receipt_print/order_receipt_print_model.h"
#include "services/admin_session.h"
#include "services/printer_settings_service.h"
#include "support/screenshot.h"
#include "screens/order_receipt_print_screen.h"
#include "screens/marketplace_orders/marketplace_order_card.h"

#include <QCheckBox>
#include <QPushButton>

#include <QLabel>

#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kPrintOrderPath = "/api/v1/admin/orders/o-1";

// Each %1 in the entry is replaced by the same number, so printer 1 has id "p1" and address "q1".
// A count of 0 gives the empty list "[]".
QString printModelStoredPrinters(int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries << QStringLiteral(R"({"id":"p%1","shortName":"P%1","systemName":"Q%1","systemUrl":"q%1","autoPrint":false})").arg(i);
    return QLatin1Char('[') + entries.join(u',') + QLatin1Char(']');
}

// Sorted, so that comparisons do not depend on the order in which values() returns the ids.
QStringList printModelSelection(const OrderReceiptPrintModel &model)
{
    QStringList ids = model.selectedPrinterIds().values();
    ids.sort();
    return ids;
}

// Records each message as its tone number, a colon and the text, such as "2:down". In these tests
// 0 comes with success, 1 with a partial result or an empty selection and 2 with a failure. The
// connection holds this, so the recorder must not be copied or moved and has to live as long as
// the model may still send messages.
struct PrintModelMessages {
    QStringList texts;
    explicit PrintModelMessages(OrderReceiptPrintModel &model)
    {
        QObject::connect(&model, &OrderReceiptPrintModel::message, &model,
                         [this](const QString &text, OrderReceiptPrintModel::Tone tone) {
                             texts << QString::number(int(tone)) + u':' + text;
                         });
    }
};

} // namespace

// The receipt print page's state against the fake back end and a recording print backend.
class ReceiptPrintModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstLoadTicksEveryPrinterAndRefreshKeepsTheChoice();
    void fetchFailureKeepsTheMapAtHand();
    void marketplaceFailureAndAccountChangeEndInTheError();
    void printingReportsPerOutcome();
    void marketplaceCardShowsBrandsAndBills();
    void screenTicksAndPrints();

private:
    std::unique_ptr<OrderServicesFixture> m_f;
    std::unique_ptr<FakePrintBackend> m_printingOwner;
    // Points at the object held by m_printingOwner and is valid from init until the next init
    // replaces it.
    FakePrintBackend *m_printing = nullptr;
};

void ReceiptPrintModelTest::init()
{
    m_f = std::make_unique<OrderServicesFixture>();
    m_f->restoreSession(QStringLiteral("u1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t1"));
    // The printer settings are one process-wide instance, so what an earlier test loaded has to go
    // before this one seeds its own printers.
    PrinterSettingsService::instance().resetForTesting();
    m_printingOwner = std::make_unique<FakePrintBackend>();
    m_printing = m_printingOwner.get();
    PrintBackend::setInstance(m_printing);
}

void ReceiptPrintModelTest::cleanup()
{
    // The shared pointer is cleared first, because the next init destroys the old fake when it
    // assigns a new one. The settings are reset while the fixture still exists.
    PrintBackend::setInstance(nullptr);
    PrinterSettingsService::instance().resetForTesting();
    m_f.reset();
}

void ReceiptPrintModelTest::firstLoadTicksEveryPrinterAndRefreshKeepsTheChoice()
{
    m_f->prefs.seed(PrinterSettingsService::printersKey, printModelStoredPrinters(3));
    m_f->backend.on("GET", kPrintOrderPath, FakeBackend::json(200, R"({"id":"o-1","orderNumber":"1042","items":[]})"));
    OrderReceiptPrintModel model(QStringLiteral("o-1"), obj(R"({"id":"o-1"})"));
    // The model counts as loading from its construction on, before load() has been called.
    QVERIFY(model.loading());
    runTaskVoid(model.load());
    QVERIFY(!model.loading());
    QCOMPARE(model.title(), QStringLiteral("Receipt #1042"));
    // The first load ticks every stored printer, although each is stored with autoPrint false.
    QCOMPARE(printModelSelection(model), (QStringList{"p0", "p1", "p2"}));

    model.togglePrinter(QStringLiteral("p1"), false);
    runTaskVoid(model.load());
    // A second load must not tick p1 again: the default applies to the first load, and after that
    // the user's choice stands.
    QCOMPARE(printModelSelection(model), (QStringList{"p0", "p2"}));

    // The ticked ones removed elsewhere: the one left is ticked.
    m_f->prefs.seed(PrinterSettingsService::printersKey,
                    QStringLiteral(R"([{"id":"p1","shortName":"P1","systemName":"Q1","systemUrl":"q1"}])"));
    // p0 and p2 were ticked and are both gone now, which would leave nothing selected. The model
    // then ticks what remains, even though the user had unticked p1.
    runTaskVoid(model.load(false));
    QCOMPARE(printModelSelection(model), QStringList{"p1"});

    // A dine-in order is plainly "Receipt".
    m_f->backend.on("GET", kPrintOrderPath, FakeBackend::json(200, R"({"id":"o-1","orderType":"DINE_IN"})"));
    runTaskVoid(model.load());
    QCOMPARE(model.title(), QStringLiteral("Receipt"));
}

void ReceiptPrintModelTest::fetchFailureKeepsTheMapAtHand()
{
    m_f->backend.on("GET", kPrintOrderPath, FakeBackend::json(500, R"({"message":"down"})"));
    OrderReceiptPrintModel model(QStringLiteral("o-1"), obj(R"({"id":"o-1","orderNumber":"77"})"));
    PrintModelMessages said(model);
    runTaskVoid(model.load());
    QVERIFY(model.receipt());
    // The number 77 comes from the map passed to the constructor, as the server answered with an
    // error. With a receipt to show, that error stays silent.
    QCOMPARE(model.receipt()->displayOrderNumber(), QStringLiteral("77"));
    QVERIFY(!model.error());
    QVERIFY(said.texts.isEmpty());

    // Without a map at hand the failure is said.
    OrderReceiptPrintModel bare(QStringLiteral("o-1"), bj::object());
    PrintModelMessages bareSaid(bare);
    runTaskVoid(bare.load());
    // The error on the page is a fixed sentence, while the message carries the server's own text,
    // "down".
    QCOMPARE(bare.error(), std::optional<QString>(QStringLiteral("Unable to load receipt for this order.")));
    QCOMPARE(bareSaid.texts, QStringList{"2:down"});
}

void ReceiptPrintModelTest::marketplaceFailureAndAccountChangeEndInTheError()
{
    // The marketplace order behind the branch order does not hold it.
    m_f->backend.on("GET", kPrintOrderPath, FakeBackend::json(200, R"({"id":"o-1","order":{"marketplaceOrderId":"M-1"}})"));
    // The order's reply names M-1 inside its nested "order" object, which leads the model to this
    // second request. The brands list is empty, so o-1 cannot be found in it.
    m_f->backend.on("GET", "/api/v1/admin/marketplace/orders/M-1",
                    FakeBackend::json(200, R"({"id":"M-1","scope":"TENANT","createdAt":"2025-03-05T09:07:00Z",)"
                                           R"("bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1},"brands":[]})"));
    OrderReceiptPrintModel model(QStringLiteral("o-1"), bj::object());
    PrintModelMessages said(model);
    runTaskVoid(model.load());
    QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("Unable to prepare receipt printing.")));
    QVERIFY(!model.receipt());
    QCOMPARE(said.texts, QStringList{"2:Marketplace order does not contain this branch order."});
    // The nested id reached the lookup as the top-level one.
    QCOMPARE(m_f->backend.requests().last().rawTarget, QByteArray("/api/v1/admin/marketplace/orders/M-1"));

    // A fetch failure of a marketplace order ends the load too.
    m_f->backend.on("GET", kPrintOrderPath, FakeBackend::json(500, R"({"message":"down"})"));
    // In fetchFailureKeepsTheMapAtHand the same failure still gave a receipt. A map that carries a
    // marketplaceOrderId is not enough to print from, so here the load ends in the error.
    OrderReceiptPrintModel known(QStringLiteral("o-1"), obj(R"({"id":"o-1","marketplaceOrderId":"M-1"})"));
    runTaskVoid(known.load());
    QCOMPARE(known.error(), std::optional<QString>(QStringLiteral("Unable to prepare receipt printing.")));

    // The account changes while the order is out.
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"id":"o-1"})");
    slow.delayMs = 200;
    m_f->backend.on("GET", kPrintOrderPath, slow);
    OrderReceiptPrintModel changing(QStringLiteral("o-1"), bj::object());
    PrintModelMessages changeSaid(changing);
    // A QCoro task starts running when it is called, so the request goes out while the test keeps
    // the task and carries on.
    QCoro::Task<void> loading = changing.load();
    // 50 ms is long enough to send the request and well short of the 200 ms reply, so the account
    // changes while the order is on its way.
    QTest::qWait(50);
    AdminSession::instance().resetForTesting();
    // Just the user differs, u2 instead of u1; role and tenant are the same. That is enough to
    // discard a reply that is itself a valid 200.
    m_f->restoreSession(QStringLiteral("u2"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t1"));
    // The kept task is moved in and run to its end, so the late reply is handled before the checks
    // below.
    runTaskVoid(std::move(loading));
    QCOMPARE(changing.error(), std::optional<QString>(QStringLiteral("Unable to prepare receipt printing.")));
    QCOMPARE(changeSaid.texts, QStringList{"2:The signed-in account changed."});
}

void ReceiptPrintModelTest::printingReportsPerOutcome()
{
    m_f->prefs.seed(PrinterSettingsService::printersKey, printModelStoredPrinters(2));
    m_f->backend.on("GET", kPrintOrderPath, FakeBackend::json(200, R"({"id":"o-1","orderNumber":"1042","items":[{"name":"Tea"}]})"));
    OrderReceiptPrintModel model(QStringLiteral("o-1"), bj::object());
    PrintModelMessages said(model);
    runTaskVoid(model.load());

    runTaskVoid(model.printSelected());
    QCOMPARE(m_printing->jobs.size(), 2);
    QCOMPARE(m_printing->jobs[0].jobName, QStringLiteral("Receipt_1042.pdf"));
    // Job numbers run on across calls. The first call used 0 and 1 and this one uses 2 and 3, so
    // declining job 3 gives "1 of 2".
    m_printing->answers.insert(3, false);
    runTaskVoid(model.printSelected());
    // The third call uses jobs 4 and 5. One fails and the other is declined, so nothing is printed
    // and the failure text is reported instead of a count.
    m_printing->failures.insert(4, QStringLiteral("Printer not found."));
    m_printing->answers.insert(5, false);
    runTaskVoid(model.printSelected());
    model.togglePrinter(QStringLiteral("p0"), false);
    model.togglePrinter(QStringLiteral("p1"), false);
    QVERIFY(!model.canPrint());
    // canPrint() is false, yet the call is still allowed: it sends no job and asks for a printer.
    runTaskVoid(model.printSelected());
    QCOMPARE(said.texts, (QStringList{"0:Receipt sent to 2 printers.", "1:Printed on 1 of 2 printers.", "2:Printer not found.", "1:Select at least one printer."}));
    // The printing flag is down again after success, decline, failure and an empty selection
    // alike.
    QVERIFY(!model.printing());
}

void ReceiptPrintModelTest::marketplaceCardShowsBrandsAndBills()
{
    // One order with two brands, each fulfilled by its own branch. The brand totals of 1600 and
    // 450 add up to the order total of 2050, with the delivery fee of 150 carried by the first
    // brand.
    const AdminMarketplaceOrder order = AdminMarketplaceOrder::fromMap(obj(
        R"({"id":"M-77","scope":"TENANT","currency":"PKR","createdAt":"2025-03-05T09:07:00Z",)"
        R"("bill":{"subtotal":1900,"discount":0,"deliveryFee":150,"total":2050},)"
        R"("brands":[{"brandName":"Copper Pot Kitchen","bill":{"subtotal":1450,"discount":0,"deliveryFee":150,"total":1600},"fulfillments":[{"orderId":"b-1","branchName":"Gulberg","orderNumber":1004,)"
        R"("bill":{"subtotal":1450,"discount":0,"deliveryFee":150,"total":1600},"items":[{"name":"Chicken Karahi","quantity":1,)"
        R"("unitPrice":1450,"lineTotal":1450,"addOns":["Extra Gravy"]}]}]},{"brandName":"Lantern Tandoor",)"
        R"("bill":{"subtotal":450,"discount":0,"deliveryFee":0,"total":450},"fulfillments":[)"
        R"({"orderId":"b-2","branchName":"Clifton","orderNumber":1022,"bill":{"subtotal":450,"discount":0,"deliveryFee":0,)"
        R"("deliveryDiscount":150,"total":450},"items":[{"name":"Garlic Naan","quantity":2,"unitPrice":225,"lineTotal":450}]}]}]})"));
    MarketplaceMonitoringOrderCard card(order, true, false);
    // The card is never shown in a layout, so it gets its width here and takes the height from its
    // own size hint.
    card.resize(420, card.sizeHint().height());
    QStringList texts;
    for (const QLabel *label : card.findChildren<QLabel *>())
        texts << label->text();
    // The item lines are not labels; their widgets offer the text through the "lineTexts"
    // property, so both sources are collected before comparing.
    for (const QWidget *lines : card.findChildren<QWidget *>(QStringLiteral("marketplace-item-lines")))
        texts << lines->property("lineTexts").toStringList();
    // An item line joins name, quantity, unit price and line total with bars, and its add-ons
    // follow the name after a line break.
    for (const char *expected : {"M-77", "Copper Pot Kitchen", "Gulberg · #1004", "Chicken Karahi\nAdd-ons: Extra Gravy|1|PKR 1,450|PKR 1,450",
                                 "Lantern Tandoor", "Order total", "PKR 2,050"})
        QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
    QVERIFY(!saveScreenshot(&card, QStringLiteral("printers/marketplace_card")).isEmpty());
}

void ReceiptPrintModelTest::screenTicksAndPrints()
{
    m_f->prefs.seed(PrinterSettingsService::printersKey, printModelStoredPrinters(2));
    // The figures agree with each other: 780 + 2 x 225 = 1230, and 1230 + 150 - 100 + 61 = 1341.
    m_f->backend.on("GET", kPrintOrderPath,
                    FakeBackend::json(200, R"({"id":"o-1","orderNumber":"KD-1003","orderType":"DELIVERY","paymentMethod":"cash",)"
                                           R"("customerName":"Zara Khan","customerPhone":"+92 321 4000003","createdAt":"2025-03-05T09:07:00Z",)"
                                           R"("deliveryAddress":{"formattedAddress":"22-C Commercial Area, Model Town, Lahore"},)"
                                           R"("items":[{"name":"Vegetable Biryani","quantity":1,"unitPrice":780,"addOns":[{"name":"Raita","quantity":2}]},)"
                                           R"({"name":"Gulab Jamun","quantity":2,"unitPrice":225,"basePrice":250,"discount":10}],)"
                                           R"("bill":{"subtotal":1230,"deliveryFee":150,"discount":100,"total":1341,)"
                                           R"("charges":[{"name":"GST","kind":"TAX","amount":61}]}})"));
    OrderReceiptPrintScreen screen(QStringLiteral("o-1"), obj(R"({"id":"o-1"})"));
    screen.resize(1000, 900);
    screen.show();
    // The screen starts the load itself, so the test waits for the printer boxes to appear instead
    // of running load().
    QTRY_VERIFY(screen.findChild<QCheckBox *>(QStringLiteral("receipt-printer-p1")));
    QVERIFY(screen.findChild<QWidget *>(QStringLiteral("receipt-preview-card")));
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("printers/receipt_print")).isEmpty());

    // Both printers are ticked by the first load, so one click on p1 unticks it and leaves p0.
    screen.findChild<QCheckBox *>(QStringLiteral("receipt-printer-p1"))->click();
    QTRY_COMPARE(printModelSelection(*screen.model()), QStringList{"p0"});
    QTRY_VERIFY(screen.findChild<QPushButton *>(QStringLiteral("receipt-print-print")));
    // The button is looked up by name each time, so no pointer is kept across a rebuild of the
    // page.
    QTRY_VERIFY(screen.findChild<QPushButton *>(QStringLiteral("receipt-print-print"))->isEnabled());
    screen.findChild<QPushButton *>(QStringLiteral("receipt-print-print"))->click();
    QTRY_COMPARE(m_printing->jobs.size(), 1);
    // "q0" is the stored address of p0, which shows that the job went to the printer still ticked.
    QCOMPARE(m_printing->jobs[0].printerUrl, QStringLiteral("q0"));
    // The job is recorded before the model has finished. Waiting here keeps the screen from being
    // destroyed in the middle of printing.
    QTRY_VERIFY(!screen.model()->printing());
}

KORVELIN_TEST(ReceiptPrintModelTest)
#include "receipt_print_model_test.moc"
