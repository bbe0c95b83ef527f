#pragma once

#include "app_export.h"
#include "utils/app_toast_type.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

// How a message is shown (AppFeedback::showSnackBar).
struct AppFeedbackOptions {
    // None: 2600 ms for a toast (4 s for an error), 3 s for a snack bar.
    std::optional<std::chrono::milliseconds> duration;
    // The text may come from an error: it is cleaned, and an info message shows as an error.
    bool sensitive = false;
    AppToastType type = AppToastType::info;
};

// The one way screens tell the user something in passing. Raw error text is cleaned into one
// short line without tokens or secrets, shown as a toast at the bottom of the main window
// (above pages and dialogs), or as a snack bar in the page frame when no window hosts
// toasts. A message saying the back end is unavailable (HTTP 502) opens the throttled
// "Service unavailable" dialog instead.
//
// "context" is the calling widget: the toast goes to its window, the dialog to the root
// navigator (or the context's own navigator when there is no root).
class APP_EXPORT AppFeedback
{
public:
    static constexpr std::chrono::milliseconds defaultToastDuration{2600};
    static constexpr std::chrono::milliseconds defaultErrorToastDuration{4000};
    static constexpr std::chrono::milliseconds defaultSnackBarDuration{3000};
    // The dialog stays quiet this long after it last opened.
    static constexpr std::chrono::seconds serviceUnavailableQuietPeriod{20};
    static constexpr int maxMessageLength = 500;

    using Options = AppFeedbackOptions;

    static void showSnackBar(QWidget *context, const QString &message, Options options = {});
    static void showToast(QWidget *context, const QString &message,
                          std::optional<std::chrono::milliseconds> duration = std::nullopt,
                          AppToastType type = AppToastType::info);
    static void showSuccess(QWidget *context, const QString &message);
    // A message that stays in the page frame until its one action or its close mark is
    // pressed; the action runs after the bar has gone. Nothing when no page frame holds `context`.
    static void showActionSnackBar(QWidget *context, const QString &message, const QString &actionLabel,
                                   std::function<void()> action);

    // Trimmed message, cleaned when `clean` is set; nothing for blank text.
    static std::optional<QString> safeMessage(const QString &message, bool clean);
    // One short, secret-free line from any error text; never empty, never fails.
    static QString productionErrorMessage(const QString &message);

    // The back end itself is unavailable: an API error with status 502, or a text form naming
    // "[502]", a JSON status of 502 or "bad gateway".
    static bool isServiceUnavailableError(const QString &errorText);
    static bool isServiceUnavailableError(const std::exception &error);
    static bool isServiceUnavailableError(std::exception_ptr error);

    // Shows the "Service unavailable" dialog unless the error is another kind, the dialog is
    // open, or it opened less than 20 s ago. Completes when the dialog closes (at once when
    // nothing is shown). Throws when there is no navigator to show it on.
    static QCoro::Task<void> maybeShowServiceUnavailableDialog(QWidget *context,
                                                               std::optional<QString> errorText = std::nullopt);
    static QCoro::Task<void> maybeShowServiceUnavailableDialog(QWidget *context, std::exception_ptr error);

    static bool isServiceUnavailableDialogOpen();
    // Clears the dialog's flag and last opening (tests).
    static void resetForTesting();
};
