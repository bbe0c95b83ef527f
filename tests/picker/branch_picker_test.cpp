/*
 * Checks how the branch picker arranges brands and branches, when it shows brand identity, and
 * what picking a card does to the stored scope. The table-driven tests turn JSON snippets into
 * model types and call static functions of BranchSelectModel directly, with no screen. The later
 * tests run a BranchSelectScreen against a fake backend, wait for its model to finish loading,
 * then find cards by object name and click them. The brand and branch services are reached through
 * instance(), so what one pick saves is what the next screen in the same test starts from.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "picker_fixture.h"

#include "screens/branch_select_screen.h"
#include "navigation/app_navigator.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace picker_test;

namespace {

// Callers pass objects joined by commas, without brackets. The wrapping makes them an array, so an
// empty argument becomes "[]" rather than invalid JSON.
QList<RestaurantBrand> brandsOf(const QByteArray &maps)
{
    QList<RestaurantBrand> brands;
    for (const bj::object &map : objectsOf("[" + maps + "]"))
        brands.append(RestaurantBrand::fromMap(map));
    return brands;
}

// Keeps the order of the input, so sorting is left to the test.
QList<Branch> branchesOf(const QByteArray &maps)
{
    QList<Branch> branches;
    for (const bj::object &map : objectsOf("[" + maps + "]"))
        branches.append(Branch::fromApi(map));
    return branches;
}

// Flattens the items into one string so that a row can state grouping, order and labels together:
// a brand without branches prints as "[Beta]", a branch as "Zeta: Mall". The brand is dereferenced
// only for the branchless kind; branch items go by brandLabel, which is filled even when no known
// brand matches.
QString describe(const QList<BranchSelectItem> &items)
{
    QStringList parts;
    for (const BranchSelectItem &item : items) {
        if (item.kind == BranchSelectItem::Kind::branchlessBrand)
            parts.append(u'[' + item.brand->name() + u']');
        else
            parts.append(item.brandLabel + QStringLiteral(": ") + item.branch.name());
    }
    return parts.join(QStringLiteral(" | "));
}

// Gives null when no descendant has the name, which the tests also use to show that a card is
// absent.
QWidget *card(QWidget *screen, const QString &name)
{
    return screen->findChild<QWidget *>(name);
}

// The state is read from the presence of a child widget with this name, not from a property. A
// null card yields false instead of a crash.
bool isChecked(QWidget *card)
{
    return card && card->findChild<QWidget *>(QStringLiteral("selection-mark-checked"));
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows of each from the slot of the same
// name plus "_data". Renaming one of a pair without the other leaves QFETCH without its columns.
class BranchPickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void grouping_data();
    void grouping();
    void brandIdentity_data();
    void brandIdentity();
    void initials();
    void pickBranchOrBrand();
    void loadFailureKeepsBranches();
};

void BranchPickerTest::grouping_data()
{
    QTest::addColumn<QByteArray>("brands");
    QTest::addColumn<QByteArray>("branches");
    QTest::addColumn<bool>("withBranchless");
    QTest::addColumn<QString>("expected");

    // Zeta and Beta share sort order 0, so the name decides between them and Beta leads; Alpha has
    // order 1 and comes last despite its name.
    const QByteArray brands = brandJson(kBrandA, "Zeta", 0, "zeta-grill") + "," + brandJson(kBrandB, "Alpha", 1)
        + "," + brandJson(kBrandC, "Beta", 0);
    // "north" is listed before "Mall" and the two kBrandA branches are split by those of kBrandB,
    // so the expected text depends on both sorting and grouping.
    const QByteArray branches = branchJson(kBranch1, "north", kBrandA) + "," + branchJson(kBranch2, "Central", kBrandB)
        + "," + branchJson(kBranch3, "east", kBrandB) + ","
        + branchJson("44444444-0000-4000-8000-000000000004", "Mall", kBrandA);
    QTest::newRow("one group per brand in display order, branchless brand among them")
        << brands << branches << true << "[Beta] | Zeta: Mall | Zeta: north | Alpha: Central | Alpha: east";
    QTest::newRow("branchless brands only after the own load")
        << brands << branches << false << "Zeta: Mall | Zeta: north | Alpha: Central | Alpha: east";
    // No brand has "ZETA-GRILL" as its id. The match is on the slug "zeta-grill", ignoring case,
    // and the label is the brand's name rather than the text in the branch.
    QTest::newRow("brand named by its slug in another case")
        << brands << branchJson(kBranch1, "Gulberg", "ZETA-GRILL") + "," + branchJson(kBranch2, "Clifton", kBrandB)
        << true << "[Beta] | Zeta: Gulberg | Alpha: Clifton";
    // kBrandB has no branch in this row, so Alpha turns into a bracketed entry at its own place,
    // after Zeta.
    QTest::newRow("unknown brand: labelled by its id, placed before order-0 brands")
        << brands << branchJson(kBranch1, "Gulberg", "brand-x") + "," + branchJson(kBranch2, "Clifton", kBrandA)
        << true << "brand-x: Gulberg | [Beta] | Zeta: Clifton | [Alpha]";
    // The explicit QByteArray() matters: a bare string literal streamed into a row is stored as a
    // QString and would not match the column type. With no brand to name, the label is "Brand".
    QTest::newRow("no brand at all")
        << QByteArray() << branchJson(kBranch2, "b", {}) + "," + branchJson(kBranch1, "a", {}) << true
        << "Brand: a | Brand: b";
}

void BranchPickerTest::grouping()
{
    QFETCH(QByteArray, brands);
    QFETCH(QByteArray, branches);
    QFETCH(bool, withBranchless);
    QFETCH(QString, expected);
    // The rows cover sortBranches and buildItems together, with the sorted list as the input of
    // the second step.
    const QList<Branch> sorted = BranchSelectModel::sortBranches(branchesOf(branches));
    QCOMPARE(describe(BranchSelectModel::buildItems(sorted, brandsOf(brands), withBranchless)), expected);
}

void BranchPickerTest::brandIdentity_data()
{
    QTest::addColumn<bool>("loadFinished");
    QTest::addColumn<QByteArray>("brands");
    QTest::addColumn<QByteArray>("branches");
    QTest::addColumn<bool>("shown");

    const QByteArray one = brandJson(kBrandA, "Zeta");
    const QByteArray two = one + "," + brandJson(kBrandB, "Alpha");
    QTest::newRow("one brand, its branches") << true << one
                                             << branchJson(kBranch1, "a", kBrandA) + "," + branchJson(kBranch2, "b", kBrandA)
                                             << false;
    QTest::newRow("two brands") << true << two << branchJson(kBranch1, "a", kBrandA) << true;
    // The brand list holds kBrandA alone, but the second branch names kBrandB. That makes two
    // brands in play, so identity is shown.
    QTest::newRow("one brand known, branches of two") << true << one
                                                      << branchJson(kBranch1, "a", kBrandA) + "," + branchJson(kBranch2, "b", kBrandB)
                                                      << true;
    // Same input as the "two brands" row except for the flag, so the false result comes from
    // loadFinished alone.
    QTest::newRow("not before the own load") << false << two << branchJson(kBranch1, "a", kBrandA) << false;
}

void BranchPickerTest::brandIdentity()
{
    QFETCH(bool, loadFinished);
    QFETCH(QByteArray, brands);
    QFETCH(QByteArray, branches);
    QFETCH(bool, shown);
    QCOMPARE(BranchSelectModel::showBrandIdentity(loadFinished, brandsOf(brands), branchesOf(branches)), shown);
}

void BranchPickerTest::initials()
{
    // Leading blanks are skipped before the first letter is taken and upper-cased. A name of
    // blanks alone gives "R", while the fallback for an empty string is "B"; "brand-x" gives "B"
    // through its own first letter. The last case shows that upper-casing reaches beyond ASCII.
    QCOMPARE(BranchSelectScreen::brandInitial(QStringLiteral("  zeta grill")), QStringLiteral("Z"));
    QCOMPARE(BranchSelectScreen::brandInitial(QStringLiteral("   ")), QStringLiteral("R"));
    QCOMPARE(BranchSelectScreen::fallbackInitial(QString()), QStringLiteral("B"));
    QCOMPARE(BranchSelectScreen::fallbackInitial(QStringLiteral("brand-x")), QStringLiteral("B"));
    QCOMPARE(BranchSelectScreen::fallbackInitial(QStringLiteral("éclair")), QStringLiteral("É"));
}

void BranchPickerTest::pickBranchOrBrand()
{
    PickerFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // Zeta gets two branches, Alpha one and Gamma none, so both kinds of card appear. Alpha's
    // object is written out because the avatar check below needs its logoUrl.
    f.setBrands(brandJson(kBrandA, "Zeta Grill", 0) + ",{\"id\":\"" + kBrandB.toUtf8()
                + "\",\"name\":\"Alpha Karahi\",\"sortOrder\":1,\"logoUrl\":\"logo.png\"}," + brandJson(kBrandC, "Gamma", 2));
    f.setAccessibleBranches(
        branchJson(kBranch1, "Gulberg", kBrandA, "\"address\":\"12 Main Boulevard, Gulberg III, Lahore\",\"deliveryRadiusKm\":5")
        + "," + branchJson(kBranch2, "DHA Phase 5", kBrandB, "\"address\":\"Plot 4, Khayaban-e-Ittehad, a very long address that needs more than one line to be shown in full\",\"deliveryRadiusKm\":7.25")
        + "," + branchJson(kBranch3, "Clifton", kBrandA, "\"isActive\":false,\"deliveryRadiusKm\":3"));
    f.loadScope();

    AppNavigator nav;
    nav.resize(1280, 820);
    nav.push(new QWidget);
    nav.show();

    auto *screen = new BranchSelectScreen(kBranch1);
    // The task is kept unfinished here and run to its end after the click, when the page has a
    // result to give.
    auto picked = nav.pushForResult(screen, RouteSettings{QStringLiteral("/select-branch"), kBranch1});
    QTRY_VERIFY(screen->model()->loadFinished());
    flush();
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("branch-select-header-text"))->text(),
             QStringLiteral("Choose a branch or set up a brand"));
    QVERIFY(isChecked(card(screen, QStringLiteral("branch-card-") + kBranch1)));
    QVERIFY(!isChecked(card(screen, QStringLiteral("branch-card-") + kBranch2)));
    QVERIFY(card(screen, QStringLiteral("branchless-brand-") + kBrandC));
    // A logo that is no web address shows the brand's initial.
    QVERIFY(card(screen, QStringLiteral("branch-card-") + kBranch2)->findChild<QWidget *>(QStringLiteral("brand-avatar-initial")));
    QTRY_VERIFY(!nav.isTransitionRunning());
    saveScreenshot(&nav, QStringLiteral("picker/select_branch"));

    QTest::mouseClick(card(screen, QStringLiteral("branch-card-") + kBranch2), Qt::LeftButton);
    const QVariant result = runTask(std::move(picked));
    QCOMPARE(result.value<Branch>().id(), kBranch2);

    // A brand without branches becomes the scope on its own; the page closes without a branch.
    auto *again = new BranchSelectScreen(kBranch1);
    auto closed = nav.pushForResult(again, RouteSettings{QStringLiteral("/select-branch"), kBranch1});
    QTRY_VERIFY(again->model()->loadFinished());
    flush();
    // Saving the brand can close and destroy the page. The QPointer then turns null instead of
    // dangling, so the second click is tried only while the page lives and the save is running.
    QPointer<BranchSelectScreen> saving(again);
    QTest::mouseClick(card(again, QStringLiteral("branchless-brand-") + kBrandC), Qt::LeftButton);
    // Every card is inert while the choice is saved.
    if (saving && saving->model()->isSavingBrand())
        QTest::mouseClick(card(again, QStringLiteral("branch-card-") + kBranch3), Qt::LeftButton);
    // An invalid QVariant means that no branch was picked. Had the click on kBranch3 counted, a
    // branch would come back here.
    QVERIFY(!runTask(std::move(closed)).isValid());
    QCOMPARE(RestaurantBrandService::instance().selectedBrandIdForApi(), std::optional<QString>(kBrandC));
    QCOMPARE(BranchService::instance().selectedBranchIdForApi(), std::nullopt);

    // No id is passed this time, so the checked card has to come from the stored scope, the brand
    // saved just above.
    auto *third = new BranchSelectScreen();
    nav.push(third);
    QTRY_VERIFY(third->model()->loadFinished());
    flush();
    QVERIFY(isChecked(card(third, QStringLiteral("branchless-brand-") + kBrandC)));
    QVERIFY(!isChecked(card(third, QStringLiteral("branch-card-") + kBranch1)));
}

void BranchPickerTest::loadFailureKeepsBranches()
{
    PickerFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // Nothing known yet: the placeholder first, then the error with Retry.
    f.backend.on("GET", kAccessiblePath, FakeBackend::json(500, "{}"));
    {
        // The block destroys this screen before the services are given any branches, so the second
        // half starts with a new one.
        BranchSelectScreen screen;
        screen.resize(900, 700);
        // Has to be read before QTRY_VERIFY runs the event loop, which lets the load finish and
        // replaces the placeholder.
        QCOMPARE(screen.model()->content(), BranchSelectModel::Content::skeleton);
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("branch-list-skeleton")));
        saveScreenshot(&screen, QStringLiteral("picker/loading"));
        QTRY_VERIFY(screen.model()->loadFinished());
        flush();
        QCOMPARE(screen.model()->content(), BranchSelectModel::Content::empty);
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("branch-select-empty-text"))->text(),
                 BranchSelectModel::loadError);
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("branch-select-retry")));
    }

    // The branch list still offers the selected brand's branches: they show under the error.
    f.setBrands(brandJson(kBrandA, "Zeta", 0) + "," + brandJson(kBrandB, "Alpha", 1));
    f.setAccessibleBranches(branchJson(kBranch1, "Gulberg", kBrandA) + "," + branchJson(kBranch2, "Clifton", kBrandA));
    // The order matters: the scope is loaded while the backend still answers, and only then does
    // the GET switch to 500. The screen's own load fails, but the branches are already known.
    f.loadScope();
    f.backend.on("GET", kAccessiblePath, FakeBackend::json(500, "{}"));
    BranchSelectScreen screen;
    screen.resize(900, 700);
    QTRY_VERIFY(screen.model()->loadFinished());
    flush();
    QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("branch-select-error"))->text(), BranchSelectModel::loadError);
    QVERIFY(card(&screen, QStringLiteral("branch-card-") + kBranch1));
    QVERIFY(card(&screen, QStringLiteral("branch-card-") + kBranch2));
    // Alpha has no known branches, yet gets no card after a failed load. The header accordingly
    // drops the part about setting up a brand.
    QVERIFY(!card(&screen, QStringLiteral("branchless-brand-") + kBrandB));
    QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("branch-select-header-text"))->text(),
             QStringLiteral("Tap a branch to select it"));
    saveScreenshot(&screen, QStringLiteral("picker/load_failed"));
}

// The .moc include that follows is needed because a Q_OBJECT class declared in a .cpp file gets
// its meta-object code that way.
KORVELIN_TEST(BranchPickerTest)
#include "branch_picker_test.moc"
