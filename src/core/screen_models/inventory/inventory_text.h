#pragma once

// The small texts the inventory screen, its tabs, banner and dialogs share.

#include "app_export.h"
#include "models/inventory.h"

#include <QDateTime>
#include <QString>

#include <exception>

namespace inventory {

// "ADJUSTMENT_IN" → "Adjustment In": lower-cased, split at each "_", first letters raised,
// joined with spaces (empty pieces stay empty).
APP_EXPORT QString human(const QString &code);
// At most three decimals, rounded half away from zero on the decimal digits, trailing zeros
// and point cut, never "-0": 12.3456 → "12.346", 1.0004 → "1".
APP_EXPORT QString quantity(double value);
// The text shown for a failure: an API error's own message, else the error's text with its
// first "Exception: " removed.
APP_EXPORT QString message(std::exception_ptr error);
// A 409's message and the note that the screen has reloaded.
APP_EXPORT QString conflictMessage(const QString &serverMessage);

// Local time "d MMM, h:mm AP" (a ledger line) and "MMM d, yyyy h:mm AP" (a queued write).
APP_EXPORT QString ledgerTime(const QDateTime &at);
APP_EXPORT QString queuedTime(const QDateTime &at);

// "1 offline inventory change is waiting to sync." / "3 … changes are …".
APP_EXPORT QString pendingBannerText(int count);
// Writes on their first way out, before they are confirmed or queued.
APP_EXPORT QString sendingBannerText(int count);
// What a replay the user started reports.
APP_EXPORT QString flushReportText(const InventorySyncReport &report);

// "12.5%" with one decimal, "—" without a percentage.
APP_EXPORT QString variancePercentText(std::optional<double> percent);

} // namespace inventory
