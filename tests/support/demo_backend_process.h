#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Seed facts tests rely on (tools/demo_backend/seed/).
inline const QString kDemoTenant = QStringLiteral("00000000-0000-4000-8000-000000000001");
inline const QString kDemoGulberg = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
inline const QString kDemoModelTown = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000002");
inline const QString kDemoClifton = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000003");

// The demo back end program run by a test on a free port, with the demo accounts it prints.
// Should the test process die, the back end ends with it rather than holding CTest's pipes open.
class DemoBackendProcess
{
public:
    DemoBackendProcess() = default;
    ~DemoBackendProcess() { stop(); }
    DemoBackendProcess(const DemoBackendProcess &) = delete;
    DemoBackendProcess &operator=(const DemoBackendProcess &) = delete;

    // Starts `program` with "--port 0" and `arguments`; the base URL it printed, or empty when
    // it did not come up with its banner within `timeoutMs`. Generous: under the sanitizers and a
    // loaded machine, building the seed alone takes several seconds.
    QString start(const QString &program, const QStringList &arguments, int timeoutMs = 30000);
    // Stops it; a back end that had already ended by itself fails the running test.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // What it printed at start (the address, then the accounts).
    QByteArray banner() const { return m_banner; }

private:
    QProcess m_process;
    QByteArray m_banner;
    bool m_started = false;
};
