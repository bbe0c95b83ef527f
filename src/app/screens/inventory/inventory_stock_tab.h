#pragma once

#include "app_export.h"
#include "models/inventory.h"
#include "screens/inventory/inventory_view_kit.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class InventoryScreenModel;
class QPushButton;

// Columns of the stock grid for the width it has: 3 from 1050, 2 from 650, else 1.
APP_EXPORT int inventoryStockColumns(int width);

// The stock balances cut into rows of `columns` cards: one list row per grid row, so hundreds of
// balances cost one painted row each on screen.
class APP_EXPORT InventoryStockGridModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setStock(const QList<InventoryStockBalance> &stock, int columns);
    const QList<InventoryStockBalance> &stock() const { return m_stock; }
    int columns() const { return m_columns; }
    // The balance at a row's column; nullptr past the row's end.
    const InventoryStockBalance *balanceAt(int row, int column) const;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // What a card says, for assistive technology.
    static QString describe(const InventoryStockBalance &balance);
    // "FL-01 • GRAM", or the base unit alone without a SKU.
    static QString detailOf(const InventoryStockBalance &balance);

private:
    QList<InventoryStockBalance> m_stock;
    int m_columns = 1;
};

// Paints a grid row's cards: the icon tile (warning when low), name and detail, the red "LOW"
// badge, the action button, and the grey balance block with the on-hand quantity and the
// low-stock level.
class APP_EXPORT InventoryStockCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int gap = 10;
    static constexpr int cardHeight = 158;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Each card is (width − gap × (columns − 1)) / columns wide.
    static QRect cardRect(const QRect &rowRect, int columns, int column);
    static QRect actionRect(const QRect &card);

private:
    // The shapes every card shares, drawn once per card size (and the icon tiles once) and then
    // copied: a page of cards repaints without rasterising the same rounded outlines again.
    // A few card sizes are kept, so a window going back and forth between two widths (the grid
    // changing its columns) does not rasterise the outline again on every change.
    static constexpr int keptFrames = 4;
    struct Art {
        qreal ratio = 0;
        QList<QRgb> colors;
        QList<QPair<QSize, QPixmap>> frames; // most recently used first
        QPixmap tile[2];                     // plain, low
        QPixmap action;
    };
    // The frame for `cardSize`, or a null pixmap when the painter must draw the shapes itself.
    QPixmap prepareArt(QPainter *painter, const QSize &cardSize) const;
    mutable Art m_art;

public:
    // Text advances by font, so a repaint asks the shaper only for the text it draws; a text is
    // cut only when its measured width does not fit.
    struct Measured {
        QFont font;
        QHash<QString, qreal> widths;
        qreal width(const QFont &font, const QString &text);
        QString elided(const QFont &font, const QString &text, qreal room);
        QString elided(const QFont &font, const QString &text, int room);
    };

private:
    enum MeasuredFont { nameSlot,
                        detailSlot,
                        captionSlot,
                        quantitySlot,
                        unitSlot,
                        levelSlot,
                        measuredFonts };
    mutable Measured m_measured[measuredFonts];
};

// The grid: as tall as its rows (the page scrolls it); its columns follow its width.
class APP_EXPORT InventoryStockGrid : public InventoryRowList
{
    Q_OBJECT
public:
    explicit InventoryStockGrid(QWidget *parent = nullptr);
    InventoryStockGridModel *gridModel() const { return m_model; }
    void setStock(const QList<InventoryStockBalance> &stock);
    // Opens the action menu of the balance at `position` in the stock list.
    void openActions(int position);
    QSize sizeHint() const override;

    // A chosen menu entry ("threshold") for a balance.
    std::function<void(const QString &value, const InventoryStockBalance &)> onAction;

Q_SIGNALS:
    void menuOpened(QMenu *menu);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void relayout();
    void openActionsAt(int row, int column);

    InventoryStockGridModel *m_model;
};

// The action menu of a card: 250 wide, one entry, "Low-stock threshold".
class APP_EXPORT InventoryStockActionMenu : public QMenu
{
    Q_OBJECT
public:
    static constexpr int menuWidth = 250;
    explicit InventoryStockActionMenu(QWidget *parent = nullptr);
    // The entry's value.
    static QString thresholdValue() { return QStringLiteral("threshold"); }
};

// The Stock tab: "Current stock" with "Adjust stock", the grid or its empty panel, and "Transfer
// stock" when there is another branch.
class APP_EXPORT InventoryStockTab : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryStockTab(InventoryScreenModel *model, QWidget *parent = nullptr);
    void refresh();
    InventoryStockGrid *grid() const { return m_grid; }
    QPushButton *adjustButton() const;
    QPushButton *transferButton() const { return m_transfer; }
    QString subtitle() const;

private:
    QPointer<InventoryScreenModel> m_model;
    QWidget *m_header = nullptr;
    QWidget *m_empty = nullptr;
    InventoryStockGrid *m_grid = nullptr;
    QWidget *m_transferRow = nullptr;
    QPushButton *m_transfer = nullptr;
    qsizetype m_shownCount = -1;
};
