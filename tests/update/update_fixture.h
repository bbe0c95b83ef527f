/*
 * Helpers for testing updates against a local https server without the real installer.
 * testCaClientFactory() hands the code under test clients that accept the fake server's
 * certificate, FakeInstallerRunner answers the "openInstaller" channel call that follows a
 * download, and filesBelow() shows what is left in the update folder afterwards.
 */
#pragma once

#include "support/fake_backend.h"

#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "services/macos_update_installer.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>

// A client that trusts the fake back end's test certificate authority (and nothing else)
// for its https requests; the code under test keeps its own https-only checks.
class TestCaClient : public QNetworkAccessManager
{
public:
    explicit TestCaClient(QSslConfiguration tls)
        : m_tls(std::move(tls)) { }

protected:
    // QNetworkAccessManager sends its requests through this hook, so get() and the rest are
    // covered without changes in the code under test.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        // The request arrives const, so the TLS settings go on a copy. Plain http requests pass
        // through as they are.
        QNetworkRequest trusted(request);
        if (trusted.url().scheme() == QLatin1String("https"))
            trusted.setSslConfiguration(m_tls);
        return QNetworkAccessManager::createRequest(op, trusted, data);
    }

private:
    QSslConfiguration m_tls;
};

inline UpdateHttpClientFactory testCaClientFactory(const FakeBackend &server)
{
    // Copied out of the server, so the returned factory keeps no reference to it. Each call makes
    // a client without a parent, which the caller has to own.
    const QSslConfiguration tls = server.clientTlsConfiguration();
    return [tls] { return new TestCaClient(tls); };
}

// The runner's side of "openInstaller", scripted: it records each call and the bytes of the
// file it was handed at that moment, then answers as told.
struct FakeInstallerRunner {
    enum class Answer { opened,
                        notOpened,
                        cancelled };

    // Must live as long as the engine may use it; the destructor unhooks it first.
    BinaryMessenger messenger;
    // Read at every call, so a test can change it between two downloads.
    Answer answer = Answer::opened;
    // The three lists grow together, one entry per "openInstaller" call, so equal indexes belong
    // to the same call.
    QStringList paths;
    QStringList sourceUrls;
    QList<QByteArray> contents;

    FakeInstallerRunner()
    {
        Engine::setMessenger(&messenger);
        // The handler captures this, so the object must not be copied or moved while calls can
        // arrive.
        MethodChannel(MacosUpdateInstaller::channelName, &messenger)
            .setMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
                if (call.method != QLatin1String("openInstaller")) {
                    result->notImplemented();
                    return;
                }
                const EncodableValue *path = call.arguments.find(EncodableValue(QStringLiteral("path")));
                const EncodableValue *source = call.arguments.find(EncodableValue(QStringLiteral("sourceUrl")));
                // A missing or non-text argument is stored as an empty string, which keeps the
                // lists aligned.
                paths.append(path && path->isString() ? path->toString() : QString());
                sourceUrls.append(source && source->isString() ? source->toString() : QString());
                QFile file(paths.last());
                // Read during the call, because the file may be removed once a cancel is reported.
                // An unreadable file leaves a marker that no expected content matches.
                contents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
                switch (answer) {
                case Answer::opened:
                    result->success(EncodableValue(true));
                    break;
                case Answer::notOpened:
                    result->success(EncodableValue(false));
                    break;
                case Answer::cancelled:
                    result->error(QStringLiteral("update_cancelled"),
                                  QStringLiteral("Update cancelled. No installer was opened."));
                    break;
                }
            });
    }
    // Sets null and does not restore an earlier messenger, so two of these must not overlap.
    ~FakeInstallerRunner() { Engine::setMessenger(nullptr); }
};

// Every file below `folder`, relative to it, sorted.
inline QStringList filesBelow(const QString &folder)
{
    QStringList found;
    const QDir root(folder);
    // Goes one level deep: the files of each direct subfolder, then those of the folder itself.
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Nine characters keep "download-" and drop whatever varies after it, so
        // "download-x7/Admin.dmg" is listed as "download-/Admin.dmg".
        for (const QString &file : QDir(root.filePath(sub)).entryList(QDir::Files | QDir::Hidden))
            found.append(sub.left(9) + QLatin1Char('/') + file);
        // An empty subfolder is listed with a trailing slash, so a folder left behind without
        // files still shows up in a comparison.
        if (QDir(root.filePath(sub)).isEmpty())
            found.append(sub.left(9) + QLatin1Char('/'));
    }
    for (const QString &file : root.entryList(QDir::Files | QDir::Hidden))
        found.append(file);
    found.sort();
    return found;
}
