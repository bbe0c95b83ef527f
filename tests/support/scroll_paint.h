#pragma once

// What a window really shows after a page scrolled in small steps. Qt scrolls opaque content by
// copying the pixels already on the window and paints only the strip that came into view, so a
// fault there leaves marks that no fresh render shows: the window's backing store is read here
// (the offscreen platform hands it out through QScreen::grabWindow) and set against a fresh
// render of the same place.

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

// Scrolls `scroll` down by `step` pixels at a time, at most `distance` pixels, and back up the
// same way, letting each step reach the window before the next. Returns the bounds, in window
// coordinates, of the pixels of the strip `stripWidth` pixels wide along the scroll area's left
// edge that the window shows differently from a fresh render; an empty rectangle when none.
inline QRect staleLeftEdgeAfterScrolling(QWidget *window, QScrollArea *scroll, int step, int distance,
                                         int stripWidth = 24)
{
    QScrollBar *bar = scroll->verticalScrollBar();
    const auto settle = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    settle();
    const int top = bar->value();
    const int bottom = std::min(bar->maximum(), top + distance);
    for (int value = top + step; value <= bottom; value += step) {
        bar->setValue(value);
        settle();
    }
    for (int value = bar->value() - step; value >= top; value -= step) {
        bar->setValue(value);
        settle();
    }
    const QRect strip(scroll->mapTo(window, QPoint(0, 0)), QSize(stripWidth, scroll->height()));
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage().copy(strip).convertToFormat(QImage::Format_RGB32);
    // The whole window, then the strip: a render of the strip alone rounds soft shadows differently.
    const QImage fresh = window->grab().toImage().copy(strip).convertToFormat(QImage::Format_RGB32);
    QRect stale;
    for (int y = 0; y < std::min(shown.height(), fresh.height()); ++y) {
        for (int x = 0; x < std::min(shown.width(), fresh.width()); ++x) {
            if (shown.pixel(x, y) != fresh.pixel(x, y))
                stale |= QRect(strip.x() + x, strip.y() + y, 1, 1);
        }
    }
    return stale;
}
