#pragma once

#include "app_export.h"

#include <QList>
#include <QSet>

// Where the pages of a receipt preview sit in the continuous strip, and which of them are worth
// rasterising for a scroll position (at most four at a time).
namespace ReceiptPreviewLayout {

inline constexpr double listInset = 14;
inline constexpr double receiptGap = 24;
inline constexpr double maxDisplayWidth = 520;
inline constexpr int maxWanted = 4;

// The page width on screen for the width the strip is given.
APP_EXPORT double displayWidth(double available);
// The top of every page plus the end of the last one; a receipt's first page (but the first)
// starts after a gap.
APP_EXPORT QList<double> sectionTops(const QList<double> &pageHeights, const QSet<int> &startPages, double scale);
// The last page whose top is at or above `position`.
APP_EXPORT int sectionAt(const QList<double> &tops, double position);
// The visible pages from the top, then the next page and the previous one, at most four.
APP_EXPORT QList<int> wantedPages(const QList<double> &tops, double scrollOffset, double viewportHeight);

} // namespace ReceiptPreviewLayout
