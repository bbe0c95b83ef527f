#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// This process's own clock zone set to `tz` (a TZ value: "UTC", "America/New_York") for the
// guard's life, as on a computer whose clock runs in another zone than the business's; the
// tests' fixed zone comes back afterwards.
class MachineZone
{
public:
    explicit MachineZone(const QByteArray &tz)
        : m_saved(qgetenv("TZ"))
    {
        if (!tz.isEmpty()) {
            qputenv("TZ", tz);
            tzset();
        }
    }
    ~MachineZone()
    {
        qputenv("TZ", m_saved);
        tzset();
    }
    MachineZone(const MachineZone &) = delete;
    MachineZone &operator=(const MachineZone &) = delete;

private:
    QByteArray m_saved;
};
