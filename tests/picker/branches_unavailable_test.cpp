#include "support/test_registry.h"

#include "picker_fixture.h"

#include "screens/edit_menu_screen.h"
#include "screens/feedback_screen.h"
#include "screens/settings_screen.h"
#include "screens/tax_management_screen.h"
#include "screens/walk_in_order_screen.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"
#include "widgets/app_feedback.h"

#include <QLabel>
#include <QTest>

#include <functional>
#include <iterator>
#include <memory>

using namespace picker_test;

namespace {

// A page whose header names the branch, and how to read that line off it.
struct BranchLinePage {
    std::function<QWidget *()> make;
    std::function<QString(const QWidget *)> line;
};

QString labelText(const QWidget *page, const char *name)
{
    // Looked up each time: a page may build its header parts afresh.
    const auto *label = page->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QString();
}

const QList<BranchLinePage> &branchLinePages()
{
    static const QList<BranchLinePage> pages{
        {[] { return new WalkInOrderScreen; }, [](const QWidget *page) { return labelText(page, "walk-in-branch-line"); }},
        {[] { return new FeedbackScreen; }, [](const QWidget *page) { return labelText(page, "feedback-branch"); }},
        // The line gives way to the window from its start; its accessible name is the whole text.
        {[] { return new EditMenuScreen; },
         [](const QWidget *page) {
             const auto *label = page->findChild<QLabel *>(QStringLiteral("edit-menu-subtitle"));
             return label ? label->accessibleName() : QString();
         }},
        {[] { return new TaxManagementScreen; }, [](const QWidget *page) { return labelText(page, "app-header-subtitle"); }},
        {[] { return new SettingsScreen; }, [](const QWidget *page) { return labelText(page, "app-header-subtitle"); }},
    };
    return pages;
}

} // namespace

class BranchesUnavailableTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void cleanupTestCase() { AppMotion::setAnimationsEnabled(true); }
    void cleanup() { AppFeedback::resetForTesting(); }
    void headerLineSaysBranchesUnavailable_data();
    void headerLineSaysBranchesUnavailable();
};

void BranchesUnavailableTest::headerLineSaysBranchesUnavailable_data()
{
    QTest::addColumn<int>("page");
    // With a branch selected the pages start on that branch's work; without one they wait for
    // the list to name one.
    QTest::addColumn<bool>("selected");
    // The page opens after the failure: the next attempt is up to half a minute away.
    QTest::addColumn<bool>("failedBefore");
    const char *const names[] = {"walk-in order", "customer feedback", "edit menu", "taxes and charges", "settings"};
    for (int page = 0; page < int(std::size(names)); ++page) {
        QTest::addRow("%s, branch selected", names[page]) << page << true << false;
        QTest::addRow("%s, none selected", names[page]) << page << false << false;
        QTest::addRow("%s, opened after the failure", names[page]) << page << true << true;
    }
}

// The branch list's connection is cut before any answer while the rest of the back end works:
// each page that names its branch under its title says the branches are unavailable, not that
// they are loading (for ever) nor that there are none, and names the branch once a later load
// gets the list.
void BranchesUnavailableTest::headerLineSaysBranchesUnavailable()
{
    QFETCH(int, page);
    QFETCH(bool, selected);
    QFETCH(bool, failedBefore);
    const BranchLinePage &under = branchLinePages().at(page);
    PickerFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // The session's scope is set up before any page opens, as after a sign-in: what the
    // service announces about it has gone out by then.
    runTaskVoid(BranchService::instance().ensureSelectedBranchLoaded());
    if (selected)
        BranchService::instance().setSelectedBranchIdForApi(kBranch1);
    flush();
    FakeBackend::Reply cut;
    cut.closeWithoutAnswer = true;
    f.backend.on("GET", kAccessiblePath, cut);
    if (failedBefore) {
        BranchService::instance().branchesStream();
        QTRY_VERIFY(BranchService::instance().hasLoadFailed());
        flush();
    }

    const std::unique_ptr<QWidget> screen(under.make());
    screen->resize(1100, 700);
    screen->show();
    QTRY_VERIFY(f.backend.count("GET", kAccessiblePath) > 0);
    QTRY_COMPARE(under.line(screen.get()), QStringLiteral("Branches unavailable"));

    f.setAccessibleBranches(branchJson(kBranch1, "Gulberg"));
    runTaskVoid(BranchService::instance().refreshBranches());
    QTRY_COMPARE(under.line(screen.get()), QStringLiteral("Gulberg"));
}

KORVELIN_TEST(BranchesUnavailableTest)
#include "branches_unavailable_test.moc"
