/*
 * Checks the shared marketing widgets in three ways: a table of layout decisions by width and text
 * scale, real widgets driven by clicks, keys and resizes, and screenshots of the parts at two
 * widths. The widget tests cross limits that the table sets out, such as 800 for the header.
 * Animations are switched off before the first test, and the shimmer check depends on that. Where
 * positions are compared, the widget is shown first and many checks are retried, because layouts
 * and popups settle through the event loop.
 */
#include "support/screenshot.h"
#include "support/test_metatypes.h"
#include "support/test_registry.h"

#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "widgets/app_skeleton.h"
#include "widgets/marketing/marketing_loading.h"
#include "widgets/marketing/marketing_select_field.h"
#include "widgets/marketing/marketing_ui.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// 14 points scaled to exactly 20.
const double kTwentyOverFourteen = 20.0 / 14.0;

// The order matters to the popup tests: counted from 0, FIXED_MINOR is row 1 and FREE_DELIVERY the
// row below it.
QList<MarketingSelectField::Option> kitBenefitOptions()
{
    return {{QStringLiteral("PERCENT"), QStringLiteral("Percentage off")},
            {QStringLiteral("FIXED_MINOR"), QStringLiteral("Fixed amount off")},
            {QStringLiteral("FREE_DELIVERY"), QStringLiteral("Free delivery")}};
}

// Three items, like the 3 passed to metricsArrangement() in the table, so the same limits apply to
// the real widget.
QList<MarketingMetrics::Item> kitMetricItems()
{
    return {{LineIcon::user, QStringLiteral("Recipients"), QStringLiteral("148")},
            {LineIcon::checkCircle, QStringLiteral("Redeemed"), QStringLiteral("37")},
            {LineIcon::wallet, QStringLiteral("Savings"), QStringLiteral("PKR 12,400")}};
}
} // namespace

class MarketingKitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With animations on, loadingIsOneLeafAnnouncedByItsLabel() could find the shimmer running.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }

    // A row feeds one decision with a width and a text scale. The scale is judged by what it makes
    // of 14-point text: header, grid and footer treat 20 as large, the metrics just what exceeds
    // 20. The expected number is a count, a width, or 1 and 0 for yes and no.
    void layoutDecisions_data()
    {
        QTest::addColumn<QString>("decision");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("expected");
        QTest::newRow("header wide at 800") << "headerWide" << 800.0 << 1.0 << 1;
        QTest::newRow("header narrow at 799") << "headerWide" << 799.0 << 1.0 << 0;
        QTest::newRow("header stacks when 14 becomes 20") << "headerWide" << 1200.0 << kTwentyOverFourteen << 0;
        // 14 × 1.42 = 19.88, still below 20, so the width decides.
        QTest::newRow("header wide just under large") << "headerWide" << 1200.0 << 1.42 << 1;
        QTest::newRow("grid two columns at 900") << "gridColumns" << 900.0 << 1.0 << 2;
        QTest::newRow("grid one column at 899") << "gridColumns" << 899.0 << 1.0 << 1;
        QTest::newRow("grid one column when 14 becomes 20") << "gridColumns" << 1200.0 << kTwentyOverFourteen << 1;
        QTest::newRow("metrics side by side at 280") << "metricsStacked" << 280.0 << 1.0 << 0;
        QTest::newRow("metrics stacked at 279") << "metricsStacked" << 279.0 << 1.0 << 1;
        QTest::newRow("metrics side by side when 14 becomes exactly 20") << "metricsStacked" << 600.0 << kTwentyOverFourteen << 0;
        // 14 × 1.44 = 20.16, past 20, so the metrics stack although 600 is far above their limit
        // of 280.
        QTest::newRow("metrics stacked beyond 20") << "metricsStacked" << 600.0 << 1.44 << 1;
        QTest::newRow("three metrics in 450 without icons") << "metricsIcons" << 450.0 << 1.0 << 0;
        // Together with the row above, this puts the limit for icons above 450 and no higher than
        // 465.
        QTest::newRow("three metrics in 465 with icons") << "metricsIcons" << 465.0 << 1.0 << 1;
        // Below 280 the metrics are stacked, so one metric has the full 270 to itself and the
        // icons return.
        QTest::newRow("stacked metrics with icons") << "metricsIcons" << 270.0 << 1.0 << 1;
        QTest::newRow("list footer beside at 420") << "footerBeside" << 420.0 << 1.0 << 1;
        QTest::newRow("list footer stacked at 419") << "footerBeside" << 419.0 << 1.0 << 0;
        QTest::newRow("list footer stacked when 14 becomes 20") << "footerBeside" << 600.0 << kTwentyOverFourteen << 0;
        QTest::newRow("offer skeleton one column at 759") << "offerColumns" << 759.0 << 1.0 << 1;
        // One column with two cards here and two columns with four cards at 760 both make two
        // rows.
        QTest::newRow("offer skeleton two cards at 759") << "offerCards" << 759.0 << 1.0 << 2;
        QTest::newRow("offer skeleton two columns at 760") << "offerColumns" << 760.0 << 1.0 << 2;
        QTest::newRow("offer skeleton four cards at 760") << "offerCards" << 760.0 << 1.0 << 4;
        QTest::newRow("header skeleton beside at 800") << "headerSkeletonBeside" << 800.0 << 1.0 << 1;
        QTest::newRow("header skeleton stacked at 799") << "headerSkeletonBeside" << 799.0 << 1.0 << 0;
        // Two cells of 494 take 988 and leave 12 for the gap between them.
        QTest::newRow("two grid cells in 1000") << "cellWidth2" << 1000.0 << 1.0 << 494;
    }

    // Runs the function that the row names. Some return a bool, which becomes 0 or 1 so that one
    // comparison serves them all.
    void layoutDecisions()
    {
        QFETCH(QString, decision);
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(int, expected);
        // No row expects -1, so a misspelt decision name, which matches no branch, makes the test
        // fail.
        int actual = -1;
        if (decision == u"headerWide")
            actual = MarketingKit::headerIsWide(width, scale);
        else if (decision == u"gridColumns")
            actual = MarketingKit::gridColumns(width, scale);
        else if (decision == u"metricsStacked")
            actual = MarketingKit::metricsArrangement(width, 3, scale).stacked;
        else if (decision == u"metricsIcons")
            actual = MarketingKit::metricsArrangement(width, 3, scale).showIcons;
        else if (decision == u"footerBeside")
            actual = MarketingKit::campaignListFooterSideBySide(width, scale);
        else if (decision == u"offerColumns")
            actual = MarketingKit::offerGridSkeletonShape(width).columns;
        else if (decision == u"offerCards")
            actual = MarketingKit::offerGridSkeletonShape(width).cards;
        else if (decision == u"headerSkeletonBeside")
            actual = MarketingKit::headerSkeletonSideBySide(width);
        else if (decision == u"cellWidth2")
            actual = MarketingKit::gridCellWidth(int(width), 2);
        QCOMPARE(actual, expected);
    }

    // Codes match exactly, including case. Other text falls back to the tune icon, so a new code
    // without an icon of its own raises no error and simply shows that one.
    void optionIcons_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<LineIcon>("icon");
        QTest::newRow("percent") << "PERCENT" << LineIcon::percent;
        QTest::newRow("fixed") << "FIXED_MINOR" << LineIcon::payments;
        QTest::newRow("free delivery") << "FREE_DELIVERY" << LineIcon::truck;
        QTest::newRow("total spend") << "TOTAL_SPEND" << LineIcon::wallet;
        QTest::newRow("order count") << "ORDER_COUNT" << LineIcon::receipt;
        QTest::newRow("tenant") << "TENANT" << LineIcon::domain;
        QTest::newRow("brand") << "BRAND" << LineIcon::storefront;
        QTest::newRow("branches") << "BRANCHES" << LineIcon::locationPin;
        QTest::newRow("lower case is not a code") << "percent" << LineIcon::tune;
        QTest::newRow("unknown") << "WEEKLY" << LineIcon::tune;
    }

    void optionIcons()
    {
        QFETCH(QString, code);
        QFETCH(LineIcon, icon);
        QCOMPARE(marketingOptionIcon(code), icon);
    }

    // The empty callback at the end is what disables the field, and its decoration and icon colour
    // follow.
    void selectFieldWithoutCallbackIsDisabled()
    {
        MarketingSelectField field(QStringLiteral("PERCENT"), kitBenefitOptions(), {},
                                   onboardingInputDecoration(QStringLiteral("Benefit type"), LineIcon::tag), {});
        field.resize(360, 90);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QVERIFY(!field.isSelectEnabled());
        QVERIFY(!field.field()->decoration().enabled);
        QCOMPARE(field.iconColor(), QColor::fromRgba(AppColors::textMuted));
        QTest::mouseClick(field.button(), Qt::LeftButton);
        QTest::keyClick(field.button(), Qt::Key_Space);
        QVERIFY(!field.popup());
        QCOMPARE(field.toolTip(), QStringLiteral("Select Benefit type"));
        saveScreenshot(&field, QStringLiteral("marketing/kit_select_disabled"));
    }

    // Goes through three ways to end the popup: choosing the current row again, choosing another
    // row, and Escape. The first two call back, the last does not.
    void selectFieldChoosesAndDismisses()
    {
        QStringList chosen;
        MarketingSelectField field(QStringLiteral("FIXED_MINOR"), kitBenefitOptions(), {},
                                   OnboardingInputDecoration{}, [&chosen](const QString &code) { chosen.append(code); });
        field.resize(600, 90);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // The default decoration brings no label, so the tool tip uses a general wording; with the
        // label Benefit type it would read Select Benefit type.
        QCOMPARE(field.toolTip(), QStringLiteral("Select option"));
        QCOMPARE(field.iconColor(), AppColors::accent());
        QCOMPARE(field.currentIcon(), LineIcon::payments);

        // Choosing the current option still calls back; the field keeps its value.
        QTest::mouseClick(field.button(), Qt::LeftButton);
        QTRY_VERIFY(field.popup() && field.popup()->isVisible());
        QCOMPARE(field.popup()->selectedRow(), 1);
        // The field is 600 wide, but the popup stops at 480.
        QCOMPARE(field.popup()->width(), 480);
        saveScreenshot(field.popup(), QStringLiteral("marketing/kit_select_popup"));
        QTest::keyClick(field.popup()->list(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{QStringLiteral("FIXED_MINOR")});
        QCOMPARE(field.value(), QStringLiteral("FIXED_MINOR"));
        QTRY_VERIFY(!field.popup());

        // Down moves to the next row, Enter chooses it.
        QTest::keyClick(field.button(), Qt::Key_Space);
        QTRY_VERIFY(field.popup());
        // The popup opens on the current value in row 1, so one step down is row 2, FREE_DELIVERY.
        // Key_Enter is the keypad key and Key_Return, used above, the main one, so both are
        // covered.
        QTest::keyClick(field.popup()->list(), Qt::Key_Down);
        QTest::keyClick(field.popup()->list(), Qt::Key_Enter);
        QCOMPARE(chosen.last(), QStringLiteral("FREE_DELIVERY"));
        QTRY_VERIFY(!field.popup());

        // Escape dismisses without a call.
        QTest::keyClick(field.button(), Qt::Key_Space);
        QTRY_VERIFY(field.popup());
        QTest::keyClick(field.popup()->list(), Qt::Key_Escape);
        QTRY_VERIFY(!field.popup());
        QCOMPARE(chosen.size(), 2);
    }

    // A value missing from the options is kept: the field shows the code itself with the fallback
    // icon, and the popup marks no row rather than the first.
    void selectFieldShowsARawValueAndMarksNoRow()
    {
        MarketingSelectField field(QStringLiteral("WEEKLY"), kitBenefitOptions(), {},
                                   onboardingInputDecoration(QStringLiteral("Benefit type"), std::nullopt),
                                   [](const QString &) {});
        field.resize(300, 90);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QCOMPARE(field.label(), QStringLiteral("WEEKLY"));
        QCOMPARE(field.currentIcon(), LineIcon::tune);
        QTest::mouseClick(field.button(), Qt::LeftButton);
        QTRY_VERIFY(field.popup());
        QCOMPARE(field.popup()->selectedRow(), -1);
        // As wide as the field's frame, which is narrower than the limit.
        QCOMPARE(field.popup()->width(), field.button()->parentWidget()->width());
        field.popup()->close();
    }

    // The content below must not jump when a refresh starts or ends. The progress bar holds its
    // slot whether idle, active or hidden, while empty metrics take neither height nor spacing.
    void refreshProgressKeepsItsSlotAndEmptyMetricsTakeNone()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        column->setSpacing(10);
        column->setContentsMargins(0, 0, 0, 0);
        auto *above = new QLabel(QStringLiteral("Above"));
        auto *progress = new MarketingRefreshProgress(QStringLiteral("Updating campaigns"));
        auto *metrics = new MarketingMetrics(QList<MarketingMetrics::Item>{});
        auto *below = new QLabel(QStringLiteral("Below"));
        column->addWidget(above);
        column->addWidget(progress);
        column->addWidget(metrics);
        column->addWidget(below);
        // The stretch takes the spare height, so the position of the lower label depends on the
        // parts above it.
        column->addStretch(1);
        page.resize(500, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // QRect::bottom() is y + height - 1, hence the extra - 1 when the gap is measured. If the
        // empty metrics kept a spacing of their own, the gap would be 10 larger.
        const int belowY = below->y();
        // Only the progress slot and its two spacings lie between the labels.
        QCOMPARE(belowY - above->geometry().bottom() - 1, 10 + MarketingRefreshProgress::slotHeight + 10);
        // The name is empty while idle, so assistive tools have no update to announce before the
        // refresh starts.
        QCOMPARE(progress->accessibleName(), QString());
        progress->setActive(true);
        QCOMPARE(progress->accessibleName(), QStringLiteral("Updating campaigns"));
        QCoreApplication::processEvents();
        QCOMPARE(below->y(), belowY);
        progress->setVisible(false);
        QTRY_COMPARE(below->y(), belowY);
        QVERIFY(!progress->isAnimating());

        metrics->setItems(kitMetricItems());
        // More than 20, so the metrics must bring height of their own and not just the extra
        // spacing of 10.
        QTRY_VERIFY(below->y() > belowY + 20);
        metrics->setItems({});
        QTRY_COMPARE(below->y(), belowY);
    }

    // The arrangement follows the width even though the widget is never shown. In the height
    // check, 260 is under 280 and stacks, while 465 gives a single row: if that row were 50 high,
    // the stacked height would be 3 × 50 + 2 = 152.
    void metricsShowIconsByWidth()
    {
        MarketingMetrics metrics(kitMetricItems());
        metrics.resize(450, 80);
        QVERIFY(!metrics.arrangement().showIcons);
        QVERIFY(!metrics.arrangement().stacked);
        metrics.resize(465, 80);
        QVERIFY(metrics.arrangement().showIcons);
        // Stacked: three rows and two dividers.
        QCOMPARE(metrics.heightForWidth(260), 3 * metrics.heightForWidth(465) + 2);
    }

    void headerArrangesActionsByWidth()
    {
        auto *add = new QPushButton(QStringLiteral("Create campaign"));
        MarketingHeader header(QStringLiteral("Top customer rewards"),
                               QStringLiteral("Personal, single-use codes for your best customers."), LineIcon::star,
                               {add});
        header.resize(1000, 200);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QTRY_VERIFY(header.isWide());
        // mapTo() gives the position within the header, while pos() would be relative to whichever
        // widget directly holds the button. It needs the header to be among the button's
        // ancestors.
        const QPoint wideAt = add->mapTo(&header, QPoint(0, 0));
        QVERIFY(wideAt.x() > 500);
        saveScreenshot(&header, QStringLiteral("marketing/kit_header_wide"));
        header.resize(700, 260);
        QTRY_VERIFY(!header.isWide());
        QTRY_VERIFY(add->mapTo(&header, QPoint(0, 0)).x() < 100);
        saveScreenshot(&header, QStringLiteral("marketing/kit_header_narrow"));
    }

    // For assistive tools the loading view is a single element: it carries the label as its name
    // and has no children, so the placeholder shapes are not read out.
    void loadingIsOneLeafAnnouncedByItsLabel()
    {
        auto *placeholder = new MarketingCardSkeleton(true);
        MarketingLoading loading(QStringLiteral("Loading customer campaigns"), placeholder);
        loading.resize(500, 400);
        loading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&loading));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&loading);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Loading customer campaigns"));
        QCOMPARE(a->childCount(), 0);
        QVERIFY(placeholder->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Animations off: the shared shimmer stands still.
        const auto skeletons = placeholder->findChildren<AppSkeleton *>();
        QVERIFY(!skeletons.isEmpty());
        QVERIFY(!skeletons.first()->drivingAnimation()->isRunning());
        // The first and last skeleton share one animation object, so they move in step and the
        // isRunning() check above speaks for both.
        QCOMPARE(skeletons.first()->drivingAnimation(), skeletons.last()->drivingAnimation());
    }

    // The widget is never shown, so the test asks isHidden(), which reports an explicit hide.
    // isVisible() would be false with and without a detail text.
    void loadErrorRetries()
    {
        int retries = 0;
        MarketingLoadError error(QStringLiteral("Could not load campaigns"), QString(), [&retries] { ++retries; });
        auto *detail = error.findChild<QLabel *>(QStringLiteral("marketing-load-error-detail"));
        QVERIFY(detail->isHidden());
        error.setDetail(QStringLiteral("[500] Server error"));
        QVERIFY(!detail->isHidden());
        auto *retry = error.findChild<QPushButton *>(QStringLiteral("marketing-try-again"));
        QVERIFY(retry->isEnabled());
        retry->click();
        // The second click shows that the button stays usable after the first retry.
        retry->click();
        QCOMPARE(retries, 2);
    }

    // 1000 is above the 800 limit of the header and the 900 limit of the grid; 420 is below both.
    void renderEveryPartAtTwoWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1000;
        QTest::newRow("narrow") << 420;
    }

    // The checks ask no more than that the windows appear; the screenshots are the result to look
    // at.
    void renderEveryPartAtTwoWidths()
    {
        QFETCH(int, width);
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        column->setSpacing(12);
        auto *action = new QPushButton(QStringLiteral("Create campaign"));
        column->addWidget(new MarketingHeader(QStringLiteral("Top customer rewards"),
                                              QStringLiteral("Personal, single-use codes for your best customers."),
                                              LineIcon::star, {action}));
        auto *progress = new MarketingRefreshProgress(true, QStringLiteral("Updating campaigns"));
        column->addWidget(progress);
        column->addWidget(new MarketingLoadError(QStringLiteral("Could not load campaigns"),
                                                 QStringLiteral("Connection refused"), [] {}));
        column->addWidget(new MarketingMetrics(kitMetricItems()));
        auto *select = new MarketingSelectField(QStringLiteral("PERCENT"), kitBenefitOptions(), {},
                                                onboardingInputDecoration(QStringLiteral("Benefit type"), std::nullopt),
                                                [](const QString &) {});
        column->addWidget(new MarketingSection(QStringLiteral("Benefit"), QStringLiteral("What the customer gets"),
                                               LineIcon::tag, select));
        QList<QWidget *> cards;
        for (int i = 0; i < 3; ++i)
            cards.append(new MarketingSection(QStringLiteral("Campaign %1").arg(i + 1), QString(), LineIcon::star,
                                              new QLabel(QStringLiteral("Body"))));
        // With three cards, two columns leave the last row half filled, and one column stacks
        // them.
        column->addWidget(new MarketingCampaignGrid(cards));
        column->addStretch(1);
        page.resize(width, 1500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        saveScreenshot(&page, QStringLiteral("marketing/kit_parts_%1").arg(width));

        // The name serves twice, as the label of the loading view and in the file name: form at
        // width 420 becomes kit_skeleton_form_420.
        const QList<std::pair<QString, QWidget *>> skeletons{
            {QStringLiteral("header"), new MarketingHeaderSkeleton},
            {QStringLiteral("card_stats"), new MarketingCardSkeleton(true)},
            {QStringLiteral("offer_grid"), new MarketingOfferGridSkeleton},
            {QStringLiteral("campaign_list"), new MarketingCampaignListSkeleton},
            {QStringLiteral("form"), new MarketingFormSkeleton},
            {QStringLiteral("recipients"), new MarketingRecipientsSkeleton},
        };
        for (const auto &[name, skeleton] : skeletons) {
            MarketingLoading loading(name, skeleton);
            loading.resize(width, 900);
            loading.show();
            QVERIFY(QTest::qWaitForWindowExposed(&loading));
            saveScreenshot(&loading, QStringLiteral("marketing/kit_skeleton_%1_%2").arg(name).arg(width));
        }
    }
};

KORVELIN_TEST(MarketingKitTest)
#include "marketing_kit_test.moc"
