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

QUrlQuery dispatchLastQuery(const FakeBackend &backend)
{
    QUrlQuery query;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.method == "GET" && request.path == kDispatchOrdersPath)
            query = QUrlQuery(QString::fromUtf8(request.query));
    }
    return query;
}

} // namespace

class DispatchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_f.reset(); }

    void streamFollowsBucketAndBranch();
    void listStates();
    void firstBranchIsSelectedWhenNoneIs();
    void actionRefreshesTheAlarmOnlyAfterSuccess();
    void cardReadings_data();
    void cardReadings();
    void pageShowsOrdersAndActionOutcomes();

private:
    std::unique_ptr<RidersFixture> m_f;
};

void DispatchTest::init()
{
    m_f = std::make_unique<RidersFixture>();
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    m_f->clock.setNow(QDateTime::fromString(QStringLiteral("2024-03-05T07:00:00Z"), Qt::ISODate));
}

void DispatchTest::streamFollowsBucketAndBranch()
{
    m_f->backend.on("GET", kDispatchOrdersPath, FakeBackend::json(200, R"({"content":[{"id":"o-1"}]})"));
    DispatchModel model;
    model.start();
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::orders; }, 5000));
    QUrlQuery query = dispatchLastQuery(m_f->backend);
    QCOMPARE(query.queryItemValue(QStringLiteral("branchId")), kBranchA);
    QCOMPARE(query.queryItemValue(QStringLiteral("bucket")), QStringLiteral("READY"));
    QCOMPARE(query.queryItemValue(QStringLiteral("time")), QStringLiteral("ALL"));
    QCOMPARE(query.queryItemValue(QStringLiteral("size")), QStringLiteral("20"));
    QPointer<OrderListStream> first(model.stream());

    // The same pair keeps its stream; another bucket starts from the placeholders.
    model.resolveBranch();
    QCOMPARE(model.stream(), first.data());
    model.setBucket(AdminOrderBucket::dispatched);
    QCOMPARE(model.listState(), DispatchModel::ListState::waiting);
    QVERIFY(model.orders().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::orders; }, 5000));
    QCOMPARE(dispatchLastQuery(m_f->backend).queryItemValue(QStringLiteral("bucket")), QStringLiteral("DISPATCHED"));
    QCOMPARE(model.emptyText(), QStringLiteral("No dispatched orders right now."));
    QCOMPARE(model.actionLabel(), QStringLiteral("Mark Delivered"));

    // The selection changed elsewhere: the page follows it.
    m_f->selectBranch(kBranchB);
    QVERIFY(QTest::qWaitFor([&] { return model.branchId() == std::optional<QString>(kBranchB); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::orders; }, 5000));
    QCOMPARE(dispatchLastQuery(m_f->backend).queryItemValue(QStringLiteral("branchId")), kBranchB);
    QVERIFY(first.isNull() || first->isClosed());
}

void DispatchTest::listStates()
{
    m_f->backend.onSequence("GET", kDispatchOrdersPath,
                            {FakeBackend::json(200, R"({"content":[]})"), FakeBackend::json(503, R"({"message":"x"})")});
    DispatchModel model;
    QCOMPARE(model.listState(), DispatchModel::ListState::waiting);
    model.start();
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::orders; }, 5000));
    QVERIFY(model.orders().isEmpty());
    QCOMPARE(model.emptyText(), QStringLiteral("No ready orders right now."));
    // The next tick fails.
    m_f->clock.advance(std::chrono::seconds(30));
    QVERIFY(QTest::qWaitFor([&] { return model.listState() == DispatchModel::ListState::failed; }, 5000));
}

void DispatchTest::firstBranchIsSelectedWhenNoneIs()
{
    m_f->backend.on("GET", "/api/v1/menu/branches/me",
                    FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchB.toUtf8() + R"(","name":"Gulberg"}]})"));
    m_f->backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_f->backend.on("GET", kDispatchOrdersPath, FakeBackend::json(200, R"({"content":[]})"));
    m_f->selectBranch(std::nullopt);
    DispatchModel model;
    model.start();
    QVERIFY(QTest::qWaitFor([&] { return model.branchId() == std::optional<QString>(kBranchB); }, 5000));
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
    runTaskVoid(model.setAction(QStringLiteral("o-1"), QStringLiteral("DISPATCH")));
    QCOMPARE(refreshes, 1);
    QCOMPARE(m_f->backend.requests().constLast().body, QByteArray(R"({"action":"DISPATCH"})"));
    m_f->backend.on("PUT", "/api/v1/admin/orders/o-1/status", FakeBackend::json(409, R"({"message":"Not ready"})"));
    bool failed = false;
    try {
        runTaskVoid(model.setAction(QStringLiteral("o-1"), QStringLiteral("MARK_DELIVERED")));
    } catch (const AdminApiException &e) {
        failed = e.toString() == u"[409] Not ready";
    }
    QVERIFY(failed);
    QCOMPARE(refreshes, 1);
}

void DispatchTest::cardReadings_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("time");
    // The fake clock's now, 07:00 UTC, is 12:00 in Karachi.
    // clang-format off
    QTest::newRow("decimal total truncated") << QByteArray(R"({"total":1250.75,"orderNumber":"KD-1","createdAt":"2024-03-04T18:30:00Z"})") << "PKR 1,250" << "KD-1" << "04 Mar, 11:30 PM";
    QTest::newRow("integer text")            << QByteArray(R"({"total":"1250","orderNumber":17})") << "PKR 1,250" << "17" << "05 Mar, 12:00 PM";
    QTest::newRow("decimal text")            << QByteArray(R"({"total":"1250.75"})") << "PKR 0" << "" << "05 Mar, 12:00 PM";
    QTest::newRow("no total")                << QByteArray(R"({"createdAt":"not a date"})") << "PKR 0" << "" << "05 Mar, 12:00 PM";
    QTest::newRow("large integer")           << QByteArray(R"({"total":1234567})") << "PKR 1,234,567" << "" << "05 Mar, 12:00 PM";
    QTest::newRow("beyond 64 bits")          << QByteArray(R"({"total":1e300})") << "PKR 0" << "" << "05 Mar, 12:00 PM";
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
    const QDateTime now = m_f->clock.nowDateTime().toLocalTime();
    QCOMPARE(DispatchModel::money(DispatchModel::total(map)), total);
    QCOMPARE(DispatchModel::orderNumber(map), number);
    QCOMPARE(DispatchModel::timeLine(map, now), time);
}

void DispatchTest::pageShowsOrdersAndActionOutcomes()
{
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
    QCOMPARE(totals, (QStringList{QStringLiteral("Total: PKR 2,450"), QStringLiteral("Total: PKR 980")}));
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("dispatch_screen")).isEmpty());

    // The action's outcome as a snack bar; a refusal shows its cleaned text.
    const auto shown = [&screen](const QString &text) {
        if (AppToastView *toast = AppToast::current(); toast && toast->message() == text)
            return true;
        const AppSnackBar *bar = AppSnackBar::currentIn(&screen);
        return bar && bar->message() == text;
    };
    m_f->backend.on("PUT", "/api/v1/admin/orders/o-1/status", FakeBackend::json(200, R"({"id":"o-1"})"));
    m_f->backend.on("PUT", "/api/v1/admin/orders/o-2/status", FakeBackend::json(409, R"({"message":"Order is not ready."})"));
    const QList<AppElevatedButton *> actions
        = screen.findChildren<AppElevatedButton *>(QStringLiteral("dispatch-order-action"));
    QCOMPARE(actions.size(), 2);
    actions.at(0)->click();
    QVERIFY(QTest::qWaitFor([&] { return shown(QStringLiteral("Dispatch done.")); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return actions.at(1)->isEnabled(); }, 5000));
    actions.at(1)->click();
    QVERIFY(QTest::qWaitFor([&] { return shown(QStringLiteral("Order is not ready.")); }, 5000));
    QCOMPARE(m_f->backend.count("PUT", "/api/v1/admin/orders/o-1/status"), 1);

    screen.model()->setBucket(AdminOrderBucket::dispatched);
    QVERIFY(!screen.findChildren<QWidget *>(QStringLiteral("dispatch-skeleton-card")).isEmpty());
}

KORVELIN_TEST(DispatchTest)
#include "dispatch_test.moc"
