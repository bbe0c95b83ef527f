#pragma once

// Kit: the "open it, wait for it, see how it closed" block that every question and form dialog
// repeated after building its dialog.

#include "app_export.h"

#include <QCoroTask>

#include <optional>

class AppDialog;
class AppNavigator;
class QWidget;

// Opens `dialog` over `navigator` (the top one when null) and waits until it closes: the result
// it closed with; none when it could not open (it is deleted then).
APP_EXPORT QCoro::Task<std::optional<int>> kitDialogResult(AppDialog *dialog, AppNavigator *navigator);
// The same over the navigator of `context`: true when accepted; false when dismissed or when it
// could not open.
APP_EXPORT QCoro::Task<bool> kitRunDialog(AppDialog *dialog, QWidget *context);
// The same over `navigator`.
APP_EXPORT QCoro::Task<bool> kitAskDialog(AppDialog *dialog, AppNavigator *navigator);
// Awaits a form's save and, when it saved, closes `dialog` as accepted unless the dialog has gone
// or closed meanwhile.
APP_EXPORT QCoro::Task<void> kitAcceptWhenSaved(AppDialog *dialog, QCoro::Task<bool> saving);
