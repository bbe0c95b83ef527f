/*
 * Gives access to one replaceable picker, with a built-in one as the default whose pickImage()
 * always answers with nothing.
 */
#include "platform/file_picker.h"

#include <QFile>

namespace {

FilePicker g_noFilePicker;
FilePicker *g_filePicker = nullptr;

} // namespace

FilePicker::~FilePicker() = default;

FilePicker &FilePicker::instance()
{
    return g_filePicker ? *g_filePicker : g_noFilePicker;
}

void FilePicker::setInstance(FilePicker *picker)
{
    g_filePicker = picker;
}

QCoro::Task<std::optional<PickedFile>> FilePicker::pickImage()
{
    co_return std::nullopt;
}

QByteArray FilePicker::readFile(const QString &path)
{
    // An unreadable file and an empty one both give empty bytes, so the caller cannot tell them
    // apart.
    if (path.trimmed().isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QCoro::Task<std::optional<PickedFile>> FakeFilePicker::pickImage()
{
    ++calls;
    // `next` is copied, not consumed, so it answers later calls as well.
    std::optional<PickedFile> answer = next;
    co_return answer;
}
