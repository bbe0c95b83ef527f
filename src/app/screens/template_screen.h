#pragma once

// The option template list page: variation and add-on group templates under two tabs, shown as
// a grid of painted tiles (edit, delete with its spinner), the typed-name delete and the
// editor round trip. State and flows live in TemplateListModel.

#include "app_export.h"
#include "screen_models/edit_template/template_list_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QListView>
#include <QStyledItemDelegate>

class AppElevatedButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

// The tiles of the selected tab (or placeholder tiles while loading).
class APP_EXPORT TemplateTileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1,
                subtitleRole,
                deletingRole,
                skeletonRole };
    struct Tile {
        QString id;
        QString title;
        QString subtitle;
        bool deleting = false;
    };

    using QAbstractListModel::QAbstractListModel;
    // Replaces the rows; an unchanged list only repaints what changed.
    void setTiles(QList<Tile> tiles);
    void setSkeleton(int count);
    bool isSkeleton() const { return m_skeleton > 0; }
    const Tile *tileAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Tile> m_tiles;
    int m_skeleton = 0;
};

class APP_EXPORT TemplateTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int compactHeight = 88;
    static constexpr int stackedHeight = 96;

    // Tiles of a grid row sit at multiples of (tile width + gap) while the view's cells are a
    // whole-pixel share of the width: a cell's column decides where its tile is drawn.
    struct Grid {
        int columns = 1;
        int gap = 8;
        int tileWidth = 300;
        int cellWidth = 300;
        int tileHeight = compactHeight;
    };
    // The grid for a list `width` wide: compact = the wrapping grid, else one column.
    static Grid gridFor(int width, bool compact);

    using QStyledItemDelegate::QStyledItemDelegate;
    void setGrid(const Grid &grid) { m_grid = grid; }
    const Grid &grid() const { return m_grid; }
    void setSpinnerAngle(int angle) { m_spinnerAngle = angle; }
    int spinnerAngle() const { return m_spinnerAngle; }

    // The tile drawn in the view's cell `cell`, and its hit areas.
    QRect tileRect(const QRect &cell) const;
    QRect editRect(const QRect &cell) const;
    QRect deleteRect(const QRect &cell) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    Grid m_grid;
    int m_spinnerAngle = 0;
};

class APP_EXPORT TemplateScreen : public AdaptiveAdminScaffold, private TemplateListUi
{
    Q_OBJECT
public:
    // `initialTab`: 0 variation templates, 1 add-on group templates.
    explicit TemplateScreen(int initialTab, QWidget *parent = nullptr);
    ~TemplateScreen() override;

    // Pushes the page and waits until it closes.
    static QCoro::Task<void> open(QWidget *context, int initialTab);

    TemplateListModel *model() const { return m_model; }
    TemplateTileListModel *tiles() const { return m_tiles; }
    QListView *tileView() const { return m_view; }
    // What a click on the tile at `row` does: edit, or delete when `onDelete`.
    void activateTile(int row, bool onDelete);
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSnack(const QString &message, bool sensitive) override;
    QCoro::Task<bool> openEditor(EditTemplateScreen screen) override;
    QCoro::Task<bool> confirmDelete(QString message, QString name, QString title) override;

    void render();
    void relayout();
    void layoutTiles();
    void layoutToolbar();
    void createTemplate();

    TemplateListModel *m_model = nullptr;
    TemplateTileListModel *m_tiles = nullptr;
    TemplateTileDelegate *m_delegate = nullptr;
    QListView *m_view = nullptr;
    QWidget *m_toolbar = nullptr;
    QWidget *m_tabs = nullptr;
    QPushButton *m_tabButtons[2] = {nullptr, nullptr};
    QLabel *m_countPill = nullptr;
    AppElevatedButton *m_create = nullptr;
    AppElevatedButton *m_phoneCreate = nullptr;
    QLabel *m_empty = nullptr;
    QTimer *m_spinner = nullptr;
    bool m_compact = true;
};
