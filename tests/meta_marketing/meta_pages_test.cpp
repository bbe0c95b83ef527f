/*
 * Shows the Meta marketing widgets in a real window and checks their texts, layout breakpoints and
 * table columns, then runs the whole page against a fake back end. The dashboard tests hand parsed
 * JSON straight to the widget; the page test goes through session, navigator, range picker and
 * settings dialog. Layout settles in the event loop, so checks that depend on size are polled with
 * QTRY macros before the exact comparisons follow. Several steps also save a screenshot.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "screens/meta_marketing_screen.h"
#include "widgets/date_range_picker.h"
#include "screens/meta_marketing/meta_insights_dashboard.h"
#include "screens/meta_marketing/meta_marketing_loading_skeleton.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

// Holds awkward data on purpose: a fractional count, text where a number belongs, a stray 3 among
// the actions and two entries for the same date. The expected values in the dashboard test follow
// from these.
const QByteArray kMetaPagesInsights = R"({"serverEvents":1520,"clientEvents":48211.5,"uniqueCustomers":310,
  "anonymousSessions":"x","firstRecordedAt":"2025-11-02T09:15:00.000Z",
  "actions":[{"action":"ADD_TO_CART","count":900},{"action":"PURCHASE","count":420,"serverVerified":true},3],
  "values":[{"currency":"PKR","placedOrderValueMinor":123456,"deliveredOrderValueMinor":100000}],
  "daily":[{"date":"2026-03-02","serverEvents":12,"clientEvents":40},{"date":"2026-03-02","serverEvents":15,"clientEvents":44}],
  "timezone":"Asia/Karachi","campaigns":[{"campaignId":"ramadan_iftar","clientEvents":1200}]})";

// The window is a member and owns the navigator as its child, so both go when the test returns,
// together with the widgets the tests parent to the window. It is shown at once because children
// of a hidden window are not visible.
struct MetaPagesWindow {
    MetaPagesWindow()
    {
        window.resize(1320, 900);
        navigator = new AppNavigator(&window);
        navigator->setGeometry(0, 0, 1320, 900);
        window.show();
    }
    QWidget window;
    AppNavigator *navigator = nullptr;
};

// The daily table's column widths as shown, against the 3 : 2 : 2 share of its viewport.
bool metaDailyColumnsFit(QTableView *table)
{
    // Measured on the viewport, because the frame and a scroll bar take part of the table's own
    // width.
    const std::array<int, 3> expected = meta_marketing::dailyColumnWidths(table->viewport()->width());
    QHeaderView *header = table->horizontalHeader();
    // Without the width check a table not yet laid out could pass, as the expected columns for
    // width 0 are all 0.
    return table->viewport()->width() > 0 && header->sectionSize(0) == expected[0] && header->sectionSize(1) == expected[1]
        && header->sectionSize(2) == expected[2];
}

// Searches the whole tree below root by object name. The comparisons depend on the order in which
// findChildren returns the labels; with no match the list is empty.
QStringList metaLabelTexts(QWidget *root, const QString &name)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>(name))
        texts.append(label->text());
    return texts;
}

} // namespace

class MetaPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dashboard();
    void emptyInsights();
    void skeletons();
    void pageAgainstBackEnd();
};

void MetaPagesTest::dashboard()
{
    MetaPagesWindow w;
    auto *dashboard = new MetaInsightsDashboard(&w.window);
    dashboard->setGeometry(0, 0, 1200, 900);
    dashboard->show();
    dashboard->setData(parseJson(kMetaPagesInsights)->as_object(), {QDate(2026, 3, 1), QDate(2026, 3, 30)}, false, {});
    QTRY_VERIFY(dashboard->sideBySide());
    QCOMPARE(dashboard->tilesPerRow(), 4);
    // The fourth tile is 0 because anonymousSessions holds text, which is not read as a number.
    QCOMPARE(metaLabelTexts(dashboard, QStringLiteral("meta-tile-value")),
             (QStringList{QStringLiteral("1,520"), QStringLiteral("48,211.5"), QStringLiteral("310"), QStringLiteral("0")}));
    QCOMPARE(metaLabelTexts(dashboard, QStringLiteral("meta-amount")), (QStringList{QStringLiteral("1,234.56"), QStringLiteral("1,000.00")}));
    QCOMPARE(metaLabelTexts(dashboard, QStringLiteral("meta-first-activity")),
             QStringList{QStringLiteral("First activity: 2 Nov 2025 · 9:15 AM UTC")});
    // Karachi is ahead of UTC: the day after the range is listed too; the later row of a date counts.
    QCOMPARE(dashboard->dailyModel()->rowCount(), 31);
    // Row 0 is 1 Mar, so row 1 is 2 Mar, the date listed with 12 and then 15.
    QCOMPARE(dashboard->dailyModel()->index(1, 1).data().toString(), QStringLiteral("15"));
    // A day without an entry still has a row and shows 0, not a blank cell.
    QCOMPARE(dashboard->dailyModel()->index(0, 1).data().toString(), QStringLiteral("0"));
    QVERIFY(dashboard->findChild<QWidget *>(QStringLiteral("meta-campaigns")));
    QTRY_VERIFY(dashboard->dailyTable() && metaDailyColumnsFit(dashboard->dailyTable()));
    saveScreenshot(dashboard, QStringLiteral("meta_marketing/dashboard"));
    // One column below the breakpoint: the table is rebuilt wider and its columns follow.
    dashboard->resize(760, 1600);
    QTRY_VERIFY(!dashboard->sideBySide());
    // The table is fetched anew on each poll because a rebuild replaces it, and a kept pointer
    // could dangle. The width above 600 makes sure the wide table is the one measured.
    QTRY_VERIFY(dashboard->dailyTable() && dashboard->dailyTable()->viewport()->width() > 600
                && metaDailyColumnsFit(dashboard->dailyTable()));
}

// An empty object has to give a complete dashboard: zeros in the tiles, a message in each empty
// section, and no campaigns or first activity.
void MetaPagesTest::emptyInsights()
{
    MetaPagesWindow w;
    auto *dashboard = new MetaInsightsDashboard(&w.window);
    dashboard->setGeometry(0, 0, 700, 1400);
    dashboard->show();
    dashboard->setData(bj::object(), {QDate(2026, 3, 1), QDate(2026, 3, 30)}, false, {});
    QTRY_COMPARE(dashboard->tilesPerRow(), 2);
    QVERIFY(!dashboard->sideBySide());
    QCOMPARE(metaLabelTexts(dashboard, QStringLiteral("meta-tile-value")).join(u','), QStringLiteral("0,0,0,0"));
    QCOMPARE(metaLabelTexts(dashboard, QStringLiteral("meta-empty")),
             (QStringList{QStringLiteral("No actions recorded in this period."), QStringLiteral("No order value recorded in this period.")}));
    QVERIFY(metaLabelTexts(dashboard, QStringLiteral("meta-first-activity")).isEmpty());
    // No timezone is given, so the days are plain UTC days and the range keeps its 30.
    QCOMPARE(dashboard->dailyModel()->rowCount(), 30);
    QVERIFY(!dashboard->findChild<QWidget *>(QStringLiteral("meta-campaigns")));
    saveScreenshot(dashboard, QStringLiteral("meta_marketing/dashboard_empty"));
}

// The placeholders must switch layout as the dashboard does, or the page would jump when the data
// arrives: four tiles at 900, two at 740.
void MetaPagesTest::skeletons()
{
    MetaPagesWindow w;
    auto *insights = new MetaInsightsSkeleton(&w.window);
    insights->setGeometry(0, 0, 900, 700);
    insights->show();
    QTRY_COMPARE(insights->tilesPerRow(), 4);
    QVERIFY(insights->sideBySide());
    insights->resize(740, 1100);
    QTRY_COMPARE(insights->tilesPerRow(), 2);
    QVERIFY(!insights->sideBySide());
    saveScreenshot(insights, QStringLiteral("meta_marketing/insights_skeleton"));
    auto *tracking = new MetaTrackingSettingsSkeleton(&w.window);
    tracking->setGeometry(0, 0, 700, 200);
    tracking->show();
    saveScreenshot(tracking, QStringLiteral("meta_marketing/tracking_skeleton"));
}

void MetaPagesTest::pageAgainstBackEnd()
{
    OrderServicesFixture f;
    f.backend.on("GET", "/api/v1/admin/marketing/meta",
                 FakeBackend::json(200, R"({"enabled":true,"websiteEnabled":true,"pixelId":"123","enabledActions":["PURCHASE"],
                     "connectionStatus":"CONFIGURED_UNVERIFIED"})"));
    f.backend.on("GET", "/api/v1/admin/marketing/meta/actions",
                 FakeBackend::json(200, R"({"actions":[{"action":"PURCHASE","label":"Purchase","serverVerified":true},{"action":"ADD_TO_CART"}]})"));
    f.backend.on("GET", "/api/v1/admin/marketing/meta/insights", FakeBackend::json(200, kMetaPagesInsights));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    MetaPagesWindow w;
    auto *page = new MetaMarketingScreen;
    w.navigator->push(page);
    // Waits for both: insights alone could be there while the model is still marked as loading.
    QTRY_VERIFY(page->model()->insights().has_value() && !page->model()->isLoading());
    QTRY_VERIFY(w.window.findChild<QWidget *>(QStringLiteral("meta-tracking-panel")));
    saveScreenshot(&w.window, QStringLiteral("meta_marketing/page"));
    // Stands in for the picker and answers at once. 366 days back with both ends counted makes
    // 367, one more than allowed.
    setDateRangePickerOverride([](QWidget *, DateRangePickerRequest request) -> QCoro::Task<std::optional<std::pair<QDate, QDate>>> {
        co_return std::pair(request.lastDate.addDays(-366), request.lastDate);
    });
    runTaskVoid(page->pickRange());
    // The override is global, so it is removed once pickRange() has finished; otherwise later
    // tests would get this answer as well.
    setDateRangePickerOverride({});
    QCOMPARE(page->model()->error().value_or(QString()), QStringLiteral("Choose a range of no more than 366 days."));

    // The settings dialog: the token masked until shown, the body kept in the dialog on a refusal.
    QCoro::Task<void> editing = page->edit();
    auto *dialog = w.window.findChild<QWidget *>(QStringLiteral("meta-settings-dialog"));
    // Looks the dialog up again on each poll, since it may not exist yet at the first attempt. The
    // edit() task stays open meanwhile.
    QTRY_VERIFY((dialog = w.window.findChild<QWidget *>(QStringLiteral("meta-settings-dialog"))) && dialog->isVisible());
    auto *editor = dialog->findChild<MetaSettingsEditor *>();
    QCOMPARE(editor->field(2)->echoMode(), QLineEdit::Password);
    // Toggled through the model to show that the line edit follows the model's state.
    editor->model()->toggleTokenHidden();
    QCOMPARE(editor->field(2)->echoMode(), QLineEdit::Normal);
    saveScreenshot(&w.window, QStringLiteral("meta_marketing/settings_dialog"));
    editor->model()->setField(0, QStringLiteral("0"));
    QVERIFY(!runTask(editor->model()->save()));
    QCOMPARE(editor->model()->error().value_or(QString()), QStringLiteral("Enter a valid pixelId using positive digits."));
    // Closing the dialog is what lets edit() end. The task is then run to its end while the page
    // and window it uses still exist.
    qobject_cast<AppDialog *>(dialog)->reject();
    runTaskVoid(std::move(editing));
}

KORVELIN_TEST(MetaPagesTest)
#include "meta_pages_test.moc"
