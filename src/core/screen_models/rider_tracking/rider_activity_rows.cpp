/*
 * Turns rider timeline entries into display text, icons and colours, and into a flat list model
 * with day headings. The free functions work on one value or entry at a time and hold no state.
 * The model keeps a pointer to the caller's entries plus its own rows, ids and day labels; event
 * rows come first, placeholder rows after them, and m_eventRowCount marks the border. setEntries
 * either resets the model or inserts an appended page at that border, while setPlaceholders
 * replaces only the tail. Both build rows through appendRows, which groups by the same day text
 * that the headings show.
 */
#include "screen_models/rider_tracking/rider_activity_rows.h"

#include "utils/helper/local_time.h"
#include "utils/rider_timeline_calendar.h"

namespace {

// Day headings, times and tooltips all convert through here, so an event's clock time and its
// heading agree even when the zone is unknown.
QDateTime riderActivityLocal(const QDateTime &at, const QString &zone)
{
    try {
        return RiderTimelineCalendar::local(at, zone);
    } catch (const UnknownTimeZoneError &) {
        // The host passes a known zone; a bad one shows the machine's wall clock.
        return at.toLocalTime();
    }
}

} // namespace

namespace rider_activity {

// Walks the label table rather than the selection, so the result doesn't depend on the order of
// picking. A selected type without a label is dropped.
QStringList typesInTableOrder(const QStringList &selected)
{
    QStringList types;
    for (const auto &label : riderTimelineEventLabels()) {
        if (selected.contains(label.first))
            types.append(label.first);
    }
    return types;
}

// Turns a code into a sentence-case phrase: "ON_DELIVERY" becomes "on delivery", then "On
// delivery". The empty check must come first because the first character is then written in place.
QString status(const std::optional<QString> &code)
{
    if (!code || code->isEmpty())
        return QStringLiteral("Unknown");
    QString text = code->toLower().replace(u'_', u' ');
    text[0] = text[0].toUpper();
    return text;
}

QString source(const QString &code)
{
    if (code == u"RIDER_APP")
        return QStringLiteral("Rider app");
    if (code == u"ADMIN_APP")
        return QStringLiteral("Admin app");
    if (code == u"SYSTEM")
        return QStringLiteral("Automatic change");
    if (code == u"GPS_DETECTION")
        return QStringLiteral("GPS detection");
    if (code == u"GPS")
        return QStringLiteral("GPS location");
    if (code == u"HISTORICAL")
        return QStringLiteral("Historical record");
    // An unlisted code still gets readable text, and an empty one reads "Unknown".
    return status(code);
}

QString locationSource(const QString &code)
{
    if (code == u"ACTION_GPS")
        return QStringLiteral("Action GPS");
    if (code == u"RIDER_GPS")
        return QStringLiteral("Recent rider GPS");
    if (code == u"GPS")
        return QStringLiteral("Recorded GPS");
    if (code == u"SHIFT_REQUEST")
        return QStringLiteral("Legacy shift location · accuracy unknown");
    return QStringLiteral("Recorded location");
}

// Colours are 0xAARRGGBB with full alpha. A missing status and an unlisted one share the final
// grey.
QRgb statusColor(const std::optional<QString> &value)
{
    const QString code = value.value_or(QString());
    if (code == u"AVAILABLE")
        return 0xFF15803D;
    if (code == u"ON_DELIVERY")
        return 0xFF2563EB;
    if (code == u"ON_BREAK")
        return 0xFF92400E;
    return 0xFF4B5563;
}

// Picks the icon and its colour by event type. A nullopt colour means the type has none of its own
// and leaves the choice to the caller; a status change takes the colour of the status it moved to.
Kind kindOf(const RiderTimelineEntry &entry)
{
    const QString &type = entry.type;
    if (type == u"SHIFT_STARTED")
        return {Glyph::play, 0xFF15803D};
    if (type == u"SHIFT_ENDED")
        return {Glyph::stop, 0xFF4B5563};
    if (type == u"GPS_LOCATION")
        return {Glyph::locationPin, 0xFF2563EB};
    if (type == u"RETURNED_TO_RESTAURANT")
        return {Glyph::storefront, std::nullopt};
    if (type == u"STATUS_CHANGED")
        return {Glyph::swap, statusColor(entry.newStatus)};
    if (type == u"ORDER_DELIVERED")
        return {Glyph::checkCircle, 0xFF15803D};
    if (type == u"ORDER_DISPATCHED")
        return {Glyph::scooter, 0xFF2563EB};
    return {Glyph::clipboard, std::nullopt};
}

// appendRows compares this text to decide where a day starts, so the pattern has to name one full
// calendar date. Without the year, for example, two different dates could share a heading.
QString dayLabel(const QDateTime &at, const QString &zone)
{
    return LocalTime::formatPattern(riderActivityLocal(at, zone), u"EEEE, d MMM yyyy");
}

QString timeText(const QDateTime &at, const QString &zone)
{
    return LocalTime::formatPattern(riderActivityLocal(at, zone), u"h:mm:ss a");
}

QString timeTooltip(const QDateTime &at, const QString &zone)
{
    return LocalTime::formatPattern(riderActivityLocal(at, zone), u"d MMM yyyy, h:mm:ss a");
}

// Joins branch, source and, for system events only, the cause. Branch "Main", source SYSTEM and
// cause "SHIFT_ENDED" give "Main · Automatic change · Shift ended".
QString detailLine(const RiderTimelineEntry &entry)
{
    QStringList parts;
    if (entry.branchName && !entry.branchName->isEmpty())
        parts.append(*entry.branchName);
    parts.append(source(entry.source));
    if (entry.source == u"SYSTEM") {
        if (const bj::value *cause = entry.metadata.if_contains("cause"); cause && !cause->is_null()) {
            // The cause's text form, as any JSON value reads.
            parts.append(status(cause->is_string() ? qstr(cause->get_string()) : jsonTextForm(*cause)));
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QString mapTooltip(const RiderTimelineEntry &entry, const QString &zone)
{
    if (!entry.location)
        return {};
    const RiderTimelineLocation &location = *entry.location;
    QStringList lines{locationSource(location.source)};
    lines.append(QStringLiteral("Captured ") + timeTooltip(location.capturedAt, zone) + QStringLiteral(" (") + zone
                 + QStringLiteral(")"));
    if (location.accuracyMeters)
        lines.append(QStringLiteral("Reported accuracy: ±") + QString::number(*location.accuracyMeters, 'f', 1)
                     + QStringLiteral(" m"));
    // Tests whether an age is present, not its value, so an age of zero still prints as "0.0 s".
    if (const std::optional<double> age = entry.locationAgeSeconds())
        lines.append(QStringLiteral("Age at event: ") + QString::number(*age, 'f', 1) + QStringLiteral(" s"));
    if (const std::optional<QString> rejected = entry.actionLocationRejectedReason())
        lines.append(QStringLiteral("Action GPS not used: ") + RiderTimelineEntry::locationReasonLabel(*rejected));
    return lines.join(u'\n');
}

QString iconTooltip(const RiderTimelineEntry &entry)
{
    return entry.locationUnavailableLabel().value_or(entry.title());
}

QString eventCountText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" event") : QStringLiteral(" events"));
}

QString filterLabel(int selected)
{
    if (selected <= 0)
        return QStringLiteral("All events");
    return QString::number(selected) + QStringLiteral(" event ")
        + (selected == 1 ? QStringLiteral("filter") : QStringLiteral("filters"));
}

// Builds sample entries through the same JSON parser as real ones, so they can pass through the
// same row code. The ids differ by type, as in "loading-ORDER_DELIVERED", and all of them carry
// the time given, so they fall on one day.
QList<RiderTimelineEntry> placeholders(const QDateTime &from)
{
    const QString at = LocalTime::toIso8601Utc(from);
    QList<RiderTimelineEntry> entries;
    for (const char *type : {"ORDER_DELIVERED", "ORDER_DISPATCHED", "SHIFT_STARTED"}) {
        bj::object json;
        const QString typeText = QString::fromLatin1(type);
        json["id"] = jstr(QStringLiteral("loading-") + typeText);
        json["type"] = type;
        json["riderId"] = "";
        json["source"] = "RIDER_APP";
        json["correlationId"] = "";
        json["causalOrder"] = 0;
        if (typeText.startsWith(u"ORDER_"))
            json["orderNumber"] = "000";
        json["occurredAt"] = jstr(at);
        json["recordedAt"] = jstr(at);
        json["branchName"] = "Restaurant branch";
        bj::object location;
        location["latitude"] = 0;
        location["longitude"] = 0;
        location["source"] = "GPS";
        location["capturedAt"] = jstr(at);
        json["location"] = std::move(location);
        json["metadata"] = bj::object();
        entries.append(RiderTimelineEntry::fromJson(json));
    }
    return entries;
}

// Both limits must hold: with 12 as the base size, the text scale may reach 1.25 (12 × 1.25 = 15).
bool summaryBeside(double cardWidth, double textScale)
{
    return cardWidth >= 560 && 12 * textScale <= 15;
}

// Looser than summaryBeside: 240 wide is enough, and the text scale may reach 1.5 (12 × 1.5 = 18).
bool timeBesideMap(double cardWidth, double textScale)
{
    return cardWidth >= 240 && 12 * textScale <= 18;
}

} // namespace rider_activity

RiderActivityListModel::RiderActivityListModel(QObject *parent)
    : QAbstractListModel(parent) { }

// Appends rows for entries from index "from" on, with a heading wherever the day changes. On
// entry, days must hold one label for each entry before "from", and rows must already contain
// their rows, since both are consulted for the first new entry. Three entries on Monday, Monday
// and Tuesday give heading, event, event, heading, event.
void RiderActivityListModel::appendRows(QList<Row> &rows, const QList<RiderTimelineEntry> &entries, int from,
                                        RowKind kind, const QString &zone, QStringList &days)
{
    for (int i = from; i < entries.size(); ++i) {
        const RiderTimelineEntry &entry = entries.at(i);
        const QString day = rider_activity::dayLabel(entry.occurredAt, zone);
        const bool sameDay = i > 0 && days.at(i - 1) == day;
        if (!sameDay)
            rows.append(Row{RowKind::day, day, -1, false, false, false});
        Row row;
        row.kind = kind;
        row.dayLabel = day;
        row.entry = i;
        // Links only direct neighbours in the list. An empty correlation id links nothing,
        // otherwise unrelated entries without one would join up.
        row.linked = i > 0 && !entry.correlationId.isEmpty() && entry.correlationId == entries.at(i - 1).correlationId;
        row.sameDayBefore = sameDay;
        if (sameDay) {
            // The previous event row (the last row so far) now has a same-day neighbour after it.
            for (int r = int(rows.size()) - 1; r >= 0; --r) {
                if (rows[r].kind != RowKind::day) {
                    rows[r].sameDayAfter = true;
                    break;
                }
            }
        }
        rows.append(row);
        days.append(day);
    }
}

// Keeps a pointer to the list, not a copy, so the caller must keep it alive and in place while the
// model is in use. If the zone is unchanged and the old ids form a prefix of the new list, the
// rows are extended, which spares views a reset; anything else, including a first fill, resets.
void RiderActivityListModel::setEntries(const QList<RiderTimelineEntry> &entries, const QString &zone)
{
    const qsizetype old = m_ids.size();
    bool extends = zone == m_zone && old > 0 && entries.size() >= old;
    for (qsizetype i = 0; extends && i < old; ++i)
        extends = entries.at(i).id == m_ids.at(i);
    // Set before the early return, so that existing rows read from the new list even when no row
    // is added.
    m_entries = &entries;
    if (extends && entries.size() == old)
        return;
    if (!extends) {
        beginResetModel();
        m_zone = zone;
        m_ids.clear();
        for (const RiderTimelineEntry &entry : entries)
            m_ids.append(entry.id);
        m_days.clear();
        m_rows.clear();
        appendRows(m_rows, entries, 0, RowKind::event, m_zone, m_days);
        m_eventRowCount = int(m_rows.size());
        // Placeholders get their own day list, so they start with a heading even if the last event
        // falls on the same day, and m_days stays in step with the events.
        QStringList placeholderDays;
        appendRows(m_rows, m_placeholders, 0, RowKind::placeholder, m_zone, placeholderDays);
        endResetModel();
        return;
    }
    // A page appended: only new rows (and the flag of the last event shown) change.
    QList<Row> rows = m_rows.mid(0, m_eventRowCount);
    const QList<Row> tail = m_rows.mid(m_eventRowCount);
    int lastEventRow = -1;
    for (int r = int(rows.size()) - 1; r >= 0; --r) {
        if (rows[r].kind != RowKind::day) {
            lastEventRow = r;
            break;
        }
    }
    // Remembered before appending, because appendRows may set this flag on the last old event when
    // the new page continues its day.
    const bool wasFollowed = lastEventRow >= 0 && rows[lastEventRow].sameDayAfter;
    for (qsizetype i = old; i < entries.size(); ++i)
        m_ids.append(entries.at(i).id);
    appendRows(rows, entries, int(old), RowKind::event, m_zone, m_days);
    // At least one, since the list has grown here, so the inserted range is never empty. With 5
    // event rows and two more events on the same day, rows 5 and 6 are inserted and the
    // placeholders move down by two.
    const int added = int(rows.size()) - m_eventRowCount;
    const int insertAt = m_eventRowCount;
    beginInsertRows(QModelIndex(), insertAt, insertAt + added - 1);
    m_rows = rows + tail;
    m_eventRowCount = int(rows.size());
    endInsertRows();
    // The row lies before the insertion point, so its index still holds afterwards.
    if (lastEventRow >= 0 && m_rows[lastEventRow].sameDayAfter != wasFollowed) {
        const QModelIndex changed = index(lastEventRow);
        Q_EMIT dataChanged(changed, changed);
    }
}

// Replaces the tail as a removal followed by an insertion, leaving event rows untouched. Labels
// use the zone from the last setEntries call; a later reset rebuilds them from the stored
// placeholders.
void RiderActivityListModel::setPlaceholders(const QList<RiderTimelineEntry> &placeholders)
{
    const int shown = int(m_rows.size()) - m_eventRowCount;
    if (placeholders.isEmpty() && shown == 0)
        return;
    if (shown > 0) {
        beginRemoveRows(QModelIndex(), m_eventRowCount, int(m_rows.size()) - 1);
        m_rows.resize(m_eventRowCount);
        m_placeholders.clear();
        endRemoveRows();
    }
    if (placeholders.isEmpty())
        return;
    QList<Row> rows;
    QStringList days;
    appendRows(rows, placeholders, 0, RowKind::placeholder, m_zone, days);
    beginInsertRows(QModelIndex(), m_eventRowCount, m_eventRowCount + int(rows.size()) - 1);
    m_placeholders = placeholders;
    m_rows += rows;
    endInsertRows();
}

// A row's entry number indexes the caller's list for events and m_placeholders for placeholders.
// Day headings and rows out of range give null. The pointer refers into those lists, so don't keep
// it across a change to either.
const RiderTimelineEntry *RiderActivityListModel::entryAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    const Row &r = m_rows.at(row);
    switch (r.kind) {
    case RowKind::event:
        return m_entries && r.entry < m_entries->size() ? &m_entries->at(r.entry) : nullptr;
    case RowKind::placeholder:
        return &m_placeholders.at(r.entry);
    case RowKind::day:
        break;
    }
    return nullptr;
}

// Searches event rows only, so a placeholder's id is not found and gives -1. Headings shift the
// rows, which is why an entry's index can't serve as its row.
int RiderActivityListModel::rowOfEntry(const QString &id) const
{
    for (int r = 0; r < m_eventRowCount; ++r) {
        if (m_rows.at(r).kind == RowKind::event && m_ids.at(m_rows.at(r).entry) == id)
            return r;
    }
    return -1;
}

int RiderActivityListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RiderActivityListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (row.kind == RowKind::day)
            return row.dayLabel;
        if (const RiderTimelineEntry *entry = entryAt(index.row()))
            return entry->title();
        return {};
    // Placeholders answer with their own ids; day headings give an empty value.
    case entryIdRole:
        if (const RiderTimelineEntry *entry = entryAt(index.row()))
            return entry->id;
        return {};
    case rowKindRole:
        return int(row.kind);
    default:
        return {};
    }
}
