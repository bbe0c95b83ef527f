#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "utils/async/with_timeout.h"
#include "widgets/advanced_analytics_widgets.h"

#include <QTest>

class AnalyticsKitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noticeText_data();
    void noticeText();
    void tileColumns_data();
    void tileColumns();
};

void AnalyticsKitTest::noticeText_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("fields");
    auto api = [](int status, const QString &text, FieldErrors fields = {}) {
        return std::make_exception_ptr(AdminApiException(text, status, fields));
    };
    // clang-format off
    QTest::newRow("400 with fields") << api(400, "Invalid filter", {{"toDate", "must not be in the future"}, {"currency", "unknown"}})
        << "Check your filters" << "Invalid filter" << QStringList{"toDate: must not be in the future", "currency: unknown"};
    QTest::newRow("401") << api(401, "Please sign in again.") << "Sign in required" << "Please sign in again." << QStringList();
    QTest::newRow("403") << api(403, "No access") << "Access restricted" << "No access" << QStringList();
    QTest::newRow("404") << api(404, "Branch not found") << "Selection unavailable" << "Branch not found" << QStringList();
    QTest::newRow("500") << api(500, "Unable to load advanced analytics.") << "Unable to load this view" << "Unable to load advanced analytics." << QStringList();
    QTest::newRow("trace cleaned") << api(500, "Exception: boom\n#0 main (file.dart:1)") << "Unable to load this view" << "boom" << QStringList();
    QTest::newRow("time-out") << std::make_exception_ptr(TimeoutError("Loading advanced analytics timed out"))
        << "Unable to load this view" << "The request took too long. Check your connection and try again." << QStringList();
    QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("x"))
        << "Unable to load this view" << "We could not refresh analytics. Please try again." << QStringList();
    // clang-format on
}

void AnalyticsKitTest::noticeText()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QStringList, fields);
    const AnalyticsNoticeText text = analyticsNoticeText(error);
    QCOMPARE(text.title, title);
    QCOMPARE(text.body, body);
    QCOMPARE(text.fieldLines, fields);
}

void AnalyticsKitTest::tileColumns_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("columns");
    QTest::newRow("wide four") << 1200.0 << 1.0 << 6 << 4;
    QTest::newRow("fewer tiles") << 1200.0 << 1.0 << 2 << 2;
    QTest::newRow("exact fit") << 490.0 << 1.0 << 4 << 2;
    QTest::newRow("just short") << 489.0 << 1.0 << 4 << 1;
    QTest::newRow("text scale") << 735.0 << 1.5 << 4 << 2;
    QTest::newRow("narrow") << 100.0 << 1.0 << 4 << 1;
    QTest::newRow("no tiles") << 1200.0 << 1.0 << 0 << 1;
}

void AnalyticsKitTest::tileColumns()
{
    QFETCH(double, width);
    QFETCH(double, scale);
    QFETCH(int, tiles);
    QFETCH(int, columns);
    QCOMPARE(analyticsTileColumns(width, 245, scale, tiles), columns);
}

KORVELIN_TEST(AnalyticsKitTest)
#include "analytics_kit_test.moc"
