#pragma once

// Kit: pictures and faces in the accent colour. An icon, or a colour handed to a widget, is fixed
// in the accent of the moment it was made; these are made again on every appearance change, for
// as long as their widget lives, so an open page takes a new palette at once.

#include "app_export.h"
#include "widgets/line_icons.h"

#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

// Runs `show` now and again after every appearance change while `owner` lives.
APP_EXPORT void kitFollowAppearance(QWidget *owner, std::function<void()> show);

// Runs `react` after every change of the primary or accent colour (not now, nor for a change of
// font or text size alone) while `owner` lives: for a page that builds itself again on request,
// so every colour it read while building is read anew.
APP_EXPORT void kitOnPaletteChange(QWidget *owner, std::function<void()> react);

// Gives `button` the line icon in the accent colour, now and after every change. Called again,
// the new icon takes the old one's place, also after later changes.
APP_EXPORT void kitAccentIcon(QAbstractButton *button, LineIcon icon, int size);

// A `size`-square line icon in the accent colour, now and after every change.
APP_EXPORT LineIconView *kitAccentIconView(LineIcon icon, int size, QWidget *parent = nullptr);

// Shows the line icon in the accent colour as `label`'s picture, now and after every change.
APP_EXPORT void kitAccentPixmap(QLabel *label, LineIcon icon, int size);
