#pragma once

#include "app_export.h"

#include <QPointer>
#include <QWidget>

class QBoxLayout;

// A movement line's input blocks: the quantity block alone, or with the cost block beside it
// (equal widths, 10 apart) when the window leaves room for both, else under it.
class APP_EXPORT StockMovementFieldsLayout : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideWidth = 560;

    // The window's width less 80 (when wider than 80) is at least wideWidth.
    static bool sideBySide(int windowWidth);

    StockMovementFieldsLayout(QWidget *quantity, QWidget *cost, QWidget *parent = nullptr);
    bool isSideBySide() const { return m_sideBySide; }
    // Places the blocks for the window's current width.
    void arrange();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_quantity;
    QPointer<QWidget> m_cost;
    QPointer<QWidget> m_window;
    QBoxLayout *m_layout;
    bool m_sideBySide = false;
};
