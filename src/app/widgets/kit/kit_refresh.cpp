/*
 * Gives a page its reload keys as child shortcuts, which are deleted along with it.
 */
#include "widgets/kit/kit_refresh.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void kitAddRefreshShortcuts(QWidget *page, std::function<void()> refresh)
{
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, page);
        // The default window context would also fire while the focus is elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, page, refresh);
    }
}
