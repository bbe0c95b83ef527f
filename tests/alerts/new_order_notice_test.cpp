#include "alerts_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "services/branch_service.h"
#include "services/new_order_monitor_service.h"
#include "theme/app_motion.h"
#include "navigation/app_navigator.h"
#include "widgets/new_order_sticky_notice.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

namespace {

QByteArray placedRows(int n, const char *prefix)
{
    QByteArray text = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            text += ',';
        text += orderJson(QString::fromLatin1(prefix) + QString::number(i), QStringLiteral("PLACED"));
    }
    return text + ']';
}

} // namespace

class NewOrderNoticeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void showsAboveEveryPageAndHidesWhenClosed();
    void clickShiftsBranchAndOpensLiveOrders();
    void animatedCardLeavesAndTakesNoRoom();

private:
    std::unique_ptr<AlertsFixture> m_f;
    std::unique_ptr<AppNavigator> m_navigator;
};

void NewOrderNoticeTest::initTestCase()
{
    AppMotion::setAnimationsEnabled(false);
}

void NewOrderNoticeTest::cleanupTestCase()
{
    AppMotion::setAnimationsEnabled(true);
}

void NewOrderNoticeTest::init()
{
    m_f = std::make_unique<AlertsFixture>();
    m_f->prefs.seed(BranchService::selectedBranchIdKey, kBranchA);
    m_f->prefs.seed(BranchService::selectedApiBranchIdKey, kBranchA);
    m_f->prefs.seed(BranchService::selectedBranchTenantIdKey, QStringLiteral("t-1"));
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg"), {}, QStringLiteral("Tikka")) + ','
                               + branchJson(kBranchB, QStringLiteral("DHA"), {}, QStringLiteral("Tikka")));

    m_navigator = std::make_unique<AppNavigator>();
    m_navigator->setRouteFactory([](const RouteSettings &settings) {
        auto *page = new QWidget;
        page->setObjectName(settings.name);
        return page;
    });
    auto *home = new QWidget;
    home->setStyleSheet(QStringLiteral("background: #F8F9FA;"));
    m_navigator->push(home, RouteSettings{QStringLiteral("/dashboard"), {}});
    rootNavigatorKey().attach(m_navigator.get());
}

void NewOrderNoticeTest::cleanup()
{
    rootNavigatorKey().attach(nullptr);
    m_navigator.reset();
    m_f.reset();
}

void NewOrderNoticeTest::texts_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("different");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("pill");

    QTest::newRow("one order where the user is")
        << 1 << 1 << QStringLiteral("Tikka") << false << QStringLiteral("New order is waiting")
        << QStringLiteral("Open Live Orders to review and respond.") << QStringLiteral("1");
    QTest::newRow("many, no branch selected")
        << 120 << 120 << QString() << false << QStringLiteral("120 new orders are waiting")
        << QStringLiteral("Open Live Orders to review and respond.") << QStringLiteral("99+");
    QTest::newRow("elsewhere, unnamed")
        << 5 << 3 << QStringLiteral("  ") << true << QStringLiteral("3 new orders at another branch")
        << QStringLiteral("Tap to shift branch and respond.") << QStringLiteral("5");
    QTest::newRow("one elsewhere, named")
        << 99 << 1 << QStringLiteral(" DHA ") << true << QStringLiteral("New order at DHA")
        << QStringLiteral("Tap to shift to DHA.") << QStringLiteral("99");
}

void NewOrderNoticeTest::texts()
{
    QFETCH(int, total);
    QFETCH(int, count);
    QFETCH(QString, name);
    QFETCH(bool, different);
    const NewOrderStickyNotice::Texts texts = NewOrderStickyNotice::textsFor(total, count, name, different);
    QTEST(texts.title, "title");
    QTEST(texts.subtitle, "subtitle");
    QTEST(texts.pill, "pill");
}

void NewOrderNoticeTest::showsAboveEveryPageAndHidesWhenClosed()
{
    m_f->setOrders(kBranchB, placedRows(3, "b"));
    AppNavigator *navigator = m_navigator.get();
    GlobalNewOrderNoticeLayer layer(navigator);
    const auto giveBack = qScopeGuard([navigator] { navigator->setParent(nullptr); });
    layer.resize(1100, 700);
    layer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layer));

    // The notice starts the monitor itself.
    QVERIFY(NewOrderMonitorService::instance().isStarted());
    NewOrderStickyNotice *notice = layer.notice();
    QTRY_VERIFY(notice->card() != nullptr);
    NewOrderNoticeCard *card = notice->card();
    QCOMPARE(card->texts().title, QStringLiteral("3 new orders at Tikka \u00B7 DHA"));
    QCOMPARE(card->texts().subtitle, QStringLiteral("Tap to shift to Tikka \u00B7 DHA."));
    QCOMPARE(card->texts().pill, QStringLiteral("3"));
    // Wide: top right, 14 px in, no wider than 470.
    const QRect painted = notice->geometry().adjusted(NewOrderNoticeCard::outerMargin, NewOrderNoticeCard::outerMargin,
                                                      -NewOrderNoticeCard::outerMargin, -NewOrderNoticeCard::outerMargin);
    QCOMPARE(painted.top(), 14);
    QCOMPARE(layer.width() - 1 - painted.right(), 14);
    QVERIFY(painted.width() <= 470);
    QVERIFY(!saveScreenshot(&layer, QStringLiteral("alerts_new_order_notice_wide")).isEmpty());

    // Compact: across the top, 10 px from each side.
    layer.resize(500, 700);
    QTRY_COMPARE(notice->geometry().left() + NewOrderNoticeCard::outerMargin, 10);
    QCOMPARE(notice->geometry().right() - NewOrderNoticeCard::outerMargin, 500 - 1 - 10);
    QCOMPARE(notice->geometry().top() + NewOrderNoticeCard::outerMargin, 10);
    QVERIFY(!saveScreenshot(&layer, QStringLiteral("alerts_new_order_notice_compact")).isEmpty());

    // The close mark hides it for three minutes.
    auto *close = card->findChild<QAbstractButton *>(QStringLiteral("new-order-notice-close"));
    QVERIFY(close);
    QCOMPARE(close->accessibleName(), QStringLiteral("Hide new order notice for 3 minutes"));
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!notice->isVisible());
    QVERIFY(!notice->card());
    m_f->clock.advance(std::chrono::seconds(180));
    QTRY_VERIFY(notice->isVisible());
    QVERIFY(notice->card());
}

void NewOrderNoticeTest::clickShiftsBranchAndOpensLiveOrders()
{
    m_f->setOrders(kBranchB, placedRows(1, "b"));
    AppNavigator *navigator = m_navigator.get();
    GlobalNewOrderNoticeLayer layer(navigator);
    const auto giveBack = qScopeGuard([navigator] { navigator->setParent(nullptr); });
    layer.resize(1100, 700);
    layer.show();
    QTRY_VERIFY(layer.notice()->card() != nullptr);
    NewOrderNoticeCard *card = layer.notice()->card();
    QCOMPARE(card->texts().title, QStringLiteral("New order at Tikka \u00B7 DHA"));

    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QTRY_COMPARE(navigator->routes().size(), 2);
    QCOMPARE(navigator->currentRoute()->settings().name, QStringLiteral("/live-orders"));
    QTRY_COMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranchB));
}

void NewOrderNoticeTest::animatedCardLeavesAndTakesNoRoom()
{
    AppMotion::setAnimationsEnabled(true);
    const auto motionOff = qScopeGuard([] { AppMotion::setAnimationsEnabled(false); });
    m_f->setOrders(kBranchA, placedRows(2, "a"));
    AppNavigator *navigator = m_navigator.get();
    GlobalNewOrderNoticeLayer layer(navigator);
    const auto giveBack = qScopeGuard([navigator] { navigator->setParent(nullptr); });
    layer.resize(1100, 700);
    layer.show();
    QTRY_VERIFY(layer.notice()->card() != nullptr);
    QCOMPARE(layer.notice()->card()->texts().title, QStringLiteral("2 new orders are waiting"));

    // A new total is a new card; the old one leaves on its own.
    QPointer<NewOrderNoticeCard> first = layer.notice()->card();
    NewOrderMonitorService::instance().setCount(3, kBranchA);
    QVERIFY(layer.notice()->card() != first);
    QTRY_VERIFY(first.isNull());

    NewOrderMonitorService::instance().dismissNotice();
    QTRY_VERIFY(!layer.notice()->isVisible());
}

KORVELIN_TEST(NewOrderNoticeTest)
#include "new_order_notice_test.moc"
