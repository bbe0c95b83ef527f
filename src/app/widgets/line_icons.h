#pragma once

#include "app_export.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

// Line icons of the sign-in road, the drawer and the feedback surfaces, drawn with the
// painter so they stay crisp at every scale without an icon theme.
enum class LineIcon {
    user,
    lock,
    eye,
    eyeOff,
    cutlery,
    bell,
    storefront,
    truck,
    arrowRight,
    shieldUser,
    shield,
    key,
    chat,
    clock,
    warning,
    check,
    checkCircle,
    info,
    error,
    close,
    wifiOff,
    dashboard,
    analytics,
    receipt,
    history,
    walkIn,
    star,
    inventory,
    edit,
    settings,
    logout,
    chevronRight,
    dispatch,
    category,
    label,
    tag,
    refresh,
    moreVertical,
    search,
    dropDown,
    add,
    business,
    link,
    locationPin,
    phone,
    atSign,
    myLocation,
    compass,
    radar,
    basket,
    scooter,
    bag,
    facebook,
    instagram,
    tiktok,
    youtube,
    fileMove,
    tree,
    touch,
    trendingUp,
    trendingDown,
    trendingFlat,
    table,
    event,
    globe,
    repeat,
    keyboard,
    percent,
    payments,
    wallet,
    domain,
    tune,
    cloudOff,
    creditCard,
    // An empty ring: an option that is off.
    circle,
    // The live orders board's own pictures.
    flame,
    doubleCheck,
    ban,
    // A card with one stripe; creditCard has the two-line band.
    card,
    // locationPin with a shoulder a little higher.
    mapPin,
    money,
    picture,
    motorcycle,
    printer,
    menu,
    // An open ring with its arrow head at the top: retry and reload.
    redo,
    // A telephone receiver; phone is a mobile.
    handset,
    // The new-order prompt's pictures, drawn with a finer line than the rest.
    teardropPin,
    // handset with rounded ends.
    roundHandset,
    // card a little taller, with rounder corners.
    tallCard,
    // picture with its hills reaching further.
    photo,
};

// An icon of `size` logical pixels at the screen's pixel ratio, drawn by `paint` into its box.
APP_EXPORT QIcon paintedIcon(int size, const std::function<void(QPainter &, const QRectF &)> &paint);

class APP_EXPORT LineIcons
{
public:
    // Draws the icon centred in `box` in `color`.
    static void paint(QPainter &painter, LineIcon icon, const QRectF &box, const QColor &color);
    static QIcon icon(LineIcon icon, const QColor &color, int size = 24);
};

// A fixed-size widget showing one line icon.
class APP_EXPORT LineIconView : public QWidget
{
    Q_OBJECT
public:
    LineIconView(LineIcon icon, const QColor &color, int size, QWidget *parent = nullptr);
    void setIcon(LineIcon icon);
    void setColor(const QColor &color);
    LineIcon lineIcon() const { return m_icon; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LineIcon m_icon;
    QColor m_color;
};
