#pragma once

// Kit: the yes/no question on the form frame. Replaces the OnboardingFormDialog subclasses
// that only filled the options, named themselves and accepted on the primary button.

#include "app_export.h"
#include "widgets/onboarding_form_dialog.h"

#include <QCoroTask>
#include <QString>

class QWidget;

// The question as a dialog, not yet open: primary accepts, secondary and close reject.
APP_EXPORT OnboardingFormDialog *kitConfirmDialog(OnboardingFormDialogOptions options, const QString &objectName);
// Asks over the navigator of `context` (the top one when null); true when the primary button
// closed it, false when dismissed or when it could not open.
APP_EXPORT QCoro::Task<bool> kitConfirm(QWidget *context, OnboardingFormDialogOptions options, QString objectName);
