/*
 * Lets the user choose one image and returns its path together with its bytes. pickImage() sets up
 * the dialog, then chosenFilePath() opens it, suspends until it finishes and disposes of it.
 * Cancelling yields no value, and no file is read.
 */
#include "widgets/file_picker_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

QCoro::Task<std::optional<PickedFile>> DialogFilePicker::pickImage()
{
    // A window of its own: nothing in the console owns it, so it cannot die under the wait.
    auto *dialog = new QFileDialog(nullptr, QStringLiteral("Choose an image"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QCoro::Task<std::optional<QString>> choosing = chosenFilePath(dialog);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path)
        co_return std::nullopt;
    PickedFile picked;
    picked.path = *path;
    picked.bytes = readFile(picked.path);
    co_return picked;
}

QCoro::Task<std::optional<QString>> chosenFilePath(QFileDialog *dialog)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    // open() returns at once, so the wait happens in the co_await below while the application's
    // event loop keeps running.
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    // The selection is copied out before the dialog is scheduled for deletion.
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}
