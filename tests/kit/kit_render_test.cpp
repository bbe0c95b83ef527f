/*
 * Covers the colour picker's arithmetic by numbers and a set of admin controls by rendering them.
 * The first class checks the pure conversions between points and hue, saturation and value, then
 * drives a real picker to see that its position survives its own reports. The second class builds
 * pages of controls in several states, saves a screenshot of each and adds a few checks on labels
 * and on the selected menu entries.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "theme/app_motion.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/admin_editor_action_bar.h"
#include "screens/settings/appearance_card.h"
#include "widgets/centered_tab_strip.h"
#include "screens/dashboard/metric_card.h"
#include "widgets/status_pill.h"

#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QMouseEvent>
#include <QTest>

using namespace Qt::StringLiterals;

class ColourMathsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plate_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("value");
        // Saturation runs from left to right and value from bottom to top: 150 / 300 gives 0.5 and
        // 1 - 100 / 200 gives 0.5. Points outside are held at the edge, so a drag may leave the
        // plate.
        QTest::newRow("centre") << QPointF(150, 100) << 0.5 << 0.5;
        QTest::newRow("top right") << QPointF(300, 0) << 1.0 << 1.0;
        QTest::newRow("beyond right and bottom") << QPointF(900, 700) << 1.0 << 0.0;
        QTest::newRow("beyond left and top") << QPointF(-40, -30) << 0.0 << 1.0;
    }
    void plate()
    {
        QFETCH(QPointF, point);
        // The fields are hue, saturation, value and alpha. Hue and alpha have to come back
        // unchanged, since the plate does not choose them.
        const AdminHsv start{200, 0.3, 0.3, 0.8};
        const AdminHsv hsv = AdminColorMaths::pickOnPlate(start, point, QSizeF(300, 200));
        QTEST(hsv.saturation, "saturation");
        QTEST(hsv.value, "value");
        QCOMPARE(hsv.hue, 200.0);
        QCOMPARE(hsv.alpha, 0.8);
    }

    void hueBar_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("hue");
        QTest::newRow("left end") << 0.0 << 0.0;
        // The hue is x / 300 * 360, so 150 gives 180 and 100 gives 120. The right end would be
        // 360, which is the same red as 0 and is stored as 0; points beyond it are held there
        // first.
        QTest::newRow("middle") << 150.0 << 180.0;
        QTest::newRow("right end is red") << 300.0 << 0.0;
        QTest::newRow("beyond right") << 420.0 << 0.0;
        QTest::newRow("beyond left") << -20.0 << 0.0;
        QTest::newRow("a third") << 100.0 << 120.0;
    }
    void hueBar()
    {
        QFETCH(double, x);
        // Starts at hue 10, so a result of 0 cannot be a leftover of the start value.
        const AdminHsv hsv = AdminColorMaths::pickOnHueBar(AdminHsv{10, 0.4, 0.6, 1}, x, 300);
        QTEST(hsv.hue, "hue");
        QCOMPARE(hsv.saturation, 0.4);
        QCOMPARE(hsv.value, 0.6);
    }

    void greysKeepAHue()
    {
        // Qt answers −1 for the hue of greys; the editor stays within 0..360.
        for (const QColor grey : {QColor(Qt::white), QColor(Qt::black), QColor(128, 128, 128)}) {
            QCOMPARE(grey.toHsv().hsvHue(), -1);
            const AdminHsv hsv = AdminHsv::fromColor(grey);
            QCOMPARE(hsv.hue, 0.0);
            QCOMPARE(hsv.saturation, 0.0);
            QCOMPARE(hsv.toColor().rgb(), grey.rgb());
        }
        // A colour with a real hue has to keep it, so the 0 used for greys must not be the answer
        // for everything.
        const AdminHsv blue = AdminHsv::fromColor(QColor(0, 0, 255));
        QVERIFY(qAbs(blue.hue - 240) < 0.01);
    }

    void markerAndThumbStayInside_data()
    {
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("value");
        QTest::addColumn<QPointF>("marker");
        QTest::newRow("corner 0/1") << 0.0 << 1.0 << QPointF(0, 0);
        // The marker is 20 across and stays inside: at the far corner its left edge is held at 300
        // - 20 and its top at 200 - 20. In the middle it is centred on the point, 150 - 10 and 100
        // - 10.
        QTest::newRow("corner 1/0") << 1.0 << 0.0 << QPointF(280, 180);
        QTest::newRow("middle") << 0.5 << 0.5 << QPointF(140, 90);
    }
    void markerAndThumbStayInside()
    {
        QFETCH(double, saturation);
        QFETCH(double, value);
        QTEST(AdminColorMaths::markerTopLeft(AdminHsv{0, saturation, value, 1}, QSizeF(300, 200)), "marker");
        QCOMPARE(AdminColorMaths::hueThumbLeft(0, 300), 0.0);
        // The thumb is 18 wide, centred on its hue and then held inside. Hue 359.9 lies at about
        // 299.9, less 9 is 290.9, held at 300 - 18 = 282. Hue 180 lies at 150 and needs no limit,
        // so it gives 141. Scaling the hue over the 282 would give 281.92 here.
        QCOMPARE(AdminColorMaths::hueThumbLeft(359.9, 300), 282.0);
        QCOMPARE(AdminColorMaths::hueThumbLeft(180, 300), 141.0);
    }

    void plateSizes()
    {
        // The width is held between 220 and 420, and the middle case lies in between. The height
        // below changes at 600, with 600 itself already in the taller case.
        QCOMPARE(AdminColorMaths::plateWidth(200), 220.0);
        QCOMPARE(AdminColorMaths::plateWidth(400), 304.0);
        QCOMPARE(AdminColorMaths::plateWidth(1400), 420.0);
        QCOMPARE(AdminColorMaths::plateHeight(599), 170.0);
        QCOMPARE(AdminColorMaths::plateHeight(600), 200.0);
    }

    void pickerKeepsPositionForItsOwnReports()
    {
        QColor reported;
        // Blue starts the picker at hue 240. The callback keeps the last report, which the test
        // later hands back in the way an owner storing the colour would.
        AdminColorPlatePicker picker(QColor(0, 0, 255), [&](const QColor &c) { reported = c; });
        picker.resize(400, 300);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QWidget *plate = picker.plate();
        // The point lies just past the last pixel and is held at the corner. A press alone picks a
        // colour, without a move or a release.
        QTest::mousePress(plate, Qt::LeftButton, {}, QPoint(plate->width(), plate->height()));
        // Dragged to the bottom right: black, whose own hue would be −1.
        QCOMPARE(reported.rgb(), QColor(Qt::black).rgb());
        // Black carries neither hue nor saturation. Read afresh it would throw the picker back to
        // hue 0 and saturation 0, so a colour equal to the picker's own report must leave the
        // position alone.
        picker.setColor(reported);
        QVERIFY(qAbs(picker.hsv().hue - 240) < 0.01);
        QCOMPARE(picker.hsv().saturation, 1.0);
        QTest::mousePress(picker.hueBar(), Qt::LeftButton, {}, QPoint(picker.hueBar()->width() / 2, 12));
        // Half the width is rounded to a whole pixel, so the hue may miss 180 by a little.
        QVERIFY(qAbs(picker.hsv().hue - 180) < 1);
        // Choosing a hue must not lift the value: the colour is still black, and the hue is kept
        // for the moment the value rises again.
        QCOMPARE(picker.hsv().value, 0.0);
        // A colour of another hue from outside moves the marker.
        picker.setColor(QColor(0, 255, 0));
        QVERIFY(qAbs(picker.hsv().hue - 120) < 0.01);
        QCOMPARE(picker.hsv().value, 1.0);
    }
};

class KitRenderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so the screenshots cannot catch an animation half way.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }

    void renderControls()
    {
        QWidget page;
        // A rule without a selector also reaches the children of the page, unless they set a
        // background of their own.
        page.setStyleSheet(u"background: #f8f9fa;"_s);
        page.resize(760, 720);
        auto *grid = new QGridLayout(&page);
        grid->setSpacing(14);

        auto *pills = new QWidget;
        auto *pillRow = new QHBoxLayout(pills);
        pillRow->addWidget(new StatusPill(u"Active"_s, QColor::fromRgba(StatusPill::activeTone)));
        pillRow->addWidget(new StatusPill(u"Inactive"_s, QColor::fromRgba(StatusPill::inactiveTone)));
        pillRow->addWidget(new StatusPill(u"Compact"_s, QColor(0x25, 0x63, 0xEB), true));
        pillRow->addWidget(new ActiveTogglePill(true, [] {}));
        pillRow->addWidget(new ActiveTogglePill(false, [] {}));
        auto *disabled = new ActiveTogglePill(true, [] {});
        disabled->setTapEnabled(false);
        pillRow->addWidget(disabled);
        auto *loading = new ActiveTogglePill(false, [] {});
        loading->setLoading(true);
        pillRow->addWidget(loading);
        pillRow->addStretch();
        grid->addWidget(pills, 0, 0, 1, 2);

        QList<QWidget *> chips;
        for (const QString &t : {u"All"_s, u"Pending"_s, u"Preparing"_s, u"Ready"_s}) {
            auto *chip = new StatusPill(t, QColor(0x6B, 0x72, 0x80));
            chips.append(chip);
        }
        grid->addWidget(new CenteredTabStrip(chips), 1, 0, 1, 2);

        MetricCard::Content revenue{QIcon(), QColor(0xFE, 0xF3, 0xC7), QColor(0xB4, 0x53, 0x09),
                                    u"Total Revenue"_s, u"Rs 1,245,300"_s, u"+12.4%"_s, QColor(0x16, 0xA3, 0x4A)};
        auto *card = new MetricCard(revenue);
        card->setFixedHeight(180);
        grid->addWidget(card, 2, 0);
        // A copy that differs in the loading flag alone, so the two cards show the same content in
        // both states.
        auto loadingContent = revenue;
        loadingContent.loading = true;
        auto *loadingCard = new MetricCard(loadingContent);
        loadingCard->setFixedHeight(120);
        grid->addWidget(loadingCard, 2, 1);

        AdminEditorActionBar::Config config;
        config.title = u"Create menu item"_s;
        config.subtitle = u"Save item details, pricing, and options."_s;
        config.primaryLabel = u"Save item"_s;
        config.onPrimary = [] {};
        config.secondaryLabel = u"Delete item"_s;
        config.onSecondary = [] {};
        config.destructive = true;
        auto *wideBar = new AdminEditorActionBar(config);
        grid->addWidget(wideBar, 3, 0, 1, 2);
        // The same configuration at 360 wide. Left alignment keeps the bar at the edge of a cell
        // that is wider than it.
        auto *narrowBar = new AdminEditorActionBar(config);
        narrowBar->setFixedWidth(360);
        grid->addWidget(narrowBar, 4, 0, 1, 2, Qt::AlignLeft);

        auto *dropdown = new AppDropdownButtonFormField;
        dropdown->setDecoration({u"Printer"_s, u"Choose a printer"_s, {}});
        dropdown->dropdown()->setEntries({{1, u"Kitchen printer"_s}, {2, u"Counter printer with a very long name"_s}});
        dropdown->dropdown()->setValue(QVariant(2));
        dropdown->dropdown()->setOnChanged([](const QVariant &) {});
        grid->addWidget(dropdown, 5, 0);
        // No value is set here, so the hint is what there is to show.
        auto *empty = new AppDropdownButton;
        empty->setEntries({{1, u"One"_s}});
        empty->setHint(u"Pick one"_s);
        grid->addWidget(empty, 5, 1);
        // Row 6 is empty and takes the spare height, so the rows above are not pulled apart.
        grid->setRowStretch(6, 1);

        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!saveScreenshot(&page, u"kit/controls"_s).isEmpty());
        // The narrow bar shortens "Delete item" to "Delete", although both bars were given the
        // same label.
        QCOMPARE(narrowBar->findChild<QPushButton *>(u"editor-secondary-action"_s)->text(), u"Delete"_s);
    }

    void renderMenuRowsAndPicker()
    {
        QWidget page;
        page.resize(520, 520);
        auto *layout = new QVBoxLayout(&page);
        AppDropdownButton dd;
        // The value 2 occurs twice on purpose of the check below: selection goes by value, not by
        // row.
        dd.setEntries({{1, u"Kitchen"_s}, {2, u"Counter"_s}, {2, u"Counter (copy)"_s}, {3, u"Bar"_s}});
        dd.setValue(QVariant(2));
        auto *view = new QListView;
        // The view borrows the model and does not own it, so dd has to stay alive while the page
        // is shown. dd itself is never shown.
        view->setModel(dd.model());
        // setItemDelegate does not take ownership either; the view passed as parent is what
        // deletes the delegate.
        view->setItemDelegate(new AppDropdownOptionDelegate(52, view));
        // Four entries of 52 each plus 4 to spare, so all rows show in the screenshot without
        // scrolling.
        view->setFixedHeight(4 * 52 + 4);
        layout->addWidget(view);
        layout->addWidget(new AdminColorPlatePicker(QColor(0x25, 0x63, 0xEB), [](const QColor &) {}));
        layout->addStretch();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!saveScreenshot(&page, u"kit/menu_and_plate"_s).isEmpty());
        const auto items = appDropdownMenuItems(dd.entries(), QVariant(2));
        // Both entries with the value 2 are marked and the first is not. A value that no entry
        // has, 9 below, marks nothing and does not fall back to the first entry.
        QCOMPARE(items.at(1).selected && items.at(2).selected, true);
        QVERIFY(!items.at(0).selected);
        const auto none = appDropdownMenuItems(dd.entries(), QVariant(9));
        QVERIFY(std::none_of(none.begin(), none.end(), [](const auto &o) { return o.selected; }));
    }
};

// Both classes are defined in this source file, so the single moc include below serves the two of
// them and has to follow both.
KORVELIN_TEST(ColourMathsTest)
KORVELIN_TEST(KitRenderTest)
#include "kit_render_test.moc"
