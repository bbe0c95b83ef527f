/*
 * Checks integer helpers at the edges of the 64-bit range. Page counts come from a data table,
 * while the next-page test, sums and products are checked directly. A result that does not fit is
 * expected as nullopt, except from addClamped, which stops at the nearest limit.
 */
#include "support/test_registry.h"

#include "utils/helper/checked_count.h"

#include <QTest>

#include <limits>

// Page arithmetic and sums on integers a server sent: exact where the result fits, told apart
// where it does not, never wrapped.
class CheckedCountTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pageCount_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("pages");
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        // clang-format off
        QTest::newRow("rounded up")              << qint64(21) << qint64(10) << true << qint64(3);
        QTest::newRow("exact")                   << qint64(20) << qint64(10) << true << qint64(2);
        QTest::newRow("no items")                << qint64(0)  << qint64(10) << true << qint64(0);
        // -2.5 rounds up to -2, just as 2.1 rounds up to 3 in the first row.
        QTest::newRow("negative total, upward")  << qint64(-25) << qint64(10) << true << qint64(-2);
        // The common (total + size - 1) / size would overflow here. The limit is odd, so half of
        // it rounded down needs one more page.
        QTest::newRow("total at the limit")      << max << qint64(2) << true << qint64(max / 2 + 1);
        QTest::newRow("total at the limit, size at the limit") << max << max << true << qint64(1);
        QTest::newRow("smallest total")          << min << qint64(10) << true << qint64(min / 10);
        QTest::newRow("size zero")               << qint64(5) << qint64(0) << false << qint64(0);
        QTest::newRow("negative size")           << qint64(5) << qint64(-3) << false << qint64(0);
        // clang-format on
    }
    void pageCount()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, size);
        QFETCH(bool, readable);
        QFETCH(qint64, pages);
        // A size of zero or below has no page count; pages is ignored in those rows.
        QCOMPARE(checked::pageCount(total, size), readable ? std::optional<qint64>(pages) : std::nullopt);
    }

    void pagesAndSums()
    {
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        QVERIFY(checked::hasPageAfter(0, 2));
        // Pages are numbered from 0, so page 1 is the last of 2.
        QVERIFY(!checked::hasPageAfter(1, 2));
        QVERIFY(!checked::hasPageAfter(max, max));
        QVERIFY(checked::hasPageAfter(max - 2, max));
        // Computing pages - 1 would overflow for the smallest value.
        QVERIFY(!checked::hasPageAfter(0, min));
        QCOMPARE(checked::add(max, 1), std::nullopt);
        QCOMPARE(checked::add(max, -1), std::optional<qint64>(max - 1));
        QCOMPARE(checked::multiply(qint64(1) << 62, 2), std::nullopt);
        QCOMPARE(checked::addClamped(max, max), max);
        QCOMPARE(checked::addClamped(min, -1), min);
        QCOMPARE(checked::addClamped(40, 2), qint64(42));
        // The full total, max - 4, would fit, but the running sum overflows at the second item,
        // and that already decides the result.
        QCOMPARE(checked::sum(QList<qint64>{max, 1, -5}), std::nullopt);
        QCOMPARE(checked::sum(QList<qint64>{max - 1, 1}), std::optional<qint64>(max));
    }
};
KORVELIN_TEST(CheckedCountTest)

#include "checked_count_test.moc"
