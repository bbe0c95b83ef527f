/*
 * Drives the rider form page through real key presses and clicks in a shown window, with a fake
 * backend behind it. Opening the page returns a task that ends with the saved rider, or with
 * nothing when the user leaves; the tests hold that task while they use the page and wait for it
 * last. The checks cover what is typed, shown, locked and sent, and how the layout behaves. One
 * test goes through the delivery management screen instead, to see its list reload after a rider
 * is added. Settings shared by the whole process are set up and undone around each test.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/deliveries/delivery_management_model.h"
#include "screens/deliveries/rider_form_page.h"
#include "screens/delivery_management_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_toast.h"
#include "widgets/delivery_skeleton.h"

#include <atomic>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

using Field = RiderFormModel::Field;

// This record carries its id as riderId, yet the edit must still be sent to .../riders/rd-7. It
// has no vehicle number, so typing one later is a real change.
const QByteArray kFormPageRider = R"({"riderId":"rd-7","fullName":"Ali Raza","phone":"12","username":"Ali.R",)"
                                  R"("vehicleType":"Bike","fixedCommissionMinor":250,"branchIds":["b1"]})";

// A window with a navigator and a first page under the form.
struct RiderFormPageWindow {
    // No layout manages the navigator, so it gets the window's size by hand. The base widget is
    // pushed first, because the form is opened from it and needs a page to lie over.
    explicit RiderFormPageWindow(QSize size)
    {
        window.resize(size);
        navigator = new AppNavigator(&window);
        navigator->setGeometry(QRect(QPoint(0, 0), size));
        base = new QWidget;
        navigator->push(base);
        window.show();
        AppNav::resetForTesting();
    }

    // Searches again on each call and gives null while no page exists, so callers poll it and test
    // for null before use.
    RiderFormPage *page() const { return window.findChild<RiderFormPage *>(); }

    QWidget window;
    AppNavigator *navigator = nullptr;
    QWidget *base = nullptr;
};

// Answers both quota requests with a limit of 5, so "used" below 5 leaves room and 5 closes
// creating.
void riderFormPageQuota(RidersFixture &f, int used)
{
    f.backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"tenantId":"t-1","maxRiders":5})"));
    f.backend.on("GET", "/api/v1/admin/onboarding-usage",
                 FakeBackend::json(200, "{\"riders\":" + QByteArray::number(used) + "}"));
}

// Gives an empty string while no toast is up, so a polling comparison can keep calling it until
// the message appears.
QString riderFormPageToast()
{
    AppToastView *toast = AppToast::current();
    return toast ? toast->message() : QString();
}

} // namespace

class RiderFormPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void createOverTheFormGivesTheSavedRider();
    void layoutFollowsTheWidth_data();
    void layoutFollowsTheWidth();
    void editAcceptsStoredValuesAndSendsOnlyChanges();
    void savingLocksThePage();
    void ridersTabAddsARiderAndReloads();
    void errorsKeepTheFieldsInPlace_data();
    void errorsKeepTheFieldsInPlace();

private:
    // Rebuilt for each test run, so replies and recorded requests do not carry over between tests
    // or data rows.
    std::unique_ptr<RidersFixture> m_f;
};

// Qt Test calls this before each test function and each data row. With animations off, pages reach
// their final place without a transition, which the position checks and screenshots depend on.
void RiderFormPageTest::init()
{
    m_f = std::make_unique<RidersFixture>();
    AppMotion::setAnimationsEnabled(false);
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
}

// These settings are static and outlive a test. A forced form factor left behind would reach
// errorsKeepTheFieldsInPlace(), which sets none of its own.
void RiderFormPageTest::cleanup()
{
    FormFactorRules::setForced(std::nullopt);
    AppMotion::setAnimationsEnabled(true);
    AppNav::resetForTesting();
    m_f.reset();
}

void RiderFormPageTest::createOverTheFormGivesTheSavedRider()
{
    riderFormPageQuota(*m_f, 2);
    m_f->backend.on("POST", "/api/v1/admin/riders",
                    FakeBackend::json(201, R"({"id":"rd-9","fullName":"Bilal Khan","username":"bilal.k"})"));
    FormFactorRules::setForced(FormFactor::desktop);
    RiderFormPageWindow w(QSize(1280, 860));
    // The task is kept, not awaited, because the page has to be operated while it is open. It is
    // waited for after the click on the primary button.
    auto opening = RiderFormPage::open(w.base, std::nullopt, kBranchA);
    QTRY_VERIFY(w.page() && w.page()->isVisible());
    RiderFormPage *page = w.page();
    auto *primary = page->findChild<AdminEditorActionBar *>(QStringLiteral("rider-form-actions"))->primaryButton();
    // Nothing can be created before the quota answered.
    QTRY_COMPARE(page->findChild<QLabel *>(QStringLiteral("rider-quota-text"))->text(),
                 QStringLiteral("Shared riders: 2 / 5"));
    QTRY_VERIFY(primary->isEnabled());
    saveScreenshot(&w.window, QStringLiteral("riders/form-create-empty"));

    QTest::keyClicks(page->input(Field::fullName), QStringLiteral("Bilal Khan"));
    // The number is typed in two parts: "0300" alone must show the error, and the rest completes
    // it to 0300-1234567, which must clear it.
    QTest::keyClicks(page->input(Field::phone), QStringLiteral("0300"));
    QCOMPARE(page->shownError(Field::phone), QStringLiteral("Enter a valid phone, e.g. 03001234567 or +923001234567."));
    QTest::keyClicks(page->input(Field::phone), QStringLiteral("-1234567"));
    QCOMPARE(page->shownError(Field::phone), QString());
    QTest::keyClicks(page->input(Field::username), QStringLiteral("bilal.k"));
    // The leading space belongs to the password and must reach the backend.
    QTest::keyClicks(page->input(Field::password), QStringLiteral(" secret 8"));
    // The money rule refuses what it cannot hold as it is typed: no comma, no third decimal.
    QTest::keyClicks(page->input(Field::dailySalary), QStringLiteral("1,250.505"));
    // Of "1,250.505" the comma is refused and "1250.50" is kept; the last 5 would be a third
    // decimal, so it is refused as well.
    QCOMPARE(page->input(Field::dailySalary)->text(), QStringLiteral("1250.50"));
    // The minus sign is refused and the digit after it still lands, so negative amounts cannot be
    // typed.
    QTest::keyClicks(page->input(Field::fixedCommission), QStringLiteral("-2"));
    QCOMPARE(page->input(Field::fixedCommission)->text(), QStringLiteral("2"));

    QAction *toggle = page->findChild<QAction *>(QStringLiteral("rider-password-toggle"));
    QCOMPARE(toggle->toolTip(), QStringLiteral("Show password"));
    toggle->trigger();
    QCOMPARE(page->input(Field::password)->echoMode(), QLineEdit::Normal);
    QCOMPARE(toggle->toolTip(), QStringLiteral("Hide password"));
    QCoreApplication::processEvents();
    saveScreenshot(&w.window, QStringLiteral("riders/form-create-filled"));

    // The form is cleared after the save: no field of it may complain on its way out.
    QStringList shownWhileClosing;
    // The page may be deleted while the task finishes, and this pointer then turns null instead of
    // dangling.
    QPointer<RiderFormPage> guard(page);
    const auto noteErrors = [&shownWhileClosing, guard] {
        // Field values count up from 0 and input() returns null past the last one, which ends the
        // loop without a fixed count. The guard is tested on each pass, before the page is
        // touched.
        for (int i = 0; guard && guard->input(Field(i)); ++i) {
            if (!guard->shownError(Field(i)).isEmpty())
                shownWhileClosing << guard->shownError(Field(i));
        }
    };
    // Connected after the page's own refresh, so it sees what the page drew.
    connect(page->model(), &RiderFormModel::changed, page, noteErrors);
    primary->click();
    // Waiting consumes the task, so it is moved in. The change handler collects errors while this
    // runs, and the direct call after it catches what is shown once the task has ended.
    const std::optional<bj::object> saved = runTask(std::move(opening));
    noteErrors();
    QCOMPARE(shownWhileClosing, QStringList());
    QVERIFY(saved);
    QCOMPARE(jsonread::text(saved->if_contains("id")), QStringLiteral("rd-9"));
    // Nothing can be sent twice while the page leaves.
    QVERIFY(!guard || !guard->model()->canSave());
    // The last request has to be the create, so nothing may be sent after it. "2" becomes 200 and
    // "1250.50" becomes 125050 minor units, while the untouched vehicle fields go out as empty
    // strings.
    QCOMPARE(normalisedJson(m_f->backend.requests().last().body),
             normalisedJson(R"({"fullName":"Bilal Khan","phone":"0300-1234567","username":"bilal.k","vehicleType":"",)"
                            R"("vehicleNumber":"","fixedCommissionMinor":200,"dailySalaryMinor":125050,)"
                            R"("password":" secret 8","branchIds":[")"
                            + kBranchA.toUtf8() + R"("]})"));
    // The page may already be deleted or just hidden; both count as closed.
    QTRY_VERIFY(!w.page() || !w.page()->isVisible());
}

// Both desktop rows use the same form factor, so the width alone decides between sections side by
// side at 1400 and stacked at 1000.
void RiderFormPageTest::layoutFollowsTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    QTest::addColumn<bool>("compact");
    QTest::newRow("wide desktop") << 1400 << true << false;
    QTest::newRow("narrow desktop") << 1000 << false << false;
    QTest::newRow("phone") << 460 << false << true;
}

void RiderFormPageTest::layoutFollowsTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    QFETCH(bool, compact);
    riderFormPageQuota(*m_f, 5);
    // Forced before the window is built, so that the page is created in the intended form factor.
    FormFactorRules::setForced(compact ? FormFactor::phone : FormFactor::desktop);
    RiderFormPageWindow w(QSize(width, 900));
    auto opening = RiderFormPage::open(w.base, std::nullopt, kBranchA);
    QTRY_VERIFY(w.page() && w.page()->isVisible());
    RiderFormPage *page = w.page();
    // A full quota keeps "Create Rider" off and says so.
    QTRY_COMPARE(page->findChild<QLabel *>(QStringLiteral("rider-quota-text"))->text(),
                 QStringLiteral("Shared riders: 5 / 5"));
    QVERIFY(!page->findChild<AdminEditorActionBar *>(QStringLiteral("rider-form-actions"))->primaryButton()->isEnabled());
    QCOMPARE(page->sectionsSideBySide(), sideBySide);
    QCOMPARE(page->isCompact(), compact);
    auto *identity = page->findChild<QWidget *>(QStringLiteral("rider-section-identity"));
    auto *vehicle = page->findChild<QWidget *>(QStringLiteral("rider-section-vehicle"));
    // Equal y positions mean that the two sections share a row.
    QCOMPARE(identity->y() == vehicle->y(), sideBySide);
    // Fields flow by the section's own width.
    const QWidget *name = page->findChild<QWidget *>(QStringLiteral("rider-field-fullName"));
    const QWidget *phone = page->findChild<QWidget *>(QStringLiteral("rider-field-phone"));
    // The expected result comes from the page's own column rule for the width the fields really
    // have: more than one column puts name and phone on one row, one column puts them on separate
    // rows.
    QCOMPARE(name->y() == phone->y(), RiderFormPage::gridColumns(name->parentWidget()->width()) > 1);
    saveScreenshot(&w.window, QStringLiteral("riders/form-create-") + QString::number(width));
    // Leaving by the secondary button must end the task with no rider.
    page->findChild<AdminEditorActionBar *>(QStringLiteral("rider-form-actions"))->secondaryButton()->click();
    QVERIFY(!runTask(std::move(opening)));
}

void RiderFormPageTest::editAcceptsStoredValuesAndSendsOnlyChanges()
{
    m_f->backend.on("PUT", "/api/v1/admin/riders/rd-7", FakeBackend::json(200, R"({"id":"rd-7","vehicleNumber":"LEA-1"})"));
    FormFactorRules::setForced(FormFactor::desktop);
    RiderFormPageWindow w(QSize(1280, 860));
    auto opening = RiderFormPage::open(w.base, object(kFormPageRider), kBranchA);
    QTRY_VERIFY(w.page() && w.page()->isVisible());
    RiderFormPage *page = w.page();
    // Editing adds no rider, so no quota panel is shown, and this test registers no quota replies.
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("rider-quota-panel")));
    // 250 minor units are shown as 2.5.
    QCOMPARE(page->input(Field::fixedCommission)->text(), QStringLiteral("2.5"));
    // The password starts out empty when editing, and one left empty is not part of the body sent
    // below.
    QCOMPARE(page->input(Field::password)->text(), QString());
    saveScreenshot(&w.window, QStringLiteral("riders/form-edit"));
    auto *primary = page->findChild<AdminEditorActionBar *>(QStringLiteral("rider-form-actions"))->primaryButton();

    // Only the letter case of the user ID changes: nothing to send, and the stored phone
    // that breaks the rule passes because it was not edited.
    page->input(Field::username)->selectAll();
    // The old text is selected first, so the first key replaces it; otherwise the new text would
    // be added to "Ali.R".
    QTest::keyClicks(page->input(Field::username), QStringLiteral("ali.r"));
    primary->click();
    QTRY_COMPARE(riderFormPageToast(), QStringLiteral("No changes to save."));
    QCOMPARE(page->shownError(Field::phone), QString());
    QCOMPARE(m_f->backend.count("PUT", "/api/v1/admin/riders/rd-7"), 0);
    // A save with nothing to send leaves the page open, so the same page can be edited further.
    QVERIFY(w.page());

    // This becomes the one change sent. The emptied commission and the case-only user ID edit are
    // both left out of the body.
    QTest::keyClicks(page->input(Field::vehicleNumber), QStringLiteral("LEA-1"));
    page->input(Field::fixedCommission)->clear();
    primary->click();
    const std::optional<bj::object> saved = runTask(std::move(opening));
    QVERIFY(saved);
    QCOMPARE(normalisedJson(m_f->backend.requests().last().body), normalisedJson(R"({"vehicleNumber":"LEA-1"})"));
}

void RiderFormPageTest::savingLocksThePage()
{
    riderFormPageQuota(*m_f, 0);
    FakeBackend::Reply slow = FakeBackend::json(409, R"({"message":"User ID is already taken."})");
    // The delay keeps the save running long enough to look at the locked page; with an instant
    // reply the checks below could miss that state.
    slow.delayMs = 400;
    m_f->backend.on("POST", "/api/v1/admin/riders", slow);
    FormFactorRules::setForced(FormFactor::desktop);
    RiderFormPageWindow w(QSize(1280, 860));
    auto opening = RiderFormPage::open(w.base, std::nullopt, kBranchA);
    QTRY_VERIFY(w.page() && w.page()->isVisible());
    RiderFormPage *page = w.page();
    auto *bar = page->findChild<AdminEditorActionBar *>(QStringLiteral("rider-form-actions"));
    QTRY_VERIFY(bar->primaryButton()->isEnabled());
    QTest::keyClicks(page->input(Field::fullName), QStringLiteral("Sara"));
    // An international number with a plus sign and spaces passes the phone rule too, or the
    // request would not be sent.
    QTest::keyClicks(page->input(Field::phone), QStringLiteral("+44 20 7946 0958"));
    QTest::keyClicks(page->input(Field::username), QStringLiteral("sara_rider"));
    QTest::keyClicks(page->input(Field::password), QStringLiteral("long enough"));
    bar->primaryButton()->click();
    QTRY_VERIFY(page->model()->isSaving());
    // While the save runs, each way out and the quota refresh are disabled, so the page cannot be
    // left or its quota reloaded before the answer arrives.
    QVERIFY(!bar->secondaryButton()->isEnabled());
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("rider-form-back"))->isEnabled());
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("rider-quota-refresh"))->isEnabled());
    QVERIFY(DeliverySkeleton::isLoading(bar));
    QCoreApplication::processEvents();
    saveScreenshot(&w.window, QStringLiteral("riders/form-saving"));
    // Escape waits for the save.
    QVERIFY(!w.navigator->maybePop());
    // The refusal comes back as a toast; every typed value stays.
    QTRY_VERIFY(riderFormPageToast().contains(QStringLiteral("User ID is already taken.")));
    // Polled on its own, because the toast may appear before the saving flag is cleared.
    QTRY_VERIFY(!page->model()->isSaving());
    QCOMPARE(page->input(Field::password)->text(), QStringLiteral("long enough"));
    QCOMPARE(page->input(Field::username)->text(), QStringLiteral("sara_rider"));
    QVERIFY(bar->secondaryButton()->isEnabled());
    // Once the save is over the back button works again, and leaving this way gives no rider,
    // since the create was refused.
    page->findChild<AppLoadingButton *>(QStringLiteral("rider-form-back"))->click();
    QVERIFY(!runTask(std::move(opening)));
}

void RiderFormPageTest::ridersTabAddsARiderAndReloads()
{
    riderFormPageQuota(*m_f, 1);
    // The other delivery requests get empty replies, so the riders list is the one with content.
    m_f->backend.on("GET", "/api/v1/admin/deliveries/queue", FakeBackend::json(200, R"({"content":[],"totalElements":0,"totalPages":1,"number":0})"));
    // The list answers by what the server holds, not by how often it was asked: the screen may
    // load more than once before the user gets to "Add".
    std::atomic<bool> created = false;
    m_f->backend.onRequest("GET", "/api/v1/admin/riders", [&created](const FakeBackend::RecordedRequest &) {
        return created ? FakeBackend::json(200, R"({"content":[{"id":"r1","fullName":"Hamza"},{"id":"rd-9","fullName":"Bilal"}],)"
                                                R"("totalElements":2,"totalPages":1})")
                       : FakeBackend::json(200, R"({"content":[{"id":"r1","fullName":"Hamza"}],"totalElements":1,"totalPages":1})");
    });
    m_f->backend.on("GET", "/api/v1/admin/deliveries/riders/stats", FakeBackend::json(200, R"({"content":[]})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/cash-collections", FakeBackend::json(200, R"({"content":[]})"));
    m_f->backend.on("GET", "/api/v1/admin/deliveries/map/live", FakeBackend::json(200, R"([])"));
    // The flag is set before the reply goes out, so a list request made after the save already
    // gets two riders.
    m_f->backend.onRequest("POST", "/api/v1/admin/riders", [&created](const FakeBackend::RecordedRequest &) {
        created = true;
        return FakeBackend::json(201, R"({"id":"rd-9","fullName":"Bilal"})");
    });
    FormFactorRules::setForced(FormFactor::desktop);
    QWidget window;
    window.resize(1280, 860);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1280, 860);
    auto *model = new DeliveryManagementModel;
    auto *screen = new DeliveryManagementScreen(model, nullptr);
    // The screen takes the model in its constructor, so the model has to exist first. Parenting it
    // afterwards makes the screen delete it.
    model->setParent(screen);
    navigator->push(screen);
    window.show();
    runTaskVoid(model->loadAll());
    model->selectTab(DeliveryManagementModel::Tab::riders);
    QLabel *subtitle = nullptr;
    QTRY_VERIFY((subtitle = screen->findChild<QLabel *>(QStringLiteral("riders-header-subtitle"))));
    QTRY_COMPARE(subtitle->text(), QStringLiteral("1 active rider"));
    // Taken as a baseline right before "Add". The reload is proved by the count rising above it,
    // since the number of earlier loads is not fixed.
    const int listed = m_f->backend.count("GET", "/api/v1/admin/riders");
    AppNav::resetForTesting();
    screen->findChild<AppElevatedButton *>(QStringLiteral("riders-add"))->click();
    RiderFormPage *page = nullptr;
    QTRY_VERIFY((page = window.findChild<RiderFormPage *>()) && page->isVisible());
    // Waits for the quota reply, 1 of 5 here, before typing. Clicking earlier would hit a disabled
    // button.
    QTRY_VERIFY(page->model()->canSave());
    QTest::keyClicks(page->input(Field::fullName), QStringLiteral("Bilal"));
    QTest::keyClicks(page->input(Field::phone), QStringLiteral("03001234567"));
    QTest::keyClicks(page->input(Field::username), QStringLiteral("bilal"));
    // Eight characters are enough for the password rule, as the create goes through.
    QTest::keyClicks(page->input(Field::password), QStringLiteral("12345678"));
    page->findChild<AdminEditorActionBar *>(QStringLiteral("rider-form-actions"))->primaryButton()->click();
    QTRY_VERIFY(m_f->backend.count("GET", "/api/v1/admin/riders") > listed);
    // The label is looked up again on each poll, so the check still works if the reload rebuilds
    // the header. The text also has to switch from "rider" to "riders".
    QTRY_COMPARE(screen->findChild<QLabel *>(QStringLiteral("riders-header-subtitle"))->text(),
                 QStringLiteral("2 active riders"));
    QCOMPARE(model->riderRows().size(), 2);
}

// Two window sizes, so that fields are checked for moving in a wide and in a narrower arrangement.
void RiderFormPageTest::errorsKeepTheFieldsInPlace_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("three columns") << QSize(1280, 860);
    QTest::newRow("one column") << QSize(1100, 700);
}

// An error appearing under a field moves nothing: the next click lands where the user aimed.
void RiderFormPageTest::errorsKeepTheFieldsInPlace()
{
    QFETCH(QSize, size);
    riderFormPageQuota(*m_f, 2);
    RiderFormPageWindow w(size);
    auto opening = RiderFormPage::open(w.base, std::nullopt, kBranchA);
    QTRY_VERIFY(w.page() && w.page()->isVisible());
    RiderFormPage *page = w.page();
    // Maps the top left corner of each input to window coordinates, so a shift of an enclosing
    // section or a scroll shows up as well. The first null input marks the end of the fields.
    const auto places = [page, &w] {
        QList<QPoint> at;
        for (int i = 0;; ++i) {
            QLineEdit *input = page->input(Field(i));
            if (!input)
                return at;
            at.append(input->mapTo(&w.window, QPoint(0, 0)));
        }
    };
    // Gives pending layout work time to finish before the baseline is taken; otherwise that late
    // settling would look like a move caused by an error.
    QTest::qWait(20);
    const QList<QPoint> before = places();
    QTest::keyClicks(page->input(Field::phone), QStringLiteral("0300"));
    QTest::keyClicks(page->input(Field::username), QStringLiteral("."));
    // Typing and then emptying takes an optional field through an edit that leaves no value, which
    // must not move anything either.
    QTest::keyClicks(page->input(Field::fixedCommission), QStringLiteral("5"));
    page->input(Field::fixedCommission)->setText(QString());
    // A space followed by Backspace leaves the name empty but edited, which is enough to bring up
    // its error.
    QTest::keyClicks(page->input(Field::fullName), QStringLiteral(" "));
    QTest::keyClick(page->input(Field::fullName), Qt::Key_Backspace);
    // Without these three checks the comparison of positions could pass simply because no error
    // had appeared.
    QVERIFY(!page->shownError(Field::phone).isEmpty());
    QVERIFY(!page->shownError(Field::username).isEmpty());
    QVERIFY(!page->shownError(Field::fullName).isEmpty());
    // Lets the layout react to the new error texts, so that any movement has happened before
    // positions are read again.
    QTest::qWait(20);
    QCOMPARE(places(), before);
    saveScreenshot(&w.window, QStringLiteral("riders/form-errors-in-place-") + QString::number(size.width()));
}

KORVELIN_TEST(RiderFormPageTest)
#include "rider_form_page_test.moc"
