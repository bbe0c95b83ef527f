/*
 * Runs the update installer against a local TLS server and looks at what it reports, what it hands
 * over and what it leaves on disk. Tables drive the choice of the file name, whole downloads with
 * scripted answers, and input refused before anything is fetched. Two further tests cover a server
 * that falls silent, timed by a fake clock, and a runner that turns the installer down. The server
 * is shared by all tests and emptied before each row, and the failure tests also expect an empty
 * updates folder.
 */
#include "support/coro_test.h"
#include "support/test_registry.h"
#include "update_fixture.h"

#include "platform/clock.h"
#include "platform/fake_clock.h"
#include "services/macos_update_installer.h"

#include <QScopeGuard>

#include <QTemporaryDir>
#include <QTest>

namespace {

using Reply = FakeBackend::Reply;

Reply installerReply(const QByteArray &body, const QByteArray &type = "application/octet-stream")
{
    // Status and connection behaviour stay at the defaults of Reply; the download cases change
    // them on the returned copy.
    Reply reply;
    reply.headers = {{"Content-Type", type}};
    reply.body = body;
    return reply;
}

// The length 17 is given because the text holds a zero byte, at which a plain C string would end:
// 15 characters, the zero and 0x7f. Repeated 40 times this makes 680 bytes, so a download that
// treats the data as text would show up.
const QByteArray kInstaller = QByteArray("installer bytes\0\x7f", 17).repeated(40);

} // namespace

// The installer download against a real TLS server: redirects, answer checks, naming,
// hand-off to the runner and the clean-up of the download folder.
class InstallerDownloadTest : public QObject
{
    Q_OBJECT

    FakeBackend m_server;

private Q_SLOTS:
    // TLS is needed because the installer refuses plain http addresses.
    void initTestCase() { QVERIFY(m_server.startTls()); }
    void init()
    {
        // Runs before each table row, so a route of one row cannot answer for the next.
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    void installerFileName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // empty: refused
        // The given name wins over the address. It is trimmed, and the extension is accepted in
        // upper case and kept that way.
        QTest::newRow("spaces become one underscore") << " Admin Setup.DMG "
                                                      << "https://h/x"
                                                      << "Admin_Setup.DMG";
        // Without a given name the last part of the path is used, and the query does not belong to
        // it.
        QTest::newRow("from the address path") << ""
                                               << "https://h/builds/app-2.0.pkg?sig=1"
                                               << "app-2.0.pkg";
        // Eight characters are replaced here, each by its own underscore, and the backslash is one
        // of them.
        QTest::newRow("reserved characters") << "a<b>c:d\"e|f?g*h\\i.pkg"
                                             << "https://h/"
                                             << "a_b_c_d_e_f_g_h_i.pkg";
        // The path is split before it is decoded. The last part decodes to ../../evil.dmg, and its
        // slashes then become underscores, so the result is a single file name that cannot lead
        // out of the download folder.
        QTest::newRow("encoded slash stays in the name") << ""
                                                         << "https://h/dir/..%2F..%2Fevil.dmg"
                                                         << ".._.._evil.dmg";
        // The tab gives one underscore. Between b and c stand a space, 0x7f, a line feed and a
        // space, which give four: the control characters are replaced one by one, so the line feed
        // does not merge with the space after it.
        QTest::newRow("control characters and space run") << QString::fromUtf8("a\tb \x7f\n c.dmg") << "https://h/"
                                                          << "a_b____c.dmg";
        // A given name with a wrong ending is refused outright, and the good name in the address
        // does not step in.
        QTest::newRow("zip refused") << "app.zip"
                                     << "https://h/app.dmg"
                                     << "";
        // The path ends in a slash, so it has no last part to take a name from.
        QTest::newRow("no name at all") << ""
                                        << "https://h/builds/"
                                        << "";
        // Only the end of the name counts, not a .dmg in the middle.
        QTest::newRow("dmg only as inner part") << "app.dmg.exe"
                                                << "https://h/"
                                                << "";
    }
    void installerFileName()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        // One body serves both kinds of row. If a name comes back where a refusal is expected,
        // QCOMPARE fails against the empty text; if an exception comes where a name is expected,
        // the check in the handler fails and prints its message.
        try {
            QCOMPARE(MacosUpdateInstaller::installerFileName(fileName, QUrl(url)), expected);
        } catch (const UpdateInstallError &e) {
            QVERIFY2(expected.isEmpty(), qPrintable(e.message()));
            QCOMPARE(e.message(), QStringLiteral("The macOS update must be a .dmg or .pkg installer."));
        }
    }

    void download_data()
    {
        QTest::addColumn<QString>("path"); // of the download address on the TLS server
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("hops");      // redirects before the installer answer
        QTest::addColumn<int>("finalKind"); // 0 installer, 1 html, 2 json, 3 404, 4 short, 5 empty,
                                            // 6 unannounced length, 7 redirect to http, 8 redirect without location
        QTest::addColumn<QString>("error"); // empty: success
        QTest::addColumn<QString>("savedAs");
        const QString ok;
        // The file is saved under the cleaned given name and not under a.dmg from the address.
        QTest::newRow("direct") << "/files/a.dmg"
                                << "Admin Setup.DMG" << 0 << 0 << ok << "Admin_Setup.DMG";
        // The answer comes from /final, but the name is still taken from the address first asked
        // for. Five redirects are the most that are followed, as the next row shows.
        QTest::newRow("five redirects followed") << "/files/a.dmg"
                                                 << "" << 5 << 0 << ok << "a.dmg";
        QTest::newRow("sixth redirect refused")
            << "/files/a.dmg"
            << "" << 6 << 0 << "The update download has invalid redirects."
            << "";
        QTest::newRow("redirect to plain http")
            << "/files/a.dmg"
            << "" << 1 << 7 << "The update download redirected to an insecure URL."
            << "";
        QTest::newRow("redirect without location")
            << "/files/a.dmg"
            << "" << 0 << 8 << "The update download has invalid redirects."
            << "";
        // The content type decides here, although the address ends in .pkg.
        QTest::newRow("web page") << "/files/a.pkg"
                                  << "" << 0 << 1 << "The update URL did not return a macOS installer."
                                  << "";
        QTest::newRow("json") << "/files/a.pkg"
                              << "" << 0 << 2 << "The update URL did not return a macOS installer."
                              << "";
        // The status is looked at after the redirect has been followed, and its text wins although
        // text/plain is no installer type either.
        QTest::newRow("status 404") << "/files/a.pkg"
                                    << "" << 1 << 3 << "Update download failed (HTTP 404)."
                                    << "";
        QTest::newRow("shorter than announced")
            << "/files/a.pkg"
            << "" << 0 << 4 << "The update download is incomplete. Please retry."
            << "";
        // An empty answer counts as an incomplete download and not as an installer of zero bytes.
        QTest::newRow("empty body") << "/files/a.pkg"
                                    << "" << 0 << 5
                                    << "The update download is incomplete. Please retry."
                                    << "";
        QTest::newRow("no announced length") << "/files/b.pkg"
                                             << "" << 0 << 6 << ok << "b.pkg";
    }
    void download()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(int, hops);
        QFETCH(int, finalKind);
        QFETCH(QString, error);
        QFETCH(QString, savedAs);

        // Each hop redirects to the next one; the last leads to /final.
        for (int i = 0; i < hops; ++i) {
            // With three hops the chain is the address, /hop/1, /hop/2, /final. With one hop the
            // address leads straight to /final.
            const QByteArray from = i == 0 ? path.toUtf8() : "/hop/" + QByteArray::number(i);
            const QByteArray to = i + 1 == hops ? QByteArray("/final") : "/hop/" + QByteArray::number(i + 1);
            // Relative and absolute locations alike resolve against the current address.
            const QByteArray location = i % 2 ? m_server.url(to).toEncoded() : to;
            // Even hops use 302 with a bare path, odd ones 307 with a full address, so chains of
            // two or more hops cover both statuses and both forms.
            m_server.on("GET", from, FakeBackend::redirect(i % 2 ? 307 : 302, location));
        }
        // Without hops the address itself gives the final answer.
        const QByteArray finalPath = hops ? QByteArray("/final") : path.toUtf8();
        QByteArray expectedBody = kInstaller;
        switch (finalKind) {
        case 0:
            m_server.on("GET", finalPath, installerReply(kInstaller));
            break;
        case 1:
            // Mixed case and a charset parameter: the type has to be recognized in spite of both.
            m_server.on("GET", finalPath, installerReply("<html></html>", "Text/HTML; charset=utf-8"));
            break;
        case 2:
            m_server.on("GET", finalPath, FakeBackend::json(200, "{}"));
            break;
        case 3:
            // The lambda is called on the spot, just to change the status of a reply inside the
            // argument list.
            m_server.on("GET", finalPath, [] {
                Reply r = installerReply("missing", "text/plain");
                r.status = 404;
                return r;
            }());
            break;
        case 4: {
            Reply r = installerReply(kInstaller);
            // The connection ends before the whole body is out, so fewer bytes arrive than were
            // announced.
            r.closeMidway = true;
            m_server.on("GET", finalPath, r);
            break;
        }
        case 5:
            m_server.on("GET", finalPath, installerReply(QByteArray()));
            break;
        case 6: {
            expectedBody = QByteArray(120, 'x');
            // The chunk framing is written by hand: 78 is hexadecimal for the 120 bytes of
            // expectedBody, and the chunk of size 0 ends the body. The saved file must hold only
            // the 120 bytes, without the framing.
            Reply r = installerReply("78\r\n" + expectedBody + "\r\n0\r\n\r\n");
            r.headers.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
            m_server.on("GET", finalPath, r);
            break;
        }
        case 7: {
            // Same host, port and path as the real final address, so the scheme is the only reason
            // to refuse it.
            QUrl plain = m_server.url(finalPath);
            plain.setScheme(QStringLiteral("http"));
            // The loop has already registered this path as a hop to /final; this reply takes its
            // place.
            m_server.on("GET", path.toUtf8(), FakeBackend::redirect(301, plain.toEncoded()));
            break;
        }
        case 8:
            // A redirect status with no headers, and so without a Location.
            m_server.on("GET", path.toUtf8(), Reply{.status = 302});
            break;
        }

        QTemporaryDir updates;
        QList<QPair<QString, QUrl>> opened;
        QList<QByteArray> openedBytes;
        // Stands in for the hand-over to the system. It reads the file at once, which shows that
        // the file was complete and readable at the moment of the hand-over. The captured lists
        // are locals of this slot and outlive the run below.
        NativeInstallerOpener opener = [&](QString file, QUrl source) -> QCoro::Task<void> {
            QFile f(file);
            openedBytes.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
            opened.append({file, source});
            co_return;
        };
        MacosUpdateInstaller installer(testCaClientFactory(m_server), updates.path(), opener);
        QList<double> progress;
        const QUrl address = m_server.url(path.toUtf8());
        QString failure;
        try {
            // The blanks around the address must be trimmed off before it is parsed. runTaskVoid
            // comes back only when the download has ended, so the lists can be read right after
            // it.
            runTaskVoid(installer.downloadAndOpen(u' ' + address.toString() + u' ', fileName,
                                                  [&progress](double f) { progress.append(f); }));
        } catch (const std::exception &e) {
            // Takes any standard exception, since the table compares only the text; a success
            // leaves the text empty.
            failure = QString::fromUtf8(e.what());
        }
        QCOMPARE(failure, error);
        if (!error.isEmpty()) {
            // A failed download must not reach the opener, and it must leave neither a partial
            // file nor its folder behind.
            QVERIFY(opened.isEmpty());
            QCOMPARE(filesBelow(updates.path()), QStringList());
            return;
        }
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().second, address); // the address before any redirect
        QCOMPARE(QFileInfo(opened.first().first).fileName(), savedAs);
        QCOMPARE(openedBytes.first(), expectedBody);
        // After a success the file stays where it is, in a download folder of its own, even though
        // the opener has returned.
        QCOMPARE(filesBelow(updates.path()), QStringList{QStringLiteral("download-/") + savedAs});
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        // Progress may repeat a value but never goes back, and it ends at exactly 1.0.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        if (finalKind == 6)
            QCOMPARE(progress, QList<double>{1.0}); // nothing announced, nothing reported until done
        // The mask picks two bits, and both must be off: reading by others and execution by the
        // owner. A mode of 0600 passes, while 0644 and 0700 fail.
        QCOMPARE(QFile(opened.first().first).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOwner),
                 QFileDevice::Permissions());
    }

    // Refused before any request: plain http, user information, and a name that is no installer.
    void refusedLocally_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("error");
        // Apart from its scheme this address is in order, so the scheme is what gets it refused.
        QTest::newRow("http") << "http://127.0.0.1:1/a.dmg"
                              << ""
                              << "The macOS update requires a valid HTTPS URL.";
        // A name and password in the address are refused even over https, with the same text as a
        // wrong scheme.
        QTest::newRow("user information") << "https://me:pw@127.0.0.1:1/a.dmg"
                                          << ""
                                          << "The macOS update requires a valid HTTPS URL.";
        QTest::newRow("no host") << "https:///a.dmg"
                                 << ""
                                 << "The macOS update requires a valid HTTPS URL.";
        // The address is valid; the given name alone leads to the refusal.
        QTest::newRow("zip") << "https://127.0.0.1:1/a.dmg"
                             << "app.zip"
                             << "The macOS update must be a .dmg or .pkg installer.";
    }
    void refusedLocally()
    {
        QFETCH(QString, url);
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        QTemporaryDir updates;
        MacosUpdateInstaller installer(testCaClientFactory(m_server), updates.path(),
                                       [](QString, QUrl) -> QCoro::Task<void> { co_return; });
        try {
            // The empty braces pass no progress callback, which the installer has to accept.
            runTaskVoid(installer.downloadAndOpen(url, fileName, {}));
            QFAIL("accepted");
        } catch (const UpdateInstallError &e) {
            QCOMPARE(e.message(), error);
        }
        QCOMPARE(m_server.requests().size(), 0);
        // No download folder is left either, not even an empty one.
        QCOMPARE(filesBelow(updates.path()), QStringList());
    }

    // Each wait of the download is bounded: a silent server ends it after 30 s, leaving no files.
    void silentServerTimesOut()
    {
        FakeBackend::Reply silent;
        // The request is taken but not answered, so only the time limit can end the download.
        silent.stall = true;
        m_server.on("GET", "/files/slow.dmg", silent);
        FakeClock clock;
        // Installed before the download starts, so that its waiting time is measured on this
        // clock.
        Clock::setInstance(&clock);
        // A failed QVERIFY leaves the slot early, and the guard restores the clock on that way
        // too. Locals are destroyed in reverse order, so the instance is cleared before the clock
        // object goes away.
        const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });
        QTemporaryDir updates;
        MacosUpdateInstaller installer(testCaClientFactory(m_server), updates.path(),
                                       [](QString, QUrl) -> QCoro::Task<void> { co_return; });
        bool done = false;
        QString failure;
        // Everything comes in as a parameter and nothing is captured: parameters live in the
        // coroutine frame, while captures would live in the lambda object. The pointers and the
        // reference lead to locals of this slot, which stay alive until the task is done.
        auto run = [](MacosUpdateInstaller &i, QString url, bool *finished, QString *error) -> QCoro::Task<void> {
            try {
                auto downloading = i.downloadAndOpen(url, {}, {});
                co_await std::move(downloading);
            } catch (const std::exception &e) {
                *error = QString::fromUtf8(e.what());
            }
            *finished = true;
        };
        // The coroutine runs up to its first wait and then returns here, so the test can move the
        // clock while the download is pending.
        QCoro::Task<void> task = run(installer, m_server.url("/files/slow.dmg").toString(), &done, &failure);
        // The clock must not move before the request has arrived, otherwise the seconds could pass
        // before the wait for the answer has begun.
        QVERIFY(m_server.waitForRequests(1));
        clock.advance(std::chrono::seconds(29));
        // Gives the event loop real time, so that a limit that fires too early would set done
        // before the next check.
        QTest::qWait(20);
        QVERIFY(!done);
        // The folder is already there while the download waits, but it holds no file yet.
        QCOMPARE(filesBelow(updates.path()), QStringList{QStringLiteral("download-/")});
        // 29 and 1 make the full 30 seconds.
        clock.advance(std::chrono::seconds(1));
        // The timeout reaches the coroutine through the event loop, so the result is polled and
        // not read at once.
        QTRY_VERIFY(done);
        QCOMPARE(failure, QStringLiteral("Update download timed out"));
        QCOMPARE(filesBelow(updates.path()), QStringList());
    }

    // The runner's refusal reaches the caller unchanged and the downloaded file is gone.
    void runnerRefusalCleansUp()
    {
        m_server.on("GET", "/files/a.dmg", installerReply(kInstaller));
        FakeInstallerRunner runner;
        runner.answer = FakeInstallerRunner::Answer::cancelled;
        QTemporaryDir updates;
        // Uses the installer's own opener instead of a lambda, so the whole way to the runner is
        // covered.
        MacosUpdateInstaller installer(testCaClientFactory(m_server), updates.path(),
                                       &MacosUpdateInstaller::openNativeInstaller);
        try {
            runTaskVoid(installer.downloadAndOpen(m_server.url("/files/a.dmg").toString(), {}, {}));
            QFAIL("the refusal was not passed on");
        } catch (const UpdateChannelError &e) {
            // Type, code and message all arrive as the runner gave them; the installer does not
            // wrap them in its own UpdateInstallError.
            QCOMPARE(e.code(), QStringLiteral("update_cancelled"));
            QCOMPARE(e.message(), QStringLiteral("Update cancelled. No installer was opened."));
        }
        // The runner saw the complete file, so the file is deleted after the refusal and not
        // before the hand-over.
        QCOMPARE(runner.contents, QList<QByteArray>{kInstaller});
        QCOMPARE(runner.sourceUrls, QStringList{m_server.url("/files/a.dmg").toString()});
        QCOMPARE(filesBelow(updates.path()), QStringList());

        // The same installer object is used again after a refusal, so a failed run must not block
        // the next. This answer ends in an UpdateInstallError instead of a channel error, and the
        // clean-up is the same.
        runner.answer = FakeInstallerRunner::Answer::notOpened;
        QVERIFY_THROWS_EXCEPTION(UpdateInstallError, runTaskVoid(installer.downloadAndOpen(m_server.url("/files/a.dmg").toString(), {}, {})));
        QCOMPARE(filesBelow(updates.path()), QStringList());
    }
};

KORVELIN_TEST(InstallerDownloadTest)

#include "installer_download_test.moc"
