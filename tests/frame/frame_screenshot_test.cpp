/*
 * Runs the whole admin application inside a FrameFixture and saves screenshots at phone, tablet
 * and desktop size, with checks on fonts, text scale and partial repaints along the way.
 * samplePage and sampleDialog supply the content, which the tests put on the application's
 * navigator. The images are not compared with a reference; a test just requires that saving
 * returned a non-empty result. The fixture is declared before the application in each test, so the
 * application is destroyed first, while the stores, service and clock are still installed.
 */
#include "frame_fixture.h"
#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "app/tolvane_admin_app.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "navigation/adaptive_dialog.h"
#include "widgets/app_back_button.h"
#include "navigation/app_dialog.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_skeleton.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {
// A stand-in navigation panel: the real drawer belongs to another feature.
class SamplePanel : public QWidget
{
public:
    SamplePanel(bool asPanel)
        : m_asPanel(asPanel)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 20, 16, 16);
        for (const char *item : {"Dashboard", "Live Orders", "Settings"}) {
            auto *label = new QLabel(QString::fromLatin1(item), this);
            AppTypography::apply(label, 14, 800);
            layout->addWidget(label);
        }
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor::fromRgba(AppColors::borderLight));
        p.setBrush(QColor(0xF7, 0xF7, 0xF7));
        const double radius = m_asPanel ? 22 : 0;
        // The half-pixel inset puts the one-pixel outline on the centre of the edge pixels, so it
        // stays inside the widget and is not smeared over two pixels. A radius of 0 gives square
        // corners when the widget is not shown as a panel.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    bool m_asPanel;
};

// The page is returned without a parent, so the caller has to hand it on; the tests push it onto
// the navigator. They later find the save button by its object name and a label by its position
// among the children.
QWidget *samplePage()
{
    auto *scaffold = new AdaptiveAdminScaffold;
    scaffold->setAppBar(new AppHeaderBar(QStringLiteral("Dashboard")));
    scaffold->setShowBranchSwitcher(true);
    scaffold->setNavigationBuilder([](QWidget *, bool asPanel) { return new SamplePanel(asPanel); });

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    // The padding is asked of the scaffold, because the body has no parent until setBody at the
    // end.
    layout->setContentsMargins(AdaptiveAdminScaffold::dashboardMatchedContentPadding(scaffold));
    layout->setSpacing(14);
    auto *heading = new QLabel(QStringLiteral("Today's summary"), body);
    AppTypography::apply(heading, 16, 900);
    layout->addWidget(heading);
    auto *text = new QLabel(QStringLiteral("Body text derives from the scaled base font."), body);
    layout->addWidget(text);
    auto *skeletons = new QWidget;
    auto *skeletonLayout = new QVBoxLayout(skeletons);
    skeletonLayout->setContentsMargins(0, 0, 0, 0);
    skeletonLayout->setSpacing(12);
    skeletonLayout->addWidget(AppSkeleton::tile(44));
    skeletonLayout->addWidget(AppSkeleton::block(72));
    skeletonLayout->addWidget(AppSkeleton::lines(3));
    layout->addWidget(new AppSkeletonScope(skeletons));

    auto *row = new QHBoxLayout;
    auto *save = new AppElevatedButton(QStringLiteral("Save changes"), body);
    save->setObjectName(QStringLiteral("sample-save"));
    // The sleep runs on the current Clock, which is a FakeClock in renderFrame. The button then
    // stays busy until the test moves the time on by 5 s, however slowly the machine draws.
    save->setOnPressedAsync([] { return Clock::instance().sleep(5s); });
    auto *outlined = new AppOutlinedButton(QStringLiteral("Preview"), body);
    outlined->setOnPressed([] {});
    auto *textButton = new AppTextButton(QStringLiteral("Cancel"), body);
    textButton->setOnPressed([] {});
    row->addWidget(save);
    row->addWidget(outlined);
    row->addWidget(textButton);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    scaffold->setBody(body);
    return scaffold;
}

// The context widget supplies the measures and is passed on for the header icon, but it is not
// made the dialog's parent.
AppDialog *sampleDialog(QWidget *context)
{
    auto *dialog = new AppDialog;
    auto *layout = new QVBoxLayout(dialog);
    const auto m = AdaptiveDialog::metrics(context);
    layout->setContentsMargins(m.panelPadding);
    layout->setSpacing(int(m.messageSpacing));
    layout->addWidget(AdaptiveDialog::headerIcon(context, AppColors::feedbackIconBg(), AppColors::accent(),
                                                 AppGlyph::info, AppColors::accent()),
                      0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Discard changes?"), dialog);
    title->setAlignment(Qt::AlignCenter);
    AppTypography::apply(title, m.titleFontSize, AdaptiveDialog::titleWeight);
    auto *message = new QLabel(QStringLiteral("Your edits to this menu item will be lost."), dialog);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addSpacing(int(m.actionSpacing));
    auto *buttons = new QHBoxLayout;
    auto *keep = new AppOutlinedButton(QStringLiteral("Keep editing"), dialog);
    // The handler holds a plain pointer to the dialog. That works because the button is the
    // dialog's child and is destroyed with it.
    keep->setOnPressed([dialog] { dialog->reject(); });
    auto *discard = new AppElevatedButton(QStringLiteral("Discard"), dialog);
    discard->setOnPressed([dialog] { dialog->accept(); });
    buttons->addWidget(keep);
    buttons->addWidget(discard);
    layout->addLayout(buttons);
    return dialog;
}
} // namespace

// Renders the frame at the three form factors for a person to look at.
class FrameScreenshotTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First of this class, so that no earlier test has read a typeface yet.
    void startUpReadsOnlyTheFamilyInUse()
    {
        FrameFixture f;
        const QStringList before = QFontDatabase::families();
        TolvaneAdminApp app;
        app.resize(1100, 700);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // Keeps the event loop running a little longer, so that work queued behind the first frame
        // gets its turn before the families are listed.
        QTest::qWait(50);
        const QStringList after = QFontDatabase::families();
        QVERIFY(after.contains(QStringLiteral("Lora")));
        // Inter or Roboto Mono may be installed on the machine itself, so finding one proves
        // nothing. What counts is that start-up did not change whether it is listed.
        for (const QString &unused : {QStringLiteral("Inter"), QStringLiteral("Roboto Mono")})
            QCOMPARE(after.contains(unused), before.contains(unused));
    }

    // Each typeface is read the first time its family is used; every choice must still reach
    // its own typeface, and the start-up reads only the one in use.
    void bundledFontsResolveWhenChosen_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("real");
        QTest::newRow("modern sans") << int(AdminFontChoice::modernSans) << "Inter";
        QTest::newRow("classic serif") << int(AdminFontChoice::classicSerif) << "Lora";
        QTest::newRow("monospace") << int(AdminFontChoice::monospace) << "Roboto Mono";
    }

    void bundledFontsResolveWhenChosen()
    {
        QFETCH(int, choice);
        QFETCH(QString, real);
        FrameFixture f;
        TolvaneAdminApp app;
        // The application already exists when the choice changes, so this tests a live switch and
        // not a start with the font in place.
        runTaskVoid(f.appearance.update({AdminFontChoice(choice), {}, {}, {}}));
        // QFontInfo reports the family that was really matched, while QFont::family repeats the
        // one asked for. A typeface that failed to load would show up here as its substitute.
        QCOMPARE(QFontInfo(AppTypography::font(AppTypography::bodySize, 400)).family(), real);
        // The application font follows the choice too.
        QCOMPARE(QFontInfo(QApplication::font()).family(), real);
    }

    void textScaleReachesOpenPagesAndDialogs()
    {
        FrameFixture f;
        TolvaneAdminApp app;
        app.resize(1100, 700);
        app.show();
        QWidget *page = samplePage();
        app.navigator()->push(page);
        AppDialog *dialog = sampleDialog(page);
        dialog->open(app.navigator());
        // findChildren follows the order of the children, so a label added earlier in sampleDialog
        // or samplePage can change which one is measured.
        auto *title = dialog->findChildren<QLabel *>().at(0);
        auto *pageHeading = page->findChildren<QLabel *>().at(0);
        const int titleBefore = title->font().pixelSize();
        const int headingBefore = AppTypography::font(16, 900, pageHeading).pixelSize();
        QCOMPARE(titleBefore, 17);

        // Nothing is rebuilt after this update. The same label pointers are read again below, so
        // the new sizes must have reached widgets that were already open.
        runTaskVoid(f.appearance.update({{}, {}, {}, 1.15}));
        QCOMPARE(title->font().pixelSize(), 20); // 17 × 1.15
        QVERIFY(pageHeading->font().pixelSize() > headingBefore);
        // Content on a tablet is also compact-scaled: 16 × 1.15 × 0.98.
        QCOMPARE(pageHeading->font().pixelSize(), 18);
    }

    // The name goes into the screenshot names and also selects what is expected: a drawer for the
    // phone, a side panel for the tablet and the desktop.
    void renderFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("phone") << QSize(390, 844) << "phone";
        QTest::newRow("tablet") << QSize(1100, 700) << "tablet";
        QTest::newRow("desktop") << QSize(1680, 1050) << "desktop";
    }
    void renderFrame()
    {
        QFETCH(QSize, size);
        QFETCH(QString, name);
        FrameFixture f(size, true);
        TolvaneAdminApp app;
        app.resize(size);
        app.show();
        QVERIFY(!saveScreenshot(&app, "frame/" + name + "-home").isEmpty());

        QWidget *page = samplePage();
        app.navigator()->push(page, {QStringLiteral("/dashboard"), {}});
        auto *save = page->findChild<AppElevatedButton *>(QStringLiteral("sample-save"));
        QTest::mouseClick(save, Qt::LeftButton);
        // With 200 ms of the 5 s gone, the save button is still loading. Fake time then stands
        // still, so the screenshot cannot miss that state.
        f.clock->advance(200ms); // the dot shows
        QVERIFY(save->isLoading());
        QVERIFY(!saveScreenshot(&app, "frame/" + name + "-page").isEmpty());

        auto *scaffold = qobject_cast<AdaptiveAdminScaffold *>(page);
        QCOMPARE(scaffold->isPanelMode(), name != QLatin1String("phone"));
        if (scaffold->isPanelMode()) {
            // A repaint of part of the panel draws what a repaint of the whole page draws there.
            const QImage whole = scaffold->grab().toImage();
            // An area of 120 by 80 around the centre: in a scaffold of 1100 by 700 it starts at
            // 490, 310.
            const QRect part(scaffold->width() / 2 - 60, scaffold->height() / 2 - 40, 120, 80);
            // (the panel's gradient may land one level apart where the painter is offset)
            const QImage alone = scaffold->grab(part).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage within = whole.copy(part).convertToFormat(QImage::Format_ARGB32);
            // This has to come before the loops, which read both images at the same coordinates.
            // grab takes widget coordinates while copy counts image pixels, so the sizes agree at
            // a device pixel ratio of 1.
            QCOMPARE(alone.size(), within.size());
            // Holds the largest difference found in any channel of any pixel. A single red value
            // of 12 against 10 makes it 2 and fails the check, while a difference of 1 everywhere
            // passes.
            int worst = 0;
            for (int y = 0; y < alone.height(); ++y) {
                for (int x = 0; x < alone.width(); ++x) {
                    const QRgb a = alone.pixel(x, y);
                    const QRgb b = within.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                }
            }
            QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
        }
        if (name == QLatin1String("phone")) {
            scaffold->openDrawer();
            QVERIFY(!saveScreenshot(&app, "frame/" + name + "-drawer").isEmpty());
            // Closed before the dialog opens, so that the dialog's image does not start from an
            // open drawer.
            scaffold->closeDrawer();
        }

        sampleDialog(page)->open(app.navigator());
        QVERIFY(!saveScreenshot(&app, "frame/" + name + "-dialog").isEmpty());
        // Brings fake time to 5.2 s, so the sleep started by the click falls due while the page
        // and the clock still exist.
        f.clock->advance(5s);
    }

    // The classic serif has no row because it is the default, and renderFrame already draws with
    // it.
    void renderFontChoices_data()
    {
        QTest::addColumn<int>("font");
        QTest::newRow("modern-sans") << int(AdminFontChoice::modernSans);
        QTest::newRow("monospace") << int(AdminFontChoice::monospace);
        QTest::newRow("system") << int(AdminFontChoice::system);
    }
    void renderFontChoices()
    {
        QFETCH(int, font);
        FrameFixture f(QSize(1100, 700));
        // Set before the application is built, so here it starts up with the chosen font and
        // colours.
        runTaskVoid(f.appearance.update({AdminFontChoice(font), qint64(0xFFC4B5FD), qint64(0xFF7C3AED), {}}));
        TolvaneAdminApp app;
        app.resize(1100, 700);
        app.show();
        app.navigator()->push(samplePage());
        // The row's tag becomes part of the name, as in frame/font-modern-sans, so two rows with
        // the same tag would share one name.
        QVERIFY(!saveScreenshot(&app, "frame/font-" + QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    }
};

KORVELIN_TEST(FrameScreenshotTest)
#include "frame_screenshot_test.moc"
