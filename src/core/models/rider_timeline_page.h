#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <stdexcept>

// A timeline answer whose values contradict each other or do not parse (more pages without a
// cursor, an unreadable time).
class APP_EXPORT RiderTimelineFormatError : public std::runtime_error
{
public:
    explicit RiderTimelineFormatError(const QString &message);
};

// A timeline answer member of the wrong JSON kind.
class APP_EXPORT RiderTimelineTypeError : public std::runtime_error
{
public:
    explicit RiderTimelineTypeError(const QString &message);
};

// The known activity event types and their labels, in the order of the filter chips and of
// the "types" query value.
APP_EXPORT const QList<QPair<QString, QString>> &riderTimelineEventLabels();
APP_EXPORT bool isRiderTimelineEventType(const QString &type);

// Where a rider was when an event was recorded.
class APP_EXPORT RiderTimelineLocation
{
public:
    // None for anything but an object with finite coordinates in range and a readable
    // "capturedAt"; never throws.
    static std::optional<RiderTimelineLocation> parse(const bj::value *value);

    double latitude = 0;
    double longitude = 0;
    QDateTime capturedAt;
    std::optional<double> accuracyMeters;
    QString source;
};

// One event of a rider's activity timeline. Fields carry their answer's names.
class APP_EXPORT RiderTimelineEntry
{
public:
    // Throws RiderTimelineTypeError for a member of the wrong kind, RiderTimelineFormatError for
    // a time that does not parse or a "causalOrder" beyond 64 bits.
    static RiderTimelineEntry fromJson(const bj::object &json);

    QString id;
    QString type;
    QString riderId;
    QString source;
    QString correlationId;
    std::optional<QString> branchId;
    std::optional<QString> branchName;
    std::optional<QString> shiftId;
    std::optional<QString> orderId;
    std::optional<QString> orderNumber; // any answer value as its text form ("1042", "12.0")
    std::optional<QString> assignmentId;
    std::optional<QString> actorId;
    std::optional<QString> previousStatus;
    std::optional<QString> newStatus;
    QDateTime occurredAt;
    QDateTime recordedAt;
    std::optional<QDateTime> clientActionAt;
    qint64 causalOrder = 0;
    bool estimated = false;
    std::optional<RiderTimelineLocation> location;
    bj::object metadata;

    // The type's label; an unknown type with its underscores as spaces.
    QString title() const;
    std::optional<QString> locationUnavailableReason() const;
    std::optional<QString> actionLocationRejectedReason() const;
    std::optional<double> locationAgeSeconds() const;
    // Why there is no location, when the entry has none and says why.
    std::optional<QString> locationUnavailableLabel() const;
    static QString locationReasonLabel(const QString &reason);
};

// One cursor-paged slice of a rider's activity timeline.
class APP_EXPORT RiderTimelinePage
{
public:
    // Throws RiderTimelineTypeError for a member of the wrong kind, RiderTimelineFormatError
    // "Missing timeline cursor." when more pages follow without a cursor (checked before any
    // item is read); one bad item fails the page.
    static RiderTimelinePage fromJson(const bj::object &json);

    const QList<RiderTimelineEntry> &entries() const { return m_entries; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    bool hasMore() const { return m_hasMore; }

private:
    QList<RiderTimelineEntry> m_entries;
    std::optional<QString> m_nextCursor;
    bool m_hasMore = false;
};
