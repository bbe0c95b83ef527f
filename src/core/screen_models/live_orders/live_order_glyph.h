#pragma once

// The names of the pictures on the board's chips and cards; LiveOrderGlyphs
// (screens/live_orders/live_order_glyphs.h) draws them.
enum class LiveOrderGlyph {
    bell,
    flame,
    checkCircle,
    truck,
    doubleCheck,
    ban,
    receipt,
    store,
    clock,
    card,
    mapPin,
    money,
    arrow,
    picture,
    motorcycle,
    eye,
    printer,
    menu,
    redo,
    phone,
    whatsapp,
    info,
    refresh,
};
