#pragma once

// Kit: the content widget of a scroller that holds word-wrapped text. Replaces the per-dialog
// `QWidget` subclasses that only cleared the minimum size hint.

#include <QWidget>

// Its minimum is none: word-wrapped text would otherwise report the height it needs at its
// narrowest, and the area would scroll content that fits.
class KitScrolledContent : public QWidget
{
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};
