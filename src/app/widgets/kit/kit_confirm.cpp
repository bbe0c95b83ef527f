/*
 * Turns form options into a yes/no question: kitConfirmDialog() makes the primary button finish
 * with Accepted, and kitConfirm() runs such a dialog and waits for the answer.
 */
#include "widgets/kit/kit_confirm.h"

#include "navigation/app_navigator.h"
#include "widgets/kit/kit_dialog.h"

OnboardingFormDialog *kitConfirmDialog(OnboardingFormDialogOptions options, const QString &objectName)
{
    auto *dialog = new OnboardingFormDialog(std::move(options), nullptr);
    dialog->setObjectName(objectName);
    dialog->setOnPrimary(AppButtonCallback([dialog] { dialog->done(AppDialog::Accepted); }));
    return dialog;
}

QCoro::Task<bool> kitConfirm(QWidget *context, OnboardingFormDialogOptions options, QString objectName)
{
    QCoro::Task<bool> asking = kitRunDialog(kitConfirmDialog(std::move(options), objectName), context);
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}
