/*
 * Runs the update check against two local fake servers and drives the resulting dialog offscreen.
 * setRunningBuild() tells the shared UpdateService which build is running and supplies its
 * manifest address, https client, download folder and quit action; check() then starts a check and
 * returns the dialog, found by object name below the frame's window. init() swaps process-wide
 * singletons for fakes before a test, and cleanup() closes a leftover dialog, waits for the check
 * to end and takes the fakes out again. Tests of the dialog alone fill an AdminAppVersionInfo and
 * go through openDialog() instead.
 */
#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "update_fixture.h"

#include "frame/frame_fixture.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/url_launcher.h"
#include "theme/app_theme.h"
#include "services/admin_session.h"
#include "services/update_service.h"
#include "api/api_handler.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/update_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The two paths live on different servers: this one on m_api, the manifest on m_tls.
const QByteArray kVersionPath = "/api/v1/app-versions/admin";
const QByteArray kManifestPath = "/admin/macos/update.json";

// Records the address and reports success, so a test sees what would have been opened without
// starting a browser.
class RecordingUrlLauncher : public UrlLauncher
{
public:
    QList<QUrl> opened;
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        co_return true;
    }
};

// Searches the whole tree below root by object name. Null for a null root or an absent widget,
// which lets tests assert that a button does not exist.
template<class T>
T *child(QWidget *root, const char *name)
{
    return root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// The check end to end (back end answer, HTTPS manifest, flags) and the dialog's states,
// rendered offscreen over a real navigator.
class UpdateCheckTest : public QObject
{
    Q_OBJECT

    FakeBackend m_api;
    // The https server: it serves the manifest, the redirect target and the installer file.
    FakeBackend m_tls;
    MemoryPreferencesStore m_prefs;
    MemorySecureStore m_secrets;
    RecordingUrlLauncher m_launcher;
    std::unique_ptr<FrameFixture> m_frame;
    // Lives as long as the test object and is not emptied between tests. downloadThroughDialog()
    // compares its full content, so a test that leaves files here would break it.
    QTemporaryDir m_updates;
    // Raised by the quit callback in place of ending the process.
    int m_quits = 0;

    UpdateService &service() { return UpdateService::instance(); }

    // Call it inside the test, since init() resets the service beforehand. m_tls must already be
    // running because the manifest address is taken from it here.
    void setRunningBuild(const QString &version, const QString &build)
    {
        service().setTestEnvironment({.version = version,
                                      .buildNumber = build,
                                      .manifestUrl = m_tls.url(kManifestPath).toString(),
                                      .clientFactory = testCaClientFactory(m_tls),
                                      .updateFolder = m_updates.path(),
                                      .quit = [this] { ++m_quits; }});
    }

    // Needs m_frame, so it is usable only between init() and the frame's reset in cleanup().
    UpdateDialog *dialog() const { return child<UpdateDialog>(m_frame->window.get(), "update-dialog"); }

    // Starts a check and waits until it shows a dialog or ends.
    UpdateDialog *check(bool force)
    {
        // Not awaited: the check can still be in progress while its dialog is open, so the loop
        // below accepts either the dialog or the end of the check as settled.
        runDetached(service().checkForUpdate(force), "update check");
        bool settled = false;
        // At most 500 rounds of 10 ms, about 5 seconds. The state is tested before waiting, so a
        // check that has already ended costs no delay.
        for (int i = 0; i < 500 && !settled; ++i) {
            settled = dialog() || !service().isCheckInProgress();
            if (!settled)
                QTest::qWait(10);
        }
        return dialog();
    }

    // Shows a dialog without any check behind it. If open() refuses, the dialog is deleted here
    // and the caller gets null; after a successful open the caller must not delete it, just close
    // it.
    UpdateDialog *openDialog(bool forced, AdminAppVersionInfo info)
    {
        auto *d = new UpdateDialog(forced, std::move(info));
        if (!d->open(m_frame->navigator)) {
            delete d;
            return nullptr;
        }
        return d;
    }

private Q_SLOTS:
    // The servers start once and keep their addresses for the whole run; init() clears just their
    // routes and request logs. If either fails to start, Qt Test runs none of the test functions.
    void initTestCase()
    {
        QVERIFY(m_api.start());
        QVERIFY(m_tls.startTls());
    }

    // Qt Test calls this before every test function and every data row, so request counts start at
    // zero for each row.
    void init()
    {
        m_api.clearRoutes();
        m_api.clearRequests();
        m_tls.clearRoutes();
        m_tls.clearRequests();
        m_quits = 0;
        ApiHandler::setBaseUrlForTesting(m_api.baseUrl());
        // decidesDialog() expects this id in the X-TenantID header.
        ApiHandler::setDefaultTenantIdForTesting(QStringLiteral("t-default"));
        // The memory stores are installed before the session is reset, and cleanup() resets the
        // session before removing them, so both resets run with the fakes in place.
        PreferencesStore::setInstance(&m_prefs);
        SecureStore::setInstance(&m_secrets);
        AdminSession::instance().resetForTesting();
        UrlLauncher::setInstance(&m_launcher);
        m_launcher.opened.clear();
        // Resetting first leaves the presenter set on the next line untouched.
        service().resetForTesting();
        service().setPresenter(&UpdateDialog::present); // the shell's part
        m_frame = std::make_unique<FrameFixture>(QSize(1100, 700));
        applyAppTheme(buildAppTheme()); // the dialog is looked at in its real colours
        // A plain page as the bottom route. Dialogs go on top of it, so one remaining route means
        // that they have all gone.
        m_frame->navigator->push(new QWidget);
        rootNavigatorKey().attach(m_frame->navigator);
    }

    void cleanup()
    {
        // A test that failed halfway can leave its dialog open. Closing it lets the check behind
        // it finish, which the next line waits for before navigator and window are destroyed.
        if (UpdateDialog *d = dialog())
            d->done(0);
        QTRY_VERIFY(!service().isCheckInProgress());
        // Detached before the frame goes, so the global key never points at a deleted navigator.
        rootNavigatorKey().attach(nullptr);
        m_frame.reset();
        service().resetForTesting();
        UrlLauncher::setInstance(nullptr);
        AdminSession::instance().resetForTesting();
        SecureStore::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    }

    // A running build below the minimum gives a forced dialog; one that meets the minimum but is
    // below the latest version gives an optional one, unless a force flag is set.
    void decidesDialog_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QByteArray>("endpoint"); // empty: 500
        QTest::addColumn<QByteArray>("manifest"); // empty: 404; "redirect": a 302 to a valid manifest
        QTest::addColumn<QString>("expected");    // none, optional, forced
        // Parts compare as numbers: 9 is below 10, so 1.2.9 is too old, although as text "1.2.9"
        // would sort after "1.2.10".
        QTest::newRow("below minimum") << "1.2.9"
                                       << "9" << QByteArray("{\"minimumVersion\":\"1.2.10\"}")
                                       << QByteArray() << "forced";
        QTest::newRow("above minimum") << "1.2.10"
                                       << "9" << QByteArray("{\"minimumVersion\":\"1.2.9\"}")
                                       << QByteArray() << "none";
        // 1.2.0 meets the minimum 1.0.0 but is below 1.3.0, so the offer is optional. The next row
        // has the same versions and becomes forced through "mandatory":"yes".
        QTest::newRow("latest newer") << "1.2.0"
                                      << "9" << QByteArray("{\"minimumVersion\":\"1.0.0\"}")
                                      << QByteArray("{\"macos\":{\"latestVersion\":\"1.3.0\"}}") << "optional";
        QTest::newRow("latest newer, forced by the rule")
            << "1.2.0"
            << "9" << QByteArray("{\"minimumVersion\":\"1.0.0\"}")
            << QByteArray("{\"latestVersion\":\"1.3.0\",\"mandatory\":\"yes\"}") << "forced";
        QTest::newRow("equal after trailing zeros") << "1.3"
                                                    << "9" << QByteArray("{\"minimumVersion\":null}")
                                                    << QByteArray("{\"latestVersion\":\"1.3.0\"}") << "none";
        // A minimum made of digits alone is held against the build number: 57 is below 58, and
        // version 1.0.0 plays no part.
        QTest::newRow("build number minimum") << "1.0.0"
                                              << "57" << QByteArray("{\"minimumVersion\":\"58\"}")
                                              << QByteArray() << "forced";
        QTest::newRow("endpoint down, manifest minimum")
            << "1.0.0"
            << "9" << QByteArray() << QByteArray("{\"minimumVersion\":\"2.0.0\"}") << "forced";
        // The redirect target demands 9.0.0, so following it would turn "none" into "forced".
        QTest::newRow("redirected manifest ignored") << "1.0.0"
                                                     << "9" << QByteArray("{\"minimumVersion\":\"\"}")
                                                     << QByteArray("redirect") << "none";
    }
    void decidesDialog()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QByteArray, endpoint);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, expected);
        setRunningBuild(version, build);
        // The endpoint always gets a route, while an empty manifest gets none below and so is
        // answered with 404.
        m_api.on("GET", kVersionPath,
                 endpoint.isEmpty() ? FakeBackend::json(500, "{\"message\":\"down\"}") : FakeBackend::json(200, endpoint));
        if (manifest == "redirect") {
            m_tls.on("GET", kManifestPath, FakeBackend::redirect(302, "/other.json"));
            m_tls.on("GET", "/other.json", FakeBackend::json(200, "{\"minimumVersion\":\"9.0.0\"}"));
        } else if (!manifest.isEmpty()) {
            m_tls.on("GET", kManifestPath, FakeBackend::json(200, manifest));
        }

        UpdateDialog *shown = check(false);
        // No dialog at all maps to "none", so one comparison covers all three outcomes.
        QCOMPARE(shown ? (shown->isForced() ? "forced" : "optional") : "none", expected);
        // Exactly one request, also in the row where the endpoint answers 500: a failure is not
        // retried within a check.
        QCOMPARE(m_api.count("GET", kVersionPath), 1);
        QCOMPARE(m_api.requests().first().header("X-TenantID"), QByteArray("t-default"));
        QCOMPARE(m_tls.requests().first().header("accept"), QByteArray("application/json"));
        QCOMPARE(m_tls.count("GET", "/other.json"), 0);
        // Holds for the row with the endpoint down as well, because the manifest's rule is enough
        // for a completed check.
        QVERIFY(service().hasCheckedOnce());
    }

    // Overlapping calls collapse; forced calls re-check; a failed check leaves the next
    // unforced call free to try again.
    void flagsCollapseAndRetry()
    {
        setRunningBuild(QStringLiteral("1.0.0"), QStringLiteral("1"));
        // The minimum equals the running 1.0.0, which is not below it, so no dialog is due.
        m_api.on("GET", kVersionPath, FakeBackend::json(200, "{\"minimumVersion\":\"1.0.0\"}"));
        QCOMPARE(check(false), nullptr);
        // The second unforced call must send nothing: the count stays at 1 until the forced call
        // raises it to 2.
        QCOMPARE(check(false), nullptr);
        QCOMPARE(m_api.count("GET", kVersionPath), 1);
        QCOMPARE(check(true), nullptr);
        QCOMPARE(m_api.count("GET", kVersionPath), 2);

        // Registering the route again changes its answer: 1.1.0 is above the running 1.0.0, so
        // this third request brings up a dialog.
        m_api.on("GET", kVersionPath, FakeBackend::json(200, "{\"minimumVersion\":\"1.1.0\"}"));
        UpdateDialog *shown = check(true);
        QVERIFY(shown);
        QVERIFY(service().isDialogOpen());
        // Awaited this time, so it has to return while the dialog is still open. The count of 3
        // shows that even a forced call sends no request then.
        runTaskVoid(service().checkForUpdate(true));
        QCOMPARE(m_api.count("GET", kVersionPath), 3);
        shown->done(0);
        QTRY_VERIFY(!service().isCheckInProgress());
        QVERIFY(!service().isDialogOpen());

        // With both sources at 503 the check fails. This is request 4, and the unforced call after
        // it is request 5.
        m_api.on("GET", kVersionPath, FakeBackend::json(503, "{}"));
        m_tls.on("GET", kManifestPath, FakeBackend::json(503, "{}"));
        QCOMPARE(check(true), nullptr);
        // Earlier checks had succeeded, so a failed one must clear the flag; otherwise the next
        // unforced call would be skipped.
        QVERIFY(!service().hasCheckedOnce());
        QCOMPARE(check(false), nullptr);
        QCOMPARE(m_api.count("GET", kVersionPath), 5);
        QCOMPARE(m_frame->navigator->routes().size(), 1);

        // No navigator mounted: nothing is shown and the check ends.
        rootNavigatorKey().attach(nullptr);
        m_api.on("GET", kVersionPath, FakeBackend::json(200, "{\"minimumVersion\":\"1.1.0\"}"));
        QCOMPARE(check(true), nullptr);
        QVERIFY(!service().isDialogOpen());
    }

    // Tries both ways out, Escape and the navigator's back step, and expects the dialog to survive
    // each.
    void forcedDialogCannotBeDismissed()
    {
        AdminAppVersionInfo info;
        info.minimumVersion = QStringLiteral("2.0.0");
        info.latestVersion = QStringLiteral("2.1.0");
        info.downloadUrl = QStringLiteral("https://updates.example/a.dmg");
        // No assertion reads these notes; how the six lines are laid out shows in the screenshot
        // alone.
        info.releaseNotes = QStringLiteral("Faster order board.\nPrinter fixes.\nOne\nTwo\nThree\nSix lines, cut.");
        UpdateDialog *d = openDialog(true, info);
        QVERIFY(d);
        QCOMPARE(child<QLabel>(d, "update-dialog-title")->text(), QStringLiteral("Update Required"));
        QCOMPARE(child<AppOutlinedButton>(d, "update-dialog-later"), nullptr);
        QCOMPARE(child<QLabel>(d, "update-version-pill")->text(), QStringLiteral("Latest version 2.1.0"));
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(!m_frame->navigator->maybePop());
        QVERIFY(d->isOpen());
        auto *main = child<AppElevatedButton>(d, "update-dialog-main");
        QCOMPARE(main->text(), QStringLiteral("Download Update"));
        QVERIFY(main->isEnabled());
        QVERIFY(!saveScreenshot(m_frame->window.get(), QStringLiteral("update_dialog_forced")).isEmpty());
        // Closing from code still works on a forced dialog; the block applies to the user's ways
        // out.
        d->done(0);
    }

    void optionalDialogStates()
    {
        AdminAppVersionInfo none;
        none.latestVersion = QStringLiteral("1.3.0");
        // Held in a QPointer because a closed dialog may be deleted at any later turn of the event
        // loop. The waits below therefore accept either null or finished.
        QPointer<UpdateDialog> d = openDialog(false, none);
        QCOMPARE(child<QLabel>(d, "update-dialog-title")->text(), QStringLiteral("Update Available"));
        QCOMPARE(child<QLabel>(d, "update-link-missing")->text(), QStringLiteral("macOS update link is not configured yet."));
        QCOMPARE(child<AppElevatedButton>(d, "update-dialog-main")->text(), QStringLiteral("Open Update Page"));
        // With neither a download nor a page address the main button stays visible but disabled.
        QVERIFY(!child<AppElevatedButton>(d, "update-dialog-main")->isEnabled());
        QVERIFY(!saveScreenshot(m_frame->window.get(), QStringLiteral("update_dialog_unconfigured")).isEmpty());
        QTest::keyClick(d, Qt::Key_Escape);
        QTRY_VERIFY(!d || d->isFinished());

        AdminAppVersionInfo page;
        page.latestVersion = QStringLiteral("1.3.0");
        // The surrounding spaces are deliberate: the launcher must receive the trimmed address.
        page.websiteUrl = QStringLiteral(" https://korvelin.example/update ");
        QPointer<UpdateDialog> p = openDialog(false, page);
        auto *main = child<AppElevatedButton>(p, "update-dialog-main");
        QCOMPARE(main->text(), QStringLiteral("Open Update Page"));
        main->click();
        QTRY_COMPARE(m_launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://korvelin.example/update"))});
        // isDownloading() also covers opening a page, so wait until it is over before checking
        // that the dialog stayed open without an error.
        QTRY_VERIFY(!p->isDownloading());
        QVERIFY(p->isOpen());
        QVERIFY(!p->installerOpened());
        QCOMPARE(p->errorText(), std::nullopt);
        child<AppOutlinedButton>(p, "update-dialog-later")->click();
        QTRY_VERIFY(!p || p->isFinished());

        // A page address that is not https is never opened.
        page.websiteUrl = QStringLiteral("http://korvelin.example/update");
        p = openDialog(false, page);
        child<AppElevatedButton>(p, "update-dialog-main")->click();
        QTRY_COMPARE(p->errorText(), std::optional<QString>(QStringLiteral("The macOS update page could not be opened.")));
        // Still the one address from the https case above, so the http page never reached the
        // launcher.
        QCOMPARE(m_launcher.opened.size(), 1);
        p->done(0);
    }

    // Download through the dialog: a cancelled save panel keeps the dialog ready for a retry;
    // an opened installer offers "Quit to Install".
    void downloadThroughDialog()
    {
        setRunningBuild(QStringLiteral("1.0.0"), QStringLiteral("1"));
        FakeBackend::Reply file;
        file.headers = {{"Content-Type", "application/x-apple-diskimage"}};
        file.body = QByteArray(300 * 1024, 'd');
        // The delay keeps the reply pending, so the busy state can be checked right after the
        // click.
        file.delayMs = 50;
        m_tls.on("GET", "/files/Admin.dmg", file);
        // Takes over the engine's messenger until the end of this function, so it has to exist
        // before the first click.
        FakeInstallerRunner runner;
        runner.answer = FakeInstallerRunner::Answer::cancelled;

        AdminAppVersionInfo info;
        info.latestVersion = QStringLiteral("1.1.0");
        info.downloadUrl = m_tls.url("/files/Admin.dmg").toString();
        QPointer<UpdateDialog> d = openDialog(false, info);
        // Both buttons are kept through the whole test: the dialog changes their text and state
        // and does not replace them.
        auto *main = child<AppElevatedButton>(d, "update-dialog-main");
        auto *later = child<AppOutlinedButton>(d, "update-dialog-later");
        main->click();
        QVERIFY(d->isDownloading());
        QVERIFY(!main->isEnabled());
        QVERIFY(!later->isEnabled());
        QCOMPARE(child<QLabel>(d, "update-progress-label")->text(), QStringLiteral("Preparing download..."));
        // Escape closes an idle optional dialog, but not one that is downloading.
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(d->isOpen());
        QTRY_VERIFY(!d->isDownloading());
        QCOMPARE(d->errorText(), std::optional<QString>(QStringLiteral("Update cancelled. No installer was opened.")));
        QCOMPARE(main->text(), QStringLiteral("Download Update"));
        QVERIFY(main->isEnabled());
        // After the cancel neither the file nor its folder is left behind.
        QCOMPARE(filesBelow(m_updates.path()), QStringList());
        QVERIFY(!saveScreenshot(m_frame->window.get(), QStringLiteral("update_dialog_error")).isEmpty());

        runner.answer = FakeInstallerRunner::Answer::opened;
        main->click();
        // The retry downloads afresh, and the runner now reports that the installer opened.
        QTRY_VERIFY(d->installerOpened());
        QCOMPARE(d->progress(), 1.0);
        QCOMPARE(d->errorText(), std::nullopt);
        QCOMPARE(runner.contents.last(), file.body);
        // The file stays on disk once the installer is open. The folder name appears shortened
        // because filesBelow() cuts it.
        QCOMPARE(filesBelow(m_updates.path()), QStringList{QStringLiteral("download-/Admin.dmg")});
        QCOMPARE(main->text(), QStringLiteral("Quit to Install"));
        QCOMPARE(later->text(), QStringLiteral("Close"));
        QVERIFY(child<QLabel>(d, "update-dialog-message")->text().startsWith(QStringLiteral("The installer is open.")));
        QVERIFY(!saveScreenshot(m_frame->window.get(), QStringLiteral("update_dialog_installer_open")).isEmpty());
        // The same button now quits. The callback just counts, so the dialog is still there to be
        // closed with the other button.
        main->click();
        QCOMPARE(m_quits, 1);
        later->click();
        QTRY_VERIFY(!d || d->isFinished());
    }

    void progressText_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("none yet") << 0.0 << "Preparing download...";
        QTest::newRow("42%") << 0.42 << "Downloading 42%";
        // 0.005 is 0.5 percent and rounds up to 1, whereas exactly 0 shows the preparing text. 1.7
        // would be 170 percent and is held at 100.
        QTest::newRow("rounds half up") << 0.005 << "Downloading 1%";
        QTest::newRow("clamped") << 1.7 << "Downloading 100%";
    }
    void progressText()
    {
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(UpdateDialog::progressText(progress), text);
    }
};

KORVELIN_TEST(UpdateCheckTest)

#include "update_check_test.moc"
