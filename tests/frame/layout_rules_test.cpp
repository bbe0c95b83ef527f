/*
 * Checks the sizing rules of the interface against tables of expected values: a window size
 * becomes a diagonal in inches, the diagonal a form factor, and that in turn paddings, dialog
 * widths and a page transition. The first test goes through a real widget so that the whole chain
 * runs at once, while the width, gutter and transition tests pass plain values straight to the
 * function under test. Each test reads its rows from the matching _data function, and cleanup
 * drops a forced form factor between rows.
 */
#include "support/test_registry.h"

#include "theme/admin_scroll_behavior.h"
#include "navigation/page_transition.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "navigation/adaptive_dialog.h"
#include "theme/form_factor.h"

#include <QTest>
#include <QWidget>

#include <limits>

// Lets QVariant carry a FormFactor for the addColumn and QFETCH calls below.
Q_DECLARE_METATYPE(FormFactor)

// Form factor, page-frame metrics, dialog metrics and the page transition, all read from a
// real window of the given size (the way every page reads them).
class LayoutRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after every row. The forced form factor is shared static state, so one
    // left set would leak into later tests.
    void cleanup() { FormFactorRules::setForced(std::nullopt); }

    void formFactorAndMetricsByWindowSize_data()
    {
        // The expected inches are the pixel diagonal divided by 160, rounded to two decimals:
        // 1024x768 has a diagonal of 1280, and 1280 / 160 = 8.0. Both limits belong to the larger
        // class, so 8.0 is already a tablet and 12.0 already a desktop, while 7.88 and 11.47 stay
        // one class below.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<FormFactor>("formFactor");
        QTest::addColumn<double>("inches");
        QTest::newRow("phone 390x844") << QSize(390, 844) << FormFactor::phone << 5.81;
        QTest::newRow("below 8in") << QSize(1000, 768) << FormFactor::phone << 7.88;
        QTest::newRow("1024x768 exactly 8in") << QSize(1024, 768) << FormFactor::tablet << 8.0;
        QTest::newRow("runner minimum 1100x700") << QSize(1100, 700) << FormFactor::tablet << 8.15;
        QTest::newRow("1600x900") << QSize(1600, 900) << FormFactor::tablet << 11.47;
        QTest::newRow("exactly 12in") << QSize(1536, 1152) << FormFactor::desktop << 12.0;
        QTest::newRow("1680x1050") << QSize(1680, 1050) << FormFactor::desktop << 12.38;
    }
    void formFactorAndMetricsByWindowSize()
    {
        QFETCH(QSize, window);
        QFETCH(FormFactor, formFactor);
        QFETCH(double, inches);
        QWidget top;
        top.resize(window);
        // The child keeps its small default size, so the expected values come out only if the
        // functions measure its window. The window is never shown; resize sets its size all the
        // same.
        auto *child = new QWidget(&top);

        QCOMPARE(std::round(AdaptiveAdminScaffold::screenDiagonalInches(child) * 100) / 100, inches);
        QCOMPARE(FormFactorRules::at(child), formFactor);
        const bool phone = formFactor == FormFactor::phone;
        const bool desktop = formFactor == FormFactor::desktop;
        // The two isTablet functions differ: the scaffold's is also true on a desktop, the
        // dialog's for the tablet class alone. They can't be swapped for each other.
        QCOMPARE(AdaptiveAdminScaffold::isTablet(child), !phone);
        QCOMPARE(AdaptiveAdminScaffold::isDesktop(child), desktop);
        QCOMPARE(AdaptiveDialog::isDesktop(child), desktop);
        QCOMPARE(AdaptiveDialog::isTablet(child), formFactor == FormFactor::tablet);

        QCOMPARE(AdaptiveAdminScaffold::compactScale(child), phone ? 1.0 : desktop ? 0.93
                                                                                   : 0.98);
        QCOMPARE(AdaptiveAdminScaffold::adaptivePagePadding(child), phone ? QMargins() : QMargins(12, 0, 12, 0));
        QCOMPARE(AdaptiveAdminScaffold::dashboardMatchedContentPadding(child),
                 phone ? QMargins(16, 18, 16, 20) : QMargins(10, 24, 10, 14));
        QCOMPARE(AdaptiveAdminScaffold::dashboardMatchedFollowOnPadding(child).top(), phone ? 14 : 12);
        QCOMPARE(AdaptiveAdminScaffold::fixedActionContentPadding(child),
                 phone ? QMargins(16, 8, 16, 14) : QMargins(10, 8, 10, 14));
        QCOMPARE(AdaptiveAdminScaffold::fixedActionBottomInset(child), phone ? 186.0 : 154.0);
        QCOMPARE(AdaptiveAdminScaffold::drawerLeading(child) != nullptr, phone);

        const AdaptiveDialogMetrics m = AdaptiveDialog::metrics(child);
        QCOMPARE(m.radius, phone ? 22.0 : 18.0);
        QCOMPARE(m.panelPadding, phone ? QMargins(18, 18, 18, 16) : QMargins(14, 14, 14, 12));
        QCOMPARE(m.titleFontSize, phone ? 18.0 : 17.0);
        QCOMPARE(m.headerIconSize, phone ? 68.0 : 52.0);
        QCOMPARE(m.actionButtonHeight, phone ? 46.0 : 40.0);
        QCOMPARE(m.alertActionsPadding, phone ? QMargins(18, 0, 18, 16) : QMargins(14, 0, 14, 12));

        // Widths never exceed 460 on desktops and 420 on tablets, whatever callers ask.
        QCOMPARE(AdaptiveDialog::constraints(child), phone ? 500.0 : desktop ? 460.0
                                                                             : 420.0);
        QCOMPARE(AdaptiveDialog::constraints(child, {500, 720, 720}), phone ? 500.0 : desktop ? 460.0
                                                                                              : 420.0);
        // The three numbers are the widths asked for on phone, tablet and desktop, in that order.
        // Here 400 and 440 lie under the caps and pass through, while the 720 above is cut to 420
        // on a tablet and 460 on a desktop.
        QCOMPARE(AdaptiveDialog::constraints(child, {500, 400, 440}), phone ? 500.0 : desktop ? 440.0
                                                                                              : 400.0);
        QCOMPARE(AdaptiveDialog::insetPadding(child),
                 phone ? QMargins(16, 18, 16, 18) : desktop ? QMargins(24, 12, 24, 12)
                                                            : QMargins(18, 12, 18, 12));
    }

    void balancedContentWidth_data()
    {
        QTest::addColumn<double>("offered");
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("width");
        const double inf = std::numeric_limits<double>::infinity();
        // The result is the smaller of offer and limit, after the limit is raised to at least 760.
        // An offer that is infinite, NaN or zero counts as no offer, and the limit is returned.
        QTest::newRow("narrow offer kept") << 700.0 << 900.0 << 700.0;
        QTest::newRow("wide offer limited") << 1500.0 << 1040.0 << 1040.0;
        QTest::newRow("small limit raised to 760") << 1500.0 << 600.0 << 760.0;
        QTest::newRow("limit above offer") << 800.0 << 900.0 << 800.0;
        QTest::newRow("unbounded offer") << inf << 900.0 << 900.0;
        QTest::newRow("not a number") << std::nan("") << 900.0 << 900.0;
        QTest::newRow("zero offer") << 0.0 << 1040.0 << 1040.0;
    }
    void balancedContentWidth()
    {
        QFETCH(double, offered);
        QFETCH(double, limit);
        QFETCH(double, width);
        QCOMPARE(AdaptiveAdminScaffold::balancedContentWidth(offered, limit), width);
    }

    void scrollbarGutter_data()
    {
        QTest::addColumn<int>("gutter");
        QTest::addColumn<int>("endPadding");
        QTest::addColumn<int>("reserved");
        // The reserve is what the end padding does not already cover. With a gutter of 8 the rows
        // fit 18 minus the padding, held at zero: 18 - 16 = 2, and 18 - 20 gives 0 rather than -2.
        QTest::newRow("no padding") << 8 << 0 << 18;
        QTest::newRow("16 of padding") << 8 << 16 << 2;
        QTest::newRow("20 of padding") << 8 << 20 << 0;
        QTest::newRow("no gutter") << 0 << 0 << 0;
    }
    void scrollbarGutter()
    {
        QFETCH(int, gutter);
        QFETCH(int, endPadding);
        QFETCH(int, reserved);
        QCOMPARE(AdminScrollbar::reservedEndSpace(gutter, endPadding), reserved);
    }

    void pageTransitionByFormFactor_data()
    {
        QTest::addColumn<FormFactor>("formFactor");
        QTest::addColumn<int>("curve");
        QTest::addColumn<QPointF>("startOffset");
        QTest::addColumn<double>("startScale");
        // At a quarter of the time OutCubic has reached 1 - 0.75^3, about 0.58, and OutQuart 1 -
        // 0.75^4, about 0.68, so both pass the 0.5 check at the end of the test; a linear fade
        // would be at 0.25.
        QTest::newRow("phone") << FormFactor::phone << int(QEasingCurve::OutCubic) << QPointF(40, 0) << 1.0;
        QTest::newRow("tablet") << FormFactor::tablet << int(QEasingCurve::OutQuart) << QPointF(0, 14.4) << 0.992;
        QTest::newRow("desktop") << FormFactor::desktop << int(QEasingCurve::OutQuart) << QPointF(0, 14.4) << 0.992;
    }
    void pageTransitionByFormFactor()
    {
        QFETCH(FormFactor, formFactor);
        QFETCH(int, curve);
        QFETCH(QPointF, startOffset);
        QFETCH(double, startScale);
        const PageTransitionPlan transition = PageTransitionPlan::forFormFactor(formFactor);
        QCOMPARE(transition.forwardMs, 340);
        QCOMPARE(transition.reverseMs, 260);
        QCOMPARE(int(transition.curve.type()), curve);
        const QSizeF page(1000, 800);
        const auto start = transition.frameAt(0.0, page);
        QCOMPARE(start.opacity, 0.0);
        QCOMPARE(start.offset, startOffset);
        QCOMPARE(start.scale, startScale);
        const auto end = transition.frameAt(1.0, page);
        QCOMPARE(end.opacity, 1.0);
        QCOMPARE(end.offset, QPointF(0, 0));
        QCOMPARE(end.scale, 1.0);
        // Eased: a quarter of the time covers more than a quarter of the way.
        QVERIFY(transition.frameAt(0.25, page).opacity > 0.5);
    }
};

KORVELIN_TEST(LayoutRulesTest)
#include "layout_rules_test.moc"
