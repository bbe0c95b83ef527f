#include "support/machine_zone.h"
#include "support/test_registry.h"

#include "scope_fixture.h"

#include "services/business_clock.h"

#include <QTest>

using namespace scope_test;

// Which zone a branch's day runs in, and "now" and "today" read there, on a computer whose own
// clock runs in UTC.
class BusinessClockTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void todayOfTheBranch_data();
    void todayOfTheBranch();

private:
    FakeBackend m_backend;
};

void BusinessClockTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void BusinessClockTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void BusinessClockTest::todayOfTheBranch_data()
{
    QTest::addColumn<QByteArray>("zone1"); // the branch rows' zone members, if any
    QTest::addColumn<QByteArray>("zone2");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDate>("today");
    // 20:30 UTC on Sunday 1 March 2026: Monday 01:30 in Karachi, Sunday 15:30 in New York.
    const QByteArray ny = R"("timeZone":"America/New_York",)";
    const QByteArray karachi = R"("timezone":"Asia/Karachi",)";
    const QDate sunday(2026, 3, 1);
    const QDate monday(2026, 3, 2);
    // clang-format off
    QTest::newRow("a branch naming no zone") << QByteArray() << ny << kBranch1 << "Asia/Karachi" << monday;
    QTest::newRow("the branch's own zone") << QByteArray() << ny << kBranch2 << "America/New_York" << sunday;
    QTest::newRow("ids match trimmed") << karachi << ny << u' ' + kBranch2 + u' ' << "America/New_York" << sunday;
    QTest::newRow("a zone no database holds") << QByteArray(R"("timeZone":"Mars/Olympus",)") << ny << kBranch1 << "Asia/Karachi" << monday;
    QTest::newRow("a branch not listed") << ny << ny << kBranch3 << "Asia/Karachi" << monday;
    QTest::newRow("whole tenant, one zone") << ny << QByteArray() << QString() << "America/New_York" << sunday;
    QTest::newRow("whole tenant, zones differ") << karachi << ny << QString() << "Asia/Karachi" << monday;
    // clang-format on
}

void BusinessClockTest::todayOfTheBranch()
{
    QFETCH(QByteArray, zone1);
    QFETCH(QByteArray, zone2);
    QFETCH(QString, branch);
    QFETCH(QString, zone);
    QFETCH(QDate, today);
    ScopeFixture fixture;
    fixture.signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    m_backend.clearRoutes();
    m_backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, R"({"branches":[{)" + zone1 + R"("id":")" + kBranch1.toUtf8() + R"(","name":"One"},{)" + zone2 + R"("id":")" + kBranch2.toUtf8() + R"(","name":"Two"}]})"));
    runTask(BranchService::instance().refreshBranches());
    QCOMPARE(BranchService::instance().branches().size(), 2);
    fixture.clock.setNow(QDateTime(QDate(2026, 3, 1), QTime(20, 30), Qt::UTC));
    const MachineZone utc("UTC");

    QCOMPARE(QString::fromUtf8(BusinessClock::zone(BusinessClock::zoneOf(branch)).id()), zone);
    QCOMPARE(BusinessClock::today(branch), today);
    const QDateTime now = BusinessClock::now(branch);
    QCOMPARE(now.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(20, 30), Qt::UTC));
    QCOMPARE(BusinessClock::startOfDay(today, zone).toUTC(), QDateTime(today, QTime(0, 0), QTimeZone(zone.toUtf8())).toUTC());
}

KORVELIN_TEST(BusinessClockTest)
#include "business_clock_test.moc"
