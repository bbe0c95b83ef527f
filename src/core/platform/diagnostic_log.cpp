/*
 * Appends filtered and scrubbed messages to one log file and rotates it by size. open() sets the
 * folder and opens the file, write() drops or formats a message and appends it, and rotate() runs
 * inside write() when the next line would pass the size limit. The folder and file object are
 * shared by the callers under one mutex, and write() stores something only while the file is open.
 */
#include "platform/diagnostic_log.h"

#include "platform/secret_scrubber.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcApi, "korvelin.api", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSession, "korvelin.session", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBoard, "korvelin.board", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "korvelin.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcChannel, "korvelin.channel", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTasks, "korvelin.tasks", QtInfoMsg)

namespace {

const QString kFileName = QStringLiteral("korvelin-admin.log");

const char *levelText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

} // namespace

DiagnosticLog &DiagnosticLog::instance()
{
    // Never destroyed: Qt may still log while static objects are torn down at exit.
    static auto *log = new DiagnosticLog;
    return *log;
}

QString DiagnosticLog::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs");
}

bool DiagnosticLog::open(const QString &folder)
{
    QMutexLocker lock(&m_mutex);
    m_file.close();
    // Cleared before a step that can fail, so that after a false return filePath() is empty and
    // write() finds no open file.
    m_folder.clear();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // The owner's execute bit is needed too: without it the files in the folder could not be
    // reached.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_file.setFileName(QDir(folder).filePath(kFileName));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_folder = folder;
    return true;
}

void DiagnosticLog::close()
{
    QMutexLocker lock(&m_mutex);
    m_file.close();
    m_folder.clear();
}

QString DiagnosticLog::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(kFileName);
}

void DiagnosticLog::write(QtMsgType type, const char *category, const QString &message)
{
    // A null category is written as "default", so it does not count as own and its info messages
    // are dropped.
    const QByteArray name(category ? category : "default");
    const bool own = name.startsWith("korvelin.");
    if (type == QtDebugMsg || (type == QtInfoMsg && !own))
        return;
    // Scrubbed before the lock: the rules are the slow part.
    QString text = SecretScrubber::scrub(message);
    // Keeps one message on one line: "a\nb" is stored as "a | b".
    text.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' '
        + levelText(type) + ' ' + name + ": " + text.toUtf8() + '\n';
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    // Checked before writing: at 1048500 bytes, a 100-byte line would pass 1048576, so it becomes
    // the first line of a new file.
    if (m_file.size() + line.size() > rotateBytes)
        rotate();
    // Asked again because rotate() may fail to reopen the file; the line is then dropped.
    if (m_file.isOpen()) {
        m_file.write(line);
        m_file.flush();
    }
}

// Shifts korvelin-admin.log → .1 → .2, dropping the oldest, and starts an empty file.
void DiagnosticLog::rotate()
{
    // Runs with m_mutex already held by write(), so it must not lock again.
    m_file.close();
    QDir dir(m_folder);
    // QDir::rename does not overwrite, so the oldest file goes first and the rest shift from the
    // highest number down: .2 is removed, .1 becomes .2, the current file becomes .1.
    dir.remove(kFileName + QLatin1Char('.') + QString::number(keptFiles - 1));
    for (int i = keptFiles - 2; i >= 1; --i)
        dir.rename(kFileName + QLatin1Char('.') + QString::number(i), kFileName + QLatin1Char('.') + QString::number(i + 1));
    dir.rename(kFileName, kFileName + QStringLiteral(".1"));
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
