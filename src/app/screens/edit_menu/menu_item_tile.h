#pragma once

#include "app_export.h"
#include "screen_models/edit_menu/menu_item_admin.h"

#include <QAbstractButton>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

class MenuListModel;

namespace menutile {

// The serving dome in its 24-unit grid: knob, stem, dome and plate.
APP_EXPORT QPainterPath clochePath();
// Draws the dome in `box` (scaled from the grid), cut and slashed when unavailable.
APP_EXPORT void paintCloche(QPainter &painter, const QRectF &box, bool available, const QColor &color);

// What a row shows and offers for one item (every flag the list hands a tile).
struct TileState {
    bool duplicateName = false;
    bool canReorder = false;
    bool savingOrder = false;
    bool selectionMode = false;
    bool selected = false;
    bool savingAvailability = false;
    bool savingFeatured = false;
    bool showFeaturedToggle = true;
    bool inputEnabled = true;
};

// Where a tile's parts lie inside its row.
struct TileAreas {
    QRect card;
    QRect check;
    QRect image;
    QRect details;
    QRect availability;
    QRect featured;
    QRect handle;
    QRect edit;
    bool wide = true;
};

enum class TilePart { none,
                      card,
                      check,
                      availability,
                      featured,
                      handle,
                      edit };

// Wide at 760 and above with a text scale of at most 1.3.
APP_EXPORT bool isWide(int width, double textScale);
APP_EXPORT TileAreas tileAreas(const QRect &row, bool wide, bool compact, const TileState &state, bool lastInGroup);
APP_EXPORT TilePart partAt(const TileAreas &areas, const TileState &state, const QPoint &point);
// The height of an item row.
APP_EXPORT int tileHeight(bool wide, bool compact, int nameLines, int descriptionLines, bool lastInGroup,
                          double textScale);

// Tooltips and spoken names of the row's controls.
APP_EXPORT QString availabilityTooltip(const MenuItemAdmin &item, const TileState &state);
APP_EXPORT QString featuredTooltip(const MenuItemAdmin &item);
APP_EXPORT QString handleLabel(const TileState &state);
APP_EXPORT bool featuredEnabled(const MenuItemAdmin &item, const TileState &state);
APP_EXPORT bool availabilityEnabled(const TileState &state);

} // namespace menutile

// The serving dome as a widget: accent when available, slashed and grey when not.
class APP_EXPORT ItemAvailabilityIcon : public QWidget
{
    Q_OBJECT
public:
    explicit ItemAvailabilityIcon(bool available, const QColor &color, int size = 24, QWidget *parent = nullptr);
    void setAvailable(bool available);
    void setColor(const QColor &color);
    bool isAvailable() const { return m_available; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_available;
    QColor m_color;
};

// A pill of the category filter; red text for a category holding duplicate names.
class APP_EXPORT FilterChip : public QAbstractButton
{
    Q_OBJECT
public:
    FilterChip(const QString &label, bool compact, bool phone, QWidget *parent = nullptr);
    void setSelectedChip(bool selected);
    void setWarning(bool warning);
    bool isSelectedChip() const { return m_selected; }
    bool isWarning() const { return m_warning; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont chipFont() const;
    QMargins padding() const;

    bool m_compact;
    bool m_phone;
    bool m_selected = false;
    bool m_warning = false;
};

// Item pictures for the painted rows: fetched through the menu image cache under the signed
// image's key, decoded off the GUI thread at row size, kept in a bounded memory cache, and
// asked for only when a row is painted.
class APP_EXPORT MenuImageLoader : public QObject
{
    Q_OBJECT
public:
    explicit MenuImageLoader(QObject *parent = nullptr);
    enum class State { loading,
                       loaded,
                       failed };
    // The decoded picture, or starts loading it; `image` is set when loaded.
    State request(const QString &url, const QString &versionToken, int edge, QImage *image);

Q_SIGNALS:
    void imageReady(const QString &url);

private:
    QCache<QString, QImage> m_images;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
};

// Paints one row of the menu list: a category header, a subcategory heading, a gap, or the
// item tile with its image, name, description, price and actions.
class APP_EXPORT MenuItemTile : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MenuItemTile(MenuListModel *model, QObject *parent = nullptr);

    void setCompact(bool compact) { m_compact = compact; }
    bool compact() const { return m_compact; }
    void setTextScale(double scale) { m_textScale = scale; }
    double textScale() const { return m_textScale; }
    MenuImageLoader *images() const { return m_images; }
    void setDragging(int row) { m_draggingRow = row; }

    menutile::TileState stateFor(int row) const;
    bool isWideAt(int width) const { return menutile::isWide(width, m_textScale); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintItem(QPainter *painter, const QRect &rect, const MenuItemAdmin &item, const menutile::TileState &state,
                   bool last, const QFont &base) const;

    struct TileHeight {
        QString name;
        QString description;
        bool last = false;
        int height = 0;
    };

    MenuListModel *m_model;
    MenuImageLoader *m_images;
    // Row heights by item id for one width and text scale.
    mutable QHash<QString, TileHeight> m_heights;
    mutable int m_heightWidth = -1;
    mutable double m_heightScale = 0;
    bool m_compact = true;
    double m_textScale = 1.0;
    int m_draggingRow = -1;
};
