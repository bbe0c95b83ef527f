#pragma once

#include "app_export.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>

// The areas failures are recorded under; QT_LOGGING_RULES can quiet or widen each one.
APP_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcApi)     // "korvelin.api": exchanges with the back end
APP_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcSession) // "korvelin.session": sign-in, token refresh
APP_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcBoard)   // "korvelin.board": the live orders board
APP_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcUpdate)  // "korvelin.update": update check and install
APP_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcChannel) // "korvelin.channel": calls into the runner
APP_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcTasks)   // "korvelin.tasks": failures nobody awaited

    // A log file in the per-user data folder, so that a problem at a restaurant can be looked into
    // after the fact: warnings and worse from any category, and information from the console's own
    // categories, one line each with time, level and category. The file rotates at about 1 MB,
    // keeping three (korvelin-admin.log, .1, .2). Every line passes through SecretScrubber first:
    // no token, password or code reaches the disk. Safe to call from any thread.
    class APP_EXPORT DiagnosticLog
{
public:
    static constexpr qint64 rotateBytes = 1024 * 1024;
    static constexpr int keptFiles = 3;

    static DiagnosticLog &instance();

    // QStandardPaths::AppDataLocation + "/logs".
    static QString defaultFolder();

    // Starts writing to <folder>/korvelin-admin.log (created owner-only when missing);
    // false when the folder or the file cannot be opened, and nothing is written then.
    bool open(const QString &folder);
    void close();
    QString filePath() const;

    // One message as Qt's message handler receives it; kept when its level and category say so.
    void write(QtMsgType type, const char *category, const QString &message);

private:
    void rotate();

    mutable QMutex m_mutex;
    QString m_folder;
    QFile m_file;
};
