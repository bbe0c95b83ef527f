/*
 * Tests the data export model without any network: the filter validation, the usage limits, the
 * getters of a job, and the list of recent successful exports. Small helpers build JSON text that
 * is parsed into the objects the model takes, so malformed and missing values can be tried as
 * easily as good ones. Time-dependent functions receive the fixed moment from exportNow(), which
 * keeps each boundary exact and repeatable. Expected days are calendar days in local time, so the
 * results depend on the test time zone.
 */
#include "support/test_registry.h"

#include "transfers_fixture.h"

#include "models/data_export.h"

#include <QTest>

using namespace transfers_test;

namespace {

using std::chrono::system_clock;

// 2026-06-15T12:00:00Z; the tests run in Asia/Karachi (UTC+5, no daylight saving).
system_clock::time_point exportNow()
{
    // In local time this is 17:00 on the same day, so the local and the UTC date agree here.
    return system_clock::time_point(std::chrono::seconds(1781524800));
}

// Builds the filter object as text. extra holds ready-made JSON members without a leading comma;
// when it is empty, the object has the dataset alone.
QString exportFilters(const QString &dataset, const QString &extra = {})
{
    QString out = QStringLiteral(R"({"dataset":"%1")").arg(dataset);
    if (!extra.isEmpty())
        out += u',' + extra;
    return out + u'}';
}

// Returns two JSON members without braces, ready to be passed as extra to exportFilters().
QString range(const QString &from, const QString &to)
{
    return QStringLiteral(R"("from":"%1","to":"%2")").arg(from, to);
}

// The timestamps are passed through unchecked, so a test can give unreadable text such as "never"
// or an empty string.
DataExportJob exportJob(const QString &id, const QString &status, const QString &created, const QString &expires)
{
    return DataExportJob(objectOf(QStringLiteral(R"({"id":"%1","status":"%2","createdAt":"%3","expiresAt":"%4"})")
                                      .arg(id, status, created, expires)
                                      .toUtf8()));
}

// Joins the ids in list order, so one string comparison checks both which jobs were kept and how
// they were sorted.
QString jobIds(const QList<DataExportJob> &jobs)
{
    QStringList ids;
    for (const DataExportJob &job : jobs)
        ids.append(job.id());
    return ids.join(u',');
}

} // namespace

class DataExportModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The number at the start of a row name is the rule it exercises. Rules are tried in order and
    // the first failure gives the message, so rows with two faults fix which one wins.
    void validate_data()
    {
        QTest::addColumn<QString>("filters");
        QTest::addColumn<int>("maxDays");
        QTest::addColumn<QString>("expected");
        const QString bounds = QStringLiteral("Choose a valid date and time for both bounds.");
        // Earliest start: local midnight of 2025-06-15 in Karachi = 2025-06-14T19:00:00Z.
        // clang-format off
        QTest::newRow("1 unknown dataset") << QString(R"({"dataset":"menu"})") << 366 << "Choose a dataset.";
        QTest::newRow("1 no dataset") << QString("{}") << 366 << "Choose a dataset.";
        // Both lists are empty, and the brand list is the one reported.
        QTest::newRow("2 empty brandIds") << exportFilters("MENU", R"("brandIds":[],"branchIds":[])") << 366 << "Choose at least one brandIds filter.";
        // The filter breaks the menu rule too, because it has a start date, but the empty list is
        // reported first.
        QTest::newRow("2 empty statuses before menu rule") << exportFilters("MENU", R"("from":"x","statuses":[])") << 366 << "Choose at least one statuses filter.";
        QTest::newRow("3 menu with from") << exportFilters("MENU", R"("from":"2026-06-01T00:00:00Z")") << 366 << "Menu exports use the current catalog and do not accept order filters.";
        // A null date counts as not given, so the menu rule lets it through.
        QTest::newRow("3 menu with null from") << exportFilters("MENU", R"("from":null,"includeInactive":true)") << 366 << "ok";
        QTest::newRow("4.1 only to") << exportFilters("ORDERS", R"("to":"2026-06-01T00:00:00Z")") << 366 << "Select both start and end dates.";
        QTest::newRow("4.2 no dates") << exportFilters("CUSTOMERS") << 366 << "ok";
        // A bound needs a date, a time and a full offset. A missing offset, a bare date and the
        // short form +05 are each refused, while +05:00, Z and fractions of a second are accepted.
        QTest::newRow("4.3 no offset") << exportFilters("ORDERS", range("2026-03-01T10:00:00", "2026-03-02T10:00:00Z")) << 366 << bounds;
        QTest::newRow("4.3 date only") << exportFilters("ORDERS", range("2026-03-01Z", "2026-03-02T10:00:00Z")) << 366 << bounds;
        QTest::newRow("4.3 short offset") << exportFilters("ORDERS", range("2026-03-01T10:00:00+05", "2026-03-02T10:00:00Z")) << 366 << bounds;
        QTest::newRow("4.3 offset ok") << exportFilters("ORDERS", range("2026-03-01T10:00:00+05:00", "2026-03-02T10:00:00.5Z")) << 366 << "ok";
        // 15:00 at +05:00 is 10:00 UTC, so both bounds are the same instant although their texts
        // differ. The comparison is on instants, and the end must be strictly later.
        QTest::newRow("4.4 equal") << exportFilters("ORDERS", range("2026-03-01T10:00:00Z", "2026-03-01T15:00:00+05:00")) << 366 << "End time must be after start time.";
        // One microsecond past exportNow() is already the future, while an end exactly at that
        // moment is accepted in the next row.
        QTest::newRow("4.5 future") << exportFilters("ORDERS", range("2026-06-15T11:00:00Z", "2026-06-15T12:00:00.000001Z")) << 366 << "End time cannot be in the future.";
        QTest::newRow("4.5 now") << exportFilters("ORDERS", range("2026-06-15T11:00:00Z", "2026-06-15T12:00:00Z")) << 366 << "ok";
        // The start may lie exactly on the earliest local midnight; one minute before it is
        // refused in the next row.
        QTest::newRow("4.6 earliest midnight") << exportFilters("ORDERS", range("2025-06-14T19:00:00Z", "2025-07-14T19:00:00Z")) << 366 << "ok";
        QTest::newRow("4.6 a minute earlier") << exportFilters("ORDERS", range("2025-06-14T18:59:00Z", "2025-07-14T19:00:00Z")) << 366 << "Choose dates within the last 365 days.";
        // The length limit is inclusive: exactly 30 days pass, and one more microsecond fails.
        QTest::newRow("4.7 exactly 30 days") << exportFilters("ORDERS", range("2026-05-01T00:00:00Z", "2026-05-31T00:00:00Z")) << 30 << "ok";
        QTest::newRow("4.7 30 days and 1 us") << exportFilters("ORDERS", range("2026-05-01T00:00:00Z", "2026-05-31T00:00:00.000001Z")) << 30 << "Choose a range of 30 days or less.";
        // The allowed 400 days are cut to 365, and the message names the cut value. The range is
        // 365 days and one microsecond, and it starts on the earliest midnight so that the rule
        // before this one does not catch it.
        QTest::newRow("4.7 capped at 365") << exportFilters("ORDERS", range("2025-06-14T19:00:00Z", "2026-06-14T19:00:00.000001Z")) << 400 << "Choose a range of 365 days or less.";
        // clang-format on
    }
    void validate()
    {
        QFETCH(QString, filters);
        QFETCH(int, maxDays);
        // No message means the filters are accepted, which the table writes as "ok".
        QTEST(validateExportFilters(objectOf(filters.toUtf8()), maxDays, exportNow()).value_or(QStringLiteral("ok")),
              "expected");
    }

    void earliestDayFollowsTheCalendar()
    {
        // The result is the start of the local day, not the moment 365 times 24 hours ago, so the
        // 17:00 in exportNow() is dropped.
        QCOMPARE(earliestDataExportDate(exportNow()), QDateTime(QDate(2025, 6, 15), QTime(0, 0), Qt::LocalTime));
        // Across a leap day: 365 calendar days back from 2028-03-01 is 2027-03-02.
        const auto leap = system_clock::time_point(std::chrono::seconds(QDateTime(QDate(2028, 3, 1), QTime(0, 30), Qt::LocalTime).toSecsSinceEpoch()));
        // Half past midnight in Karachi is still 29 February in UTC. Counting back from the UTC
        // date would give 1 March 2027, so this also shows that the local date is used.
        QCOMPARE(earliestDataExportDate(leap).date(), QDate(2027, 3, 2));
    }

    void usage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected"); // blocked reason, "none", or "format"
        // clang-format off
        QTest::newRow("enabled absent") << QByteArray(R"({"remainingRequests":5})") << "Exports are disabled for this business.";
        // Only a real JSON true enables exports; the text "true" does not.
        QTest::newRow("enabled as text") << QByteArray(R"({"settings":{"enabled":"true"},"remainingRequests":5})") << "Exports are disabled for this business.";
        // The queue is over its limit as well, but the daily limit is reported first.
        QTest::newRow("limit reached") << QByteArray(R"({"settings":{"enabled":true},"remainingRequests":0,"queuedJobs":9})") << "The shared daily export limit has been reached.";
        // Without a limit in the settings the queue holds three jobs, so a third queued job
        // already blocks.
        QTest::newRow("queue full at default 3") << QByteArray(R"({"settings":{"enabled":true},"remainingRequests":1,"queuedJobs":3})") << "The export queue is full. Try again after a job finishes.";
        // With its own limit of 4.7 the queue still has room for a fourth job, and 1.9 remaining
        // requests leave at least one.
        QTest::newRow("queue limit from settings") << QByteArray(R"({"settings":{"enabled":true,"maxQueuedJobs":4.7},"remainingRequests":1.9,"queuedJobs":3})") << "none";
        // A count of the wrong type is a format error, not a zero. The settings are missing here
        // too, yet the error wins over the "disabled" message.
        QTest::newRow("count as text") << QByteArray(R"({"remainingRequests":"2"})") << "format";
        // clang-format on
    }
    void usage()
    {
        QFETCH(QByteArray, reply);
        QString got;
        try {
            // Parsing and the query share one try block, so a format error from either of them
            // counts as "format".
            const DataExportUsage usage(objectOf(reply));
            got = usage.blockedReason().value_or(QStringLiteral("none"));
        } catch (const DataExportFormatError &) {
            got = QStringLiteral("format");
        }
        QTEST(got, "expected");
    }

    void usageDefaultsAndJobGetters()
    {
        const DataExportUsage usage(objectOf(R"({"settings":{"retentionDays":3.9}})"));
        QCOMPARE(usage.maxDays(), 366);
        // Fractions are cut off, not rounded: 3.9 days become 3, and 120.6 rows further down
        // become 120.
        QCOMPARE(usage.retentionDays(), 3);
        QVERIFY(!usage.nextRequestAvailableAt());

        const DataExportJob job(objectOf(R"({"id":7,"status":"RUNNING","dataset":"ORDERS","processedRows":120.6,)"
                                         R"("files":[{"name":"orders.csv"},"x"],"filters":{"dataset":"ORDERS"},)"
                                         R"("createdAt":"2026-06-15T10:00:00Z","expiresAt":"bad","downloadAvailable":"true"})"));
        // A numeric id is turned into text, so 7 and "7" look the same to callers.
        QCOMPARE(job.id(), QStringLiteral("7"));
        QCOMPARE(job.label(), QStringLiteral("Orders"));
        QCOMPARE(job.statusLabel(), QStringLiteral("Running"));
        QVERIFY(job.pending());
        QCOMPARE(job.rows(), 120);
        // The entry "x" is not an object and is skipped, which leaves one file.
        QCOMPARE(job.files().size(), 1);
        QCOMPARE(job.filters().size(), std::size_t(1));
        QCOMPARE(job.createdAt()->toUTC(), QDateTime(QDate(2026, 6, 15), QTime(10, 0), Qt::UTC));
        // An unreadable date gives no value, and the text "true" does not count as a true flag.
        QVERIFY(!job.expiresAt());
        QVERIFY(!job.downloadAvailable());

        const DataExportJob odd(objectOf(R"({"status":"","dataset":"LEDGER"})"));
        QCOMPARE(odd.statusLabel(), QStringLiteral("Unknown"));
        // A dataset the model has no label for is shown under its raw name.
        QCOMPARE(odd.label(), QStringLiteral("LEDGER"));
        // A missing id reads as the text "null", not as an empty string.
        QCOMPARE(odd.id(), QStringLiteral("null"));
        QCOMPARE(DataExportJob(objectOf(R"({"status":"EXPIRED"})")).statusLabel(), QStringLiteral("Expired"));
        // A status without underscores or a known name needs no special case: PARTLY_DONE becomes
        // lower case with a capital first letter and a space for the underscore.
        QCOMPARE(DataExportJob(objectOf(R"({"status":"PARTLY_DONE"})")).statusLabel(), QStringLiteral("Partly done"));
    }

    void recentSuccessful()
    {
        QList<DataExportJob> jobs;
        // 20 completed, unexpired jobs an hour apart: the 15 newest stay.
        for (int i = 0; i < 20; ++i)
            jobs.append(exportJob(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("COMPLETED"),
                                  QStringLiteral("2026-06-14T%1:00:00Z").arg(i, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("2026-06-20T00:00:00Z")));
        // The jobs were added oldest first, so the function has to sort them newest first before
        // it cuts the list: c19 down to c05 stay, and c04 to c00 fall away.
        const QList<DataExportJob> kept = recentSuccessfulExports(jobs, exportNow());
        QCOMPARE(kept.size(), 15);
        QCOMPARE(kept.first().id(), QStringLiteral("c19"));
        QCOMPARE(kept.last().id(), QStringLiteral("c05"));

        // Ties by id; duplicates once (first wins); expired, failed and unreadable expiries dropped;
        // an unreadable creation time sorts as 1970.
        const QList<DataExportJob> mixed{
            exportJob("b", "COMPLETED", "2026-06-14T10:00:00Z", "2026-06-20T00:00:00Z"),
            exportJob("a", "COMPLETED", "2026-06-14T10:00:00Z", "2026-06-20T00:00:00Z"),
            exportJob("a", "COMPLETED", "2026-06-14T23:00:00Z", "2026-06-20T00:00:00Z"),
            exportJob("old", "COMPLETED", "never", "2026-06-20T00:00:00Z"),
            exportJob("gone", "COMPLETED", "2026-06-14T11:00:00Z", "2026-06-15T12:00:00Z"),
            exportJob("failed", "FAILED", "2026-06-14T11:00:00Z", "2026-06-20T00:00:00Z"),
            exportJob("noexpiry", "COMPLETED", "2026-06-14T11:00:00Z", ""),
        };
        // The job "gone" expires exactly at exportNow() and is left out, so an expiry must lie
        // after the current moment to count.
        QCOMPARE(jobIds(recentSuccessfulExports(mixed, exportNow())), QStringLiteral("a,b,old"));
    }
};

KORVELIN_TEST(DataExportModelTest)
#include "data_export_model_test.moc"
