/*
 * Tests the data export pages from the models up to rendered screens, against a fake back end and
 * a fake clock. A fixture signs a user in and loads branches and brands; a test then adds its own
 * replies, builds a model with a scripted UI, and checks the model's state together with the
 * requests that reached the back end. Time moves when a test advances the clock, so ticks,
 * timeouts and expiry need no real waiting. Work still runs through the event loop, so results are
 * awaited with QTRY checks. Replies must be registered before the model or screen asks for them.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "platform/app_lifecycle.h"
#include "platform/url_launcher.h"
#include "screen_models/data_exports/data_export_form_model.h"
#include "screen_models/data_exports/data_exports_model.h"
#include "screens/data_exports/data_exports_settings_card.h"
#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "screens/data_export_form.h"
#include "screens/data_exports_screen.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/data_export_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "screens/data_exports/data_export_ui.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QTest>

namespace {

const QByteArray kExports = "/api/v1/admin/exports";

// Leaves the object open until the last line so that `extra` can add members. `extra` is a bare
// fragment such as `"a":1,"b":2`, without braces or a leading comma. Nothing is escaped, so id and
// status must not contain quotes.
QByteArray exportJob(const QString &id, const QString &status, const QByteArray &extra = {})
{
    QByteArray json = QStringLiteral(R"({"id":"%1","status":"%2","dataset":"ORDERS","createdAt":"2023-12-31T10:00:00Z")").arg(id, status).toUtf8();
    if (!extra.isEmpty())
        json += ',' + extra;
    return json + '}';
}

// Builds a single page whose total equals the number of jobs given, so the list reads as complete.
// An empty list gives an empty array and a total of 0.
QByteArray historyOf(const QList<QByteArray> &jobs)
{
    return "{\"exports\":[" + QByteArrayList(jobs).join(',') + "],\"page\":0,\"size\":20,\"totalElements\":"
        + QByteArray::number(jobs.size()) + "}";
}

// Has no `maxDateRangeDays`; the test that needs the limit passes its own usage object.
const QByteArray kUsage = R"({"remainingRequests":4,"queuedJobs":1,"runningJobs":0,"settings":{"enabled":true,"retentionDays":7}})";
// The expiry on 5 January 2024 matters: expiredCompletedJobReloads moves the clock past it, and
// the other tests rely on the file still being available.
const QByteArray kCompleted = exportJob(QStringLiteral("done"), QStringLiteral("COMPLETED"),
                                        R"("expiresAt":"2024-01-05T00:00:00Z","downloadAvailable":true,"processedRows":1234,"sizeBytes":1536,"fileName":"orders-2023-12-31.zip","files":[{"name":"orders.csv","rows":1234,"sizeBytes":1400}],"pushStatus":"SENT")");

// The constructor's order counts: replies first, then the session, then the two loads, which are
// run to their end. Models built afterwards can therefore read branch and brand names at once. The
// role decides what the signed-in user may see or choose.
class ExportsFixture : public OrderServicesFixture
{
public:
    explicit ExportsFixture(const QString &role = QStringLiteral("TENANT_OWNER"))
    {
        backend.on("GET", "/api/v1/menu/branches/me",
                   FakeBackend::json(200, "{\"branches\":[{\"id\":\"" + kBranchA.toLatin1() + "\",\"name\":\"Gulberg\"},{\"id\":\"" + kBranchB.toLatin1() + "\",\"name\":\"Model Town\"}]}"));
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[{"id":"r-1","name":"Copper Pot"}]})"));
        backend.on("GET", kExports + "/usage", FakeBackend::json(200, kUsage));
        restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"));
        runTaskVoid(BranchService::instance().refreshBranches());
        runTask(RestaurantBrandService::instance().ensureLoaded());
        // The launcher is a process-wide pointer to a member of this fixture, so two fixtures must
        // not be alive at the same time.
        UrlLauncher::setInstance(&launcher);
        AppLifecycle::instance().resetForTesting();
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while
    // `launcher` still exists.
    ~ExportsFixture() { UrlLauncher::setInstance(nullptr); }
    int count(const QByteArray &method, const QByteArray &path) const { return backend.count(method, path); }
    DataExportService service;
    FakeUrlLauncher launcher;
};

// Pickers answer from a script.
class ScriptedFormUi : public DataExportFormUi
{
public:
    // The title is noted before the answer is given, so even a dismissed picker shows up in
    // `requests`.
    QCoro::Task<std::optional<QDate>> pickDay(DayRequest request) override
    {
        requests.append(request.title);
        co_return day;
    }
    // The suggested time is ignored; the answer comes from `time` alone.
    QCoro::Task<std::optional<QTime>> pickTime(QString title, QTime) override
    {
        requests.append(title);
        co_return time;
    }
    // Empty stands for a picker closed without a choice.
    std::optional<QDate> day;
    std::optional<QTime> time;
    QStringList requests;
};

// Stands in for the page around the model: tests set the answers beforehand and read afterwards
// what the model asked for. Setting `current` to false plays a page covered by another one.
class RecordingExportsUi : public DataExportsUi
{
public:
    bool isRouteCurrent() const override { return current; }
    // Notes whether the form was opened as a retry, then returns `formResult` at once. Left empty,
    // it stands for a form closed without a job.
    QCoro::Task<std::optional<DataExportJob>> openForm(DataExportFormModel::Inputs inputs) override
    {
        forms.append(inputs.retrying);
        co_return formResult;
    }
    QCoro::Task<bool> confirmCancel() override
    {
        ++confirmations;
        co_return confirm;
    }
    void showToast(const QString &text) override { toasts.append(text); }
    bool current = true;
    bool confirm = true;
    int confirmations = 0;
    QList<bool> forms;
    QStringList toasts;
    std::optional<DataExportJob> formResult;
};

// Comparing text rather than objects makes the order of members count as well as their values.
QString exportFiltersText(const bj::object &filters)
{
    return QString::fromUtf8(writeJson(filters));
}

QString utcText(const QDateTime &local)
{
    return LocalTime::toIso8601Utc(local);
}

} // namespace

// A private slot runs once per row of its `_data` partner, and each run builds a fresh fixture
// where it needs one.
class DataExportsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    // Runs after each row, also when a check failed and left the test early, so a forced form
    // factor or a paused state does not leak into the next one.
    void cleanup()
    {
        FormFactorRules::setForced(std::nullopt);
        AppLifecycle::instance().resetForTesting();
    }
    void kitArrangements_data();
    void kitArrangements();
    void formatters();
    void scopesByRole();
    void filtersSent_data();
    void filtersSent();
    void validationAndPickers();
    void timeoutTurnsRetryAndRetrySendsSameRequest();
    void refusalStaysEditable();
    void ticksPollOnlyPendingJobs();
    void coveredBackgroundAndResume();
    void expiredCompletedJobReloads();
    void cancelConfirmedOrDeclined();
    void downloadOpensBrowserOrFails();
    void anotherAccountStopsThePage();
    void storedRequestShowsItsJob_data();
    void storedRequestShowsItsJob();
    void formResultToldAsItIs_data();
    void formResultToldAsItIs();
    void cardOnlyForOwnersAndManagers();
    void cancelDialogFitsItsText();
    void render_data();
    void render();
};

// Pairs of widths one apart pin the limits: 760 for the row layout, 600 for the columns and 430
// for the card, with the limit itself counting as a row.
void DataExportsTest::kitArrangements_data()
{
    QTest::addColumn<int>("kind"); // 0 row layout, 1 columns, 2 settings card
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("row");
    QTest::newRow("row 759") << 0 << 759.0 << 1.0 << false;
    QTest::newRow("row 760") << 0 << 760.0 << 1.0 << true;
    // The limit grows with the text scale: at scale 2 the row layout needs 1520, so 1400 is too
    // narrow.
    QTest::newRow("row 1400 at 2") << 0 << 1400.0 << 2.0 << false;
    QTest::newRow("columns 599") << 1 << 599.0 << 1.0 << false;
    QTest::newRow("columns 600") << 1 << 600.0 << 1.0 << true;
    QTest::newRow("columns 1199 at 2") << 1 << 1199.0 << 2.0 << false;
    QTest::newRow("card 429") << 2 << 429.0 << 1.0 << false;
    QTest::newRow("card 430") << 2 << 430.0 << 1.0 << true;
    // 430 times 2 is exactly 860, so this row sits on the scaled limit and still counts.
    QTest::newRow("card 860 at 2") << 2 << 860.0 << 2.0 << true;
}

void DataExportsTest::kitArrangements()
{
    QFETCH(int, kind);
    QFETCH(double, width);
    QFETCH(double, scale);
    QFETCH(bool, row);
    if (kind == 0)
        QCOMPARE(DataExportRowLayout::isRow(width, scale), row);
    else if (kind == 1)
        QCOMPARE(DataExportColumns::isRow(width, scale), row);
    else
        QCOMPARE(DataExportsSettingsCard::isRow(width, scale), row);
    // The card's size classes and button heights.
    using Card = DataExportsSettingsCard;
    // A class begins at its limit: 719 is still narrow, while 720 is medium and 1120 wide.
    QCOMPARE(Card::sizeClassFor(719), Card::SizeClass::narrow);
    QCOMPARE(Card::sizeClassFor(720), Card::SizeClass::medium);
    QCOMPARE(Card::sizeClassFor(1120), Card::SizeClass::wide);
    QCOMPARE(Card::buttonHeight(Card::SizeClass::narrow, 2), 92.0);
    QCOMPARE(Card::buttonHeight(Card::SizeClass::wide, 0.9), 38.0);
    // The widget follows its own width.
    DataExportColumns columns(new QWidget, new QWidget);
    columns.resize(600, 100);
    columns.show();
    // Awaited because the arrangement may settle after `show()` has returned; 600 is the smallest
    // width that gives a row.
    QTRY_VERIFY(columns.isRowArrangement());
}

// Covers the usual values and the wrong ones. The formatters take pointers to JSON values, so a
// member that is missing arrives as null and must give the dash rather than crash.
void DataExportsTest::formatters()
{
    const bj::object values = obj(R"({"b":512,"k":1536,"k2":1075,"m":3670016,"t":"1024","names":["DINE_IN","TAKEAWAY"],"empty":[],"iso":"2024-03-05T10:07:00Z"})");
    // Sizes step by 1024: 1536 / 1024 is 1.5 KB, 1075 / 1024 is 1.0498 and shows as 1.0 KB, and
    // 3670016 / 1048576 is 3.5 MB. Below 1024 the bytes are shown whole.
    QCOMPARE(data_exports::bytes(values.if_contains("b")), QStringLiteral("512 B"));
    QCOMPARE(data_exports::bytes(values.if_contains("k")), QStringLiteral("1.5 KB"));
    QCOMPARE(data_exports::bytes(values.if_contains("k2")), QStringLiteral("1.0 KB"));
    QCOMPARE(data_exports::bytes(values.if_contains("m")), QStringLiteral("3.5 MB"));
    // Digits inside a string are not taken as a number.
    QCOMPARE(data_exports::bytes(values.if_contains("t")), QStringLiteral("—"));
    QCOMPARE(data_exports::bytes(nullptr), QStringLiteral("—"));
    QCOMPARE(data_exports::names(values.if_contains("names"), QStringLiteral("All")), QStringLiteral("Dine In · Takeaway"));
    // An empty list falls back to the given text, since no filter means nothing is excluded.
    QCOMPARE(data_exports::names(values.if_contains("empty"), QStringLiteral("All")), QStringLiteral("All"));
    // 10:07 UTC is expected as 3:07 PM, so the local time in use must be five hours ahead of UTC.
    QCOMPARE(data_exports::date(values.if_contains("iso")), QStringLiteral("5 Mar 2024, 3:07 PM"));
    QCOMPARE(data_exports::date(values.if_contains("b")), QStringLiteral("—"));
    QCOMPARE(data_exports::rowsText(1), QStringLiteral("1 row"));
    QCOMPARE(data_exports::rowsText(1234), QStringLiteral("1,234 rows"));
    // Needed from here on: a job holds ids, and `scopeLabel` finds the names in the branch and
    // brand lists that the fixture loads.
    ExportsFixture f;
    QCOMPARE(data_exports::scopeLabel(DataExportJob(obj(R"({"scope":{"allTenant":true}})"))), QStringLiteral("All business data"));
    QCOMPARE(data_exports::scopeLabel(DataExportJob(obj(("{\"scope\":{\"branchIds\":[\"" + kBranchB.toLatin1() + "\"]}}")))),
             QStringLiteral("Model Town"));
    QCOMPARE(data_exports::scopeLabel(DataExportJob(obj(R"({"scope":{"brandIds":["r-1"]}})"))), QStringLiteral("Copper Pot"));
    // An id that is not in the loaded lists cannot be named, so the label falls back to counts.
    QCOMPARE(data_exports::scopeLabel(DataExportJob(obj(R"({"scope":{"branchIds":["gone"]}})"))), QStringLiteral("1 branches · 0 brands"));
}

// Each role has its own block so that the first fixture is gone before the second signs in. An
// owner is offered the whole business, brands and branches; a branch manager gets the assigned
// branches and no brand.
void DataExportsTest::scopesByRole()
{
    {
        ExportsFixture f;
        ScriptedFormUi ui;
        DataExportFormModel model({.service = &f.service}, &ui);
        QStringList labels;
        for (const auto &scope : model.scopes())
            labels.append(scope.second);
        QCOMPARE(labels, (QStringList{"All business data", "Brand · Copper Pot", "Branch · Gulberg", "Branch · Model Town"}));
    }
    {
        ExportsFixture f(QStringLiteral("BRANCH_MANAGER"));
        ScriptedFormUi ui;
        DataExportFormModel model({.service = &f.service}, &ui);
        QStringList labels;
        for (const auto &scope : model.scopes())
            labels.append(scope.second);
        QCOMPARE(labels, (QStringList{"All my assigned branches", "Branch · Gulberg", "Branch · Model Town"}));
    }
}

// `setup` picks the steps taken in filtersSent, and `expected` is the exact JSON text the form
// must produce after them.
void DataExportsTest::filtersSent_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("expected");
    // One minute before the start of 2024 in UTC, so the 30-day range runs from 23:59 on 1
    // December to 23:59 on 31 December 2023.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() - 60000, Qt::UTC);
    const QString to = utcText(now);
    const QString from = utcText(now.addDays(-30));
    QTest::newRow("fresh") << 0 << R"({"dataset":"MENU","includeInactive":true})";
    // The test ticks DINE_IN before DELIVERY, yet the filters list DELIVERY first: the order of
    // ticking must not show in the request.
    QTest::newRow("orders of a branch") << 1
                                        << QStringLiteral(R"({"dataset":"ORDERS","branchIds":["%1"],"from":"%2","to":"%3","orderTypes":["DELIVERY","DINE_IN"]})")
                                               .arg(kBranchA, from, to);
    // Dates chosen for orders must be left out once the dataset is the menu, which has
    // `includeInactive` instead.
    QTest::newRow("menu hides dates") << 2 << R"({"dataset":"MENU","includeInactive":false})";
    QTest::newRow("earlier job's scope") << 3 << R"({"dataset":"CUSTOMERS","branchIds":["b-1","b-2"],"statuses":["DELIVERED"]})";
}

void DataExportsTest::filtersSent()
{
    QFETCH(int, setup);
    QFETCH(QString, expected);
    ExportsFixture f;
    ScriptedFormUi ui;
    DataExportFormModel::Inputs inputs{.service = &f.service};
    // The filters must be in place before the model is built, as they are handed over in its
    // constructor.
    if (setup == 3)
        inputs.initialFilters = obj(R"({"dataset":"CUSTOMERS","branchIds":["b-1","b-2"],"statuses":["DELIVERED"]})");
    DataExportFormModel model(inputs, &ui);
    if (setup == 1) {
        model.setDataset(QStringLiteral("ORDERS"));
        // A scope is chosen by a key made of its kind and id.
        model.setScope(QStringLiteral("branch:") + kBranchA);
        model.applyQuickRange(30);
        model.toggleOrderType(QStringLiteral("DINE_IN"));
        model.toggleOrderType(QStringLiteral("DELIVERY"));
    } else if (setup == 2) {
        model.setDataset(QStringLiteral("ORDERS"));
        model.applyQuickRange(7);
        model.setDataset(QStringLiteral("MENU"));
        model.setIncludeInactive(false);
        // The range is still held by the model; it is left out of the filters and not erased, so
        // hiding and forgetting stay two different things.
        QVERIFY(model.from().has_value());
    } else if (setup == 3) {
        // Two branches together match none of the single-branch choices, so the earlier job's
        // scope gets an entry of its own at the end of the list, and that entry is selected.
        QCOMPARE(model.scope(), QStringLiteral("original"));
        QCOMPARE(model.scopes().last().second, QStringLiteral("Same selected scope as this export"));
    }
    QCOMPARE(exportFiltersText(model.filters()), expected);
}

void DataExportsTest::validationAndPickers()
{
    ExportsFixture f;
    ScriptedFormUi ui;
    DataExportFormModel model({.service = &f.service, .usage = DataExportUsage(obj(R"({"settings":{"maxDateRangeDays":5}})"))}, &ui);
    // With 5 days allowed no quick range is offered; the 7 and 30 days used in filtersSent would
    // both exceed it.
    QCOMPARE(model.quickRanges(), QList<int>{});
    QVERIFY(model.caption().endsWith(QStringLiteral("Up to 5 days per export")));
    model.setDataset(QStringLiteral("ORDERS"));
    // Today (local) at a later hour than now is in the future.
    const QDateTime now = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    // pickBound asks for the day first and then the time; `true` sets the start and `false` the
    // end, as the recorded titles show.
    ui.day = now.date().addDays(-1);
    ui.time = QTime(10, 0);
    runTaskVoid(model.pickBound(true));
    ui.day = now.date();
    ui.time = QTime(23, 0);
    runTaskVoid(model.pickBound(false));
    QCOMPARE(ui.requests, (QStringList{"Start date", "Start time", "End date", "End time"}));
    // Picking accepts the future end time as it is. The refusal comes on submit, where both bounds
    // are known.
    QCOMPARE(model.to(), std::optional<QDateTime>(QDateTime(now.date(), QTime(23, 0), Qt::LocalTime)));
    const std::optional<DataExportJob> job = runTask(model.submit());
    QVERIFY(!job);
    QCOMPARE(model.error().value_or(QString()), QStringLiteral("End time cannot be in the future."));
    // The check happens before sending, so nothing may have reached the back end.
    QCOMPARE(f.count("POST", kExports), 0);
    // A dismissed day picker changes nothing.
    ui.day.reset();
    runTaskVoid(model.pickBound(true));
    // Still yesterday at 10:00: with no day chosen, the earlier start is kept whole, time
    // included.
    QCOMPARE(model.from(), std::optional<QDateTime>(QDateTime(now.date().addDays(-1), QTime(10, 0), Qt::LocalTime)));
}

// A timeout leaves open whether the back end received the request. The form therefore locks its
// choices and offers to send the very same request again, which lets the back end answer with the
// job it may already have made.
void DataExportsTest::timeoutTurnsRetryAndRetrySendsSameRequest()
{
    ExportsFixture f;
    FakeBackend::Reply stall;
    stall.stall = true;
    // The first POST gets no answer and the second is accepted.
    f.backend.onSequence("POST", kExports, {stall, FakeBackend::json(202, exportJob(QStringLiteral("j1"), QStringLiteral("QUEUED")))});
    ScriptedFormUi ui;
    int attempts = 0;
    DataExportFormModel model({.service = &f.service, .onAttemptFinished = [&attempts] { ++attempts; }}, &ui);
    // Holds the submit while it is under way, so the test can look at the model and move the clock
    // before it ends.
    service_test::Running<std::optional<DataExportJob>> first(model.submit());
    // The fixture's two loads and this POST make three requests.
    QVERIFY(f.backend.waitForRequests(3));
    QTRY_COMPARE(f.count("POST", kExports), 1);
    QVERIFY(model.isSubmitting());
    // Takes the fake clock past the request's timeout without waiting in real time.
    f.clock.advance(std::chrono::seconds(31));
    QTRY_VERIFY(first.done());
    QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("The connection timed out. Retry to check the same request.")));
    QVERIFY(model.isRetrying());
    QVERIFY(!model.isEditable());
    // The callback counts attempts that ended, failed ones included.
    QCOMPARE(attempts, 1);
    // Retry resends the stored body without checking the choices again.
    model.setDataset(QStringLiteral("ORDERS"));
    // The change to ORDERS is ignored while a retry is due, so the dataset is still the one that
    // was sent.
    QCOMPARE(model.dataset(), QStringLiteral("MENU"));
    const std::optional<DataExportJob> job = runTask(model.submit());
    QVERIFY(job);
    QCOMPARE(job->id(), QStringLiteral("j1"));
    QCOMPARE(attempts, 2);
    QList<QByteArray> bodies;
    for (const auto &request : f.backend.requests()) {
        if (request.method == "POST" && request.path == kExports)
            bodies.append(request.body);
    }
    QCOMPARE(bodies.size(), 2);
    // Equality of the whole body also covers any request id in it; a new id would make the retry a
    // second export.
    QCOMPARE(bodies.first(), bodies.last());
}

// The counterpart to the timeout: a 409 is a definite answer, so there is nothing to repeat and
// the user may change the choices. The shown error carries the status in front of the back end's
// message.
void DataExportsTest::refusalStaysEditable()
{
    ExportsFixture f;
    f.backend.on("POST", kExports, FakeBackend::json(409, R"({"message":"An export is already running."})"));
    ScriptedFormUi ui;
    DataExportFormModel model({.service = &f.service}, &ui);
    QVERIFY(!runTask(model.submit()));
    QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("[409] An export is already running.")));
    QVERIFY(!model.isRetrying());
    QVERIFY(model.isEditable());
}

// A tick asks for each unfinished job by itself instead of loading the history again. The answers
// are merged into the list, and the allowance is read again once a job has ended.
void DataExportsTest::ticksPollOnlyPendingJobs()
{
    ExportsFixture f;
    f.backend.on("GET", kExports, FakeBackend::json(200, historyOf({exportJob("run", "RUNNING"), kCompleted})));
    // The first poll finds the job still running and the second finds it completed.
    f.backend.onSequence("GET", kExports + "/run",
                         {FakeBackend::json(200, exportJob("run", "RUNNING")),
                          FakeBackend::json(200, exportJob("run", "COMPLETED", R"("expiresAt":"2024-01-06T00:00:00Z","downloadAvailable":true)"))});
    RecordingExportsUi ui;
    DataExportsModel model(&ui, &f.service);
    model.start();
    QTRY_VERIFY(model.history().has_value());
    // The history can arrive while other parts of the load are still under way, so both conditions
    // are awaited before the clock moves.
    QTRY_VERIFY(!model.isLoading());
    QCOMPARE(model.pendingJobs().size(), 1);
    // The page load reads the usage too, so later checks count from this number and not from zero.
    const int usageReads = f.count("GET", kExports + "/usage");
    f.clock.advance(DataExportsModel::tickInterval);
    QTRY_COMPARE(f.count("GET", kExports + "/run"), 1);
    QTRY_VERIFY(!model.isLoading());
    QCOMPARE(f.count("GET", kExports + "/done"), 0);
    // Still running: the allowance is not read again.
    QCOMPARE(f.count("GET", kExports + "/usage"), usageReads);
    f.clock.advance(DataExportsModel::tickInterval);
    QTRY_COMPARE(f.count("GET", kExports + "/run"), 2);
    // The job has ended, which may change the allowance, so one more read is due.
    QTRY_COMPARE(f.count("GET", kExports + "/usage"), usageReads + 1);
    QTRY_VERIFY(model.pendingJobs().isEmpty());
    QCOMPARE(model.recentJobs().size(), 2);
    // Still the one read from the page load: the finished job moved between the lists without a
    // reload.
    QCOMPARE(f.count("GET", kExports), 1);
}

// Two ticks must pass without a poll, one with the page covered and one with the application in
// the background. Coming back then loads the history anew, as it may be out of date by then.
void DataExportsTest::coveredBackgroundAndResume()
{
    ExportsFixture f;
    f.backend.on("GET", kExports, FakeBackend::json(200, historyOf({exportJob("run", "RUNNING")})));
    f.backend.on("GET", kExports + "/run", FakeBackend::json(200, exportJob("run", "RUNNING")));
    RecordingExportsUi ui;
    DataExportsModel model(&ui, &f.service);
    model.start();
    QTRY_VERIFY(model.history().has_value());
    QTRY_VERIFY(!model.isLoading());
    ui.current = false;
    f.clock.advance(DataExportsModel::tickInterval);
    ui.current = true;
    AppLifecycle::instance().setState(AppLifecycle::State::paused);
    f.clock.advance(DataExportsModel::tickInterval);
    // A request that should not happen cannot be awaited, so the event loop gets 50 ms in which a
    // stray one would show up.
    QTest::qWait(50);
    QCOMPARE(f.count("GET", kExports + "/run"), 0);
    // A mere focus loss still counts as the foreground; coming back from the background reloads.
    AppLifecycle::instance().setState(AppLifecycle::State::resumed);
    QTRY_COMPARE(f.count("GET", kExports), 2);
    // The reload has to finish before the next tick, so that the poll counted below belongs to
    // that tick.
    QTRY_VERIFY(!model.isLoading());
    AppLifecycle::instance().setState(AppLifecycle::State::inactive);
    f.clock.advance(DataExportsModel::tickInterval);
    QTRY_COMPARE(f.count("GET", kExports + "/run"), 1);
}

// A completed job is not polled, but its file has an end date. The first tick falls before that
// date and must do nothing.
void DataExportsTest::expiredCompletedJobReloads()
{
    ExportsFixture f;
    f.backend.on("GET", kExports, FakeBackend::json(200, historyOf({kCompleted})));
    RecordingExportsUi ui;
    DataExportsModel model(&ui, &f.service);
    model.start();
    QTRY_VERIFY(model.history().has_value());
    QTRY_VERIFY(!model.isLoading());
    f.clock.advance(DataExportsModel::tickInterval);
    QTest::qWait(50);
    QCOMPARE(f.count("GET", kExports), 1);
    // The file's expiry passes: the next tick reloads.
    f.clock.setNow(QDateTime(QDate(2024, 1, 6), QTime(0, 0), Qt::UTC));
    // Empty at once, before any request: the list is judged against the clock when it is read, so
    // an expired file is not offered while the reload is pending.
    QVERIFY(model.recentJobs().isEmpty());
    f.clock.advance(DataExportsModel::tickInterval);
    QTRY_COMPARE(f.count("GET", kExports), 2);
}

// Walks the same job through a declined and then a confirmed cancellation. `action` takes `false`
// for cancel and `true` for download.
void DataExportsTest::cancelConfirmedOrDeclined()
{
    ExportsFixture f;
    f.backend.on("GET", kExports, FakeBackend::json(200, historyOf({exportJob("run", "RUNNING")})));
    f.backend.on("POST", kExports + "/run/cancel", FakeBackend::json(200, exportJob("run", "CANCELLED")));
    // Any later read of the job must agree with the cancellation, or the job would seem to be
    // running again.
    f.backend.on("GET", kExports + "/run", FakeBackend::json(200, exportJob("run", "CANCELLED")));
    RecordingExportsUi ui;
    DataExportsModel model(&ui, &f.service);
    model.start();
    QTRY_VERIFY(model.history().has_value());
    QTRY_VERIFY(!model.isLoading());
    // Kept as a copy, because the model's lists change during the calls below.
    const DataExportJob job = model.pendingJobs().first();
    ui.confirm = false;
    runTaskVoid(model.action(job, false));
    QCOMPARE(ui.confirmations, 1);
    // The question was asked once, and declining it must send nothing.
    QCOMPARE(f.count("POST", kExports + "/run/cancel"), 0);
    ui.confirm = true;
    runTaskVoid(model.action(job, false));
    QCOMPARE(f.count("POST", kExports + "/run/cancel"), 1);
    // A cancelled job leaves the pending ones and is listed as unfinished, without an error and no
    // longer marked busy.
    QCOMPARE(model.unfinishedJobs().size(), 1);
    QCOMPARE(model.unfinishedJobs().first().statusLabel(), QStringLiteral("Cancelled"));
    QVERIFY(!model.isBusy(QStringLiteral("run")));
    QVERIFY(!model.error());
}

void DataExportsTest::downloadOpensBrowserOrFails()
{
    ExportsFixture f;
    f.backend.on("GET", kExports, FakeBackend::json(200, historyOf({kCompleted})));
    f.backend.on("GET", kExports + "/done", FakeBackend::json(200, kCompleted));
    // The slashes are escaped as JSON allows, so the address must be decoded before it is opened.
    f.backend.on("POST", kExports + "/done/download-link",
                 FakeBackend::json(200, R"({"url":"https:\/\/files.example/e/done.zip?sig=a","expiresAt":"2024-01-01T00:10:00Z"})"));
    RecordingExportsUi ui;
    DataExportsModel model(&ui, &f.service);
    model.start();
    QTRY_VERIFY(model.history().has_value());
    QTRY_VERIFY(!model.isLoading());
    const DataExportJob job = model.recentJobs().first();
    runTaskVoid(model.action(job, true));
    // The query has to arrive intact, since the link depends on it.
    QCOMPARE(f.launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://files.example/e/done.zip?sig=a"))});
    QVERIFY(!model.error());
    // From here the launcher refuses the link, although the back end still supplies one. That has
    // to end in an error the user can see, and the job must not stay busy, or it could not be
    // tried again.
    f.launcher.refuseScheme(QStringLiteral("https"));
    runTaskVoid(model.action(job, true));
    QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("Exception: Could not open the download. Please try again.")));
    QVERIFY(!model.isBusy(QStringLiteral("done")));
}

// The second user has the same role and the same tenant, so the user id alone tells them apart. A
// page opened for one account must not go on polling for another.
void DataExportsTest::anotherAccountStopsThePage()
{
    ExportsFixture f;
    f.backend.on("GET", kExports, FakeBackend::json(200, historyOf({exportJob("run", "RUNNING")})));
    RecordingExportsUi ui;
    DataExportsModel model(&ui, &f.service);
    model.start();
    QTRY_VERIFY(model.history().has_value());
    QTRY_VERIFY(!model.isLoading());
    QVERIFY(model.isAllowed());
    AdminSession::instance().resetForTesting();
    f.restoreSession(QStringLiteral("u-2"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    QVERIFY(!model.isAllowed());
    f.clock.advance(DataExportsModel::tickInterval);
    QTest::qWait(50);
    QCOMPARE(f.count("GET", kExports + "/run"), 0);
}

// A request stored because its answer was lost (the application was closed mid-submit): the
// page sends it again on load and shows what the back end answers for it, not a retry offer.
void DataExportsTest::storedRequestShowsItsJob_data()
{
    // `stillStored` tells whether the request must remain saved afterwards, and `focus` is the
    // status of the job to be shown, empty if there is none.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("stillStored");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("focus");
    // clang-format off
    QTest::newRow("job long done") << 202 << kCompleted << false << "" << "COMPLETED";
    // Has the same id as the completed job in the history, so the two reports about one job have
    // to be brought together.
    QTest::newRow("job still running") << 202 << exportJob("done", "RUNNING") << false << "" << "RUNNING";
    // A 503 does not settle the request, so it is kept and may be sent again; the 429 below is a
    // refusal, and repeating it on its own would serve nothing.
    QTest::newRow("back end failing: kept for a retry") << 503 << QByteArray(R"({"message":"Busy"})") << true << "[503] Busy" << "";
    QTest::newRow("refused: forgotten") << 429 << QByteArray(R"({"message":"Daily limit reached."})") << false
                                        << "[429] Daily limit reached." << "";
    // clang-format on
}

void DataExportsTest::storedRequestShowsItsJob()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, stillStored);
    QFETCH(QString, error);
    QFETCH(QString, focus);
    ExportsFixture f;
    const QString stored = QStringLiteral(R"({"dataset":"ORDERS","requestId":"0b5e2c1a-7d3f-4e6a-9b8c-1d2e3f4a5b6c"})");
    // Has to be stored before `start()`, which is when the model looks for it.
    f.prefs.seed(f.service.pendingKey(), stored);
    f.backend.on("GET", kExports, FakeBackend::json(200, historyOf({kCompleted})));
    f.backend.on("POST", kExports, FakeBackend::json(status, answer));
    RecordingExportsUi ui;
    DataExportsModel model(&ui, &f.service);
    model.start();
    QTRY_VERIFY(model.history().has_value());
    QTRY_VERIFY(!model.isLoading());
    QList<QByteArray> bodies;
    for (const auto &request : f.backend.requests()) {
        if (request.method == "POST" && request.path == kExports)
            bodies.append(request.body);
    }
    // Sent exactly once and byte for byte as stored, so the request id is the one the back end may
    // already know.
    QCOMPARE(bodies, QList<QByteArray>{stored.toUtf8()});
    QCOMPARE(model.pendingRequest().has_value(), stillStored);
    // Holds in every row: even a request kept for a retry does not block the page.
    QCOMPARE(model.canRequest(), true);
    QCOMPARE(model.error().value_or(QString()), error);
    QCOMPARE(model.focusJob() ? model.focusJob()->status() : QString(), focus);
    if (!focus.isEmpty()) {
        // One job, listed once, where its state puts it.
        QCOMPARE(model.jobs().size(), 1);
        // The status in the POST's answer decides the list. With RUNNING the job counts as
        // pending, although the history calls the same id completed.
        QCOMPARE(model.recentJobs().size(), focus == u"COMPLETED" ? 1 : 0);
        QCOMPARE(model.pendingJobs().size(), focus == u"COMPLETED" ? 0 : 1);
    }
    QVERIFY(ui.toasts.isEmpty());
}

// "Retry request" answers with the job the first attempt made, which may already be done.
void DataExportsTest::formResultToldAsItIs_data()
{
    // The message has to follow the state of the returned job, since calling a finished or failed
    // export "started" would mislead the user.
    QTest::addColumn<QByteArray>("job");
    QTest::addColumn<QString>("toast");
    QTest::newRow("new job") << exportJob("j1", "QUEUED") << "Export started. You can leave this page while it is prepared.";
    QTest::newRow("done before the retry") << kCompleted << "This export is already ready to download.";
    QTest::newRow("failed before the retry") << exportJob("j2", "FAILED") << "This export request already ended: Failed.";
}

void DataExportsTest::formResultToldAsItIs()
{
    QFETCH(QByteArray, job);
    QFETCH(QString, toast);
    ExportsFixture f;
    // An empty history, so the job comes from the form alone.
    f.backend.on("GET", kExports, FakeBackend::json(200, historyOf({})));
    RecordingExportsUi ui;
    // Set before `create`, which opens the form and gets this job back at once.
    ui.formResult = DataExportJob(obj(job));
    DataExportsModel model(&ui, &f.service);
    model.start();
    QTRY_VERIFY(model.usage().has_value());
    QTRY_VERIFY(!model.isLoading());
    runTaskVoid(model.create(std::nullopt));
    QCOMPARE(ui.toasts, QStringList{toast});
}

// A role without access must not see the card, and the card has to follow a change of session
// while it stays on the page.
void DataExportsTest::cardOnlyForOwnersAndManagers()
{
    ExportsFixture f(QStringLiteral("DISPATCHER"));
    QWidget holder;
    auto *column = new QVBoxLayout(&holder);
    auto *card = new DataExportsSettingsCard;
    // The layout makes `holder` the card's parent, so the card is deleted with it.
    column->addWidget(card);
    holder.show();
    // `holder` is already shown, so a false here means that the card hid itself; a child of a
    // hidden window would report false in any case.
    QVERIFY(!card->isVisible());
    // A manager signing in on the same page brings it back.
    AdminSession::instance().resetForTesting();
    f.restoreSession(QStringLiteral("u-2"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"));
    // The card reacts to the new session without being built again, possibly after a turn of the
    // event loop.
    QTRY_VERIFY(card->isVisible());
}

// The confirmation has a heading and buttons only: nothing between them.
void DataExportsTest::cancelDialogFitsItsText()
{
    ExportsFixture f;
    f.backend.on("GET", kExports, FakeBackend::json(200, historyOf({exportJob("run", "RUNNING")})));
    QWidget window;
    window.resize(1200, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(QRect(QPoint(0, 0), window.size()));
    auto *page = new DataExportsScreen;
    navigator->push(page);
    window.show();
    QAbstractButton *cancel = nullptr;
    // The assignment sits inside the condition because QTRY evaluates it again and again: the
    // button appears once the history has loaded and may be disabled at first.
    QTRY_VERIFY((cancel = page->findChild<QAbstractButton *>(QStringLiteral("data-export-cancel"))) && cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    AppDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<AppDialog *>(QStringLiteral("data-export-cancel-dialog"))) && dialog->isVisible());
    auto *heading = dialog->findChild<QWidget *>(QStringLiteral("onboarding-form-heading"));
    auto *footer = dialog->findChild<QWidget *>(QStringLiteral("onboarding-form-footer"));
    QVERIFY(heading && footer && heading->isVisible());
    // Both positions are mapped into the dialog, as the two widgets may have different parents.
    // The footer's top must equal the heading's bottom, so not even spacing may remain between
    // them.
    QTRY_COMPARE(footer->mapTo(dialog, QPoint(0, 0)).y(), heading->mapTo(dialog, QPoint(0, heading->height())).y());
    QVERIFY(!saveScreenshot(&window, QStringLiteral("data_exports/cancel-dialog")).isEmpty());
    // Closes the dialog so that the waiting cancellation ends while the page still exists.
    dialog->reject();
}

// The forced form factor and the size go together, so each arrangement is drawn at a width that
// suits it.
void DataExportsTest::render_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QSize>("size");
    QTest::newRow("desktop") << int(FormFactor::desktop) << QSize(1400, 1200);
    QTest::newRow("phone") << int(FormFactor::phone) << QSize(430, 1600);
}

void DataExportsTest::render()
{
    QFETCH(int, form);
    QFETCH(QSize, size);
    ExportsFixture f;
    f.backend.on("GET", kExports,
                 FakeBackend::json(200, historyOf({exportJob("run", "QUEUED"), exportJob("fail", "FAILED", R"("errorMessage":"Too many rows.","errorCode":"ROW_LIMIT_EXCEEDED")"), kCompleted})));
    // Set before the screen is built, so that it is laid out for this form factor from the start;
    // `cleanup` takes it back.
    FormFactorRules::setForced(FormFactor(form));
    DataExportsScreen screen;
    screen.resize(size);
    screen.show();
    QTRY_VERIFY(screen.model()->history().has_value());
    QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("export-row-done")));
    screen.model()->toggleDetails(QStringLiteral("done"));
    QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("data-export-details")));
    // Gives the layout a moment to settle before the picture is taken.
    QTest::qWait(30);
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("data_exports/%1").arg(QTest::currentDataTag())).isEmpty());

    DataExportsSettingsCard card;
    // Leaves 1360 on the desktop, in the wide class, and 390 on the phone, which is narrow and
    // below the card's 430 limit for a row.
    card.resize(size.width() - 40, 120);
    card.show();
    QVERIFY(card.isVisible());
    QVERIFY(!saveScreenshot(&card, QStringLiteral("data_exports/card-%1").arg(QTest::currentDataTag())).isEmpty());

    // The request form over the page, on the orders dataset.
    QWidget window;
    window.resize(size);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(QRect(QPoint(0, 0), size));
    auto *page = new DataExportsScreen;
    navigator->push(page);
    window.show();
    QTRY_VERIFY(page->model()->usage().has_value());
    // `create` does not finish until the form is closed, so it runs detached; waiting for it here
    // would block the steps that fill in and close the form.
    runDetached(page->model()->create(std::nullopt), "test");
    QTRY_VERIFY(window.findChild<DataExportForm *>());
    auto *dialog = window.findChild<DataExportForm *>();
    // Orders bring in the date and status choices, which the menu dataset does not use, so the
    // picture shows the fuller form.
    dialog->model()->setDataset(QStringLiteral("ORDERS"));
    dialog->model()->applyQuickRange(30);
    dialog->model()->toggleStatus(QStringLiteral("DELIVERED"));
    QTest::qWait(60);
    QVERIFY(!saveScreenshot(&window, QStringLiteral("data_exports/form-%1").arg(QTest::currentDataTag())).isEmpty());
    // Ends the detached `create` before the window and its page are destroyed.
    dialog->reject();
}

KORVELIN_TEST(DataExportsTest)
#include "data_exports_test.moc"
