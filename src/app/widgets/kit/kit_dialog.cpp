/*
 * Opens dialogs and turns their outcome into awaited values, with kitDialogResult() doing the
 * opening and waiting for the others.
 */
#include "widgets/kit/kit_dialog.h"

#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"

#include <QPointer>

QCoro::Task<std::optional<int>> kitDialogResult(AppDialog *dialog, AppNavigator *navigator)
{
    if (!dialog->open(navigator)) {
        // A dialog that fails to open is deleted here, so the caller must not use it afterwards.
        delete dialog;
        co_return std::nullopt;
    }
    QCoro::Task<int> finished = dialog->awaitFinished();
    const int result = co_await std::move(finished);
    co_return result;
}

QCoro::Task<bool> kitRunDialog(AppDialog *dialog, QWidget *context)
{
    QCoro::Task<bool> asking = kitAskDialog(dialog, context ? AppNavigator::of(context) : nullptr);
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}

QCoro::Task<bool> kitAskDialog(AppDialog *dialog, AppNavigator *navigator)
{
    QCoro::Task<std::optional<int>> waiting = kitDialogResult(dialog, navigator);
    const std::optional<int> result = co_await std::move(waiting);
    // An empty optional never equals a value, so a failed opening counts as false.
    co_return result == AppDialog::Accepted;
}

QCoro::Task<void> kitAcceptWhenSaved(AppDialog *dialog, QCoro::Task<bool> saving)
{
    // The dialog may be destroyed or finished while the save is pending; both are checked before
    // closing it.
    QPointer<AppDialog> self(dialog);
    const bool saved = co_await std::move(saving);
    if (self && saved && !self->isFinished())
        self->done(AppDialog::Accepted);
}
