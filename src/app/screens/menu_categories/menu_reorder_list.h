#pragma once

// The pieces the categories page and the subcategories page share: the reorderable row card,
// its drag handle, and the push/leave of the page itself.

#include "app_export.h"
#include "widgets/kit/kit_panel.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

// What a reorderable list's rows and handles ask of its model. Every move rebuilds the list, so
// it runs on the model's next turn, never inside the row's own event, and not at all once the
// model is gone.
struct MenuReorderMoves {
    QPointer<QObject> model;
    // Whether the context menu offers its moves now.
    std::function<bool()> canMove;
    std::function<int()> count;
    std::function<void(int index, int delta)> moveBy;
    std::function<void(bool dragging)> setDragging;
    // `row` counts the rows above the release point, the dragged one included.
    std::function<void(int from, int row)> drop;
};

// One row card (white, rounded, light border); its context menu offers the keyboard-free
// "Move up" and "Move down".
class APP_EXPORT MenuReorderRow : public KitPanel
{
public:
    MenuReorderRow(MenuReorderMoves moves, int index, const QString &objectName);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    MenuReorderMoves m_moves;
    int m_index;
};

// A row's handle: drag it vertically and let go where the row should land; the landing place
// is counted among the rows named `rowName` directly inside `list`.
class APP_EXPORT MenuReorderHandle : public QWidget
{
public:
    struct Look {
        // The grip's dots, by whether the handle is enabled.
        std::function<QColor(bool enabled)> gripColor;
        // While it answers true a single accent dot shows in place of the grip.
        std::function<bool()> saving;
    };
    // With `endsLostDrags`, a drag whose release never arrives (it went to another window, the
    // handle went away) ends without a drop, so the page's actions come back.
    MenuReorderHandle(MenuReorderMoves moves, QWidget *list, QString rowName, int index, bool enabled, Look look,
                      bool endsLostDrags);
    ~MenuReorderHandle() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void abandon();

    MenuReorderMoves m_moves;
    QPointer<QWidget> m_list;
    QString m_rowName;
    int m_index;
    Look m_look;
    bool m_endsLostDrags;
    bool m_pressed = false;
};

// The page's scroller and the column its content is stacked in (12 apart, 12 above, 24 below).
struct MenuListPage {
    QScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *column;
};
APP_EXPORT MenuListPage menuListPage(const QString &scrollName = QString());
// Closes the column with `list` (named `listName`, its rows 8 apart) and sets the content in the
// scroller; the list's layout is returned.
APP_EXPORT QVBoxLayout *endMenuListPage(const MenuListPage &page, QWidget *list, const QString &listName);

// Pushes a list page and waits for it to go: true when it went reporting changes. Escape and
// the system back action go through `leave` (on the page's next turn), which reports them.
APP_EXPORT QCoro::Task<bool> pushMenuListPage(QWidget *context, QWidget *page, std::function<void()> leave);
