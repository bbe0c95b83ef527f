/*
 * Tests how a button's asynchronous action locks the buttons in its scope and when the pressed
 * button shows its loading dot. A scope is a pushed page, a dialog, or one shared scope for
 * buttons outside both, and AppButtonActionLock counts the running actions in each. Tests with
 * timed actions build a FrameFixture first, because its clock drives the sleeps, then click a
 * button and advance the clock step by step. A click runs the action up to its first suspension,
 * so the lock can be checked right after it. Where an outcome also passes through the event loop,
 * QTRY macros or flushed deferred deletes bring it about.
 */
#include "frame_fixture.h"
#include "support/test_registry.h"

#include "platform/error_recorder.h"
#include "navigation/app_dialog.h"
#include "widgets/app_loading_buttons.h"

#include <QBoxLayout>
#include <QCoroSignal>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {
// Ends only when the test has advanced the clock by d. The duration is a by-value parameter and so
// lives in the coroutine frame, which lets the calling lambda return at once.
QCoro::Task<void> waitOnClock(std::chrono::milliseconds d)
{
    co_await Clock::instance().sleep(d);
}

// A page with three kinds of button. It has no destructor: the widget belongs to the navigator
// once pushed, so these raw pointers dangle after the page has left, and tests that remove a page
// hold QPointers instead.
struct Page {
    // Must stay the first member, since members are initialised in declaration order and the
    // buttons take it as their parent.
    QWidget *widget = new QWidget;
    AppElevatedButton *save = new AppElevatedButton(QStringLiteral("Save"), widget);
    AppOutlinedButton *other = new AppOutlinedButton(QStringLiteral("Other"), widget);
    AppIconButton *icon = new AppIconButton(AppGlyph::close, Qt::black, QStringLiteral("Close"), 24, widget);

    Page()
    {
        auto *layout = new QVBoxLayout(widget);
        layout->addWidget(save);
        layout->addWidget(other);
        layout->addWidget(icon);
        // A button without an action is disabled, so these two need one for the tests to see the
        // lock turn them off and on. The save button gets its action in each test.
        other->setOnPressedAsync([] { return waitOnClock(50ms); });
        icon->setOnPressed([] {});
    }
};
} // namespace

// The action lock with time driven by a fake clock.
class ActionLockTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The dot appears 140 ms after the press, so 139 ms is the longest action listed that must end
    // without one.
    void actionDurationDecidesTheLoadingLook_data()
    {
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<bool>("showsDot");
        QTest::newRow("100 ms: locked, no dot") << 100 << false;
        QTest::newRow("139 ms: locked, no dot") << 139 << false;
        QTest::newRow("2 s: dot from 140 ms") << 2000 << true;
    }
    void actionDurationDecidesTheLoadingLook()
    {
        QFETCH(int, durationMs);
        QFETCH(bool, showsDot);
        FrameFixture f(QSize(1100, 700), true);
        Page page;
        f.navigator->push(page.widget);
        page.save->setOnPressedAsync([durationMs] { return waitOnClock(std::chrono::milliseconds(durationMs)); });
        // Taken before the press to show that swapping the label for the dot does not change the
        // button's size.
        const QSize sizeBefore = page.save->size();

        QTest::mouseClick(page.save, Qt::LeftButton);
        // Every loading button of the page is disabled while the action runs.
        QVERIFY(!page.save->isEnabled());
        QVERIFY(!page.other->isEnabled());
        QVERIFY(!page.icon->isEnabled());
        // The 100 ms and 139 ms actions are over by now, while the 2 s action is 1 ms short of its
        // dot.
        f.clock->advance(139ms);
        QVERIFY(!page.save->isLoading());
        if (showsDot) {
            f.clock->advance(1ms);
            QVERIFY(page.save->isLoading());
            QCOMPARE(page.save->size(), sizeBefore);
            // For 2000 ms this adds 1859 to the 140 already passed, reaching 1999: the dot must
            // still be there 1 ms before the end.
            f.clock->advance(std::chrono::milliseconds(durationMs - 141));
            QVERIFY(page.save->isLoading());
        }
        // Goes past the end of the action in each row, whatever time has been used up before.
        f.clock->advance(std::chrono::milliseconds(durationMs));
        QVERIFY(!page.save->isLoading());
        QVERIFY(page.save->isEnabled());
        QVERIFY(page.other->isEnabled());
        QVERIFY(page.icon->isEnabled());
        QVERIFY(!AppButtonActionLock::isLocked(page.save->scope()));
    }

    // A synchronous callback is over when the click returns, so a second click must count as well.
    void plainCallbackTakesNoLock()
    {
        FrameFixture f(QSize(1100, 700), true);
        Page page;
        f.navigator->push(page.widget);
        int presses = 0;
        page.save->setOnPressed([&presses] { ++presses; });
        const int revision = AppButtonActionLock::revision();
        QTest::mouseClick(page.save, Qt::LeftButton);
        QTest::mouseClick(page.save, Qt::LeftButton);
        QCOMPARE(presses, 2);
        // An unchanged revision also rules out a lock taken and released within the click, which
        // the enabled state could no longer show.
        QCOMPARE(AppButtonActionLock::revision(), revision);
        QVERIFY(page.other->isEnabled());
    }

    void pageWaitingOnItsDialogKeepsDialogButtonsUsable()
    {
        FrameFixture f(QSize(1100, 700), true);
        Page page;
        f.navigator->push(page.widget);
        // A QPointer, because the lambdas below hold on to the dialog across suspensions, and it
        // turns null if the dialog is deleted.
        QPointer<AppDialog> dialog = new AppDialog;
        auto *confirm = new AppElevatedButton(QStringLiteral("Confirm"), dialog);
        (new QVBoxLayout(dialog))->addWidget(confirm);
        // A lambda coroutine reads its captures from the closure, not from its own frame, so the
        // closure must stay alive until the action has finished.
        confirm->setOnPressedAsync([dialog]() -> QCoro::Task<void> {
            co_await Clock::instance().sleep(10ms);
            dialog->accept();
        });
        // Differs from Accepted, so the final comparison can succeed only after the page's action
        // has received the dialog's result.
        int outcome = -1;
        AppNavigator *nav = f.navigator;
        page.save->setOnPressedAsync([dialog, nav, &outcome]() -> QCoro::Task<void> {
            dialog->open(nav);
            outcome = co_await dialog->awaitFinished();
        });

        QTest::mouseClick(page.save, Qt::LeftButton);
        QVERIFY(dialog->isOpen());
        QVERIFY(!page.other->isEnabled()); // the page stays locked
        QVERIFY(confirm->isEnabled());     // the dialog is its own scope
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Now two scopes are locked at once: the dialog by its own action and the page by the
        // action that awaits the dialog.
        QVERIFY(!confirm->isEnabled());
        QVERIFY(!page.other->isEnabled());
        // Ends the confirm action's sleep. It accepts the dialog, which in turn lets the page's
        // action finish and release the page.
        f.clock->advance(10ms);
        QTRY_COMPARE(outcome, int(AppDialog::Accepted));
        QVERIFY(page.other->isEnabled());
        QVERIFY(page.save->isEnabled());
    }

    // The first page stays locked for a second while another page is pushed over it, and a widget
    // outside the navigator then takes a lock of its own.
    void pagesDoNotBlockEachOtherButUnhostedButtonsShareOneScope()
    {
        FrameFixture f(QSize(1100, 700), true);
        Page first;
        Page second;
        f.navigator->push(first.widget);
        first.save->setOnPressedAsync([] { return waitOnClock(1s); });
        QTest::mouseClick(first.save, Qt::LeftButton);
        f.navigator->push(second.widget);
        QVERIFY(second.other->isEnabled());
        QVERIFY(!first.other->isEnabled());

        // Never pushed on the navigator, so its buttons have no page and fall back to the shared
        // scope.
        QWidget loose;
        auto *a = new AppTextButton(QStringLiteral("A"), &loose);
        auto *b = new AppTextButton(QStringLiteral("B"), &loose);
        (new QVBoxLayout(&loose))->addWidget(a);
        loose.layout()->addWidget(b);
        loose.show();
        a->setOnPressedAsync([] { return waitOnClock(300ms); });
        // Gives b an action so that it starts out enabled; otherwise the check after the click
        // would pass without any lock.
        b->setOnPressed([] {});
        QCOMPARE(a->scope(), AppButtonActionLock::sharedScope());
        QTest::mouseClick(a, Qt::LeftButton);
        QVERIFY(!b->isEnabled());
        // Long enough for both the 300 ms action on the loose widget and the 1 s action on the
        // first page.
        f.clock->advance(1s);
        QVERIFY(b->isEnabled());
        QVERIFY(first.other->isEnabled());
    }

    void failingActionReleasesTheLockAndIsRecorded()
    {
        FrameFixture f(QSize(1100, 700), true);
        Page page;
        f.navigator->push(page.widget);
        // The recorder is a process-wide singleton; entries left by earlier tests would spoil the
        // count below.
        ErrorRecorder::instance().clear();
        page.save->setOnPressedAsync([]() -> QCoro::Task<void> {
            co_await Clock::instance().sleep(500ms);
            throw std::runtime_error("save failed");
        });
        QTest::mouseClick(page.save, Qt::LeftButton);
        // Past the 140 ms limit, so the failure has to take away a visible dot as well as the
        // lock.
        f.clock->advance(200ms);
        QVERIFY(page.save->isLoading());
        // Brings the total to 500 ms, when the action throws. The exception must neither escape
        // into the test nor leave the page locked.
        f.clock->advance(300ms);
        QVERIFY(!page.save->isLoading());
        QVERIFY(page.save->isEnabled());
        QVERIFY(page.other->isEnabled());
        // The failure is recorded exactly once, with the exception's own text as the message.
        QCOMPARE(ErrorRecorder::instance().entries().size(), 1);
        QCOMPARE(ErrorRecorder::instance().entries().first().message, QStringLiteral("save failed"));
    }

    // The page that holds the button leaves while the button's own action runs: popped with
    // its transition (its widget outlives its route until the transition ends), replaced,
    // every route removed, or its content rebuilt. Ending the action must touch nothing of
    // what is gone, and the page below is usable again.
    void pageLeavesInsideItsOwnAction_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("popped with its transition") << QStringLiteral("pop");
        QTest::newRow("replaced") << QStringLiteral("replace");
        QTest::newRow("history replaced") << QStringLiteral("removeAll");
        QTest::newRow("content rebuilt") << QStringLiteral("rebuild");
    }
    void pageLeavesInsideItsOwnAction()
    {
        QFETCH(QString, how);
        FrameFixture f(QSize(1100, 700), true);
        // Needed for the pop row: only with a running transition does the widget stay on screen
        // after its route is gone.
        AppMotion::setAnimationsEnabled(true);
        Page below;
        f.navigator->push(below.widget);
        Page page;
        f.navigator->push(page.widget);
        // QPointers turn null when their object is deleted, so the test can ask what is left
        // without touching freed memory.
        QPointer<AppElevatedButton> save = page.save;
        QPointer<AppOutlinedButton> other = page.other;
        AppNavigator *nav = f.navigator;
        QPointer<QWidget> pageWidget = page.widget;
        save->setOnPressedAsync([nav, pageWidget, how]() -> QCoro::Task<void> {
            co_await Clock::instance().sleep(20ms);
            if (how == u"pop") {
                nav->pop();
            } else if (how == u"replace") {
                nav->pushReplacement(new QWidget);
            } else if (how == u"removeAll") {
                nav->pushAndRemoveAll(new QWidget);
            } else if (pageWidget) {
                // Deletes the pressed button, the page's only AppElevatedButton, from within its
                // own action; the rest of the page stays.
                delete pageWidget->findChild<AppElevatedButton *>();
            }
            // Keeps the action running for 20 ms after the page or button has gone, so that its
            // end meets the missing objects.
            co_await Clock::instance().sleep(20ms);
        });

        QTest::mouseClick(save, Qt::LeftButton);
        // Ends the first sleep only: the page leaves now, and the action waits on until 40 ms.
        f.clock->advance(20ms);
        // The route that held the button is deleted; for a pop its widget stays on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (how == u"pop") {
            QVERIFY(pageWidget);
            // The widget is still there but no longer belongs to a route, so the end of the action
            // cannot find its scope by looking up from the button.
            QVERIFY(!AppRoute::of(other));
        }
        // Passes the 40 ms mark, where the action ends. For the two replacing rows, getting
        // through this without touching a deleted object is the whole check.
        f.clock->advance(200ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (how == u"pop" || how == u"rebuild")
            QTRY_VERIFY(below.other->isEnabled() && below.icon->isEnabled());
        // The button that took the lock no longer exists, yet its neighbour on the same page must
        // be released.
        if (how == u"rebuild") {
            QVERIFY(!save);
            QVERIFY(other && other->isEnabled());
        }
    }

    // The lock is a count, not a flag: after two begins and one end the count is 1 and the scope
    // is still locked. Only the second end frees it.
    void lockCountsPerScope()
    {
        QObject scope;
        AppButtonActionLock::end(&scope); // no entry: nothing happens
        QVERIFY(!AppButtonActionLock::isLocked(&scope));
        AppButtonActionLock::begin(&scope);
        AppButtonActionLock::begin(&scope);
        AppButtonActionLock::end(&scope);
        QVERIFY(AppButtonActionLock::isLocked(&scope));
        AppButtonActionLock::end(&scope);
        QVERIFY(!AppButtonActionLock::isLocked(&scope));

        // Deleting a scope must drop its entry although end was never called; otherwise a later
        // object at the same address would start out locked.
        auto *gone = new QObject;
        AppButtonActionLock::begin(gone);
        delete gone;
        QCOMPARE(AppButtonActionLock::count(gone), 0);
    }

    // A screen decides its buttons too (an empty basket has nothing to create): what it set
    // while an action ran is what the buttons show once the action ends, and a screen or a
    // container turning a button on cannot unlock it early.
    void screenChoiceOutlivesTheAction_data()
    {
        // The saveAfter and otherAfter columns give the enabled state expected once the action is
        // over. Until then the buttons are disabled in each row.
        QTest::addColumn<QString>("during");
        QTest::addColumn<bool>("saveAfter");
        QTest::addColumn<bool>("otherAfter");
        QTest::newRow("screen disables the pressed button") << QStringLiteral("disableSave") << false << true;
        QTest::newRow("screen disables another button") << QStringLiteral("disableOther") << true << false;
        QTest::newRow("screen enables a button") << QStringLiteral("enableOther") << true << true;
        QTest::newRow("container off and on again") << QStringLiteral("toggleContainer") << true << true;
    }
    void screenChoiceOutlivesTheAction()
    {
        QFETCH(QString, during);
        QFETCH(bool, saveAfter);
        QFETCH(bool, otherAfter);
        FrameFixture f(QSize(1100, 700), true);
        Page page;
        f.navigator->push(page.widget);
        QPointer<AppElevatedButton> save = page.save;
        QPointer<AppOutlinedButton> other = page.other;
        QPointer<QWidget> container = page.widget;
        // Copies the QPointers and the row's text into the closure, so the action does not depend
        // on the test's local variables.
        save->setOnPressedAsync([=]() -> QCoro::Task<void> {
            co_await Clock::instance().sleep(50ms);
            if (during == u"disableSave") {
                save->setEnabled(false);
            } else if (during == u"disableOther") {
                other->setEnabled(false);
            } else if (during == u"enableOther") {
                // The button is already wanted on, so this changes nothing lasting. It must not
                // lift the lock either.
                other->setEnabled(true);
            } else {
                // Qt passes a parent's enabled state on to its children, so switching the
                // container back on tries to enable the locked buttons too.
                container->setEnabled(false);
                container->setEnabled(true);
            }
            co_await Clock::instance().sleep(50ms);
        });

        QTest::mouseClick(save, Qt::LeftButton);
        // Reaches the middle of the action: the screen has made its choice, and 50 ms of the
        // action remain.
        f.clock->advance(50ms);
        QVERIFY(!save->isEnabled());
        QVERIFY(!other->isEnabled());
        QVERIFY(!page.icon->isEnabled());
        f.clock->advance(50ms);
        QVERIFY(!AppButtonActionLock::isLocked(save->scope()));
        QCOMPARE(save->isEnabled(), saveAfter);
        QCOMPARE(other->isEnabled(), otherAfter);
        // No row touches the icon button, so it comes back as soon as the lock ends.
        QVERIFY(page.icon->isEnabled());
        // Pressing a button the screen turned off runs nothing.
        int presses = 0;
        // Giving the button a new action does not undo the screen's choice: in the disableOther
        // row it stays off and the count remains 0.
        other->setOnPressed([&presses] { ++presses; });
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(presses, otherAfter ? 1 : 0);
    }

    // An opener waits on the dialog it opened: the page stays locked, but the opener keeps
    // its label (a dot behind the dialog's scrim says nothing). Work the action does after
    // the dialog has gone shows the dot again.
    void openerKeepsItsLabelWhileItsDialogIsUp()
    {
        FrameFixture f(QSize(1100, 700), true);
        Page page;
        f.navigator->push(page.widget);
        QPointer<AppDialog> dialog = new AppDialog;
        AppNavigator *nav = f.navigator;
        // Tells the test that the action has resumed after the dialog and entered its second
        // phase.
        bool saving = false;
        page.save->setOnPressedAsync([dialog, nav, &saving]() -> QCoro::Task<void> {
            dialog->open(nav);
            co_await dialog->awaitFinished();
            saving = true;
            co_await Clock::instance().sleep(1s);
        });

        QTest::mouseClick(page.save, Qt::LeftButton);
        QVERIFY(dialog->isOpen());
        // Far beyond the 140 ms at which the dot would normally appear, so only the open dialog
        // can be holding it back.
        f.clock->advance(500ms);
        QVERIFY(!page.save->isLoading());
        QVERIFY(!page.save->isEnabled());
        QVERIFY(!page.other->isEnabled());
        dialog->accept();
        QTRY_VERIFY(saving);
        // The clock has not moved since the dialog closed. The action is already 500 ms old, so
        // the dot appears without a fresh 140 ms wait.
        QVERIFY(page.save->isLoading());
        f.clock->advance(1s);
        QTRY_VERIFY(!page.save->isLoading());
        QVERIFY(page.save->isEnabled());
    }

    // Needs no page, fixture or clock: the enabled state follows directly from whether an action
    // is set, and clearing the action turns the button off again.
    void buttonWithoutActionIsDisabled()
    {
        AppElevatedButton button(QStringLiteral("Save"));
        QVERIFY(!button.isEnabled());
        button.setOnPressed([] {});
        QVERIFY(button.isEnabled());
        button.clearAction();
        QVERIFY(!button.isEnabled());
    }
};

// As the test class is declared in this source file, its moc output has to be included after it.
KORVELIN_TEST(ActionLockTest)
#include "action_lock_test.moc"
