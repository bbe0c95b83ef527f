/*
 * Shared pieces of the printer pages: refresh shortcuts that belong to a page, and a scroll area
 * without frame or background.
 */
#include "screens/printer_management/printer_page_parts.h"

#include <QKeySequence>
#include <QScrollArea>
#include <QShortcut>

void addPrinterRefreshKeys(QWidget *page, std::function<void()> refresh)
{
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Refresh), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, page);
        // The page owns the shortcut and is the connection's context, so both end with it.
        QObject::connect(shortcut, &QShortcut::activated, page, refresh);
    }
}

QScrollArea *printerPageScroll()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport is a widget of its own and would otherwise fill its background.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    return scroll;
}
