#pragma once

#include "app_export.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_icon_tile.h"

#include <QPointer>
#include <QWidget>

// The width rules shared by the marketplace order card and its placeholder, each a pure
// function of the width the card (or a brand tile) gets and the user's text scale.
struct APP_EXPORT OrderHistoryCardLayout {
    static constexpr int surfaceMargin = 12;
    static constexpr int tileGap = 10;

    // Brand tiles per row: 3 from 1450 wide, 2 from 920, else 1.
    static int tilesPerRow(double cardWidth);
    // Each tile's width when `perRow` tiles share `rowWidth` with the gaps between them.
    static double tileWidth(double rowWidth, int perRow);
    // Narrower than 640, or when the text scale turns 14-point text into more than 18 points.
    static bool compactHeader(double cardWidth, double textScale);
    // Address and notes side by side (when both are there) from 720 wide.
    static bool addressBesideNotes(double cardWidth);
    // Item lines as a table in a tile at least 420 wide while 13-point text stays at 16 or less.
    static bool tableLines(double tileWidth, double textScale);
};

// A brand tile's frame, on the card and on its placeholder: a light border and a tinted band
// behind `head`, its first child, when there is one.
class APP_EXPORT OrderHistoryBrandFrame : public QWidget
{
public:
    QWidget *head = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The white rounded card with a light border and a soft shadow that frames every marketplace
// order card and its placeholder; the child sits 12 inside it.
class APP_EXPORT OrderHistoryCardSurface : public QWidget
{
    Q_OBJECT
public:
    explicit OrderHistoryCardSurface(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_child;
};

// The square icon of an order card's header: the icon in the accent colour on a rounded tile in
// the feedback icon colour, painted.
class APP_EXPORT OrderHistoryIconTile : public KitIconTile
{
    Q_OBJECT
public:
    OrderHistoryIconTile(LineIcon icon, int edge, int iconSize, double radius, QWidget *parent = nullptr);
};

// Two order card placeholders (two brand placeholders, then one), announced as "Loading order
// history".
class APP_EXPORT OrderHistoryLoading : public QWidget
{
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("Loading order history");
    // `layoutWidth`: the width the placeholders are laid out for first (their own later).
    explicit OrderHistoryLoading(QWidget *parent = nullptr, int layoutWidth = 640);
};

// The order count badge's placeholder (68 × 23), announced as "Loading order count".
class APP_EXPORT OrderHistoryCountLoading : public QWidget
{
    Q_OBJECT
public:
    static inline const QString label = QStringLiteral("Loading order count");
    explicit OrderHistoryCountLoading(QWidget *parent = nullptr);
};
