/*
 * Follows a chain of cursors, beginning with none, and joins the pages into one list in arrival
 * order. Each pass owns its entries, seen ids and used cursors, so a restart drops everything
 * gathered so far instead of mixing two chains. The caller supplies both the fetching and the wish
 * to go on.
 */
#include "screen_models/rider_tracking/rider_route_activity_loader.h"

#include "api/admin_api_core.h"

#include <QSet>

QCoro::Task<QList<RiderTimelineEntry>> loadRiderRouteActivity(RiderRoutePageFetcher fetch,
                                                              std::function<bool()> stillWanted)
{
    for (int pass = 0; pass < 2; ++pass) {
        QList<RiderTimelineEntry> entries;
        QSet<QString> ids;
        QSet<QString> cursorsUsed;
        std::optional<QString> cursor;
        bool restart = false;
        try {
            for (int page = 0;; ++page) {
                if (page >= riderRouteActivityPageLimit)
                    throw RiderTimelineFormatError(QStringLiteral("Order route cursor did not advance."));
                if (!stillWanted())
                    co_return QList<RiderTimelineEntry>();
                auto fetching = fetch(cursor);
                const RiderTimelinePage answer = co_await std::move(fetching);
                if (!stillWanted())
                    co_return QList<RiderTimelineEntry>();
                for (const RiderTimelineEntry &entry : answer.entries()) {
                    // An entry repeated on a later page keeps the place and content of its first
                    // copy.
                    if (ids.contains(entry.id))
                        continue;
                    ids.insert(entry.id);
                    entries.append(entry);
                }
                if (!answer.hasMore())
                    co_return entries;
                const std::optional<QString> next = answer.nextCursor();
                // With pages handing out the cursors A, B, A, the third answer throws here, long
                // before the page limit.
                if (!next || next->isEmpty() || cursorsUsed.contains(*next))
                    throw RiderTimelineFormatError(QStringLiteral("Order route cursor did not advance."));
                cursorsUsed.insert(*next);
                cursor = next;
            }
        } catch (const AdminApiException &error) {
            if (pass > 0 || error.statusCode() != 410)
                throw;
            restart = true;
        }
        if (!restart)
            break;
    }
    co_return QList<RiderTimelineEntry>();
}
