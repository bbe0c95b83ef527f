/*
 * Checks how a rider's phone number and position become links and what happens when a link cannot
 * be opened. Numbers are first brought to a + and digits form, then turned into a tel link or a
 * messenger link with a web fallback; coordinates are range-checked and turned into map links. The
 * fixture's launcher records the links asked for and can refuse chosen schemes, so no real
 * application starts. Refusals, failing openers and bad input all have to end as a plain false
 * from the opening calls.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "services/google_maps_launcher.h"
#include "services/rider_contact_launcher.h"

#include <QTest>

#include <stdexcept>

class RiderContactTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalizedPhone_data();
    void normalizedPhone();
    void opensTheRightLink_data();
    void opensTheRightLink();
    void desktopLauncherNeedsAHandler();
    void aFailingLauncherOpensNothing();
    void mapLinks_data();
    void mapLinks();
    void badCoordinatesOpenNothing_data();
    void badCoordinatesOpenNothing();
};

void RiderContactTest::normalizedPhone_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: refused

    // Eleven digits with a leading 0 are read as a local number: the 0 gives way to +92, so
    // 03001234567 becomes +923001234567.
    QTest::newRow("local mobile") << QStringLiteral("0300-1234567") << QStringLiteral("+923001234567");
    QTest::newRow("local with blanks and brackets") << QStringLiteral(" (0300) 123 4567 ") << QStringLiteral("+923001234567");
    QTest::newRow("international with plus") << QStringLiteral("+92 300 1234567") << QStringLiteral("+923001234567");
    // A leading 00 stands for the plus sign, so it is dropped and no country code is added.
    QTest::newRow("double zero prefix") << QStringLiteral("00923001234567") << QStringLiteral("+923001234567");
    QTest::newRow("bare international digits") << QStringLiteral("923001234567") << QStringLiteral("+923001234567");
    // Seven and fifteen digits are the shortest and longest numbers accepted; the rows with six
    // and sixteen lie just outside.
    QTest::newRow("seven digits") << QStringLiteral("4567890") << QStringLiteral("+4567890");
    QTest::newRow("fifteen digits") << QStringLiteral("123456789012345") << QStringLiteral("+123456789012345");
    QTest::newRow("sixteen digits") << QStringLiteral("1234567890123456") << QStringLiteral("");
    QTest::newRow("six digits") << QStringLiteral("456789") << QStringLiteral("");
    // Ten or twelve digits with a leading 0 are refused even though seven to fifteen digits are
    // otherwise fine, because a local number needs exactly eleven.
    QTest::newRow("ten digits starting with 0") << QStringLiteral("0300123456") << QStringLiteral("");
    QTest::newRow("twelve digits starting with 0") << QStringLiteral("030012345678") << QStringLiteral("");
    // The same digits without the plus would pass as a local number; after a plus the leading 0
    // makes them invalid.
    QTest::newRow("plus then zero") << QStringLiteral("+03001234567") << QStringLiteral("");
    QTest::newRow("letters") << QStringLiteral("0300-CALL-NOW") << QStringLiteral("");
    // Blanks, dashes and brackets are removed, but a dot makes the whole number unusable.
    QTest::newRow("dots are not separators") << QStringLiteral("0300.1234567") << QStringLiteral("");
    QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("");
}

void RiderContactTest::normalizedPhone()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // A refused number comes back as an empty optional, shown here as the empty string that the
    // column uses for refusals.
    QCOMPARE(RiderContactLauncher::normalizedPhone(input).value_or(QString()), expected);
}

// The refused column lists schemes the fake launcher turns down. A refused link still appears
// under links, since that column records attempts and not successes.
void RiderContactTest::opensTheRightLink_data()
{
    QTest::addColumn<bool>("whatsapp");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("links"); // asked for, in order

    QTest::newRow("call") << false << QStringLiteral("0300 1234567") << QStringList() << true
                          << QStringList{"tel:+923001234567"};
    // A call has no second way out: the one tel link is refused and the result is false.
    QTest::newRow("call without a dialer") << false << QStringLiteral("0300 1234567") << QStringList{"tel"} << false
                                           << QStringList{"tel:+923001234567"};
    // Messenger links take the number without its plus sign.
    QTest::newRow("messenger app") << true << QStringLiteral("+92 300 1234567") << QStringList() << true
                                   << QStringList{"whatsapp://send?phone=923001234567"};
    // The web link is tried after the app link was refused, and its success decides the result.
    QTest::newRow("no app: the web link")
        << true << QStringLiteral("+92 300 1234567") << QStringList{"whatsapp"} << true
        << QStringList{"whatsapp://send?phone=923001234567", "https://wa.me/923001234567"};
    QTest::newRow("neither opens")
        << true << QStringLiteral("+92 300 1234567") << QStringList{"whatsapp", "https"} << false
        << QStringList{"whatsapp://send?phone=923001234567", "https://wa.me/923001234567"};
    // Two digits are too few for a number, so it fails before any link is asked for.
    QTest::newRow("unusable number opens nothing") << true << QStringLiteral("12") << QStringList() << false << QStringList();
}

void RiderContactTest::opensTheRightLink()
{
    QFETCH(bool, whatsapp);
    QFETCH(QString, phone);
    QFETCH(QStringList, refused);
    QFETCH(bool, result);
    QFETCH(QStringList, links);

    RidersFixture f;
    // Refusals have to be set before the task is created, because a QCoro task starts running at
    // the call.
    for (const QString &scheme : refused)
        f.launcher.refuseScheme(scheme);
    const bool opened = runTask(whatsapp ? RiderContactLauncher::whatsapp(phone) : RiderContactLauncher::call(phone));
    QCOMPARE(opened, result);
    QStringList asked;
    // std::as_const keeps the loop from detaching the Qt list. The fully encoded form is compared
    // so that escapes show up as they would be sent.
    for (const QUrl &url : std::as_const(f.launcher.opened))
        asked.append(url.toString(QUrl::FullyEncoded));
    QCOMPARE(asked, links);
}

void RiderContactTest::desktopLauncherNeedsAHandler()
{
    // A scheme nothing handles is refused before the desktop is asked, which would otherwise
    // report success as soon as its opener started.
    UrlLauncher desktop;
    const QUrl unhandled(QStringLiteral("korvelin-unhandled-scheme:+923001234567"));
    QVERIFY(!runTask(desktop.canOpen(unhandled)));
    QVERIFY(!runTask(desktop.open(unhandled)));
    // Just canOpen() is asked for the web link, so running the tests does not open a browser.
    QVERIFY(runTask(desktop.canOpen(QUrl(QStringLiteral("https://wa.me/923001234567")))));
    // An empty URL has no scheme to look up and must be refused too.
    QVERIFY(!runTask(desktop.canOpen(QUrl())));
}

namespace {

// A desktop whose opener fails outright instead of answering.
class ThrowingUrlLauncher : public UrlLauncher
{
public:
    QCoro::Task<bool> open(QUrl) override
    {
        ++attempts;
        throw std::runtime_error("no opener");
        // Not reached, but its co_return makes the function a coroutine. The exception is then
        // kept in the task and thrown when the task is awaited; without this line it would leave
        // open() directly.
        co_return false;
    }
    int attempts = 0;
};

} // namespace

void RiderContactTest::aFailingLauncherOpensNothing()
{
    // Every caller reads a failing opener as "not opened", and the messenger still falls back
    // to its web link.
    ThrowingUrlLauncher throwing;
    // Built after the throwing launcher, so that one outlives the fixture. The launcher is swapped
    // in only once the fixture stands, as the calls below have to reach it and not the fixture's
    // own.
    RidersFixture f;
    UrlLauncher::setInstance(&throwing);
    QVERIFY(!runTask(UrlLauncher::tryOpen(QUrl(QStringLiteral("https://example.com/")))));
    QVERIFY(!runTask(RiderContactLauncher::call(QStringLiteral("+923001234567"))));
    QVERIFY(!runTask(RiderContactLauncher::whatsapp(QStringLiteral("+923001234567"))));
    QVERIFY(!runTask(GoogleMapsLauncher::openDirections(24.0, 67.05)));
    QVERIFY(!runTask(GoogleMapsLauncher::openLocation(24.0, 67.05)));
    // One attempt each for tryOpen, call, directions and location, and two for the messenger,
    // which goes on to its web link after the app link throws: 4 + 2 = 6.
    QCOMPARE(throwing.attempts, 6);
}

void RiderContactTest::mapLinks_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("directions");
    QTest::addColumn<QString>("place");
    // 24.0 must not shrink to 24, while 67.05 is written without extra digits. The comma between
    // the two is escaped as %2C.
    QTest::newRow("integral latitude keeps .0")
        << 24.0 << 67.05
        << QStringLiteral("https://www.google.com/maps/dir/?api=1&destination=24.0%2C67.05&travelmode=driving"
                          "&dir_action=navigate")
        << QStringLiteral("https://www.google.com/maps/search/?api=1&query=24.0%2C67.05");
    // The limits themselves are valid: 90 for latitude and -180 for longitude still build links.
    QTest::newRow("edges are allowed")
        << 90.0 << -180.0
        << QStringLiteral("https://www.google.com/maps/dir/?api=1&destination=90.0%2C-180.0&travelmode=driving"
                          "&dir_action=navigate")
        << QStringLiteral("https://www.google.com/maps/search/?api=1&query=90.0%2C-180.0");
}

void RiderContactTest::mapLinks()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, directions);
    QFETCH(QString, place);
    // Compares the encoded bytes, so a comma left unescaped or a changed parameter order would
    // fail.
    QCOMPARE(GoogleMapsLauncher::directionsUri(latitude, longitude).toEncoded(), directions.toUtf8());
    QCOMPARE(GoogleMapsLauncher::locationUri(latitude, longitude).toEncoded(), place.toUtf8());

    RidersFixture f;
    QVERIFY(runTask(GoogleMapsLauncher::openDirections(latitude, longitude)));
    QVERIFY(runTask(GoogleMapsLauncher::openLocation(latitude, longitude)));
    // One link per call and no fallback; the directions link was asked for first.
    QCOMPARE(f.launcher.opened.size(), 2);
    QCOMPARE(f.launcher.opened.at(0).toEncoded(), directions.toUtf8());
}

// The argument column says which coordinate must be blamed; in each row the other one is a valid
// 0.
void RiderContactTest::badCoordinatesOpenNothing_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("argument");
    QTest::newRow("latitude above 90") << 90.0001 << 0.0 << QStringLiteral("latitude");
    QTest::newRow("longitude beyond 180") << 0.0 << 180.5 << QStringLiteral("longitude");
    // Infinity and NaN need their own rows: NaN compares false with every limit, so a test for
    // "below -180 or above 180" alone would let it through.
    QTest::newRow("infinite latitude") << qInf() << 0.0 << QStringLiteral("latitude");
    QTest::newRow("not a number longitude") << 0.0 << qQNaN() << QStringLiteral("longitude");
}

void RiderContactTest::badCoordinatesOpenNothing()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, argument);
    try {
        // Building a link throws on a bad coordinate and names the argument, whereas the opening
        // calls below turn the same problem into false.
        GoogleMapsLauncher::locationUri(latitude, longitude);
        QFAIL("a bad coordinate built a link");
    } catch (const InvalidCoordinateError &error) {
        QCOMPARE(error.argumentName(), argument);
    }
    RidersFixture f;
    QVERIFY(!runTask(GoogleMapsLauncher::openDirections(latitude, longitude)));
    QVERIFY(!runTask(GoogleMapsLauncher::openLocation(latitude, longitude)));
    // Nothing may reach the launcher, so false here means that no link was tried, not that one was
    // refused.
    QVERIFY(f.launcher.opened.isEmpty());
}

KORVELIN_TEST(RiderContactTest)
#include "rider_contact_test.moc"
