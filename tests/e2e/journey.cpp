/*
 * Drives the real main window against a demo back end process, as a user would, and fails the test
 * when something goes wrong on the way. start() prepares the environment, the stores and the fakes
 * before it builds the window; stop() takes the window down before the back end. The steps in
 * between look widgets up by object name or text, poll until they are ready, and send them mouse
 * and key events. Meanwhile a message handler collects suspicious log lines in a list shared by
 * the whole process. checkFaults() empties that list and adds what it sees wrong on screen; it
 * runs with each look() at a page or dialog and after a step that has passed so far.
 */
#include "journey.h"

#include "support/coro_test.h"
#include "support/screenshot.h"

#include "api/api_handler.h"
#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "platform/alarm_player.h"
#include "platform/desktop_notifier.h"
#include "platform/file_picker.h"
#include "platform/print_backend.h"
#include "platform/share_service.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/url_launcher.h"
#include "runner/main_app_window.h"
#include "services/admin_session.h"
#include "services/update_service.h"
#include "widgets/app_back_button.h"
#include "widgets/app_nav.h"
#include "widgets/app_toast.h"
#include "widgets/new_order_sticky_notice.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

#include <cstdio>

namespace {

// The stores outlive every journey object: services keep using them until the process ends.
SqlitePreferencesStore *g_journeyPreferences = nullptr;
MemorySecureStore *g_journeySecrets = nullptr;
// These fakes exist from program load, so a test can set them up before start(). Each start()
// installs the same objects again.
FakeFilePicker *g_journeyFilePicker = new FakeFilePicker;
FakeSavePanel *g_journeySavePanel = new FakeSavePanel;
FakePrintBackend *g_journeyPrinters = new FakePrintBackend;
FakeUrlLauncher *g_journeyLauncher = new FakeUrlLauncher;

// Qt calls the message handler on whichever thread logs, so the list is touched only with this
// lock held.
QMutex g_journeyFaultsLock;
QStringList g_journeyFaults;
// The handler that was in place before journeyMessageHandler. A non-null value also tells start()
// that ours is already installed: installing it a second time would chain it to itself and recurse
// without end.
QtMessageHandler g_journeyChained = nullptr;

// Warnings that only a fault produces: a font sized zero or less, a connection to or from a
// deleted (null) object, layouts and widgets misused, objects used across threads, and
// asynchronous work that failed with nobody to tell the user.
bool marksFault(const QMessageLogContext &context, const QString &message)
{
    // Matched as case-sensitive substrings, so the variable parts of a message, such as class
    // names or sizes, do not matter.
    static const char *const patterns[] = {
        "Point size <= 0",
        "Pixel size <= 0",
        "invalid nullptr parameter",
        "Unexpected nullptr parameter",
        "QObject::connect: No such",
        "QObject::connect: Cannot",
        "Recursive repaint",
        "Attempting to add QLayout",
        "Attempting to set QLayout",
        "different thread",
        "shared QObject was deleted directly",
        "deleted while",
        "ASSERT",
    };
    for (const char *pattern : patterns) {
        if (message.contains(QLatin1String(pattern)))
            return true;
    }
    // In this category the wording does not matter: whatever gets past the caller's severity
    // filter counts. The category pointer can be null, hence the check before the comparison.
    return context.category && qstrcmp(context.category, "korvelin.tasks") == 0;
}

void journeyMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages never count, whatever they say. The lock is let go before the
    // chained handler runs, so slow output there does not hold up other threads that record a
    // fault.
    if (type != QtDebugMsg && type != QtInfoMsg && marksFault(context, message)) {
        QMutexLocker locker(&g_journeyFaultsLock);
        g_journeyFaults.append(message);
    }
    // Still null for the moment between qInstallMessageHandler() swapping the handlers and start()
    // storing its result; a message from another thread just then is recorded but not passed on.
    if (g_journeyChained)
        g_journeyChained(type, context, message);
}

// Reads and empties the list under one lock, so no message is lost between the two and each is
// reported by a single check, the next one to run.
QStringList takeFaults()
{
    QMutexLocker locker(&g_journeyFaultsLock);
    return std::exchange(g_journeyFaults, {});
}

QString visibleText(const QAbstractButton *button)
{
    // Drops the keyboard shortcut marker: "&Save" reads "Save". Tests therefore give button texts
    // without ampersands. text() returns a copy, so the button keeps its own.
    return button->text().remove(u'&');
}

// Something the user may click or type into: buttons, fields and whatever shows the pointing
// hand (cards and pills that open something).
bool isControl(const QWidget *widget)
{
    // The cursor counts only where the widget set it itself: cursor() otherwise answers with the
    // parent's, and each plain label inside a clickable card would pass for a control.
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor);
}

// The part of `widget` on screen, in the window's coordinates: its rectangle cut by every
// ancestor's (a scrolled-away control shows nothing).
QRect shownPart(const QWidget *widget)
{
    const QWidget *window = widget->window();
    QRect part(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // A button at 10,580 sized 200x40 inside a 400x600 viewport at the window's origin keeps its
    // top 20 pixels: 200x20. Once a control lies wholly outside an ancestor, the rectangle becomes
    // null and stays so, and a null rectangle intersects nothing.
    for (const QWidget *above = widget->parentWidget(); above && above != window; above = above->parentWidget())
        part &= QRect(above->mapTo(window, QPoint(0, 0)), above->size());
    return part;
}

QString describe(const QWidget *widget)
{
    // Builds a label for failure messages from what the widget has: the object name, the button
    // text in quotes, the accessible name in brackets, as in: save-button "Save" [Save order].
    // Without an object name the result starts with a space, hence the trimming; with none of the
    // three, the class name stands in.
    QString name = widget->objectName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && !button->text().isEmpty())
        name += u" \"" + visibleText(button) + u'"';
    if (!widget->accessibleName().isEmpty())
        name += u" [" + widget->accessibleName() + u']';
    return name.trimmed().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name.trimmed();
}

} // namespace

Journey::Journey() = default;

Journey::~Journey()
{
    // Also covers a start() that gave up after the back end came up but before there was a window.
    if (m_window || m_backend.isRunning())
        stop();
}

// The order matters: the environment variables must be set before the back end, the stores and the
// window that may read them, and the fakes must be in place before the window is built. False
// means that the data folder, the back end, the preferences store or the window did not come up;
// the destructor then clears away what did.
bool Journey::start(const QString &name, QSize size, const QStringList &backendArguments)
{
    m_name = name;
    if (!m_dataDir.isValid())
        return false;
    // Journeys run in parallel processes: each keeps its caches and settings in a folder of its
    // own, as each user of a machine does.
    qputenv("HOME", m_dataDir.path().toLocal8Bit());
    m_baseUrl = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                QStringList{QStringLiteral("--new-order-interval"), QStringLiteral("0")} + backendArguments,
                                wait);
    if (m_baseUrl.isEmpty())
        return false;
    // As a run against the demo back end does: the environment names the base URL.
    qputenv("KORVELIN_API_BASE_URL", m_baseUrl.toUtf8());

    // Done once per process, with the null pointer as the flag. Later journeys get the same store
    // objects, so what the secrets store holds carries over from one journey to the next.
    if (!g_journeyPreferences) {
        g_journeyPreferences = new SqlitePreferencesStore(m_dataDir.filePath(QStringLiteral("preferences.sqlite3")));
        g_journeySecrets = new MemorySecureStore;
        PreferencesStore::setInstance(g_journeyPreferences);
        SecureStore::setInstance(g_journeySecrets);
        DesktopNotifier::setInstance(new FakeDesktopNotifier);
        UrlLauncher::setInstance(g_journeyLauncher);
        AlarmPlayer::setFactory(FakeAlarmPlayer::factory(std::make_shared<FakeAlarmLog>()));
        UpdateService::TestEnvironment update;
        update.manifestUrl = QString();
        UpdateService::instance().setTestEnvironment(std::move(update));
    }
    if (!g_journeyPreferences->isOpen())
        return false;

    m_window = std::make_unique<MainAppWindow>();
    // After the window, which installs the desktop's own.
    FilePicker::setInstance(g_journeyFilePicker);
    SavePanel::setInstance(g_journeySavePanel);
    PrintBackend::setInstance(g_journeyPrinters);
    // After the window: the console puts its own handler in first, and this one passes on to it.
    if (!g_journeyChained)
        g_journeyChained = qInstallMessageHandler(journeyMessageHandler);
    m_window->resize(size);
    m_window->show();
    // Waits until the window system has exposed the window, since nothing sensible can be clicked
    // or grabbed before; false if that takes longer than Qt's own limit.
    return QTest::qWaitForWindowExposed(m_window.get());
}

void Journey::stop()
{
    // Deleted rather than closed: closing saves the window geometry in the settings.
    m_window.reset();
    // processEvents() alone does not reliably run deleteLater() deletions, so they are sent
    // explicitly. Deleting one object can post further events and deletions, which the next rounds
    // pick up.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Last, so that whatever winds down with the window and its events still has a server to talk
    // to.
    m_backend.stop();
}

void Journey::skipAfterFailure()
{
    // QSKIP leaves only the function it stands in. Called from a test's init(), it keeps the test
    // function from running. The flag comes from afterStep() and start() does not clear it, so one
    // failure skips the later steps, which would build on a state never reached.
    if (m_stepFailed)
        QSKIP("an earlier step of the journey failed");
}

void Journey::afterStep()
{
    // Looks for faults only when the step passed, so that the step's own failure stays the one
    // reported. This check can itself fail the test, which is why the result is asked for a second
    // time below.
    if (!QTest::currentTestFailed())
        checkFaults(QString::fromLatin1(QTest::currentTestFunction()));
    if (!QTest::currentTestFailed())
        return;
    m_stepFailed = true;
    saveScreenshot(root(), QStringLiteral("e2e/failed-%1-%2").arg(m_name, QString::fromLatin1(QTest::currentTestFunction())));
    std::fprintf(stderr, "  top route: %s, last toast: %s\n", qPrintable(topRouteName()), qPrintable(lastToast()));
    // The step may have failed because the back end is gone or answers oddly. An exception here is
    // printed and swallowed, so that it does not bury the failure being explained.
    try {
        const QList<bj::object> log = requests();
        // Prints the last 30 requests: with 42 in the log it starts at index 12, and with fewer
        // than 30 the lower bound of 0 keeps the index from going negative.
        for (qsizetype i = std::max<qsizetype>(0, log.size() - 30); i < log.size(); ++i) {
            const bj::object &entry = log.at(i);
            std::fprintf(stderr, "  %s %s -> %lld\n", qPrintable(textAt(entry, "method")), qPrintable(textAt(entry, "target")),
                         static_cast<long long>(entry.at("status").to_number<qint64>()));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "  the back end's request log could not be read: %s\n", e.what());
    }
}

QWidget *Journey::root() const
{
    return m_window.get();
}

void Journey::resize(QSize size)
{
    m_window->resize(size);
    // Runs the event loop for a moment so that the new size reaches the layouts before the next
    // step looks at them.
    QTest::qWait(50);
}

QAbstractButton *Journey::buttonWithText(const QString &text, const QWidget *parent) const
{
    // Without a parent the search stays within the topmost route, so a button with the same text
    // on a page beneath a dialog is not picked. The text must match in full. A disabled button is
    // returned too; the callers check that themselves.
    const QWidget *within = parent ? parent : topRoute();
    if (!within)
        return nullptr;
    for (QAbstractButton *button : within->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && visibleText(button) == text)
            return button;
    }
    return nullptr;
}

QWidget *Journey::topRoute() const
{
    // Takes dialogs into account, unlike currentPageRoute(), which waitForPage() uses. Null while
    // there is no navigator or no route, which callers have to expect.
    const AppNavigator *navigator = rootNavigatorKey().currentState();
    const AppRoute *route = navigator ? navigator->currentRoute() : nullptr;
    return route ? route->widget() : nullptr;
}

QString Journey::topRouteName() const
{
    const AppNavigator *navigator = rootNavigatorKey().currentState();
    const AppRoute *route = navigator ? navigator->currentRoute() : nullptr;
    if (!route)
        return QStringLiteral("(none)");
    // For messages only: the route's name, then the widget's object name and its class in
    // parentheses.
    const QWidget *widget = route->widget();
    QString name = route->settings().name;
    if (widget) {
        // A dialog route's overlay holds the dialog; a page route is the page.
        const QWidget *named = route->dialog() ? static_cast<const QWidget *>(route->dialog()) : widget;
        name += u' ' + named->objectName() + QStringLiteral(" (") + QString::fromLatin1(named->metaObject()->className()) + u')';
    }
    return name;
}

bool Journey::transitionRunning() const
{
    const AppNavigator *navigator = rootNavigatorKey().currentState();
    return navigator && navigator->isTransitionRunning();
}

void Journey::signIn(const QString &user, const QString &password, const QString &homePage)
{
    // Expects the sign-in page to be on its way or already on top. The session is checked after
    // the home page has appeared, so a page that opens without a session still fails.
    JOURNEY_STEP(waitForPage(QStringLiteral("admin-login-screen"), QStringLiteral("sign-in")));
    JOURNEY_STEP(type(QStringLiteral("admin-login-user-id-field"), user));
    JOURNEY_STEP(type(QStringLiteral("admin-login-password-field"), password));
    JOURNEY_STEP(click(QStringLiteral("admin-login-sign-in-button")));
    JOURNEY_STEP(waitForPage(homePage));
    QVERIFY(AdminSession::instance().isSignedIn());
}

void Journey::signOut()
{
    // A prompt about an incoming order would stand over the page and be in the way of the drawer,
    // so it goes first.
    JOURNEY_STEP(closePrompts());
    JOURNEY_STEP(openFromDrawer(QStringLiteral("drawer-logout"), QStringLiteral("admin-login-screen")));
    QTRY_VERIFY_WITH_TIMEOUT(!AdminSession::instance().isSignedIn(), wait);
}

void Journey::waitForPage(const QString &pageName, const QString &shotName)
{
    // The topmost page: a prompt may already stand over it.
    const auto onTop = [&] {
        // The named widget may be the page itself or sit somewhere inside it. A page still sliding
        // in does not count, since its controls are not yet where they will be clicked.
        const AppNavigator *navigator = rootNavigatorKey().currentState();
        const AppRoute *route = navigator ? navigator->currentPageRoute() : nullptr;
        QWidget *top = route ? route->widget() : nullptr;
        QWidget *page = shown(pageName);
        return top && page && (top == page || top->isAncestorOf(page)) && !transitionRunning();
    };
    // The condition runs anew on each poll and looks the widgets up again, so a page rebuilt in
    // the meantime is found.
    QTRY_VERIFY2_WITH_TIMEOUT(onTop(), qPrintable(pageName + QStringLiteral(" is not on top; on top: ") + topRouteName()), wait);
    look(shotName.isEmpty() ? pageName : shotName);
}

void Journey::openFromDrawer(const QString &itemName, const QString &pageName)
{
    // A resized window builds its side panel anew; a narrow one shows the drawer behind a button.
    const QString menu = QStringLiteral("admin-drawer-button");
    // Either will do: the item if the panel is already open, or the button that opens it.
    QTRY_VERIFY2_WITH_TIMEOUT(shown<QAbstractButton>(itemName) || shown<QAbstractButton>(menu), qPrintable(itemName), wait);
    if (!shown<QAbstractButton>(itemName)) {
        QTest::mouseClick(shown<QAbstractButton>(menu), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(shown<QAbstractButton>(itemName), qPrintable(itemName), wait);
    }
    // Has to come after the drawer has opened and right before the click on the item: a click
    // within the guard's time would be ignored and the wait for the page would run out.
    JOURNEY_STEP(waitForNavigationGuard());
    QTest::mouseClick(shown<QAbstractButton>(itemName), Qt::LeftButton);
    waitForPage(pageName);
}

void Journey::back(const QString &pageName)
{
    QWidget *top = topRoute();
    QVERIFY2(top, "no page is open");
    AppBackButton *backButton = nullptr;
    // Searches the whole top route without stopping at the first match, so of several usable back
    // buttons the last in child order is clicked.
    for (AppBackButton *candidate : top->findChildren<AppBackButton *>()) {
        if (candidate->isVisible() && candidate->isEnabled())
            backButton = candidate;
    }
    QVERIFY2(backButton, qPrintable(QStringLiteral("the page offers no way back: ") + topRouteName()));
    JOURNEY_STEP(clickButton(backButton));
    waitForPage(pageName);
}

void Journey::click(const QString &objectName)
{
    // Polls for enabled as well as present, because a button may stay disabled until data has
    // loaded or a form is complete. The button is looked up again for the click, not kept from an
    // earlier poll.
    const auto ready = [&] {
        QAbstractButton *button = shown<QAbstractButton>(objectName);
        return button && button->isEnabled();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(ready(), qPrintable(objectName + QStringLiteral(" is not there and enabled; on top: ") + topRouteName()),
                              wait);
    clickButton(shown<QAbstractButton>(objectName));
}

void Journey::waitForNavigationGuard()
{
    // The console ignores a move to another page within half a second of the last one, as a
    // double click's second half; a user looks at a page before clicking on.
    QTRY_VERIFY_WITH_TIMEOUT(!AppNav::isBusy(), wait);
}

void Journey::clickButton(QAbstractButton *button)
{
    JOURNEY_STEP(waitForNavigationGuard());
    QVERIFY(button);
    // Asked again although click() and clickText() have just checked: waiting for the guard ran
    // the event loop, which may have disabled the button, and a click on a disabled button would
    // go unnoticed.
    QVERIFY2(button->isEnabled(), qPrintable(visibleText(button) + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

void Journey::clickText(const QString &text, const QWidget *parent)
{
    const auto ready = [&] {
        QAbstractButton *button = buttonWithText(text, parent);
        return button && button->isEnabled();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(ready(), qPrintable(u'"' + text + QStringLiteral("\" is not there and enabled; on top: ") + topRouteName()),
                              wait);
    clickButton(buttonWithText(text, parent));
}

void Journey::type(const QString &objectName, const QString &text)
{
    QTRY_VERIFY2_WITH_TIMEOUT(shown(objectName), qPrintable(objectName), wait);
    QWidget *field = shown(objectName);
    // The old content is selected and deleted and the new one typed key by key, so validators,
    // input masks and the textEdited signal act as they do for a user; setText() would pass some
    // of them by. An empty text just clears the field. The comparison at the end catches
    // characters the field refused or changed. The other kinds of field below follow the same
    // steps.
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setFocus();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
        QCOMPARE(line->text(), text);
    } else if (auto *box = qobject_cast<QPlainTextEdit *>(field)) {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
        QCOMPARE(box->toPlainText(), text);
    } else if (auto *rich = qobject_cast<QTextEdit *>(field)) {
        rich->setFocus();
        rich->selectAll();
        QTest::keyClick(rich, Qt::Key_Backspace);
        QTest::keyClicks(rich, text);
        QCOMPARE(rich->toPlainText(), text);
    } else {
        // A composite field: its first line edit takes the text.
        auto *inner = field->findChild<QLineEdit *>();
        QVERIFY2(inner, qPrintable(objectName + QStringLiteral(" takes no text")));
        inner->setFocus();
        inner->selectAll();
        QTest::keyClick(inner, Qt::Key_Backspace);
        QTest::keyClicks(inner, text);
        QCOMPARE(inner->text(), text);
    }
}

void Journey::choose(const QString &objectName, const QString &text)
{
    // Waits for the entry as well as for the box, as the entries may be filled in only after the
    // box appears.
    const auto ready = [&] {
        auto *box = shown<QComboBox>(objectName);
        return box && box->isEnabled() && box->findText(text) >= 0;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(ready(), qPrintable(objectName + QStringLiteral(" does not offer ") + text), wait);
    auto *box = shown<QComboBox>(objectName);
    const int index = box->findText(text);
    box->showPopup();
    QAbstractItemView *list = box->view();
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), wait);
    // The view shows the model from the box's root index and column, so the row number alone does
    // not name the item to click.
    const QModelIndex item = box->model()->index(index, box->modelColumn(), box->rootModelIndex());
    // An entry scrolled out of view has its rectangle outside the viewport, and the click would
    // miss it.
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    // The choice is read only after the list has closed, when the box has taken it over.
    QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), wait);
    QCOMPARE(box->currentText(), text);
}

void Journey::waitForToast(const QString &message)
{
    // The text must match exactly and the toast must still be on screen, so call this soon after
    // the action that raises it.
    const auto shownNow = [&] {
        const auto *toast = shown<AppToastView>(QStringLiteral("app-toast"));
        return toast && toast->message() == message;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(shownNow(), qPrintable(message + QStringLiteral(" / shown: ") + lastToast()), wait);
}

QString Journey::lastToast() const
{
    // Empty when no toast is showing at the moment, even if one was there before.
    const auto *toast = shown<AppToastView>(QStringLiteral("app-toast"));
    return toast ? toast->message() : QString();
}

void Journey::waitForDialog(const QString &objectName)
{
    // A dialog still moving would be clicked in the wrong place and photographed half open, so the
    // transition has to end too.
    QTRY_VERIFY2_WITH_TIMEOUT(shown(objectName) && !transitionRunning(),
                              qPrintable(objectName + QStringLiteral(" did not open; on top: ") + topRouteName()), wait);
    // A dialog lays itself out once shown.
    QTest::qWait(50);
    look(objectName);
}

void Journey::waitUntilGone(const QString &objectName)
{
    QTRY_VERIFY2_WITH_TIMEOUT(!shown(objectName), qPrintable(objectName + QStringLiteral(" is still there")), wait);
}

void Journey::closePrompts()
{
    // Orders can queue up, and closing one prompt may bring up the next. The limit of 20 keeps a
    // steady stream of orders from holding the journey forever.
    for (int i = 0; i < 20; ++i) {
        QWidget *prompt = shown(QStringLiteral("incoming-order-dialog"));
        if (!prompt)
            return;
        auto *close = prompt->findChild<QAbstractButton *>(QStringLiteral("incoming-order-close"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!close || !close->isVisible(), wait);
        // Gives the next waiting prompt time to open; without the pause the loop could find none
        // and return too early.
        QTest::qWait(100);
    }
}

void Journey::look(const QString &shotName)
{
    // Comes before the early return below, so faults are checked even when no pictures are wanted.
    // Pictures are taken only if KORVELIN_SHOTS names a folder, and go into a subfolder for this
    // journey.
    checkFaults(shotName);
    const QByteArray folder = qgetenv("KORVELIN_SHOTS");
    if (folder.isEmpty() || !m_window)
        return;
    // As the user sees it: what was laid out once the events already queued ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString path = QDir(QString::fromLocal8Bit(folder)).filePath(m_name);
    QDir().mkpath(path);
    QString file = shotName;
    // Each run of characters unfit for a file name becomes a single dash: "orders / new" turns
    // into "orders-new".
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("-"));
    // The counter is padded to three digits so that the files sort in the order they were taken:
    // shot 7 of "orders" is saved as 007-orders.png.
    m_window->grab().save(QStringLiteral("%1/%2-%3.png").arg(path).arg(++m_shots, 3, 10, QLatin1Char('0')).arg(file), "PNG");
}

QRect Journey::bannerRect() const
{
    if (!m_window)
        return {};
    for (const NewOrderStickyNotice *notice : m_window->findChildren<NewOrderStickyNotice *>()) {
        // The footprint is in the coordinates of the notice's parent, so it is mapped from there
        // to the window's, where shownPart() gives its rectangles too. An empty result means that
        // no notice is showing.
        const QRect footprint = notice->footprint();
        if (notice->isVisible() && !footprint.isEmpty() && notice->parentWidget())
            return QRect(notice->parentWidget()->mapTo(m_window.get(), footprint.topLeft()), footprint.size());
    }
    return {};
}

QRect Journey::keptNoticePlace() const
{
    if (!m_window)
        return {};
    for (const NewOrderStickyNotice *notice : m_window->findChildren<NewOrderStickyNotice *>()) {
        // Unlike bannerRect() this does not ask whether the notice is visible: the place counts
        // while it is empty.
        const QRect slot = notice->slot();
        if (!slot.isEmpty() && notice->parentWidget())
            return QRect(notice->parentWidget()->mapTo(m_window.get(), slot.topLeft()), slot.size());
    }
    return {};
}

namespace {

// Lays the window out as the user sees it once the events already queued ran.
void settleLayouts()
{
    // One layout pass can ask for another, as when a child's new size hint reaches its parent, so
    // a single round may leave nested layouts unfinished.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

} // namespace

QStringList Journey::controlsUnderBanner() const
{
    settleLayouts();
    // The kept place, not only the card shown now: a control there is covered as soon as an
    // order arrives, whenever that is.
    const QRect banner = keptNoticePlace();
    const QWidget *top = topRoute();
    if (banner.isEmpty() || !top)
        return {};
    QStringList covered;
    for (const QWidget *widget : top->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->isEnabled() || !isControl(widget))
            continue;
        // Both rectangles are in window coordinates. A control scrolled out of view has a null
        // part and so is never reported as covered.
        const QRect part = shownPart(widget);
        if (part.intersects(banner))
            covered.append(QStringLiteral("the new-order notice covers %1 on %2").arg(describe(widget), topRouteName()));
    }
    return covered;
}

QHash<const QWidget *, QRect> Journey::controlPlaces(bool pageOnly) const
{
    settleLayouts();
    QHash<const QWidget *, QRect> places;
    const QWidget *top = topRoute();
    // With pageOnly the topmost page is measured even if a dialog stands over it, so the places
    // before and after a dialog opens can be compared.
    if (pageOnly) {
        const AppNavigator *navigator = rootNavigatorKey().currentState();
        const AppRoute *page = navigator ? navigator->currentPageRoute() : nullptr;
        top = page ? page->widget() : nullptr;
    }
    if (!top)
        return places;
    for (const QWidget *widget : top->findChildren<QWidget *>()) {
        if (widget->isVisible() && widget->isEnabled() && isControl(widget))
            places.insert(widget, shownPart(widget));
    }
    return places;
}

bool Journey::controlsAtRest(QHash<const QWidget *, QRect> *places, bool pageOnly) const
{
    // Measures twice, 300 ms apart, and calls the page at rest if both the set of controls and
    // their places are the same and no transition is running. The second measurement is handed out
    // even when the answer is false, so use it only after true.
    const QHash<const QWidget *, QRect> before = controlPlaces(pageOnly);
    QTest::qWait(300);
    *places = controlPlaces(pageOnly);
    return !transitionRunning() && *places == before;
}

void Journey::controlsStayAt(const QHash<const QWidget *, QRect> &before, const QString &when, bool pageOnly)
{
    const QHash<const QWidget *, QRect> now = controlPlaces(pageOnly);
    QStringList moved;
    // Counts the controls found both times. At least half must be: of 10 controls 5 are enough (5
    // * 2 >= 10) and 4 are not; of 7 it takes 4. Doubling avoids the rounding that halving an odd
    // number would bring. An empty starting set passes.
    int matched = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto found = now.constFind(it.key());
        // A control that is gone, hidden or disabled has not moved; it only lowers the count. Its
        // pointer may belong to a deleted widget, so describe() is called only for keys found
        // again just now.
        if (found == now.cend())
            continue;
        ++matched;
        if (found.value() != it.value()) {
            const QRect &a = it.value();
            const QRect &b = found.value();
            moved.append(QStringLiteral("%1 moved from %2,%3 %4x%5 to %6,%7 %8x%9")
                             .arg(describe(it.key()))
                             .arg(a.x())
                             .arg(a.y())
                             .arg(a.width())
                             .arg(a.height())
                             .arg(b.x())
                             .arg(b.y())
                             .arg(b.width())
                             .arg(b.height()));
        }
    }
    // A page that another route now covers, or that rebuilt itself, compares next to nothing.
    QVERIFY2(matched * 2 >= before.size(),
             qPrintable(QStringLiteral("%1 on %2: only %3 of %4 controls are still there to compare")
                            .arg(when, topRouteName())
                            .arg(matched)
                            .arg(before.size())));
    QVERIFY2(moved.isEmpty(), qPrintable(when + QStringLiteral(" on ") + topRouteName() + QStringLiteral(": ") + moved.join(QStringLiteral("\n  "))));
}

void Journey::bannerCoversNoControl()
{
    // Checks the notice alone and leaves the collected messages for the next checkFaults().
    const QStringList covered = controlsUnderBanner();
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("\n  "))));
}

void Journey::checkFaults(const QString &where)
{
    // Taking the messages empties the list, so a fault is blamed on the first check after it.
    // controlsUnderBanner() runs events after that, and warnings raised there wait for the next
    // check.
    QStringList faults = takeFaults();
    faults.append(controlsUnderBanner());
    if (m_window) {
        for (const QLabel *label : m_window->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().trimmed().isEmpty())
                continue;
            // QFontInfo tells the size of the font actually used, in pixels, even where the font
            // was set in points or replaced by another. 9 passes, 8 is reported.
            const int pixels = QFontInfo(label->font()).pixelSize();
            if (pixels < 9) {
                faults.append(QStringLiteral("text \"%1\" (%2) is %3 px")
                                  .arg(label->text().left(40), label->objectName())
                                  .arg(pixels));
            }
        }
    }
    // A warning repeated on each repaint would otherwise fill the report with the same line.
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(where + QStringLiteral(": ") + faults.join(QStringLiteral("\n  "))));
}

QList<bj::object> Journey::requests() const
{
    // Blocks until the answer is in. A status other than 200 gives an empty list, which looks the
    // same as a log without requests.
    const HttpResponse answer = runTask(ApiHandler().get(QUrl(m_baseUrl + QStringLiteral("/__demo/requests")), HttpHeaders()));
    if (answer.statusCode != 200)
        return {};
    const std::optional<bj::value> parsed = parseJson(answer.bodyBytes);
    QList<bj::object> out;
    // The array lives inside the parsed value, which therefore has to stay in scope for the loop;
    // the list gets copies. Entries that are not objects are left out.
    if (const bj::array *entries = jsonread::asArray(parsed ? jsonread::field(&*parsed, "requests") : nullptr)) {
        for (const bj::value &entry : *entries) {
            if (entry.is_object())
                out.append(entry.get_object());
        }
    }
    return out;
}

void Journey::clearRequests() const
{
    // Call it before the action under test, so that requests() and succeeded() tell about that
    // action and not about earlier ones. The answer's status is not looked at.
    runTask(ApiHandler().request(QStringLiteral("DELETE"), QUrl(m_baseUrl + QStringLiteral("/__demo/requests")), HttpHeaders()));
}

QList<bj::object> Journey::succeeded(const QString &method, const QString &pathPattern) const
{
    // The pattern must match the whole path: "/orders/\d+" finds /orders/12 but not
    // /orders/12/items. A status of 200 or 204 counts as success; 302 or 404 does not.
    const QRegularExpression path(QRegularExpression::anchoredPattern(pathPattern));
    QList<bj::object> out;
    for (const bj::object &entry : requests()) {
        if (textAt(entry, "method") == method && path.match(textAt(entry, "path")).hasMatch()
            && entry.at("status").to_number<qint64>() < 300)
            out.append(entry);
    }
    return out;
}

QString Journey::accessToken() const
{
    // An empty string stands for no token.
    return AdminSession::instance().accessToken().value_or(QString());
}

QStringList Journey::sessionKeysLeft() const
{
    // A key counts as left if either store still has it, so an empty list means that both have let
    // go of the whole session. Needs a start() before it, which creates the stores.
    QStringList left;
    const QHash<QString, QString> secrets = g_journeySecrets->values();
    for (const QString &key : AdminSession::sessionKeys()) {
        if (secrets.contains(key) || runTask(g_journeyPreferences->containsKey(key)))
            left.append(key);
    }
    return left;
}

SqlitePreferencesStore &Journey::preferences()
{
    // The stores are created by the first start(); before that there is nothing to refer to. The
    // fakes below are there from program load.
    return *g_journeyPreferences;
}

MemorySecureStore &Journey::secrets()
{
    return *g_journeySecrets;
}

FakeFilePicker &Journey::filePicker()
{
    return *g_journeyFilePicker;
}

FakeSavePanel &Journey::savePanel()
{
    return *g_journeySavePanel;
}

FakePrintBackend &Journey::printers()
{
    return *g_journeyPrinters;
}

FakeUrlLauncher &Journey::launcher()
{
    return *g_journeyLauncher;
}

QString Journey::textAt(const bj::object &object, std::string_view key)
{
    // The lookup works on a value, not an object, so the object is copied into one. The copy has
    // to live until the text has been taken out, as field() points into it.
    const bj::value holder(object);
    return jsonread::text(jsonread::field(&holder, key));
}
