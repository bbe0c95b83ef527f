#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "utils/json/json.h"

#include <QList>
#include <QRgb>
#include <QString>

// How the Riders tab reads its rows: the join of the directory page with today's statistics
// and the live positions, and what a rider card shows. Pure functions over the rows as the
// server sent them; the inputs are never changed.
namespace delivery::fleet {

// The profile keys a shown rider always takes from its directory row, null values included.
APP_EXPORT const QList<std::string_view> &profileKeys();

// The riders of the directory page, each joined with its statistics and live rows (live over
// statistics over directory), busiest first, then by name in code-unit order; rows of riders
// not on the page are dropped, and the directory's profile keys are laid over each result.
APP_EXPORT QList<bj::object> mergeDirectoryRows(const QList<bj::object> &liveRows, const QList<bj::object> &statsRows,
                                                const QList<bj::object> &directoryRows);
// The join alone: one row per rider key, in the order keys were first seen, sorted as above.
APP_EXPORT QList<bj::object> mergeRows(const QList<bj::object> &liveRows, const QList<bj::object> &statsRows,
                                       const QList<bj::object> &directoryRows);

// "riderId", else "id"; empty when neither is set.
APP_EXPORT QString riderId(const bj::object &row);
// False only when "isActive" or "active" is false.
APP_EXPORT bool isActive(const bj::object &row);
// The names of the listed branches the row serves, in list order, joined with ", ".
APP_EXPORT QString branchNames(const bj::object &row, const QList<Branch> &branches);
// "12 active riders", "1 inactive rider".
APP_EXPORT QString subtitle(qint64 total, const QString &filter);
APP_EXPORT QString emptyText(const QString &filter);
// The deactivation dialog's text: the first non-blank of "fullName", "name", "phone".
APP_EXPORT QString confirmationText(const bj::object &row);

struct Pill {
    QString label;
    QRgb tone = 0;
};
// The status of an active rider in its tone; "Inactive" in grey otherwise.
APP_EXPORT Pill statusPill(const bj::object &row);

// The rows a tab shows: while loading, the merged rows (or placeholders when there are none)
// with their active flags set to the filter; else the merged rows as they are.
APP_EXPORT QList<bj::object> shownRows(const QList<bj::object> &merged, bool loading, const QString &filter,
                                       bool compact);
// The first-load placeholder riders: 3 when compact, else 4, serving the first branch.
APP_EXPORT QList<bj::object> placeholderRiders(bool compact, const QString &filter, const QList<Branch> &branches);

// Whether a card's two action groups share one row.
APP_EXPORT bool actionsInOneRow(double cardWidth, double textScale);

} // namespace delivery::fleet
