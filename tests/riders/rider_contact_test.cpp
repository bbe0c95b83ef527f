#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "services/rider_contact_launcher.h"

#include <QTest>

class RiderContactTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalizedPhone_data();
    void normalizedPhone();
    void opensTheRightLink_data();
    void opensTheRightLink();
    void desktopLauncherNeedsAHandler();
};

void RiderContactTest::normalizedPhone_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: refused

    QTest::newRow("local mobile") << QStringLiteral("0300-1234567") << QStringLiteral("+923001234567");
    QTest::newRow("local with blanks and brackets") << QStringLiteral(" (0300) 123 4567 ") << QStringLiteral("+923001234567");
    QTest::newRow("international with plus") << QStringLiteral("+92 300 1234567") << QStringLiteral("+923001234567");
    QTest::newRow("double zero prefix") << QStringLiteral("00923001234567") << QStringLiteral("+923001234567");
    QTest::newRow("bare international digits") << QStringLiteral("923001234567") << QStringLiteral("+923001234567");
    QTest::newRow("seven digits") << QStringLiteral("4567890") << QStringLiteral("+4567890");
    QTest::newRow("fifteen digits") << QStringLiteral("123456789012345") << QStringLiteral("+123456789012345");
    QTest::newRow("sixteen digits") << QStringLiteral("1234567890123456") << QStringLiteral("");
    QTest::newRow("six digits") << QStringLiteral("456789") << QStringLiteral("");
    QTest::newRow("ten digits starting with 0") << QStringLiteral("0300123456") << QStringLiteral("");
    QTest::newRow("twelve digits starting with 0") << QStringLiteral("030012345678") << QStringLiteral("");
    QTest::newRow("plus then zero") << QStringLiteral("+03001234567") << QStringLiteral("");
    QTest::newRow("letters") << QStringLiteral("0300-CALL-NOW") << QStringLiteral("");
    QTest::newRow("dots are not separators") << QStringLiteral("0300.1234567") << QStringLiteral("");
    QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("");
}

void RiderContactTest::normalizedPhone()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(RiderContactLauncher::normalizedPhone(input).value_or(QString()), expected);
}

void RiderContactTest::opensTheRightLink_data()
{
    QTest::addColumn<bool>("whatsapp");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("links"); // asked for, in order

    QTest::newRow("call") << false << QStringLiteral("0300 1234567") << QStringList() << true
                          << QStringList{"tel:+923001234567"};
    QTest::newRow("call without a dialer") << false << QStringLiteral("0300 1234567") << QStringList{"tel"} << false
                                           << QStringList{"tel:+923001234567"};
    QTest::newRow("messenger app") << true << QStringLiteral("+92 300 1234567") << QStringList() << true
                                   << QStringList{"whatsapp://send?phone=923001234567"};
    QTest::newRow("no app: the web link")
        << true << QStringLiteral("+92 300 1234567") << QStringList{"whatsapp"} << true
        << QStringList{"whatsapp://send?phone=923001234567", "https://wa.me/923001234567"};
    QTest::newRow("neither opens")
        << true << QStringLiteral("+92 300 1234567") << QStringList{"whatsapp", "https"} << false
        << QStringList{"whatsapp://send?phone=923001234567", "https://wa.me/923001234567"};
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
    for (const QString &scheme : refused)
        f.launcher.refuseScheme(scheme);
    const bool opened = runTask(whatsapp ? RiderContactLauncher::whatsapp(phone) : RiderContactLauncher::call(phone));
    QCOMPARE(opened, result);
    QStringList asked;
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
    QVERIFY(runTask(desktop.canOpen(QUrl(QStringLiteral("https://wa.me/923001234567")))));
    QVERIFY(!runTask(desktop.canOpen(QUrl())));
}

KORVELIN_TEST(RiderContactTest)
#include "rider_contact_test.moc"
