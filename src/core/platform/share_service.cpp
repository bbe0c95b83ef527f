/*
 * Saves finished bytes to a place the user picks. shareFile() cleans the suggested name, asks the
 * installed panel for a path and writes the file there; no path means nothing is written. Without
 * an installed panel the base SavePanel answers, and it always declines.
 */
#include "platform/share_service.h"

#include <QSaveFile>

#include <stdexcept>

namespace {

SavePanel g_noSavePanel;
SavePanel *g_savePanel = nullptr;

} // namespace

SavePanel::~SavePanel() = default;

SavePanel &SavePanel::instance()
{
    return g_savePanel ? *g_savePanel : g_noSavePanel;
}

void SavePanel::setInstance(SavePanel *panel)
{
    g_savePanel = panel;
}

QCoro::Task<std::optional<QString>> SavePanel::choosePath(QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FakeSavePanel::choosePath(QString title, QString suggestedName)
{
    ++calls;
    lastTitle = title;
    lastSuggestedName = suggestedName;
    std::optional<QString> answer = next;
    co_return answer;
}

const QString ShareService::saveCopyTitle = QStringLiteral("Save a copy…");

QString ShareService::safeFileName(const QString &name, const QString &fallback)
{
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : name) {
        // Dropped, not replaced, so the parts of a path run together: "../a/b.pdf" becomes
        // "..ab.pdf", and the dot loop below then leaves "ab.pdf".
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            continue;
        kept.append(c);
    }
    kept = kept.trimmed();
    qsizetype start = 0;
    while (start < kept.size() && kept.at(start) == u'.')
        ++start;
    kept = kept.mid(start).trimmed();
    return kept.isEmpty() ? fallback : kept;
}

QCoro::Task<std::optional<QString>> ShareService::shareFile(QByteArray bytes, QString fileName)
{
    const QString suggested = safeFileName(fileName);
    QCoro::Task<std::optional<QString>> choice = SavePanel::instance().choosePath(saveCopyTitle, suggested);
    const std::optional<QString> path = co_await std::move(choice);
    // A blank path counts as a cancel; any other path is used exactly as the panel gave it.
    if (!path || path->trimmed().isEmpty())
        co_return std::nullopt;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // QSaveFile writes to a temporary file and commit() moves it into place. A short write skips
    // the commit, so a file already at that path keeps its old content.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    co_return path;
}
