/*
 * Drives the incoming order prompt and the payment review dialog through real widgets and checks
 * the answers their tasks return. In the dialog tests a host window puts a navigator on screen, a
 * view is built from order JSON, the dialog is opened without awaiting its task, controls are
 * found by object name and clicked, and the task is awaited last for its result. That order
 * matters, because the task ends once the dialog has been answered. The proof loader is tested
 * against a fake image host, and the zoom view directly by its geometry.
 */
#include "prompt_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screens/live_orders/incoming_order_dialog.h"
#include "screens/live_orders/online_payment_review_dialog.h"
#include "services/admin_appearance_service.h"
#include "theme/app_motion.h"
#include "navigation/app_navigator.h"
#include "widgets/app_loading_buttons.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

namespace {

// A window with one page on a navigator, animations off.
struct DialogHost {
    // The singletons are pointed at this host's own members before any widget exists, so what the
    // window builds later can already find them. Animations are switched off first, which leaves
    // no transition to wait out between opening a dialog and clicking in it.
    DialogHost()
    {
        AppMotion::setAnimationsEnabled(false);
        PreferencesStore::setInstance(&store);
        AdminAppearanceService::setInstance(&appearance);
        window.resize(1280, 800);
        navigator = new AppNavigator(&window);
        navigator->setGeometry(QRect(0, 0, 1280, 800));
        navigator->push(new QWidget);
        window.show();
    }
    // Undoes the constructor in reverse. This body runs before the members are destroyed, so
    // neither singleton is left pointing at a dead store or appearance service, and the next test
    // starts with animations on again.
    ~DialogHost()
    {
        AdminAppearanceService::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        AppMotion::setAnimationsEnabled(true);
    }

    // Searches the whole window tree, so a dialog is found wherever the navigator has put it. The
    // result is null while no such widget exists, which is why callers first wait for the dialog
    // with QTRY_VERIFY and then look up its parts.
    template<class T>
    T *find(const char *name) const
    {
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    // Declaration order matters: the appearance service takes the store's address, so the store
    // comes first. The window comes after both and is therefore destroyed before them, taking the
    // navigator, its child, with it.
    MemoryPreferencesStore store;
    AdminAppearanceService appearance{&store};
    QWidget window;
    AppNavigator *navigator = nullptr;
};

// Draws a text and a border so that a screenshot shows a recognisable picture, then encodes it in
// memory. The size is the caller's, which lets a test recognise the decoded image by its
// dimensions.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xFFE0F2FE));
    QPainter p(&image);
    p.setPen(QPen(QColor(0xFF0369A1), 6));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Transfer PKR 2,400\nRef 88231"));
    p.drawRect(image.rect().adjusted(8, 8, -8, -8));
    // Painting has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The body is labelled image/png whatever it holds, so the oversized filler in the fetch test is
// announced as an image too.
FakeBackend::Reply pngReply(const QByteArray &bytes)
{
    FakeBackend::Reply reply;
    reply.headers = {{"Content-Type", "image/png"}};
    reply.body = bytes;
    return reply;
}

// Builds the two objects the view is read from: the order as listed, and a merged copy that adds
// the payment fields. The order has four lines, which the prompt counts as "Items (4)" although
// the quantities add up to 7. The lines come to 1300 + 350 + 450 + 400 = 2500, so the expected
// total of 3,150 shows that bill.total is used and not a sum.
IncomingOrderPromptView sampleView(bool online, bool withProof)
{
    const bj::object order = obj(R"({"id":"o1","_dialogBranchName":"DHA Phase 5","orderNumber":"K-1042",
        "status":"PLACED","createdAt":"2026-12-16T10:05:00+05:00","customerPhone":"0300 1234567",
        "deliveryAddress":{"formattedAddress":"House 12, Street 4, DHA Phase 5, Lahore"},
        "bill":{"total":3150},
        "items":[{"name":"Zinger Burger","quantity":2,"unitPrice":650,
                  "selections":{"Spice Level":"Hot","Extra":["Cheese","Jalapeno"]}},
                 {"name":"Fries","quantity":1,"unitPrice":350},
                 {"name":"Cola","quantity":3,"unitPrice":150},
                 {"name":"Brownie","quantity":1,"unitPrice":400}]})");
    bj::object merged = order;
    merged["paymentMethod"] = jval(online ? QStringLiteral("bank_transfer") : QStringLiteral("cash"));
    // Without a proof the key is left out altogether, not set to an empty text.
    if (withProof)
        merged["paymentScreenshotUrl"] = jval(QStringLiteral("https://img.example/proof.png"));
    return IncomingOrderPromptView::read(order, merged);
}

// The same order with markup a customer or a server could send in every text it shows.
IncomingOrderPromptView markupView()
{
    const QString m = QStringLiteral("<img src='/tmp/korvelin-probe.png'><font size=7 color=red>BIG</font>");
    bj::object line;
    line["name"] = jval(m);
    line["quantity"] = 2;
    line["unitPrice"] = 650;
    bj::object selections;
    // The selection's name is markup as well as its value, since the prompt may show both.
    selections[m.toStdString()] = jval(m);
    line["selections"] = selections;
    bj::object address;
    address["formattedAddress"] = jval(m);
    bj::object order;
    order["id"] = "o1";
    for (const char *key : {"_dialogBranchName", "orderNumber", "customerPhone", "customerName", "status"})
        order[key] = jval(m);
    order["deliveryAddress"] = address;
    // The same line twice, so that more than one item row has to cope with the markup.
    order["items"] = bj::array{line, line};
    bj::object merged = order;
    merged["paymentMethod"] = jval(m);
    return IncomingOrderPromptView::read(order, merged);
}

// An order whose texts run far past the sheet's width.
IncomingOrderPromptView longView(const QString &branch, const QString &number, const QString &item, bool online)
{
    bj::object line;
    line["name"] = jval(item);
    line["quantity"] = 2;
    line["unitPrice"] = 4611686018427387904LL;
    bj::object selections;
    selections[item.toStdString()] = jval(item);
    line["selections"] = selections;
    bj::object order;
    order["id"] = "o1";
    order["_dialogBranchName"] = jval(branch);
    order["orderNumber"] = jval(number);
    order["status"] = jval(QStringLiteral("PLACED_") + item);
    order["customerPhone"] = jval(item);
    order["total"] = 9223372036854775807LL;
    order["items"] = bj::array{line};
    bj::object merged = order;
    // With online false the payment method is the long text itself. It is not a known online
    // method, so the primary button is still expected to answer ACCEPT.
    merged["paymentMethod"] = jval(online ? QStringLiteral("bank_transfer") : item);
    return IncomingOrderPromptView::read(order, merged);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row, so each row gets its own host and dialog.
class PromptDialogsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void promptButtonsGiveTheirResult_data();
    void promptButtonsGiveTheirResult();
    void reviewAcceptsOnlyWithAProof_data();
    void reviewAcceptsOnlyWithAProof();
    void proofFetchRefusesAndCarriesNoCredentials_data();
    void proofFetchRefusesAndCarriesNoCredentials();
    void proofViewerZoomsAndPansWithinTheImage();
    void renderedPromptAndReview();
    void promptShowsMarkupAsText();
    void longTextsKeepBothButtonsInTheSheet_data();
    void longTextsKeepBothButtonsInTheSheet();
};

// The result column holds the text the prompt's task returns, where an empty text means closed
// without a decision. An empty button name stands for pressing Escape instead of clicking.
void PromptDialogsTest::promptButtonsGiveTheirResult_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("result");
    QTest::newRow("accept") << false << QByteArray("incoming-order-primary") << "ACCEPT";
    QTest::newRow("review payment") << true << QByteArray("incoming-order-primary") << "REVIEW_PAYMENT";
    QTest::newRow("reject") << true << QByteArray("incoming-order-reject") << "REJECT";
    QTest::newRow("close") << false << QByteArray("incoming-order-close") << "";
    // Escape, wherever the focus is in the dialog, closes it as the close icon does.
    QTest::newRow("escape") << false << QByteArray() << "";
}

void PromptDialogsTest::promptButtonsGiveTheirResult()
{
    QFETCH(bool, online);
    QFETCH(QByteArray, button);
    QFETCH(QString, result);
    DialogHost host;
    // The dialog comes up although the task is not awaited yet. Awaiting it here would block,
    // because nothing would have answered the prompt.
    auto answer = IncomingOrderDialog::ask(sampleView(online, true), host.navigator);
    QTRY_VERIFY(host.find<IncomingOrderDialog>("incoming-order-dialog"));
    auto *dialog = host.find<IncomingOrderDialog>("incoming-order-dialog");
    // Both kinds of order carry a proof here, so the label can follow from the payment method
    // alone: "bank_transfer" gives Review Payment, "cash" gives Accept.
    QCOMPARE(dialog->primaryText(), online ? QStringLiteral("Review Payment") : QStringLiteral("Accept"));
    // A click outside does not close it.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(dialog->isOpen());
    QCOMPARE(host.find<QLabel>("incoming-order-items-title")->text(), QStringLiteral("Items (4)"));
    // Three of the four lines are listed and the rest is summed up, hence "+1 more".
    QCOMPARE(host.find<QLabel>("incoming-order-more-items")->text(), QStringLiteral("+1 more"));
    QCOMPARE(host.find<QLabel>("incoming-order-status")->text(), QStringLiteral("Status: PLACED"));
    QCOMPARE(host.find<QLabel>("incoming-order-total")->text(), QStringLiteral("Total: PKR 3,150"));
    QCOMPARE(bool(host.find<IncomingPaymentNotice>("incoming-payment-notice")), online);
    if (button.isEmpty()) {
        // Closing may delete the dialog, so it is watched through a QPointer. Either outcome,
        // deleted or merely no longer open, counts as closed.
        QPointer<IncomingOrderDialog> open(dialog);
        // The key goes to the widget that has the focus inside the dialog, as a real key press
        // would. If none has it, the dialog itself receives the key.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        QTRY_VERIFY(!open || !open->isOpen());
    } else {
        QTest::mouseClick(host.find<QPushButton>(button.constData()), Qt::LeftButton);
    }
    QCOMPARE(runTask(std::move(answer)), result);
}

// The last row clicks Accept without a proof. The button is disabled, so the click must change
// nothing, and the false result comes from the Back click that the test adds.
void PromptDialogsTest::reviewAcceptsOnlyWithAProof_data()
{
    QTest::addColumn<bool>("withProof");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("approved");
    QTest::newRow("proof, accept") << true << QByteArray("payment-review-accept") << true;
    QTest::newRow("proof, back") << true << QByteArray("payment-review-back") << false;
    QTest::newRow("proof, close") << true << QByteArray("payment-review-close") << false;
    QTest::newRow("no proof, accept disabled") << false << QByteArray("payment-review-accept") << false;
}

void PromptDialogsTest::reviewAcceptsOnlyWithAProof()
{
    QFETCH(bool, withProof);
    QFETCH(QByteArray, button);
    QFETCH(bool, approved);
    DialogHost host;
    int calls = 0;
    // A proof that cannot be loaded still allows "Accept": a proof URL exists.
    OnlinePaymentReviewRequest request{"K-1", "Online Payment",
                                       withProof ? QStringLiteral("https://host.invalid/p.png") : QStringLiteral("  "),
                                       2400, [&calls] { ++calls; }};
    auto answer = OnlinePaymentReviewDialog::ask(request, host.navigator);
    QTRY_VERIFY(host.find<OnlinePaymentReviewDialog>("payment-review-dialog"));
    auto *dialog = host.find<OnlinePaymentReviewDialog>("payment-review-dialog");
    QCOMPARE(host.find<QLabel>("payment-review-subtitle")->text(), QStringLiteral("#K-1 • Online Payment • PKR 2,400"));
    // The .invalid domain is reserved and never resolves, so loading is bound to fail. The test
    // waits for that outcome before it looks at Accept, because the button's state during loading
    // would prove nothing about a failed proof.
    if (withProof)
        QTRY_COMPARE(dialog->proofState(), OnlinePaymentReviewDialog::ProofState::failed);
    else
        QCOMPARE(host.find<QLabel>("payment-review-missing")->text(),
                 QStringLiteral("Payment screenshot was not uploaded by the customer."));
    QCOMPARE(host.find<QPushButton>("payment-review-accept")->isEnabled(), withProof);
    // The call button keeps the dialog open.
    QTest::mouseClick(host.find<QPushButton>("payment-review-call"), Qt::LeftButton);
    QCOMPARE(calls, 1);
    QVERIFY(dialog->isOpen());
    QTest::mouseClick(host.find<QPushButton>(button.constData()), Qt::LeftButton);
    // The click on the disabled Accept left the dialog open and its task unfinished. Back has to
    // end it, or awaiting the task below would never return.
    if (!withProof) {
        QVERIFY(dialog->isOpen());
        QTest::mouseClick(host.find<QPushButton>("payment-review-back"), Qt::LeftButton);
    }
    QCOMPARE(runTask(std::move(answer)), approved);
}

// The last column tells two kinds of refusal apart. With 0 requests the URL is turned down without
// the image host being asked; with 1 the reply was requested and then rejected for its size or
// content.
void PromptDialogsTest::proofFetchRefusesAndCarriesNoCredentials_data()
{
    QTest::addColumn<QString>("url");       // "{host}" is the image host
    QTest::addColumn<QByteArray>("served"); // "png", "big", "chunked-big", "text"
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("requests");

    QTest::newRow("http image") << "{host}/proof.png" << QByteArray("png") << true << 1;
    QTest::newRow("file scheme refused") << "file:///etc/passwd" << QByteArray("png") << false << 0;
    QTest::newRow("data scheme refused") << "data:image/png;base64,AAAA" << QByteArray("png") << false << 0;
    QTest::newRow("ftp scheme refused") << "ftp://127.0.0.1/p.png" << QByteArray("png") << false << 0;
    QTest::newRow("relative path refused") << "/uploads/p.png" << QByteArray("png") << false << 0;
    QTest::newRow("declared size over the cap") << "{host}/proof.png" << QByteArray("big") << false << 1;
    QTest::newRow("not an image") << "{host}/proof.png" << QByteArray("text") << false << 1;
}

void PromptDialogsTest::proofFetchRefusesAndCarriesNoCredentials()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, served);
    QFETCH(bool, loads);
    QFETCH(int, requests);
    // The console is signed in against its back end; the proof lives on another host.
    PromptFixture f;
    // A server separate from the fixture's signed-in back end. The session exists so that there
    // are credentials which could wrongly be attached to a request for another host.
    FakeBackend imageHost;
    QVERIFY(imageHost.start());
    const QByteArray png = pngBytes(40, 30);
    if (served == "png")
        imageHost.on("GET", "/proof.png", pngReply(png));
    else if (served == "big")
        imageHost.on("GET", "/proof.png", pngReply(QByteArray(int(PaymentProofLoader::maxProofBytes) + 10, 'x')));
    else
        imageHost.on("GET", "/proof.png", FakeBackend::json(200, "not an image"));
    // The host's address is known only once it has started, so the rows carry a placeholder. URLs
    // without it, such as the file and data ones, pass through unchanged.
    url.replace(QStringLiteral("{host}"), imageHost.baseUrl().toString());

    bool loaded = false;
    try {
        const QImage image = runTask(PaymentProofLoader::fetch(QUrl(url)));
        // Comparing with the 40 by 30 size served above proves that the picture was really
        // decoded, not just that some image object came back.
        loaded = !image.isNull() && image.size() == QSize(40, 30);
    } catch (const PaymentProofLoader::Error &) {
        loaded = false;
    }
    QCOMPARE(loaded, loads);
    QCOMPARE(imageHost.requests().size(), requests);
    // In the rows with 0 requests this loop has nothing to check; the header checks do their work
    // in the rows where the host was reached.
    for (const FakeBackend::RecordedRequest &request : imageHost.requests()) {
        QVERIFY(request.header("Authorization").isEmpty());
        QVERIFY(request.header("X-TenantID").isEmpty());
        QVERIFY(request.header("Cookie").isEmpty());
    }
}

// The view is 400 by 300 and the image 800 by 600, the same proportions, so at scale 1 the image
// is halved and fills the view exactly. Scale is counted from this fitted size, not from the
// image's pixels: scale 2 gives an 800 by 600 rectangle.
void PromptDialogsTest::proofViewerZoomsAndPansWithinTheImage()
{
    ProofImageView view;
    view.resize(400, 300);
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    view.setImage(image);
    QCOMPARE(view.imageRect(), QRectF(0, 0, 400, 300));
    // A fitted image has no hidden part to bring in, so panning must not move it.
    view.panBy({50, 0});
    QCOMPARE(view.imageRect(), QRectF(0, 0, 400, 300));
    // Zooming around the top-left corner keeps that corner where it is.
    view.zoomAt({0, 0}, 2.0);
    QCOMPARE(view.scale(), 2.0);
    QCOMPARE(view.imageRect(), QRectF(0, 0, 800, 600));
    // The pan asks for far more than there is. The image overhangs by 800 - 400 = 400 and 600 -
    // 300 = 300, so its corner stops at (-400, -300), where the lower right edges meet the view's.
    view.panBy({-1000, -1000});
    QCOMPARE(view.imageRect(), QRectF(-400, -300, 800, 600));
    view.zoomAt({200, 150}, 100.0);
    QCOMPARE(view.scale(), ProofImageView::maxScale);
    // Zooming out far below the fitted size stops at it, and the offset left by the earlier
    // panning is gone as well.
    view.zoomAt({200, 150}, 0.01);
    QCOMPARE(view.imageRect(), QRectF(0, 0, 400, 300));
}

// Takes one picture each of the online prompt, the cash prompt, a review with a proof and one
// without. The dialogs share a host, so each is closed and its task awaited before the next opens;
// otherwise a lookup by name could find the previous one.
void PromptDialogsTest::renderedPromptAndReview()
{
    DialogHost host;
    FakeBackend imageHost;
    QVERIFY(imageHost.start());
    imageHost.on("GET", "/proof.png", pngReply(pngBytes(720, 1280)));

    auto prompt = IncomingOrderDialog::ask(sampleView(true, true), host.navigator);
    QTRY_VERIFY(host.find<IncomingOrderDialog>("incoming-order-dialog"));
    // Gives the event loop time to lay out and paint the dialog before the window is captured.
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(&host.window, QStringLiteral("incoming_prompt/new_order_online")).isEmpty());
    QTest::mouseClick(host.find<QPushButton>("incoming-order-close"), Qt::LeftButton);
    QCOMPARE(runTask(std::move(prompt)), QString());

    auto cash = IncomingOrderDialog::ask(sampleView(false, false), host.navigator);
    QTRY_VERIFY(host.find<IncomingOrderDialog>("incoming-order-dialog"));
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(&host.window, QStringLiteral("incoming_prompt/new_order_cash")).isEmpty());
    QTest::mouseClick(host.find<QPushButton>("incoming-order-close"), Qt::LeftButton);
    QCOMPARE(runTask(std::move(cash)), QString());

    auto review = OnlinePaymentReviewDialog::ask(
        {"K-1042", "Online Payment", imageHost.baseUrl().toString() + "/proof.png", 3150, {}}, host.navigator);
    QTRY_VERIFY(host.find<OnlinePaymentReviewDialog>("payment-review-dialog"));
    // The proof arrives over the network after the dialog is up. Without this wait the picture
    // could show the loading state.
    QTRY_COMPARE(host.find<OnlinePaymentReviewDialog>("payment-review-dialog")->proofState(),
                 OnlinePaymentReviewDialog::ProofState::loaded);
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(&host.window, QStringLiteral("incoming_prompt/payment_review")).isEmpty());
    QTest::mouseClick(host.find<QPushButton>("payment-review-back"), Qt::LeftButton);
    QCOMPARE(runTask(std::move(review)), false);

    auto missing = OnlinePaymentReviewDialog::ask({"K-1042", "Online Payment", "", 3150, {}}, host.navigator);
    QTRY_VERIFY(host.find<OnlinePaymentReviewDialog>("payment-review-dialog"));
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(&host.window, QStringLiteral("incoming_prompt/payment_review_missing")).isEmpty());
    QTest::mouseClick(host.find<QPushButton>("payment-review-close"), Qt::LeftButton);
    QCOMPARE(runTask(std::move(missing)), false);
}

void PromptDialogsTest::promptShowsMarkupAsText()
{
    DialogHost host;
    auto prompt = IncomingOrderDialog::ask(markupView(), host.navigator);
    QTRY_VERIFY(host.find<IncomingOrderDialog>("incoming-order-dialog"));
    auto *dialog = host.find<IncomingOrderDialog>("incoming-order-dialog");
    // Makes sure an item row exists, so the loop below cannot pass merely because the items were
    // not built.
    QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("incoming-order-item-0")));
    int shown = 0;
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        // A label interprets markup if it is set to rich text, or if it is left on automatic and
        // Qt takes the text for markup. Only such labels are checked for a raw "<img"; a plain
        // text label may show it literally, and a rich text label may hold it in escaped form.
        const bool rendersMarkup = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rendersMarkup)
            QVERIFY2(!label->text().contains(QLatin1String("<img")), qPrintable(label->objectName()));
        if (label->text().contains(QLatin1String("BIG")))
            ++shown;
    }
    // Guards against passing because the hostile texts were dropped: "BIG" has to turn up in at
    // least five labels.
    QVERIFY(shown >= 5); // number, branch, address, phone, payment, items, selections
    QTest::mouseClick(host.find<QPushButton>("incoming-order-close"), Qt::LeftButton);
    QCOMPARE(runTask(std::move(prompt)), QString());
}

// Covers the ways a text can be too long: many words that can wrap, 90 letters with no place to
// break, a long run of digits, and repeated markup. The last row puts the unbroken text everywhere
// in a window 390 wide.
void PromptDialogsTest::longTextsKeepBothButtonsInTheSheet_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QSize>("window");
    const QString words = QStringLiteral("Gulberg Main Boulevard Commercial Zone Extension Branch Near The Old Liberty Market Roundabout");
    const QString unbroken = QString(90, QLatin1Char('W'));
    const QString markup = QStringLiteral("<img src='/tmp/korvelin-probe.png'><font size=7 color=red>BIG</font>")
                               .repeated(2);
    QTest::newRow("long branch name") << words << "K-1042"
                                      << "Burger" << false << QSize(1280, 800);
    QTest::newRow("unbroken branch name, online") << unbroken << "K-1042"
                                                  << "Burger" << true << QSize(1280, 800);
    QTest::newRow("long order number") << "DHA" << QString(70, QLatin1Char('9')) << "Burger" << false << QSize(1280, 800);
    QTest::newRow("markup everywhere") << markup << markup << markup << false << QSize(1280, 800);
    QTest::newRow("unbroken item, phone width") << unbroken << unbroken << unbroken << true << QSize(390, 844);
}

// The two buttons are the prompt's whole point: however long the texts above them, both stay
// whole inside the sheet, side by side and equally wide.
void PromptDialogsTest::longTextsKeepBothButtonsInTheSheet()
{
    QFETCH(QString, branch);
    QFETCH(QString, number);
    QFETCH(QString, item);
    QFETCH(bool, online);
    QFETCH(QSize, window);
    DialogHost host;
    host.window.resize(window);
    // The navigator's geometry is set by hand in the host, so it has to follow the new window size
    // here, before the dialog is opened in it.
    host.navigator->setGeometry(QRect(QPoint(), window));
    auto prompt = IncomingOrderDialog::ask(longView(branch, number, item, online), host.navigator);
    QTRY_VERIFY(host.find<IncomingOrderDialog>("incoming-order-dialog"));
    auto *dialog = host.find<IncomingOrderDialog>("incoming-order-dialog");
    QTRY_VERIFY(dialog->isVisible() && dialog->width() > 0);
    auto *scroll = dialog->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QVERIFY(dialog->width() <= window.width());
    // Nothing in the content is wider than what the sheet shows of it.
    QTRY_VERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    const QRect sheet = dialog->rect();
    QList<QPushButton *> buttons;
    for (const char *name : {"incoming-order-reject", "incoming-order-primary"}) {
        auto *button = host.find<QPushButton>(name);
        QVERIFY(button);
        // The buttons may lie below the visible part of a long prompt. Each is scrolled into view
        // first, so the rule checked is that it can be reached whole, not that it shows without
        // scrolling.
        scroll->ensureWidgetVisible(button, 0, 0);
        // Button and viewport are both converted to the dialog's coordinates, since rectangles
        // taken from different parents cannot be compared.
        const QRect shown(button->mapTo(dialog, QPoint()), button->size());
        const QRect viewport(scroll->viewport()->mapTo(dialog, QPoint()), scroll->viewport()->size());
        QVERIFY2(sheet.contains(shown) && viewport.contains(shown), name);
        // A button narrower than its size hint would cut off its own caption even while lying
        // inside the sheet.
        QVERIFY2(button->width() >= button->sizeHint().width(), name);
        buttons.append(button);
    }
    QCOMPARE(buttons.at(0)->width(), buttons.at(1)->width());
    // Side by side, Reject first.
    QVERIFY(buttons.at(0)->geometry().right() < buttons.at(1)->x());
    QCOMPARE(buttons.at(0)->geometry().center().y(), buttons.at(1)->geometry().center().y());
    // Every text stays inside the sheet: long ones wrap or end in an ellipsis, never run off.
    for (QLabel *label : scroll->widget()->findChildren<QLabel *>()) {
        const QRect box(label->mapTo(scroll->widget(), QPoint()), label->size());
        // QRect::right() is the last column inside the rectangle, so the comparison is strict. In
        // a viewport 300 wide, a label at 0 with width 300 ends at 299 and passes; one of width
        // 301 ends at 300 and fails.
        QVERIFY2(box.right() < scroll->viewport()->width(), qPrintable(label->objectName()));
    }
    // The second button is the primary one and was the last to be scrolled into view, so it can be
    // clicked as it stands.
    QTest::mouseClick(buttons.at(1), Qt::LeftButton);
    QCOMPARE(runTask(std::move(prompt)), online ? QStringLiteral("REVIEW_PAYMENT") : QStringLiteral("ACCEPT"));
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
KORVELIN_TEST(PromptDialogsTest)
#include "prompt_dialogs_test.moc"
