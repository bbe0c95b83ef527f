/*
 * Checks the sticky notice of waiting orders on screen: its wording, its place, what a click does,
 * and how it keeps out of the way of dialogs, riders and the keyboard focus. The widget tests show
 * a notice layer around a small navigator and feed it either through backend orders that the
 * monitor polls or through setCount() on the monitor singleton. The monitor's state then decides
 * whether a card is there, and clicks lead back into the branch selection and the navigator's
 * routes. The two tests on wording and eliding call static functions and need no window.
 * Navigator, layer and monitor are shared state, so the order of setup and teardown matters.
 */
#include "alerts_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "services/branch_service.h"
#include "services/new_order_monitor_service.h"
#include "theme/app_motion.h"
#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "navigation/floating_notice_area.h"
#include "widgets/new_order_sticky_notice.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

namespace {

// Builds a JSON array of n waiting orders with ids numbered from 0: placedRows(3, "b") holds b0,
// b1 and b2. With n = 0 the result is an empty array.
QByteArray placedRows(int n, const char *prefix)
{
    QByteArray text = "[";
    for (int i = 0; i < n; ++i) {
        // The comma goes before each row but the first, so none is left over at the end.
        if (i)
            text += ',';
        text += orderJson(QString::fromLatin1(prefix) + QString::number(i), QStringLiteral("PLACED"));
    }
    return text + ']';
}

// The notice layer over the test's navigator, shown at a size; it gives the navigator back
// before it goes.
struct ShownLayer {
    ShownLayer(AppNavigator *page, QSize size)
        : navigator(page), layer(page)
    {
        layer.resize(size);
        layer.show();
    }
    // The navigator belongs to the test's unique_ptr, but a parent widget deletes its children.
    // This body runs before the layer member is destroyed, so taking the navigator out here
    // prevents a second deletion.
    ~ShownLayer() { navigator->setParent(nullptr); }
    bool exposed() { return QTest::qWaitForWindowExposed(&layer); }
    // Shown, with the monitor's waiting orders on the resting card.
    bool cardShown()
    {
        // False when the window is not exposed or no card came within 5 s, so callers wrap it in
        // QVERIFY before they use card().
        return exposed() && QTest::qWaitFor([this] { return layer.notice()->card() != nullptr; }, 5000);
    }

    // Not owned; the test class keeps it alive longer than this struct.
    AppNavigator *navigator;
    GlobalNewOrderNoticeLayer layer;
};

// Moves the pointer onto `widget` and waits for the notice's wording to open there; null when it
// does not.
NewOrderNoticeDetails *hoverUntilDetails(GlobalNewOrderNoticeLayer &layer, QWidget *widget)
{
    // From elsewhere first: a move to where the pointer already is enters nothing.
    QTest::mouseMove(layer.windowHandle(), QPoint(layer.width() / 2, layer.height() / 2));
    // The pointer is moved in window coordinates, so the widget's centre is mapped to the layer
    // first.
    QTest::mouseMove(layer.windowHandle(), widget->mapTo(&layer, widget->rect().center()));
    // The wording opens only after a delay, so it has to be waited for. The returned pointer stays
    // the notice's property and should not be kept past a change of the card.
    if (!QTest::qWaitFor([&layer] { return layer.notice()->details() != nullptr; }, 5000))
        return nullptr;
    return layer.notice()->details();
}

// A form with one text field, opened as a dialog above the navigator's pages.
struct OpenForm {
    // The dialog is declared before the field because the field is built with it as parent;
    // members are set up in order of declaration.
    explicit OpenForm(AppNavigator *navigator)
        : dialog(new AppDialog), field(new QLineEdit(dialog))
    {
        auto *column = new QVBoxLayout(dialog);
        column->addWidget(field);
        opened = dialog->open(navigator);
    }

    // Becomes null once the dialog is deleted. The struct has no destructor that closes the
    // dialog, so a test ends it with reject().
    QPointer<AppDialog> dialog;
    QLineEdit *field;
    // Holds what open() returned; tests check it before relying on the dialog.
    bool opened = false;
};

} // namespace

// Animations are switched once for the whole class, while fixture and navigator are made anew for
// every test function and data row.
class NewOrderNoticeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void showsAboveEveryPageAndHidesWhenClosed();
    void clickShiftsBranchAndOpensLiveOrders_data();
    void clickShiftsBranchAndOpensLiveOrders();
    void animatedCardLeavesAndTakesNoRoom();
    void keptPlaceNeverChanges_data();
    void keptPlaceNeverChanges();
    void riderSeesNoNotice();
    void inertBehindADialog();
    void dialogThatCameMeanwhileStays();
    void neverTakesTheFocus();
    void elidesTheBrandFirst_data();
    void elidesTheBrandFirst();

private:
    std::unique_ptr<AlertsFixture> m_f;
    // Declared after the fixture and released before it in cleanup(), so the pages go while the
    // services' test setup still exists.
    std::unique_ptr<AppNavigator> m_navigator;
};

void NewOrderNoticeTest::initTestCase()
{
    // Without animations a replaced or hidden card goes without a leaving phase, which keeps the
    // checks on card() simple. The one test about motion turns them on for itself.
    AppMotion::setAnimationsEnabled(false);
}

void NewOrderNoticeTest::cleanupTestCase()
{
    // The setting is static and outlives this class, so it is put back for whatever runs next in
    // the same process.
    AppMotion::setAnimationsEnabled(true);
}

void NewOrderNoticeTest::init()
{
    m_f = std::make_unique<AlertsFixture>();
    // Branch A is the selected branch in all tests here: orders in branch A are "here", orders in
    // branch B are "elsewhere". The selection is seeded before the sign-in.
    m_f->prefs.seed(BranchService::selectedBranchIdKey, kBranchA);
    m_f->prefs.seed(BranchService::selectedApiBranchIdKey, kBranchA);
    m_f->prefs.seed(BranchService::selectedBranchTenantIdKey, QStringLiteral("t-1"));
    m_f->signIn(QStringLiteral("TENANT_OWNER"));
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg"), {}, QStringLiteral("Tikka")) + ','
                               + branchJson(kBranchB, QStringLiteral("DHA"), {}, QStringLiteral("Tikka")));

    m_navigator = std::make_unique<AppNavigator>();
    // Any route gets an empty page carrying the route's name, so a click can open the live orders
    // route without building the real board.
    m_navigator->setRouteFactory([](const RouteSettings &settings) {
        auto *page = new QWidget;
        page->setObjectName(settings.name);
        return page;
    });
    auto *home = new QWidget;
    home->setStyleSheet(QStringLiteral("background: #F8F9FA;"));
    // The home page is the first route; opening the board later makes it two.
    m_navigator->push(home, RouteSettings{QStringLiteral("/dashboard"), {}});
    // The key holds a plain pointer and does not own the navigator, so it must be detached again
    // before the navigator goes.
    rootNavigatorKey().attach(m_navigator.get());
}

void NewOrderNoticeTest::cleanup()
{
    // Detach first, then delete: in the other order the key would point to a deleted navigator for
    // a while.
    rootNavigatorKey().attach(nullptr);
    m_navigator.reset();
    m_f.reset();
}

void NewOrderNoticeTest::texts_data()
{
    // "total" covers all branches and feeds the pill; "count" belongs to the notice's branch and
    // feeds the title.
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("different");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("pill");

    // The name is passed but not used, since the user is already in that branch.
    QTest::newRow("one order where the user is")
        << 1 << 1 << QStringLiteral("Tikka") << false << QStringLiteral("New order is waiting")
        << QStringLiteral("Open Live Orders to review and respond.") << QStringLiteral("1");
    // 120 is written out in the title, while the narrow pill stops at 99 and shows "99+".
    QTest::newRow("many, no branch selected")
        << 120 << 120 << QString() << false << QStringLiteral("120 new orders are waiting")
        << QStringLiteral("Open Live Orders to review and respond.") << QStringLiteral("99+");
    // A name of blanks counts as no name. The two numbers part here: 3 in the title for that
    // branch, 5 in the pill for all.
    QTest::newRow("elsewhere, unnamed")
        << 5 << 3 << QStringLiteral("  ") << true << QStringLiteral("3 new orders at another branch")
        << QStringLiteral("Tap to shift branch and respond.") << QStringLiteral("5");
    // 99 is the largest total the pill shows as a number, and the blanks around the name are
    // trimmed before it enters the text.
    QTest::newRow("one elsewhere, named")
        << 99 << 1 << QStringLiteral(" DHA ") << true << QStringLiteral("New order at DHA")
        << QStringLiteral("Tap to shift to DHA.") << QStringLiteral("99");
}

void NewOrderNoticeTest::texts()
{
    QFETCH(int, total);
    QFETCH(int, count);
    QFETCH(QString, name);
    QFETCH(bool, different);
    const NewOrderStickyNotice::Texts texts = NewOrderStickyNotice::textsFor(total, count, name, different);
    QTEST(texts.title, "title");
    QTEST(texts.subtitle, "subtitle");
    QTEST(texts.pill, "pill");
}

void NewOrderNoticeTest::showsAboveEveryPageAndHidesWhenClosed()
{
    // Only branch B has orders, so the notice is about a branch other than the selected one and
    // invites the user to shift.
    m_f->setOrders(kBranchB, placedRows(3, "b"));
    ShownLayer shown(m_navigator.get(), QSize(1100, 700));
    QVERIFY(shown.exposed());
    GlobalNewOrderNoticeLayer &layer = shown.layer;

    // The notice starts the monitor itself.
    QVERIFY(NewOrderMonitorService::instance().isStarted());
    NewOrderStickyNotice *notice = layer.notice();
    QTRY_VERIFY(notice->card() != nullptr);
    NewOrderNoticeCard *card = notice->card();
    QCOMPARE(card->texts().title, QStringLiteral("3 new orders at Tikka \u00B7 DHA"));
    QCOMPARE(card->texts().subtitle, QStringLiteral("Tap to shift to Tikka \u00B7 DHA."));
    QCOMPARE(card->texts().pill, QStringLiteral("3"));
    // Wide: rests top right, 14 px in; the wording opens below it, whole.
    const QRect face = notice->geometry().adjusted(NewOrderNoticeCard::outerMargin, NewOrderNoticeCard::outerMargin,
                                                   -NewOrderNoticeCard::outerMargin, -NewOrderNoticeCard::outerMargin);
    // The notice's geometry is larger than the visible face by outerMargin on every side, so the
    // margin was taken off above before measuring distances.
    QCOMPARE(face.top(), 14);
    // QRect::right() is the last column inside the rectangle, hence the - 1: in a window 1100 wide
    // the last column is 1099, and a face ending at 1085 leaves 14.
    QCOMPARE(layer.width() - 1 - face.right(), 14);
    QCOMPARE(face.size(), NewOrderNoticeCard::faceSize(notice));
    NewOrderNoticeDetails *details = hoverUntilDetails(layer, card);
    QVERIFY(details);
    const QRect wording = details->geometry().adjusted(NewOrderNoticeCard::outerMargin, NewOrderNoticeCard::outerMargin,
                                                       -NewOrderNoticeCard::outerMargin, -NewOrderNoticeCard::outerMargin);
    QVERIFY(wording.top() > face.bottom());
    QCOMPARE(wording.right(), face.right());
    QCOMPARE(details->shownTitle(), card->texts().title);
    QCOMPARE(details->shownSubtitle(), card->texts().subtitle);
    QVERIFY(!saveScreenshot(&layer, QStringLiteral("alerts_new_order_notice_wide")).isEmpty());

    // Compact: the card rests 10 px in, the wording spans the top 10 px from each side.
    layer.resize(500, 700);
    // Going from 1100 to 500 wide switches to the compact layout. The new place may come with a
    // later event, so the check is repeated until it fits.
    QTRY_COMPARE(layer.width() - 1 - (notice->geometry().right() - NewOrderNoticeCard::outerMargin), 10);
    QCOMPARE(notice->geometry().top() + NewOrderNoticeCard::outerMargin, 10);
    // The card is asked for again rather than reusing the earlier pointer, since a change of
    // layout may have replaced it.
    details = hoverUntilDetails(layer, notice->card());
    QVERIFY(details);
    QTRY_COMPARE(details->geometry().left() + NewOrderNoticeCard::outerMargin, 10);
    // The last column is 500 - 1 = 499, so the wording must end at 489 to leave 10 free.
    QCOMPARE(details->geometry().right() - NewOrderNoticeCard::outerMargin, 500 - 1 - 10);
    QVERIFY(!saveScreenshot(&layer, QStringLiteral("alerts_new_order_notice_compact")).isEmpty());

    // The close mark hides it for three minutes.
    auto *close = notice->card()->findChild<QAbstractButton *>(QStringLiteral("new-order-notice-close"));
    QVERIFY(close);
    QCOMPARE(close->accessibleName(), QStringLiteral("Hide new order notice for 3 minutes"));
    QTest::mouseClick(close, Qt::LeftButton);
    // Once the notice is hidden, card() and details() are null too; code that keeps either pointer
    // must expect that.
    QTRY_VERIFY(!notice->isVisible());
    QVERIFY(!notice->card());
    QVERIFY(!notice->details());
    // Completes the three minutes on the fixture's clock; the notice returns without a new order
    // or a click.
    m_f->clock.advance(std::chrono::seconds(180));
    QTRY_VERIFY(notice->isVisible());
    QVERIFY(notice->card());
}

void NewOrderNoticeTest::clickShiftsBranchAndOpensLiveOrders_data()
{
    QTest::addColumn<bool>("onDetails");
    QTest::newRow("resting card") << false;
    QTest::newRow("wording") << true;
}

void NewOrderNoticeTest::clickShiftsBranchAndOpensLiveOrders()
{
    QFETCH(bool, onDetails);
    m_f->setOrders(kBranchB, placedRows(1, "b"));
    ShownLayer shown(m_navigator.get(), QSize(1100, 700));
    QVERIFY(shown.cardShown());
    GlobalNewOrderNoticeLayer &layer = shown.layer;
    AppNavigator *navigator = shown.navigator;
    NewOrderNoticeCard *card = layer.notice()->card();
    QCOMPARE(card->texts().title, QStringLiteral("New order at Tikka \u00B7 DHA"));

    // Both rows run the same steps below: the resting card and the opened wording must react to a
    // click alike.
    QWidget *target = card;
    if (onDetails) {
        target = hoverUntilDetails(layer, card);
        QVERIFY(target);
    }
    // The click goes to the window at a position, not straight to the widget, so Qt's own hit
    // testing decides who gets it. A widget lying on top would make the test fail.
    QTest::mouseClick(layer.windowHandle(), Qt::LeftButton, {}, target->mapTo(&layer, target->rect().center()));
    // Home plus the live orders page; a click that opened the page twice would give 3.
    QTRY_COMPARE(navigator->routes().size(), 2);
    QCOMPARE(navigator->currentRoute()->settings().name, QStringLiteral("/live-orders"));
    // The board opening does not by itself prove the shift, so the selection used for API calls is
    // checked separately.
    QTRY_COMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranchB));
    QTRY_VERIFY(!layer.notice()->details());
}

void NewOrderNoticeTest::animatedCardLeavesAndTakesNoRoom()
{
    AppMotion::setAnimationsEnabled(true);
    // Turns the motion off again on every way out, including the early return of a failed QVERIFY;
    // otherwise the following tests would run animated.
    const auto motionOff = qScopeGuard([] { AppMotion::setAnimationsEnabled(false); });
    // Orders in the selected branch, so the title only says that they are waiting and names no
    // branch.
    m_f->setOrders(kBranchA, placedRows(2, "a"));
    ShownLayer shown(m_navigator.get(), QSize(1100, 700));
    QVERIFY(shown.cardShown());
    GlobalNewOrderNoticeLayer &layer = shown.layer;
    QCOMPARE(layer.notice()->card()->texts().title, QStringLiteral("2 new orders are waiting"));

    // A new total is a new card; the old one leaves on its own.
    QPointer<NewOrderNoticeCard> first = layer.notice()->card();
    NewOrderMonitorService::instance().setCount(3, kBranchA);
    // Checked without returning to the event loop: the new card is in place as soon as setCount()
    // returns, while the old one may still be fading.
    QVERIFY(layer.notice()->card() != first);
    QTRY_VERIFY(first.isNull());

    NewOrderMonitorService::instance().dismissNotice();
    // With motion on, the notice may stay visible while its card leaves, hence the repeated check.
    QTRY_VERIFY(!layer.notice()->isVisible());
}

void NewOrderNoticeTest::keptPlaceNeverChanges_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("smallest window") << QSize(1100, 700);
    QTest::newRow("large window") << QSize(1600, 900);
    QTest::newRow("compact") << QSize(500, 700);
}

// The place kept for the card is the same with no order, one order, many orders in another
// branch and after closing: what pages and dialogs keep free never changes under the user.
void NewOrderNoticeTest::keptPlaceNeverChanges()
{
    QFETCH(QSize, size);
    ShownLayer shown(m_navigator.get(), QSize(size));
    QVERIFY(shown.exposed());
    GlobalNewOrderNoticeLayer &layer = shown.layer;
    NewOrderStickyNotice *notice = layer.notice();
    // Read before any order exists. This rectangle is the reference that every later state is
    // compared with.
    const QRect kept = FloatingNoticeArea::instance().areaIn(&layer);
    QVERIFY(!kept.isEmpty());
    // Pages ask FloatingNoticeArea for the place to keep free, while the notice positions itself
    // by slot(); the two must agree.
    QCOMPARE(kept, notice->slot());
    QVERIFY(!notice->card());

    // Where the close mark really is, counted from the window's top right corner.
    const auto closeMarkFromCorner = [&layer, notice] {
        // Needs a card, so it is called only after the test has seen one.
        const auto *close = notice->card()->findChild<QAbstractButton *>(QStringLiteral("new-order-notice-close"));
        const QRect at(close->mapTo(&layer, QPoint(0, 0)), close->size());
        // Shifts x so that the window's right edge is 0: in a window 1100 wide, a mark at x = 1060
        // becomes -40. The same value then holds for any window width.
        return at.translated(-layer.width(), 0);
    };
    NewOrderMonitorService &monitor = NewOrderMonitorService::instance();
    monitor.setCount(1, kBranchA);
    QTRY_VERIFY(notice->card());
    QCOMPARE(notice->footprint(), kept);
    const QString oneHere = notice->card()->texts().title;
    const QRect closeMark = closeMarkFromCorner();
    // Moves the mark back into window coordinates, as the kept rectangle is given in those.
    QVERIFY(kept.intersects(closeMark.translated(layer.width(), 0)));
    // 120 is above 99, so the pill takes its widest form, and the other branch brings a longer
    // wording. Neither may move the footprint or the close mark.
    monitor.setCount(120, kBranchB);
    QTRY_COMPARE(notice->card()->texts().pill, QStringLiteral("99+"));
    QVERIFY(notice->card()->texts().title != oneHere);
    QCOMPARE(notice->footprint(), kept);
    QCOMPARE(closeMarkFromCorner(), closeMark);
    QCOMPARE(FloatingNoticeArea::instance().areaIn(&layer), kept);
    monitor.dismissNotice();
    QTRY_VERIFY(!notice->card());
    // After closing there is no card, but its place stays reserved, so nothing moves when the
    // notice comes back.
    QCOMPARE(FloatingNoticeArea::instance().areaIn(&layer), kept);
}

// A rider's board shows no waiting orders: the rider gets no notice and no place is kept for it.
void NewOrderNoticeTest::riderSeesNoNotice()
{
    // Replaces the owner's session from init() before the layer is built.
    m_f->signIn(QStringLiteral("RIDER"));
    m_f->setOrders(kBranchA, placedRows(2, "a"));
    ShownLayer shown(m_navigator.get(), QSize(1100, 700));
    QVERIFY(shown.exposed());
    GlobalNewOrderNoticeLayer &layer = shown.layer;
    // Puts a count into the monitor by hand, so the missing card is due to the role and not to an
    // empty count.
    NewOrderMonitorService::instance().setCount(2, kBranchA);
    QTRY_COMPARE(NewOrderMonitorService::instance().pendingOrderCount(), 2);
    // Handles what setCount() may have queued; a card shown late would otherwise slip past the
    // checks below.
    QCoreApplication::processEvents();
    QVERIFY(!layer.notice()->card());
    QVERIFY(!layer.notice()->isVisible());
    // For other roles the place is kept even with no order waiting; for a rider it must be empty.
    QVERIFY(FloatingNoticeArea::instance().areaIn(&layer).isEmpty());
}

// With a dialog open above the pages the card still shows, but neither it, its wording nor its
// close mark acts: a click there never closes the dialog, shifts the branch or opens a page.
void NewOrderNoticeTest::inertBehindADialog()
{
    m_f->setOrders(kBranchB, placedRows(2, "b"));
    ShownLayer shown(m_navigator.get(), QSize(1100, 700));
    QVERIFY(shown.cardShown());
    GlobalNewOrderNoticeLayer &layer = shown.layer;
    AppNavigator *navigator = shown.navigator;
    NewOrderStickyNotice *notice = layer.notice();

    OpenForm form(navigator);
    QVERIFY(form.opened);
    QPointer<AppDialog> alive(form.dialog);
    // The dialog has to be open first and the notice must have noticed it, otherwise the clicks
    // below would meet a card that still acts.
    QTRY_VERIFY(notice->isInert());
    // Taken after the dialog opened, so the dialog's own route is part of this number and closing
    // it would change it.
    const auto routes = navigator->routes().size();
    const std::optional<QString> branch = BranchService::instance().selectedBranchIdForApi();

    NewOrderNoticeCard *card = notice->card();
    QTest::mouseMove(layer.windowHandle(), card->mapTo(&layer, card->rect().center()));
    // Sent through the window like a real click, first on the card and then on its close mark.
    QTest::mouseClick(layer.windowHandle(), Qt::LeftButton, {}, card->mapTo(&layer, card->rect().center()));
    auto *close = card->findChild<QAbstractButton *>(QStringLiteral("new-order-notice-close"));
    QTest::mouseClick(layer.windowHandle(), Qt::LeftButton, {}, close->mapTo(&layer, close->rect().center()));
    // Long enough for the wording to open and a shift to finish, were either to happen.
    QTest::qWait(NewOrderStickyNotice::detailsOpenDelayMs * 3);
    QVERIFY(alive);
    QCOMPARE(navigator->routes().size(), routes);
    QCOMPARE(BranchService::instance().selectedBranchIdForApi(), branch);
    QVERIFY(!notice->details());
    // The card is still there, so the click on the close mark did not dismiss the notice either.
    QVERIFY(notice->card());

    // Once the dialog is gone the card acts again.
    form.dialog->reject();
    QTRY_VERIFY(!notice->isInert());
    // The same click at the same spot that did nothing before now opens the board, so the dialog
    // alone had held it back.
    QTest::mouseClick(layer.windowHandle(), Qt::LeftButton, {}, card->mapTo(&layer, card->rect().center()));
    QTRY_COMPARE(navigator->currentRoute()->settings().name, QStringLiteral("/live-orders"));
}

// A click opens the board only once the branch list has answered; a prompt or form that came up
// meanwhile stays where it is, with what was typed into it.
void NewOrderNoticeTest::dialogThatCameMeanwhileStays()
{
    m_f->setOrders(kBranchB, placedRows(1, "b"));
    ShownLayer shown(m_navigator.get(), QSize(1100, 700));
    QVERIFY(shown.cardShown());
    GlobalNewOrderNoticeLayer &layer = shown.layer;
    AppNavigator *navigator = shown.navigator;
    // Held back until the test's own turn of the event loop is over.
    FakeBackend::Reply branches = FakeBackend::json(
        200, R"({"branches":[)" + branchJson(kBranchA, QStringLiteral("Gulberg"), {}, QStringLiteral("Tikka")) + ',' + branchJson(kBranchB, QStringLiteral("DHA"), {}, QStringLiteral("Tikka")) + "]}");
    // Without the delay the reply could arrive before the form is up, and the page would open with
    // no dialog in the way.
    branches.delayMs = 50;
    m_f->backend.on("GET", kAccessibleBranchesPath, branches);
    // The list may have been fetched already during setup, so the test counts from here instead of
    // expecting a fixed number.
    const int asked = m_f->requests(kAccessibleBranchesPath);

    NewOrderNoticeCard *card = layer.notice()->card();
    QTest::mouseClick(layer.windowHandle(), Qt::LeftButton, {}, card->mapTo(&layer, card->rect().center()));
    // The form may open only after the click has started its request; a dialog open earlier would
    // make the card inert and no shift would begin.
    QTRY_COMPARE(m_f->requests(kAccessibleBranchesPath), asked + 1);
    OpenForm form(navigator);
    QVERIFY(form.opened);
    QPointer<AppDialog> alive(form.dialog);
    form.field->setText(QStringLiteral("Johar Town"));
    // Includes the form's own route, so both a closed form and an added page would show in the
    // comparison.
    const auto routes = navigator->routes().size();

    // The shift itself goes through: the click asked for that branch.
    QTRY_COMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranchB));
    // Gives a page that would follow the finished shift the chance to open before the routes are
    // compared.
    QCoreApplication::processEvents();
    QVERIFY(alive);
    QCOMPARE(navigator->routes().size(), routes);
    // The form must still be the topmost route, not merely alive beneath a new page.
    QCOMPARE(navigator->currentRoute()->kind(), AppRoute::Kind::dialog);
    QCOMPARE(form.field->text(), QStringLiteral("Johar Town"));
    // The test expects the form to survive, so it has to close it itself at the end.
    form.dialog->reject();
}

// Nothing of the notice takes the keyboard focus, so Tab from a page or form never lands on it.
void NewOrderNoticeTest::neverTakesTheFocus()
{
    m_f->setOrders(kBranchB, placedRows(2, "b"));
    ShownLayer shown(m_navigator.get(), QSize(1100, 700));
    QVERIFY(shown.cardShown());
    GlobalNewOrderNoticeLayer &layer = shown.layer;
    // The wording exists only while hovered, so it is opened first; its widgets would be left out
    // of the check otherwise.
    QVERIFY(hoverUntilDetails(layer, layer.notice()->card()));
    QList<QWidget *> parts = layer.notice()->findChildren<QWidget *>();
    // findChildren() searches all levels but leaves out the object it is called on, so the notice
    // is added by hand. The wording is added as well, wherever it sits in the widget tree.
    parts << layer.notice() << layer.notice()->details();
    for (const QWidget *part : parts)
        QVERIFY2(part->focusPolicy() == Qt::NoFocus, qPrintable(part->objectName()));
}

void NewOrderNoticeTest::elidesTheBrandFirst_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("branchKept");

    // The form "brand · branch" matters: the separator shows which part may be shortened. The
    // branch itself begins with words of the brand, so the cut must not mistake one for the other.
    const QString place = QStringLiteral("Copper Pot Kitchen \u00B7 Copper Pot Gulberg");
    // 2000 px is more than the text needs, so it must come back unchanged. An empty last column
    // skips the checks for a kept branch.
    QTest::newRow("fits") << QStringLiteral("3 new orders at ") + place << place << 2000 << QString();
    // At 330 px the text must be shortened inside the brand, and the whole branch name has to
    // remain at the end.
    QTest::newRow("brand cut") << QStringLiteral("3 new orders at ") + place << place << 330
                               << QStringLiteral("Copper Pot Gulberg");
    // Here a full stop follows the place. It belongs to what must be kept, so the expected ending
    // includes it.
    QTest::newRow("subtitle, brand cut") << QStringLiteral("Tap to shift to ") + place + QStringLiteral(".") << place
                                         << 300 << QStringLiteral("Copper Pot Gulberg.");
    // Without a separator there is no brand to give up, and 60 px is little room, so this row asks
    // only that the result fits.
    QTest::newRow("no brand in the label") << QStringLiteral("New order at Gulberg") << QStringLiteral("Gulberg") << 60
                                           << QString();
}

void NewOrderNoticeTest::elidesTheBrandFirst()
{
    QFETCH(QString, text);
    QFETCH(QString, place);
    QFETCH(int, width);
    QFETCH(QString, branchKept);
    // Widths depend on the font, so a fixed family and size is used instead of the application's
    // default.
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 11));
    const QString shown = NewOrderStickyNotice::elideKeepingBranch(text, place, metrics, width);
    // Holds for all rows: whatever is cut, the result may not be wider than allowed.
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    // The comparison with the measured text, not the row's name, decides whether the text must
    // come back unchanged.
    if (width >= metrics.horizontalAdvance(text))
        QCOMPARE(shown, text);
    if (!branchKept.isEmpty()) {
        QVERIFY2(shown.endsWith(branchKept), qPrintable(shown));
        // U+2026 is the single ellipsis character; three separate dots would not pass. It shows
        // the reader that something was left out.
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    }
}

// As the Q_OBJECT class is defined in this .cpp, the moc output included below must follow the
// class definition.
KORVELIN_TEST(NewOrderNoticeTest)
#include "new_order_notice_test.moc"
