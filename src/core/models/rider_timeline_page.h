#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// A timeline answer whose values contradict each other (more pages without a cursor).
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

// One event of a rider's activity timeline. Only the answer object is kept so far; the typed
// fields and their reading rules come with the rider tracking feature.
class APP_EXPORT RiderTimelineEntry
{
public:
    static RiderTimelineEntry fromJson(const bj::object &json);

    const bj::object &json() const { return m_json; }

private:
    bj::object m_json;
};

// One cursor-paged slice of a rider's activity timeline.
class APP_EXPORT RiderTimelinePage
{
public:
    // Throws RiderTimelineTypeError for a member of the wrong kind, RiderTimelineFormatError
    // "Missing timeline cursor." when more pages follow without a cursor.
    static RiderTimelinePage fromJson(const bj::object &json);

    const QList<RiderTimelineEntry> &entries() const { return m_entries; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    bool hasMore() const { return m_hasMore; }

private:
    QList<RiderTimelineEntry> m_entries;
    std::optional<QString> m_nextCursor;
    bool m_hasMore = false;
};
