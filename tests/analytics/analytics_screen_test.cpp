/*
 * Checks the advanced analytics page at three levels: the page's state model, the draft behind the
 * filter editor, and the real widgets hosted in a window. ScreenFixture answers their requests
 * with canned JSON, and its delays, status and branch list can be changed during a test to shape
 * the replies that follow. A typical test builds the fixture, starts a model or hosts a screen,
 * waits for loading to end, then acts and compares the filter, the labels and the recorded
 * queries. Time is a fake clock at 15 March 2026, so dates are exact and debounced loads go out
 * when a test advances it. Lifecycle state, the clock instance and the date picker override
 * outlive a single test and have to be put back.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/scroll_paint.h"
#include "support/test_registry.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "platform/app_lifecycle.h"
#include "screen_models/advanced_analytics/advanced_analytics_screen_model.h"
#include "screen_models/advanced_analytics/analytics_filter_editor_model.h"
#include "screens/advanced_analytics/advanced_analytics_filters.h"
#include "screens/advanced_analytics/advanced_analytics_views.h"
#include "screens/advanced_analytics/analytics_filter_editor.h"
#include "screens/advanced_analytics_screen.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"
#include "utils/async/detached.h"
#include "screens/advanced_analytics/advanced_analytics_loading.h"
#include "screens/advanced_analytics/advanced_analytics_widgets.h"
#include "widgets/app_bottom_sheet.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/date_range_picker.h"
#include "widgets/live_region.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrlQuery>

namespace {

// Ends in a slash because endpoint paths are appended to it directly, both where the handlers are
// registered and in asked().
const QByteArray kScreenAnalyticsBase = "/api/v1/admin/analytics/advanced/";

// Wraps a payload in the envelope shared by the analytics answers. The data is pasted in
// unescaped, so it must be valid JSON itself. The period 14 February to 15 March is 30 days
// counting both ends (15 + 15). The previous window ends at 19:00 UTC on 13 February, which is
// midnight on the 14th in Karachi (UTC+5), exactly where the current one begins.
QByteArray screenAnswer(const QByteArray &data)
{
    return R"({"meta":{"tenantId":"t-1","fromDate":"2026-02-14","toDate":"2026-03-15","timezone":"Asia/Karachi",)"
           R"("currency":"PKR","moneyScale":2,"partialPeriod":true,"generatedAt":"2026-03-15T07:00:00Z",)"
           R"("previousFromInclusive":"2026-01-14T19:00:00Z","previousToExclusive":"2026-02-13T19:00:00Z"},"data":)"
        + data + "}";
}

// Reads one decoded query parameter. A parameter that was not sent comes back as an empty string,
// just like one sent empty, so a test that has to tell them apart needs another check.
QString screenParam(const FakeBackend::RecordedRequest &request, const QString &name)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(name, QUrl::FullyDecoded);
}

// Branches A (brand r-1) and B (brand r-2) may be analysed; C may not. Business today in
// Karachi is 15 March 2026.
class ScreenFixture : public OrderServicesFixture
{
public:
    // Sets the clock and the handlers before the session is restored, so that a request made
    // during the restore already finds its answer and the right date.
    explicit ScreenFixture(const QString &role = QStringLiteral("TENANT_OWNER"), const QString &headerBranch = {})
    {
        // 07:00 UTC is noon in Karachi, so the UTC date and the business date are both 15 March.
        clock.setNow(QDateTime(QDate(2026, 3, 15), QTime(7, 0), Qt::UTC));
        for (AnalyticsEndpoint endpoint : allAnalyticsEndpoints()) {
            const QByteArray path = kScreenAnalyticsBase + analyticsEndpointPath(endpoint).toUtf8();
            // The handler runs long after this loop, so it captures the endpoint by value. It
            // reads answerDelayMs through `this` when a request comes in; a later change therefore
            // affects new requests but not a reply already on its way.
            backend.onRequest("GET", path, [this, endpoint](const FakeBackend::RecordedRequest &request) {
                QByteArray data = analyticsEndpointHasRows(endpoint) ? QByteArray("[]") : QByteArray("{}");
                // Echoes the page that was asked for, which lets the paging test see its own
                // request reflected. A missing page parameter converts to 0, the first page.
                if (endpoint == AnalyticsEndpoint::items)
                    data = itemsPage(screenParam(request, QStringLiteral("page")).toInt());
                // At the envelope's money scale of 2, 1250000 minor units are PKR 12,500.00.
                if (endpoint == AnalyticsEndpoint::summary)
                    data = R"({"current":{"revenueMinor":1250000,"fulfillmentOrders":42},"change":{"revenuePct":12.5}})";
                FakeBackend::Reply reply = FakeBackend::json(200, screenAnswer(data));
                reply.delayMs = answerDelayMs;
                return reply;
            });
        }
        // The list and the delay are read per request. lateScopeAnswerDropped depends on this: two
        // overlapping loads get different lists and different delays.
        backend.onRequest("GET", "/api/v1/menu/branches/me", [this](const FakeBackend::RecordedRequest &) {
            FakeBackend::Reply reply = FakeBackend::json(200, branches);
            reply.delayMs = scopeDelayMs;
            return reply;
        });
        backend.on("GET", "/api/v1/menu/brands",
                   FakeBackend::json(200, R"({"content":[{"id":"r-1","name":"Karachi Bites"},{"id":"r-2","name":"Night Grill"}]})"));
        // Categories and subcategories share categoryStatus, so one assignment makes both fail.
        // The body stays the same with a 503, which leaves the status as the sole sign of failure.
        backend.onRequest("GET", "/api/v1/menu/categories", [this](const FakeBackend::RecordedRequest &) {
            return FakeBackend::json(categoryStatus, R"({"categories":[{"id":"c-1","name":"Mains"}]})");
        });
        backend.onRequest("GET", "/api/v1/menu/categories/c-1/subcategories", [this](const FakeBackend::RecordedRequest &) {
            return FakeBackend::json(categoryStatus, R"({"subcategories":[{"id":"s-1","name":"Rice"}]})");
        });
        restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, headerBranch);
        // Drops what the setup itself requested, so counts taken with asked() start from zero in
        // the test body.
        backend.clearRequests();
    }

    // Page numbers are zero-based here, while the page shows them from 1. The totals and the
    // single row are the same for each page. The two changes differ in sign and size (+5 for
    // units, -2.5 for sales), so a test can tell which of them a label shows.
    static QByteArray itemsPage(int page)
    {
        return QByteArray(R"({"page":)") + QByteArray::number(page)
            + R"(,"totalPages":3,"totalElements":25,"rows":[{"itemId":"i-1","itemName":"Biryani","categoryName":"Mains",)"
              R"("units":12,"lineSalesMinor":540000,"unitsChangePct":5,"salesChangePct":-2.5}]})";
    }

    // Returns the query strings sent to one endpoint since the last clearRequests(), in recorded
    // order, so last() is the newest. The path must match in full; "items" does not pick up a
    // longer path that starts the same way.
    QStringList asked(const QByteArray &endpointPath) const
    {
        QStringList out;
        for (const FakeBackend::RecordedRequest &r : backend.requests()) {
            if (r.path == kScreenAnalyticsBase + endpointPath)
                out.append(QString::fromLatin1(r.query));
        }
        return out;
    }

    // The spaces around r-2 belong to the data: the "brand trimmed" row and the header test expect
    // the filter to hold "r-2" without them. Branch C is absent, which makes it the branch outside
    // the scope.
    QByteArray branches = R"({"branches":[{"id":")" + kBranchA.toUtf8() + R"(","name":"Gulberg","brandId":"r-1"},)"
                                                                          R"({"id":")"
        + kBranchB.toUtf8() + R"(","name":"DHA","brandId":" r-2 "}]})";
    // Delays are in milliseconds. Zero answers without added waiting; tests raise them to catch a
    // state while a request is still out.
    int scopeDelayMs = 0;
    int answerDelayMs = 0;
    int categoryStatus = 200;
};

// Waits for the scopes as well as the analytics requests, because the first question can be asked
// only when the scopes are known. On a timeout the macro by default records the failure and
// returns from this helper, so the caller's next lines still run.
void waitReady(AdvancedAnalyticsScreenModel &model)
{
    QTRY_VERIFY(!model.scopesLoading() && !model.controller()->loading());
}

// Turns a stored exception into its message for comparison. The pointer must hold an exception,
// since rethrowing a null one is undefined, and something not derived from std::exception passes
// through to the caller.
QString screenErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// Covers the ways a branch can relate to a brand: b-a under r-1, b-b under r-2, b-c with no brand
// at all, and a record whose id is blank and which must not turn up among the options.
AnalyticsScopeOptions editorScopes()
{
    AnalyticsScopeOptions scopes;
    scopes.brands = {AnalyticsRecord(obj(R"({"id":"r-1","name":"Karachi Bites"})")),
                     AnalyticsRecord(obj(R"({"id":"r-2","name":"Night Grill"})"))};
    scopes.branches = {AnalyticsRecord(obj(R"({"id":"b-a","name":"Gulberg","brandId":"r-1"})")),
                       AnalyticsRecord(obj(R"({"id":"b-b","name":"DHA","brandId":"r-2"})")),
                       AnalyticsRecord(obj(R"({"id":"b-c","name":"Kiosk"})")),
                       AnalyticsRecord(obj(R"({"id":" ","name":"Blank"})"))};
    return scopes;
}

// Gives a timezone and a currency but no period, so the opening range checked in period() has to
// come from the clock and the timezone.
AnalyticsMeta editorMeta()
{
    AnalyticsMeta meta;
    meta.timezone = QStringLiteral("Asia/Karachi");
    meta.currency = QStringLiteral("PKR");
    return meta;
}

// Keeps the keys in display order and drops the labels. An empty key is the entry that stands for
// no choice, such as "All branches".
QStringList optionKeys(const AnalyticsFilterEditorModel::Options &options)
{
    QStringList keys;
    for (const auto &option : options)
        keys.append(option.first);
    return keys;
}

} // namespace

// ---- The page's state --------------------------------------------------------------------

class AnalyticsScreenModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The lifecycle is one object for the whole process, and pausedAndResumed moves it to paused.
    // Resetting on both sides keeps a test that stops early from handing that state to the next
    // one.
    void init() { AppLifecycle::instance().resetForTesting(); }
    void cleanup() { AppLifecycle::instance().resetForTesting(); }
    void scopeOnOpening_data();
    void scopeOnOpening();
    void preferredBranchMissing();
    void lateScopeAnswerDropped();
    void labels_data();
    void labels();
    void presets_data();
    void presets();
    void headerBranch();
    void pausedAndResumed();
    void catalogAndSubcategories();
};

// The header column is the branch chosen in the app's header; branch, brand and validation are
// what the filter should hold after opening. An empty string stands for "not set" in each of them.
void AnalyticsScreenModelTest::scopeOnOpening_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("validation");
    const QString owner = QStringLiteral("TENANT_OWNER");
    const QString manager = QStringLiteral("BRANCH_MANAGER");
    const QString required = QStringLiteral("Select an assigned branch to view analytics.");
    // clang-format off
    QTest::newRow("owner, header branch listed") << owner << kBranchA << kBranchA << "r-1" << QString();
    QTest::newRow("owner, brand trimmed") << owner << kBranchB << kBranchB << "r-2" << QString();
    // An owner may see the whole tenant, so a header branch outside the list falls back to no
    // branch and no brand, without a validation message.
    QTest::newRow("owner, header branch missing") << owner << kBranchC << QString() << QString() << QString();
    QTest::newRow("owner, whole tenant") << owner << QString() << QString() << QString() << QString();
    QTest::newRow("manager, header branch listed") << manager << kBranchA << kBranchA << "r-1" << QString();
    // The same missing branch with a manager has no such fallback, because a branch is required
    // for this role. The filter stays empty and validation refuses the question.
    QTest::newRow("manager, header branch missing") << manager << kBranchC << QString() << QString() << required;
    // clang-format on
}

void AnalyticsScreenModelTest::scopeOnOpening()
{
    QFETCH(QString, role);
    QFETCH(QString, header);
    QFETCH(QString, branch);
    QFETCH(QString, brand);
    QFETCH(QString, validation);
    ScreenFixture f(role, header);
    AdvancedAnalyticsScreenModel model;
    // Read before start(): whether a branch is required follows from the session's role and does
    // not wait for a scope answer.
    QCOMPARE(model.controller()->branchRequired(), role == QStringLiteral("BRANCH_MANAGER"));
    model.start();
    waitReady(model);
    // A header branch that is not listed is no scope error on opening. Naming it explicitly in
    // loadScopes() is one, as preferredBranchMissing shows.
    QVERIFY(!model.scopeError());
    QCOMPARE(model.controller()->filter().branchId().value_or(QString()), branch);
    QCOMPARE(model.controller()->filter().brandId().value_or(QString()), brand);
    QCOMPARE(model.controller()->validation().value_or(QString()), validation);
    // A valid question loads the overview at once; a refused one asks nothing.
    QCOMPARE(f.asked("summary").size(), validation.isEmpty() ? 1 : 0);
    // The refused manager row also has an empty branch, so the validation has to be checked too
    // before the whole-tenant label can be expected.
    if (branch.isEmpty() && validation.isEmpty())
        QCOMPARE(model.scopeLabel(), QStringLiteral("All branches & brands"));
}

// Asking loadScopes() for a particular branch that the answer does not list ends in an error
// instead of a silent fallback to the whole tenant.
void AnalyticsScreenModelTest::preferredBranchMissing()
{
    ScreenFixture f;
    AdvancedAnalyticsScreenModel model;
    model.start();
    waitReady(model);
    runTaskVoid(model.loadScopes(kBranchC));
    QVERIFY(!model.scopesLoading());
    QCOMPARE(screenErrorText(model.scopeError()), AdvancedAnalyticsScreenModel::branchUnavailableText);
    // The refresh button then tries the scopes again.
    f.branches = R"({"branches":[{"id":")" + kBranchC.toUtf8() + R"(","name":"Clifton","brandId":"r-1"}]})";
    runTaskVoid(model.refresh());
    QVERIFY(!model.scopeError());
    // The opening list had two branches, so a count of one shows that the refresh replaced the
    // list and did not add to it.
    QCOMPARE(model.scopeOptions()->branches.size(), 1);
}

// Overlaps two scope loads so that the older answer arrives last. The first load is held for 400
// ms and would bring branches A and B; the second is answered at once with B alone. The model must
// keep the result of the newer load.
void AnalyticsScreenModelTest::lateScopeAnswerDropped()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    f.scopeDelayMs = 400;
    AdvancedAnalyticsScreenModel model;
    model.start();
    // The request has to be out before the delay and the list change, because the handler reads
    // both when it runs. Changed sooner, both loads would get the same quick answer and nothing
    // would arrive late.
    QVERIFY(f.backend.waitForRequests(1));
    f.scopeDelayMs = 0;
    f.branches = R"({"branches":[{"id":")" + kBranchB.toUtf8() + R"(","name":"DHA","brandId":"r-2"}]})";
    runTaskVoid(model.loadScopes(kBranchB));
    QCOMPARE(model.controller()->filter().branchId(), std::optional<QString>(kBranchB));
    // 600 ms outlasts the 400 ms delay, so the old answer has had time to arrive. Had it been
    // taken, the list would hold two branches again.
    QTest::qWait(600);
    QCOMPARE(model.scopeOptions()->branches.size(), 1);
    QCOMPARE(model.controller()->filter().branchId(), std::optional<QString>(kBranchB));
    QVERIFY(!model.scopeError());
}

// Empty columns mean the filter lacks that value. The expected texts follow the filter alone: a
// known branch wins over its brand, and a brand is named when no branch is set.
void AnalyticsScreenModelTest::labels_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("period");
    // clang-format off
    QTest::newRow("branch") << kBranchA << "r-1" << "2026-03-01" << "2026-03-15" << "Gulberg" << "1 Mar 2026 – 15 Mar 2026";
    QTest::newRow("brand only") << QString() << "r-2" << QString() << QString() << "Night Grill" << "Last 30 days";
    // Two cases in one row: r-9 is not in the brand list, so the scope reads as everything, and a
    // start date without an end date is not shown as a period.
    QTest::newRow("unknown brand") << QString() << "r-9" << "2026-03-01" << QString() << "All branches & brands" << "Last 30 days";
    // Crosses a year boundary; both ends carry their own year and the day has no leading zero.
    QTest::newRow("nothing") << QString() << QString() << "2025-12-31" << "2026-01-02" << "All branches & brands" << "31 Dec 2025 – 2 Jan 2026";
    // clang-format on
}

void AnalyticsScreenModelTest::labels()
{
    QFETCH(QString, branch);
    QFETCH(QString, brand);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, scope);
    QFETCH(QString, period);
    ScreenFixture f;
    // A branch record without a name reads "Selected branch".
    f.branches = R"({"branches":[{"id":")" + kBranchA.toUtf8() + R"(","name":"Gulberg","brandId":"r-1"},{"id":")"
        + kBranchB.toUtf8() + R"(","name":7}]})";
    AdvancedAnalyticsScreenModel model;
    model.start();
    waitReady(model);
    // Turns an empty table cell into an absent value, so that the filter has no date or branch
    // rather than an empty one.
    const auto given = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    // Sets the filter directly and compares the labels without waiting, so they have to follow the
    // filter itself and not a later answer.
    model.controller()->assignFilter(AnalyticsFilter().copyWith(
        {.fromDate = given(from), .toDate = given(to), .branchId = given(branch), .brandId = given(brand)}));
    QCOMPARE(model.scopeLabel(), scope);
    QCOMPARE(model.periodLabel(), period);
    model.controller()->assignFilter(AnalyticsFilter().copyWith({.branchId = kBranchB}));
    QCOMPARE(model.scopeLabel(), QStringLiteral("Selected branch"));
}

// A preset counts both its first day and today. Seven days ending on 15 March start on the 9th.
// Ninety days reach back to 16 December: 16 days of December, 31 of January, 28 of February and 15
// of March.
void AnalyticsScreenModelTest::presets_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("from");
    QTest::newRow("today") << 1 << "2026-03-15";
    QTest::newRow("7 days") << 7 << "2026-03-09";
    QTest::newRow("30 days") << 30 << "2026-02-14";
    QTest::newRow("90 days") << 90 << "2025-12-16";
}

void AnalyticsScreenModelTest::presets()
{
    QFETCH(int, days);
    QFETCH(QString, from);
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    // Holds the scopes back, so the calls just below meet a model that has no answer and thus no
    // business timezone.
    f.scopeDelayMs = 200;
    AdvancedAnalyticsScreenModel model;
    model.start();
    // Before the first answer there is no business calendar: presets do nothing.
    model.preset(days);
    QVERIFY(!model.isPreset(days));
    QCOMPARE(model.periodLabel(), QStringLiteral("Last 30 days"));
    waitReady(model);
    // The first answer fills the empty period with its own 30 days.
    QCOMPARE(model.periodLabel(), QStringLiteral("14 Feb 2026 – 15 Mar 2026"));
    // 8 to 15 March is eight days, which fits none of the rows. Without this step the 30-day row
    // would start on its own result and prove nothing.
    model.controller()->assignFilter(model.controller()->filter().copyWith(
        {.fromDate = QStringLiteral("2026-03-08"), .toDate = QStringLiteral("2026-03-15")}));
    model.preset(days);
    QCOMPARE(model.controller()->filter().fromDate(), std::optional<QString>(from));
    QCOMPARE(model.controller()->filter().toDate(), std::optional<QString>(QStringLiteral("2026-03-15")));
    // A preset changes the dates and leaves the rest of the question alone.
    QCOMPARE(model.controller()->filter().branchId(), std::optional<QString>(kBranchA));
    // Checks the chips one against another: the chosen preset is marked and the others are not.
    for (const AdvancedAnalyticsScreenModel::Preset &preset : AdvancedAnalyticsScreenModel::presets())
        QCOMPARE(model.isPreset(preset.days), preset.days == days);
    // One day more than the preset marks none.
    model.controller()->assignFilter(model.controller()->filter().copyWith(
        {.fromDate = analyticsDate(analyticsParseDate(from)->addDays(-1))}));
    // In the 7-day row the range is now 8 to 15 March. It still ends today, so the start date has
    // to be compared as well as the end.
    QVERIFY(!model.isPreset(days));
}

// Follows the header's branch switcher through three cases: the whole tenant, a listed branch and
// one outside the list.
void AnalyticsScreenModelTest::headerBranch()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    AdvancedAnalyticsScreenModel model;
    model.start();
    waitReady(model);
    // Clears the requests of the opening load; the counts further down then belong to the header
    // change alone.
    f.backend.clearRequests();

    // The whole tenant in the header changes nothing here.
    model.headerBranchChanged(std::nullopt);
    QCOMPARE(model.controller()->filter().branchId(), std::optional<QString>(kBranchA));

    // A listed branch applies at once (through the switcher's queued signal) and reloads after the debounce.
    BranchService::instance().setSelectedBranchIdForApi(kBranchB);
    // The change arrives through a queued signal, so it needs a turn of the event loop and cannot
    // be compared at once.
    QTRY_COMPARE(model.controller()->filter().branchId(), std::optional<QString>(kBranchB));
    QCOMPARE(model.controller()->filter().brandId(), std::optional<QString>(QStringLiteral("r-2")));
    QVERIFY(!model.pendingHeaderBranch());
    // The filter has changed but the question has not been sent. The debounce runs on the fake
    // clock, so the load stays pending until the advance below.
    QCOMPARE(f.asked("summary").size(), 0);
    f.clock.advance(std::chrono::milliseconds(AdvancedAnalyticsController::kDebounceMs));
    QTRY_COMPARE(f.asked("summary").size(), 1);
    QCOMPARE(screenParam(f.backend.requests().last(), QStringLiteral("branchId")), kBranchB);

    // A branch outside the scope list reloads the scopes, and fails when it is still missing.
    model.headerBranchChanged(kBranchC);
    QTRY_VERIFY(model.scopeError());
    QCOMPARE(screenErrorText(model.scopeError()), AdvancedAnalyticsScreenModel::branchUnavailableText);
    // The branch is remembered even though it could not be applied; the filter and the last header
    // value may therefore differ.
    QCOMPARE(model.lastHeaderBranch(), std::optional<QString>(kBranchC));
}

// Walks the model through paused, inactive and resumed with a request in flight and a header
// change waiting, and checks that work held back while paused is done once on return.
void AnalyticsScreenModelTest::pausedAndResumed()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    AdvancedAnalyticsScreenModel model;
    model.start();
    waitReady(model);
    // Keeps the customers answer out for 300 ms, long enough to pause while it is in flight.
    f.answerDelayMs = 300;
    runTaskVoid(model.selectSection(AnalyticsSection::customers));
    QTRY_VERIFY(model.controller()->loading());

    // Paused: the answer in flight is dropped and a header change is only remembered.
    AppLifecycle::instance().setState(AppLifecycle::State::paused);
    QVERIFY(!model.isActive());
    QVERIFY(model.controller()->isSuspended());
    model.headerBranchChanged(kBranchB);
    QCOMPARE(model.pendingHeaderBranch(), std::optional<QString>(kBranchB));
    // Waits beyond the 300 ms delay. An empty response afterwards means the answer was dropped,
    // not that it was still to come.
    QTest::qWait(450);
    QVERIFY(!model.controller()->state(AnalyticsEndpoint::customers).response);
    QCOMPARE(model.controller()->filter().branchId(), std::optional<QString>(kBranchA));

    // Inactive (a focus loss) does nothing; resumed applies the remembered branch through a scope load.
    AppLifecycle::instance().setState(AppLifecycle::State::inactive);
    QVERIFY(!model.isActive());
    // The delay and the recorded requests are reset before resuming, because resuming starts
    // loading by itself.
    f.answerDelayMs = 0;
    f.backend.clearRequests();
    AppLifecycle::instance().setState(AppLifecycle::State::resumed);
    QVERIFY(model.isActive());
    waitReady(model);
    QCOMPARE(model.controller()->filter().branchId(), std::optional<QString>(kBranchB));
    QVERIFY(!model.pendingHeaderBranch());
    QVERIFY(model.controller()->state(AnalyticsEndpoint::customers).response);
    // The resume and the branch change together must lead to a single request for the tab, not one
    // for each.
    QCOMPARE(f.asked("customers").size(), 1);

    // A plain pause and resume reloads the tab, forced.
    AppLifecycle::instance().setState(AppLifecycle::State::paused);
    AppLifecycle::instance().setState(AppLifecycle::State::resumed);
    QTRY_COMPARE(f.asked("customers").size(), 2);
}

// Takes the category lists through failure and retry, then checks what a new question clears.
void AnalyticsScreenModelTest::catalogAndSubcategories()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    AdvancedAnalyticsScreenModel model;
    model.start();
    waitReady(model);
    // Set before the tab is opened, since opening the sales section is what loads the categories.
    f.categoryStatus = 503;
    runTaskVoid(model.selectSection(AnalyticsSection::sales));
    QVERIFY(model.catalogError());
    QVERIFY(!model.catalogLoading());
    QVERIFY(model.categories().isEmpty());
    f.categoryStatus = 200;
    runTaskVoid(model.loadCatalog());
    QVERIFY(!model.catalogError());
    QCOMPARE(model.categories().size(), 1);
    // The section's own requests may come after it: the last categories request is the one.
    QString categoriesBrand = QStringLiteral("(none asked)");
    // Keeps the brand of the last categories request. The starting text "(none asked)" tells "no
    // request found" apart from "sent without a brand", which screenParam() reports as an empty
    // string.
    for (const FakeBackend::RecordedRequest &request : f.backend.requests()) {
        if (request.path == "/api/v1/menu/categories")
            categoriesBrand = screenParam(request, QStringLiteral("brandId"));
    }
    QCOMPARE(categoriesBrand, QString()); // "r-1" is no UUID

    f.categoryStatus = 503;
    runTaskVoid(model.selectCategory(QStringLiteral("c-1")));
    QVERIFY(model.catalogError());
    // The category stays selected although its subcategories failed to load, so the item list can
    // still be narrowed by it.
    QCOMPARE(model.controller()->categoryId(), std::optional<QString>(QStringLiteral("c-1")));
    f.categoryStatus = 200;
    // Choosing the same category again works as the retry; it must not be skipped because the
    // selection is unchanged.
    runTaskVoid(model.selectCategory(QStringLiteral("c-1")));
    QVERIFY(!model.catalogError());
    QCOMPARE(model.subcategories().size(), 1);
    // Checks for an empty list first because last() needs at least one element, and the items
    // request may not have gone out yet.
    QTRY_VERIFY(!f.asked("items").isEmpty() && f.asked("items").last().contains("categoryId=c-1"));

    // A new question empties the lists and, on this tab, loads the categories again.
    model.apply(model.controller()->filter().copyWith({.orderView = QStringLiteral("DELIVERY")}));
    // Compared straight after apply(): the old subcategories and the chosen category go at once,
    // before the new categories arrive.
    QVERIFY(model.subcategories().isEmpty());
    QVERIFY(!model.controller()->categoryId());
    QTRY_COMPARE(model.categories().size(), 1);
}

// ---- The filter editor's draft ---------------------------------------------------------------

class AnalyticsEditorModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void brandAndBranch();
    void apply_data();
    void apply();
    void period();
    void pickerLimits();
};

// Checks how brand and branch constrain each other in the draft. The brand narrows the branches on
// offer, and the chosen branch decides the brand.
void AnalyticsEditorModelTest::brandAndBranch()
{
    const AnalyticsFilter start = AnalyticsFilter().copyWith({.branchId = QStringLiteral("b-a"), .brandId = QStringLiteral("r-1")});
    AnalyticsFilterEditorModel editor(start, editorScopes(), false, editorMeta());
    // The empty first key means every brand. The keys after it keep the order of the scope list.
    QCOMPARE(optionKeys(editor.brandOptions()), (QStringList{QString(), "r-1", "r-2"}));
    QCOMPARE(optionKeys(editor.branchOptions()), (QStringList{QString(), "b-a"}));
    QCOMPARE(editor.branchOptions().first().second, QStringLiteral("All branches"));

    // A brand change drops the branch.
    editor.chooseBrand(QStringLiteral("r-2"));
    QCOMPARE(editor.selectedBrand(), QStringLiteral("r-2"));
    QVERIFY(!editor.draft().branchId());
    QCOMPARE(optionKeys(editor.branchOptions()), (QStringList{QString(), "b-b"}));
    // Every brand: every branch with an id.
    editor.chooseBrand(QString());
    // b-c appears here although it has no brand, while the record with the blank id is left out.
    QCOMPARE(optionKeys(editor.branchOptions()), (QStringList{QString(), "b-a", "b-b", "b-c"}));
    // A branch brings its brand; a branch without one clears it; "all branches" keeps the brand.
    editor.chooseBranch(QStringLiteral("b-a"));
    QCOMPARE(editor.selectedBrand(), QStringLiteral("r-1"));
    editor.chooseBranch(QString());
    QVERIFY(!editor.draft().branchId());
    QCOMPARE(editor.selectedBrand(), QStringLiteral("r-1"));
    editor.chooseBranch(QStringLiteral("b-c"));
    QCOMPARE(editor.selectedBranch(), QStringLiteral("b-c"));
    QVERIFY(!editor.draft().brandId());

    // With a branch required, the first entry asks for a choice, because "All branches" would be
    // an answer this role may not give.
    AnalyticsFilterEditorModel manager(AnalyticsFilter(), editorScopes(), true, std::nullopt);
    QCOMPARE(manager.branchOptions().first().second, QStringLiteral("Select an assigned branch"));
}

// Rows with a message expect apply() to refuse; in the others the message is empty and a filter
// comes back. Dates start on 1 March throughout, so the "to" column alone decides whether the
// period runs past today.
void AnalyticsEditorModelTest::apply_data()
{
    QTest::addColumn<bool>("managed");
    QTest::addColumn<bool>("withMeta");
    QTest::addColumn<QString>("currency"); // "-" leaves the field as it opened
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("applied"); // currency of the result, "-" for none
    // clang-format off
    QTest::newRow("untouched pins the business currency") << false << true << "-" << "2026-03-15" << QString() << "PKR";
    // Blanks count as an emptied field, which takes the currency out of the filter instead of
    // failing the three-letter check.
    QTest::newRow("cleared currency") << false << true << "  " << "2026-03-15" << QString() << "-";
    QTest::newRow("lower case kept") << false << true << "usd" << "2026-03-15" << QString() << "usd";
    // Three characters long, but with a digit in it: the length alone is not enough.
    QTest::newRow("bad currency") << false << true << "U5D" << "2026-03-15" << "Enter a three-letter currency code, such as PKR." << QString();
    QTest::newRow("manager without branch stays") << true << true << "-" << "2026-03-15" << "Select an assigned branch to view analytics." << QString();
    QTest::newRow("after today") << false << true << "-" << "2026-03-16" << "Choose dates up to today in the business timezone." << QString();
    // The same date as the row above is accepted here. Without meta there is no business timezone,
    // so "today" is unknown and that check cannot be made; nor is there a currency to fill in.
    QTest::newRow("no meta skips today") << false << false << "-" << "2026-03-16" << QString() << "-";
    // clang-format on
}

void AnalyticsEditorModelTest::apply()
{
    QFETCH(bool, managed);
    QFETCH(bool, withMeta);
    QFETCH(QString, currency);
    QFETCH(QString, to);
    QFETCH(QString, message);
    QFETCH(QString, applied);
    FakeClock clock;
    clock.setNow(QDateTime(QDate(2026, 3, 15), QTime(7, 0), Qt::UTC));
    // The installed clock is a local object, so the pointer has to be cleared before the function
    // returns.
    Clock::setInstance(&clock);
    const AnalyticsFilter start = AnalyticsFilter().copyWith({.fromDate = QStringLiteral("2026-03-01"), .toDate = to});
    AnalyticsFilterEditorModel editor(start, editorScopes(), managed, withMeta ? std::optional(editorMeta()) : std::nullopt);
    if (currency != QStringLiteral("-"))
        editor.setCurrencyText(currency);
    // An unrelated choice that must survive either way: in the result when the draft is accepted,
    // in the draft when it is refused.
    editor.chooseOrderView(QStringLiteral("DELIVERY"));
    const std::optional<AnalyticsFilter> result = editor.apply();
    // Cleared before the comparisons, because a failing QCOMPARE leaves the function at once and
    // would leave the instance pointing at a destroyed clock.
    Clock::setInstance(nullptr);
    QCOMPARE(editor.message().value_or(QString()), message);
    // Exactly one of the two comes out of apply(): a filter or a message.
    QCOMPARE(result.has_value(), message.isEmpty());
    if (!result) {
        // The form stays open with its choices.
        QCOMPARE(editor.draft().orderView(), QStringLiteral("DELIVERY"));
        return;
    }
    QCOMPARE(result->currency().value_or(QStringLiteral("-")), applied);
    QCOMPARE(result->orderView(), QStringLiteral("DELIVERY"));
}

// Compares the period field without a business calendar and with one. Without meta it is disabled
// and offers no range to pick from.
void AnalyticsEditorModelTest::period()
{
    FakeClock clock;
    clock.setNow(QDateTime(QDate(2026, 3, 15), QTime(7, 0), Qt::UTC));
    Clock::setInstance(&clock);
    AnalyticsFilterEditorModel noMeta(AnalyticsFilter(), editorScopes(), false, std::nullopt);
    QVERIFY(!noMeta.periodEnabled());
    QVERIFY(!noMeta.rangeRequest());
    QCOMPARE(noMeta.periodLabel(), QStringLiteral("Last 30 days · business calendar"));
    QCOMPARE(noMeta.currencyText(), QString());

    AnalyticsFilterEditorModel editor(AnalyticsFilter(), editorScopes(), false, editorMeta());
    const auto request = editor.rangeRequest();
    QVERIFY(request);
    QCOMPARE(request->first, QDate(2000, 1, 1));
    QCOMPARE(request->last, QDate(2026, 3, 15));
    // With no dates in the filter the picker opens on the 30 days ending today: 14 February to 15
    // March, both included.
    QCOMPARE(request->initialStart, QDate(2026, 2, 14));
    QCOMPARE(request->initialEnd, QDate(2026, 3, 15));
    QCOMPARE(request->helpText, QStringLiteral("Choose up to 366 days · Asia/Karachi"));
    // This range is 439 days long: 365 in 2025 and 74 in 2026. The draft takes it and shows it;
    // the limit of 366 is applied later, by apply().
    editor.applyRange(QDate(2025, 1, 1), QDate(2026, 3, 15));
    QCOMPARE(editor.periodLabel(), QStringLiteral("2025-01-01 – 2026-03-15"));
    QCOMPARE(editor.rangeRequest()->initialStart, QDate(2025, 1, 1));
    QVERIFY(!editor.apply());
    QCOMPARE(*editor.message(), QStringLiteral("Choose a period of 366 days or fewer."));
    Clock::setInstance(nullptr);
}

// Exercises the picker dialog by itself: its height limit, its date limits and the way two picks
// become a range.
void AnalyticsEditorModelTest::pickerLimits()
{
    DateRangePickerRequest request;
    request.firstDate = QDate(2000, 1, 1);
    request.lastDate = QDate(2026, 3, 15);
    // Reaches past the limits at both ends, so the start and the end each have to be moved in.
    request.initialRange = std::pair{QDate(1999, 6, 1), QDate(2026, 4, 1)};
    request.maxSize = QSize(700, 780);
    DateRangePickerDialog dialog(request);
    QCOMPARE(dialog.maximumHeight(), 780);
    // The opening range is held within the limits.
    QCOMPARE(dialog.range(), std::optional(std::pair{QDate(2000, 1, 1), QDate(2026, 3, 15)}));
    // One day past the last date. The pick is ignored and the range stays as it was.
    dialog.pick(QDate(2026, 3, 16));
    QCOMPARE(dialog.range(), std::optional(std::pair{QDate(2000, 1, 1), QDate(2026, 3, 15)}));
    // A valid pick on a complete range starts a new one, so there is no range until the second
    // pick.
    dialog.pick(QDate(2026, 3, 10));
    QVERIFY(!dialog.range());
    // The second day lies before the first. The two are put in order, giving 1 to 10 March rather
    // than a reversed range.
    dialog.pick(QDate(2026, 3, 1));
    QCOMPARE(dialog.range(), std::optional(std::pair{QDate(2026, 3, 1), QDate(2026, 3, 10)}));
}

// ---- The page --------------------------------------------------------------------------------

class AnalyticsScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once for the class. With animations off, pages and dialogs need not be waited for in
    // mid-transition.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void init()
    {
        AppLifecycle::instance().resetForTesting();
        AppNav::resetForTesting();
    }
    // The window goes first, so no screen is left to react when the lifecycle is reset. The picker
    // override is cleared because it may hold a reference to a local variable of the test that has
    // just ended.
    void cleanup()
    {
        m_window.reset();
        setDateRangePickerOverride({});
        QCoreApplication::processEvents();
        AppLifecycle::instance().resetForTesting();
    }
    void loadingPageIsOneRegion();
    void scopeNeededPanel();
    void pagingAndRankBy();
    void exploreAndClearItem();
    void editorPlacement_data();
    void editorPlacement();
    void editorFitsTheWindow();
    void scrollingLeavesNoMarks();
    void renders();

private:
    AdvancedAnalyticsScreen *host(int width, int height = 900);
    std::unique_ptr<QWidget> m_window;
};

// Puts a new screen into a navigator in a window of the given size. The screen starts loading on
// its own, so the fixture and its delays must be ready before the call. The returned pointer is
// good until the next host() or cleanup(), either of which destroys the window.
AdvancedAnalyticsScreen *AnalyticsScreenTest::host(int width, int height)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(width, height);
    auto *navigator = new AppNavigator(m_window.get());
    // The window has no layout, so the navigator gets its size here by hand.
    navigator->setGeometry(0, 0, width, height);
    auto *screen = new AdvancedAnalyticsScreen;
    navigator->push(screen);
    m_window->show();
    return screen;
}

void AnalyticsScreenTest::loadingPageIsOneRegion()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    // Keeps the scopes out for 300 ms, which gives the loading page time to be found and
    // inspected.
    f.scopeDelayMs = 300;
    AdvancedAnalyticsScreen *screen = host(1300);
    QWidget *page = nullptr;
    // The assignment sits inside the polled condition: it is repeated until the widget exists, and
    // the pointer is then ready for the lines below.
    QTRY_VERIFY((page = screen->findChild<QWidget *>(QStringLiteral("analytics-page-loading"))));
    QTRY_VERIFY(page->isVisible());
    // The page and every endpoint placeholder on it make one announced region and one shimmer.
    QVERIFY(!page->findChildren<AnalyticsEndpointSkeleton *>().isEmpty());
    QCOMPARE(page->findChildren<LiveRegion *>().size(), 1);
    QCOMPARE(page->findChildren<AppSkeletonScope *>().size(), 1);
    // A nested placeholder leaves the announcement and the shimmer to the page around it. If one
    // did not, the counts above would rise with the number of placeholders.
    for (AnalyticsEndpointSkeleton *skeleton : page->findChildren<AnalyticsEndpointSkeleton *>())
        QVERIFY(skeleton->isNested());
    QVERIFY(!screen->findChild<AppLoadingButton *>(QStringLiteral("analytics-refresh"))->isEnabled());
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("analytics-page")));
    QTRY_VERIFY(!screen->model()->controller()->loading());
    QVERIFY(screen->findChild<AppLoadingButton *>(QStringLiteral("analytics-refresh"))->isEnabled());
    // A placeholder standing alone is its own region.
    AnalyticsEndpointSkeleton alone(AnalyticsEndpoint::items);
    QVERIFY(!alone.isNested());
}

// Plays a manager whose header branch is not allowed, from the panel that asks for a branch,
// through a refused and an accepted apply, to the first load.
void AnalyticsScreenTest::scopeNeededPanel()
{
    ScreenFixture f(QStringLiteral("BRANCH_MANAGER"), kBranchC);
    // The header follows the first listed branch once its own branch list arrives (the app's
    // order alerts load that list at a moment of their own); held back here, the header keeps
    // branch C, which this manager may not analyse.
    for (const QString &branch : {kBranchA, kBranchB}) {
        // A minute is far longer than the polling macros wait, so these answers do not arrive
        // while the test is at work.
        FakeBackend::Reply held = FakeBackend::json(200, "{}");
        held.delayMs = 60000;
        f.backend.on("GET", "/api/v1/admin/branches/" + branch.toUtf8() + "/delivery-settings", held);
    }
    AdvancedAnalyticsScreen *screen = host(1300);
    QWidget *panel = nullptr;
    QTRY_VERIFY((panel = screen->findChild<QWidget *>(QStringLiteral("analytics-scope-panel"))));
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("analytics-scope-message"))->text(),
             QStringLiteral("Select an assigned branch to view analytics."));
    QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("analytics-sections"))->isVisible());
    // "Choose branch" opens the editor; choosing a branch there applies it.
    QTest::mouseClick(screen->findChild<QAbstractButton *>(QStringLiteral("analytics-choose-branch")), Qt::LeftButton);
    AnalyticsFilterEditor *editor = nullptr;
    QTRY_VERIFY((editor = m_window->findChild<AnalyticsFilterEditor *>()));
    QTRY_VERIFY(editor->isVisible());
    // Applies with no branch chosen. The editor must stay open and show the message.
    QTest::mouseClick(editor->findChild<QAbstractButton *>(QStringLiteral("analytics-apply-filters")), Qt::LeftButton);
    auto *message = editor->findChild<QLabel *>(QStringLiteral("analytics-editor-message"));
    QTRY_COMPARE(message->text(), QStringLiteral("Select an assigned branch to view analytics."));
    auto *branch = editor->findChild<AnalyticsChoice *>(QStringLiteral("analytics-editor-branch"));
    // Emits the signal that stands for a user's choice; setting the index from code would not send
    // it. Index 0 is the prompt, so index 1 is the first branch, Gulberg.
    Q_EMIT branch->comboBox()->activated(1);
    QTRY_COMPARE(editor->model().selectedBranch(), kBranchA);
    QTest::mouseClick(editor->findChild<QAbstractButton *>(QStringLiteral("analytics-apply-filters")), Qt::LeftButton);
    QTRY_COMPARE(screen->model()->controller()->filter().branchId(), std::optional<QString>(kBranchA));
    QTRY_VERIFY(!screen->findChild<QWidget *>(QStringLiteral("analytics-scope-panel")));
    QVERIFY(screen->findChild<QWidget *>(QStringLiteral("analytics-sections"))->isVisible());
    // The accepted filter waits out the debounce on the fake clock. A single summary request
    // afterwards also shows that the refused question had sent none.
    f.clock.advance(std::chrono::milliseconds(AdvancedAnalyticsController::kDebounceMs));
    QTRY_COMPARE(f.asked("summary").size(), 1);
}

void AnalyticsScreenTest::pagingAndRankBy()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    AdvancedAnalyticsScreen *screen = host(1300);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("analytics-page")));
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("analytics-tab-sales")), Qt::LeftButton);
    // Another page is another question: its placeholder stands in while it loads.
    const auto shown = [screen](const char *name) {
        // Looks the label up on each call, since a page change replaces the widgets. While it is
        // missing the text is empty, so the polling comparisons simply try again.
        auto *label = screen->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    };
    // May return null while a placeholder is shown, which is why the polled checks at the end test
    // the pointer first.
    const auto button = [screen](const char *name) {
        return screen->findChild<AppLoadingButton *>(QString::fromLatin1(name));
    };
    QTRY_COMPARE(shown("analytics-items-paging"), QStringLiteral("25 items · Page 1 of 3"));
    QVERIFY(!button("analytics-previous-page")->isEnabled());
    QVERIFY(button("analytics-next-page")->isEnabled());
    // The items are ranked by units at first, so the change shown is that of the units: 5 becomes
    // "+5%".
    QCOMPARE(shown("analytics-item-change"), QStringLiteral("+5%"));
    QTest::mouseClick(button("analytics-next-page"), Qt::LeftButton);
    QTRY_COMPARE(shown("analytics-items-paging"), QStringLiteral("25 items · Page 2 of 3"));
    QVERIFY(button("analytics-previous-page")->isEnabled());
    // Page 2 on the label is page=1 in the query, because the backend counts from zero.
    QVERIFY(f.asked("items").last().contains("page=1"));

    // Another ranking starts again from the first page; the change shown follows it.
    auto *rank = screen->findChild<AnalyticsChoice *>(QStringLiteral("analytics-choice-rank-by"));
    // Index 1 is the ranking by line sales, as the query checked next confirms.
    Q_EMIT rank->comboBox()->activated(1);
    QTRY_VERIFY(f.asked("items").last().contains("sortBy=LINE_SALES"));
    QVERIFY(f.asked("items").last().contains("page=0"));
    QTRY_COMPARE(shown("analytics-items-paging"), QStringLiteral("25 items · Page 1 of 3"));
    QTRY_COMPARE(shown("analytics-item-change"), QStringLiteral("-2.5%"));

    // While the same page reloads its answer stays, and neither page button reacts.
    f.answerDelayMs = 400;
    // Started detached, so the test goes on and can watch the buttons during the 400 ms the answer
    // is out.
    runDetached(screen->model()->controller()->load(AnalyticsEndpoint::items, true), "test: reload");
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("analyticsProgress")));
    QTRY_VERIFY(button("analytics-next-page") && !button("analytics-next-page")->isEnabled());
    QVERIFY(!button("analytics-previous-page")->isEnabled());
    QTRY_VERIFY(button("analytics-next-page") && button("analytics-next-page")->isEnabled());
}

// Follows one item into the trend panel and back. The panel stays the same widget throughout; its
// title and its query are what change.
void AnalyticsScreenTest::exploreAndClearItem()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    // The lower window makes the page taller than its view, so that there is something to scroll
    // when the item is explored.
    AdvancedAnalyticsScreen *screen = host(1300, 700);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("analytics-page")));
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("analytics-tab-sales")), Qt::LeftButton);
    QAbstractButton *explore = nullptr;
    QTRY_VERIFY((explore = screen->findChild<QAbstractButton *>(QStringLiteral("analytics-explore-trend"))));
    QWidget *panel = screen->views()->catalogTrendPanel();
    QCOMPARE(panel->property("title").toString(), QStringLiteral("Catalog sales trend"));
    // Waits until nothing is loading, since an answer that arrives later could rebuild the rows
    // and move the page during the click.
    QTRY_VERIFY(!screen->model()->controller()->loading() && !screen->model()->catalogLoading());
    // Looked up again because the row holding the first button may have been replaced while the
    // page finished loading.
    explore = screen->findChild<QAbstractButton *>(QStringLiteral("analytics-explore-trend"));
    QTest::mouseClick(explore, Qt::LeftButton);
    QTRY_COMPARE(panel->property("title").toString(), QStringLiteral("Item trend · Biryani"));
    QTRY_VERIFY(f.asked("catalog-trend").last().contains("itemId=i-1"));
    // The trend panel is scrolled near the top of the page.
    QTRY_VERIFY(screen->scrollArea()->verticalScrollBar()->value() > 0);
    QAbstractButton *clear = nullptr;
    QTRY_VERIFY((clear = screen->findChild<QAbstractButton *>(QStringLiteral("analytics-clear-item"))));
    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_COMPARE(panel->property("title").toString(), QStringLiteral("Catalog sales trend"));
    QTRY_VERIFY(!screen->findChild<QAbstractButton *>(QStringLiteral("analytics-clear-item")));
}

// The two widths sit on either side of the limit: from 600 px the editor is a dialog, below that a
// bottom sheet.
void AnalyticsScreenTest::editorPlacement_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("600 wide") << 600 << true;
    QTest::newRow("599 wide") << 599 << false;
}

void AnalyticsScreenTest::editorPlacement()
{
    QFETCH(int, width);
    QFETCH(bool, dialog);
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    AdvancedAnalyticsScreen *screen = host(width);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("analytics-page")));
    // Waits for the first answer to fill in the period; before that there is no business calendar
    // for the picker to open on.
    QTRY_VERIFY(screen->model()->controller()->filter().fromDate());
    runDetached(screen->openFilters(), "test: filters");
    AnalyticsFilterEditor *editor = nullptr;
    QTRY_VERIFY((editor = m_window->findChild<AnalyticsFilterEditor *>()));
    // From here on `host` means this dialog and hides the member function of the same name.
    auto *host = m_window->findChild<AppDialog *>(QStringLiteral("analytics-filter-editor-host"));
    QVERIFY(host);
    // The bottom sheet is itself an AppDialog, so finding the host says nothing about its kind;
    // the cast tells the two apart.
    QCOMPARE(qobject_cast<AppBottomSheet *>(host) == nullptr, dialog);
    // The period picker opens on the business calendar; a chosen range shows on the button.
    std::optional<DateRangePickerRequest> asked;
    // Stands in for the real picker: it records the request and returns a range at once. It writes
    // to a local by reference, so it must not outlast the test; cleanup() removes it.
    setDateRangePickerOverride([&asked](QWidget *, DateRangePickerRequest request) -> QCoro::Task<std::optional<std::pair<QDate, QDate>>> {
        asked = request;
        co_return std::pair{QDate(2026, 3, 8), QDate(2026, 3, 15)};
    });
    QTest::mouseClick(editor->findChild<QAbstractButton *>(QStringLiteral("analytics-editor-period")), Qt::LeftButton);
    QTRY_VERIFY(asked);
    QCOMPARE(asked->lastDate, QDate(2026, 3, 15));
    QCOMPARE(asked->maxSize, std::optional<QSize>(QSize(700, 780)));
    QTRY_COMPARE(editor->findChild<QAbstractButton *>(QStringLiteral("analytics-editor-period"))->text(),
                 QStringLiteral("2026-03-08 – 2026-03-15"));
    // Closing keeps the question.
    QTest::mouseClick(editor->findChild<QAbstractButton *>(QStringLiteral("analytics-editor-close")), Qt::LeftButton);
    QTRY_VERIFY(!m_window->findChild<AnalyticsFilterEditor *>());
    // The range picked in the editor was only part of the draft. Closed without applying, the page
    // keeps the start date of its first answer.
    QCOMPARE(screen->model()->controller()->filter().fromDate(), std::optional<QString>(QStringLiteral("2026-02-14")));
}

// At the console's smallest window the filter dialog shows the whole form: "Apply filters" is
// in view without scrolling inside the dialog, also once an error line shows above it.
void AnalyticsScreenTest::editorFitsTheWindow()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    AdvancedAnalyticsScreen *screen = host(1100, 700);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("analytics-page")));
    runDetached(screen->openFilters(), "test: filters");
    AnalyticsFilterEditor *editor = nullptr;
    QTRY_VERIFY((editor = m_window->findChild<AnalyticsFilterEditor *>()) && editor->isVisible());
    // Gives the dialog's layout a moment to settle, because the geometry below is read once and
    // not polled.
    QTest::qWait(50);
    auto *scroll = editor->findChild<QScrollArea *>(QStringLiteral("analytics-editor-scroll"));
    QVERIFY(scroll);
    // A maximum of 0 means the form has nothing to scroll to.
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    auto *apply = editor->findChild<QWidget *>(QStringLiteral("analytics-apply-filters"));
    // Translates the button into viewport coordinates; its own position is relative to its parent
    // and would say nothing about being in view.
    const QRect shown(apply->mapTo(scroll->viewport(), QPoint(0, 0)), apply->size());
    QVERIFY2(scroll->viewport()->rect().contains(shown),
             qPrintable(QStringLiteral("dialog %1 px tall").arg(editor->height())));
    QVERIFY(m_window->rect().contains(QRect(editor->mapTo(m_window.get(), QPoint(0, 0)), editor->size())));
    QVERIFY(!saveScreenshot(m_window.get(), QStringLiteral("analytics/filters_1100x700")).isEmpty());
    // The currency's error line takes room of its own: the button stays whole below it.
    auto *currency = editor->findChild<QLineEdit *>(QStringLiteral("analytics-editor-currency"));
    currency->selectAll(); // the business currency is filled in once an answer has named it
    // Two letters, so the three-letter check refuses them and the error line appears.
    QTest::keyClicks(currency, QStringLiteral("PK"));
    QCOMPARE(currency->text(), QStringLiteral("PK"));
    QTest::mouseClick(apply, Qt::LeftButton);
    auto *message = editor->findChild<QLabel *>(QStringLiteral("analytics-editor-message"));
    QTRY_VERIFY(message->isVisible());
    QCOMPARE(message->text(), QStringLiteral("Enter a three-letter currency code, such as PKR."));
    // Checked once the form has its new height: the layout first squeezes it into the old one.
    const QWidget *form = scroll->widget();
    // True when the form is as tall as its content needs at this width, nothing scrolls and the
    // whole button is in view. The first condition matters because a squeezed form would meet the
    // other two.
    const auto applyWhole = [apply, scroll, form] {
        return form->height() >= form->heightForWidth(form->width()) && scroll->verticalScrollBar()->maximum() == 0
            && scroll->viewport()->rect().contains(QRect(apply->mapTo(scroll->viewport(), QPoint(0, 0)), apply->size()));
    };
    QTRY_VERIFY(applyWhole());
    QVERIFY(m_window->rect().contains(QRect(editor->mapTo(m_window.get(), QPoint(0, 0)), editor->size())));
    QTest::mouseClick(editor->findChild<QAbstractButton *>(QStringLiteral("analytics-editor-close")), Qt::LeftButton);
    QTRY_VERIFY(!m_window->findChild<AnalyticsFilterEditor *>());
}

// Scrolled a step at a time, the page inside the frame's rounded corners shows what a fresh
// render shows: no marks carried down its left edge.
void AnalyticsScreenTest::scrollingLeavesNoMarks()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    AdvancedAnalyticsScreen *screen = host(1300, 800);
    // The comparison needs real painting, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("analytics-page")));
    QTRY_VERIFY(!screen->model()->controller()->loading());
    // The page must have more than 400 px to scroll, the same figure that is passed to the helper
    // below.
    QTRY_VERIFY(screen->scrollArea()->verticalScrollBar()->maximum() > 400);
    const QRect stale = staleLeftEdgeAfterScrolling(m_window.get(), screen->scrollArea(), 7, 400);
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("stale pixels within ") + QDebug::toString(stale)));
}

// Saves screenshots of the overview and the sales tab at two window widths, then checks the width
// limits as plain functions.
void AnalyticsScreenTest::renders()
{
    ScreenFixture f(QStringLiteral("TENANT_OWNER"), kBranchA);
    for (const int width : {1400, 1100}) {
        // Each pass replaces the window, so widgets found in the previous pass are gone and are
        // looked up again.
        AdvancedAnalyticsScreen *screen = host(width, 1000);
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("analytics-page")));
        QTRY_VERIFY(!screen->model()->controller()->loading());
        auto *bar = screen->findChild<AnalyticsFiltersBar *>();
        // Polled because the bar takes its form only after it has been laid out. The expected
        // value is computed from the bar's own width, which may be less than the window's.
        QTRY_COMPARE(bar->wide(), AnalyticsFiltersBar::isWide(bar->width(), 1.0));
        QTest::qWait(300);
        QVERIFY(!saveScreenshot(m_window.get(), QStringLiteral("analytics/screen_%1").arg(width)).isEmpty());
        QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("analytics-tab-sales")), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QLabel *>(QStringLiteral("analytics-items-paging")));
        QTest::qWait(300);
        QVERIFY(!saveScreenshot(m_window.get(), QStringLiteral("analytics/screen_sales_%1").arg(width)).isEmpty());
    }
    // The second argument raises the width needed: 700 px is still wide at 1.2 but not at 1.25,
    // and at 1.0 a single pixel less is already too narrow.
    QVERIFY(AnalyticsFiltersBar::isWide(700, 1.2));
    QVERIFY(!AnalyticsFiltersBar::isWide(700, 1.25));
    QVERIFY(!AnalyticsFiltersBar::isWide(699, 1.0));
    // The number of bars changes at 400 px: 3 below it and 6 from there on.
    QCOMPARE(analyticsTrendSkeletonAxisBars(399), 3);
    QCOMPARE(analyticsTrendSkeletonAxisBars(400), 6);
}

// A new test class needs its own line here. The moc include at the end is required because these
// Q_OBJECT classes are declared in a source file; without it their meta-object code would not be
// linked in.
KORVELIN_TEST(AnalyticsScreenModelTest)
KORVELIN_TEST(AnalyticsEditorModelTest)
KORVELIN_TEST(AnalyticsScreenTest)
#include "analytics_screen_test.moc"
