/*
 * Checks the layout, sizing and input rules of an editor action bar, a metric card, a scrolling
 * tab strip and a toggle pill. Pure rules are static functions fed with plain numbers; Qt Test
 * runs a slot once for each row added by the slot of the same name ending in _data. The other
 * tests build real widgets, send them events and read back text, enabled state, scroll value or
 * tap count. Many rows sit right at a threshold, so a moved limit fails in a named row.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "theme/app_motion.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/centered_tab_strip.h"
#include "screens/dashboard/metric_card.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

namespace {
// Aims at the middle of the target. The arguments are angle then pixels, the reverse of the
// QWheelEvent constructor, so a plain wheel notch can leave the pixels out.
QWheelEvent wheel(QWidget *target, QPoint angle, QPoint pixel = {})
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    return QWheelEvent(pos, target->mapToGlobal(pos), pixel, angle, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// The fixed width decides whether a strip overflows: 3 x 60 = 180 fits a 400 wide page, 8 x 90 =
// 720 does not. The labels have no parent yet, so the list has to go to an owner.
QList<QWidget *> makeChips(int count, int width)
{
    QList<QWidget *> chips;
    for (int i = 0; i < count; ++i) {
        auto *chip = new QLabel(u"Tab %1"_s.arg(i));
        chip->setFixedSize(width, 32);
        chips.append(chip);
    }
    return chips;
}

// Counts the wheel turns that reach the page under the strip.
class Page : public QWidget
{
public:
    int wheelTurns = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheelTurns;
        event->accept();
    }
};
} // namespace

class KitRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so scroll values can be read straight after an event and
    // not in mid-animation.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }

    void editorBarLayout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("primary");
        QTest::addColumn<double>("secondary"); // < 0: no secondary action
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("showTitle");
        QTest::addColumn<bool>("ownLine");
        QTest::addColumn<double>("primaryWidth");

        // Below 640 the primary button takes what the secondary and an 8 px gap leave: 639 - 100 -
        // 8 = 531. From 640 on it keeps its own 120.
        QTest::newRow("639 narrow fills") << 639.0 << 120.0 << 100.0 << true << false << false << 531.0;
        QTest::newRow("640 wide") << 640.0 << 120.0 << 100.0 << false << true << false << 120.0;
        QTest::newRow("title with room") << 700.0 << 200.0 << -1.0 << false << true << false << 200.0;
        // In the wide form the title needs 240 px beside the buttons: 700 - 460 = 240 shows it,
        // 700 - 480 = 220 hides it. With a secondary action the gap counts too: 700 - 300 - 153 -
        // 8 = 239.
        QTest::newRow("title exactly 240") << 700.0 << 460.0 << -1.0 << false << true << false << 460.0;
        QTest::newRow("title hidden") << 700.0 << 480.0 << -1.0 << false << false << false << 480.0;
        QTest::newRow("title hidden with secondary") << 700.0 << 300.0 << 153.0 << false << false << false << 300.0;
        QTest::newRow("narrow alone fills") << 400.0 << 150.0 << -1.0 << true << false << false << 400.0;
        // The remainder 400 - 100 - 8 = 292 just holds the primary. In the next row 300 - 150 - 8
        // = 142 cannot hold 200, so it moves to its own line at the full 300.
        QTest::newRow("narrow exact fit") << 400.0 << 292.0 << 100.0 << true << false << false << 292.0;
        QTest::newRow("narrow own line") << 300.0 << 200.0 << 150.0 << true << false << true << 300.0;
    }
    void editorBarLayout()
    {
        QFETCH(double, width);
        QFETCH(double, primary);
        QFETCH(double, secondary);
        const auto layout = AdminEditorActionBar::layoutFor(
            width, primary, secondary < 0 ? std::nullopt : std::optional<double>(secondary));
        // QTEST fetches the expected value from the named column itself, so only the inputs need
        // QFETCH.
        QTEST(layout.narrow, "narrow");
        QTEST(layout.showTitle, "showTitle");
        QTEST(layout.primaryOnOwnLine, "ownLine");
        QTEST(layout.primaryWidth, "primaryWidth");
    }

    void editorBarButtonWidth_data()
    {
        QTest::addColumn<double>("label");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("expected");
        // The width is the label plus 32, plus 26 with an icon, held between 48 and the maximum:
        // 10 + 32 = 42 is raised to 48, and 600 + 32 + 26 = 658 is cut to 500.
        QTest::newRow("at least 48") << 10.0 << false << 500.0 << 48.0;
        QTest::newRow("label + 32") << 60.0 << false << 500.0 << 92.0;
        QTest::newRow("icon + 26") << 60.0 << true << 500.0 << 118.0;
        QTest::newRow("held within W") << 600.0 << true << 500.0 << 500.0;
    }
    void editorBarButtonWidth()
    {
        QFETCH(double, label);
        QFETCH(bool, icon);
        QFETCH(double, max);
        QTEST(AdminEditorActionBar::buttonWidth(label, icon, max), "expected");
    }

    void editorBarLabels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<QString>("shown");
        // The short text needs both a destructive action and a width below 640; either one alone
        // keeps the configured label.
        QTest::newRow("639 destructive") << 639 << true << u"Delete"_s;
        QTest::newRow("640 destructive") << 640 << true << u"Remove promotion"_s;
        QTest::newRow("639 plain") << 639 << false << u"Remove promotion"_s;
        QTest::newRow("900 plain") << 900 << false << u"Remove promotion"_s;
    }
    void editorBarLabels()
    {
        QFETCH(int, width);
        QFETCH(bool, destructive);
        QFETCH(QString, shown);
        AdminEditorActionBar::Config config;
        config.title = u"Create menu item"_s;
        config.subtitle = u"Save item details, pricing, and options."_s;
        config.primaryLabel = u"Save"_s;
        config.onPrimary = [] {};
        config.secondaryLabel = u"Remove promotion"_s;
        config.onSecondary = [] {};
        config.destructive = destructive;
        AdminEditorActionBar bar(config);
        bar.resize(width, bar.heightForWidth(width));
        // Qt holds back the resize event of a hidden widget until it is shown, so the bar has to
        // be visible before its text for this width is read.
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *secondary = bar.findChild<QPushButton *>(u"editor-secondary-action"_s);
        QVERIFY(secondary);
        QCOMPARE(secondary->text(), shown);
        QCOMPARE(secondary->accessibleName(), u"Remove promotion"_s);
    }

    void editorBarBusyDisablesBoth()
    {
        int pressed = 0;
        AdminEditorActionBar::Config config;
        config.primaryLabel = u"Save"_s;
        config.onPrimary = [&] { ++pressed; };
        config.secondaryLabel = u"Delete item"_s;
        config.onSecondary = [&] { ++pressed; };
        config.destructive = true;
        // Only the secondary action is busy, yet both buttons must be disabled. Both callbacks are
        // set, so this flag is the single difference between the two halves of the test.
        config.secondaryBusy = true;
        AdminEditorActionBar bar(config);
        bar.resize(800, 40);
        auto *primary = bar.findChild<QPushButton *>(u"editor-primary-action"_s);
        auto *secondary = bar.findChild<QPushButton *>(u"editor-secondary-action"_s);
        QVERIFY(!primary->isEnabled());
        QVERIFY(!secondary->isEnabled());
        config.secondaryBusy = false;
        // The button pointers found earlier are used again below, so setConfig has to update the
        // existing buttons and not replace them.
        bar.setConfig(config);
        QVERIFY(primary->isEnabled());
        QVERIFY(secondary->isEnabled());
    }

    void metricCardCompact_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<double>("height"); // NaN: no height offered
        QTest::addColumn<bool>("compact");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("tablet 126") << false << 126.0 << true;
        QTest::newRow("tablet 139.5") << false << 139.5 << true;
        QTest::newRow("tablet 140") << false << 140.0 << false;
        QTest::newRow("tablet 200") << false << 200.0 << false;
        QTest::newRow("tablet unbounded") << false << inf << false;
        QTest::newRow("tablet none") << false << std::nan("") << false;
        QTest::newRow("desktop 200") << true << 200.0 << true;
        QTest::newRow("desktop unbounded") << true << inf << true;
    }
    void metricCardCompact()
    {
        QFETCH(bool, desktop);
        QFETCH(double, height);
        // NaN is unequal even to itself, so the missing height is recognised with std::isnan and
        // not with ==.
        QTEST(MetricCard::compactFor(desktop, std::isnan(height) ? std::nullopt : std::optional<double>(height)),
              "compact");
    }

    void wheelClaimRule_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("max");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<double>("target"); // < 0: not claimed
        QTest::newRow("cannot move") << 0.0 << 0.0 << QPointF(0, 40) << -1.0;
        // The larger component of the delta is added to the offset and the sum clamped to the
        // range: 40 beats 3 and gives 10 + 40 = 50, -8 beats 5 and gives 10 - 8 = 2, and 190 + 40
        // = 230 becomes 200.
        QTest::newRow("vertical moves") << 10.0 << 200.0 << QPointF(3, 40) << 50.0;
        QTest::newRow("horizontal wins") << 10.0 << 200.0 << QPointF(-8, 5) << 2.0;
        QTest::newRow("clamped at end") << 190.0 << 200.0 << QPointF(0, 40) << 200.0;
        // A turn that leaves the offset where it is stays unclaimed. A move of 0.005 counts as
        // none, 0.02 is enough.
        QTest::newRow("at end") << 200.0 << 200.0 << QPointF(0, 40) << -1.0;
        QTest::newRow("at start") << 0.0 << 200.0 << QPointF(0, -40) << -1.0;
        QTest::newRow("zero delta") << 50.0 << 200.0 << QPointF(0, 0) << -1.0;
        QTest::newRow("below 0.01") << 50.0 << 200.0 << QPointF(0, 0.005) << -1.0;
        QTest::newRow("0.02 claims") << 50.0 << 200.0 << QPointF(0, 0.02) << 50.02;
    }
    void wheelClaimRule()
    {
        QFETCH(double, offset);
        QFETCH(double, max);
        QFETCH(QPointF, delta);
        QFETCH(double, target);
        const auto result = CenteredTabStrip::wheelTarget(offset, 0, max, delta);
        // The lower bound passed above is 0, so a real target cannot be negative and -1 is free to
        // mean no claim.
        QCOMPARE(result.has_value(), target >= 0);
        if (result)
            QCOMPARE(*result, target);
    }

    void tabStripWheelReachesPageOnlyWhenUnclaimed()
    {
        Page page;
        page.resize(400, 200);
        auto *layout = new QVBoxLayout(&page);
        auto *fits = new CenteredTabStrip(makeChips(3, 60));
        auto *overflows = new CenteredTabStrip(makeChips(8, 90));
        layout->addWidget(fits);
        layout->addWidget(overflows);
        layout->addStretch();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        saveScreenshot(&page, u"kit/tab_strips"_s);

        // Chips that fit: never claimed.
        auto e1 = wheel(fits->viewport(), QPoint(0, -120));
        QApplication::sendEvent(fits->viewport(), &e1);
        // An ignored wheel event is one Qt can hand on to the parent, so the accepted flag tells
        // whether the strip claimed the turn.
        QVERIFY(!e1.isAccepted());

        // Overflowing: a wheel notch down moves it, the page sees nothing.
        QScrollBar *bar = overflows->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        auto e2 = wheel(overflows->viewport(), QPoint(0, -120));
        QApplication::sendEvent(overflows->viewport(), &e2);
        QVERIFY(e2.isAccepted());
        QVERIFY(bar->value() > 0);

        // A trackpad signal of horizontal pixels only moves it by exactly that.
        const int before = bar->value();
        // The two deltas differ on purpose: a change of 17 and not 30 shows that pixels win over
        // the angle. The sign turns round, so -17 raises the scroll value.
        auto e3 = wheel(overflows->viewport(), QPoint(-30, 0), QPoint(-17, 0));
        QApplication::sendEvent(overflows->viewport(), &e3);
        QCOMPARE(bar->value(), before + 17);

        // At the end a vertical turn goes to the page.
        bar->setValue(bar->maximum());
        auto e4 = wheel(overflows->viewport(), QPoint(0, -120));
        QApplication::sendEvent(overflows->viewport(), &e4);
        QVERIFY(!e4.isAccepted());
        QCOMPARE(bar->value(), bar->maximum());
    }

    void tabStripMouseDragScrolls()
    {
        CenteredTabStrip strip(makeChips(8, 90));
        strip.resize(300, 32);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QWidget *chip = strip.chips().at(1);
        QTest::mousePress(chip, Qt::LeftButton, {}, QPoint(40, 16));
        // A move has no button of its own, hence NoButton, while LeftButton among the held buttons
        // marks a drag. The event goes to the chip, so the strip has to react to mouse input on
        // its children. From x = 40 to x = 10 makes a scroll of 30.
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 16), chip->mapToGlobal(QPointF(10, 16)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(chip, &move);
        QTest::mouseRelease(chip, Qt::LeftButton, {}, QPoint(10, 16));
        QCOMPARE(strip.horizontalScrollBar()->value(), 30);
    }

    void togglePillTaps_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("taps");
        QTest::newRow("enabled") << true << false << 1;
        QTest::newRow("disabled") << false << false << 0;
        // Loading does not block taps; the enabled flag alone decides, and the shadow checked
        // below follows that flag too.
        QTest::newRow("loading still taps") << true << true << 1;
        QTest::newRow("disabled loading") << false << true << 0;
    }
    void togglePillTaps()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, loading);
        int taps = 0;
        ActiveTogglePill pill(false, [&] { ++taps; });
        pill.setTapEnabled(enabled);
        pill.setLoading(loading);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
        QTEST(taps, "taps");
        QCOMPARE(pill.hasShadow(), enabled);
        QVERIFY(!pill.value()); // the caller flips it
    }
};

KORVELIN_TEST(KitRulesTest)
#include "kit_rules_test.moc"
