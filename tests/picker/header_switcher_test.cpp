/*
 * Exercises the branch switcher in the page header against a fake back end and a settable clock:
 * which branch it shows, the opening-hours status beside it, who may change it, and how it looks.
 * Most tests sign in, register brands, branches and slot replies, load the scope, and only then
 * build the switcher, so that it starts from known services. Hours and selection changes arrive
 * through the event loop, which is why results are mostly awaited with QTRY macros or flush(). The
 * selection lives in shared service instances, so a test reads it there as well as on the widget.
 * Palette and overlong-text tests feed a card its configuration directly.
 */
#include "support/screenshot.h"
#include "support/appearance_changes.h"
#include "support/test_registry.h"

#include "picker_fixture.h"

#include "screens/branch_select_screen.h"
#include "screens/live_orders_screen.h"
#include "navigation/app_navigator.h"
#include "platform/preferences_store.h"
#include "services/admin_appearance_service.h"
#include "models/admin_appearance_settings.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_header_bar.h"
#include "widgets/branch_header_switcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QTextDocument>

using namespace picker_test;

namespace {

// Used both to register a branch's hours reply and to count the requests for it, so the two cannot
// drift apart.
QByteArray slotsPath(const QString &branchId)
{
    return "/api/v1/admin/branches/" + branchId.toUtf8() + "/opening-slots";
}

// Friday 2 January 2026, 13:00 in the tests' zone (+05:00).
void fridayAfternoon(PickerFixture &f)
{
    // 08:00 UTC plus five hours is 13:00 local, which falls inside 09:00–17:00 but before 18:00.
    // The labels expected below depend on this moment.
    f.clock.setNow(QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC));
}

// Day 5 is Friday, the day the clock is set to. At 13:00 this gives "Open now • 9 AM–5 PM".
const QByteArray kFridayDay = R"({"slots":[{"dayOfWeek":5,"opensAt":"09:00","closesAt":"17:00"}]})";
// The same day, but at 13:00 the opening is still five hours off, giving "Outside active hours •
// Opens today at 6:00 PM".
const QByteArray kFridayEvening = R"({"slots":[{"dayOfWeek":5,"opensAt":"18:00","closesAt":"23:00"}]})";

} // namespace

// Qt Test runs each private slot as a test and takes the rows for one from the slot of the same
// name ending in _data. A new test must be declared here to be run, and the .moc include has to
// stay below this class.
class HeaderSwitcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsSelectedBrandAndShowsHours();
    void staleHoursDropped();
    void pickerChoiceApplied();
    void whoMayChange_data();
    void whoMayChange();
    void accentStatusFollowsThePalette_data();
    void accentStatusFollowsThePalette();
    void failedBranchListSaysUnavailable_data();
    void failedBranchListSaysUnavailable();
    void statusShownInFull_data();
    void statusShownInFull();
    void overlongStatusIsCutWithTheWholeInTheTooltip();
};

// Starts with a saved branch that belongs to a brand other than the selected one, and checks that
// the brand wins: the switcher shows the brand's first branch and then pulls the global selection
// over to it. The same branch is then checked in a page frame and in the compact form.
void HeaderSwitcherTest::followsSelectedBrandAndShowsHours()
{
    PickerFixture f;
    fridayAfternoon(f);
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // "Alpha" comes first by name, yet the brand expected to be selected is "Zeta Grill", so an
    // ordering by name would fail the test.
    f.setBrands(brandJson(kBrandA, "Zeta Grill", 0) + "," + brandJson(kBrandB, "Alpha", 1));
    f.setAccessibleBranches(branchJson(kBranch1, "Gulberg Main Boulevard", kBrandA) + ","
                            + branchJson(kBranch2, "Clifton", kBrandA) + "," + branchJson(kBranch3, "DHA", kBrandB));
    f.backend.on("GET", slotsPath(kBranch1), FakeBackend::json(200, kFridayDay));
    f.loadScope();
    // The saved selection is a branch of the other brand.
    BranchService::instance().setSelectedBranchIdForApi(kBranch3);
    flush();
    // Choosing a branch of brand B has left the selected brand at A. This mismatch is what the
    // switcher has to settle, so it is checked before the switcher is built.
    QCOMPARE(RestaurantBrandService::instance().selectedBrandIdForApi(), std::optional<QString>(kBrandA));

    QWidget bar;
    bar.resize(520, 64);
    auto *layout = new QHBoxLayout(&bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *switcher = new GlobalBranchHeaderSwitcher(false, 470, 14);
    layout->addWidget(switcher);
    layout->addStretch(1);
    bar.show();

    // Read without waiting: the shown branch is settled while the switcher is built, ahead of the
    // global selection.
    QCOMPARE(switcher->shownBranch()->id(), kBranch1);
    // The global selection follows from the event loop, not from inside the switcher's build.
    QCOMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranch3));
    QTRY_COMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranch1));
    // The two numbers given to the constructor add up to the width: 470 + 14 = 484.
    QCOMPARE(switcher->width(), 484);
    QVERIFY(switcher->canChange());
    // The label holds a "checking" text until the hours reply is in, so it is compared only after
    // loading ends.
    QTRY_VERIFY(!switcher->isLoadingHours());
    QCOMPARE(switcher->view()->status().label, QStringLiteral("Open now • 9 AM–5 PM"));
    QCOMPARE(switcher->view()->accessibleName(),
             QStringLiteral("Change branch. Gulberg Main Boulevard. Open now • 9 AM–5 PM"));
    saveScreenshot(&bar, QStringLiteral("picker/switcher_wide"));

    // In a page frame's header, as pages show it.
    AdaptiveAdminScaffold frame;
    auto *header = new AppHeaderBar(QStringLiteral("Live Orders"));
    frame.setAppBar(header);
    frame.setShowBranchSwitcher(true);
    frame.resize(1400, 800);
    frame.show();
    // The frame puts the switcher in the header's trailing place itself; the cast gives null if
    // anything else, or nothing, sits there.
    auto *inFrame = qobject_cast<GlobalBranchHeaderSwitcher *>(header->trailing());
    QVERIFY(inFrame);
    QTRY_VERIFY(!inFrame->isLoadingHours());
    QCOMPARE(inFrame->shownBranch()->id(), kBranch1);
    QTRY_VERIFY(inFrame->view()->isVisible());
    saveScreenshot(&frame, QStringLiteral("picker/switcher_in_frame"));

    // Here the width is 62 + 8 = 70, matching the resize. The compact form shows the short status
    // "Open", so the branch name and the full hours are checked in the tooltip.
    GlobalBranchHeaderSwitcher compact(true, 62, 8);
    compact.resize(70, 56);
    QTRY_VERIFY(!compact.isLoadingHours());
    QCOMPARE(compact.view()->status().mobileText(), QStringLiteral("Open"));
    // Shown as the plain text it is, whatever a branch name holds.
    QCOMPARE(compact.view()->toolTip(),
             Qt::convertFromPlainText(QStringLiteral("Gulberg Main Boulevard\nOpen now • 9 AM–5 PM"), Qt::WhiteSpaceNormal));
    compact.view()->resize(62, 56);
    saveScreenshot(compact.view(), QStringLiteral("picker/switcher_compact"));
}

// A late answer for a branch no longer shown must not overwrite the hours of the current one. The
// first branch's reply is held back, the second is picked meanwhile, and the status is read after
// the late reply has come due.
void HeaderSwitcherTest::staleHoursDropped()
{
    PickerFixture f;
    fridayAfternoon(f);
    f.signIn(QStringLiteral("TENANT_OWNER"));
    f.setBrands(brandJson(kBrandA, "Zeta", 0));
    f.setAccessibleBranches(branchJson(kBranch1, "One", kBrandA) + "," + branchJson(kBranch2, "Two", kBrandA));
    FakeBackend::Reply slow = FakeBackend::json(200, kFridayDay);
    // Long enough for the pick below to happen while this request is still open; the wait further
    // down must stay longer than this delay.
    slow.delayMs = 400;
    f.backend.on("GET", slotsPath(kBranch1), slow);
    f.backend.on("GET", slotsPath(kBranch2), FakeBackend::json(200, kFridayEvening));
    f.loadScope();

    GlobalBranchHeaderSwitcher switcher(false, 470, 14);
    QCOMPARE(switcher.shownBranch()->id(), kBranch1);
    QVERIFY(switcher.isLoadingHours());
    // Confirms that the first request is still pending; without that the test would not cover a
    // late reply.
    QCOMPARE(switcher.view()->status().label, QStringLiteral("Checking opening hours..."));

    // The user picks another branch while the first one's hours are on their way.
    const Branch two = BranchService::instance().branches().at(1);
    // Emits the card's signal directly, standing in for a choice in the picker, so no navigator is
    // needed. The global selection is compared right after, without waiting, as it changes within
    // the emit.
    Q_EMIT switcher.view()->branchPicked(two);
    QCOMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranch2));
    QTRY_VERIFY(!switcher.isLoadingHours());
    // Outlasts the 400 ms delay, so the first branch's reply has had time to arrive and do harm.
    QTest::qWait(600);
    // Exactly one request shows that the slow reply was really asked for, and that the first
    // branch was not asked for again after the pick.
    QCOMPARE(f.backend.count("GET", slotsPath(kBranch1)), 1);
    QCOMPARE(switcher.shownBranch()->id(), kBranch2);
    QCOMPARE(switcher.view()->status().label, QStringLiteral("Outside active hours • Opens today at 6:00 PM"));
}

// Goes the whole way by mouse: a click on the card opens the picker on the root navigator, a click
// on a branch card there closes it, and branch, brand and hours follow the choice.
void HeaderSwitcherTest::pickerChoiceApplied()
{
    PickerFixture f;
    fridayAfternoon(f);
    f.signIn(QStringLiteral("TENANT_OWNER"));
    f.setBrands(brandJson(kBrandA, "Zeta", 0) + "," + brandJson(kBrandB, "Alpha", 1));
    f.setAccessibleBranches(branchJson(kBranch1, "One", kBrandA) + "," + branchJson(kBranch3, "Three", kBrandB));
    f.backend.on("GET", slotsPath(kBranch1), FakeBackend::json(200, kFridayDay));
    f.backend.on("GET", slotsPath(kBranch3), FakeBackend::json(200, kFridayEvening));
    f.loadScope();

    AppNavigator nav;
    nav.resize(1100, 700);
    // The picker is opened through the root navigator key, so the key must point at this navigator
    // before the click.
    rootNavigatorKey().attach(&nav);
    auto *page = new QWidget;
    auto *switcher = new GlobalBranchHeaderSwitcher(false, 470, 14, page);
    switcher->setGeometry(0, 0, 484, 56);
    nav.push(page);
    nav.show();
    // The picker is later expected to open with this branch as its initial one, so the selection
    // has to settle before the click.
    QTRY_COMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranch1));
    QVERIFY(switcher->canChange());

    QTest::mouseClick(switcher->view(), Qt::LeftButton);
    // The page itself is the first route and the picker the second; the count going back to 1 at
    // the end shows that the picker closed.
    QTRY_COMPARE(nav.routes().size(), 2);
    auto *picker = qobject_cast<BranchSelectScreen *>(nav.currentRoute()->widget());
    QVERIFY(picker);
    QCOMPARE(nav.currentRoute()->settings().name, QStringLiteral("/select-branch"));
    QCOMPARE(picker->initialBranchId(), std::optional<QString>(kBranch1));
    // The branch cards are looked up by object name, which works only once the list has loaded and
    // the flush has let the cards be built.
    QTRY_VERIFY(picker->model()->loadFinished());
    flush();
    QWidget *other = picker->findChild<QWidget *>(QStringLiteral("branch-card-") + kBranch3);
    QVERIFY(other);
    QTest::mouseClick(other, Qt::LeftButton);

    // The branch of another brand becomes the console's scope, and the header follows it.
    QTRY_COMPARE(switcher->shownBranch()->id(), kBranch3);
    QCOMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranch3));
    QCOMPARE(RestaurantBrandService::instance().selectedBrandIdForApi(), std::optional<QString>(kBrandB));
    QTRY_COMPARE(switcher->view()->status().label, QStringLiteral("Outside active hours • Opens today at 6:00 PM"));
    QCOMPARE(nav.routes().size(), 1);
    // The navigator is a local object, so the key must let go of it before it is destroyed on
    // return.
    rootNavigatorKey().attach(nullptr);
}

// The rows separate the two things that decide on "Change": the role, and whether there is
// anything else to choose.
void HeaderSwitcherTest::whoMayChange_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("brands");
    QTest::addColumn<QByteArray>("branches");
    QTest::addColumn<QString>("brandOnly"); // a brand chosen without branches, or empty
    QTest::addColumn<bool>("canChange");
    QTest::addColumn<QString>("title"); // empty: nothing shown
    QTest::addColumn<QString>("label");

    const QByteArray one = brandJson(kBrandA, "Zeta", 0);
    const QByteArray two = one + "," + brandJson(kBrandB, "Alpha", 1);
    QTest::newRow("manager of the only branch: no Change")
        << "BRANCH_MANAGER" << one << branchJson(kBranch1, "Gulberg", kBrandA) << "" << false << "Gulberg"
        << "Active • Opening hours unavailable";
    // Has both a second branch and a second brand to go to, so only the role can be what withholds
    // "Change".
    QTest::newRow("dispatcher never changes")
        << "DISPATCHER" << two << branchJson(kBranch1, "Gulberg", kBrandA) + "," + branchJson(kBranch2, "DHA", kBrandA)
        << "" << false << "Gulberg"
        << "Active • Opening hours unavailable";
    // One branch is enough here, because the second brand can still be chosen even though it has
    // no branches.
    QTest::newRow("owner with two brands") << "TENANT_OWNER" << two << branchJson(kBranch1, "Gulberg", kBrandA) << ""
                                           << true << "Gulberg"
                                           << "Active • Opening hours unavailable";
    QTest::newRow("brand chosen without branches")
        << "TENANT_OWNER" << two << branchJson(kBranch1, "Gulberg", kBrandA) << kBrandB << true << "Alpha"
        << "No branches yet";
    // The canChange value of this row is not compared: the test returns early when the title is
    // empty.
    QTest::newRow("nothing to show") << "TENANT_OWNER" << QByteArray() << QByteArray() << "" << true << ""
                                     << "";
}

void HeaderSwitcherTest::whoMayChange()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, brands);
    QFETCH(QByteArray, branches);
    QFETCH(QString, brandOnly);
    QFETCH(bool, canChange);
    QFETCH(QString, title);
    QFETCH(QString, label);

    PickerFixture f;
    fridayAfternoon(f);
    f.signIn(role);
    f.setBrands(brands);
    f.setAccessibleBranches(branches);
    // An empty slot list is a successful answer without hours, which gives the "Opening hours
    // unavailable" part of the expected labels.
    f.backend.on("GET", slotsPath(kBranch1), FakeBackend::json(200, "{\"slots\":[]}"));
    f.loadScope();
    // Must follow loadScope(), since it replaces the scope which that call has set up.
    if (!brandOnly.isEmpty())
        runTaskVoid(BranchService::instance().selectBrandWithoutBranch(brandOnly));
    flush();

    GlobalBranchHeaderSwitcher switcher(false, 390, 14);
    QTRY_VERIFY(!switcher.isLoadingHours());
    flush();
    if (title.isEmpty()) {
        // The switcher is never shown in this test, so isVisible() is false in any case;
        // isHidden() is the half that tells whether the view was hidden.
        QVERIFY(!switcher.view()->isVisible() && switcher.view()->isHidden());
        // An empty size hint keeps a hidden switcher from taking up room in the header's layout.
        QCOMPARE(switcher.sizeHint(), QSize(0, 0));
        return;
    }
    QCOMPARE(switcher.canChange(), canChange);
    QCOMPARE(switcher.view()->config().canChange, canChange);
    QCOMPARE(switcher.view()->titleText(), title);
    QCOMPARE(switcher.view()->status().label, label);
    // A card that cannot be changed is also left out of keyboard focus.
    QCOMPARE(switcher.view()->focusPolicy(), canChange ? Qt::StrongFocus : Qt::NoFocus);
}

KORVELIN_TEST(HeaderSwitcherTest)
void HeaderSwitcherTest::accentStatusFollowsThePalette_data()
{
    QTest::addColumn<bool>("compact");
    QTest::newRow("wide card") << false;
    QTest::newRow("phone tile") << true;
}

// "Outside active hours" is drawn in the accent: a new palette shows on the switcher at once, as
// on one built afresh.
void HeaderSwitcherTest::accentStatusFollowsThePalette()
{
    QFETCH(bool, compact);
    PickerFixture f;
    fridayAfternoon(f);
    MemoryPreferencesStore store;
    AdminAppearanceService appearance(&store);
    AdminAppearanceService::setInstance(&appearance);
    // Runs on every way out, including the early return of a failed check. Being declared after
    // the service, it clears the global pointer before the service is destroyed.
    const auto restore = qScopeGuard([] { AdminAppearanceService::setInstance(nullptr); });
    const BranchHeaderSwitcher::Config config{
        .branch = Branch::fromApi(objectOf(branchJson(kBranch1, "Gulberg"))),
        .activeHours = objectOf(R"({"fri":{"off":false,"slots":[{"start":"18:00","end":"23:00"}]}})"),
        .compact = compact};
    // Gives a fresh card with the same configuration and size on each call, so that two grabs can
    // differ only through the palette.
    const auto built = [&] {
        auto switcher = std::make_unique<BranchHeaderSwitcher>();
        switcher->setConfig(config);
        switcher->resize(compact ? 160 : 470, compact ? 48 : 52);
        return switcher;
    };
    const auto open = built();
    // Makes sure the accent-coloured status is the one drawn: the hours start at 18:00 and the
    // clock stands at 13:00.
    QVERIFY(open->status().label.startsWith(u"Outside active hours"));
    const QImage before = open->grab().toImage();

    const auto mint = paletteChanges(QStringLiteral("Mint"));
    QVERIFY(mint);
    runTaskVoid(appearance.update(*mint));
    const QImage after = open->grab().toImage();
    // Guards the next comparison: if the palette changed nothing on the card, old and new would
    // match without proving anything.
    QVERIFY(after != before);
    QCOMPARE(after, built()->grab().toImage());
}

#include "header_switcher_test.moc"

// The two rows are the two ways a request can fail: at once, or only after time has passed.
void HeaderSwitcherTest::failedBranchListSaysUnavailable_data()
{
    QTest::addColumn<bool>("stalls"); // else the connection is cut before any answer
    QTest::newRow("cut") << false;
    QTest::newRow("no answer") << true;
}

// The branch list cannot be had while the rest of the back end works: the page's header says the
// branches are unavailable, not "Loading..." for ever nor a brand without branches, and shows the
// branch once a later load gets through.
void HeaderSwitcherTest::failedBranchListSaysUnavailable()
{
    QFETCH(bool, stalls);
    PickerFixture f;
    fridayAfternoon(f);
    f.signIn(QStringLiteral("TENANT_OWNER"));
    f.setBrands(brandJson(kBrandA, "Zeta Grill", 0));
    // Loads the brand while the branch list is still unanswered, so the header knows a brand with
    // no branches to show and could mistake the failure for an empty brand.
    runTask(RestaurantBrandService::instance().ensureLoaded());
    FakeBackend::Reply broken;
    broken.stall = stalls;
    broken.closeWithoutAnswer = !stalls;
    f.backend.on("GET", kAccessiblePath, broken);

    LiveOrdersScreen page;
    page.resize(1100, 700);
    page.show();
    // Looked up each time: the page may build its header parts afresh.
    const auto subtitle = [&page] {
        const auto *label = page.findChild<QLabel *>(QStringLiteral("live-orders-subtitle"));
        return label ? label->text() : QString();
    };
    const auto switcher = [&page] { return page.findChild<GlobalBranchHeaderSwitcher *>(); };
    const auto status = [&switcher] { return switcher() ? switcher()->view()->status().label : QString(); };
    // The request must be on its way before the clock moves, or the jump would not count against
    // it. A cut connection fails by itself; a stalled one needs the 31 seconds.
    QTRY_VERIFY(f.backend.count("GET", kAccessiblePath) > 0);
    if (stalls)
        f.clock.advance(std::chrono::seconds(31));
    QTRY_COMPARE(subtitle(), QStringLiteral("Branches unavailable"));
    QTRY_COMPARE(status(), QStringLiteral("Branches unavailable"));
    QCOMPARE(switcher()->view()->status().mobileText(), QStringLiteral("Unavailable"));

    // The next load (the 30 s refresh) gets the list.
    f.setAccessibleBranches(branchJson(kBranch1, "Gulberg", kBrandA));
    // The working reply is registered first, so the refresh that falls due within these 31 seconds
    // finds it.
    f.clock.advance(std::chrono::seconds(31));
    QTRY_COMPARE(subtitle(), QStringLiteral("Gulberg"));
    QTRY_VERIFY(switcher()->shownBranch() && switcher()->shownBranch()->id() == kBranch1);
    // No hours reply is registered for this branch, so the test only requires that the failure
    // text is gone, not a particular hours label.
    QVERIFY(status() != QStringLiteral("Branches unavailable"));
}

// Two windows, four typefaces and two labels make 16 rows; the largest text size adds one per
// typeface in the smaller window, for 20 in all.
void HeaderSwitcherTest::statusShownInFull_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("font");
    QTest::addColumn<double>("textScale");
    QTest::addColumn<QByteArray>("slots");
    QTest::addColumn<QString>("label");

    // Friday afternoon: closed, open again tomorrow at noon; or open now, in two periods.
    const QByteArray tomorrow = R"({"slots":[{"dayOfWeek":6,"opensAt":"12:00","closesAt":"23:00"}]})";
    // Day 6 is Saturday, the day after the clock's Friday, hence "tomorrow".
    const QString opensTomorrow = QStringLiteral("Outside active hours • Opens tomorrow at 12:00 PM");
    // The periods overlap from 12:30 to 15:00 and both contain 13:00. The expected label lists
    // them separately, not merged into one.
    const QByteArray twoPeriods = R"({"slots":[{"dayOfWeek":5,"opensAt":"09:00","closesAt":"15:00"},)"
                                  R"({"dayOfWeek":5,"opensAt":"12:30","closesAt":"23:30"}]})";
    const QString openTwice = QStringLiteral("Open now • 9 AM–3 PM, 12:30 PM–11:30 PM");
    const QList<QPair<const char *, AdminFontChoice>> fonts{{"system", AdminFontChoice::system},
                                                            {"sans", AdminFontChoice::modernSans},
                                                            {"serif", AdminFontChoice::classicSerif},
                                                            {"mono", AdminFontChoice::monospace}};
    for (const QSize window : {QSize(1100, 700), QSize(1600, 900)}) {
        for (const auto &[name, font] : fonts) {
            // The window size and typeface go into the row name to keep the names distinct and to
            // tell which combination failed.
            QTest::addRow("%dx%d %s, opens tomorrow", window.width(), window.height(), name)
                << window << int(font) << 1.0 << tomorrow << opensTomorrow;
            QTest::addRow("%dx%d %s, two periods", window.width(), window.height(), name)
                << window << int(font) << 1.0 << twoPeriods << openTwice;
        }
    }
    for (const auto &[name, font] : fonts) {
        QTest::addRow("largest text, %s", name)
            << QSize(1100, 700) << int(font) << AdminAppearanceSettings::maxTextScale << tomorrow << opensTomorrow;
    }
}

// The header's status is read in full in the windows the console is used in, whatever the
// typeface and text size: beside the "Change" chip, under it, or over two lines, all within the
// header row.
void HeaderSwitcherTest::statusShownInFull()
{
    QFETCH(QSize, window);
    QFETCH(int, font);
    QFETCH(double, textScale);
    // Qt's lower-case keyword macros would turn this variable name into nothing, so it compiles
    // only with them switched off (QT_NO_KEYWORDS); signals and slots here are written Q_EMIT and
    // Q_SLOTS.
    QFETCH(QByteArray, slots);
    QFETCH(QString, label);
    PickerFixture f;
    fridayAfternoon(f);
    MemoryPreferencesStore store;
    AdminAppearanceService appearance(&store);
    AdminAppearanceService::setInstance(&appearance);
    const auto restore = qScopeGuard([] { AdminAppearanceService::setInstance(nullptr); });
    runTaskVoid(appearance.load());
    // Typeface and text size are set before the frame is built, so its first layout already uses
    // them. The cast undoes the int conversion made for the data column.
    runTaskVoid(appearance.update({AdminFontChoice(font), {}, {}, textScale}));
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // Two brands: the card offers "Change", which leaves its texts the least room.
    f.setBrands(brandJson(kBrandA, "Zeta Grill", 0) + "," + brandJson(kBrandB, "Alpha", 1));
    f.setAccessibleBranches(branchJson(kBranch1, "Gulberg Main Boulevard", kBrandA));
    f.backend.on("GET", slotsPath(kBranch1), FakeBackend::json(200, slots));
    f.loadScope();

    AdaptiveAdminScaffold frame;
    auto *header = new AppHeaderBar(QStringLiteral("Live Orders"));
    frame.setAppBar(header);
    frame.setShowBranchSwitcher(true);
    frame.resize(window);
    frame.show();
    auto *switcher = qobject_cast<GlobalBranchHeaderSwitcher *>(header->trailing());
    QVERIFY(switcher);
    // Waits for the hours, as the layout checks below mean nothing while a shorter interim text is
    // shown.
    QTRY_COMPARE(switcher->view()->status().label, label);
    QVERIFY(switcher->view()->config().canChange);
    flush();
    BranchHeaderSwitcher *card = switcher->view();
    // Joining the lines with a space must give back the label, so a wrapped status may break only
    // at a space and may lose no words.
    QCOMPARE(card->statusLines().join(u' '), label);
    QVERIFY(!card->isStatusCut());
    // The tooltip carries the text only when the card cannot show it in full, so here it has to be
    // empty.
    QCOMPARE(card->toolTip(), QString());
    // The card is as tall as it asks to be, and all of it inside the header row.
    QCOMPARE(card->height(), card->heightForWidth(card->width()));
    // Top and bottom edges are mapped into the header's coordinates, since the card sits deeper in
    // the widget tree and its own y says nothing about the row.
    QVERIFY(card->mapTo(header, QPoint(0, 0)).y() >= 0);
    QVERIFY(card->mapTo(header, QPoint(0, card->height())).y() <= header->height());
}

// A status no header row can hold (an inactive branch's long reason) is cut, and its whole text
// is in the tooltip.
void HeaderSwitcherTest::overlongStatusIsCutWithTheWholeInTheTooltip()
{
    const QString reason = QStringLiteral("Closed for the kitchen's refit and the new ovens, "
                                          "back once the inspectors have signed the gas lines off; "
                                          "walk-in orders go to the Clifton branch until then");
    const BranchHeaderSwitcher::Config config{
        .branch = Branch::fromApi(objectOf(branchJson(kBranch1, "Gulberg", {},
                                                      "\"isActive\":false,\"inactiveReason\":\"" + reason.toUtf8() + "\""))),
        .canChange = true};
    BranchHeaderSwitcher card;
    card.setConfig(config);
    // The card gets the height it asks for at this width, so the cut comes from the card's own
    // limit and not from a height forced on it.
    card.resize(390, card.heightForWidth(390));
    card.show();
    const QString label = QStringLiteral("Inactive • ") + reason;
    // The status keeps its whole text; cutting affects only what is drawn, which is why the
    // tooltip can still give all of it.
    QCOMPARE(card.status().label, label);
    QVERIFY(card.isStatusCut());
    QCOMPARE(card.toolTip(), Qt::convertFromPlainText(QStringLiteral("Gulberg\n") + label, Qt::WhiteSpaceNormal));
}
