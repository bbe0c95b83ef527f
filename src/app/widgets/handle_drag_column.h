#pragma once

#include "app_export.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// A short column of row widgets reordered by dragging each row's handle (never the row
// itself). A drop is reported as (from, drop row counted before removal) after the release
// event has returned, so the callback may rebuild the rows. Move up/Move down stay with the
// caller (as actions on the handle), since only it knows when they apply.
class APP_EXPORT HandleDragColumn : public QWidget
{
    Q_OBJECT
public:
    explicit HandleDragColumn(int spacing = 10, QWidget *parent = nullptr);

    // Replaces the rows; `handles[i]` lies inside `rows[i]`. The column owns the rows.
    void setRows(const QList<QWidget *> &rows, const QList<QWidget *> &handles);
    const QList<QWidget *> &rows() const { return m_rows; }
    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }
    void setOnDrop(std::function<void(int from, int dropRow)> onDrop) { m_onDrop = std::move(onDrop); }
    bool isDragging() const { return m_from >= 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int dropRowAt(int y) const;

    QVBoxLayout *m_layout;
    QList<QWidget *> m_rows;
    QList<QPointer<QWidget>> m_handles;
    bool m_dragEnabled = true;
    int m_from = -1;
    int m_dropRow = -1;
    std::function<void(int, int)> m_onDrop;
};

// The grip a row is dragged by: six dots, an open-hand cursor, and its accessible name.
class APP_EXPORT DragHandle : public QWidget
{
    Q_OBJECT
public:
    explicit DragHandle(const QString &accessibleName, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
