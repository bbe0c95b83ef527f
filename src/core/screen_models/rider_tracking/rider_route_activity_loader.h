#pragma once

#include "app_export.h"
#include "models/rider_timeline_page.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>

using RiderRoutePageFetcher = std::function<QCoro::Task<RiderTimelinePage>(std::optional<QString> cursor)>;

// A back end that keeps handing out pages stops here; the cursor rule alone would let it
// keep a rider's route loading for ever.
inline constexpr int riderRouteActivityPageLimit = 2000;

// Every activity entry of the pages, each id once. A cursor that does not advance (or more
// than riderRouteActivityPageLimit pages) fails with RiderTimelineFormatError; an answer 410 in
// the first pass starts once more from the first page; a caller that stopped wanting the result
// (asked before and after each page) gets an empty list.
APP_EXPORT QCoro::Task<QList<RiderTimelineEntry>> loadRiderRouteActivity(RiderRoutePageFetcher fetch,
                                                                         std::function<bool()> stillWanted);
