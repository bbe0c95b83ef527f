#pragma once

#include "app_export.h"

#include <QSize>

namespace walkin {

// How the counter screen arranges itself for its body's size: the catalog beside a cart panel
// from 980 wide, else the catalog over a cart bar. `compact` means narrow here (below 640 in
// the narrow layout), unlike the item editor's flag of that name.
struct APP_EXPORT WalkInArrangement {
    bool wide = false;
    int cartWidth = 0;        // wide only
    bool compactCart = false; // wide only
    bool compact = false;     // narrow only

    friend bool operator==(const WalkInArrangement &, const WalkInArrangement &) = default;
};

APP_EXPORT WalkInArrangement walkInArrangement(QSize body);
// Menu grid columns for the menu area's width, and the card height that goes with them.
APP_EXPORT int walkInMenuColumns(int menuWidth);
APP_EXPORT int walkInMenuCardHeight(int columns);

} // namespace walkin
