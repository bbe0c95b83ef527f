#pragma once

#include "app_export.h"
#include "screen_models/walk_in/walk_in_records.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace walkin {
class WalkInOrderModel;
}

// The menu area as one list of flattened rows: a category heading, a subcategory heading, or a
// row of up to N cards, so thousands of items cost one painted row each on screen.
class APP_EXPORT WalkInMenuListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class RowKind { category,
                         subcategory,
                         cards };
    struct Row {
        RowKind kind = RowKind::cards;
        QString title;
        int count = 0;
        QList<int> items; // indexes into the visible items
    };

    using QAbstractListModel::QAbstractListModel;

    // The visible items of the model's filter and query, grouped and cut into rows of `columns`.
    void rebuild(const walkin::WalkInOrderModel &model, int columns, bool compact);
    // The visible items, in order.
    int itemCount() const { return int(m_visible.size()); }
    const walkin::WalkInMenuItem &item(int index) const { return m_all.at(m_visible.at(index)); }
    const Row &rowAt(int row) const { return m_rows.at(row); }
    const QHash<QString, QString> &categoryNames() const { return m_categoryNames; }
    int columns() const { return m_columns; }
    bool compact() const { return m_compact; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    // The catalog's list (shared, not copied) and the visible ones as indexes into it.
    QList<walkin::WalkInMenuItem> m_all;
    QList<qsizetype> m_visible;
    QList<Row> m_rows;
    QHash<QString, QString> m_categoryNames;
    int m_columns = 1;
    bool m_compact = false;
};

class MenuImageLoader;

class APP_EXPORT WalkInMenuDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit WalkInMenuDelegate(QObject *parent = nullptr);
    // The cards' pictures, loaded as rows are painted.
    MenuImageLoader *images() const { return m_images; }
    static constexpr int gap = 12;
    static constexpr int compactCardHeight = 96;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The card rectangle of column `column` in a row of `rowRect`.
    static QRect cardRect(const QRect &rowRect, int columns, int column);

private:
    MenuImageLoader *m_images;
};

// The list view: a tap on a card reports its item.
class APP_EXPORT WalkInMenuView : public QListView
{
    Q_OBJECT
public:
    explicit WalkInMenuView(QWidget *parent = nullptr);
    WalkInMenuListModel *menuModel() const { return m_model; }
    // The visible item under a point of the viewport; -1 for none.
    int itemAt(const QPoint &point) const;
    // The card of visible item `item` in viewport coordinates; empty
    // when its row is not laid out.
    QRect cardRect(int item) const;

Q_SIGNALS:
    void itemTapped(const walkin::WalkInMenuItem &item);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    WalkInMenuListModel *m_model;
};
