/*
 * The order details page runs here on a real navigator inside a window, with a fake backend
 * answering its requests and a fake launcher recording the links it opens. Each test registers the
 * order's route first, then calls host(), then waits for a named widget before it reads labels or
 * clicks buttons. The fixture, window and launcher are members rebuilt for every test, and
 * cleanup() takes them down in a fixed order. Loading happens asynchronously, so checks for
 * something that should appear use the QTRY macros, and checks for something that should stay away
 * follow a wait.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "platform/url_launcher.h"
#include "screens/order_details_screen.h"
#include "screens/receipt_pdf_preview_screen.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"

#include "screens/live_orders/online_payment_review_dialog.h"

#include <QBuffer>
#include <QLabel>
#include <QTest>

namespace {

// The id at the end must match the one host() opens and the one screenOrder() writes.
const QByteArray kScreenOrderPath = "/api/v1/admin/orders/o-1";

// `extra` is one or more JSON members without outer braces. It must not be empty, because the
// comma before it would then be left dangling; rows with nothing to add pass a filler such as
// "x":1.
QByteArray screenOrder(const QByteArray &extra)
{
    return R"({"id":"o-1","status":"PREPARING","createdAt":"2025-03-05T09:07:00",)" + extra + "}";
}

// The texts of every label under `root`.
QStringList screenTexts(const QWidget *root)
{
    // findChildren() searches the whole subtree and returns hidden labels as well. Callers use
    // contains() on the list, which compares complete label texts and not parts of them.
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

// The order details page on a navigator: its states, cards and actions, found by object name.
class OrderDetailsScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void states_data();
    void states();
    void cardsAndActions();
    void receiptPreviewOpensOnTop();
    void marketplaceOrderShowsTheWholeOrder();
    void paymentScreenshotDialog();
    void servedWhereTheOrderIsServed_data();
    void servedWhereTheOrderIsServed();

private:
    // Builds the window and opens order o-1 in it. Call it after the routes are registered, since
    // the page asks for its order once it is up.
    OrderDetailsScreen *host(int width = 1100);

    std::unique_ptr<OrderServicesFixture> m_f;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its Qt parent, so it is valid only from host() until the window is
    // reset.
    AppNavigator *m_navigator = nullptr;
    // UrlLauncher is given only the raw pointer, so this object has to stay alive while it is
    // installed.
    std::unique_ptr<FakeUrlLauncher> m_launcher;
};

void OrderDetailsScreenTest::init()
{
    m_f = std::make_unique<OrderServicesFixture>();
    // The page runs in a signed-in session, which gives the check for absent credential headers in
    // paymentScreenshotDialog() its point.
    m_f->restoreSession(QStringLiteral("u1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t1"));
    m_launcher = std::make_unique<FakeUrlLauncher>();
    UrlLauncher::setInstance(m_launcher.get());
}

void OrderDetailsScreenTest::cleanup()
{
    // The window goes first, so no page widget is left that could still reach the launcher or the
    // backend.
    m_window.reset();
    // Uninstalled before it is destroyed, otherwise the global pointer would refer to a deleted
    // launcher.
    UrlLauncher::setInstance(nullptr);
    m_launcher.reset();
    m_f.reset();
}

OrderDetailsScreen *OrderDetailsScreenTest::host(int width)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(width, 900);
    m_navigator = new AppNavigator(m_window.get());
    // No layout is set on the window here, so the navigator does not follow its size. Whoever
    // resizes the window must set this geometry again, as cardsAndActions() does.
    m_navigator->setGeometry(0, 0, width, 900);
    auto *screen = new OrderDetailsScreen(QStringLiteral("o-1"));
    m_navigator->push(screen);
    m_window->show();
    return screen;
}

void OrderDetailsScreenTest::states_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("stateName");
    QTest::addColumn<QString>("title");
    // A failed load has no order to name, so the title stays the general one.
    QTest::newRow("failed") << 500 << QByteArray(R"({"message":"down"})") << "order-details-error"
                            << "Order Details";
    QTest::newRow("number in title") << 200 << screenOrder(R"("orderNumber":"KD-7")") << "order-details-list"
                                     << "Order #KD-7";
    // Without an orderNumber the title falls back to the order's id.
    QTest::newRow("id stands in") << 200 << screenOrder("\"x\":1") << "order-details-list"
                                  << "Order #o-1";
}

void OrderDetailsScreenTest::states()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, stateName);
    QFETCH(QString, title);
    FakeBackend::Reply reply = FakeBackend::json(status, body);
    // The delay keeps the skeleton on screen long enough to be seen; an immediate answer could
    // replace it before the first look.
    reply.delayMs = 100;
    m_f->backend.on("GET", kScreenOrderPath, reply);
    OrderDetailsScreen *screen = host();
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("order-details-skeleton")));
    QTRY_VERIFY(screen->findChild<QWidget *>(stateName));
    QTRY_COMPARE(screen->findChild<AppHeaderBar *>()->title(), title);
    const bool failed = status != 200;
    // Ties the two conditions together: the receipt widget is missing exactly when the load
    // failed.
    QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("order-details-receipt")) == nullptr, failed);
    if (failed) {
        // The page shows its own sentence and not the server's "down".
        QVERIFY(screenTexts(screen).contains(QStringLiteral("Unable to load order right now.")));
        // The good answer must be in place before the click, because the retry sends its request
        // to the same path.
        m_f->backend.on("GET", kScreenOrderPath, FakeBackend::json(200, screenOrder("\"x\":1")));
        screen->findChild<AppTextButton *>(QStringLiteral("order-details-retry"))->click();
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("order-details-list")));
    }
}

void OrderDetailsScreenTest::cardsAndActions()
{
    // The phone has outer blanks, inner spaces and a dash to be cleaned away for the links. The
    // first item has a fractional quantity and a discount whose MRP works out as 450 + 10 percent
    // of 500 = 500.
    m_f->backend.on("GET", kScreenOrderPath,
                    FakeBackend::json(200, screenOrder(R"("orderNumber":"KD-9","paymentMethod":"bank_transfer","customerName":"Zara",)"
                                                       R"("customerPhone":"  +92 300-123 4567 ","deliveryAddress":{"formattedAddress":"12 Main"},)"
                                                       R"("bill":{"subtotal":1000,"deliveryFee":0,"deliveryDiscount":150,"discount":0,"total":1000},)"
                                                       R"("items":[{"name":"Karahi","qty":1.5,"unitPrice":450,"basePrice":500,"discount":10},)"
                                                       R"({"name":"Naan","qty":2,"unitPrice":100}])")));
    OrderDetailsScreen *screen = host(1100);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("order-details-list")));
    const QStringList texts = screenTexts(screen);
    // Each entry must match a whole label. A zero discount keeps its line with "PKR 0", the free
    // delivery names the 150 saved, and on this page a branch item's quantity of 1.5 reads "x1".
    for (const char *expected : {"Online Payment", "Free · Saved PKR 150", "Discount", "PKR 0", "x1", "x2", "-10%",
                                 "MRP: PKR 500", "Location coordinates not available.", "Status: PREPARING", "Pay: ONLINE PAYMENT"})
        QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
    // The address has text but no lat or lng, so the message about coordinates stands in for the
    // map.
    QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("order-details-map")));
    // Only the saving of the picture is checked; it is not compared with a stored one.
    QVERIFY(!saveScreenshot(m_window.get(), QStringLiteral("order_details/wide")).isEmpty());

    screen->findChild<AppIconButton *>(QStringLiteral("order-details-call"))->click();
    screen->findChild<AppIconButton *>(QStringLiteral("order-details-whatsapp"))->click();
    // Both launches must have arrived before the list is indexed. The order of the clicks decides
    // which link is at 0 and which at 1.
    QTRY_COMPARE(m_launcher->opened.size(), 2);
    // The tel link keeps the leading plus and the web link below drops it; blanks and the dash are
    // gone from both.
    QCOMPARE(m_launcher->opened[0], QUrl(QStringLiteral("tel:+923001234567")));
    QCOMPARE(m_launcher->opened[1], QUrl(QStringLiteral("https://" KORVELIN_WHATSAPP_WEB_HOST "/923001234567")));
    // A refused scheme opens nothing.
    m_launcher->refuseScheme(QStringLiteral("tel"));
    screen->findChild<AppIconButton *>(QStringLiteral("order-details-call"))->click();
    // `asked` also counts refused attempts, so it grows from 2 to 3 while `opened` stays at 2.
    // Waiting for it first ensures that the third attempt was made before the next line looks for
    // its absence.
    QTRY_COMPARE(m_launcher->asked.size(), 3);
    QCOMPARE(m_launcher->opened.size(), 2);

    // No screenshot stored: a message, no dialog.
    screen->findChild<AppIconButton *>(QStringLiteral("order-details-view-screenshot"))->click();
    // Nothing is expected to appear, so there is no event to wait for; the fixed pause gives a
    // dialog the time to show up if one were opened.
    QTest::qWait(50);
    QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("order-details-screenshot-dialog")));

    // A narrow window: cards one under another.
    m_window->resize(640, 900);
    m_navigator->setGeometry(0, 0, 640, 900);
    // Lets the event loop deliver the resize and lay the cards out again before the picture is
    // taken.
    QTest::qWait(80);
    QVERIFY(!saveScreenshot(m_window.get(), QStringLiteral("order_details/narrow")).isEmpty());
}

void OrderDetailsScreenTest::receiptPreviewOpensOnTop()
{
    // The lat is a string and the lng a number, and the map must accept both. The order also
    // carries a screenshot reference although it is paid by cod, in which case the button for
    // viewing it must not appear.
    m_f->backend.on("GET", kScreenOrderPath,
                    FakeBackend::json(200, screenOrder(R"("orderNumber":"KD-9","paymentMethod":"cod","paymentScreenshotUrl":"x",)"
                                                       R"("deliveryAddress":{"phone":"0300","lat":"24.86","lng":67.0},"items":[])")));
    OrderDetailsScreen *screen = host(1400);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("order-details-list")));
    QVERIFY(screen->findChild<QWidget *>(QStringLiteral("order-details-map")));
    QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("order-details-view-screenshot")));
    QVERIFY(screenTexts(screen).contains(QStringLiteral("No items found.")));
    screen->findChild<AppElevatedButton *>(QStringLiteral("order-details-preview-receipt"))->click();
    // The cast gives null while another kind of page is on top, so this waits until the preview
    // has become the current route.
    QTRY_VERIFY(qobject_cast<ReceiptPdfPreviewScreen *>(m_navigator->currentPageRoute()->widget()));
    // Behind the preview the page is not the top one: its tick loads nothing (no marketplace
    // order either), and the receipt reloaded the order once.
    QCOMPARE(m_f->backend.count("GET", kScreenOrderPath), 2);
}

void OrderDetailsScreenTest::marketplaceOrderShowsTheWholeOrder()
{
    // The marketplaceOrderId makes the page ask for the whole order as well. Status and quantity
    // differ from those in the second answer, so the labels show which of the two was used.
    m_f->backend.on("GET", kScreenOrderPath,
                    FakeBackend::json(200, screenOrder(R"("orderNumber":"1004","marketplaceOrderId":"M-1","branchName":"Gulberg",)"
                                                       R"("status":"CANCELLED","paymentMethod":"cod","items":[{"orderItemId":"l-1","name":"Karahi","quantity":1}])")));
    m_f->backend.on("GET", "/api/v1/admin/marketplace/orders/M-1",
                    FakeBackend::json(200, R"({"id":"M-1","scope":"TENANT","status":"OUT_FOR_DELIVERY","currency":"PKR","createdAt":"2026-12-01T10:00:00Z",)"
                                           R"("bill":{"subtotal":1900,"discount":0,"deliveryFee":150,"total":2050.5},)"
                                           R"("brands":[{"brandName":"Copper Pot","bill":{"subtotal":1600,"discount":0,"deliveryFee":0,"total":1600},"fulfillments":[{"orderId":"o-1","branchName":"Gulberg",)"
                                           R"("orderNumber":1004,"status":"READY_FOR_PICKUP","bill":{"subtotal":1600,"discount":0,"deliveryFee":0,"total":1600},)"
                                           R"("items":[{"orderItemId":"l-1","name":"Karahi","quantity":1.5,"unitPrice":1450,"lineTotal":1450}]}]}]})"));
    OrderDetailsScreen *screen = host(1100);
    // The whole order comes from a second request, so the page can be up before it is there;
    // labels read too early would be those of the branch order.
    QTRY_VERIFY(screen->model()->marketplaceOrder());
    QTRY_COMPARE(screen->findChild<AppHeaderBar *>()->title(), QStringLiteral("Marketplace Order"));
    const QStringList texts = screenTexts(screen);
    // "x1.5" and "OUT_FOR_DELIVERY" can only come from the marketplace answer, as the branch order
    // says 1 and CANCELLED. The whole order's status is shown raw, while that of the branch order
    // has its underscores turned into blanks.
    for (const char *expected : {"Full marketplace order", "Status: OUT_FOR_DELIVERY", "M-1", "Branch order #1004", "READY FOR PICKUP",
                                 "x1.5", "Branch total: PKR 1,600", "PKR 2,050.5"})
        QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
    // "Branch" is compared as a complete label, so "Branch total: PKR 1,600" does not count as a
    // match.
    for (const char *absent : {"Branch", "Cancel Reason"})
        QVERIFY2(!texts.contains(QString::fromUtf8(absent)), absent);
    QVERIFY(!saveScreenshot(m_window.get(), QStringLiteral("order_details/marketplace")).isEmpty());
}

void OrderDetailsScreenTest::servedWhereTheOrderIsServed_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");
    const QString noAddress = QStringLiteral("No delivery address details available.");
    const QString noCoordinates = QStringLiteral("Location coordinates not available.");
    // The blanks around the table label are trimmed away before it is shown.
    QTest::newRow("dine-in at a table")
        << QByteArray(R"("orderType":"DINE_IN","tableLabel":" T-04 ","guestCount":3,"customerName":"Ali","notes":"Window seat")")
        << "order-details-table-card" << QStringList{"Dine-in", "T-04", "3", "Ali", "Window seat"}
        << QStringList{"Delivery Address", noAddress, noCoordinates};
    // The lower-case, hyphenated type counts as dine-in too. A null table keeps its line with
    // "--", whereas a null guest count removes the "Guests" line.
    QTest::newRow("dine-in without a table") << QByteArray(R"("orderType":"dine-in","tableLabel":null,"guestCount":null)")
                                             << "order-details-table-card" << QStringList{"Dine-in", "Table", "--"}
                                             << QStringList{"Guests", noAddress, noCoordinates};
    // The type decides and not the data at hand: a delivery order ignores the table label it
    // carries.
    QTest::newRow("delivery") << QByteArray(R"("orderType":"DELIVERY","tableLabel":"T-04","deliveryAddress":{"formattedAddress":"12 Main"})")
                              << "order-details-address-card" << QStringList{"Delivery Address", "12 Main", noCoordinates}
                              << QStringList{"Dine-in", "T-04"};
    QTest::newRow("no type, no address") << QByteArray(R"("x":1)") << "order-details-address-card"
                                         << QStringList{"Delivery Address", noAddress} << QStringList{"Dine-in"};
}

// A dine-in order is served at its table: its second card says where, in place of a delivery
// address it does not have.
void OrderDetailsScreenTest::servedWhereTheOrderIsServed()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, card);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    m_f->backend.on("GET", kScreenOrderPath, FakeBackend::json(200, screenOrder(order)));
    OrderDetailsScreen *screen = host(1100);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("order-details-list")));
    auto *shownCard = screen->findChild<QWidget *>(card);
    QVERIFY(shownCard);
    // Expected texts must be inside the named card itself, but the unwanted ones are searched for
    // on the whole screen, so a leftover in another card fails as well.
    const QStringList texts = screenTexts(shownCard);
    for (const QString &text : shown)
        QVERIFY2(texts.contains(text), qPrintable(text));
    for (const QString &text : absent)
        QVERIFY2(!screenTexts(screen).contains(text), qPrintable(text));
}

void OrderDetailsScreenTest::paymentScreenshotDialog()
{
    // The unequal sides make the later size check tell this picture from an empty image or a
    // rotated one.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // Without an array of its own the buffer writes to internal storage, which data() hands out
    // below.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    FakeBackend::Reply png;
    png.headers = {{"Content-Type", "image/png"}};
    png.body = buffer.data();
    m_f->backend.on("GET", "/proof.png", png);
    // The picture lives on the same host as the order API, so a shared host alone must not cause
    // credentials to be sent.
    const QString proofUrl = m_f->backend.url("/proof.png").toString();
    m_f->backend.on("GET", kScreenOrderPath,
                    FakeBackend::json(200, screenOrder(R"("paymentMethod":"online","paymentScreenshotUrl":")" + proofUrl.toUtf8() + "\"")));
    OrderDetailsScreen *screen = host(1100);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("order-details-list")));
    screen->findChild<AppIconButton *>(QStringLiteral("order-details-view-screenshot"))->click();
    // The dialog is looked up under the window and not under the page.
    QTRY_VERIFY(m_window->findChild<ProofImageView *>(QStringLiteral("order-details-screenshot-image")));
    auto *viewer = m_window->findChild<ProofImageView *>(QStringLiteral("order-details-screenshot-image"));
    // The view exists before its picture has been fetched, so the size needs a wait of its own.
    QTRY_COMPARE(viewer->image().size(), QSize(40, 30));
    QVERIFY(!saveScreenshot(m_window.get(), QStringLiteral("order_details/screenshot_dialog")).isEmpty());
    // The upload is fetched without the console's credentials.
    const auto fetched = m_f->backend.requests().last();
    // Guards the header check: it would prove nothing if the last request were for something else.
    QCOMPARE(fetched.rawTarget, QByteArray("/proof.png"));
    // Header names are case-insensitive, hence the lower-casing before the comparison.
    for (const auto &header : fetched.headers)
        QVERIFY(header.first.toLower() != "authorization" && header.first.toLower() != "x-tenantid");
    m_window->findChild<AppTextButton *>(QStringLiteral("order-details-screenshot-close"))->click();
    // The first dialog has to be gone before the next one opens, or the lookups below could find
    // its widgets.
    QTRY_VERIFY(!m_window->findChild<QWidget *>(QStringLiteral("order-details-screenshot-dialog")));

    // A stored reference that resolves to nothing.
    screen->showPaymentScreenshotDialog(QStringLiteral("proofs/never-stored.png"));
    QTRY_VERIFY(m_window->findChild<QLabel *>(QStringLiteral("order-details-screenshot-message")));
    QTRY_COMPARE(m_window->findChild<QLabel *>(QStringLiteral("order-details-screenshot-message"))->text(),
                 QStringLiteral("Unable to load screenshot."));
}

// The class is declared in a .cpp file with Q_OBJECT, so the .moc file included below supplies its
// meta-object code; linking fails without it.
KORVELIN_TEST(OrderDetailsScreenTest)
#include "order_details_screen_test.moc"
