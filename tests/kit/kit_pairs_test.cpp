/*
 * Lays out two pair widgets in real windows and reads the positions and sizes of their halves.
 * KitFieldPair is checked for when it changes direction, which depends on its width and on the
 * density scale measured against a limit. KitWeightedPair is checked for how it splits the row.
 * Both need an exposed window first, because layouts settle through events.
 */
#include "support/test_registry.h"

#include "theme/app_typography.h"
#include "widgets/kit/kit_field_pair.h"
#include "widgets/kit/kit_weighted_pair.h"

#include <QTest>

// The two-part rows forms are laid out with: when they go side by side, and how they share the
// row once they do.
class KitPairsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fieldPairGoesSideBySide_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("density");
        QTest::addColumn<double>("maxPoints");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("wide") << 520 << 1.0 << 18.0 << true;
        QTest::newRow("narrow") << 480 << 1.0 << 18.0 << false;
        // With a limit of 18 the switch to stacking lies between the scales 1.25 and 1.3. Raising
        // the limit to 20 brings 1.3 back side by side at the same width.
        QTest::newRow("scaled within the limit") << 520 << 1.25 << 18.0 << true;
        QTest::newRow("scaled past the limit") << 520 << 1.3 << 18.0 << false;
        QTest::newRow("same scale, looser limit") << 520 << 1.3 << 20.0 << true;
    }
    void fieldPairGoesSideBySide()
    {
        QFETCH(int, width);
        QFETCH(double, density);
        QFETCH(double, maxPoints);
        QFETCH(bool, sideBySide);
        QWidget page;
        AppTypography::setDensityScale(&page, density);
        auto *first = new QWidget;
        auto *second = new QWidget;
        auto *pair = new KitFieldPair(first, second, maxPoints);
        pair->setParent(&page);
        pair->setGeometry(0, 0, width, 200);
        page.resize(width, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The direction changes on the turn after the resize.
        QTest::qWait(30);
        // Exactly one of x and y may be above 0. The wait before this keeps a pair that has not
        // yet changed direction from passing at once.
        QTRY_COMPARE(second->x() > 0, sideBySide);
        QCOMPARE(second->y() > 0, !sideBySide);
    }

    void weightedPairSharesByWeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("firstWidth");
        QTest::addColumn<int>("secondWidth");
        QTest::addColumn<int>("secondX");
        // 14 between, the rest 5 : 6.
        QTest::newRow("side by side") << 1114 << 500 << 600 << 514;
        QTest::newRow("stacked below the threshold") << 590 << 590 << 590 << 0;
    }
    void weightedPairSharesByWeight()
    {
        QFETCH(int, width);
        // The weights are 5 and 6, the gap is 14 and the pair stacks below 600, so at 590 each
        // half gets the full width.
        KitWeightedPair pair(new QWidget, new QWidget, {5, 6, 14, 600, false});
        // value() gives null when there are fewer children, which the check below turns into a
        // plain failure.
        QWidget *first = pair.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).value(0);
        QWidget *second = pair.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).value(1);
        QVERIFY(first && second);
        pair.resize(width, 300);
        pair.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pair));
        QFETCH(int, firstWidth);
        QFETCH(int, secondWidth);
        QFETCH(int, secondX);
        QTRY_COMPARE(second->x(), secondX);
        QCOMPARE(first->width(), firstWidth);
        QCOMPARE(second->width(), secondWidth);
    }
};

KORVELIN_TEST(KitPairsTest)
#include "kit_pairs_test.moc"
