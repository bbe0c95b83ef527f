/*
 * Shows the recipes of a branch under category headings and lets the user create, edit and delete
 * them and switch their inventory tracking. refresh() copies the screen model's data into the list
 * model, which flattens the groups into heading and recipe rows; the delegate paints those rows,
 * and its static rectangles serve as the click areas too. Clicks and keys end in three callbacks
 * that the tab installs, and these start detached coroutines. The tab and the screen model may be
 * gone when a coroutine resumes, so both are held through QPointer and tested again after a wait.
 * Nothing here subscribes to the screen model, so new data appears only after refresh().
 */
#include "screens/inventory/inventory_recipes_tab.h"

#include "models/menu_subcategory.h"
#include "models/menu_subcategory_groups.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "screens/inventory/inventory_sync_parts.h"
#include "screens/recipe_editor_screen.h"
#include "screens/recipe_item_selection_screen.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/line_icons.h"
#include "widgets/menu_subcategory_heading.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// Resolved once when the program loads, whereas the accent colour is read again on each paint.
const QColor kRecipeRed = AppColors::of(AppColors::danger);

// Falls back to the recipe's own name when it carries no item name. The display text and the
// accessible text both come through here, so they agree.
QString recipeTitleOf(const InventoryRecipe &recipe)
{
    return recipe.itemName.isEmpty() ? recipe.name : recipe.itemName;
}

// The switch as ActiveTogglePill draws it, knob at the right when on; a busy switch is faded.
void recipePaintSwitch(QPainter *painter, const QRectF &track, bool on, bool busy)
{
    painter->save();
    if (busy)
        painter->setOpacity(0.45);
    const QColor accent = AppColors::accent();
    const double radius = track.height() / 2;
    QColor onBorder = accent;
    onBorder.setAlphaF(0.55f);
    painter->setBrush(on ? AppColors::over(accent, 0.18) : AppColors::of(AppColors::placeholderFill));
    // The half-pixel inset below keeps the one-pixel outline inside the track.
    painter->setPen(QPen(on ? onBorder : AppColors::of(AppColors::borderLight), 1));
    painter->drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // The knob keeps 4 px of air on each side. In the 62 by 30 track of a row it is 22 px wide and
    // starts 4 px from the left edge when off, 36 px when on.
    const double knob = track.height() - 8;
    const double x = on ? track.right() - 4 - knob : track.left() + 4;
    const QRectF knobRect(x, track.center().y() - knob / 2, knob, knob);
    painter->setPen(QPen(on ? accent : AppColors::of(AppColors::textSubtle), 1.2));
    painter->setBrush(Qt::white);
    painter->drawEllipse(knobRect.adjusted(0.6, 0.6, -0.6, -0.6));
    painter->setPen(Qt::NoPen);
    painter->setBrush(on ? accent : AppColors::of(AppColors::textMuted));
    painter->drawEllipse(QRectF(knobRect.center().x() - 3, knobRect.center().y() - 3, 6, 6));
    painter->restore();
}

} // namespace

// ---- list model -----------------------------------------------------------------------------

QString InventoryRecipeListModel::subtitleOf(const InventoryRecipe &recipe)
{
    // The yield goes through a JSON value to get its JSON text form, where a whole number keeps
    // its decimal; QString::number would print 1 for 1.0.
    return recipe.name + QStringLiteral(" \u2022 ") + QString::number(recipe.components.size())
        + QStringLiteral(" components \u2022 yield ") + jsonTextForm(bj::value(recipe.yieldQuantity));
}

void InventoryRecipeListModel::setData(const QList<InventoryRecipe> &recipes, const QList<bj::object> &menuItems,
                                       const QList<bj::object> &categories, const QSet<QString> &busyItemIds)
{
    // Maps an item id to its object without copying it. The pointers lead into the caller's
    // menuItems, so the map must not outlive this call.
    QHash<QString, const bj::object *> itemOf;
    for (const bj::object &item : menuItems) {
        const QString id = jsonread::text(item.if_contains("id"));
        // With duplicate ids the first item wins; a plain insert would let the last one replace
        // it.
        if (!itemOf.contains(id))
            itemOf.insert(id, &item);
    }
    // Stands in for a recipe whose menu item is not in the list, so the lookups below can work on
    // a reference without a null test. It is static because the lambda returns a reference to it.
    static const bj::object noItem;
    auto itemFor = [&itemOf](qsizetype index, const QList<InventoryRecipe> &list) -> const bj::object & {
        const bj::object *item = itemOf.value(list.at(index).itemId);
        return item ? *item : noItem;
    };
    // Grouped by position, so each row points back into the recipe list.
    QList<qsizetype> positions;
    positions.reserve(recipes.size());
    for (qsizetype i = 0; i < recipes.size(); ++i)
        positions.append(i);
    const auto sections = groupMenuCatalog(
        positions, categories, [&](qsizetype i) { return menuItemCategoryId(itemFor(i, recipes)); },
        [&](qsizetype i) { return menuItemSubcategoryId(itemFor(i, recipes)); },
        [&](qsizetype i) {
            // A recipe without a menu item, or an item without this key, gets the fallback name. A
            // key that is present is read as it stands, even if its text is empty.
            const bj::value *name = itemFor(i, recipes).if_contains("categoryName");
            return name ? jsonread::text(name) : QStringLiteral("Uncategorized");
        });
    QList<Row> rows;
    // Room for two headings per section is an estimate; a section with more groups simply makes
    // the list grow.
    rows.reserve(recipes.size() + sections.size() * 2);
    for (const auto &section : sections) {
        for (const auto &group : section.groups) {
            // A named group reads "Section · Group", an unnamed one just the section name. The
            // recipe index stays -1, so a heading must never be used to index m_recipes.
            rows.append(Row{true, group.name ? section.name + QStringLiteral(" \u00B7 ") + *group.name : section.name,
                            int(group.items.size()), -1});
            for (qsizetype position : group.items)
                rows.append(Row{false, QString(), 0, position});
        }
    }
    // The rows hold indexes into m_recipes, so both are replaced inside one reset. Changing one
    // without the other would make rows point at wrong or absent recipes. The reset also tells
    // views to drop their old indexes, and the tab uses its signal to fit the list height.
    beginResetModel();
    m_recipes = recipes;
    m_rows = std::move(rows);
    m_busy = busyItemIds;
    endResetModel();
}

// The pointer leads into m_recipes and holds only until the next setData(). Callers that trigger
// an action copy the recipe first.
const InventoryRecipe *InventoryRecipeListModel::recipeAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).heading)
        return nullptr;
    return &m_recipes.at(m_rows.at(row).recipe);
}

int InventoryRecipeListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InventoryRecipeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // Headings are answered completely here, because their recipe index is -1 and the code below
    // would use it to index the list.
    if (row.heading) {
        switch (role) {
        case Qt::DisplayRole:
            return row.title;
        case Qt::AccessibleTextRole:
            return QString(row.title + QStringLiteral(", ") + MenuSubcategoryHeading::countText(row.count));
        case headingRole:
            return true;
        case countRole:
            return row.count;
        default:
            return {};
        }
    }
    const InventoryRecipe &recipe = m_recipes.at(row.recipe);
    // Busy state is keyed by the menu item's id, not by an id of the recipe.
    const bool busy = m_busy.contains(recipe.itemId);
    switch (role) {
    case Qt::DisplayRole:
        return recipeTitleOf(recipe);
    case Qt::AccessibleTextRole:
        // Speaks what the row otherwise shows only by drawing, namely the switch state and a save
        // in progress. The keys named at the end must match InventoryRecipeList::keyPressEvent().
        return QString(recipeTitleOf(recipe) + QStringLiteral(", ") + subtitleOf(recipe)
                       + QStringLiteral(", inventory tracking ")
                       + (recipe.inventoryTrackingEnabled ? QStringLiteral("on") : QStringLiteral("off"))
                       + (busy ? QStringLiteral(", saving") : QString())
                       + QStringLiteral(". Space to switch tracking, Enter to edit recipe, Delete to delete recipe."));
    case headingRole:
        return false;
    case subtitleRole:
        return subtitleOf(recipe);
    case trackingRole:
        return recipe.inventoryTrackingEnabled;
    case trackingBusyRole:
        return busy;
    default:
        return {};
    }
}

// ---- delegate -------------------------------------------------------------------------------

QSize InventoryRecipeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // These two heights must stay the ones InventoryRecipeList::sizeHint() adds up, or the list
    // would be too tall or cut off.
    return QSize(option.rect.width(),
                 index.data(InventoryRecipeListModel::headingRole).toBool() ? headingHeight : rowHeight);
}

QRect InventoryRecipeDelegate::deleteRect(const QRect &row)
{
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a row at x 0 that
    // is 400 wide and 72 high, right() is 399, so the area starts at 348, ends at 383 and leaves
    // 16 px free; its top is 18 px down.
    return QRect(row.right() - 16 - 36 + 1, row.top() + (row.height() - 36) / 2, 36, 36);
}

QRect InventoryRecipeDelegate::editRect(const QRect &row)
{
    // Moving by 40 px leaves a 4 px gap between two 36 px areas. In the 400 px row this one starts
    // at 308.
    return deleteRect(row).translated(-40, 0);
}

QRect InventoryRecipeDelegate::trackingRect(const QRect &row)
{
    // Placed from the edit area, so moving the delete area shifts all three controls together. In
    // the 400 px row the switch starts at 308 - 8 - 62 = 238.
    const QRect edit = editRect(row);
    return QRect(edit.left() - 8 - 62, row.top() + (row.height() - 30) / 2, 62, 30);
}

void InventoryRecipeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (index.data(InventoryRecipeListModel::headingRole).toBool()) {
        // As MenuSubcategoryHeading lays it out: icon, bold name, the count at the right.
        const QFont nameFont = AppTypography::font(14, 800);
        const QFont countFont = AppTypography::font(12, 600);
        const QString count = MenuSubcategoryHeading::countText(index.data(InventoryRecipeListModel::countRole).toInt());
        const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
        const QRect body = r.adjusted(20, 10, -20, -2);
        LineIcons::paint(*painter, LineIcon::tree, QRectF(body.left(), body.center().y() - 9, 18, 18),
                         AppColors::accent());
        painter->setFont(countFont);
        painter->setPen(QColor::fromRgba(AppColors::textMuted));
        painter->drawText(QRect(body.right() - countWidth, body.top(), countWidth, body.height()),
                          Qt::AlignRight | Qt::AlignVCenter, count);
        painter->setFont(nameFont);
        painter->setPen(QColor::fromRgba(AppColors::textDark));
        // The name gets what the 26 px for the icon, the count and an 8 px gap leave over. In a
        // 400 px row the body is 360 wide, so a 45 px count leaves 281. The lower bound of 0 keeps
        // a narrow row from giving a negative width.
        const QRect name(body.left() + 26, body.top(), std::max(0, body.width() - 26 - countWidth - 8), body.height());
        painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, name.width()));
        painter->restore();
        return;
    }
    // Filled before anything else is drawn, since it covers the whole row.
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(r, AppColors::of(AppColors::surfaceSubtle));
    const QRectF tile(r.left() + 16, r.top() + (r.height() - 40) / 2.0, 40, 40);
    inventory_view::paintIconTile(*painter, tile, LineIcon::receipt);

    // The controls are drawn from the same functions that the mouse handler tests, so what the
    // user sees and what reacts to a click cannot drift apart.
    const QRect tracking = trackingRect(r);
    recipePaintSwitch(painter, QRectF(tracking), index.data(InventoryRecipeListModel::trackingRole).toBool(),
                      index.data(InventoryRecipeListModel::trackingBusyRole).toBool());
    // The 8 px inset draws a 20 px symbol inside the 36 px click area.
    LineIcons::paint(*painter, LineIcon::edit, QRectF(editRect(r)).adjusted(8, 8, -8, -8),
                     QColor::fromRgba(AppColors::textDark));
    LineIcons::paint(*painter, LineIcon::close, QRectF(deleteRect(r)).adjusted(8, 8, -8, -8), kRecipeRed);

    const int left = int(tile.right()) + 12;
    // The text runs from 12 px after the tile to 12 px before the switch. In the 400 px row that
    // is from 68 to 226, so 158 px, and longer text is elided.
    const int width = std::max(0, tracking.left() - 12 - left);
    const QFont titleFont = AppTypography::font(14.5, 900);
    const QFont subtitleFont = AppTypography::font(12.5, 600);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // Centres both lines and the 2 px between them as one block. With line heights of 20 and 17 in
    // a 72 px row the title starts 16 px down.
    const int top = r.top() + (r.height() - titleMetrics.height() - subtitleMetrics.height() - 2) / 2;
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(AppColors::textDark));
    painter->drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
    painter->setFont(subtitleFont);
    painter->setPen(QColor::fromRgba(AppColors::textMuted));
    painter->drawText(QRect(left, top + titleMetrics.height() + 2, width, subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(index.data(InventoryRecipeListModel::subtitleRole).toString(),
                                                 Qt::ElideRight, width));
    painter->setPen(QColor::fromRgba(AppColors::divider));
    painter->drawLine(r.left() + 16, r.bottom(), r.right() - 16, r.bottom());
    painter->restore();
}

// ---- list -----------------------------------------------------------------------------------

InventoryRecipeList::InventoryRecipeList(QWidget *parent)
    : InventoryRowList(QStringLiteral("inventory-recipe-list"), QStringLiteral("Menu recipes"), false, false, parent)
{
    // A view does not take ownership of its delegate, so the list is passed as the parent that
    // deletes it.
    setItemDelegate(new InventoryRecipeDelegate(this));
}

QSize InventoryRecipeList::sizeHint() const
{
    // Adds the fixed row heights instead of asking the view: two headings and three recipes give 2
    // * 40 + 3 * 72 = 296. Without a recipe model the height is 0.
    int height = 0;
    if (auto *listModel = qobject_cast<InventoryRecipeListModel *>(model())) {
        for (const InventoryRecipeListModel::Row &row : listModel->rows())
            height += row.heading ? InventoryRecipeDelegate::headingHeight : InventoryRecipeDelegate::rowHeight;
    }
    return QSize(200, height);
}

void InventoryRecipeList::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    auto *listModel = qobject_cast<InventoryRecipeListModel *>(model());
    // Null for a heading and for a click outside the rows; both go on to the ordinary list
    // handling.
    const InventoryRecipe *recipe = listModel && index.isValid() ? listModel->recipeAt(index.row()) : nullptr;
    if (event->button() == Qt::LeftButton && recipe) {
        const QRect row = visualRect(index);
        // A copy: the action may reset the model the pointer points into.
        const InventoryRecipe chosen = *recipe;
        // An area whose callback is not set falls through to the list. A handled click returns
        // early, so QListView does not process that release as well.
        if (InventoryRecipeDelegate::trackingRect(row).contains(at) && onTracking) {
            onTracking(chosen);
            return;
        }
        if (InventoryRecipeDelegate::editRect(row).contains(at) && onEdit) {
            onEdit(chosen);
            return;
        }
        if (InventoryRecipeDelegate::deleteRect(row).contains(at) && onDelete) {
            onDelete(chosen);
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void InventoryRecipeList::keyPressEvent(QKeyEvent *event)
{
    auto *listModel = qobject_cast<InventoryRecipeListModel *>(model());
    // Null without a current row or on a heading, so the keys then keep their normal meaning in
    // the list.
    const InventoryRecipe *recipe = listModel && currentIndex().isValid() ? listModel->recipeAt(currentIndex().row())
                                                                          : nullptr;
    if (recipe) {
        const InventoryRecipe chosen = *recipe;
        const int key = event->key();
        if (key == Qt::Key_Space && onTracking) {
            onTracking(chosen);
            return;
        }
        // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && onEdit) {
            onEdit(chosen);
            return;
        }
        if (key == Qt::Key_Delete && onDelete) {
            onDelete(chosen);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

// ---- the tab --------------------------------------------------------------------------------

InventoryRecipesTab::InventoryRecipesTab(InventoryScreenModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("inventory-recipes-tab"));
    auto *layout = kitColumnLayout(this, 12);
    // The callbacks below are stored in other objects, so they hold the tab weakly and test it
    // before use.
    QPointer<InventoryRecipesTab> self(this);
    auto *header = new InventorySectionHeader(LineIcon::receipt, QStringLiteral("Menu recipes"),
                                              QStringLiteral("Connect menu items to ingredient consumption"),
                                              QStringLiteral("Create recipe"), [self] {
                                                  if (self)
                                                      self->create();
                                              });
    // The header creates this button; the pointer is kept so that refresh() can disable it while
    // data is in error.
    m_create = header->actionButton();
    m_create->setObjectName(QStringLiteral("inventory-recipe-create"));
    layout->addWidget(header);
    m_listModel = new InventoryRecipeListModel(this);
    m_list = new InventoryRecipeList;
    m_list->setModel(m_listModel);
    m_list->onTracking = [self](const InventoryRecipe &recipe) {
        if (self && self->m_model)
            runDetached(self->m_model->toggleTracking(recipe), "inventory: recipe tracking");
    };
    m_list->onEdit = [self](const InventoryRecipe &recipe) {
        if (self)
            self->edit(recipe);
    };
    m_list->onDelete = [self](const InventoryRecipe &recipe) {
        if (!self || !self->m_model)
            return;
        QPointer<InventoryRecipesTab> tab(self);
        // The question is asked while deleteRecipe() is already running, so it carries its own
        // weak pointer to the tab. The texts are taken by value because a coroutine may still need
        // them after its caller has moved on.
        InventoryScreenModel::Confirm confirm = [tab](QString title, QString message) -> QCoro::Task<bool> {
            QCoro::Task<bool> asking = inventoryConfirm(tab, title, message);
            const bool answer = co_await std::move(asking);
            co_return answer;
        };
        runDetached(self->m_model->deleteRecipe(recipe, confirm), "inventory: delete recipe");
    };
    // Each setData() resets the model, so the list height follows the new rows.
    connect(m_listModel, &QAbstractItemModel::modelReset, m_list, &InventoryRecipeList::fitRows);
    m_listPanel = new InventoryPanel(m_list, QMargins(0, 4, 0, 4));
    layout->addWidget(m_listPanel);
    layout->addStretch(1);
    // Must come last: refresh() uses the button, the list, the panel and the layout without
    // testing them.
    refresh();
}

QString InventoryRecipesTab::emptyMessage() const
{
    // The order matters: missing menu items are reported before missing ingredients, and the
    // general hint appears only when neither is lacking.
    if (!m_model || m_model->menuItems().isEmpty())
        return QStringLiteral("Add menu items to this branch before creating a recipe.");
    const QList<InventoryIngredient> &ingredients = m_model->ingredients();
    const bool anyActive = std::any_of(ingredients.cbegin(), ingredients.cend(),
                                       [](const InventoryIngredient &ingredient) { return ingredient.active; });
    return anyActive ? QStringLiteral("Create a recipe, then enable tracking for its item.")
                     : QStringLiteral("Add or activate an ingredient in the Ingredients tab to create a recipe.");
}

void InventoryRecipesTab::refresh()
{
    if (!m_model)
        return;
    QStringList errors;
    // If both loads failed, both messages are shown, one per line.
    for (const QString &error : {m_model->recipesError(), m_model->ingredientsError()}) {
        if (!error.isEmpty())
            errors.append(error);
    }
    const QString error = errors.join(u'\n');
    m_create->setEnabled(error.isEmpty());
    auto *layout = static_cast<QBoxLayout *>(this->layout());
    QPointer<InventoryScreenModel> model(m_model);
    // Position 1 is directly below the header. The note can be clicked long after this call, so
    // its retry action holds the model weakly.
    inventory_view::showNote(layout, 1, m_error, m_shownError, error, [model, error]() -> QWidget * {
        return new InventoryErrorState(QStringLiteral("Recipe data could not be loaded"), error, [model] {
            if (model)
                runDetached(model->retryRecipeData(), "inventory: retry recipes");
        });
    });
    const bool empty = m_model->recipes().isEmpty();
    // Any error hides the list, even when recipes are at hand. While hidden it is not filled again
    // and keeps its former rows until the next refresh without an error.
    m_listPanel->setVisible(error.isEmpty() && !empty);
    if (error.isEmpty() && !empty) {
        m_listModel->setData(m_model->recipes(), m_model->menuItems(), m_model->menuCategories(),
                             m_model->trackingItemIds());
        m_list->fitRows();
    }
    const QString message = error.isEmpty() && empty ? emptyMessage() : QString();
    // The panel's position is looked up rather than fixed, because a note inserted above it moves
    // it down. The message is empty while there is an error, so the two notes do not compete.
    inventory_view::showNote(layout, layout->indexOf(m_listPanel) + 1, m_empty, m_emptyShown, message, [message] {
        auto *empty = new InventoryEmptyPanel(LineIcon::receipt, QStringLiteral("No recipes yet"), message);
        empty->setObjectName(QStringLiteral("inventory-recipes-empty"));
        return empty;
    });
}

void InventoryRecipesTab::create()
{
    if (!m_model)
        return;
    // A non-empty text is the reason why no recipe can be created now; it is shown and the item
    // chooser stays closed.
    const QString refusal = m_model->recipeCreationRefusal();
    if (!refusal.isEmpty()) {
        AppFeedback::showSnackBar(this, refusal);
        return;
    }
    runDetached(chooseItem(), "inventory: choose recipe item");
}

void InventoryRecipesTab::edit(const InventoryRecipe &recipe)
{
    if (!m_model)
        return;
    // No item is passed, so openEditor() looks it up by id.
    runDetached(openEditor(recipe.itemId, recipe, std::nullopt), "inventory: edit recipe");
}

QCoro::Task<void> InventoryRecipesTab::chooseItem()
{
    // Taken before the first wait, while the tab surely exists.
    const QPointer<InventoryRecipesTab> self(this);
    QCoro::Task<std::optional<bj::object>> choosing = RecipeItemSelectionScreen::choose(this, m_model->itemsWithoutRecipe());
    std::optional<bj::object> chosen = co_await std::move(choosing);
    // The order is essential: m_model belongs to the tab, so it may be read only once self is
    // known to be alive. No choice means the user gave up.
    if (!self || !m_model || !m_model->isOpen() || !chosen)
        co_return;
    // The id is read before the next statement moves the chosen item away.
    const QString itemId = jsonread::text(chosen->if_contains("id"));
    QCoro::Task<void> opening = openEditor(itemId, std::nullopt, std::move(chosen));
    co_await std::move(opening);
}

// The parameters are taken by value so that they live in the coroutine itself; references could
// dangle once the caller has returned. The model is used without a test up to the first wait, so
// callers must check it first.
QCoro::Task<void> InventoryRecipesTab::openEditor(QString itemId, std::optional<InventoryRecipe> existing,
                                                  std::optional<bj::object> item)
{
    const QPointer<InventoryRecipesTab> self(this);
    RecipeEditorInputs inputs;
    // Inactive ingredients are not offered, even when an existing recipe is edited.
    for (const InventoryIngredient &ingredient : m_model->ingredients()) {
        if (ingredient.active)
            inputs.ingredients.append(ingredient);
    }
    if (inputs.ingredients.isEmpty()) {
        AppFeedback::showSnackBar(this, QStringLiteral("Create or activate an ingredient before building a recipe."));
        co_return;
    }
    // The first item with this id is taken. If there is none, the editor still opens, with the id
    // but no item.
    if (!item) {
        for (const bj::object &menuItem : m_model->menuItems()) {
            if (jsonread::text(menuItem.if_contains("id")) == itemId) {
                item = menuItem;
                break;
            }
        }
    }
    inputs.itemId = itemId;
    inputs.item = std::move(item);
    inputs.existingRecipe = std::move(existing);
    inputs.branchId = m_model->branchId();
    QCoro::Task<bool> editing = RecipeEditorScreen::open(this, std::move(inputs));
    const bool saved = co_await std::move(editing);
    // Without a save nothing has changed, so no reload is needed. As in chooseItem(), self must be
    // tested before m_model.
    if (!saved || !self || !m_model || !m_model->isOpen())
        co_return;
    // Read again instead of reusing the value from before the editor opened, since the model's
    // branch may have changed in the meantime.
    const std::optional<QString> branch = m_model->branchId();
    if (!branch || branch->isEmpty())
        co_return;
    QCoro::Task<void> reloading = m_model->load(*branch, true);
    co_await std::move(reloading);
}
