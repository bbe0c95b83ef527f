#pragma once

#include "app_export.h"

#include <QMargins>

#include <optional>

class QAbstractScrollArea;
class QScrollArea;

// The desktop scrollbar of the console: an 8-pixel thumb in its own gutter beside the
// content, never over it. Content stops short of the thumb by 2 pixels plus the gutter; a
// child that already has that much end padding gets nothing extra.
class APP_EXPORT AdminScrollbar
{
public:
    static constexpr int thickness = 8;
    static constexpr int defaultGutter = 8;

    // End space reserved beside content that has `endPadding` of its own:
    // gutter + 8 + 2 − endPadding, at least 0; nothing when the gutter is 0.
    static int reservedEndSpace(int gutterWidth, int endPadding);

    // Applies the rule to a scroll area: a vertical bar only as needed (always with
    // `thumbAlwaysVisible`), and for a QScrollArea the widget's layout padded at its end by
    // what the bar beside the viewport does not already take. `padding` replaces the
    // content's own padding in the computation.
    static void apply(QAbstractScrollArea *area, int gutterWidth = defaultGutter,
                      std::optional<QMargins> padding = std::nullopt, bool thumbAlwaysVisible = false);
};
