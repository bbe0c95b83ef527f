/*
 * Pins the widths at which parts of the recipe editor's placeholder swap their wide and narrow
 * variants. Each data row names a part, its threshold and a width correction; the test finds the
 * part through whichever variant is visible, measures how much narrower it is than the page, then
 * resizes the page so the part lands on the threshold and one pixel below it. Animations are off
 * while a test runs. A second test checks object names, the accessible label and block sizes.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "theme/app_motion.h"
#include "screens/inventory/inventory_loading_skeleton.h"
#include "screens/inventory/inventory_subpage_loading_skeleton.h"

#include <QTest>

namespace {

// The responsive part holding the variant named `prefix` + "-wide" or "-narrow".
QWidget *placeholderPart(QWidget *root, const QString &prefix)
{
    // Null until one variant is visible, so the caller has to retry while the layout settles.
    for (const QString &suffix : {QStringLiteral("-wide"), QStringLiteral("-narrow")}) {
        // The parent is what the test measures: a variant is hidden at the switch, while its
        // parent serves on both sides of it.
        if (QWidget *variant = root->findChild<QWidget *>(prefix + suffix); variant && variant->isVisible())
            return variant->parentWidget();
    }
    return nullptr;
}

bool placeholderIsWide(QWidget *root, const QString &prefix)
{
    QWidget *variant = root->findChild<QWidget *>(prefix + QStringLiteral("-wide"));
    return variant && variant->isVisible();
}

} // namespace

// The recipe editor's placeholder changes shape exactly at its widths.
class RecipePlaceholdersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this pair around each data row, failed rows included, so the setting does not
    // leak into later tests.
    void init() { AppMotion::setAnimationsEnabled(false); }
    void cleanup() { AppMotion::setAnimationsEnabled(true); }
    void editorSwitchesAtItsWidths_data();
    void editorSwitchesAtItsWidths();
    void actionBarAndStrip();
};

void RecipePlaceholdersTest::editorSwitchesAtItsWidths_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("extra"); // the part's own width plus this is what the rule reads
    QTest::newRow("header pills") << "recipe-skeleton-header" << int(RecipeEditorLoadingSkeleton::headerWideFrom) << 32;
    QTest::newRow("detail fields") << "recipe-skeleton-fields" << int(RecipeEditorLoadingSkeleton::fieldsWideFrom) << 0;
    QTest::newRow("configuration tabs") << "recipe-skeleton-tabs" << int(RecipeEditorLoadingSkeleton::tabsWideFrom) << 0;
}

void RecipePlaceholdersTest::editorSwitchesAtItsWidths()
{
    QFETCH(QString, part);
    QFETCH(int, threshold);
    QFETCH(int, extra);
    RecipeEditorLoadingSkeleton skeleton(QMargins(10, 24, 10, 14));
    skeleton.resize(1000, 1400);
    skeleton.show();
    QVERIFY(QTest::qWaitForWindowExposed(&skeleton));
    QWidget *responsive = nullptr;
    // The inner parentheses keep the assignment's result as the tested value.
    QTRY_VERIFY((responsive = placeholderPart(&skeleton, part)));
    // How much narrower than the page the part is.
    const int offset = skeleton.width() - responsive->width();
    // Coming back to the threshold checks the switch from narrow to wide as well.
    for (const int wanted : {threshold, threshold - 1, threshold}) {
        // With a page of 1000 and a part of 980, offset is 20; for extra 32 the page becomes
        // wanted - 12 and the part wanted - 32.
        skeleton.resize(wanted - extra + offset, 1400);
        // Waiting for the width first means the variant is judged only after the resize has
        // reached the part.
        QTRY_COMPARE(responsive->width() + extra, wanted);
        QTRY_COMPARE(placeholderIsWide(&skeleton, part), wanted >= threshold);
    }
    // The loop ends on the threshold, so the picture shows the tabs in their wide form.
    if (QByteArray(QTest::currentDataTag()) == "configuration tabs")
        saveScreenshot(&skeleton, QStringLiteral("inventory/recipe-editor-placeholder"));
}

void RecipePlaceholdersTest::actionBarAndStrip()
{
    RecipeEditorLoadingSkeleton editor(QMargins(10, 24, 10, 14));
    QCOMPARE(editor.objectName(), QStringLiteral("recipe-editor-loading-skeleton"));
    QVERIFY(editor.findChild<InventoryLoadingFrame *>());
    QCOMPARE(editor.findChild<InventoryLoadingFrame *>()->accessibleName(), QStringLiteral("Loading recipe editor"));
    RecipeEditorActionBarLoadingSkeleton bar;
    bar.resize(600, 60);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QList<QSize> blocks;
    for (QWidget *child : bar.findChildren<QWidget *>()) {
        if (child->inherits("AppSkeleton"))
            blocks.append(child->size());
    }
    // The list comparison is ordered, so it pins the order of the blocks as well as their sizes.
    QCOMPARE(blocks, (QList<QSize>{QSize(150, 12), QSize(220, 9), QSize(76, 40), QSize(122, 40)}));
    RecipeCategoryStripLoadingSkeleton strip(true);
    QCOMPARE(strip.objectName(), QStringLiteral("recipe-category-loading-skeleton"));
}

KORVELIN_TEST(RecipePlaceholdersTest)
#include "recipe_placeholders_test.moc"
