/*
 * Runs the walk-in order history against a fake HTTP backend: the static readers, the model's
 * paging and cancelling, then the panel and the cancel dialog. init starts the backend, points
 * ApiHandler at it and signs in with a fixed clock; cleanup undoes this before the backend goes.
 * Replies are registered by method and target, and the history targets spell out branch, type,
 * page and size, so the tests pin these down too. Registering a target again swaps its reply,
 * which is how one test turns a working load into a failing one.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "screen_models/walk_in/walk_in_history_model.h"
#include "services/restaurant_brand_service.h"
#include "screens/walk_in/walk_in_order_history.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using walkin::WalkInHistoryModel;

namespace {

const QString kHistoryBranch = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// Pages count from 0, and the size of 20 is the page length the tests build their full pages to.
QByteArray historyTarget(const char *type, int page)
{
    return "/api/v1/admin/orders/history?branchId=" + kHistoryBranch.toUtf8() + "&orderType=" + type
        + "&page=" + QByteArray::number(page) + "&size=20";
}

// A page of `count` orders numbered from `first`, with the extra keys given.
QByteArray historyPage(int first, int count, const QByteArray &extra = {})
{
    // extra goes in right after the content array, so it has to start with a comma, as in
    // ,"totalPages":5, or the JSON breaks.
    QByteArrayList orders;
    for (int i = first; i < first + count; ++i)
        orders.append(R"({"id":"o)" + QByteArray::number(i) + R"(","orderNumber":")" + QByteArray::number(i)
                      + R"(","orderType":"DINE_IN","status":"ACCEPTED","total":"1250","itemNames":["Tea"]})");
    return "{\"content\":[" + orders.join(',') + "]" + extra + "}";
}

} // namespace

class WalkInHistoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void editWindow_data();
    void editWindow();
    void readers();
    void pagingWithAndWithoutTotalPages();
    void aFreshLoadSupersedesOlderAnswers();
    void cancelWithAReason();
    void panelShowsTheListAndAsksForAReason();
    void cancelButtonLooksDisabledUntilAReason();
    void listLetsItsHostShowThrough_data();
    void listLetsItsHostShowThrough();

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
};

// The brands reply has to be in place before signIn, so that a brand request made on the way finds
// an answer. The clock is set to 10:00 UTC on a fixed day, which keeps the edit-window cases
// independent of the real time.
void WalkInHistoryTest::init()
{
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    m_session->clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC));
    RestaurantBrandService::instance().clearRuntimeState();
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_session->signIn();
}

// Runs after each test and each data row. The session goes before the backend, so it does not
// outlive the server it used, and the base URL is reset before that server is gone.
void WalkInHistoryTest::cleanup()
{
    RestaurantBrandService::instance().clearRuntimeState();
    m_session.reset();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
}

void WalkInHistoryTest::editWindow_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<bool>("editable");
    // Now is 2026-12-16T10:00:00Z.
    // clang-format off
    QTest::newRow("59 minutes, source in lower case") << QByteArray(R"({"orderSource":"staff_dine_in","placedAt":"2026-12-16T09:01:00Z"})") << true;
    // The limit is inclusive: 10:00 minus 09:00 is exactly 60 minutes and still passes.
    QTest::newRow("exactly an hour") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","placedAt":"2026-12-16T09:00:00.000000Z"})") << true;
    // Rounded to whole milliseconds this would become 09:00:00.000 and pass, so the fraction must
    // not be rounded up.
    QTest::newRow("an hour and a microsecond") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","placedAt":"2026-12-16T08:59:59.999999Z"})") << false;
    // 13:59:59 at +05:00 is 08:59:59 UTC, one second too old; ignoring the offset would put it in
    // the future instead.
    QTest::newRow("an hour and a second, as local time") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","placedAt":"2026-12-16T13:59:59+05:00"})") << false;
    // The age is -1 second here, so a test for "at most an hour" alone would let it through; the
    // window needs a lower bound as well.
    QTest::newRow("in the future") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","placedAt":"2026-12-16T10:00:01Z"})") << false;
    QTest::newRow("another source") << QByteArray(R"({"orderSource":"ONLINE","placedAt":"2026-12-16T09:30:00Z"})") << false;
    QTest::newRow("no time") << QByteArray(R"({"orderSource":"STAFF_DINE_IN"})") << false;
    QTest::newRow("created at, when placed at is missing") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","createdAt":"2026-12-16T09:30:00Z"})") << true;
    // createdAt is used when placedAt is absent, not when it is present but unreadable.
    QTest::newRow("unreadable placed at, no fallback") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","placedAt":"soon","createdAt":"2026-12-16T09:30:00Z"})") << false;
    // Only an order that can still change: a save of a finished one is refused.
    QTest::newRow("cancelled inside the hour") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","status":"CANCELLED","placedAt":"2026-12-16T09:30:00Z"})") << false;
    QTest::newRow("rejected, in lower case") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","status":"rejected","placedAt":"2026-12-16T09:30:00Z"})") << false;
    QTest::newRow("delivered") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","status":"DELIVERED","placedAt":"2026-12-16T09:30:00Z"})") << false;
    // Orders with no status at all pass in the rows above, so it is the finished states that shut
    // the window.
    QTest::newRow("preparing") << QByteArray(R"({"orderSource":"STAFF_DINE_IN","status":"PREPARING","placedAt":"2026-12-16T09:30:00Z"})") << true;
    // clang-format on
}

void WalkInHistoryTest::editWindow()
{
    QFETCH(QByteArray, order);
    QFETCH(bool, editable);
    QCOMPARE(WalkInHistoryModel::canEdit(service_test::objectOf(order), m_session->clock.now()), editable);
}

void WalkInHistoryTest::readers()
{
    QVERIFY(!WalkInHistoryModel::canCancel(service_test::objectOf(R"({"status":"delivered"})")));
    // A missing status counts as one that can be cancelled; a finished state has to be named to
    // block it.
    QVERIFY(WalkInHistoryModel::canCancel(service_test::objectOf(R"({})")));
    QCOMPARE(WalkInHistoryModel::statusLabel(QStringLiteral("OUT_FOR_DELIVERY")), QStringLiteral("Out For Delivery"));
    QCOMPARE(WalkInHistoryModel::statusTone(QStringLiteral("PREPARING")), QColor(0xD9, 0x77, 0x06));
    const bj::value pickup = jval(QStringLiteral(" pickup "));
    QCOMPARE(WalkInHistoryModel::normalizeOrderType(&pickup), QStringLiteral("TAKEAWAY"));
    // A null pointer is what if_contains returns for a missing key, so the readers have to take
    // one: it gives dine-in here and 0 for asNum below.
    QCOMPARE(WalkInHistoryModel::normalizeOrderType(nullptr), QStringLiteral("DINE_IN"));
    const bj::object order = service_test::objectOf(R"({"itemNames":[" Tea ","",3],"total":"1250"})");
    // Names are trimmed, the blank one is dropped and the number 3 becomes text.
    QCOMPARE(WalkInHistoryModel::itemNames(order), (QStringList{QStringLiteral("Tea"), QStringLiteral("3")}));
    QCOMPARE(WalkInHistoryModel::asNum(order.if_contains("total")), 1250.0);
    QCOMPARE(WalkInHistoryModel::asNum(nullptr), 0.0);
}

void WalkInHistoryTest::pagingWithAndWithoutTotalPages()
{
    m_backend->on("GET", historyTarget("TAKEAWAY", 0), FakeBackend::json(200, historyPage(0, 20)));
    m_backend->on("GET", historyTarget("TAKEAWAY", 1), FakeBackend::json(200, historyPage(20, 19)));
    WalkInHistoryModel model(kHistoryBranch, QStringLiteral("PICKUP"));
    QCOMPARE(model.orderType(), QStringLiteral("TAKEAWAY"));
    runTaskVoid(model.load(true));
    // Twenty without "totalPages": there may be more.
    QCOMPARE(model.orders().size(), 20);
    QVERIFY(model.hasMore());
    runTaskVoid(model.load(false));
    QCOMPARE(model.orders().size(), 39);
    QCOMPARE(model.page(), 1);
    // 19 is less than the page size of 20, so with no totalPages a short page is taken as the last
    // one.
    QVERIFY(!model.hasMore());

    m_backend->on("GET", historyTarget("DELIVERY", 0), FakeBackend::json(200, historyPage(0, 20, R"(,"totalPages":5)")));
    // This reply states number 2 and a total of 3, against page 1 as asked for and 5 pages as told
    // before.
    m_backend->on("GET", historyTarget("DELIVERY", 1), FakeBackend::json(200, historyPage(20, 20, R"(,"number":2,"totalPages":3)")));
    model.setOrderType(QStringLiteral("delivery"));
    // setOrderType starts a load itself; the next page is asked for after that has ended.
    QTRY_VERIFY(!model.loading());
    runTaskVoid(model.load(false));
    // The page follows the reply's number, not the request. With 2 as the last of pages 0 to 2
    // nothing is left, even though this page was full.
    QCOMPARE(model.page(), 2);
    QVERIFY(!model.hasMore());
    // The chip already selected does not reload.
    const int requests = m_backend->requests().size();
    model.setOrderType(QStringLiteral("DELIVERY"));
    service_test::flush();
    QCOMPARE(m_backend->requests().size(), requests);
}

void WalkInHistoryTest::aFreshLoadSupersedesOlderAnswers()
{
    FakeBackend::Reply slow = FakeBackend::json(200, historyPage(0, 20));
    slow.delayMs = 400;
    m_backend->on("GET", historyTarget("DINE_IN", 0), slow);
    m_backend->on("GET", historyTarget("TAKEAWAY", 0),
                  FakeBackend::json(200, R"({"content":[{"id":"p1","orderType":"TAKEAWAY"}],"totalPages":1})"));
    WalkInHistoryModel model(kHistoryBranch, std::nullopt);
    service_test::Running<void> dineIn(model.load(true));
    // Waiting for the request to reach the backend makes sure the slow answer is already under way
    // when the type changes.
    QTRY_COMPARE(m_backend->count("GET", historyTarget("DINE_IN", 0)), 1);
    model.setOrderType(QStringLiteral("TAKEAWAY"));
    // The old load must end before the list is checked: if its 20 orders were taken after all, the
    // size would be 20 and not 1.
    QTRY_VERIFY(dineIn.done());
    service_test::flush();
    QCOMPARE(model.orders().size(), 1);
    QCOMPARE(WalkInHistoryModel::orderId(model.orders().first()), QStringLiteral("p1"));
    QVERIFY(!model.loading());

    // A failed fresh load keeps the list and reports the cleaned error.
    QSignalSpy errors(&model, &WalkInHistoryModel::errorMessage);
    // The message inside the JSON has quotes of its own. error() gives the text with them
    // stripped, while the signal puts a sentence ahead of that same text.
    m_backend->on("GET", historyTarget("TAKEAWAY", 0), FakeBackend::json(500, R"({"message":"\"Database busy\""})"));
    runTaskVoid(model.load(true));
    QCOMPARE(model.orders().size(), 1);
    QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("Database busy")));
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Could not load walk-in history: Database busy"));
}

void WalkInHistoryTest::cancelWithAReason()
{
    m_backend->on("GET", historyTarget("DINE_IN", 0), FakeBackend::json(200, historyPage(0, 2, R"(,"totalPages":1)")));
    FakeBackend::Reply cancelled = FakeBackend::json(200, R"({"id":"o0","status":"CANCELLED"})");
    cancelled.delayMs = 200;
    m_backend->on("POST", "/api/v1/admin/orders/history/o0/cancel", cancelled);
    WalkInHistoryModel model(kHistoryBranch, QStringLiteral("DINE_IN"));
    QSignalSpy infos(&model, &WalkInHistoryModel::infoMessage);
    runTaskVoid(model.load(true));
    // Spaces alone are no reason: the call ends without a request.
    runTaskVoid(model.cancel(QStringLiteral("o0"), QStringLiteral("   ")));
    QCOMPARE(m_backend->count("POST", "/api/v1/admin/orders/history/o0/cancel"), 0);

    // The 200 ms delay on the reply keeps this cancel open while the next one is tried. Both
    // arguments come with spaces, and the trimmed id is what the URL and cancellingOrderId use.
    service_test::Running<void> first(model.cancel(QStringLiteral(" o0 "), QStringLiteral("  Guest left  ")));
    QCOMPARE(model.cancellingOrderId(), std::optional<QString>(QStringLiteral("o0")));
    // Another card's cancel does nothing meanwhile.
    runTaskVoid(model.cancel(QStringLiteral("o1"), QStringLiteral("Wrong table")));
    QTRY_VERIFY(first.done());
    QCOMPARE(m_backend->count("POST", "/api/v1/admin/orders/history/o1/cancel"), 0);
    QByteArray sentReason;
    for (const FakeBackend::RecordedRequest &request : m_backend->requests()) {
        if (request.method == "POST")
            sentReason = request.body;
    }
    QCOMPARE(service_test::parsed(sentReason), service_test::parsed(R"({"reason":"Guest left"})"));
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos.first().at(0).toString(), QStringLiteral("Walk-in order cancelled."));
    // One GET from the first load and one from the reload that follows a cancel.
    QCOMPARE(m_backend->count("GET", historyTarget("DINE_IN", 0)), 2);
    QVERIFY(!model.cancellingOrderId());
}

void WalkInHistoryTest::panelShowsTheListAndAsksForAReason()
{
    // With the clock at 10:00, o1 is 20 minutes old and open, while o2 is delivered and almost
    // three hours old, so o2 fails the edit rule twice over.
    const QByteArray orders
        = R"({"content":[{"id":"o1","orderNumber":"1042","orderSource":"STAFF_DINE_IN","placedAt":"2026-12-16T09:40:00Z",)"
          R"("orderType":"DINE_IN","status":"ACCEPTED","tableLabel":"T3","guestCount":"2","paymentMethod":"cash",)"
          R"("itemNames":["Chicken Karahi","Garlic Naan","Mint Raita","Cola","Kheer"],"total":2450},)"
          R"({"id":"o2","orderNumber":"1031","orderSource":"STAFF_DINE_IN","placedAt":"2026-12-16T07:10:00Z",)"
          R"("orderType":"DINE_IN","status":"DELIVERED","guestCount":0,"paymentMethod":"CARD","itemNames":["Tea"],"total":"180"}],"totalPages":1})";
    m_backend->on("GET", historyTarget("DINE_IN", 0), FakeBackend::json(200, orders));
    // The wide and the compact layout must offer the same actions, so both go through the same
    // checks.
    for (bool compact : {false, true}) {
        WalkInOrderHistoryPanel panel(kHistoryBranch, compact, QStringLiteral("DINE_IN"));
        panel.resize(compact ? 420 : 720, 760);
        runTaskVoid(panel.model().load(true));
        service_test::flush();
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("walk-in-history-subtitle"))->text(),
                 QStringLiteral("2 orders loaded"));
        QVERIFY(panel.findChild<QPushButton *>(QStringLiteral("walk-in-history-type-DINE_IN"))->isChecked());
        // Only the recent open order offers editing; the delivered one cannot be cancelled.
        QCOMPARE(panel.findChildren<QToolButton *>(QStringLiteral("walk-in-history-edit")).size(), 1);
        QCOMPARE(panel.findChildren<QToolButton *>(QStringLiteral("walk-in-history-cancel")).size(), 1);
        QCOMPARE(panel.findChildren<QToolButton *>(QStringLiteral("walk-in-history-print")).size(), 2);
        QSignalSpy closing(&panel, &WalkInOrderHistoryPanel::closeRequested);
        panel.findChild<QToolButton *>(QStringLiteral("walk-in-history-edit"))->click();
        QCOMPARE(closing.size(), 1);
        // Editing does not happen in the panel: it asks to be closed and hands over the order's id
        // with that signal.
        QCOMPARE(closing.first().at(0).value<std::optional<QString>>(), std::optional<QString>(QStringLiteral("o1")));
        saveScreenshot(&panel, compact ? QStringLiteral("walk_in_history_compact") : QStringLiteral("walk_in_history_wide"));
    }

    WalkInCancelDialog dialog;
    auto *confirm = dialog.findChild<QPushButton *>(QStringLiteral("walk-in-cancel-confirm"));
    // Blank text must not enable the button, matching the model, which sends nothing for a blank
    // reason.
    dialog.reasonField()->setPlainText(QStringLiteral("   "));
    QVERIFY(!confirm->isEnabled());
    dialog.reasonField()->setPlainText(QStringLiteral(" Customer left "));
    QVERIFY(confirm->isEnabled());
}

// Without a reason the red "Cancel order" looks like every other disabled kit button; with one
// it is red again.
void WalkInHistoryTest::cancelButtonLooksDisabledUntilAReason()
{
    QWidget host;
    host.setStyleSheet(buildAppTheme(AdminAppearanceSettings()).styleSheet); // as the application has it
    host.resize(480, 340);
    auto *dialog = new WalkInCancelDialog(&host);
    dialog->setGeometry(0, 0, 480, 260);
    dialog->show();
    auto *plain = new AppElevatedButton(QStringLiteral("Cancel order"), &host); // no action: disabled
    plain->move(0, 280);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto *confirm = dialog->findChild<AppElevatedButton *>(QStringLiteral("walk-in-cancel-confirm"));
    QVERIFY(confirm && !confirm->isEnabled() && !plain->isEnabled());
    // Equal sizes make the one sample point fall on the same part of both buttons.
    QCOMPARE(confirm->size(), plain->size());
    // The fill beside the label, clear of the rounded corners.
    const auto fill = [](QWidget *button) { return button->grab().toImage().pixelColor(8, button->height() / 2); };
    QCOMPARE(fill(confirm), fill(plain));
    // Equality alone would also hold if both were red, so danger is ruled out separately.
    QVERIFY(fill(confirm) != AppColors::of(AppColors::danger));
    QTest::keyClicks(dialog->reasonField(), QStringLiteral("Guest left"));
    QVERIFY(confirm->isEnabled());
    QCOMPARE(fill(confirm), AppColors::of(AppColors::danger));
}

void WalkInHistoryTest::listLetsItsHostShowThrough_data()
{
    QTest::addColumn<bool>("compact");
    QTest::newRow("dialog") << false;
    QTest::newRow("bottom sheet") << true;
}

// Between the order cards the list shows its host's face, as the panel around it does, not a
// grey band of its own: the list is see-through, which also keeps Qt from scrolling it by
// copying pixels.
void WalkInHistoryTest::listLetsItsHostShowThrough()
{
    QFETCH(bool, compact);
    // With animations on, the grab could catch the panel half-way through opening.
    AppMotion::setAnimationsEnabled(false);
    const auto animate = qScopeGuard([] { AppMotion::setAnimationsEnabled(true); });
    m_backend->on("GET", historyTarget("DINE_IN", 0), FakeBackend::json(200, historyPage(1, 20, R"(,"totalPages":1)")));
    QWidget window;
    window.setPalette(buildAppTheme(AdminAppearanceSettings()).palette); // as the application has it
    window.resize(1100, 700);
    // The window owns the navigator. The guard below detaches the root key before the window is
    // destroyed, so the key is not left pointing at a dead navigator.
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(window.rect());
    navigator->push(new QWidget);
    rootNavigatorKey().attach(navigator);
    const auto detach = qScopeGuard([] { rootNavigatorKey().attach(nullptr); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Not awaited: the test has to work on the panel while it is open, and closes it with reject
    // at the end.
    runDetached(WalkInOrderHistoryPanel::present(&window, kHistoryBranch, compact, QStringLiteral("DINE_IN")),
                "test: walk-in history");
    QScrollArea *scroll = nullptr;
    QTRY_VERIFY((scroll = window.findChild<QScrollArea *>(QStringLiteral("walk-in-history-list"))) && scroll->isVisible());
    QList<QWidget *> cards;
    // Laid out: the cards stand one below the other.
    QTRY_VERIFY((cards = scroll->findChildren<QWidget *>(QStringLiteral("walk-in-history-card"))).size() == 20
                && cards.at(1)->y() > cards.at(0)->geometry().bottom() + 1);
    // Card and list positions are mapped to the window, since the colours are read from one
    // picture of the whole window.
    const QRect first(cards.at(0)->mapTo(&window, QPoint()), cards.at(0)->size());
    // Halfway between the cards: with a bottom at 299 and the next top at 312 this gives 305. The
    // wait above ensures at least one free row, so the result does not land on a card.
    const int gapY = (first.bottom() + cards.at(1)->mapTo(&window, QPoint()).y()) / 2;
    const QImage shown = window.grab().toImage();
    const QColor between = shown.pixelColor(first.center().x(), gapY);
    // Four pixels left of the list is the host's own face, taken at the same height as the gap.
    const QColor host = shown.pixelColor(scroll->mapTo(&window, QPoint()).x() - 4, gapY);
    QCOMPARE(between.name(), host.name());
    // Waiting until the dialog is gone lets it close while the window and navigator still exist;
    // the locals are torn down right after.
    window.findChild<AppDialog *>(QStringLiteral("walk-in-history-host"))->reject();
    QTRY_VERIFY(!window.findChild<AppDialog *>(QStringLiteral("walk-in-history-host")));
}

KORVELIN_TEST(WalkInHistoryTest)
#include "walk_in_history_test.moc"
