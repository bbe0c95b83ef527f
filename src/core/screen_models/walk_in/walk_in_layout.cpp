/*
 * Maps the body size and menu width to the counter screen's arrangement by fixed breakpoints,
 * without state.
 */
#include "screen_models/walk_in/walk_in_layout.h"

namespace walkin {

WalkInArrangement walkInArrangement(QSize body)
{
    WalkInArrangement arrangement;
    arrangement.wide = body.width() >= 980;
    if (arrangement.wide) {
        arrangement.cartWidth = body.width() >= 1240 ? 360 : 340;
        // A 1300 by 700 body gets the 360 cart, yet a compact one because of its height.
        arrangement.compactCart = body.width() < 1240 || body.height() < 720;
    } else {
        arrangement.compact = body.width() < 640;
    }
    return arrangement;
}

int walkInMenuColumns(int menuWidth)
{
    if (menuWidth >= 1360)
        return 4;
    if (menuWidth >= 920)
        return 3;
    if (menuWidth >= 620)
        return 2;
    return 1;
}

int walkInMenuCardHeight(int columns)
{
    return columns >= 3 ? 156 : 154;
}

} // namespace walkin
