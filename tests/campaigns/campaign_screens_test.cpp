/*
 * Drives the campaign list and detail, first as bare models and then as real screens, against a
 * fake backend that answers with JSON built here. A test registers replies for a path, runs or
 * starts a load, and then checks the model's state, the widgets found by object name, or the
 * requests the backend recorded. Registering a path again changes the reply to later requests,
 * which is how reloads and failures are staged. The backend is shared by the whole class, so
 * init() empties it and signs in a new session before each test.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "campaign_fixture.h"

#include "navigation/app_navigator.h"
#include "screen_models/top_customer_campaigns/top_customer_campaigns_model.h"
#include "screens/top_customer_campaigns/campaign_parts.h"
#include "screens/top_customer_campaigns_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "theme/app_theme.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/marketing_loading.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace campaign_test;

namespace {

// Route of campaign c1, the one the detail tests open; the switch tests append "/active" to it.
const QByteArray kDetailPath = kCampaignsPath + "/c1";

// 41 campaigns: every fourth active, the others false, null or without the flag.
QByteArray fortyOneCampaigns(int count = 41)
{
    QByteArrayList rows;
    for (int i = 0; i < count; ++i) {
        // `i % 4` picks the flag, so with 41 rows the indexes 0, 4, ... 40 are active: 11 rows,
        // leaving 30 inactive. The filter test relies on both numbers.
        static const QByteArray flags[] = {"\"isActive\":true", "\"isActive\":false", "\"isActive\":null", "\"benefitValue\":5"};
        rows.append(campaignJson(QStringLiteral("c%1").arg(i), flags[i % 4]));
    }
    return campaignPage(rows);
}

// The rows differ on purpose-relevant points: the redemption count is 0, the text "2" and absent,
// and isActive is true, absent and false. The filter tests expect rank 2 alone to count as
// redeemed, so changing these values changes their results.
const QByteArray kRecipients = R"([
  {"rank":1,"fullName":"Hina Aslam","phone":"+92 321 4000001","promoCode":"TOPABC12","redemptionCount":0,"isActive":true,
   "deliveredCheckoutCount":14,"totalSpendMinor":2450000},
  {"rank":2,"fullName":"Omar Khan","email":"omar@example.pk","promoCode":"TOPXYZ9","redemptionCount":"2",
   "deliveredCheckoutCount":9,"totalSpendMinor":1325050,"totalDiscountMinor":45000,"lastRedeemedAt":"2025-03-05T09:07:00Z"},
  {"rank":3,"fullName":null,"phone":"","promoCode":"TOPQ77","isActive":false,"deliveredCheckoutCount":3,"totalSpendMinor":400000}])";

// Just the isActive flag varies; the same body serves as the reply to both the GET and the
// switch's PUT. kRecipients brings its own brackets, so the final brace closes the whole reply.
QByteArray detailJson(bool active)
{
    return R"({"campaign":{"id":"c1","name":"Ramadan thanks","isActive":)" + QByteArray(active ? "true" : "false")
        + R"(,"benefitType":"PERCENT","benefitValue":20,"minSubtotalMinor":150000,"maxDiscountMinor":60000,
           "endsAt":"2025-04-30T18:59:00Z","selectedCount":3,"redeemedVoucherCount":1,"totalDiscountMinor":45000,
           "description":"Thank-you codes for our regulars.",
           "selection":{"scope":{"applyToAllBranches":false,"brandId":null,"branchIds":["a","b"]}}},"recipients":)"
        + kRecipients + "}";
}

// Ranks are listed in the order the model shows its rows, so comparing the lists checks order as
// well as content.
QList<qint64> shownRanks(const CampaignRecipientListModel *model)
{
    QList<qint64> ranks;
    for (int i = 0; i < model->rowCount(); ++i)
        ranks.append(campaignInt(model->rowAt(i).if_contains("rank")));
    return ranks;
}

} // namespace

class CampaignScreensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The backend is started before its address is handed to ApiHandler. If the start fails,
    // QVERIFY leaves this function and Qt Test runs none of the tests.
    void initTestCase()
    {
        AppMotion::setAnimationsEnabled(false);
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    // Runs before every test function and again for each data row. Clearing the recorded requests
    // makes the counts in the tests start from zero.
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<ServiceSession>();
        m_session->signIn();
    }
    // Runs even after a failed test, so a form factor forced by render() cannot carry over into
    // the next one. The test's local models and screens are already destroyed when the session
    // goes.
    void cleanup()
    {
        FormFactorRules::setForced(std::nullopt);
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    // With 20 rows to a page, 41 campaigns make pages of 20, 20 and 1. page() counts from 0, so
    // the last page is 2.
    void listFiltersAndPages()
    {
        m_backend.on("GET", kCampaignsPath, FakeBackend::json(200, fortyOneCampaigns()));
        TopCustomerCampaignsModel model;
        runTask(model.load());
        QCOMPARE(model.pages(), 3);
        QCOMPARE(model.visible().size(), 20);
        model.nextPage();
        model.nextPage();
        QCOMPARE(model.page(), 2);
        QCOMPARE(model.visible().size(), 1);
        // On the last page another step forward changes nothing.
        model.nextPage();
        QCOMPARE(model.page(), 2);

        // Inactive is anything but true: false, null or no flag at all; a filter goes to page 1.
        model.setFilter(false);
        QCOMPARE(model.page(), 0);
        QCOMPARE(model.filtered().size(), 30);
        // 30 inactive rows fill one page of 20 and another of 10.
        QCOMPARE(model.pages(), 2);
        model.setFilter(true);
        QCOMPARE(model.filtered().size(), 11);
        QCOMPARE(jsonread::text(model.visible().constFirst().if_contains("id")), QStringLiteral("c0"));
        // Stepping back from the first page stays at 0 instead of going negative.
        model.previousPage();
        QCOMPARE(model.page(), 0);
    }

    void reloadKeepsClampsOrResetsThePage()
    {
        m_backend.on("GET", kCampaignsPath, FakeBackend::json(200, fortyOneCampaigns()));
        TopCustomerCampaignsModel model;
        runTask(model.load());
        model.nextPage();
        model.nextPage();
        // Back from a detail: 25 rows now, so page 3 of 3 becomes page 2 of 2.
        m_backend.on("GET", kCampaignsPath, FakeBackend::json(200, fortyOneCampaigns(25)));
        // The page index was 2, but 25 rows have just the indexes 0 and 1, so a plain load() pulls
        // it back to 1.
        runTask(model.load());
        QCOMPARE(model.page(), 1);
        QCOMPARE(model.pages(), 2);
        // Back from the editor: always the first page.
        runTask(model.load(true));
        QCOMPARE(model.page(), 0);

        // A failed reload keeps the rows and says so.
        model.nextPage();
        m_backend.on("GET", kCampaignsPath, FakeBackend::json(500, R"({"message":"Campaigns are down"})"));
        runTask(model.load());
        // The error text is the HTTP status in brackets followed by the message from the reply.
        QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("[500] Campaigns are down")));
        QCOMPARE(model.rows().size(), 25);
        QCOMPARE(model.page(), 1);
        QVERIFY(model.hasLoaded());
    }

    // Running starts a load without waiting for it, so the calls that follow meet a model that is
    // still busy for about 300 ms.
    void listRefusesWorkWhileLoading()
    {
        FakeBackend::Reply slow = FakeBackend::json(200, fortyOneCampaigns());
        slow.delayMs = 300;
        m_backend.on("GET", kCampaignsPath, slow);
        TopCustomerCampaignsModel model;
        Running<void> first(model.load());
        Running<void> second(model.load(true));
        // The second load ends at once instead of queueing behind the first, although it asked for
        // a page reset.
        QVERIFY(second.done());
        model.setFilter(true);
        // An empty optional means no filter; the call made during the load is dropped, not applied
        // later.
        QCOMPARE(model.filter(), std::optional<bool>());
        QTRY_VERIFY(first.done());
        // One request in total shows that the refused load sent nothing.
        QCOMPARE(m_backend.count("GET", kCampaignsPath), 1);
    }

    // Search looks for the text inside single fields, ignoring case: "abc" is found in TOPABC12
    // and "321 40" in the phone number.
    void recipientFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("redeemedOnly");
        QTest::addColumn<QList<qint64>>("ranks");
        QTest::newRow("all") << QString() << false << QList<qint64>{1, 2, 3};
        QTest::newRow("part of a code") << QStringLiteral("abc") << false << QList<qint64>{1};
        QTest::newRow("part of a phone") << QStringLiteral("321 40") << false << QList<qint64>{1};
        QTest::newRow("email, any case") << QStringLiteral("OMAR@EX") << false << QList<qint64>{2};
        // Rank 2 has both "Khan" and TOPXYZ9, but no one field holds the whole text, so nothing
        // matches.
        QTest::newRow("name and code apart") << QStringLiteral("khan topxyz9") << false << QList<qint64>{};
        QTest::newRow("redeemed only") << QString() << true << QList<qint64>{2};
        // Both conditions must hold: "hina" finds rank 1, whose redemption count is 0.
        QTest::newRow("redeemed and search") << QStringLiteral("hina") << true << QList<qint64>{};
    }
    void recipientFilter()
    {
        QFETCH(QString, search);
        QFETCH(bool, redeemedOnly);
        QFETCH(QList<qint64>, ranks);
        m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailJson(true)));
        TopCustomerCampaignDetailModel model(QStringLiteral("c1"));
        runTask(model.load());
        model.setSearch(search);
        model.setRedeemedOnly(redeemedOnly);
        QCOMPARE(shownRanks(model.recipients()), ranks);
    }

    // Three stages on one model, each building on the last: a switch that succeeds, one that is
    // refused, and calls made while a load is running.
    void detailSwitch()
    {
        m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailJson(true)));
        m_backend.on("PUT", kDetailPath + "/active", FakeBackend::json(200, detailJson(false)));
        TopCustomerCampaignDetailModel model(QStringLiteral("c1"));
        QSignalSpy failures(&model, &TopCustomerCampaignDetailModel::failed);
        runTask(model.load());
        runTask(model.toggle());
        QVERIFY(!model.campaign()->isActive());
        // Bodies are compared as parsed JSON, so spacing does not matter. The campaign was active,
        // so the request asks for false.
        QCOMPARE(parsed(m_backend.requests().constLast().body), parsed(R"({"isActive":false})"));

        // A refused switch keeps the shown state and says why, field errors included.
        m_backend.on("PUT", kDetailPath + "/active",
                     FakeBackend::json(422, R"({"message":"Campaign has ended","errors":{"endsAt":"Ends in the past"}})"));
        runTask(model.toggle());
        QVERIFY(!model.campaign()->isActive());
        QVERIFY(!model.isToggling());
        QCOMPARE(failures.size(), 1);
        // The field error follows the message on a line of its own.
        QCOMPARE(failures.constFirst().constFirst().toString(), QStringLiteral("[422] Campaign has ended\nEnds in the past"));
        // The shown state was still inactive, so this request asked for true even though the
        // backend turned it down.
        QCOMPARE(parsed(m_backend.requests().constLast().body), parsed(R"({"isActive":true})"));

        // While a load runs, neither a second load nor a switch starts.
        FakeBackend::Reply slow = FakeBackend::json(200, detailJson(true));
        slow.delayMs = 300;
        m_backend.on("GET", kDetailPath, slow);
        // The stages above have already used both routes, so the counts are taken here and
        // compared by growth: no further PUT and exactly one more GET.
        const int puts = m_backend.count("PUT", QByteArray(kDetailPath + "/active"));
        const int gets = m_backend.count("GET", kDetailPath);
        Running<void> loading(model.load());
        runTask(model.toggle(), 1000);
        Running<void> again(model.load());
        QVERIFY(again.done());
        QTRY_VERIFY(loading.done());
        QCOMPARE(m_backend.count("PUT", QByteArray(kDetailPath + "/active")), puts);
        QCOMPARE(m_backend.count("GET", kDetailPath), gets + 1);
        // The slow reply says active, so the finished load replaces the inactive state left by the
        // first switch.
        QVERIFY(model.campaign()->isActive());
    }

    // Follows one visit from start to end: the list opens the detail for the id it was given,
    // codes are copied, filters are set, and going back makes the list load again.
    void listOpensGivenCampaignAndReloadsAfter()
    {
        FakeBackend::Reply slow = FakeBackend::json(200, fortyOneCampaigns(3));
        slow.delayMs = 400;
        m_backend.on("GET", kCampaignsPath, slow);
        m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailJson(true)));
        QWidget window;
        window.resize(1200, 900);
        // The navigator is a child of the window on the stack, so it is destroyed together with
        // it.
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(window.rect());
        auto *list = new TopCustomerCampaignsScreen(QStringLiteral("c1"));
        navigator->push(list);
        window.show();
        // The detail is on top while the list's first load still runs.
        QTRY_COMPARE(navigator->routes().size(), 2);
        QVERIFY(list->model()->isLoading());
        // The list created this screen itself, so the test has to look it up in the window.
        auto *detail = window.findChild<TopCustomerCampaignDetailScreen *>();
        QVERIFY(detail);
        QTRY_VERIFY(detail->model()->campaign().has_value());
        QTRY_VERIFY(!list->model()->isLoading());
        // Still the list's first request: putting the detail on top did not cause another.
        QCOMPARE(m_backend.count("GET", kCampaignsPath), 1);

        // A code copied from its tile.
        QTRY_VERIFY(detail->recipientList()->isVisible());
        // The argument is a row index from 0, so 1 is the recipient of rank 2.
        QVERIFY(detail->recipientList()->copyCode(1));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("TOPXYZ9"));
        const QRect copy = detail->recipientList()->copyButtonRect(0);
        QVERIFY(!copy.isEmpty());
        // The click goes to the viewport because a scroll area receives mouse events there, and
        // copyButtonRect is used in the viewport's coordinates.
        QTest::mouseClick(detail->recipientList()->viewport(), Qt::LeftButton, {}, copy.center());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("TOPABC12"));

        // "Redeemed only" with a search that matches nobody redeemed.
        auto *search = detail->findChild<QLineEdit *>(QStringLiteral("campaign-search"));
        search->setText(QStringLiteral("hina"));
        QTest::mouseClick(detail->findChild<QWidget *>(QStringLiteral("campaign-redeemed-only")), Qt::LeftButton);
        QTRY_VERIFY(detail->findChild<QLabel *>(QStringLiteral("campaign-no-match"))->isVisible());

        navigator->pop();
        QTRY_COMPARE(m_backend.count("GET", kCampaignsPath), 2);
    }

    // The recipients' "Redeemed only" carries its tick only while the filter is on; off, an
    // empty ring, so the button never claims a filter that does not apply.
    void redeemedOnlyTicksOnlyWhenOn()
    {
        m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailJson(true)));
        QWidget window;
        window.resize(1200, 900);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(window.rect());
        auto *detail = new TopCustomerCampaignDetailScreen(QStringLiteral("c1"));
        navigator->push(detail);
        window.show();
        QTRY_VERIFY(detail->model()->campaign().has_value());
        auto *button = detail->findChild<QPushButton *>(QStringLiteral("campaign-redeemed-only"));
        // The pointer is tested first, so a button that was not found fails the check instead of
        // crashing.
        QTRY_VERIFY(button && button->isVisible());
        // QIcon has no equality operator, so icons are drawn at 18 by 18 and compared as images.
        const auto drawn = [](const QIcon &icon) { return icon.pixmap(18, 18).toImage(); };
        const QImage tick = drawn(LineIcons::icon(LineIcon::check, QColor::fromRgba(AppColors::textDark), 18));
        const QImage ring = drawn(LineIcons::icon(LineIcon::circle, QColor::fromRgba(AppColors::textDark), 18));
        QVERIFY(!detail->model()->redeemedOnly());
        QVERIFY(!button->isChecked());
        QCOMPARE(drawn(button->icon()), ring);
        QVERIFY(drawn(button->icon()) != tick);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(detail->model()->redeemedOnly());
        QVERIFY(button->isChecked());
        // Switched on, the icon changes both shape and colour: a check inside a circle, in the
        // accent ink.
        QCOMPARE(drawn(button->icon()), drawn(LineIcons::icon(LineIcon::checkCircle, AppColors::accentInk(), 18)));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!detail->model()->redeemedOnly());
        QCOMPARE(drawn(button->icon()), ring);
    }

    // Takes one screen through its states in order: first load failed, cards shown, filter without
    // matches, and a failed reload over existing cards. The first load is started by the screen
    // itself, so the 503 must be registered before the screen exists.
    void listStates()
    {
        m_backend.on("GET", kCampaignsPath, FakeBackend::json(503, R"({"message":"down"})"));
        TopCustomerCampaignsScreen screen;
        screen.resize(1100, 900);
        screen.show();
        auto *firstError = screen.findChild<QWidget *>(QStringLiteral("campaigns-load-error"));
        QTRY_VERIFY(firstError->isVisible());

        m_backend.on("GET", kCampaignsPath, FakeBackend::json(200, campaignPage({campaignJson("a", "\"isActive\":false")})));
        runTask(screen.model()->load());
        QVERIFY(!firstError->isVisible());
        QCOMPARE(screen.grid()->cards().size(), 1);
        // The label counts from 1, while the model's page() counts from 0.
        QVERIFY(screen.findChild<QLabel *>(QStringLiteral("campaigns-page"))->text() == u"Page 1 of 1");

        // No active campaign: the panel offers all of them again.
        screen.model()->setFilter(true);
        auto *showAll = screen.findChild<QWidget *>(QStringLiteral("campaigns-show-all"));
        QTRY_VERIFY(showAll && showAll->isVisible());
        QTest::mouseClick(showAll, Qt::LeftButton);
        // The button clears the filter altogether rather than switching it to inactive.
        QCOMPARE(screen.model()->filter(), std::optional<bool>());

        // A later failure keeps the cards under the update error.
        m_backend.on("GET", kCampaignsPath, FakeBackend::json(500, R"({"message":"down"})"));
        runTask(screen.model()->load());
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("campaigns-update-error"))->isVisible());
        QVERIFY(screen.grid()->isVisible());
    }

    // The form factor is stored as an int and cast back in render(). The row names end up in the
    // screenshot names, as in campaigns/list-phone.
    void render_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << int(FormFactor::desktop) << QSize(1400, 1500);
        QTest::newRow("phone") << int(FormFactor::phone) << QSize(430, 1700);
    }
    // Draws both screens with filled data and checks just that a screenshot was saved; the pixels
    // are not compared with anything.
    void render()
    {
        QFETCH(int, form);
        QFETCH(QSize, size);
        QByteArrayList rows;
        // Between them the rows cover the three benefit types and the three kinds of scope. The
        // loop below runs to 3, so it must be changed along with this array.
        const QByteArray extras[] = {
            R"("isActive":true,"benefitType":"PERCENT","benefitValue":20,"selectedCount":40,"redeemedVoucherCount":12,"totalDiscountMinor":1845000,"createdAt":"2025-03-01T10:00:00Z","selection":{"scope":{"applyToAllBranches":true}})",
            R"("isActive":false,"benefitType":"FIXED_MINOR","benefitValue":25000,"selectedCount":25,"redeemedVoucherCount":3,"totalDiscountMinor":75000,"createdAt":"2025-01-11T10:00:00Z","selection":{"scope":{"brandId":"b9"}})",
            R"("isActive":true,"benefitType":"FREE_DELIVERY","benefitValue":0,"selectedCount":15,"createdAt":"2024-12-20T10:00:00Z","selection":{"scope":{"branchIds":["a","b"]}})"};
        for (int i = 0; i < 3; ++i)
            rows.append(campaignJson(QStringLiteral("r%1").arg(i), extras[i]));
        m_backend.on("GET", kCampaignsPath, FakeBackend::json(200, campaignPage(rows)));
        m_backend.on("GET", kDetailPath, FakeBackend::json(200, detailJson(true)));
        // Set before the screens are built, so they are created in the forced form; cleanup()
        // lifts it again.
        FormFactorRules::setForced(FormFactor(form));

        TopCustomerCampaignsScreen list;
        list.resize(size);
        list.show();
        QTRY_VERIFY(list.model()->hasLoaded());
        // qWait keeps the event loop running, which gives pending layout and paint events time to
        // finish before the picture is taken.
        QTest::qWait(40);
        QVERIFY(!saveScreenshot(&list, QStringLiteral("campaigns/list-%1").arg(QTest::currentDataTag())).isEmpty());

        TopCustomerCampaignDetailScreen detail(QStringLiteral("c1"));
        detail.resize(size);
        detail.show();
        QTRY_VERIFY(detail.model()->campaign().has_value());
        QTest::qWait(40);
        QVERIFY(!saveScreenshot(&detail, QStringLiteral("campaigns/detail-%1").arg(QTest::currentDataTag())).isEmpty());
    }

private:
    // Lives as long as the test object, so its routes and recorded requests outlast a single test
    // unless init() clears them.
    FakeBackend m_backend;
    // Created in init() and released in cleanup(), so sign-in state does not pass from one test to
    // the next.
    std::unique_ptr<ServiceSession> m_session;
};

KORVELIN_TEST(CampaignScreensTest)
#include "campaign_screens_test.moc"
