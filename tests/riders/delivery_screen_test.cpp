#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/deliveries/delivery_management_model.h"
#include "screens/deliveries/delivery_queue_tab.h"
#include "screens/delivery_management_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "widgets/delivery_async_data.h"
#include "widgets/delivery_skeleton.h"

#include <QLabel>
#include <QCoroTimer>
#include <QLineEdit>
#include <QTest>

namespace {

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

QCoro::Task<int> deliveryScreenValue(int value, int delayMs)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    co_return value;
}

} // namespace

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

private:
    std::unique_ptr<RidersFixture> m_f;
};

void DeliveryScreenTest::init()
{
    m_f = std::make_unique<RidersFixture>();
    AppMotion::setAnimationsEnabled(true);
}

void DeliveryScreenTest::cleanup()
{
    FormFactorRules::setForced(std::nullopt);
    AppMotion::setAnimationsEnabled(true);
    m_f.reset();
}

void DeliveryScreenTest::skeletonCoversAndReleasesFocus()
{
    QWidget window;
    auto *content = new QWidget;
    auto *edit = new QLineEdit(content);
    edit->setFocusPolicy(Qt::StrongFocus);
    auto *skeleton = new DeliverySkeleton(content, true, false, &window);
    skeleton->resize(300, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
    QVERIFY(DeliverySkeleton::isLoading(edit));
    QCOMPARE(skeleton->accessibleName(), QStringLiteral("Loading"));
    QVERIFY(skeleton->isShimmering());

    skeleton->setPlaceholder(false);
    QCOMPARE(edit->focusPolicy(), Qt::StrongFocus);
    QVERIFY(!DeliverySkeleton::isLoading(edit));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(!DeliverySkeleton::isLoading(&window));
}

void DeliveryScreenTest::stillFillWithoutAnimations()
{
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
    QCOMPARE(image.pixelColor(inside * image.devicePixelRatio()).rgba(), DeliverySkeleton::baseColor);
}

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
    DeliverySkeletonCardGrid grid(compact, 4, [](int) { return new QLabel(QStringLiteral("card")); });
    grid.resize(width, 400);
    QCOMPARE(grid.columns(), columns);
}

void DeliveryScreenTest::asyncDataKeepsOnlyTheNewestLoad()
{
    int calls = 0;
    QList<int> shown;
    DeliveryAsyncData<int> data(
        [&calls]() {
            ++calls;
            // The first load answers last.
            return deliveryScreenValue(calls, calls == 1 ? 120 : 10);
        },
        0,
        [&shown](const int &value, bool loading, bool, std::function<void()>) -> QWidget * {
            if (!loading)
                shown.append(value);
            return new QLabel(QString::number(value));
        });
    data.show();
    QCOMPARE(calls, 1);
    QVERIFY(data.isLoading());
    data.load();
    QCOMPARE(calls, 2);
    QTRY_VERIFY(!data.isLoading());
    QTest::qWait(160);
    QCOMPARE(data.data(), 2);
    QCOMPARE(shown, QList<int>{2});
    QVERIFY(!data.hasFailed());
}

void DeliveryScreenTest::queueTabShowsCardsAndRenders()
{
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    m_f->clock.setNow(QDateTime::fromString(QStringLiteral("2024-01-01T09:40:00Z"), Qt::ISODate));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/queue", FakeBackend::json(200, deliveryScreenQueue(5)));
    m_f->backend.on("GET", "/api/v1/admin/riders",
                    FakeBackend::json(200, R"({"content":[{"id":"r1","fullName":"Hamza Qureshi","phone":"+92 301 4000001","status":"AVAILABLE"}],"totalElements":1,"totalPages":1})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/riders/stats", FakeBackend::json(200, R"({"content":[]})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/cash-collections", FakeBackend::json(200, R"({"content":[]})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/map/live", FakeBackend::json(200, R"([])"));
    AppMotion::setAnimationsEnabled(false);

    for (const bool compact : {false, true}) {
        FormFactorRules::setForced(compact ? FormFactor::phone : FormFactor::desktop);
        QWidget window;
        window.resize(compact ? 520 : 1280, 860);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(0, 0, window.width(), window.height());
        auto *model = new DeliveryManagementModel;
        auto *screen = new DeliveryManagementScreen(model, nullptr);
        model->setParent(screen);
        navigator->push(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first-load shapes of the Overview and Queue tabs, before anything is read.
        QCoreApplication::processEvents();
        QCOMPARE(screen->branchLine(), QStringLiteral("Branch name"));
        if (!compact)
            saveScreenshot(&window, QStringLiteral("deliveries/overview-loading"));
        model->selectTab(DeliveryManagementModel::Tab::queue);
        QCoreApplication::processEvents();
        saveScreenshot(&window, compact ? QStringLiteral("deliveries/loading-compact") : QStringLiteral("deliveries/loading-wide"));
        runTaskVoid(model->loadAll());
        QTRY_VERIFY(screen->queueTab());
        QTRY_COMPARE(screen->queueTab()->cards().size(), 5);
        QCOMPARE(screen->isCompact(), compact);
        QCoreApplication::processEvents();
        saveScreenshot(&window, compact ? QStringLiteral("deliveries/queue-compact") : QStringLiteral("deliveries/queue-wide"));
        // Wide cards stand in two columns.
        const QList<QueueOrderCard *> cards = screen->queueTab()->cards();
        QCOMPARE(cards.at(0)->y() == cards.at(1)->y(), !compact);
        QCOMPARE(cards.at(0)->findChild<QLabel *>(QStringLiteral("queue-order-title"))->text(), QStringLiteral("#KD-2104"));
        QCOMPARE(cards.at(0)->findChild<QLabel *>(QStringLiteral("queue-party-rider"))->text(), QStringLiteral("Unassigned"));
    }
}

KORVELIN_TEST(DeliveryScreenTest)
#include "delivery_screen_test.moc"
