#pragma once

#include "app_export.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <exception>

// Collects failures that have no caller left to report to (detached coroutines, the
// event-loop guard). Keeps only the latest entries in memory so tests and a diagnostics
// view can look at them, and logs each under "korvelin.tasks" (see DiagnosticLog).
class APP_EXPORT ErrorRecorder
{
public:
    struct Entry {
        QString context;
        QString message; // what() of a std::exception, else a fixed text
    };

    static constexpr int capacity = 50;

    static ErrorRecorder &instance();

    void record(const QString &context, std::exception_ptr error);
    QList<Entry> entries() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
};
