#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// One file the user chose: its path and, when the picker read it, its bytes.
struct APP_EXPORT PickedFile {
    QString path;
    QByteArray bytes;
};

// Asks the user for a file to open. The desktop picker is a native dialog that the shell
// installs (widgets/file_picker_dialog); without one nothing is ever chosen. Tests install
// FakeFilePicker.
class APP_EXPORT FilePicker
{
public:
    FilePicker() = default;
    virtual ~FilePicker();
    Q_DISABLE_COPY_MOVE(FilePicker)

    static FilePicker &instance();
    // Installs a picker (not owned); nullptr restores the one that never chooses.
    static void setInstance(FilePicker *picker);

    // One image file, with its bytes; nothing when the user cancels.
    virtual QCoro::Task<std::optional<PickedFile>> pickImage();

    // Reads a chosen file whose bytes the picker left out; empty when it cannot.
    static QByteArray readFile(const QString &path);
};

// Answers every pick with `next` and counts the calls.
class APP_EXPORT FakeFilePicker : public FilePicker
{
public:
    QCoro::Task<std::optional<PickedFile>> pickImage() override;

    std::optional<PickedFile> next;
    int calls = 0;
};
