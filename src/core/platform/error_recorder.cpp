/*
 * Turns exceptions into text, logs them and keeps the latest ones in a mutex-guarded list, from
 * which entries() hands out a copy.
 */
#include "platform/error_recorder.h"

#include "platform/diagnostic_log.h"

#include <QMutexLocker>

#include <stdexcept>

ErrorRecorder &ErrorRecorder::instance()
{
    static ErrorRecorder recorder;
    return recorder;
}

void ErrorRecorder::record(const QString &context, std::exception_ptr error)
{
    QString message;
    try {
        // Rethrowing is the way to look inside an exception_ptr; a null one must be skipped, as
        // rethrowing it is undefined.
        if (error)
            std::rethrow_exception(error);
        message = QStringLiteral("no exception");
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown exception");
    }
    // Logged before locking, so a message handler may call back into the recorder without
    // deadlock.
    qCWarning(lcTasks).noquote() << context << "failed:" << message;
    QMutexLocker lock(&m_mutex);
    m_entries.append({context, message});
    if (m_entries.size() > capacity)
        m_entries.remove(0, m_entries.size() - capacity);
}

QList<ErrorRecorder::Entry> ErrorRecorder::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

void ErrorRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}
