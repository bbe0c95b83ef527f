#include "widgets/save_panel_dialog.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

QCoro::Task<std::optional<QString>> DialogSavePanel::choosePath(QString title, QString suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A window of its own: nothing in the console owns it, so it cannot die under the wait.
    auto *dialog = new QFileDialog(nullptr, title, QDir(folder).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (suggestedName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        dialog->setNameFilter(QStringLiteral("PDF files (*.pdf)"));
        dialog->setDefaultSuffix(QStringLiteral("pdf"));
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}
