/*
 * Checks small building blocks of the kit by driving them as a user would: a placeholder bar, a
 * tappable panel, a confirm dialog and the second line of a header. Widgets are shown and clicked
 * where events or layout matter, and read directly where the constructor settles the result. The
 * dialog answers through a coroutine, so that test starts the question, clicks a button and then
 * waits for the answer to arrive in shared storage.
 */
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "theme/app_motion.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_confirm.h"
#include "widgets/kit/kit_page_title.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_skeleton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Carries the awaited answer out to a test slot, which cannot await by itself. The shared pointer
// is taken by value, so the coroutine keeps the storage alive for as long as it is suspended. The
// optional stays empty until an answer comes, which tells "not yet answered" from "answered no".
QCoro::Task<void> askInto(QWidget *context, OnboardingFormDialogOptions options, std::shared_ptr<std::optional<bool>> out)
{
    QCoro::Task<bool> asked = kitConfirm(context, std::move(options), u"kit-confirm"_s);
    const bool answer = co_await std::move(asked);
    *out = answer;
}

} // namespace

class KitPartsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and every data row, with cleanup after each. The switch is static and
    // outlives this class, so it has to be set back for tests that run later in the same process.
    void init() { AppMotion::setAnimationsEnabled(false); }
    void cleanup() { AppMotion::setAnimationsEnabled(true); }

    void skeletonBarWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("fixedWidth");
        QTest::addColumn<double>("factor");
        // Widths above 1 are pixels and fix the bar; 1.0 itself is still a share, the whole row. A
        // negative width also means the whole row, so a factor of 1.0 alone does not tell these
        // cases apart and fixedWidth is checked too.
        QTest::newRow("pixels") << 120.0 << true << 1.0;
        QTest::newRow("a share of the row") << 0.4 << false << 0.4;
        QTest::newRow("exactly the whole row") << 1.0 << false << 1.0;
        QTest::newRow("none given: the whole row") << -1.0 << false << 1.0;
    }
    void skeletonBarWidth()
    {
        QFETCH(double, width);
        // The bar is made without a parent, so the test has to own it.
        std::unique_ptr<AppSkeleton> bar(kitSkeletonBar(width, 12, 6));
        QFETCH(bool, fixedWidth);
        QCOMPARE(bar->minimumWidth() == bar->maximumWidth(), fixedWidth);
        if (fixedWidth)
            QCOMPARE(bar->maximumWidth(), int(width));
        QTEST(bar->widthFactor(), "factor");
        QCOMPARE(bar->height(), 12);
        QCOMPARE(bar->borderRadius(), 6.0);
    }

    // Only a left click released inside taps, and a tap may delete the panel it came from.
    void panelTap()
    {
        QWidget host;
        host.resize(300, 200);
        auto *panel = new KitPanel(16, &host);
        panel->setGeometry(10, 10, 200, 100);
        int taps = 0;
        panel->setOnTap([&taps] { ++taps; });
        QCOMPARE(panel->cursor().shape(), Qt::PointingHandCursor);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QTest::mouseClick(panel, Qt::RightButton, {}, QPoint(50, 50));
        QCOMPARE(taps, 0);
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(50, 50));
        // The panel is 200 wide, so x = 250 in its own coordinates lies outside although it is
        // still within the host. The press began inside and must be dropped without a tap.
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(250, 50));
        QCOMPARE(taps, 0);
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(taps, 1);

        QPointer<KitPanel> alive(panel);
        // The new handler replaces the first, so the next click adds one tap and not two. Deleting
        // the panel also destroys this lambda while it runs: the counter is raised first, nothing
        // follows the delete, and the panel may not touch its members once the handler returns.
        panel->setOnTap([&taps, panel] {
            ++taps;
            delete panel;
        });
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(taps, 2);
        QVERIFY(alive.isNull());
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        // Closing the dialog is an answer as well and counts as a refusal; it must not leave the
        // caller waiting.
        QTest::newRow("primary") << u"onboarding-form-primary"_s << true;
        QTest::newRow("secondary") << u"onboarding-form-secondary"_s << false;
        QTest::newRow("close") << u"onboarding-form-close"_s << false;
    }
    void confirmAnswers()
    {
        QWidget window;
        window.resize(1000, 700);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(window.rect());
        auto *page = new QWidget;
        navigator->push(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        OnboardingFormDialogOptions options;
        options.title = u"Delete preset?"_s;
        options.primaryLabel = u"Delete"_s;
        auto out = std::make_shared<std::optional<bool>>();
        QCoro::Task<void> asking = askInto(page, options, out);
        OnboardingFormDialog *dialog = nullptr;
        // The dialog appears through the event loop, so the lookup is repeated on each try and
        // assigns the pointer anew. It is found by the name that askInto passed.
        QTRY_VERIFY((dialog = window.findChild<OnboardingFormDialog *>(u"kit-confirm"_s)) && dialog->isVisible());
        QFETCH(QString, answer);
        QTest::mouseClick(dialog->findChild<QWidget *>(answer), Qt::LeftButton);
        QTRY_VERIFY(out->has_value());
        // The first star opens the shared pointer and the second the optional, which holds a value
        // after the wait above.
        QTEST(**out, "accepted");
    }

    // A header's second line reads as on the pages that stack their title by hand: same type,
    // under the title, plain text, and one line however often it is set.
    void headerSubtitleMatchesStackedTitles()
    {
        AppHeaderBar bar(u"Settings"_s);
        bar.resize(900, AppHeaderBar::defaultHeight);
        QLabel *line = kitHeaderSubtitle(&bar, u"<b>Gulberg</b>"_s);
        QVERIFY(line);
        // A second call has to return the same label with the new text. Adding another label would
        // leave the old line in the header.
        QCOMPARE(kitHeaderSubtitle(&bar, u"Copper Pot Kitchen - Gulberg"_s), line);
        QCOMPARE(bar.findChildren<QLabel *>(u"app-header-subtitle"_s).size(), 1);
        QCOMPARE(line->text(), u"Copper Pot Kitchen - Gulberg"_s);
        QCOMPARE(line->textFormat(), Qt::PlainText);

        std::unique_ptr<QLabel> stackedTitle(kitText(u"Inventory"_s, 20, 900, Qt::black));
        std::unique_ptr<QLabel> stackedLine(kitText(u"Gulberg"_s, 13, 700, Qt::black));
        QCOMPARE(bar.titleLabel()->font().pixelSize(), stackedTitle->font().pixelSize());
        QCOMPARE(line->font().pixelSize(), stackedLine->font().pixelSize());
        QCOMPARE(line->font().weight(), stackedLine->font().weight());

        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Both rectangles are mapped into the bar, as the labels may have different parents. This
        // comes after the window is exposed, because the positions are not settled before the
        // layout has run.
        const QRect title(bar.titleLabel()->mapTo(&bar, QPoint()), bar.titleLabel()->size());
        const QRect under(line->mapTo(&bar, QPoint()), line->size());
        // QRect::bottom() is the last row inside the rectangle: a title at 10 with height 20 ends
        // at 29, and a line right below starts at 30.
        QVERIFY2(under.top() >= title.bottom(), "the line sits under the title");
        QVERIFY(bar.rect().contains(title) && bar.rect().contains(under));
    }
};

KORVELIN_TEST(KitPartsTest)
#include "kit_parts_test.moc"
