/*
 * Checks how OrderDetailsModel reshapes a fetched order and when it fetches one. The normalising
 * and value-reading tests call static functions on JSON held in memory. The loading tests register
 * replies first, then start or load a model, and use the number of requests to tell whether a
 * trigger began a new load, joined the running one or was ignored. Session and app lifecycle are
 * shared by the whole process, so init() and cleanup() put them in order around each test.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "platform/app_lifecycle.h"
#include "screen_models/order_details/order_details_model.h"
#include "services/admin_session.h"
#include "services/marketplace_order_monitoring_service.h"

#include <QTest>

namespace {

// Replies and request counts are looked up by path, so the ids here must match those given to the
// models below.
const QByteArray kDetailsOrderPath = "/api/v1/admin/orders/o-1";
const QByteArray kDetailsMarketplacePath = "/api/v1/admin/marketplace/orders/M-1";

// "/items/0/qty" inside a JSON value; null when the path leads nowhere.
bj::value detailsAt(const bj::value &root, const QString &path)
{
    // Walks by pointer and copies only the value found at the end.
    const bj::value *at = &root;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (const bj::object *o = at->if_object()) {
            at = o->if_contains(part.toStdString());
        } else if (const bj::array *a = at->if_array()) {
            bool ok = false;
            const int index = part.toInt(&ok);
            // Text that is not a number, a negative index or one past the end all lead nowhere.
            at = ok && index >= 0 && index < int(a->size()) ? &(*a)[std::size_t(index)] : nullptr;
        } else {
            at = nullptr;
        }
        // Becomes a JSON null, so a missing key and a stored null look the same to the caller: a
        // row expecting null accepts either.
        if (!at)
            return nullptr;
    }
    return *at;
}

// The fulfillment's orderId is o-1, the branch order the model is opened with. The bill is
// repeated at each level and adds up: 1600 - 0 + 0 = 1600.
QByteArray detailsMarketplaceOrder()
{
    // No lines on the branch order, so the monitor asks for no branch order details of its own.
    return R"({"id":"M-1","scope":"TENANT","status":"PREPARING","currency":"PKR","createdAt":"2025-03-05T09:07:00Z",)"
           R"("bill":{"subtotal":1600,"discount":0,"deliveryFee":0,"total":1600},)"
           R"("brands":[{"brandName":"Copper Pot","bill":{"subtotal":1600,"discount":0,"deliveryFee":0,"total":1600},)"
           R"("fulfillments":[{"orderId":"o-1","branchName":"Gulberg","orderNumber":1004,)"
           R"("bill":{"subtotal":1600,"discount":0,"deliveryFee":0,"total":1600},"items":[]}]}]})";
}

} // namespace

// The order details page's data against the fake back end, with a hand-driven clock.
class OrderDetailsModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void normalises_data();
    void normalises();
    void valueReaders();
    void triggersDuringALoadJoinIt();
    void notFoundAndFailure();
    void periodicReloadNeedsMarketplaceForegroundAndTopPage();
    void accountChangeDuringALoadEndsInTheError();

private:
    // Held by pointer so that each test gets a new one, and so that a test can replace it halfway.
    std::unique_ptr<OrderServicesFixture> m_f;
};

void OrderDetailsModelTest::init()
{
    m_f = std::make_unique<OrderServicesFixture>();
    m_f->restoreSession(QStringLiteral("u1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t1"));
    AppLifecycle::instance().resetForTesting();
}

void OrderDetailsModelTest::cleanup()
{
    AppLifecycle::instance().resetForTesting();
    m_f.reset();
}

// Each row gives an order, a path into the normalised result and the JSON expected there. Both
// sides are compared as parsed values, so key order does not matter, but 1 and 1.0 differ: one
// parses to an integer, the other to a double.
void OrderDetailsModelTest::normalises_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray line = R"({"items":[{"name":"Tea","unitPrice":100}]})";
    QTest::newRow("qty defaults to 1") << line << "/items/0/qty" << QByteArray("1");
    QTest::newRow("qty wins over quantity") << QByteArray(R"({"items":[{"qty":3,"quantity":5}]})") << "/items/0/qty" << QByteArray("3");
    // Cut towards zero, not rounded: 2.7 gives 2.
    QTest::newRow("real qty truncated") << QByteArray(R"({"items":[{"quantity":2.7}]})") << "/items/0/qty" << QByteArray("2");
    // Unlike the number 2.7, text must hold a whole number; "2.5" is refused and the default of 1
    // applies.
    QTest::newRow("fraction text qty falls back") << QByteArray(R"({"items":[{"qty":"2.5"}]})") << "/items/0/qty" << QByteArray("1");
    // With no total given, 3 x 120 = 360.
    QTest::newRow("total from qty x unit") << QByteArray(R"({"items":[{"qty":3,"unitPrice":120}]})") << "/items/0/totalPrice" << QByteArray("360");
    QTest::newRow("lineTotal read") << QByteArray(R"({"items":[{"lineTotal":"99"}]})") << "/items/0/totalPrice" << QByteArray("99");
    QTest::newRow("base from unit price") << line << "/items/0/basePrice" << QByteArray("100");
    QTest::newRow("discount wins over percent") << QByteArray(R"({"items":[{"discount":5,"discountPercent":9}]})") << "/items/0/discount" << QByteArray("5");
    QTest::newRow("discountPercent when no discount") << QByteArray(R"({"items":[{"discountPercent":9}]})") << "/items/0/discount" << QByteArray("9");
    // The name keeps its spaces, unlike the branch name, phone and notes further down.
    QTest::newRow("title as name, untrimmed") << QByteArray(R"({"items":[{"title":" Naan "}]})") << "/items/0/name" << QByteArray(R"(" Naan ")");
    QTest::newRow("no name") << QByteArray(R"({"items":[{}]})") << "/items/0/name" << QByteArray(R"("")");
    // The number and the string go; the remaining line gets every default, with a total of 1 x 0 =
    // 0.
    QTest::newRow("non-map lines dropped") << QByteArray(R"({"items":[1,"x",{"name":"A"}]})") << "/items" << QByteArray(R"([{"name":"A","qty":1,"unitPrice":0,"totalPrice":0,"basePrice":0,"discount":0}])");
    QTest::newRow("items not a list") << QByteArray(R"({"items":{"a":1}})") << "/items" << QByteArray("[]");
    QTest::newRow("no bill") << QByteArray("{}") << "/bill" << QByteArray(R"({"subtotal":0,"deliveryFee":0,"deliveryDiscount":0,"discount":0,"total":0})");
    // Text "120" is read as a number and 120.9 is cut to 120. An unknown key such as charges
    // passes through, and the missing amounts become 0.
    QTest::newRow("bill text and real amounts") << QByteArray(R"({"bill":{"subtotal":"120","total":120.9,"charges":[1]}})") << "/bill" << QByteArray(R"({"subtotal":120,"total":120,"charges":[1],"deliveryFee":0,"deliveryDiscount":0,"discount":0})");
    QTest::newRow("top phone wins, trimmed") << QByteArray(R"({"customerPhone":" 0300 ","deliveryAddress":{"phone":"1"}})") << "/deliveryAddress/phone" << QByteArray(R"("0300")");
    // The key being present decides, not its content, so an empty phone at the top still beats the
    // address's "1".
    QTest::newRow("empty top phone hides the address's") << QByteArray(R"({"customerPhone":"","deliveryAddress":{"phone":"1"}})") << "/deliveryAddress/phone" << QByteArray(R"("")");
    QTest::newRow("instructions as notes") << QByteArray(R"({"deliveryAddress":{"instructions":" gate 2 "}})") << "/deliveryAddress/notes" << QByteArray(R"("gate 2")");
    QTest::newRow("top notes win") << QByteArray(R"({"notes":"ring","deliveryAddress":{"instructions":"x"}})") << "/deliveryAddress/notes" << QByteArray(R"("ring")");
    // line1 is preferred to address, and is trimmed.
    QTest::newRow("address line order") << QByteArray(R"({"deliveryAddress":{"address":"d","line1":" b "}})") << "/deliveryAddress/addressLine" << QByteArray(R"("b")");
    QTest::newRow("lat as text") << QByteArray(R"({"deliveryAddress":{"lat":"24.86"}})") << "/deliveryAddress/lat" << QByteArray("24.86");
    QTest::newRow("lat unreadable") << QByteArray(R"({"deliveryAddress":{"lat":"north"}})") << "/deliveryAddress/lat" << QByteArray("null");
    // Coordinates always come out as doubles, hence 1.0 for the integer 1.
    QTest::newRow("latitude only when lat missing") << QByteArray(R"({"deliveryAddress":{"lat":1,"latitude":2}})") << "/deliveryAddress/lat" << QByteArray("1.0");
    QTest::newRow("longitude") << QByteArray(R"({"deliveryAddress":{"longitude":67}})") << "/deliveryAddress/lng" << QByteArray("67.0");
    // "soon" is no date, so placedAt is tried next. The time is written back with milliseconds
    // and, as the input had none, no zone.
    QTest::newRow("createdAt falls back to placedAt") << QByteArray(R"({"createdAt":"soon","placedAt":"2025-03-05T09:07:00"})") << "/createdAt" << QByteArray(R"("2025-03-05T09:07:00.000")");
    QTest::newRow("no time") << QByteArray(R"({"createdAt":"soon"})") << "/createdAt" << QByteArray("null");
    QTest::newRow("branch map name trimmed") << QByteArray(R"({"branch":{"name":" Clifton "}})") << "/branchName" << QByteArray(R"("Clifton")");
    QTest::newRow("branch map without name") << QByteArray(R"({"branch":{}})") << "/branchName" << QByteArray(R"("")");
    // Plain text is not taken as the name; only a map's name counts.
    QTest::newRow("branch not a map") << QByteArray(R"({"branch":"Clifton"})") << "/branchName" << QByteArray(R"("")");
    QTest::newRow("other keys kept") << QByteArray(R"({"status":"READY"})") << "/status" << QByteArray(R"("READY")");
}

void OrderDetailsModelTest::normalises()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    const bj::object source = obj(order);
    const bj::value out = OrderDetailsModel::normalizeOrderData(source);
    QCOMPARE(detailsAt(out, path), bj::parse(expected.toStdString()));
    QCOMPARE(bj::value(source), bj::parse(order.toStdString())); // the fetched map is never changed
}

void OrderDetailsModelTest::valueReaders()
{
    const bj::value real = 2.9, text = "12", fraction = "2.5", word = "x", negative = -2.9;
    QCOMPARE(OrderDetailsModel::asInt(&real), 2);
    // Truncation goes towards zero for negatives too: -2.9 gives -2, where rounding down would
    // give -3.
    QCOMPARE(OrderDetailsModel::asInt(&negative), -2);
    QCOMPARE(OrderDetailsModel::asInt(&text), 12);
    // The fallback of 7 differs from 0, so the test can tell "fallback used" from "read as zero".
    QCOMPARE(OrderDetailsModel::asInt(&fraction, 7), 7);
    QCOMPARE(OrderDetailsModel::asInt(&word, 7), 7);
    // A null pointer is what if_contains() gives for a missing key, so lookups can be passed in
    // unchecked.
    QCOMPARE(OrderDetailsModel::asInt(nullptr, 7), 7);
    const bj::value integer = 3;
    QCOMPARE(OrderDetailsModel::asDoubleOrNull(&integer), std::optional<double>(3.0));
    QCOMPARE(OrderDetailsModel::asDoubleOrNull(&word), std::nullopt);
    // Spaces and dashes are removed while the leading plus stays; the next check shows that a plus
    // in the middle is kept as well.
    QCOMPARE(OrderDetailsModel::normalizePhone(QStringLiteral("  +92 300-123 4567 ")), QStringLiteral("+923001234567"));
    QCOMPARE(OrderDetailsModel::normalizePhone(QStringLiteral("0300+1")), QStringLiteral("0300+1"));
    QCOMPARE(OrderDetailsModel::normalizePhone(QStringLiteral("   ")), QString());
}

void OrderDetailsModelTest::triggersDuringALoadJoinIt()
{
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"id":"o-1","orderNumber":"1042","branch":{"name":" Gulberg "}})");
    // Keeps the first load running for 150 ms, long enough for the triggers below to arrive during
    // it.
    slow.delayMs = 150;
    m_f->backend.on("GET", kDetailsOrderPath, slow);
    OrderDetailsModel model(QStringLiteral("o-1"), std::nullopt);
    // A new model counts as loading even before start() is called.
    QVERIFY(model.loading());
    model.start([] { return true; });
    // The third way in, an explicit load, comes while the one begun by start() is still running;
    // the invalidation and the resume follow it.
    QCoro::Task<void> refresh = model.load();
    MarketplaceOrderMonitoringService::invalidate();
    AppLifecycle::instance().setState(AppLifecycle::State::resumed);
    // Waiting for this call is enough to see the shared load finish.
    runTaskVoid(std::move(refresh));
    QVERIFY(!model.loading());
    // Four triggers, one request.
    QCOMPARE(m_f->backend.count("GET", kDetailsOrderPath), 1);
    QCOMPARE(model.branchName(), std::optional<QString>(QStringLiteral("Gulberg")));
    QCOMPARE(jsonread::text(model.order()->if_contains("orderNumber")), QStringLiteral("1042"));

    // A trigger after the load ends starts a new one.
    runTaskVoid(model.load());
    QCOMPARE(m_f->backend.count("GET", kDetailsOrderPath), 2);
}

void OrderDetailsModelTest::notFoundAndFailure()
{
    m_f->backend.on("GET", kDetailsOrderPath, FakeBackend::json(404, R"({"message":"Order not found"})"));
    OrderDetailsModel model(QStringLiteral("o-1"), std::nullopt);
    int failures = 0;
    // Counts the signal as well as the error text, to show that one failed load reports exactly
    // once.
    connect(&model, &OrderDetailsModel::loadFailed, &model, [&failures](std::exception_ptr) { ++failures; });
    runTaskVoid(model.load());
    // The text is fixed; the server's own message is not shown.
    QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("Unable to load order right now.")));
    QVERIFY(!model.order());
    QCOMPARE(failures, 1);

    // Without a session there is nothing to fetch: not found, no error.
    m_f.reset();
    m_f = std::make_unique<OrderServicesFixture>();
    // Uses the same model, so this also shows that the earlier error is cleared.
    runTaskVoid(model.load());
    QVERIFY(!model.error());
    QVERIFY(!model.order());
    QVERIFY(!model.loading());
    // Still 1, as having no session does not count as a failure.
    QCOMPARE(failures, 1);
}

void OrderDetailsModelTest::periodicReloadNeedsMarketplaceForegroundAndTopPage()
{
    m_f->backend.on("GET", kDetailsOrderPath, FakeBackend::json(200, R"({"id":"o-1"})"));
    m_f->backend.on("GET", kDetailsMarketplacePath, FakeBackend::json(200, detailsMarketplaceOrder()));
    // Set before the models start, so this change cannot add a reload to the counts.
    AppLifecycle::instance().setState(AppLifecycle::State::resumed);

    // A plain branch order is never polled.
    OrderDetailsModel plain(QStringLiteral("o-1"), std::nullopt);
    plain.start([] { return true; });
    QTRY_VERIFY(!plain.loading());
    m_f->clock.advance(std::chrono::seconds(95));
    // Runs the event loop, so that a request set off by the clock would show up in the count.
    QTest::qWait(20);
    QCOMPARE(m_f->backend.count("GET", kDetailsOrderPath), 1);
    // Stops this model from reacting to the lifecycle changes and invalidation used for the next
    // one.
    plain.close();

    // The opener's marketplace id attaches the marketplace order.
    m_f->backend.clearRequests();
    bool top = true;
    OrderDetailsModel model(QStringLiteral("o-1"), QStringLiteral("M-1"));
    // Captured by reference, so the steps can move the page behind another simply by changing the
    // variable.
    model.start([&top] { return top; });
    QTRY_VERIFY(model.marketplaceOrder());
    QCOMPARE(model.marketplaceOrder()->id, QStringLiteral("M-1"));
    QCOMPARE(m_f->backend.count("GET", kDetailsOrderPath), 1);

    struct Step {
        const char *what;
        bool top;
        AppLifecycle::State state;
        // A running total since the requests were cleared, not the number of loads in this step.
        int expectedLoads;
    };
    // The opening load makes 1 and the tick in the first step makes 2. The other two steps each
    // lack one condition, so the total stays at 2.
    const Step steps[] = {
        {"foreground, top page", true, AppLifecycle::State::resumed, 2},
        {"behind another page", false, AppLifecycle::State::resumed, 2},
        {"in the background", true, AppLifecycle::State::paused, 2},
    };
    for (const Step &step : steps) {
        // Page position and app state must be in place before the clock moves, because the tick
        // looks at them when it fires.
        top = step.top;
        AppLifecycle::instance().setState(step.state);
        m_f->clock.advance(OrderDetailsModel::refreshInterval);
        QTRY_VERIFY(!model.loading());
        // Leaves time for an unwanted request to arrive; without it a late one could be counted in
        // the next step.
        QTest::qWait(20);
        // Names the failing step, which a bare comparison inside the loop would not.
        QVERIFY2(m_f->backend.count("GET", kDetailsOrderPath) == step.expectedLoads, step.what);
    }
    // Resuming reloads at once.
    AppLifecycle::instance().setState(AppLifecycle::State::resumed);
    QTRY_COMPARE(m_f->backend.count("GET", kDetailsOrderPath), 3);

    // Closed: no more ticks or reloads.
    QTRY_VERIFY(!model.loading());
    model.close();
    // Tries both the clock and an invalidation, as either would have caused a reload before
    // close().
    m_f->clock.advance(OrderDetailsModel::refreshInterval);
    MarketplaceOrderMonitoringService::invalidate();
    QTest::qWait(30);
    QCOMPARE(m_f->backend.count("GET", kDetailsOrderPath), 3);
}

void OrderDetailsModelTest::accountChangeDuringALoadEndsInTheError()
{
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"id":"o-1"})");
    // The reply takes 200 ms and the account changes after about 50, so the change falls while the
    // request is under way.
    slow.delayMs = 200;
    m_f->backend.on("GET", kDetailsOrderPath, slow);
    OrderDetailsModel model(QStringLiteral("o-1"), std::nullopt);
    QCoro::Task<void> loading = model.load();
    QTest::qWait(50);
    AdminSession::instance().resetForTesting();
    // The role and tenant stay the same and only the user differs, which is already enough to
    // discard the load.
    m_f->restoreSession(QStringLiteral("u2"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t1"));
    runTaskVoid(std::move(loading));
    // The reply itself is a good 200, so the error comes from the change of account; the order
    // fetched for u1 must not be shown to u2.
    QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("Unable to load order right now.")));
    QVERIFY(!model.order());
}

KORVELIN_TEST(OrderDetailsModelTest)
#include "order_details_model_test.moc"
