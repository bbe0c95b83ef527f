#pragma once

// What the printers page and the receipt print page build alike.

#include <functional>

class QScrollArea;
class QWidget;

// F5 and Ctrl+R run `refresh` anywhere in the window while the page is in it.
void addPrinterRefreshKeys(QWidget *page, std::function<void()> refresh);

// The page's frameless, see-through scroller; its content follows its width.
QScrollArea *printerPageScroll();
