#pragma once

// Runs this test program again as a child process that executes one registered test class, so
// a test can kill it (SIGKILL) at a chosen point of its work and start a fresh one on the same
// files. The child reports progress as lines on its standard output (childLine); the parent
// waits for them while its own event loop keeps running (its fake back end keeps answering).
//
// A child class is registered with testing_support::TestRegistrar directly, not KORVELIN_TEST,
// so it never becomes a CTest entry of its own; it skips itself when started without its
// environment.

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class ChildProcess : public QObject
{
    Q_OBJECT
public:
    explicit ChildProcess(QObject *parent = nullptr);
    ~ChildProcess() override;

    // Starts `testClass` of this program with the variables of `environment` added.
    bool start(const QString &testClass, const QProcessEnvironment &environment);
    // The first line not yet taken that starts with `prefix`; empty when the child exits or
    // `timeoutMs` passes first. Lines before it are taken too.
    QString waitForLine(const QString &prefix, int timeoutMs = 15000);
    // Every line the child has printed so far.
    QStringList lines() const { return m_lines; }
    // SIGKILL, then waits until the process is gone.
    void kill();
    // Waits for the child to end by itself; false when it is still running after `timeoutMs`.
    bool waitForExit(int timeoutMs = 15000);
    bool exitedNormally() const;

private:
    void readLines();

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    qsizetype m_taken = 0;
};

// For the child: one progress line on standard output, flushed at once.
void childLine(const QString &line);
