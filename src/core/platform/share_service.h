#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// Asks the user where to save a file. The desktop one is a native save dialog that the shell
// installs (widgets/save_panel_dialog); without one nothing is ever chosen. Tests install
// FakeSavePanel.
class APP_EXPORT SavePanel
{
public:
    SavePanel() = default;
    virtual ~SavePanel();
    Q_DISABLE_COPY_MOVE(SavePanel)

    static SavePanel &instance();
    // Installs a panel (not owned); nullptr restores the one that never chooses.
    static void setInstance(SavePanel *panel);

    // The chosen path for a file suggested as `suggestedName`; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> choosePath(QString title, QString suggestedName);
};

// Answers every question with `next` and keeps what it was asked.
class APP_EXPORT FakeSavePanel : public SavePanel
{
public:
    QCoro::Task<std::optional<QString>> choosePath(QString title, QString suggestedName) override;

    std::optional<QString> next;
    QString lastTitle;
    QString lastSuggestedName;
    int calls = 0;
};

// Hands a finished file to the user. This desktop has no share sheet, so sharing is "Save a
// copy…": the save panel picks the place and the bytes are written there atomically.
class APP_EXPORT ShareService
{
public:
    static const QString saveCopyTitle; // "Save a copy…"

    // Where the file was written; nothing when the user cancelled. Throws when writing fails.
    static QCoro::Task<std::optional<QString>> shareFile(QByteArray bytes, QString fileName);

    // A file name from server data: path separators, control characters and leading dots
    // removed; `fallback` when nothing is left.
    static QString safeFileName(const QString &name, const QString &fallback = QStringLiteral("Receipt.pdf"));
};
