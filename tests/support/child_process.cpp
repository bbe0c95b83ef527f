/*
 * Starts the running test executable a second time and turns its piped output into lines. Bytes go
 * from the pipe into m_partial, finished lines into m_lines, and m_taken marks how far waitForLine
 * has got. The waits drain the pipe themselves and let the parent's events run in between.
 */
#include "support/child_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstdio>

ChildProcess::ChildProcess(QObject *parent)
    : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ChildProcess::readLines);
}

ChildProcess::~ChildProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

bool ChildProcess::start(const QString &testClass, const QProcessEnvironment &environment)
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    // Variables given by the caller win over inherited ones of the same name.
    all.insert(environment);
    m_process.setProcessEnvironment(all);
    m_lines.clear();
    m_partial.clear();
    m_taken = 0;
    m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--class"), testClass});
    return m_process.waitForStarted(10000);
}

void ChildProcess::readLines()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    // Splitting on bytes before decoding keeps a UTF-8 character cut between two reads whole.
    // Output "a\nb" adds the line "a" and leaves "b" in m_partial until its newline arrives.
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)).trimmed());
        m_partial.remove(0, end + 1);
    }
}

QString ChildProcess::waitForLine(const QString &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        readLines();
        while (m_taken < m_lines.size()) {
            const QString line = m_lines.at(m_taken++);
            if (line.startsWith(prefix))
                return line;
        }
        // Checked only after reading and scanning, so a matching line printed just before the
        // child exits is still returned.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return QString();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void ChildProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
    readLines();
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_process.waitForFinished(5);
    }
    readLines();
    return true;
}

bool ChildProcess::exitedNormally() const
{
    // A child ended by kill() has the status CrashExit, so this is false for it.
    return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
        && m_process.exitCode() == 0;
}

void childLine(const QString &line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    // Standard output into a pipe is block buffered; without the flush a killed child would take
    // its last lines with it.
    std::fflush(stdout);
}
