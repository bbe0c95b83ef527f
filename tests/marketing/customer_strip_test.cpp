/*
 * Checks the customer insights strip twice over: as plain content built from a history, and as a
 * live widget inside a host window. The table test turns JSON into a history, passes it to
 * CustomerStripContent::of and flattens the result to one line of text for comparison. The widget
 * tests show a host, let the event loop attach the strip, then feed it through a fake backend,
 * seeds or new fields. They share one backend for the whole run, while the session and the
 * insights service start afresh for each test. Time-based steps move the session's clock instead
 * of waiting.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "marketing_fixture.h"

#include "api/api_handler.h"
#include "platform/app_lifecycle.h"
#include "services/marketing/customer_insights_service.h"
#include "widgets/customer_insights_strip.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace marketing_test;

namespace {

// The fake backend answers by method and path, so this has to equal the path the insights service
// posts its batch to; otherwise the strips would stay in their loading state.
const QByteArray kStripBatchPath = "/api/v1/admin/orders/customer-insights";

// The root of the JSON has to be an object, because as_object throws on any other kind of value.
std::shared_ptr<const CustomerOrderInsights> stripHistory(const QByteArray &json)
{
    return CustomerOrderInsights::fromMap(parsed(json).as_object());
}

// Joins badges as text/tone in list order, for example "Regular/green, Fake address/accent". A
// tone that is neither green nor red prints as accent, so a new tone needs its own branch here
// before rows can tell it apart.
QString stripBadges(const QList<CustomerStripBadge> &badges)
{
    QStringList parts;
    for (const CustomerStripBadge &badge : badges) {
        const char *tone = badge.tone == CustomerStripBadge::Tone::green ? "green"
            : badge.tone == CustomerStripBadge::Tone::red                ? "red"
                                                                         : "accent";
        parts.append(badge.text + u'/' + QString::fromLatin1(tone));
    }
    return parts.join(QStringLiteral(", "));
}

// One line per form: what the strip shows, in order.
QString stripDescribe(const CustomerStripContent &c, bool compact)
{
    // Loading comes first because it hides everything else in both forms. The full form then
    // returns its badges without looking at unavailable: there the notice is itself a badge,
    // "History unavailable/accent", while the compact form carries it as a flag.
    if (c.loading)
        return QStringLiteral("loading");
    if (!compact)
        return stripBadges(c.badges);
    if (c.unavailable)
        return QStringLiteral("History unavailable");
    QStringList parts;
    if (c.vipTooltip)
        parts.append(QStringLiteral("VIP(") + *c.vipTooltip + u')');
    // The brackets hold the tooltip, so a row checks both the visible text and what hovering
    // tells, as in "1 order(1st order with us)".
    if (c.countText)
        parts.append(*c.countText + u'(' + c.countTooltip + u')');
    if (c.ordinalText)
        parts.append(QStringLiteral("small ") + *c.ordinalText);
    // The bar marks where the second line starts. With no flags left for that line the bar is
    // dropped too, which lets a row prove that the line is absent.
    if (!c.secondLine.isEmpty())
        parts.append(QStringLiteral("| ") + stripBadges(c.secondLine));
    return parts.join(u' ');
}

// One VIP flag and three others, enough to overflow both forms. Compact lifts the VIP flag to the
// first line, shows two of the remaining three and ends with "+1 flags". Full keeps VIP among the
// flags, shows the first two of four and ends with "+2 flags".
const QByteArray kFourFlags = R"({"phoneMatched":true,"tenantOrders":{"placedOrderCount":9},"orderOrdinal":9,
    "flags":[{"id":"f1","tag":"Regular","type":"VIP"},{"id":"f2","tag":"Fake address","type":"FRAUD_ORDER"},
             {"id":"f3","tag":"Card declined","type":"PAYMENT_ISSUE"},{"id":"f4","tag":"Shouted","type":"RUDE_BEHAVIOR"}]})";

} // namespace

class CustomerStripTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The backend has to be listening before its base URL is read and handed to the API
        // handler.
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    // Qt Test runs this before each test function and before each data row, so routes, recorded
    // requests and cached histories from one case can't answer the next.
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<MarketingSession>();
        m_session->signIn();
        CustomerInsightsService::instance().resetForTesting();
        AppLifecycle::instance().resetForTesting();
    }
    void cleanup()
    {
        CustomerInsightsService::instance().resetForTesting();
        // The opener is static and may hold a lambda that refers to a local of the test that set
        // it. Clearing it here also covers a test that returned early on a failed check, when that
        // local is already gone.
        CustomerInsightsStrip::setAnalysisOpener({});
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void texts_data()
    {
        // Rows encode missing values as empty ones: an empty history becomes a null pointer and an
        // empty error becomes no error. When both are empty the strip has nothing to show yet,
        // which is the loading case.
        QTest::addColumn<QByteArray>("history"); // empty: none
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("expected");
        const QByteArray first = R"({"phoneMatched":true,"tenantOrders":{"placedOrderCount":1},"orderOrdinal":1})";
        // The full form gives count and ordinal a badge each. The compact form below shows the
        // count alone and moves the ordinal into its tooltip.
        QTest::newRow("full first order") << first << QString() << false << "1 orders with us/accent, 1st order with us/accent";
        QTest::newRow("compact first order") << first << QString() << true << "1 order(1st order with us)";
        // A count of zero is still a known count and is shown. Without an ordinal the tooltip
        // falls back to the general wording.
        QTest::newRow("compact none placed")
            << QByteArray(R"({"phoneMatched":true,"tenantOrders":{"placedOrderCount":0}})") << QString() << true
            << "0 orders(Orders placed with this business)";
        // With no count there is no tooltip to hold the ordinal, so it appears as small text of
        // its own.
        QTest::newRow("compact ordinal only") << QByteArray(R"({"phoneMatched":true,"orderOrdinal":3})") << QString() << true
                                              << "small 3rd order with us";
        QTest::newRow("compact four flags") << kFourFlags << QString() << true
                                            << "VIP(Regular) 9 orders(9th order with us) | Fake address/accent, Card declined/accent, +1 flags/accent";
        QTest::newRow("full four flags") << kFourFlags << QString() << false
                                         << "9 orders with us/accent, 9th order with us/accent, Regular/green, Fake address/accent, +2 flags/accent";
        // The VIP flag goes to the first line even though the system flag precedes it, and the
        // system flag is the one that comes out red.
        QTest::newRow("system flags first")
            << QByteArray(R"({"phoneMatched":true,"systemFlags":[{"label":"Many cancellations"}],"flags":[{"tag":"Nice","type":"VIP"}]})")
            << QString() << true << "VIP(Nice) | Many cancellations · System/red";
        QTest::newRow("full system flag")
            << QByteArray(R"({"phoneMatched":true,"systemFlags":[{"label":"Many cancellations"}]})") << QString() << false
            << "Many cancellations · System/red";
        QTest::newRow("no flags, no second line")
            << QByteArray(R"({"phoneMatched":true,"tenantOrders":{"placedOrderCount":4}})") << QString() << true
            << "4 orders(Orders placed with this business)";
        // The history carries a count of 4, yet an unmatched phone overrides it and no number is
        // shown.
        QTest::newRow("unmatched full") << QByteArray(R"({"phoneMatched":false,"tenantOrders":{"placedOrderCount":4}})")
                                        << QString() << false << "History unavailable/accent";
        QTest::newRow("unmatched compact") << QByteArray(R"({"phoneMatched":false})") << QString() << true << "History unavailable";
        QTest::newRow("error full") << QByteArray() << "Could not refresh" << false << "History unavailable/accent";
        QTest::newRow("error compact") << QByteArray() << "Could not refresh" << true << "History unavailable";
        QTest::newRow("loading full") << QByteArray() << QString() << false << "loading";
        QTest::newRow("loading compact") << QByteArray() << QString() << true << "loading";
    }
    void texts()
    {
        QFETCH(QByteArray, history);
        QFETCH(QString, error);
        QFETCH(bool, compact);
        QFETCH(QString, expected);
        // Mapping empty to null matters here: parsing an empty byte array would fail instead of
        // standing for "no history yet".
        const auto h = history.isEmpty() ? nullptr : stripHistory(history);
        const std::optional<QString> e = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
        QCOMPARE(stripDescribe(CustomerStripContent::of(h, e, compact), compact), expected);
    }

    void attachesAfterTheFrameAndRedrawsOnlyForItsOrder()
    {
        // Answers whatever set of orders is asked for, one item per id, so the test doesn't depend
        // on how the service groups the two strips into requests.
        m_backend.onRequest("POST", kStripBatchPath, [](const FakeBackend::RecordedRequest &r) {
            bj::array items;
            const bj::value asked = parsed(r.body);
            for (const bj::value &id : asked.as_object().at("orderIds").as_array()) {
                bj::object item = parsed(R"({"customerInsights":{"phoneMatched":true,"tenantOrders":{"placedOrderCount":5},
                                          "evaluatedAt":"2026-03-01T10:00:00Z"}})")
                                      .as_object();
                // The id is copied from the request so that each answer can be matched to its
                // order. The shared evaluatedAt of 1 March makes the 2 March seed used later count
                // as newer.
                item["orderId"] = id;
                items.push_back(std::move(item));
            }
            return FakeBackend::json(200, writeJson(items));
        });
        // The host lives on the stack and its layout makes the strips its children, so they are
        // destroyed with it even when a check fails and the test returns early.
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *strip = new CustomerInsightsStrip({QStringLiteral("o-1"), std::nullopt, nullptr, std::nullopt, true});
        auto *other = new CustomerInsightsStrip({QStringLiteral("o-2"), std::nullopt, nullptr, std::nullopt, true});
        column->addWidget(strip);
        column->addWidget(other);
        // Building a strip and placing it in a layout does not attach it. Until the host is shown
        // it reports loading.
        QVERIFY(!strip->isAttached());
        QVERIFY(strip->content().loading);
        host.resize(420, 120);
        host.show();
        QTRY_VERIFY(strip->isAttached());
        // The clock moves after the strip is attached, since asking for the history starts with
        // attaching. Advancing by the full debounce interval lets the batch go out without a real
        // wait.
        m_session->clock.advance(CustomerInsightsService::debounceInterval);
        QTRY_COMPARE(strip->content().countText, std::optional<QString>(QStringLiteral("5 orders")));
        const int builds = strip->buildCount();
        // A newer history of another order redraws nothing here.
        CustomerInsightsService::instance().acceptSeed(
            QStringLiteral("o-2"), stripHistory(R"({"phoneMatched":true,"orderOrdinal":2,"evaluatedAt":"2026-03-02T10:00:00Z"})"));
        // Waiting for the other strip first proves that the seed has been delivered. Comparing
        // build counts straight away could pass merely because nothing had happened yet.
        QTRY_COMPARE(other->content().ordinalText, std::optional<QString>(QStringLiteral("2nd order with us")));
        // A newer history replaces the old one as a whole: the seed has no order count, so the 5
        // from the backend is gone rather than merged in.
        QCOMPARE(other->content().countText, std::nullopt);
        QVERIFY(other->isVisible());
        QCOMPARE(strip->buildCount(), builds);
        saveScreenshot(&host, QStringLiteral("marketing/customer_strip_compact"));

        // Reused for another order: the old one goes before the new one comes, after the frame.
        strip->setFields({QStringLiteral("o-3"), std::nullopt, nullptr, std::nullopt, true});
        // Order o-3 comes without a seed, so loading shows that nothing of o-1 was carried over.
        QTRY_VERIFY(strip->content().loading);
        QVERIFY(strip->isAttached());
    }

    void aNewSeedIsOfferedOnceAndAnOlderOneIgnored()
    {
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto seed = stripHistory(R"({"phoneMatched":true,"orderOrdinal":4,"evaluatedAt":"2026-03-05T10:00:00Z"})");
        auto *strip = new CustomerInsightsStrip({QStringLiteral("o-1"), std::nullopt, seed, std::nullopt, false});
        column->addWidget(strip);
        host.show();
        // value(0) yields a default badge while the list is still empty, so polling can start
        // before the strip has drawn anything; indexing with at(0) would assert.
        QTRY_COMPARE(strip->content().badges.value(0).text, QStringLiteral("4th order with us"));
        // The host rebuilds from older JSON: the shown history stays.
        CustomerInsightsStrip::Fields older{QStringLiteral("o-1"),
                                            parsed(R"({"phoneMatched":true,"orderOrdinal":3,"evaluatedAt":"2026-03-01T10:00:00Z"})"),
                                            nullptr, std::nullopt, false};
        strip->setFields(older);
        // The expected text is already on show, so a retrying compare would pass at once. Running
        // the event loop for 20 ms gives a wrong redraw the chance to happen before the check.
        QTest::qWait(20);
        QCOMPARE(strip->content().badges.value(0).text, QStringLiteral("4th order with us"));
        // A newer one replaces it.
        strip->setFields({QStringLiteral("o-1"),
                          parsed(R"({"phoneMatched":true,"orderOrdinal":5,"evaluatedAt":"2026-03-09T10:00:00Z"})"), nullptr,
                          std::nullopt, false});
        QTRY_COMPARE(strip->content().badges.value(0).text, QStringLiteral("5th order with us"));
        saveScreenshot(&host, QStringLiteral("marketing/customer_strip_full"));
    }

    void compactFlagsWrapBelowTheSummaryWithTheButtonOnTheFirstLine()
    {
        bool opened = false;
        // The flag is set for order o-1 alone, so a click that passes on another id fails the
        // test.
        CustomerInsightsStrip::setAnalysisOpener([&opened](QWidget *, const QString &orderId, const std::optional<QString> &) {
            opened = orderId == u"o-1";
        });
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        // Gives keyboard focus a place to start from, so that a single Tab leads to the strip.
        auto *search = new QLineEdit;
        column->addWidget(search);
        auto *strip = new CustomerInsightsStrip({QStringLiteral("o-1"), std::nullopt, stripHistory(kFourFlags), std::nullopt, true});
        column->addWidget(strip);
        // The stretch takes up the spare height, leaving the strip at the height it asks for; the
        // later comparison with heightForWidth relies on that.
        column->addStretch(1);
        host.resize(420, 200);
        host.show();
        QTRY_VERIFY(strip->content().countText.has_value());
        // Nothing but drawing until the pointer comes: a board holds hundreds of these.
        QVERIFY(strip->findChildren<QWidget *>().isEmpty());
        QVERIFY(strip->hasHeightForWidth());
        const int wide = strip->heightForWidth(1000);
        const int narrow = strip->heightForWidth(140);
        QVERIFY2(narrow > wide, "flags that no longer fit one row wrap to another");
        QTRY_COMPARE(strip->height(), strip->heightForWidth(strip->width()));
        QVERIFY(strip->accessibleName().contains(QStringLiteral("9 orders")));
        QVERIFY(strip->accessibleName().contains(QStringLiteral("Card declined")));
        // The drawn button answers a click at the first line's end.
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() - 12, 8));
        QVERIFY(opened);
        // Cleared so that the click on the real button has to open the analysis by itself.
        opened = false;

        // Tab reaches it and hands focus to a real button in its place.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        search->setFocus();
        QTest::keyClick(search, Qt::Key_Tab);
        auto *button = strip->findChild<QPushButton *>(QStringLiteral("customer-analysis-button"));
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QTRY_VERIFY(button->hasFocus());
        // QRect::right() is left plus width minus one, so a button flush with the edge of a strip
        // 420 wide gives 419.
        QCOMPARE(button->geometry().right(), strip->width() - 1);
        // The flags take up the lower rows, so lying in the top third puts the button beside the
        // summary.
        QVERIFY(button->y() < strip->height() / 3);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(opened);
        saveScreenshot(&host, QStringLiteral("marketing/customer_strip_compact_flags"));
    }

    void hiddenWithoutReadRightOrOrder()
    {
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        column->setSpacing(10);
        auto *noOrder = new CustomerInsightsStrip({QString(), std::nullopt, nullptr, std::nullopt, true});
        column->addWidget(noOrder);
        host.show();
        QTest::qWait(20);
        // The strip hides itself even inside a visible host, which is why isHidden is checked and
        // not merely isVisible.
        QVERIFY(noOrder->isHidden());
        QVERIFY(!noOrder->isAttached());

        // The old session is dropped first because a plain assignment would build the new one
        // while the old one still exists.
        m_session.reset();
        m_session = std::make_unique<MarketingSession>();
        m_session->signIn(QStringLiteral("RIDER"));
        // This strip has a valid order, so the signed-in role is the one thing left that can hide
        // it.
        auto *rider = new CustomerInsightsStrip({QStringLiteral("o-1"), std::nullopt, nullptr, std::nullopt, true});
        column->addWidget(rider);
        QTest::qWait(20);
        QVERIFY(rider->isHidden());
        QVERIFY(!rider->isAttached());
    }

private:
    // Started once in initTestCase and kept for all tests; init clears its routes and requests in
    // between.
    FakeBackend m_backend;
    std::unique_ptr<MarketingSession> m_session;
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code is included
// after it, where the full definition is known.
KORVELIN_TEST(CustomerStripTest)
#include "customer_strip_test.moc"
