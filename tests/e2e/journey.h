#pragma once

#include "support/demo_backend_process.h"

#include "utils/json/json.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

class FakeFilePicker;
class FakePrintBackend;
class FakeSavePanel;
class FakeUrlLauncher;
class MainAppWindow;
class MemorySecureStore;
class SqlitePreferencesStore;

// A step of a journey that failed ends the test function at once; the journey's later steps
// are skipped by the class (see Journey::skipAfterFailure).
#define JOURNEY_STEP(expression)        \
    do {                                \
        expression;                     \
        if (QTest::currentTestFailed()) \
            return;                     \
    } while (false)

// One console as a user meets it: the demo back end as its own program on a free port and the
// program's own window, built as main() builds it, driven only through its widgets. Each step
// looks at what the user sees: a Qt warning that marks a fault (a font sized zero or less, a
// connection to a deleted object, a task that failed behind the user's back) or a visible text
// under 9 px fails the step; every page visited is written as a PNG to
// $KORVELIN_SHOTS/<journey>/ when that variable is set, and the window as it was when a step
// failed always goes to the build's screenshots folder.
//
// Replaced, because CI has no such platform service: the desktop keyring (a memory secure
// store), the sound device, the notification server, the system URL handler, the file and
// save choosers and the printers. The update manifest lives on the internet, so its address is
// left empty.
class Journey
{
public:
    static constexpr int wait = 20000;

    Journey();
    ~Journey();
    Journey(const Journey &) = delete;
    Journey &operator=(const Journey &) = delete;

    // Starts the back end (with `backendArguments` after the journey's own) and the window at
    // `size`. Call from initTestCase and QVERIFY the result.
    bool start(const QString &name, QSize size = QSize(1100, 700), const QStringList &backendArguments = {});
    // Deletes the window and stops the back end; fails the running test when the back end died.
    void stop();
    // For init(): skips every step after one that failed, since each builds on the last.
    void skipAfterFailure();
    // For cleanup(): fails the step on faults seen meanwhile, and on failure keeps the window's
    // picture and the back end's last requests for the log.
    void afterStep();

    QWidget *root() const;
    MainAppWindow *window() const { return m_window.get(); }
    QString baseUrl() const { return m_baseUrl; }
    QString name() const { return m_name; }
    void resize(QSize size);

    // The visible widget of that object name, or null. Pages being replaced linger hidden.
    template<class T = QWidget>
    T *shown(const QString &objectName) const
    {
        return shownIn<T>(root(), objectName);
    }
    template<class T = QWidget>
    static T *shownIn(const QWidget *parent, const QString &objectName)
    {
        if (!parent)
            return nullptr;
        const QList<T *> found = parent->findChildren<T *>(objectName);
        for (T *widget : found) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    // The visible button whose text is `text` (ampersands ignored) inside `parent` (the top
    // route's widget when null), or null. For controls without a name of their own.
    QAbstractButton *buttonWithText(const QString &text, const QWidget *parent = nullptr) const;

    // The widget of the navigator's top route (page or dialog overlay), and its route name.
    QWidget *topRoute() const;
    QString topRouteName() const;
    bool transitionRunning() const;

    // --- Steps. Each fails the running test function on its own.
    void signIn(const QString &user, const QString &password, const QString &homePage);
    void signOut();
    // Waits until that page is on top and still, then checks and pictures it.
    void waitForPage(const QString &pageName, const QString &shotName = {});
    // Opens a drawer destination (the side panel, or the drawer behind the menu button).
    void openFromDrawer(const QString &itemName, const QString &pageName);
    // Leaves the top page by its back button and waits for `pageName` to be on top again.
    void back(const QString &pageName);
    // Waits for an enabled visible control of that name and clicks it.
    void click(const QString &objectName);
    void clickButton(QAbstractButton *button);
    void clickText(const QString &text, const QWidget *parent = nullptr);
    // Replaces a line edit's or text box's text as typed by the user.
    void type(const QString &objectName, const QString &text);
    // Picks the entry shown as `text` in a drop-down, through its pop-up list.
    void choose(const QString &objectName, const QString &text);
    void waitForToast(const QString &message);
    // Waits for a dialog (any visible widget of that name), then checks and pictures it.
    void waitForDialog(const QString &objectName);
    void waitUntilGone(const QString &objectName);
    // New-order prompts that came up meanwhile are closed for later.
    void closePrompts();
    // Checks what the user sees now (see the class comment) and pictures it as `shotName`.
    void look(const QString &shotName);
    // Where the new-order notice settles, in the window's coordinates; empty while it shows
    // nothing.
    QRect bannerRect() const;
    // The place kept free for the new-order notice, in the window's coordinates, whether or not
    // it shows now; empty when the signed-in account never sees the notice.
    QRect keptNoticePlace() const;
    // Fails when the place kept for the new-order notice lies over a control of the top page or
    // dialog that is shown and enabled (a button, a field, anything clickable): one the user
    // could neither see nor reach once the notice comes. Every look checks it too.
    void bannerCoversNoControl();
    // Where each shown, enabled control of the top page or dialog (of the top page alone, dialogs
    // above it skipped, with `pageOnly`) is, in the window's coordinates, once pending layouts ran.
    QHash<const QWidget *, QRect> controlPlaces(bool pageOnly = false) const;
    // True when the controls stand where they stood a moment ago (nothing loads, animates or lays
    // out meanwhile), with their places in `places`; for QTRY.
    bool controlsAtRest(QHash<const QWidget *, QRect> *places, bool pageOnly = false) const;
    // Fails, naming each, when a control of `before` that still shows is somewhere else now.
    void controlsStayAt(const QHash<const QWidget *, QRect> &before, const QString &when, bool pageOnly = false);

    // --- The back end's side.
    QList<bj::object> requests() const;
    void clearRequests() const;
    // The requests with that method whose path matches, answered with a status below 300.
    QList<bj::object> succeeded(const QString &method, const QString &pathPattern) const;
    QString accessToken() const;
    // The session's keys still held by the secure store or the preferences.
    QStringList sessionKeysLeft() const;
    static SqlitePreferencesStore &preferences();
    static MemorySecureStore &secrets();

    // What stands in for the desktop's choosers, printers and URL handler.
    static FakeFilePicker &filePicker();
    static FakeSavePanel &savePanel();
    static FakePrintBackend &printers();
    static FakeUrlLauncher &launcher();

    static QString textAt(const bj::object &object, std::string_view key);
    // The last toast's text, for failure messages.
    QString lastToast() const;

    // Waits out the console's guard against a second page move within half a second.
    void waitForNavigationGuard();

private:
    void checkFaults(const QString &where);
    QStringList controlsUnderBanner() const;

    QString m_name;
    DemoBackendProcess m_backend;
    QString m_baseUrl;
    QTemporaryDir m_dataDir;
    std::unique_ptr<MainAppWindow> m_window;
    int m_shots = 0;
    bool m_stepFailed = false;
};
