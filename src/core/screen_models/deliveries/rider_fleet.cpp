/*
 * Joins three lists of rider rows into the rows a tab displays and derives each card's texts and
 * tones from them. mergeDirectoryRows narrows the live and statistics rows to riders on the
 * directory page, passes them to mergeRows for the overlay and the sort, then lays the directory's
 * profile values back on top. shownRows works on such a merged list and fills in for it during
 * loading. Rows are matched through rows::riderKey throughout, so the filter, the join and the
 * final lookup have to keep using the same key.
 */
#include "screen_models/deliveries/rider_fleet.h"

#include "screen_models/deliveries/delivery_loading_data.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "screen_models/deliveries/rider_form_model.h"

#include <QHash>

#include <algorithm>

namespace delivery::fleet {

namespace {

// True for a JSON boolean false and nothing else: a missing key, null, 0 or the text "false" all
// give false here, which isActive then reads as an active rider.
bool fleetIsFalse(const bj::object &row, std::string_view key)
{
    const bj::value *value = row.if_contains(key);
    return value && value->is_bool() && !value->get_bool();
}

QString fleetFilterWord(const QString &filter)
{
    return rows::pretty(filter).toLower();
}

} // namespace

const QList<std::string_view> &profileKeys()
{
    static const QList<std::string_view> keys{"fullName", "name", "phone",
                                              "username", "email", "branches",
                                              "branchIds", "vehicleType", "vehicleNumber",
                                              "fixedCommissionMinor", "distanceCommissionMinorPerKm",
                                              "dailySalaryMinor", "isActive"};
    return keys;
}

QList<bj::object> mergeRows(const QList<bj::object> &liveRows, const QList<bj::object> &statsRows,
                            const QList<bj::object> &directoryRows)
{
    QHash<QString, qsizetype> positions;
    QList<bj::object> joined;
    // Overlays one row on the joined row with the same rider key, opening an empty one at the
    // first sight of a key. Values laid later replace earlier ones, nulls included.
    const auto lay = [&](const bj::object &row) {
        const QString key = rows::riderKey(row);
        auto found = positions.constFind(key);
        if (found == positions.cend()) {
            // The size is read before the append, so it is the index of the slot added next.
            found = positions.insert(key, joined.size());
            joined.append(bj::object());
        }
        bj::object copy = joined.at(*found);
        for (const auto &entry : row)
            copy[entry.key()] = entry.value();
        joined[*found] = std::move(copy);
    };
    // The order of these three loops is the precedence. A key that is 1 in the directory, 2 in the
    // statistics and 3 in the live row ends as 3.
    for (const bj::object &row : directoryRows)
        lay(row);
    for (const bj::object &row : statsRows)
        lay(row);
    for (const bj::object &row : liveRows)
        lay(row);
    // Sorting keys are read once per row, not once per comparison.
    struct Keyed {
        qint64 active;
        QString name;
        qsizetype index;
    };
    QList<Keyed> keyed;
    keyed.reserve(joined.size());
    for (qsizetype i = 0; i < joined.size(); ++i)
        keyed.append({rows::activeDeliveries(joined.at(i)), rows::riderName(joined.at(i)), i});
    // Riders equal in both count and name keep the order in which their keys were first seen,
    // because the sort is stable.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.active != b.active)
            return a.active > b.active;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    QList<bj::object> sorted;
    sorted.reserve(joined.size());
    for (const Keyed &k : std::as_const(keyed))
        sorted.append(joined.at(k.index));
    return sorted;
}

QList<bj::object> mergeDirectoryRows(const QList<bj::object> &liveRows, const QList<bj::object> &statsRows,
                                     const QList<bj::object> &directoryRows)
{
    if (directoryRows.isEmpty())
        return {};
    // The pointers refer into directoryRows, which stays untouched for the whole call. If two
    // directory rows share a key, the later one is stored.
    QHash<QString, const bj::object *> directory;
    for (const bj::object &row : directoryRows)
        directory.insert(rows::riderKey(row), &row);
    const auto onPage = [&directory](const QList<bj::object> &list) {
        QList<bj::object> kept;
        for (const bj::object &row : list) {
            if (directory.contains(rows::riderKey(row)))
                kept.append(row);
        }
        return kept;
    };
    const QList<bj::object> joined = mergeRows(onPage(liveRows), onPage(statsRows), directoryRows);
    QList<bj::object> result;
    result.reserve(joined.size());
    for (const bj::object &row : joined) {
        bj::object fresh = row;
        // The key is read again from the joined row. If the directory has no entry for it, the row
        // keeps its joined values.
        if (const bj::object *source = directory.value(rows::riderKey(row))) {
            for (std::string_view key : profileKeys()) {
                // A profile key the directory row lacks is not erased, so a value from the
                // statistics or live row survives.
                if (const bj::value *value = source->if_contains(key))
                    fresh[key] = *value;
            }
        }
        result.append(std::move(fresh));
    }
    return result;
}

QString riderId(const bj::object &row)
{
    return rows::text(row, {"riderId", "id"});
}

bool isActive(const bj::object &row)
{
    return !fleetIsFalse(row, "isActive") && !fleetIsFalse(row, "active");
}

QString branchNames(const bj::object &row, const QList<Branch> &branches)
{
    const QStringList ids = RiderFormModel::branchIdsFrom(row);
    QStringList names;
    // Walking the branch list rather than the ids fixes the order, skips ids with no listed branch
    // and names a branch once even if its id is repeated in the row.
    for (const Branch &branch : branches) {
        if (ids.contains(branch.id()))
            names.append(branch.name());
    }
    return names.join(QStringLiteral(", "));
}

QString subtitle(qint64 total, const QString &filter)
{
    return QString::number(total) + u' ' + fleetFilterWord(filter) + QStringLiteral(" rider")
        + (total == 1 ? QString() : QStringLiteral("s"));
}

QString emptyText(const QString &filter)
{
    if (filter == u"INACTIVE")
        return QStringLiteral("No inactive rider accounts.");
    return QStringLiteral("No ") + fleetFilterWord(filter) + QStringLiteral(" riders for this branch.");
}

QString confirmationText(const bj::object &row)
{
    return rows::text(row, {"fullName", "name", "phone"});
}

Pill statusPill(const bj::object &row)
{
    // Tested before the status, so a deactivated rider reads "Inactive" whatever status the row
    // still carries.
    if (!isActive(row))
        return {QStringLiteral("Inactive"), 0xFF6B7280};
    const QString status = rows::riderStatus(row);
    return {rows::pretty(status), rows::statusColor(status)};
}

QList<bj::object> shownRows(const QList<bj::object> &merged, bool loading, const QString &filter, bool compact)
{
    if (!loading)
        return merged;
    QList<bj::object> shown = merged;
    if (shown.isEmpty()) {
        for (int i = 0; i < (compact ? 3 : 4); ++i)
            shown.append(DeliveryLoadingData::rider());
    }
    // Both flags are overwritten because isActive rejects a row when either is false; a leftover
    // false in one would contradict the filter. Filters other than "INACTIVE" count as active.
    const bool active = filter != u"INACTIVE";
    for (bj::object &row : shown) {
        row["active"] = active;
        row["isActive"] = active;
    }
    return shown;
}

QList<bj::object> placeholderRiders(bool compact, const QString &filter, const QList<Branch> &branches)
{
    QList<bj::object> riders;
    for (int i = 0; i < (compact ? 3 : 4); ++i) {
        bj::object row = DeliveryLoadingData::rider();
        row["isActive"] = filter != u"INACTIVE";
        bj::array ids;
        // Without branches the row still gets "branchIds", as an empty array.
        if (!branches.isEmpty())
            ids.push_back(jstr(branches.first().id()));
        row["branchIds"] = std::move(ids);
        riders.append(std::move(row));
    }
    return riders;
}

bool actionsInOneRow(double cardWidth, double textScale)
{
    // The needed width grows with the text: 600 at scale 1, 900 at scale 1.5.
    return cardWidth >= 600 * textScale;
}

} // namespace delivery::fleet
