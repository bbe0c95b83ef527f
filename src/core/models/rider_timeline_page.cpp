#include "models/rider_timeline_page.h"

RiderTimelineFormatError::RiderTimelineFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

RiderTimelineTypeError::RiderTimelineTypeError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

RiderTimelineEntry RiderTimelineEntry::fromJson(const bj::object &json)
{
    RiderTimelineEntry entry;
    entry.m_json = json;
    return entry;
}

RiderTimelinePage RiderTimelinePage::fromJson(const bj::object &json)
{
    RiderTimelinePage page;

    const bj::value *hasMore = json.if_contains("hasMore");
    if (!hasMore || !hasMore->is_bool())
        throw RiderTimelineTypeError(QStringLiteral("\"hasMore\" must be a boolean."));
    page.m_hasMore = hasMore->get_bool();

    if (const bj::value *cursor = json.if_contains("nextCursor"); cursor && !cursor->is_null()) {
        if (!cursor->is_string())
            throw RiderTimelineTypeError(QStringLiteral("\"nextCursor\" must be text or null."));
        page.m_nextCursor = qstr(cursor->get_string());
    }

    const bj::value *items = json.if_contains("items");
    if (!items || !items->is_array())
        throw RiderTimelineTypeError(QStringLiteral("\"items\" must be a list."));
    for (const bj::value &item : items->get_array()) {
        if (!item.is_object())
            throw RiderTimelineTypeError(QStringLiteral("Timeline items must be objects."));
        page.m_entries.append(RiderTimelineEntry::fromJson(item.get_object()));
    }

    if (page.m_hasMore && (!page.m_nextCursor || page.m_nextCursor->isEmpty()))
        throw RiderTimelineFormatError(QStringLiteral("Missing timeline cursor."));
    return page;
}
