#pragma once

#include "app_export.h"
#include "models/rider_timeline_page.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the rider screen hands its activity timeline.
struct APP_EXPORT RiderActivityTimelineInputs {
    QString riderId;
    // Every time on the card is shown in this zone.
    QString timeZone;
    // None or empty: all branches.
    std::optional<QString> branchId;
    QDateTime from; // included
    QDateTime to;   // excluded
    // Raised by the host to force a reload.
    int reloadVersion = 0;

    bool operator==(const RiderActivityTimelineInputs &other) const = default;
};

// One page request of the timeline card.
struct APP_EXPORT RiderActivityQuery {
    QString riderId;
    std::optional<QString> branchId;
    QDateTime from;
    QDateTime to;
    // In the order of the event label table, whatever order they were picked in; empty: all.
    QStringList types;
    QString sort; // "desc" or "asc"
    std::optional<QString> cursor;
};

using RiderActivityFetch = std::function<QCoro::Task<RiderTimelinePage>(RiderActivityQuery query)>;

// Texts, kinds and layout rules of the activity timeline's rows.
namespace rider_activity {

// The selected types in the label table's order.
APP_EXPORT QStringList typesInTableOrder(const QStringList &selected);

// "ON_DELIVERY" → "On delivery"; none or empty → "Unknown".
APP_EXPORT QString status(const std::optional<QString> &code);
// Who produced the event ("RIDER_APP" → "Rider app"), else status() of the code.
APP_EXPORT QString source(const QString &code);
// How a location was captured ("ACTION_GPS" → "Action GPS"), else "Recorded location".
APP_EXPORT QString locationSource(const QString &code);
// The rider status colour of status changes and the new-status badge.
APP_EXPORT QRgb statusColor(const std::optional<QString> &status);

enum class Glyph { play,
                   stop,
                   locationPin,
                   storefront,
                   swap,
                   checkCircle,
                   scooter,
                   clipboard };

struct Kind {
    Glyph glyph;
    // None: the appearance's accent colour.
    std::optional<QRgb> color;
};
APP_EXPORT Kind kindOf(const RiderTimelineEntry &entry);

// "Wednesday, 5 Mar 2024": the event's day on the zone's wall clock.
APP_EXPORT QString dayLabel(const QDateTime &at, const QString &zone);
// "3:04:05 PM" and "5 Mar 2024, 3:04:05 PM" on the zone's wall clock.
APP_EXPORT QString timeText(const QDateTime &at, const QString &zone);
APP_EXPORT QString timeTooltip(const QDateTime &at, const QString &zone);
// Branch, source and an automatic change's cause, joined with " · ".
APP_EXPORT QString detailLine(const RiderTimelineEntry &entry);
// The lines of the map action's tooltip.
APP_EXPORT QString mapTooltip(const RiderTimelineEntry &entry, const QString &zone);
// The event icon's tooltip: why there is no location, else the title.
APP_EXPORT QString iconTooltip(const RiderTimelineEntry &entry);
// "1 event", "12 events".
APP_EXPORT QString eventCountText(int count);
// "All events", "1 event filter", "3 event filters".
APP_EXPORT QString filterLabel(int selected);
// The three loading rows shown from the period start.
APP_EXPORT QList<RiderTimelineEntry> placeholders(const QDateTime &from);

// The card's summary beside the time (true) or above it.
APP_EXPORT bool summaryBeside(double cardWidth, double textScale);
// Below the summary, the time and map action side by side (true) or wrapped.
APP_EXPORT bool timeBesideMap(double cardWidth, double textScale);

} // namespace rider_activity

// The rows of the activity list: a day header before the first event of each day, then the
// events, then (while a page loads) the placeholder events under their own header. Grows by
// inserting rows when a page is appended to the entries already shown.
class APP_EXPORT RiderActivityListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class RowKind { day,
                         event,
                         placeholder };
    struct Row {
        RowKind kind = RowKind::event;
        QString dayLabel;
        // Index into entries() (events) or placeholders() (placeholders).
        int entry = -1;
        // This entry's correlation id equals the previous entry's (not empty).
        bool linked = false;
        bool sameDayBefore = false;
        bool sameDayAfter = false;
    };
    enum Roles { entryIdRole = Qt::UserRole + 1,
                 rowKindRole };

    explicit RiderActivityListModel(QObject *parent = nullptr);

    // The entries in their order, read in place (the list must outlive the rows or the next
    // call, and announce its changes through this call); a list that starts with the entries
    // already shown only appends rows.
    void setEntries(const QList<RiderTimelineEntry> &entries, const QString &zone);
    // The loading rows below the entries (none: no placeholders).
    void setPlaceholders(const QList<RiderTimelineEntry> &placeholders);

    const QList<RiderTimelineEntry> &entries() const { return m_entries ? *m_entries : m_none; }
    const QList<RiderTimelineEntry> &placeholders() const { return m_placeholders; }
    const QString &zone() const { return m_zone; }
    const Row &rowAt(int row) const { return m_rows.at(row); }
    // The entry of an event or placeholder row; null for a day header.
    const RiderTimelineEntry *entryAt(int row) const;
    // The row of the event with that id, or -1.
    int rowOfEntry(const QString &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    static void appendRows(QList<Row> &rows, const QList<RiderTimelineEntry> &entries, int from, RowKind kind,
                           const QString &zone, QStringList &days);

    const QList<RiderTimelineEntry> *m_entries = nullptr;
    QStringList m_ids; // of the entries the rows show
    QList<RiderTimelineEntry> m_none;
    QList<RiderTimelineEntry> m_placeholders;
    QStringList m_days; // day label per entry
    QString m_zone;
    QList<Row> m_rows;
    int m_eventRowCount = 0; // rows of the entries, placeholders after them
};
