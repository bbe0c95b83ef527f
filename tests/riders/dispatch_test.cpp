/*
 * Checks the dispatch page from its model up to its widgets against a scripted backend and a fake
 * clock. A test first stubs the HTTP routes, then starts the model or shows the screen, and waits
 * on the event loop until the expected state appears. The recorded requests then tell which
 * branch, bucket and action really went out. A new fixture is built before a test function and
 * dropped after it, so stubs, sign-in and clock time do not carry over. Polling follows the fake
 * clock, which moves when a test advances it, while the 5000 ms waits are real time.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/dispatch/dispatch_model.h"
#include "screens/dispatch_screen.h"
#include "services/branch_service.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_toast.h"

#include <QLabel>
#include <QTest>
#include <QUrlQuery>

namespace {

const QByteArray kDispatchOrdersPath = "/api/v1/admin/orders";

// Goes through the whole request log and overwrites the result on a match, so the latest listing
// wins and PUTs are passed over. With no listing yet the query is empty, and its item values read
// as empty strings.
QUrlQuery dispatchLastQuery(const FakeBackend &backend)
{
    QUrlQuery query;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.method == "GET" && request.path == kDispatchOrdersPath)
            query = QUrlQuery(QString::fromUtf8(request.query));
    }
    return query;
}

// The order's card on the list shown now (a replaced list lingers hidden until deleted).
QWidget *dispatchShownCard(QWidget *screen, const QString &orderId)
{
    // The lookup by object name also returns cards of a list that was replaced but not yet
    // deleted. isVisibleTo() asks whether the card would show if the screen did, which sorts those
    // out.
    for (QWidget *card : screen->findChildren<QWidget *>(QStringLiteral("dispatch-order-card-") + orderId)) {
        if (card->isVisibleTo(screen))
            return card;
    }
    return nullptr;
}

// Gives null both when the order has no shown card and when its card has no action button, so it
// can serve directly as a wait condition.
AppElevatedButton *dispatchShownAction(QWidget *screen, const QString &orderId)
{
    QWidget *card = dispatchShownCard(screen, orderId);
    return card ? card->findChild<AppElevatedButton *>(QStringLiteral("dispatch-order-action")) : nullptr;
}

} // namespace

class DispatchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    // Qt Test calls this after a test function or data row, also after a failed one, so the next
    // init() starts from nothing.
    void cleanup() { m_f.reset(); }

    void streamFollowsBucketAndBranch();
    void listStates();
    void firstBranchIsSelectedWhenNoneIs();
    void actionRefreshesTheAlarmOnlyAfterSuccess();
    void cardReadings_data();
    void cardReadings();
    void pageShowsOrdersAndActionOutcomes();
    void movedOrderIsHeldOutUntilTheServerAgrees();

private:
    std::unique_ptr<RidersFixture> m_f;
};

// Runs before a test function and again before a data row. The fixture has to exist before the
// sign-in and the clock setting, which both go through it.
void DispatchTest::init()
{
    m_f = std::make_unique<RidersFixture>();
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    // A fixed instant makes the time texts predictable: cardReadings() expects it wherever an
    // order has no usable date.
    m_f->clock.setNow(QDateTime::fromString(QStringLiteral("2024-03-05T07:00:00Z"), Qt::ISODate));
}

void DispatchTest::streamFollowsBucketAndBranch()
{
    // This one answer serves whatever branch or bucket is asked for, so the test tells the
    // listings apart by their recorded query.
    m_f->backend.on("GET", kDispatchOrdersPath, FakeBackend::json(200, R"({"content":[{"id":"o-1"}]})"));
    DispatchModel model;
    model.start();
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::orders; }, 5000));
    QUrlQuery query = dispatchLastQuery(m_f->backend);
    // Nothing has chosen a bucket or a time range yet, so these are the model's defaults, sent
    // along with the fixture's selected branch.
    QCOMPARE(query.queryItemValue(QStringLiteral("branchId")), kBranchA);
    QCOMPARE(query.queryItemValue(QStringLiteral("bucket")), QStringLiteral("READY"));
    QCOMPARE(query.queryItemValue(QStringLiteral("time")), QStringLiteral("ALL"));
    QCOMPARE(query.queryItemValue(QStringLiteral("size")), QStringLiteral("20"));
    // A QPointer turns null if the model deletes the stream. The check at the end of the test
    // could not use a raw pointer for that.
    QPointer<OrderListStream> first(model.stream());

    // The same pair keeps its stream; another bucket starts from the placeholders.
    model.resolveBranch();
    QCOMPARE(model.stream(), first.data());
    model.setBucket(AdminOrderBucket::dispatched);
    // No event loop turn lies between the switch and this check, so setBucket() itself must empty
    // the list and go back to waiting.
    QCOMPARE(model.listState(), DispatchModel::ListState::waiting);
    QVERIFY(model.orders().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::orders; }, 5000));
    QCOMPARE(dispatchLastQuery(m_f->backend).queryItemValue(QStringLiteral("bucket")), QStringLiteral("DISPATCHED"));
    QCOMPARE(model.emptyText(), QStringLiteral("No dispatched orders right now."));
    QCOMPARE(model.actionLabel(), QStringLiteral("Mark Delivered"));

    // The selection changed elsewhere: the page follows it.
    m_f->selectBranch(kBranchB);
    // The branch is waited for first. The list state may still be `orders` from the old branch,
    // and a wait on that alone could pass at once.
    QVERIFY(QTest::qWaitFor([&] { return model.branchId() == std::optional<QString>(kBranchB); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::orders; }, 5000));
    QCOMPARE(dispatchLastQuery(m_f->backend).queryItemValue(QStringLiteral("branchId")), kBranchB);
    // The replaced stream may be deleted already or still await deletion; in the second case it
    // must at least be closed, so that it stops polling.
    QVERIFY(first.isNull() || first->isClosed());
}

void DispatchTest::listStates()
{
    // The first listing gets the empty page and the second one the 503, so the failure arrives on
    // a poll after a good answer.
    m_f->backend.onSequence("GET", kDispatchOrdersPath,
                            {FakeBackend::json(200, R"({"content":[]})"), FakeBackend::json(503, R"({"message":"x"})")});
    DispatchModel model;
    QCOMPARE(model.listState(), DispatchModel::ListState::waiting);
    model.start();
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::orders; }, 5000));
    // An empty listing counts as a loaded one: the state is `orders` and the page has a text to
    // show, which differs from waiting and failed.
    QVERIFY(model.orders().isEmpty());
    QCOMPARE(model.emptyText(), QStringLiteral("No ready orders right now."));
    // The next tick fails.
    m_f->clock.advance(std::chrono::seconds(30));
    // Thirty seconds of fake time are enough for the next poll; the wait here merely lets its
    // answer come in.
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::failed; }, 5000));
}

void DispatchTest::firstBranchIsSelectedWhenNoneIs()
{
    // A single branch is offered, so the expected choice is clear. The raw string is closed and
    // reopened to splice in the id.
    m_f->backend.on("GET", "/api/v1/menu/branches/me",
                    FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchB.toUtf8() + R"(","name":"Gulberg"}]})"));
    m_f->backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_f->backend.on("GET", kDispatchOrdersPath, FakeBackend::json(200, R"({"content":[]})"));
    m_f->selectBranch(std::nullopt);
    DispatchModel model;
    model.start();
    QVERIFY(QTest::qWaitFor([&] { return model.branchId() == std::optional<QString>(kBranchB); }, 5000));
    // The model's choice has to reach the shared service too, where the rest of the console reads
    // the selection. It gets its own wait because it may land after the model's value.
    QVERIFY(QTest::qWaitFor(
        [&] { return BranchService::instance().selectedBranchIdForApi() == std::optional<QString>(kBranchB); }, 5000));
}

void DispatchTest::actionRefreshesTheAlarmOnlyAfterSuccess()
{
    m_f->backend.on("GET", kDispatchOrdersPath, FakeBackend::json(200, R"({"content":[]})"));
    DispatchModel model;
    int refreshes = 0;
    model.setAlarmRefresh([&refreshes] { ++refreshes; });
    m_f->backend.on("PUT", "/api/v1/admin/orders/o-1/status", FakeBackend::json(200, R"({"id":"o-1"})"));
    // The model is never started here, so no listing is polled and the PUT is the last recorded
    // request when its body is checked below.
    runTaskVoid(model.setAction(QStringLiteral("o-1"), QStringLiteral("DISPATCH")));
    QCOMPARE(refreshes, 1);
    QCOMPARE(m_f->backend.requests().constLast().body, QByteArray(R"({"action":"DISPATCH"})"));
    // Stubbing the same route again replaces its answer, so the second action is refused.
    m_f->backend.on("PUT", "/api/v1/admin/orders/o-1/status", FakeBackend::json(409, R"({"message":"Not ready"})"));
    bool failed = false;
    // The refusal comes out of runTaskVoid() as an exception. The flag makes the test fail both
    // when nothing is thrown and when the text differs.
    try {
        runTaskVoid(model.setAction(QStringLiteral("o-1"), QStringLiteral("MARK_DELIVERED")));
    } catch (const AdminApiException &e) {
        failed = e.toString() == u"[409] Not ready";
    }
    QVERIFY(failed);
    // Still the one refresh from the successful action: the refused one must not add to it.
    QCOMPARE(refreshes, 1);
}

void DispatchTest::cardReadings_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("number");
    // Karachi is five hours ahead of UTC, so the first row's 18:30 on 4 March reads 11:30 PM that
    // day. Its total of 1250.75 loses the fraction and is not rounded up to 1,251.
    QTest::addColumn<QString>("time");
    // The fake clock's now, 07:00 UTC, is 12:00 in Karachi.
    // clang-format off
    QTest::newRow("decimal total truncated") << QByteArray(R"({"total":1250.75,"orderNumber":"KD-1","createdAt":"2024-03-04T18:30:00Z"})") << "PKR 1,250" << "KD-1" << "04 Mar, 11:30 PM";
    // A total may come as text if it is a whole number, and a numeric order number is turned into
    // text. Without createdAt the line shows the passed-in now.
    QTest::newRow("integer text")            << QByteArray(R"({"total":"1250","orderNumber":17})") << "PKR 1,250" << "17" << "05 Mar, 12:00 PM";
    // The same amount as in the first row, but as text: it does not read as a whole number, so the
    // total falls back to 0.
    QTest::newRow("decimal text")            << QByteArray(R"({"total":"1250.75"})") << "PKR 0" << "" << "05 Mar, 12:00 PM";
    // An unreadable date is treated like a missing one and gives now; a missing total gives 0.
    QTest::newRow("no total")                << QByteArray(R"({"createdAt":"not a date"})") << "PKR 0" << "" << "05 Mar, 12:00 PM";
    QTest::newRow("large integer")           << QByteArray(R"({"total":1234567})") << "PKR 1,234,567" << "" << "05 Mar, 12:00 PM";
    // A signed 64-bit integer ends near 9.2e18. A larger number has to give 0, as converting it
    // would be undefined.
    QTest::newRow("beyond 64 bits")          << QByteArray(R"({"total":1e300})") << "PKR 0" << "" << "05 Mar, 12:00 PM";
    // true must not slip through as the number 1.
    QTest::newRow("boolean")                 << QByteArray(R"({"total":true})") << "PKR 0" << "" << "05 Mar, 12:00 PM";
    // clang-format on
}

void DispatchTest::cardReadings()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, total);
    QFETCH(QString, number);
    QFETCH(QString, time);
    const bj::object map = object(order);
    // The line is formatted in local time, so the expected texts hold with Karachi as the local
    // zone.
    const QDateTime now = m_f->clock.nowDateTime().toLocalTime();
    QCOMPARE(DispatchModel::money(DispatchModel::total(map)), total);
    QCOMPARE(DispatchModel::orderNumber(map), number);
    QCOMPARE(DispatchModel::timeLine(map, now), time);
}

void DispatchTest::pageShowsOrdersAndActionOutcomes()
{
    // The second order has no createdAt and a fractional total, so the page also meets the
    // fallbacks that cardReadings() checks one by one.
    m_f->backend.on("GET", kDispatchOrdersPath,
                    FakeBackend::json(200, R"({"content":[{"id":"o-1","orderNumber":"KD-1041","total":2450,"status":"READY",)"
                                           R"("createdAt":"2024-03-05T06:40:00Z"},{"id":"o-2","orderNumber":"KD-1042",)"
                                           R"("total":980.5,"status":"READY"}]})"));
    DispatchScreen screen;
    screen.resize(1100, 760);
    screen.show();
    QVERIFY(QTest::qWaitFor([&] { return screen.findChildren<QLabel *>(QStringLiteral("dispatch-order-title")).size() == 2; },
                            5000));
    QStringList totals;
    for (QLabel *label : screen.findChildren<QLabel *>(QStringLiteral("dispatch-order-total")))
        totals << label->text();
    // The labels come in the order of the listing, and 980.5 is cut to 980.
    QCOMPARE(totals, (QStringList{QStringLiteral("Total: PKR 2,450"), QStringLiteral("Total: PKR 980")}));
    // Gives pending layout and painting a moment before the picture is taken.
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("dispatch_screen")).isEmpty());

    // The action's outcome as a snack bar; a refusal shows its cleaned text.
    const auto shown = [&screen](const QString &text) {
        // The message may appear as a toast or as a snack bar. Both are looked up anew on each
        // call, since the wait runs this repeatedly while they come and go.
        if (AppToastView *toast = AppToast::current(); toast && toast->message() == text)
            return true;
        const AppSnackBar *bar = AppSnackBar::currentIn(&screen);
        return bar && bar->message() == text;
    };
    m_f->backend.on("PUT", "/api/v1/admin/orders/o-1/status", FakeBackend::json(200, R"({"id":"o-1"})"));
    m_f->backend.on("PUT", "/api/v1/admin/orders/o-2/status", FakeBackend::json(409, R"({"message":"Order is not ready."})"));
    const QList<AppElevatedButton *> actions
        = screen.findChildren<AppElevatedButton *>(QStringLiteral("dispatch-order-action"));
    // The buttons follow the listing, so index 0 belongs to o-1.
    QCOMPARE(actions.size(), 2);
    actions.at(0)->click();
    QVERIFY(QTest::qWaitFor([&] { return shown(QStringLiteral("Dispatch done.")); }, 5000));
    // The dispatched order's card went with its list: look the other one up again.
    AppElevatedButton *second = nullptr;
    // The assignment keeps the button found by the last poll. It must also be enabled, because
    // click() does nothing on a disabled button.
    QVERIFY(QTest::qWaitFor([&] { return (second = dispatchShownAction(&screen, QStringLiteral("o-2"))) && second->isEnabled(); }, 5000));
    second->click();
    QVERIFY(QTest::qWaitFor([&] { return shown(QStringLiteral("Order is not ready.")); }, 5000));
    // The second click must have gone to o-2 and not repeated the first order's action.
    QCOMPARE(m_f->backend.count("PUT", "/api/v1/admin/orders/o-1/status"), 1);

    screen.model()->setBucket(AdminOrderBucket::dispatched);
    // Checked straight after the switch, so the placeholders have to be there before any answer
    // arrives.
    QVERIFY(!screen.findChildren<QWidget *>(QStringLiteral("dispatch-skeleton-card")).isEmpty());
}

// A dispatched order leaves "Ready" as soon as the server took the action, and a later
// listing that still shows it ready keeps it out while the hold lasts; once the hold is over
// the server's listing is shown as it is.
void DispatchTest::movedOrderIsHeldOutUntilTheServerAgrees()
{
    // The server is slow to move the order: its ready list keeps showing it.
    m_f->backend.onRequest("GET", kDispatchOrdersPath, [](const FakeBackend::RecordedRequest &request) {
        if (request.query.contains("bucket=DISPATCHED"))
            return FakeBackend::json(200, R"({"content":[]})");
        return FakeBackend::json(200, R"({"content":[{"id":"o-1","orderNumber":"KD-1041","status":"READY"},)"
                                      R"({"id":"o-2","orderNumber":"KD-1042","status":"READY"}]})");
    });
    m_f->backend.on("PUT", "/api/v1/admin/orders/o-1/status", FakeBackend::json(200, R"({"id":"o-1"})"));
    DispatchScreen screen;
    screen.model()->setAlarmRefresh([] {});
    screen.resize(1100, 760);
    screen.show();
    QVERIFY(QTest::qWaitFor([&] { return dispatchShownAction(&screen, QStringLiteral("o-1")); }, 5000));
    // Taken before the click as the base for showing that the card went without a new listing.
    const int listings = m_f->backend.count("GET", kDispatchOrdersPath);
    // The button may be deleted along with its list after the click, and the QPointer then reads
    // as null.
    QPointer<AppElevatedButton> dispatch = dispatchShownAction(&screen, QStringLiteral("o-1"));
    dispatch->click();
    QVERIFY(QTest::qWaitFor([&] { return m_f->backend.count("PUT", "/api/v1/admin/orders/o-1/status") == 1 && !dispatchShownCard(&screen, QStringLiteral("o-1")); }, 5000));
    // Gone before any listing was asked again; nothing offers the same action twice, and
    // the other order is untouched.
    QCOMPARE(m_f->backend.count("GET", kDispatchOrdersPath), listings);
    QVERIFY(!dispatch || !dispatch->isVisibleTo(&screen));
    QVERIFY(dispatchShownAction(&screen, QStringLiteral("o-2")));
    QCOMPARE(screen.model()->orders().size(), 1);

    // A listing asked after the action that still shows it ready does not bring it back.
    screen.model()->setBucket(AdminOrderBucket::dispatched);
    // Setting the same bucket again would keep the running stream. Going to the other bucket and
    // back forces a new one, and with it a new listing.
    screen.model()->setBucket(AdminOrderBucket::ready);
    QCOMPARE(screen.model()->listState(), DispatchModel::ListState::waiting);
    QVERIFY(QTest::qWaitFor([&] { return dispatchShownCard(&screen, QStringLiteral("o-2")); }, 5000));
    // Checked after o-2 has appeared, so the absence of o-1 comes from the hold and not from a
    // list that is still loading.
    QVERIFY(!dispatchShownCard(&screen, QStringLiteral("o-1")));
    QCOMPARE(m_f->backend.count("PUT", "/api/v1/admin/orders/o-1/status"), 1);

    // Past the hold, the next listing is the server's word.
    m_f->clock.advance(OrderListStream::pollInterval);
    // One poll interval both ends the hold and brings the next listing, which the server still
    // answers with o-1 as ready.
    QVERIFY(QTest::qWaitFor([&] { return dispatchShownAction(&screen, QStringLiteral("o-1")); }, 5000));
}

// Registers the class with the test runner. As the class is declared in a .cpp with Q_OBJECT, its
// moc output must be included below it.
KORVELIN_TEST(DispatchTest)
#include "dispatch_test.moc"
