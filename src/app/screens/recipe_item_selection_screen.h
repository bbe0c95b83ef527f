#pragma once

#include "app_export.h"
#include "utils/json/json.h"
#include "widgets/line_icons.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

class FilterChip;
class MenuImageLoader;
class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class RecipeItemPickerModel;

// The picker's rows as a list model over RecipeItemPickerModel::rows().
class APP_EXPORT RecipePickerListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit RecipePickerListModel(RecipeItemPickerModel *picker, QObject *parent = nullptr);
    void reload();
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    RecipeItemPickerModel *picker() const { return m_picker; }

private:
    RecipeItemPickerModel *m_picker;
    int m_count = 0;
};

// Paints a category section header, a subcategory heading or an item card (picture, name,
// description, pills, chevron). Pictures are asked for only by the rows being painted.
class APP_EXPORT RecipePickerDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    RecipePickerDelegate(RecipeItemPickerModel *picker, bool phone, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    MenuImageLoader *images() const { return m_images; }

private:
    // Icons and text fitting are the same from one paint to the next; the caches are keyed by
    // everything the result depends on, so they never show an old result.
    QIcon icon(LineIcon icon, const QColor &color, int size) const;
    QString elided(const QString &text, const QFont &font, int width) const;
    int advance(const QString &text, const QFont &font) const;
    QString descriptionLines(const QString &description, const QFont &font, double width, int lines) const;
    QPixmap cardBackground(const QSizeF &size, bool hovered, bool focused, qreal dpr) const;

    RecipeItemPickerModel *m_picker;
    bool m_phone;
    MenuImageLoader *m_images;
    mutable QHash<QString, QIcon> m_icons;
    mutable QHash<QString, QString> m_texts;
    mutable QHash<QString, int> m_advances;
    mutable QHash<QString, QPixmap> m_cards;
};

// The page on which the user picks the menu item for a new recipe; it closes with the chosen
// item's map (with "_resolvedCategoryName") or nothing.
class APP_EXPORT RecipeItemSelectionScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit RecipeItemSelectionScreen(QList<bj::object> items, bool loadCategories = true, QWidget *parent = nullptr);
    ~RecipeItemSelectionScreen() override;

    // Pushes the page and yields the chosen map, or nothing when the user went back.
    static QCoro::Task<std::optional<bj::object>> choose(QWidget *context, QList<bj::object> items);

    RecipeItemPickerModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    // Closes the page with the item of a card row.
    void chooseRow(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildStrip();

    RecipeItemPickerModel *m_model;
    RecipePickerListModel *m_rows;
    RecipePickerDelegate *m_delegate;
    QLineEdit *m_search;
    QAction *m_clear = nullptr;
    QWidget *m_stripHost;
    QString m_stripShown;
    // The strip's chips with their category ids.
    QList<std::pair<QString, QPointer<FilterChip>>> m_chips;
    QStackedWidget *m_body;
    QListView *m_list;
    QLabel *m_emptyTitle;
    QLabel *m_emptyText;
    bool m_closed = false;
};
