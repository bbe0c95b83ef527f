/*
 * Exercises the delivery widgets and the full delivery screen in real windows, checking what they
 * show, what they send, and how they move from placeholders to loaded content. The full-screen
 * tests register canned JSON on the fixture's fake backend, push a screen into a navigator,
 * capture the loading state, then run the model's loadAll and wait for the cards. Narrower tests
 * use small delayed coroutines instead, or no data at all. The animation switch and the forced
 * form factor are global state, so they are put back between tests. Replies must be registered
 * before loadAll asks for them, and the form factor is forced before the widgets that depend on it
 * are built.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/deliveries/delivery_management_model.h"
#include "screen_models/deliveries/cash_settlement.h"
#include "screens/deliveries/cash_settlement_dialog.h"
#include "screens/deliveries/cash_tab.h"
#include "screens/deliveries/delivery_loading_panel.h"
#include "screens/deliveries/delivery_queue_tab.h"
#include "screens/deliveries/rider_fleet_tab.h"
#include "screens/delivery_management_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "widgets/delivery_async_data.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/status_pill.h"

#include <QCheckBox>
#include <QLabel>
#include <QCoroTimer>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTest>

namespace {

// Builds one queue page of READY cash orders that have no rider. Row i gets number KD-(2100 + i),
// total 185000 + 100 * i and minute 10 + i, so row 4 is KD-2104 with 185400, placed at 09:14. The
// minute is plain addition, so timestamps stay valid up to 50 rows, where the last is 09:59. With
// zero rows the content list is empty while totalPages still says 1.
QByteArray deliveryScreenQueue(int rows)
{
    QByteArrayList items;
    for (int i = 0; i < rows; ++i) {
        items << "{\"orderId\":\"o" + QByteArray::number(i) + "\",\"orderNumber\":\"KD-" + QByteArray::number(2100 + i)
                + "\",\"status\":\"READY\",\"customerName\":\"Hina Aslam\",\"totalMinor\":" + QByteArray::number(185000 + i * 100)
                + ",\"paymentMethod\":\"CASH\",\"placedAt\":\"2024-01-01T09:" + QByteArray::number(10 + i)
                + ":00Z\",\"riderName\":null}";
    }
    return R"({"content":[)" + items.join(',') + R"(],"totalElements":)" + QByteArray::number(rows)
        + R"(,"totalPages":1,"number":0})";
}

// Stands in for the settlement dialog's loader. The two amounts add up to 185000 + 64050 = 249050
// minor units, the sum the dialog test expects to see as 2490.50.
QCoro::Task<QList<CashSettlementOrder>> deliveryScreenOrders()
{
    // Suspending before the answer makes the dialog pass through a real loading state instead of
    // having its orders at once.
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return CashSettlementOrder::fromRow(object(
        R"({"orders":[{"orderId":"o1","orderNumber":"KD-2101","codAmountMinor":185000},{"orderId":"o2","orderNumber":"KD-2102","codAmountMinor":64050}]})"));
}

// Records the request before it suspends, so the list is filled as soon as submit is called, while
// the caller still has to wait about 20 ms for the task to finish. Both parameters are taken by
// value: they live in the coroutine frame and stay valid across the suspension.
QCoro::Task<void> deliveryScreenSubmit(std::shared_ptr<QList<CashSettlementRequest>> sent, CashSettlementRequest request)
{
    sent->append(request);
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

// Answers with the given value after the given delay, which lets a test choose the order in which
// overlapping loads finish.
QCoro::Task<int> deliveryScreenValue(int value, int delayMs)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    co_return value;
}

} // namespace

// Qt Test runs the private slots as tests, calling init and cleanup around each run, and feeds a
// slot from the slot of the same name ending in _data. Because the Q_OBJECT class is declared in a
// .cpp file, the generated .moc has to be included after it, at the end.
class DeliveryScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void skeletonCoversAndReleasesFocus();
    void stillFillWithoutAnimations();
    void gridColumns_data();
    void gridColumns();
    void asyncDataKeepsOnlyTheNewestLoad();
    void queueTabShowsCardsAndRenders();
    void loadingPanelPlaceholders_data();
    void loadingPanelPlaceholders();
    void ridersAndCashTabsRender();
    void settlementDialogSendsTheTickedOrders();

private:
    // Built anew by init and destroyed by cleanup, so sign-in state, registered replies and
    // recorded requests do not carry over from one test or data row to the next.
    std::unique_ptr<RidersFixture> m_f;
};

void DeliveryScreenTest::init()
{
    m_f = std::make_unique<RidersFixture>();
    // Tests that need still pictures switch animations off themselves; the shimmer check relies on
    // them being on.
    AppMotion::setAnimationsEnabled(true);
}

void DeliveryScreenTest::cleanup()
{
    // Qt Test calls cleanup even when a check has failed and left the test early, so the global
    // overrides are undone here and not at the end of the tests that set them.
    FormFactorRules::setForced(std::nullopt);
    AppMotion::setAnimationsEnabled(true);
    m_f.reset();
}

// Follows the focus policies of two children through a skeleton's life: taken away while the
// placeholder is up, given back exactly as they were when it is lifted.
void DeliveryScreenTest::skeletonCoversAndReleasesFocus()
{
    QWidget window;
    auto *content = new QWidget;
    auto *edit = new QLineEdit(content);
    // An explicit policy gives the later comparison a known value to return to.
    edit->setFocusPolicy(Qt::StrongFocus);
    // A text box, whose viewport passes focus on to the box itself.
    auto *box = new QPlainTextEdit(content);
    box->move(0, 30);
    // Has to be read before the skeleton is built, because from then on the box reports NoFocus
    // and the original value could no longer be compared.
    const Qt::FocusPolicy boxPolicy = box->focusPolicy();
    auto *skeleton = new DeliverySkeleton(content, true, false, &window);
    skeleton->resize(300, 160);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
    QCOMPARE(box->focusPolicy(), Qt::NoFocus);
    QVERIFY(DeliverySkeleton::isLoading(edit));
    QCOMPARE(skeleton->accessibleName(), QStringLiteral("Loading"));
    QVERIFY(skeleton->isShimmering());

    // Lifting the placeholder must restore the saved policies, not some default: StrongFocus for
    // the line edit and whatever the text box had before.
    skeleton->setPlaceholder(false);
    QCOMPARE(edit->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(box->focusPolicy(), boxPolicy);
    QVERIFY(!DeliverySkeleton::isLoading(edit));
    // A matching policy alone would not prove that the field works again, so it must also take
    // focus. Focus may arrive through later window events, hence the retrying check.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // The loading state belongs to what the skeleton covers; the window around it must not report
    // it.
    QVERIFY(!DeliverySkeleton::isLoading(&window));
}

void DeliveryScreenTest::stillFillWithoutAnimations()
{
    // Switched off before the skeleton is built and shown, so that it never has a reason to start
    // its shimmer.
    AppMotion::setAnimationsEnabled(false);
    auto *label = new QLabel(QStringLiteral("Customer full name"));
    DeliverySkeleton skeleton(label, true);
    skeleton.resize(240, 40);
    skeleton.show();
    QVERIFY(QTest::qWaitForWindowExposed(&skeleton));
    QVERIFY(!skeleton.isShimmering());
    const QImage image = skeleton.grab().toImage();
    // The text is covered by the still base colour, nothing of the glyphs shows.
    const QPoint inside = label->mapTo(&skeleton, label->rect().center() - QPoint(label->width() / 4, 0));
    // The grabbed image is measured in device pixels while the point is in logical ones, so the
    // point is scaled first: at a ratio of 2, (60, 20) becomes (120, 40). The point lies a quarter
    // of the label's width left of its centre, and the comparison includes alpha, so a
    // half-transparent cover would fail as well.
    QCOMPARE(image.pixelColor(inside * image.devicePixelRatio()).rgba(), DeliverySkeleton::baseColor);
}

// Pins the breakpoint from both sides: 860 is the first width with two columns and 859 still gives
// one. The 1200 row shows that compact wins over width.
void DeliveryScreenTest::gridColumns_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("860 wide") << false << 860 << 2;
    QTest::newRow("859 wide") << false << 859 << 1;
    QTest::newRow("compact stays single") << true << 1200 << 1;
}

void DeliveryScreenTest::gridColumns()
{
    QFETCH(bool, compact);
    QFETCH(int, width);
    QFETCH(int, columns);
    // The grid is resized but never shown, so the column count has to be right without the widget
    // being on screen.
    DeliverySkeletonCardGrid grid(compact, 4, [](int) { return new QLabel(QStringLiteral("card")); });
    grid.resize(width, 400);
    QCOMPARE(grid.columns(), columns);
}

// Starts two overlapping loads and makes the older one finish last. The late answer must neither
// replace the data nor cause another build with loaded content.
void DeliveryScreenTest::asyncDataKeepsOnlyTheNewestLoad()
{
    // The counter and the list are captured by reference, so they are declared before the widget;
    // locals are destroyed in reverse order and both outlive it.
    int calls = 0;
    QList<int> shown;
    DeliveryAsyncData<int> data(
        [&calls]() {
            // Raised before it is used, so load 1 yields the value 1 after 120 ms and load 2
            // yields the value 2 after 10 ms.
            ++calls;
            // The first load answers last.
            return deliveryScreenValue(calls, calls == 1 ? 120 : 10);
        },
        0,
        [&shown](const int &value, bool loading, bool, std::function<void()>) -> QWidget * {
            // Builds made during loading are left out, so the list holds just the values presented
            // as loaded.
            if (!loading)
                shown.append(value);
            return new QLabel(QString::number(value));
        });
    data.show();
    // By the time the widget is shown exactly one load has been started; the explicit load below
    // is the second and overlaps it.
    QCOMPARE(calls, 1);
    QVERIFY(data.isLoading());
    data.load();
    QCOMPARE(calls, 2);
    QTRY_VERIFY(!data.isLoading());
    // Loading ends with the second answer, after about 10 ms. Waiting 160 ms more goes past the
    // 120 ms of the first load, so its stale answer has arrived before the checks run.
    QTest::qWait(160);
    QCOMPARE(data.data(), 2);
    // A list of {2, 1} would mean that the stale answer was built too, and {2, 2} that it caused a
    // needless rebuild.
    QCOMPARE(shown, QList<int>{2});
    QVERIFY(!data.hasFailed());
}

// Takes the whole screen from its first-load shapes to a loaded queue, once in desktop and once in
// phone form, saving a picture of the stages on the way.
void DeliveryScreenTest::queueTabShowsCardsAndRenders()
{
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    // A fixed clock keeps anything derived from the current time repeatable. It stands 30 minutes
    // after the first row's 09:10 and 26 after the last row's 09:14.
    m_f->clock.setNow(QDateTime::fromString(QStringLiteral("2024-01-01T09:40:00Z"), Qt::ISODate));
    // The replies for queue, riders, stats, cash and live map are registered together, because
    // loadAll below is not limited to the selected tab.
    m_f->backend.on("GET", "/api/v1/admin/deliveries/queue", FakeBackend::json(200, deliveryScreenQueue(5)));
    m_f->backend.on("GET", "/api/v1/admin/riders",
                    FakeBackend::json(200, R"({"content":[{"id":"r1","fullName":"Hamza Qureshi","phone":"+92 301 4000001","status":"AVAILABLE"}],"totalElements":1,"totalPages":1})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/riders/stats", FakeBackend::json(200, R"({"content":[]})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/cash-collections", FakeBackend::json(200, R"({"content":[]})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/map/live", FakeBackend::json(200, R"([])"));
    AppMotion::setAnimationsEnabled(false);

    for (const bool compact : {false, true}) {
        // Forced before the window and screen are built, so the screen is laid out for this form
        // from the start.
        FormFactorRules::setForced(compact ? FormFactor::phone : FormFactor::desktop);
        QWidget window;
        window.resize(compact ? 520 : 1280, 860);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(0, 0, window.width(), window.height());
        auto *model = new DeliveryManagementModel;
        auto *screen = new DeliveryManagementScreen(model, nullptr);
        // The model is created without a parent; this ties its lifetime to the screen, which uses
        // it.
        model->setParent(screen);
        navigator->push(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first-load shapes of the Overview and Queue tabs, before anything is read.
        QCoreApplication::processEvents();
        // Nothing has been loaded yet, so this is the placeholder text and not a branch from a
        // reply.
        QCOMPARE(screen->branchLine(), QStringLiteral("Branch name"));
        if (!compact)
            saveScreenshot(&window, QStringLiteral("deliveries/overview-loading"));
        model->selectTab(DeliveryManagementModel::Tab::queue);
        QCoreApplication::processEvents();
        saveScreenshot(&window, compact ? QStringLiteral("deliveries/loading-compact") : QStringLiteral("deliveries/loading-wide"));
        // Runs the loading task to its end. The tab and its cards may still be put in place by
        // later events, so the checks after it retry.
        runTaskVoid(model->loadAll());
        QTRY_VERIFY(screen->queueTab());
        QTRY_COMPARE(screen->queueTab()->cards().size(), 5);
        QCOMPARE(screen->isCompact(), compact);
        QCoreApplication::processEvents();
        saveScreenshot(&window, compact ? QStringLiteral("deliveries/queue-compact") : QStringLiteral("deliveries/queue-wide"));
        // Wide cards stand in two columns.
        const QList<QueueOrderCard *> cards = screen->queueTab()->cards();
        // Two cards side by side share the same y. Desktop expects the first two to be level,
        // phone expects them stacked.
        QCOMPARE(cards.at(0)->y() == cards.at(1)->y(), !compact);
        // KD-2104 is the last row of the reply and the latest placed, yet it leads on screen, so
        // the cards do not simply follow the reply's order.
        QCOMPARE(cards.at(0)->findChild<QLabel *>(QStringLiteral("queue-order-title"))->text(), QStringLiteral("#KD-2104"));
        // The rows carry a null riderName, which has to appear as this text and not as an empty
        // label.
        QCOMPARE(cards.at(0)->findChild<QLabel *>(QStringLiteral("queue-party-rider"))->text(), QStringLiteral("Unassigned"));
    }
}

// The tab travels as an int and is cast back in the test, so the enum needs no metatype
// registration. The queue, riders and cash tabs expect 4 placeholder cards when wide and 3 when
// compact; the overview expects none from this panel.
void DeliveryScreenTest::loadingPanelPlaceholders_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("cards");
    using Tab = DeliveryManagementModel::Tab;
    QTest::newRow("queue wide") << int(Tab::queue) << false << 4;
    QTest::newRow("queue compact") << int(Tab::queue) << true << 3;
    QTest::newRow("riders wide") << int(Tab::riders) << false << 4;
    QTest::newRow("riders compact") << int(Tab::riders) << true << 3;
    QTest::newRow("cash wide") << int(Tab::cash) << false << 4;
    QTest::newRow("cash compact") << int(Tab::cash) << true << 3;
    QTest::newRow("overview draws its own") << int(Tab::overview) << false << 0;
}

// Builds the loading panel on its own for one tab, counts its placeholder cards, then presses its
// buttons to prove that none of them reaches the backend.
void DeliveryScreenTest::loadingPanelPlaceholders()
{
    QFETCH(int, tab);
    QFETCH(bool, compact);
    QFETCH(int, cards);
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    DeliveryLoadingPanelInputs inputs;
    inputs.tab = DeliveryManagementModel::Tab(tab);
    inputs.compact = compact;
    inputs.queueView = QStringLiteral("UNASSIGNED");
    inputs.queueRange = QStringLiteral("ALL");
    inputs.riderFilter = QStringLiteral("ACTIVE");
    inputs.cashStatus = QStringLiteral("PENDING");
    inputs.cashRange = QStringLiteral("TODAY");
    DeliveryLoadingPanel panel(inputs);
    panel.resize(compact ? 520 : 1100, 900);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QList<DeliverySmallAction *> actions;
    // Stays 0 when the panel has none of the three tabs, which is what the overview row expects.
    int shown = 0;
    if (panel.queueTab()) {
        shown = panel.queueTab()->cards().size();
    } else if (panel.ridersTab()) {
        shown = panel.ridersTab()->cards().size();
    } else if (panel.cashTab()) {
        shown = panel.cashTab()->cards().size();
    }
    QCOMPARE(shown, cards);
    // Skeletons must be present exactly when cards are expected, so the overview row also proves
    // that the panel adds no skeleton of its own there.
    QCOMPARE(panel.findChildren<DeliverySkeleton *>().isEmpty(), cards == 0);
    // Every callback of the placeholder views is empty: pressing sends nothing.
    actions = panel.findChildren<DeliverySmallAction *>();
    for (DeliverySmallAction *action : std::as_const(actions))
        action->press();
    for (QPushButton *button : panel.findChildren<QPushButton *>())
        button->click();
    // Gives a request started by a press time to reach the fake backend; counting at once could
    // miss it.
    QTest::qWait(50);
    QCOMPARE(m_f->backend.requests().size(), 0);
}

// Loads riders and cash once per form factor and checks both tabs. The queue is served empty, so
// what is checked comes from the riders, stats and cash replies.
void DeliveryScreenTest::ridersAndCashTabsRender()
{
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/queue", FakeBackend::json(200, deliveryScreenQueue(0)));
    // Three riders are listed but totalElements is 23 and totalPages is 2, which separates the
    // header's total from the number of cards and calls for a pagination bar.
    m_f->backend.on("GET", "/api/v1/admin/riders",
                    FakeBackend::json(200, R"({"content":[)"
                                           R"({"id":"r1","fullName":"Hamza Qureshi","phone":"+92 301 4000001","username":"hamza.q","status":"AVAILABLE","isActive":true,"branchIds":[")"
                                          + kBranchA.toUtf8() + R"("]},)"
                                                                R"({"id":"r2","fullName":"Imran Shah","phone":"+92 301 4000002","status":"OFFLINE","isActive":true,"branchIds":[]},)"
                                                                R"({"id":"r3","fullName":"<b>Bilal</b> Ahmed","phone":"+92 301 4000003","email":"bilal@example.com","status":"ON_BREAK","isActive":true}],)"
                                                                R"("totalElements":23,"totalPages":2,"number":0})"));
    // Stats cover r2 alone. They say ON_DELIVERY with two active assignments while the rider list
    // says OFFLINE, so the checks below show that the stats win for the status pill and that r2
    // moves ahead of r1.
    m_f->backend.on("GET", "/api/v1/admin/deliveries/riders/stats",
                    FakeBackend::json(200, R"({"content":[{"riderId":"r2","activeAssignmentCount":2,"availabilityStatus":"ON_DELIVERY"}]})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/map/live", FakeBackend::json(200, R"([])"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/cash-collections",
                    FakeBackend::json(200, R"({"content":[{"riderId":"r1","riderName":"Hamza Qureshi","branchId":")" + kBranchA.toUtf8() + R"(","branchName":"Gulberg","brandName":"Kolachi Grill","pendingCodMinor":249050,"orders":[)"
                                                                                                                                           R"({"orderId":"o1","orderNumber":"KD-2101","codAmountMinor":185000},{"orderId":"o2","orderNumber":"KD-2102","codAmountMinor":64050}]}],)"
                                                                                                                                           R"("totalElements":1,"totalPages":1})"));
    AppMotion::setAnimationsEnabled(false);
    for (const bool compact : {false, true}) {
        FormFactorRules::setForced(compact ? FormFactor::phone : FormFactor::desktop);
        QWidget window;
        window.resize(compact ? 520 : 1280, 900);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(0, 0, window.width(), window.height());
        auto *model = new DeliveryManagementModel;
        auto *screen = new DeliveryManagementScreen(model, nullptr);
        model->setParent(screen);
        navigator->push(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        model->selectTab(DeliveryManagementModel::Tab::riders);
        QCoreApplication::processEvents();
        saveScreenshot(&window, compact ? QStringLiteral("deliveries/riders-loading-compact") : QStringLiteral("deliveries/riders-loading-wide"));
        runTaskVoid(model->loadAll());
        QTRY_VERIFY(screen->ridersTab() && screen->ridersTab()->cards().size() == 3);
        // The cards settle their height once they know their width.
        QTest::qWait(100);
        saveScreenshot(&window, compact ? QStringLiteral("deliveries/riders-compact") : QStringLiteral("deliveries/riders-wide"));
        const QList<RiderCard *> cards = screen->ridersTab()->cards();
        // The busy rider leads; the name with markup stays plain text.
        QCOMPARE(cards.at(0)->row().at("id").as_string(), "r2");
        QCOMPARE(cards.at(0)->findChild<StatusPill *>(QStringLiteral("rider-card-status"))->text(), QStringLiteral("On Delivery"));
        QCOMPARE(cards.at(1)->findChild<QLabel *>(QStringLiteral("rider-card-name"))->textFormat(), Qt::PlainText);
        // One row of actions needs both the desktop form and a card at least 600 wide. The card's
        // actual width enters the expectation, so the check holds whatever width the layout gives
        // it.
        QCOMPARE(cards.at(0)->actionsInOneRow(), !compact && cards.at(0)->width() >= 600);
        QVERIFY(cards.at(0)->actionButton(QStringLiteral("Deactivate")));
        // Comes from totalElements; counting the loaded cards would give 3.
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("riders-header-subtitle"))->text(),
                 QStringLiteral("23 active riders"));
        QVERIFY(screen->ridersTab()->findChild<DeliveryPaginationBar *>());

        // No second loadAll is run here, so switching the tab has to be enough to bring up the
        // cash card.
        model->selectTab(DeliveryManagementModel::Tab::cash);
        QTRY_VERIFY(screen->cashTab() && screen->cashTab()->cards().size() == 1);
        QCoreApplication::processEvents();
        saveScreenshot(&window, compact ? QStringLiteral("deliveries/cash-compact") : QStringLiteral("deliveries/cash-wide"));
        CashCollectionCard *card = screen->cashTab()->cards().first();
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("cash-card-subtitle"))->text(), QStringLiteral("2 pending COD orders"));
        // Brand and branch arrive as separate fields and are joined with a middle dot, brand
        // first.
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("cash-card-branch"))->text(), QStringLiteral("Kolachi Grill \u00B7 Gulberg"));
        QVERIFY(card->settleButton());
        QCOMPARE(card->findChildren<DeliveryInfoChip *>().size(), 2);
    }
}

// Opens the dialog over a page, unticks one order, overrides the amount, confirms, and compares
// the single request that comes out with what was entered.
void DeliveryScreenTest::settlementDialogSendsTheTickedOrders()
{
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);
    QWidget window;
    window.resize(1100, 800);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, window.width(), window.height());
    auto *page = new QWidget;
    navigator->push(page);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Shared with the submit callback, so the list stays alive as long as either side needs it.
    auto sent = std::make_shared<QList<CashSettlementRequest>>();
    DeliveryAssignmentPort::CashSettlementSheet sheet;
    sheet.riderName = QStringLiteral("Hamza Qureshi");
    sheet.branchLabel = QStringLiteral("Kolachi Grill \u00B7 Gulberg");
    sheet.loader = [] { return deliveryScreenOrders(); };
    sheet.submit = [sent](CashSettlementRequest request) { return deliveryScreenSubmit(sent, std::move(request)); };
    // Empty means that the dialog has not answered yet, which a plain bool could not tell apart
    // from an answer of false.
    auto presenting = std::make_shared<std::optional<bool>>();
    // Captures nothing and takes its values as parameters, because parameters are kept in the
    // coroutine frame whereas captures stay in the lambda object.
    auto keep = [](std::shared_ptr<std::optional<bool>> out, QCoro::Task<bool> task) -> QCoro::Task<void> {
        *out = co_await std::move(task);
    };
    // QCoro tasks start at once, so the dialog opens while the test carries on operating it. The
    // result lands in presenting when the dialog closes.
    QCoro::Task<void> running = keep(presenting, CashSettlementDialog::present(page, sheet));
    CashSettlementDialog *dialog = nullptr;
    // The lookup is part of the retried condition, so dialog is assigned again on each try until
    // the widget exists and is visible.
    QTRY_VERIFY((dialog = window.findChild<CashSettlementDialog *>()) && dialog->isVisible());
    QTRY_VERIFY(!dialog->model()->isLoading());
    // Both orders start ticked: 185000 + 64050 = 249050 minor units, shown as 2490.50.
    QCOMPARE(dialog->amountField()->text(), QStringLiteral("2490.50"));
    saveScreenshot(&window, QStringLiteral("deliveries/settlement-dialog"));
    auto *second = dialog->findChild<QCheckBox *>(QStringLiteral("settlement-order-o2"));
    QVERIFY(second && second->isChecked());
    // Taking out o2 leaves 185000, and the field must follow to 1850.00.
    second->click();
    QTRY_COMPARE(dialog->amountField()->text(), QStringLiteral("1850.00"));
    // The suggested amount is emptied first, otherwise the typed digits would be added to it.
    dialog->amountField()->clear();
    QTest::keyClicks(dialog->amountField(), QStringLiteral("1000"));
    QTest::keyClicks(dialog->noteField(), QStringLiteral("Partial, rest tomorrow"));
    // Outside taps do not close it.
    QVERIFY(!dialog->isBarrierDismissible());
    dialog->findChild<AppElevatedButton *>(QStringLiteral("settlement-confirm"))->click();
    // The submit coroutine suspends for 20 ms after recording, so the answer is not there right
    // after the click.
    QTRY_VERIFY(presenting->has_value());
    // The first star reaches through the shared pointer, the second reads the optional, which is
    // why has_value is awaited before this line.
    QVERIFY(**presenting);
    QCOMPARE(sent->size(), 1);
    QCOMPARE(sent->first().orderIds, QStringList{QStringLiteral("o1")});
    // The typed 1000 is in major units and becomes 100000 minor units. It is less than the 185000
    // of the ticked order, so a partial amount is sent as entered.
    QCOMPARE(sent->first().amountMinor, qint64(100000));
    QCOMPARE(sent->first().note, QStringLiteral("Partial, rest tomorrow"));
}

KORVELIN_TEST(DeliveryScreenTest)
#include "delivery_screen_test.moc"
