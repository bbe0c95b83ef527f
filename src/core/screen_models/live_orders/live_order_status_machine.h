#pragma once

// The stages an order moves through on the board, the action that moves it on, and the texts
// that report how an action ended. Statuses and actions are upper-case texts compared trimmed.

#include "app_export.h"
#include "utils/app_toast_type.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

// A passing message for the user, before AppFeedback shows it.
struct APP_EXPORT LiveOrderMessage {
    QString text;
    AppToastType type = AppToastType::info;
    // Error text: cleaned before it is shown, and shown as an error.
    bool sensitive = false;

    bool operator==(const LiveOrderMessage &) const = default;
};

// One print attempt of the automatic receipt.
struct APP_EXPORT LiveOrderPrintResult {
    bool success = false;
    QString message;
};

class APP_EXPORT LiveOrderStatusMachine
{
public:
    // Recorded after the server told the board a status; never sent.
    static inline const QString syncStatusAction = QStringLiteral("SYNC_STATUS");
    static inline const QString cancelAction = QStringLiteral("CANCEL");
    static inline const QString acceptAction = QStringLiteral("ACCEPT");

    // "PLACED" → "ACCEPT", ... "DISPATCHED" → "MARK_DELIVERED"; nothing for final or unknown statuses.
    static std::optional<QString> nextActionForStatus(const QString &status);
    // "Accept", "Start Cooking", "Mark Ready", "Dispatch", "Mark Delivered"; "Update" otherwise.
    static QString actionLabelForStatus(const QString &status);
    // The status with blanks for underscores; "UNKNOWN" when blank.
    static QString statusLabel(const QString &status);
    // The answer's status when it names one; else the status the action leads to; an action
    // that leads nowhere ("SYNC_STATUS") keeps the current status.
    static QString resolvedStatusAfterAction(const QString &action, const QString &currentStatus,
                                             const QString &answerStatus = {});

    // The text of any failure: "[status] message" for API errors, else the error's own text.
    static QString errorText(std::exception_ptr error);

    // How a refused action is reported once the server's status is known (or not): `serverStatus`
    // empty means it could not be read.
    static LiveOrderMessage sendFailureMessage(std::exception_ptr error, const QString &expectedStatus,
                                               const QString &serverStatus);
    // How the automatic receipt printing ended.
    static LiveOrderMessage autoprintMessage(int printerCount, const QList<LiveOrderPrintResult> &results);
};
