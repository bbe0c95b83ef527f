#pragma once

#include "app_export.h"

class QLayout;
class QWidget;

// Kit: the "take every item out and let its widget go" loop that pages ran before rebuilding a
// list. The widgets are deleted later, not now: the click that asked for the rebuild may still
// be running inside one of them.
APP_EXPORT void kitClearLayout(QLayout *layout);

// The same for one widget being replaced: takes `widget` (when there is one) out of `layout`,
// hides it and deletes it later.
APP_EXPORT void kitRetire(QLayout *layout, QWidget *widget);
