/*
 * Works out where pages sit in a vertical strip and which page indexes a scroll position asks for.
 * sectionTops() adds up the tops, sectionAt() searches them, and wantedPages() applies that search
 * to both ends of the viewport. The search needs tops that never decrease, with one entry more
 * than there are pages.
 */
#include "screen_models/receipt_preview/receipt_preview_layout.h"

#include <algorithm>

namespace ReceiptPreviewLayout {

double displayWidth(double available)
{
    return std::clamp(available - 2 * listInset, 0.0, maxDisplayWidth);
}

QList<double> sectionTops(const QList<double> &pageHeights, const QSet<int> &startPages, double scale)
{
    QList<double> tops{0.0};
    // The gap counts into the start page's own span: heights 100 and 100 at scale 1, with page 1
    // starting a receipt, give tops 0, 100, 224.
    for (qsizetype i = 0; i < pageHeights.size(); ++i)
        tops.append(tops.last() + pageHeights[i] * scale + (startPages.contains(int(i)) ? receiptGap : 0.0));
    return tops;
}

int sectionAt(const QList<double> &tops, double position)
{
    const qsizetype pages = tops.size() - 1;
    if (pages <= 0)
        return 0;
    int low = 0;
    int high = int(pages) - 1;
    int found = 0;
    while (low <= high) {
        const int middle = (low + high) / 2;
        // The margin lets a position rounded just below a top still count as that page.
        if (tops[middle] <= position + 0.001) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

QList<int> wantedPages(const QList<double> &tops, double scrollOffset, double viewportHeight)
{
    const int pages = int(tops.size()) - 1;
    QList<int> wanted;
    if (pages <= 0)
        return wanted;
    const double y = std::max(0.0, scrollOffset - listInset);
    const int first = sectionAt(tops, y);
    const int last = sectionAt(tops, y + viewportHeight);
    for (int i = first; i <= last && wanted.size() < maxWanted; ++i)
        wanted.append(i);
    // The next page, then the previous one, each once: with fewer pages than four there is
    // nothing more to add.
    if (wanted.size() < maxWanted && last + 1 < pages)
        wanted.append(last + 1);
    if (wanted.size() < maxWanted && first - 1 >= 0)
        wanted.append(first - 1);
    return wanted;
}

} // namespace ReceiptPreviewLayout
