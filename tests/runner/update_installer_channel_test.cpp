/*
 * Sends installer calls over the updates channel and checks the reply, the request made to the
 * save panel and the saved copy. initTestCase lays out real files, folders and links, some in a
 * download folder under the shared update folder and some outside it. Each data row then picks a
 * path, a source URL and the answers of two fakes, which replace the save dialog and the opener
 * and record what they were given. A row with a proposed name must reach the panel; a row without
 * one must be turned down before it.
 */
#include "support/test_registry.h"

#include "engine/update_folder.h"
#include "runner/main_app_window.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/xattr.h>

namespace {

QWidget *installerRootView(QWidget *parent)
{
    return new QLabel(QStringLiteral("root"), parent);
}

const QString sourceUrl = QStringLiteral("https://updates.korvelin.example/admin/Korvelin-2.1.dmg");
// The length is given because the text holds a zero byte: without it the array would end after the
// 10 characters of "disk image". The 19 bytes repeated 1000 times make 19,000, so a copy that
// stops at a zero byte or is cut short shows up in the comparison.
const QByteArray installerBytes = QByteArray("disk image\0\x01\x02 bytes", 19).repeated(1000);

// Records each request with its window and replies with the answer set beforehand, nullopt meaning
// Cancel.
class FakeSavePanel : public InstallerSavePanel
{
public:
    std::optional<QString> answer;
    QList<Request> requests;
    QList<QWidget *> windows;

    void ask(QWidget *window, const Request &request, Done done) override
    {
        requests << request;
        windows << window;
        // Replies from the event loop, not from inside ask(), as a real dialog would. The callback
        // and the answer are captured by value, so the reply doesn't depend on the panel still
        // existing.
        QTimer::singleShot(0, [done = std::move(done), chosen = answer] { done(chosen); });
    }
};

// Launches nothing: it notes the path and returns the chosen result, so a test can play a failing
// opener.
class FakeOpener : public InstallerOpener
{
public:
    bool answer = true;
    QStringList opened;

    bool open(const QString &path) override
    {
        opened << path;
        return answer;
    }
};

EncodableValue installerTextMap(std::initializer_list<std::pair<QString, EncodableValue>> entries)
{
    EncodableMap map;
    for (const auto &[key, value] : entries)
        map.emplace_back(EncodableValue(key), value);
    return EncodableValue(std::move(map));
}

EncodableValue installerArguments(const QString &path, const QString &url = sourceUrl)
{
    return installerTextMap({{QStringLiteral("path"), path}, {QStringLiteral("sourceUrl"), url}});
}

// A short write counts as failure, so the tests never start from a truncated installer.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as empty, which can't match installerBytes, so a missing copy
// fails the comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// getxattr returns a negative size when the attribute is absent or can't be read, and that becomes
// nullopt; size 0 is an empty value. The value has no terminating zero, so the byte array is built
// from the returned size.
std::optional<QByteArray> originAttribute(const QString &path)
{
    char value[4096];
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url", value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return QByteArray(value, int(size));
}

} // namespace

class UpdateInstallerChannelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void openInstaller_data();
    void openInstaller();

private:
    QString inDownload(const QString &name) const { return QDir(m_download->path()).filePath(name); }
    QString outside(const QString &name) const { return QDir(m_outside.path()).filePath(name); }

    QString m_folder;
    // A pointer because the folder is created under m_folder, which is known only once
    // initTestCase has run. Destroying it removes the folder and its files.
    std::unique_ptr<QTemporaryDir> m_download;
    QTemporaryDir m_outside;
    // Whether the origin attribute can be checked; found out once by initTestCase.
    bool m_attributesSupported = false;
};

// Runs once, before the data function, so the rows can refer to these files. The rows only read
// them, which lets all of them share one set.
void UpdateInstallerChannelTest::initTestCase()
{
    m_folder = sharedUpdateFolderPath();
    // QTemporaryDir replaces the XXXXXX with random characters, so runs sharing the update folder
    // don't collide.
    m_download = std::make_unique<QTemporaryDir>(QDir(m_folder).filePath(QStringLiteral("download-XXXXXX")));
    QVERIFY(m_download->isValid());
    QVERIFY(m_outside.isValid());

    QVERIFY(writeFile(inDownload(QStringLiteral("Korvelin-2.1.dmg")), installerBytes));
    QVERIFY(writeFile(inDownload(QStringLiteral("Korvelin-Upper.DMG")), installerBytes));
    QVERIFY(writeFile(inDownload(QStringLiteral("Korvelin-2.1.pkg")), installerBytes));
    QVERIFY(writeFile(inDownload(QStringLiteral("Korvelin-2.1.zip")), installerBytes));
    // A directory with an installer's extension, to show that the name alone is not enough.
    QVERIFY(QDir(m_download->path()).mkdir(QStringLiteral("folder.dmg")));
    QVERIFY(writeFile(outside(QStringLiteral("outside.dmg")), installerBytes));
    // The two links cross the folder border in opposite directions. via-link.dmg lies outside and
    // leads in, so it is accepted; escape.dmg lies inside and leads out, so it is refused. Only a
    // check on the resolved path gets both right.
    QVERIFY(QFile::link(inDownload(QStringLiteral("Korvelin-2.1.dmg")), outside(QStringLiteral("via-link.dmg"))));
    QVERIFY(QFile::link(outside(QStringLiteral("outside.dmg")), inDownload(QStringLiteral("escape.dmg"))));

    // Some file systems take no user attributes, so one is set on a scratch file to find out. This
    // folder and the save folder are both made in the default temporary location, so the result
    // holds for the saved copies as well.
    const QString probe = outside(QStringLiteral("probe"));
    QVERIFY(writeFile(probe, "x"));
    m_attributesSupported = ::setxattr(QFile::encodeName(probe).constData(), "user.xdg.origin.url", "x", 1, 0) == 0;
    if (!m_attributesSupported)
        qInfo("No user extended attributes here: the origin record is not checked");
}

void UpdateInstallerChannelTest::openInstaller_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<EncodableValue>("arguments");
    QTest::addColumn<bool>("windowGone");
    QTest::addColumn<QString>("panelAnswer"); // a file name in the save folder, "" = Cancel
    QTest::addColumn<bool>("openerAnswer");
    QTest::addColumn<QString>("expected"); // "true", "false", "notImplemented" or an error code
    QTest::addColumn<QString>("proposedName");
    QTest::addColumn<QString>("extension");

    const QString openInstaller = QStringLiteral("openInstaller");
    const QString dmg = inDownload(QStringLiteral("Korvelin-2.1.dmg"));
    const QString badArgs = QStringLiteral("invalid_arguments");
    const QString badPath = QStringLiteral("invalid_installer");
    // For calls refused while the window exists: no panel answer, no proposed name and an opener
    // that would succeed. With the proposed name empty, openInstaller() demands that the panel was
    // not asked.
    auto row = [&](const char *name, const EncodableValue &arguments, const QString &expected) {
        QTest::newRow(name) << openInstaller << arguments << false << QString() << true << expected << QString()
                            << QString();
    };

    // Accepted installers.
    QTest::newRow("saved copy opened") << openInstaller << installerArguments(dmg) << false
                                       << QStringLiteral("Saved.dmg") << true << QStringLiteral("true")
                                       << QStringLiteral("Korvelin-2.1.dmg") << QStringLiteral("dmg");
    QTest::newRow("opener fails") << openInstaller << installerArguments(dmg) << false
                                  << QStringLiteral("Saved.dmg") << false << QStringLiteral("false")
                                  << QStringLiteral("Korvelin-2.1.dmg") << QStringLiteral("dmg");
    // The proposed name keeps its capitals while the allowed extension is lower case:
    // "Korvelin-Upper.DMG" is offered with "dmg".
    QTest::newRow("capital DMG") << openInstaller << installerArguments(inDownload(QStringLiteral("Korvelin-Upper.DMG")))
                                 << false << QStringLiteral("Upper.dmg") << true << QStringLiteral("true")
                                 << QStringLiteral("Korvelin-Upper.DMG") << QStringLiteral("dmg");
    QTest::newRow("package") << openInstaller << installerArguments(inDownload(QStringLiteral("Korvelin-2.1.pkg")))
                             << false << QStringLiteral("Saved.pkg") << true << QStringLiteral("true")
                             << QStringLiteral("Korvelin-2.1.pkg") << QStringLiteral("pkg");
    // The name offered is that of the link's target, Korvelin-2.1.dmg, not via-link.dmg.
    QTest::newRow("symbolic link into the folder")
        << openInstaller << installerArguments(outside(QStringLiteral("via-link.dmg"))) << false
        << QStringLiteral("Saved.dmg") << true << QStringLiteral("true") << QStringLiteral("Korvelin-2.1.dmg")
        << QStringLiteral("dmg");
    QTest::newRow("existing executable replaced")
        << openInstaller << installerArguments(dmg) << false << QStringLiteral("Existing.dmg") << true
        << QStringLiteral("true") << QStringLiteral("Korvelin-2.1.dmg") << QStringLiteral("dmg");
    // The proposed name is set because cancelling happens in the panel, after the checks have
    // passed.
    QTest::newRow("cancelled") << openInstaller << installerArguments(dmg) << false << QString() << true
                               << QStringLiteral("update_cancelled") << QStringLiteral("Korvelin-2.1.dmg")
                               << QStringLiteral("dmg");
    // The folder missing-folder is never created, so writing the copy must fail after a location
    // was chosen.
    QTest::newRow("copy cannot be written")
        << openInstaller << installerArguments(dmg) << false << QStringLiteral("missing-folder/Saved.dmg") << true
        << QStringLiteral("installer_open_failed") << QStringLiteral("Korvelin-2.1.dmg") << QStringLiteral("dmg");

    // Refused before the panel, in the order of the checks.
    row("http URL", installerArguments(dmg, QStringLiteral("http://updates.korvelin.example/a.dmg")), badArgs);
    // The scheme is compared as written: "HTTPS" is refused although URL schemes normally ignore
    // case.
    row("scheme in capitals", installerArguments(dmg, QStringLiteral("HTTPS://updates.korvelin.example/a.dmg")),
        badArgs);
    row("URL without host", installerArguments(dmg, QStringLiteral("https:///admin/a.dmg")), badArgs);
    row("not a URL", installerArguments(dmg, QStringLiteral("https://updates korvelin/a.dmg")), badArgs);
    row("empty URL", installerArguments(dmg, QString()), badArgs);
    row("no arguments", EncodableValue(), badArgs);
    row("no path", installerTextMap({{QStringLiteral("sourceUrl"), sourceUrl}}), badArgs);
    row("path not text", installerTextMap({{QStringLiteral("path"), qint32(1)}, {QStringLiteral("sourceUrl"), sourceUrl}}),
        badArgs);
    row("no source URL", installerTextMap({{QStringLiteral("path"), dmg}}), badArgs);
    row("key not text",
        EncodableValue(EncodableMap{{QStringLiteral("path"), dmg}, {QStringLiteral("sourceUrl"), sourceUrl}, {qint32(3), QStringLiteral("x")}}),
        badArgs);
    // Both arguments are wrong here. The expected code shows that the URL is judged before the
    // path.
    row("http URL and a path outside",
        installerArguments(outside(QStringLiteral("outside.dmg")), QStringLiteral("http://x.example/a.dmg")),
        badArgs);
    row("path outside the folder", installerArguments(outside(QStringLiteral("outside.dmg"))), badPath);
    // The path has to lie below the update folder; the folder itself doesn't count, with or
    // without a trailing slash.
    row("the folder itself", installerArguments(m_folder), badPath);
    row("the folder itself with a slash", installerArguments(m_folder + u'/'), badPath);
    row("link inside leading outside", installerArguments(inDownload(QStringLiteral("escape.dmg"))), badPath);
    row("zip archive", installerArguments(inDownload(QStringLiteral("Korvelin-2.1.zip"))), badPath);
    row("missing file", installerArguments(inDownload(QStringLiteral("gone.dmg"))), badPath);
    row("folder named like an installer", installerArguments(inDownload(QStringLiteral("folder.dmg"))), badPath);
    row("relative path", installerArguments(QStringLiteral("Korvelin-2.1.dmg")), badPath);
    QTest::newRow("window gone") << openInstaller << installerArguments(dmg) << true << QString() << true
                                 << QStringLiteral("window_unavailable") << QString() << QString();
    // The path is judged before the window, so a bad path wins over a missing window.
    QTest::newRow("window gone and path outside")
        << openInstaller << installerArguments(outside(QStringLiteral("outside.dmg"))) << true << QString() << true
        << badPath << QString() << QString();
    // The arguments are valid, so only the extra letter in the method name leads to this reply.
    QTest::newRow("other method") << QStringLiteral("openInstallers") << installerArguments(dmg) << false
                                  << QString() << true << QStringLiteral("notImplemented") << QString() << QString();
}

void UpdateInstallerChannelTest::openInstaller()
{
    QFETCH(QString, method);
    QFETCH(EncodableValue, arguments);
    QFETCH(bool, windowGone);
    QFETCH(QString, panelAnswer);
    QFETCH(bool, openerAnswer);
    QFETCH(QString, expected);
    QFETCH(QString, proposedName);
    QFETCH(QString, extension);

    QTemporaryDir saveFolder;
    QVERIFY(saveFolder.isValid());
    const QString destination = panelAnswer.isEmpty() ? QString() : QDir(saveFolder.path()).filePath(panelAnswer);
    // An old file with execute bits lies at the destination. The checks below then show that a
    // save replaces its content and doesn't take over those bits.
    if (panelAnswer == u"Existing.dmg") {
        QVERIFY(writeFile(destination, "old"));
        QVERIFY(QFile::setPermissions(destination, QFile::permissions(destination) | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeOther));
    }

    auto panel = std::make_shared<FakeSavePanel>();
    // An empty string in the row means Cancel, so it has to become nullopt and not an empty path.
    panel->answer = panelAnswer.isEmpty() ? std::nullopt : std::optional<QString>(destination);
    auto opener = std::make_shared<FakeOpener>();
    opener->answer = openerAnswer;

    // The window gets the fakes at construction and registers the updates handler on its own
    // messenger, so most rows run through the real wiring.
    auto window = std::make_unique<MainAppWindow>(InstallerServices{panel, opener}, &installerRootView);
    BinaryMessenger standalone;
    BinaryMessenger *messenger = window->engineViewController()->messenger();
    // A null QPointer is what the handler would hold after its window was deleted. The handler
    // goes on a separate messenger, so the live window's own handler isn't the one that answers.
    // The fakes are the same, so the checks on them still apply.
    if (windowGone) {
        messenger = &standalone;
        MethodChannel(updateChannelName, messenger)
            .setMethodCallHandler(updateInstallerCallHandler(QPointer<QWidget>(), InstallerServices{panel, opener}));
    }

    // The reply may come after this statement, once the fake panel's timer has fired. QTRY_VERIFY
    // runs the event loop, which that timer needs, until the callback has filled the response.
    std::optional<MethodResponse> response;
    MethodChannel(QStringLiteral("com.korvelin.admin/updates"), messenger)
        .invokeMethod(method, arguments, [&](const MethodResponse &r) { response = r; });
    QTRY_VERIFY(response.has_value());

    // The panel is shown only once every check passed, on the main window.
    const bool panelExpected = !proposedName.isEmpty();
    QCOMPARE(panel->requests.size(), panelExpected ? 1 : 0);
    if (panelExpected) {
        const auto &request = panel->requests.first();
        QCOMPARE(panel->windows.first(), window.get());
        QCOMPARE(request.title, QStringLiteral("Save Korvelin Admin Update"));
        QCOMPARE(request.message, QStringLiteral("Choose where to save the update. Finder will open it after saving."));
        QCOMPARE(request.proposedName, proposedName);
        QCOMPARE(request.allowedExtension, extension);
    }

    if (expected == u"notImplemented") {
        QCOMPARE(response->kind, MethodResponse::Kind::NotImplemented);
        return;
    }
    // "false" is a successful reply too: the copy was saved but the opener reported failure. So
    // the saved file is checked the same way for both values.
    if (expected == u"true" || expected == u"false") {
        QCOMPARE(response->kind, MethodResponse::Kind::Success);
        QVERIFY(response->value == EncodableValue(expected == u"true"));
        QCOMPARE(opener->opened, QStringList{destination});
        QCOMPARE(readFile(destination), installerBytes);
        // Masks out read and write bits and looks only at execute bits. None may be left for
        // owner, user, group or others, whatever the replaced file had.
        const auto executable = QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
            | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(destination) & executable, QFileDevice::Permissions());
        // The saved copy has to carry the URL it came from, byte for byte as UTF-8, where the file
        // system can store it.
        if (m_attributesSupported)
            QCOMPARE(originAttribute(destination), std::optional<QByteArray>(sourceUrl.toUtf8()));
        return;
    }

    QCOMPARE(response->kind, MethodResponse::Kind::Error);
    QCOMPARE(response->errorCode, expected);
    QVERIFY(response->errorDetails.isNull());
    // After an error nothing may have been opened, and a destination that was chosen must not hold
    // a partial copy.
    QVERIFY(opener->opened.isEmpty());
    if (!destination.isEmpty())
        QVERIFY(!QFile::exists(destination));
    // The exact texts belong to the reply. installer_open_failed is not in the table, so for that
    // code the test only asks for some message.
    const QHash<QString, QString> messages{
        {QStringLiteral("invalid_arguments"), QStringLiteral("Invalid update file.")},
        {QStringLiteral("invalid_installer"), QStringLiteral("Invalid macOS installer path.")},
        {QStringLiteral("window_unavailable"), QStringLiteral("The update window is unavailable.")},
        {QStringLiteral("update_cancelled"), QStringLiteral("Update cancelled. No installer was opened.")},
    };
    if (messages.contains(expected))
        QCOMPARE(response->errorMessage, messages.value(expected));
    else
        QVERIFY(!response->errorMessage.isEmpty());
}

KORVELIN_TEST(UpdateInstallerChannelTest)
#include "update_installer_channel_test.moc"
