#include "support/test_registry.h"

#include "fuzz_replay_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <cstring>
#include <memory>

#include <unistd.h>

// Every fuzz target's entry point over its seed corpus (the JSON and dates the tests hold, the
// demo back end's seed files, fuzz/corpus/<target>/) and over every input that once made it fail
// (fuzz/regressions/<target>/): what the fuzzer met once is met again in every test run, in
// seconds. An input fails its row by crashing, by a sanitizer finding, by an exception leaving the
// entry point, or by a broken check of the target (FUZZ_CHECK traps).
namespace {

// The input being replayed, for a crash to name: QTest's own report names the test function only.
char g_replaying[1024];
struct sigaction g_previous[32];

void nameTheInputAndCrash(int signal, siginfo_t *info, void *context)
{
    static const char intro[] = "\nThe fuzz replay crashed on ";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, intro, sizeof intro - 1);
    written = write(STDERR_FILENO, g_replaying, strnlen(g_replaying, sizeof g_replaying));
    written = write(STDERR_FILENO, "\n", 1);
    const struct sigaction &previous = g_previous[signal];
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler(signal);
    sigaction(signal, &previous, nullptr);
    raise(signal);
}

} // namespace

class FuzzReplayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // After QTest's own crash handler is in place, so it still reports once the input is named.
    void initTestCase()
    {
        struct sigaction action = {};
        action.sa_sigaction = nameTheInputAndCrash;
        action.sa_flags = SA_SIGINFO | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGILL, SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGTRAP})
            sigaction(signal, &action, &g_previous[signal]);
    }
    void cleanupTestCase()
    {
        for (const int signal : {SIGILL, SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGTRAP})
            sigaction(signal, &g_previous[signal], nullptr);
    }

    void replay_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("path");
        const QDir seeds(QStringLiteral(KORVELIN_FUZZ_REPLAY_SEEDS));
        for (int i = 0; i < int(std::size(fuzzReplayEntries)); ++i) {
            const QString target = QString::fromLatin1(fuzzReplayEntries[i].target);
            QFile list(seeds.filePath(target + QStringLiteral(".list")));
            // A target missing from seed_corpus.py's lists would silently go unreplayed.
            if (!list.open(QIODevice::ReadOnly))
                qFatal("No seed list for the fuzz target %s in %s", qPrintable(target), qPrintable(seeds.path()));
            int rows = 0;
            for (const QByteArray &line : list.readAll().split('\n')) {
                if (line.isEmpty())
                    continue;
                const QString path = QString::fromUtf8(line);
                const QFileInfo file(path);
                // Tagged by where the input comes from: "<target>/regressions/<name>" names a
                // kept failure, "<target>/corpus/<name>" a hand-written seed, "<target>/json/<hash>"
                // a JSON document of the tests or the demo back end.
                QDir folder = file.dir();
                if (folder.dirName() == target)
                    folder.cdUp();
                const QString tag = target + u'/' + folder.dirName() + u'/' + file.fileName();
                QTest::newRow(qPrintable(tag)) << i << path;
                ++rows;
            }
            if (rows == 0)
                qFatal("The fuzz target %s has no seeds to replay", qPrintable(target));
        }
    }

    void replay()
    {
        QFETCH(int, entry);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray input = file.readAll();
        qstrncpy(g_replaying, QFile::encodeName(path).constData(), sizeof g_replaying);
        // The fuzzer hands over a buffer of exactly the input's size: a reader that runs past
        // the end is caught by the sanitizers here as it is there.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[std::size_t(input.size()) + (input.isEmpty() ? 1 : 0)]);
        std::memcpy(exact.get(), input.constData(), std::size_t(input.size()));
        try {
            QCOMPARE(fuzzReplayEntries[entry].run(exact.get(), std::size_t(input.size())), 0);
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("An exception left the entry point: ") + QString::fromUtf8(e.what())));
        } catch (...) {
            QFAIL("An exception left the entry point");
        }
    }
};
KORVELIN_TEST(FuzzReplayTest)

#include "fuzz_replay_test.moc"
