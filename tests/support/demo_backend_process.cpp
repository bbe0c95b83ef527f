/*
 * Launches a back end program, reads from its output the address it listens on, and shuts it down
 * again. The collected banner doubles as the sign that the program is ready. m_started is set from
 * a successful launch until stop(), which lets stop() tell an exit nobody asked for from one it
 * caused.
 */
#include "demo_backend_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

#include <sys/prctl.h>

#include <csignal>

QString DemoBackendProcess::start(const QString &program, const QStringList &arguments, int timeoutMs)
{
    stop();
    m_banner.clear();
    m_process.setProgram(program);
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs in the child between fork and exec, and the setting survives the exec. Linux ties the
    // signal to the death of the thread that forked, so call start() on a thread that outlives the
    // back end.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs))
        return {};
    m_started = true;
    // The first line names the address it chose; the demo accounts follow, the rider last.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && !m_banner.contains("demo-rider")) {
        // Each wait gets only the time that is left, so output arriving in many small chunks
        // cannot stretch the limit.
        m_process.waitForReadyRead(int(deadline.remainingTime()));
        m_banner += m_process.readAllStandardOutput();
    }
    static const QRegularExpression address(QStringLiteral("(http://127\\.0\\.0\\.1:[0-9]+)"));
    const auto match = address.match(QString::fromUtf8(m_banner.left(m_banner.indexOf('\n'))));
    if (!match.hasMatch() || !m_banner.contains("demo-rider"))
        return {};
    return match.captured(1);
}

void DemoBackendProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        // A back end that ended by itself crashed or failed a sanitizer check: the test that
        // used it fails, whatever its requests saw.
        if (m_started && (m_process.exitStatus() == QProcess::CrashExit || m_process.exitCode() != 0)) {
            // Cleared so that a later stop(), such as the destructor's, does not report the same
            // exit twice.
            m_started = false;
            const QByteArray why = "the demo back end ended by itself (exit code "
                + QByteArray::number(m_process.exitCode())
                + (m_process.exitStatus() == QProcess::CrashExit ? ", crashed)" : ")");
            QTest::qFail(why.constData(), __FILE__, __LINE__);
        }
        m_started = false;
        return;
    }
    // From here the exit counts as requested: dying from the signal below is not reported as a
    // crash by the next stop().
    m_started = false;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
