/*
 * Checks that BranchRefreshBoundary builds a new page when the selected brand or branch changes
 * and keeps the old one otherwise. The steps build on one another, so each expected count in built
 * includes the restarts before it.
 */
#include "support/test_registry.h"

#include "picker_fixture.h"

#include "widgets/branch_refresh_boundary.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

using namespace picker_test;

class RefreshBoundaryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void restartsOnScopeChangeOnly();
};

void RefreshBoundaryTest::restartsOnScopeChangeOnly()
{
    PickerFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    f.setBrands(brandJson(kBrandA, "Alpha", 0) + "," + brandJson(kBrandB, "Beta", 1));
    f.setAccessibleBranches(branchJson(kBranch1, "One", kBrandA) + "," + branchJson(kBranch2, "Two", kBrandA));
    f.loadScope();

    int built = 0;
    // Called once per page, so built counts the restarts, and the typed text tells a kept page
    // from a new one.
    BranchRefreshBoundary boundary([&built] {
        ++built;
        auto *page = new QPlainTextEdit;
        page->setObjectName(QStringLiteral("page-%1").arg(built));
        return page;
    });
    boundary.resize(400, 200);
    boundary.show();
    QCOMPARE(built, 1);
    auto *page = qobject_cast<QPlainTextEdit *>(boundary.child());
    QVERIFY(page);
    page->setPlainText(QStringLiteral("unsaved input"));
    QCOMPARE(page->geometry(), boundary.rect());

    // A new brand list with the same selections keeps the page and its input.
    runTask(RestaurantBrandService::instance().ensureLoaded(true));
    flush();
    QCOMPARE(built, 1);
    QCOMPARE(page->toPlainText(), QStringLiteral("unsaved input"));

    // Another branch: the page starts from scratch.
    QPointer<QWidget> first = page;
    BranchService::instance().setSelectedBranchIdForApi(kBranch2);
    QTRY_COMPARE(built, 2);
    // The QPointer turns null when the old page is really deleted, not merely hidden.
    QTRY_VERIFY(!first);
    QCOMPARE(qobject_cast<QPlainTextEdit *>(boundary.child())->toPlainText(), QString());
    // The key is the brand id, a bar, then the branch id.
    QVERIFY(boundary.scopeKey().endsWith(u'|' + kBranch2));

    // A brand without branches, then a branch of it: two restarts.
    runTaskVoid(BranchService::instance().selectBrandWithoutBranch(kBrandB));
    QTRY_COMPARE(built, 3);
    QVERIFY(boundary.scopeKey().startsWith(kBrandB + u'|'));
    BranchService::instance().selectBranch(Branch::fromApi(objectOf(branchJson(kBranch3, "Three", kBrandB))));
    QTRY_COMPARE(built, 4);
    QCOMPARE(boundary.scopeKey(), kBrandB + u'|' + kBranch3);
    // Gives a late, surplus restart the chance to show up before the count is checked again.
    flush();
    QCOMPARE(built, 4);
}

KORVELIN_TEST(RefreshBoundaryTest)
#include "refresh_boundary_test.moc"
