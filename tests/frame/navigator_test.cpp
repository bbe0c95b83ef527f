/*
 * Drives a navigator inside a test window and checks its route stack, focus handling, dialogs and
 * animated page changes. Pages and dialogs come from small helpers, are handed to the navigator by
 * push or open, and are then reached again through its current route. Input is simulated as keys
 * and mouse clicks, and the outcome is read from the list of routes, signal spies and the focused
 * widget. Plain checks directly after a call demand that the effect is immediate, while the QTRY
 * forms let the event loop run until it arrives. Tests that depend on focus first wait for the
 * window to become active, since Qt gives no widget the focus in an inactive window.
 */
#include "frame_fixture.h"
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "navigation/app_dialog.h"
#include "navigation/destructive_control.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_back_button.h"
#include "widgets/app_loading_buttons.h"
#include "screens/order_details_screen.h"

#include <QLabel>

#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Writes each notification down as text at the moment it arrives. Keeping names instead of route
// pointers lets a test compare the whole history after the routes themselves are gone. A missing
// route is written as "-", which is what the first push reports as its previous route.
struct RecordingObserver : AppNavigatorObserver {
    QStringList events;
    static QString nameOf(AppRoute *r) { return r ? r->settings().name : QStringLiteral("-"); }
    void didPush(AppRoute *r, AppRoute *p) override { events << "push " + nameOf(r) + " over " + nameOf(p); }
    void didPop(AppRoute *r, AppRoute *p) override { events << "pop " + nameOf(r) + " to " + nameOf(p); }
    void didRemove(AppRoute *r, AppRoute *) override { events << "remove " + nameOf(r); }
    void didReplace(AppRoute *n, AppRoute *o) override { events << "replace " + nameOf(o) + " by " + nameOf(n); }
};

// The page comes back without a parent; the tests pass it to a push call and do not delete it
// themselves. Its line edit gives the focus tests something that can hold the keyboard.
QWidget *page(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *edit = new QLineEdit(w);
    edit->setObjectName(name + "-edit");
    return w;
}

// Lists the route names from the bottom of the stack to the top, so the current route is last.
QStringList names(const AppNavigator *nav)
{
    QStringList out;
    for (AppRoute *r : nav->routes())
        out << r->settings().name;
    return out;
}

// A dialog with an OK button and a text field, like the ones screens build.
AppDialog *makeDialog()
{
    auto *dialog = new AppDialog;
    auto *layout = new QVBoxLayout(dialog);
    auto *field = new QLineEdit(dialog);
    field->setObjectName("dialog-field");
    auto *ok = new AppElevatedButton(QStringLiteral("OK"), dialog);
    ok->setObjectName("dialog-ok");
    // The button is a child of the dialog, so the captured pointer cannot outlive what it points
    // to.
    ok->setOnPressed([dialog] { dialog->accept(); });
    layout->addWidget(field);
    layout->addWidget(ok);
    return dialog;
}
} // namespace

class NavigatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Destroying a window's navigator moves the focus while its QWidget part still runs: the
    // navigator's own focus handler must be gone by then (a Debug build asserts on the call).
    void aDestroyedNavigatorNoLongerHearsFocusChanges()
    {
        // Deleted with the navigator's children, after the navigator's own destructor ran.
        struct Probe : QObject {
            using QObject::QObject;
            bool *stillConnected = nullptr;
            // disconnect returns true only if it found a connection to remove, so the result tells
            // whether the navigator was still listening. Qt itself drops a receiver's connections
            // in ~QObject, which is later than this point; a false result therefore means the
            // navigator disconnected earlier on its own.
            ~Probe() override
            {
                *stillConnected = QObject::disconnect(qApp, &QApplication::focusChanged, parent(), nullptr);
            }
        };
        // Declared before the navigator is deleted and still in scope afterwards, because the
        // probe writes to it from its destructor.
        bool stillConnected = false;
        auto *navigator = new AppNavigator;
        (new Probe(navigator))->stillConnected = &stillConnected;
        navigator->push(page("home"));
        navigator->show();
        navigator->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(navigator));
        // With the focus inside the navigator, deleting it makes the focus move, which is the
        // situation the handler must not see.
        navigator->currentRoute()->widget()->findChild<QLineEdit *>()->setFocus();
        delete navigator;
        QVERIFY(!stillConnected);
    }

    // A page pushed over another never strands the user: the frame's back button, Escape,
    // Alt+Left and the mouse's back button each take it away; the first page stays.
    void pushedPagesLeaveByBackButtonKeysAndMouse()
    {
        FrameFixture f;
        KeyboardDismissNavigatorObserver dismiss;
        f.navigator->addObserver(&dismiss);
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.navigator->push(new QLabel(QStringLiteral("Home")), {"/", {}});
        QVERIFY(!f.navigator->currentRoute()->widget()->findChild<AppBackButton *>());
        // The key goes to the native window rather than to a chosen widget, so Qt delivers it the
        // way it would a real key press. With one route on the stack it must change nothing.
        QTest::keyClick(f.window->windowHandle(), Qt::Key_Escape);
        QCOMPARE(f.navigator->routes().size(), 1);

        const auto pushDetails = [&f] {
            f.navigator->push(new OrderDetailsScreen(QStringLiteral("o1")), {"/details", {}});
            QTRY_VERIFY(f.navigator->currentRoute()->widget()->isVisible());
        };
        // Gives null until the current page has a back button that is also visible, so it can be
        // polled with QTRY_VERIFY before the click uses it.
        const auto back = [&f]() -> AppBackButton * {
            auto *button = f.navigator->currentRoute()->widget()->findChild<AppBackButton *>();
            return button && button->isVisible() ? button : nullptr;
        };
        pushDetails();
        QTRY_VERIFY(back());
        QTest::mouseClick(back(), Qt::LeftButton);
        QTRY_COMPARE(f.navigator->routes().size(), 1);

        pushDetails();
        QTest::keyClick(f.window->windowHandle(), Qt::Key_Escape);
        QTRY_COMPARE(f.navigator->routes().size(), 1);

        pushDetails();
        QTest::keyClick(f.window->windowHandle(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(f.navigator->routes().size(), 1);

        pushDetails();
        QWidget *details = f.navigator->currentRoute()->widget();
        // The extra mouse button is pressed in the middle of the page, away from any back button,
        // so the page is left because of which mouse button it is and not because of where it
        // lands.
        QTest::mouseClick(details, Qt::BackButton, {}, details->rect().center());
        QTRY_COMPARE(f.navigator->routes().size(), 1);
        // The observer is destroyed before the fixture, as it was declared later, so it has to be
        // unregistered while it still exists.
        f.navigator->removeObserver(&dismiss);
    }

    void historyOperationsAndObservers()
    {
        FrameFixture f;
        RecordingObserver observer;
        f.navigator->addObserver(&observer);
        // Named pushes have no widget of their own; this factory builds one from the route's
        // settings.
        f.navigator->setRouteFactory([](const RouteSettings &s) { return page(s.name); });

        f.navigator->push(page("home"), {"/", {}});
        f.navigator->pushNamed("/a");
        f.navigator->pushNamed("/b");
        QCOMPARE(names(f.navigator), (QStringList{"/", "/a", "/b"}));
        QVERIFY(f.navigator->currentRoute()->widget()->isVisible());
        // Index 1 is "/a", now covered by "/b". A covered page stays in the stack but is hidden.
        QVERIFY(!f.navigator->routes().at(1)->widget()->isVisible());

        f.navigator->pushReplacementNamed("/c");
        QCOMPARE(names(f.navigator), (QStringList{"/", "/a", "/c"}));
        // Everything between the first route and the new one goes: {"/", "/a", "/c"} becomes {"/",
        // "/d"}.
        f.navigator->pushNamedAndRemoveUntilFirst("/d");
        QCOMPARE(names(f.navigator), (QStringList{"/", "/d"}));
        QVERIFY(f.navigator->pop());
        QVERIFY(!f.navigator->pop()); // the first route stays
        QVERIFY(!f.navigator->canPop());
        f.navigator->pushAndRemoveAll(page("login"), {"/login", {}});
        QCOMPARE(names(f.navigator), (QStringList{"/login"}));

        // The order is part of the contract. A new route is announced before the ones it
        // displaces, and those are removed from the top down: "/d" over "/c", then "/c", then
        // "/a". A replacement is one event, not a push and a remove, and the refused second pop
        // leaves no entry.
        QCOMPARE(observer.events,
                 (QStringList{"push / over -", "push /a over /", "push /b over /a", "replace /b by /c",
                              "push /d over /c", "remove /c", "remove /a", "pop /d to /", "push /login over /",
                              "remove /"}));
        f.navigator->removeObserver(&observer);
    }

    void awaitsThePoppedValueAndRemovedRoutesFinishEmpty()
    {
        FrameFixture f;
        f.navigator->push(page("home"));
        auto result = f.navigator->pushForResult(page("picker"), {"/picker", {}});
        // The pop is queued for the event loop, so the value arrives while runTask is already
        // waiting for it.
        QTimer::singleShot(0, f.navigator, [&f] { f.navigator->pop(QStringLiteral("branch-3")); });
        QCOMPARE(runTask(std::move(result)), QVariant(QStringLiteral("branch-3")));

        // This route is removed rather than popped, and before anything waits on the task. The
        // task must still finish, with an invalid QVariant, or the opener would wait forever.
        auto removed = f.navigator->pushForResult(page("detail"), {"/detail", {}});
        f.navigator->pushAndRemoveAll(page("login"));
        QCOMPARE(runTask(std::move(removed)), QVariant());
    }

    void routeChangesDropTheKeyboardFocus()
    {
        FrameFixture f;
        KeyboardDismissNavigatorObserver dismiss;
        f.navigator->addObserver(&dismiss);
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.navigator->push(page("home"));
        auto *edit = f.navigator->currentRoute()->widget()->findChild<QLineEdit *>();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        f.navigator->push(page("next"));
        // Checked without waiting: the focus must be gone by the time push returns. The new page
        // has a line edit too, but it must not receive the focus either, hence the null focus
        // widget.
        QVERIFY(!edit->hasFocus());
        QCOMPARE(QApplication::focusWidget(), nullptr);
        f.navigator->removeObserver(&dismiss);
    }

    // Closing a dialog opened over another gives the keyboard back to the lower one where it
    // was, so Escape and Tab reach it again.
    void aRevealedDialogTakesTheKeyboardBack_data()
    {
        // Both ways of closing the upper dialog must end the same: through its own accept, or from
        // outside by the navigator's pop.
        QTest::addColumn<bool>("popped");
        QTest::newRow("closed by its button") << false;
        QTest::newRow("popped by the navigator") << true;
    }
    void aRevealedDialogTakesTheKeyboardBack()
    {
        QFETCH(bool, popped);
        FrameFixture f;
        KeyboardDismissNavigatorObserver dismiss;
        f.navigator->addObserver(&dismiss);
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.navigator->push(page("home"));
        AppDialog *lower = makeDialog();
        QVERIFY(lower->open(f.navigator));
        auto *field = lower->findChild<QLineEdit *>("dialog-field");
        // This field is where the focus has to return, so the test waits until it really is there
        // before opening the second dialog.
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QSignalSpy lowerFinished(lower, &AppDialog::finished);

        AppDialog *upper = makeDialog();
        QVERIFY(upper->open(f.navigator));
        QTRY_VERIFY(upper->isAncestorOf(QApplication::focusWidget()));
        if (popped)
            QVERIFY(f.navigator->pop());
        else
            QTest::mouseClick(upper->findChild<QWidget *>("dialog-ok"), Qt::LeftButton);
        // The closed dialog can still be read here because a closed route is deleted through a
        // deferred delete, not during the close itself.
        QVERIFY(upper->isFinished());
        QCOMPARE(QApplication::focusWidget(), field);

        // The key is sent to whatever holds the focus now. It must close the lower dialog alone,
        // which leaves just the home page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(lowerFinished.count(), 1);
        QCOMPARE(f.navigator->routes().size(), 1);
        f.navigator->removeObserver(&dismiss);
    }

    void dialogIsAnInWindowModalRoute()
    {
        // 1680x1050 counts as a desktop, where dialogs are capped at a width of 460; the width
        // check below depends on this size.
        FrameFixture f(QSize(1680, 1050));
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.navigator->push(page("home"));
        auto *pageEdit = f.navigator->currentRoute()->widget()->findChild<QLineEdit *>();

        AppDialog *dialog = makeDialog();
        QSignalSpy finished(dialog, &AppDialog::finished);
        QVERIFY(dialog->open(f.navigator));
        QCOMPARE(f.navigator->currentRoute()->kind(), AppRoute::Kind::dialog);
        // The page is still in the stack, but a dialog route lies above it, so its widgets no
        // longer belong to the top page.
        QVERIFY(!f.navigator->isTopPage(pageEdit));
        QCOMPARE(dialog->window(), f.window.get()); // never a native window
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->width() <= 460);
        QTRY_COMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit *>("dialog-field"));

        // The focus stays trapped in the dialog.
        pageEdit->setFocus();
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));

        // A click on the scrim dismisses a dismissible dialog.
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(AppDialog::Rejected));
        QCOMPARE(f.navigator->routes().size(), 1);
    }

    // An opener reads the dialog's result and value right after awaiting it, even when the
    // closed route's deletion runs before the awaiter resumes; once it has, the dialog goes.
    void anAwaitedDialogOutlivesItsRouteUntilTheAwaiterResumes()
    {
        FrameFixture f;
        f.navigator->push(page("home"));
        // QPointer turns null when the dialog is deleted, which is how the test can tell whether
        // it is still alive.
        QPointer<AppDialog> dialog = makeDialog();
        QVERIFY(dialog->open(f.navigator));
        // Both start with values that show nothing has happened yet: -1 until the awaiter resumes,
        // and the text for the case that the dialog was already deleted by then.
        int code = -1;
        QVariant chosen = QStringLiteral("the dialog was gone");
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame.
        // It therefore needs a name and has to live until the coroutine has finished; calling a
        // temporary here would leave the captures dangling after the first suspension.
        const auto opener = [dialog, &code, &chosen]() -> QCoro::Task<void> {
            code = co_await dialog->awaitFinished();
            if (dialog)
                chosen = dialog->value();
        };
        // The call runs straight to the co_await, so someone is already waiting when the dialog is
        // accepted below.
        QCoro::Task<void> waiting = opener();
        // The value is set before accept, so it is in place when the awaiter reads it.
        dialog->setValue(QStringLiteral("picked"));
        dialog->accept();
        // The route and its overlay are deleted before anything else runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Even with the deferred deletes done, the dialog must exist, though hidden, because its
        // awaiter has not run yet. It may disappear only after the code and value have been read.
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QTRY_COMPARE(code, int(AppDialog::Accepted));
        QCOMPARE(chosen, QVariant(QStringLiteral("picked")));
        QTRY_VERIFY(!dialog);
        QCOMPARE(f.navigator->routes().size(), 1);
    }

    // A press that began before the dialog appeared finishes neither on the dialog nor on the
    // page below it; the dialog's own clicks still work. A destructive control never takes the
    // opening focus.
    void aClickBegunBeforeTheDialogIsIgnored()
    {
        FrameFixture f;
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.navigator->push(page("home"));
        auto *below = new QPushButton(QStringLiteral("Below"), f.navigator->currentRoute()->widget());
        // Large enough to lie under the dialog, so the release point used later is inside this
        // button as well. An ordinary button would count that as a click.
        below->setGeometry(0, 0, 1400, 900);
        below->show();
        QSignalSpy belowClicked(below, &QPushButton::clicked);

        // The destructive control comes first, where the opening focus would land.
        auto *dialog = new AppDialog;
        auto *layout = new QVBoxLayout(dialog);
        auto *reject = new QPushButton(QStringLiteral("Reject"), dialog);
        DestructiveControl::mark(reject);
        auto *ok = new AppElevatedButton(QStringLiteral("OK"), dialog);
        ok->setOnPressed([dialog] { dialog->accept(); });
        layout->addWidget(reject);
        layout->addWidget(ok);
        QSignalSpy rejected(reject, &QPushButton::clicked);
        QSignalSpy finished(dialog, &AppDialog::finished);

        const QPoint at = below->rect().center();
        QTest::mousePress(below, Qt::LeftButton, {}, at);
        QVERIFY(dialog->open(f.navigator));
        // While a button is held, Qt sends the release to the widget that got the press. The
        // release therefore goes to the lower button, with the position of Reject translated into
        // its coordinates.
        const QPoint onReject = below->mapFromGlobal(reject->mapToGlobal(reject->rect().center()));
        QTest::mouseRelease(below, Qt::LeftButton, {}, onReject);
        // Neither button may count the press and release as a click, and the dialog must remain
        // open.
        QCOMPARE(belowClicked.count(), 0);
        QCOMPARE(rejected.count(), 0);
        QVERIFY(dialog->isOpen());

        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!DestructiveControl::isMarked(QApplication::focusWidget()));

        // Reject was created and laid out first, so landing on OK shows that the marked control
        // was passed over. The click that follows is a complete one begun after opening, and it
        // must work.
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(AppDialog::Accepted));
    }

    void notDismissibleDialogIgnoresEscapeAndScrim()
    {
        FrameFixture f;
        f.navigator->push(page("home"));
        AppDialog *dialog = makeDialog();
        // Escape, the scrim and maybePop are all refused from here on; the dialog's own accept
        // still closes it.
        dialog->setDismissible(false);
        dialog->open(f.navigator);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!f.navigator->maybePop());
        QVERIFY(dialog->isOpen());

        // The task is taken before the click so that it is waiting when the dialog finishes.
        auto result = dialog->awaitFinished();
        QTest::mouseClick(dialog->findChild<AppElevatedButton *>("dialog-ok"), Qt::LeftButton);
        QCOMPARE(runTask(std::move(result)), int(AppDialog::Accepted));
        QCOMPARE(f.navigator->routes().size(), 1);
    }

    void dialogClosesItsOwnRouteNotTheTopOne()
    {
        FrameFixture f;
        f.navigator->push(page("home"));
        AppDialog *lower = makeDialog();
        AppDialog *upper = makeDialog();
        lower->open(f.navigator);
        upper->open(f.navigator);
        QSignalSpy upperFinished(upper, &AppDialog::finished);
        // The lower dialog finishes while it is covered. The stack goes from home, lower, upper to
        // home, upper, and the upper dialog must neither close nor emit finished. The 7 is just an
        // arbitrary result code.
        lower->done(7);
        QCOMPARE(f.navigator->routes().size(), 2);
        QCOMPARE(f.navigator->currentRoute()->dialog(), upper);
        QCOMPARE(upperFinished.count(), 0);
        QTest::keyClick(upper, Qt::Key_Escape);
        QCOMPARE(upperFinished.count(), 1);
        QCOMPARE(f.navigator->routes().size(), 1);
    }

    void poppingADialogRouteRejectsIt()
    {
        FrameFixture f;
        f.navigator->push(page("home"));
        AppDialog *dialog = makeDialog();
        dialog->open(f.navigator);
        QSignalSpy rejected(dialog, &AppDialog::rejected);
        // A pop from outside bypasses the dialog's buttons, but its opener still has to hear an
        // answer, so it counts as a rejection.
        QVERIFY(f.navigator->pop());
        QCOMPARE(rejected.count(), 1);
        QVERIFY(dialog->isFinished());
    }

    void withoutARootNavigatorADialogDoesNotOpen()
    {
        FrameFixture f;
        // open() without an argument looks for the navigator through this global key, so detaching
        // it leaves the dialog with nowhere to go.
        rootNavigatorKey().attach(nullptr);
        // No route takes over a dialog that fails to open, so the test owns it and deletes it.
        std::unique_ptr<AppDialog> dialog(makeDialog());
        QVERIFY(!dialog->open());
        QVERIFY(!dialog->isOpen());
    }

    void popGuardKeepsTheRoute()
    {
        FrameFixture f;
        f.navigator->push(page("home"));
        AppRoute *editor = f.navigator->push(page("editor"), {"/editor", {}});
        bool allow = false;
        // The guard is asked again on each maybePop. It reads the flag by reference, so changing
        // the variable is enough to change its answer.
        editor->setPopGuard([&allow] { return allow; });
        QVERIFY(!f.navigator->maybePop());
        allow = true;
        QVERIFY(f.navigator->maybePop());
        QCOMPARE(f.navigator->routes().size(), 1);
    }

    void animatedTransitionEndsOnTheNewPage()
    {
        FrameFixture f;
        AppMotion::setAnimationsEnabled(true);
        f.navigator->push(page("home"));
        AppRoute *next = f.navigator->push(page("next"), {"/next", {}});
        // The transition must be running as soon as push returns; the next line then gives it time
        // to end. The pop below is checked in the same way.
        QVERIFY(f.navigator->isTransitionRunning());
        QTRY_VERIFY(!f.navigator->isTransitionRunning());
        QVERIFY(next->widget()->isVisible());
        f.navigator->pop();
        QVERIFY(f.navigator->isTransitionRunning());
        QTRY_VERIFY(!f.navigator->isTransitionRunning());
        QCOMPARE(f.navigator->routes().size(), 1);
        QVERIFY(f.navigator->currentRoute()->widget()->isVisible());
    }

    // A page frame lays out its side panel in its first resize, which an animated push
    // delivers while it grabs the pages, with updates switched off for that moment; the panel
    // must paint once the page is shown (it once stayed blank for good).
    void sidePanelOfAnAnimatedPushPaints()
    {
        FrameFixture f;
        const auto framed = [] {
            auto *page = new AdaptiveAdminScaffold;
            // The scaffold calls this builder to make its side panel, so the panel does not exist
            // until the page is laid out in a window.
            page->setNavigationBuilder([](QWidget *, bool) -> QWidget * {
                auto *panel = new QWidget;
                auto *layout = new QVBoxLayout(panel);
                layout->addWidget(new QLineEdit(panel));
                return panel;
            });
            page->setBody(new QWidget);
            return page;
        };
        f.navigator->push(framed());
        // Switched on after the first push, so that only the second one is animated, and off again
        // at the end because the setting is shared by the whole process.
        AppMotion::setAnimationsEnabled(true);
        AdaptiveAdminScaffold *next = framed();
        f.navigator->push(next);
        QTRY_VERIFY(!f.navigator->isTransitionRunning());
        AppMotion::setAnimationsEnabled(false);
        QWidget *panel = next->navigationPanel();
        QVERIFY(panel && panel->isVisible());
        // Qt passes a disabled update state on to child widgets, so the panel and the line edit
        // inside it are both checked: either one left disabled would not paint.
        QTRY_VERIFY(panel->updatesEnabled());
        QVERIFY(panel->findChild<QLineEdit *>()->updatesEnabled());
    }

    // The push pictures the new page for its transition at once: the side panel is made when
    // the page lands in the window, before that picture, and is in it (a page once came in
    // without its drawer for the length of the transition).
    void sidePanelIsInTheTransitionsPicture()
    {
        FrameFixture f;
        const auto framed = [] {
            auto *page = new AdaptiveAdminScaffold;
            page->setNavigationBuilder([](QWidget *, bool) -> QWidget * {
                auto *panel = new QWidget;
                panel->setObjectName(QStringLiteral("panel"));
                return panel;
            });
            page->setBody(new QWidget);
            return page;
        };
        f.navigator->push(framed());
        AppMotion::setAnimationsEnabled(true);
        AdaptiveAdminScaffold *next = framed();
        f.navigator->push(next);
        // Nothing runs the event loop between the push and these checks, so they see the panel as
        // the push left it. A panel that was built only by a later event would still be null here.
        QWidget *panel = next->navigationPanel();
        // isVisibleTo asks whether the panel would show if the page did. It holds even while the
        // page itself is hidden during the transition, where isVisible would be false.
        QVERIFY(panel && panel->isVisibleTo(next));
        QVERIFY(panel->updatesEnabled());
        QTRY_VERIFY(!f.navigator->isTransitionRunning());
        AppMotion::setAnimationsEnabled(false);
    }
};

// The .moc include has to follow the class, because Q_OBJECT is used in a source file and the
// generated code needs the full class definition above it.
KORVELIN_TEST(NavigatorTest)
#include "navigator_test.moc"
