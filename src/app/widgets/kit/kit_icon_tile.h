#pragma once

// Kit: the small rounded square tinted with a colour and holding a line icon in it, which page
// headers, list rows and cards each painted in a class of their own.

#include "app_export.h"
#include "widgets/line_icons.h"

#include <QColor>
#include <QWidget>

#include <optional>

struct KitIconTileLook {
    double radius = 10;
    // The icon's distance from each edge.
    double inset = 8;
    // The fill is the ink over white at this opacity, unless `fill` is given.
    double tint = 0.12;
    std::optional<QColor> fill;
    // The ink at `tint` opacity over whatever lies below, in place of the blend over white.
    bool seeThrough = false;
};

// An `edge`-square tile. Without an ink colour it follows the accent colour as that changes.
class APP_EXPORT KitIconTile : public QWidget
{
public:
    KitIconTile(LineIcon icon, int edge, KitIconTileLook look, std::optional<QColor> ink = std::nullopt,
                QWidget *parent = nullptr);

    LineIcon icon() const { return m_icon; }
    void setIcon(LineIcon icon, std::optional<QColor> ink);
    void setLook(KitIconTileLook look);

protected:
    void paintEvent(QPaintEvent *event) override;
    QColor ink() const;
    QRectF iconRect() const;

private:
    LineIcon m_icon;
    KitIconTileLook m_look;
    std::optional<QColor> m_ink;
};
