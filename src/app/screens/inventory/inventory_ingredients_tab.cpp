/*
 * Shows the ingredient catalog as painted rows that can be edited or deleted by mouse or keyboard.
 * refresh() copies the screen model's ingredients into the list model, the delegate reads each row
 * back through the model's roles and paints it, and the list turns clicks and keys into the onEdit
 * and onDelete callbacks. The tab binds those callbacks to the ingredient dialog and to the screen
 * model's delete coroutine. Buttons are painted areas and not widgets, so painting and hit testing
 * share the same rectangle functions. Changes reach the rows when refresh() runs, which the
 * constructor does once after building the widgets.
 */
#include "screens/inventory/inventory_ingredients_tab.h"

#include "screen_models/inventory/inventory_screen_model.h"
#include "screens/inventory/inventory_ingredient_dialog.h"
#include "screens/inventory/inventory_sync_parts.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/inventory_unit_conversion.h"
#include "utils/json/json.h"
#include "screens/inventory/inventory_row_badge.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kIngredientGreen = AppColors::of(AppColors::success);
const QColor kIngredientRed = AppColors::of(AppColors::danger);

} // namespace

// ---- list model -----------------------------------------------------------------------------

void InventoryIngredientListModel::setIngredients(const QList<InventoryIngredient> &ingredients)
{
    // QList is implicitly shared, so an equal data pointer and size mean the same buffer.
    // m_ingredients keeps a share of it, so a writer elsewhere detaches to a new buffer and the
    // pointers then differ. Skipping the reset keeps the current row and selection on a refresh
    // that changed nothing.
    if (ingredients.constData() == m_ingredients.constData() && ingredients.size() == m_ingredients.size())
        return;
    beginResetModel();
    m_ingredients = ingredients;
    endResetModel();
}

int InventoryIngredientListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_ingredients.size());
}

QString InventoryIngredientListModel::detailOf(const InventoryIngredient &ingredient)
{
    // The parentheses are needed because + binds tighter than ?:. Without them an empty SKU would
    // yield "No SKU" alone, with no units after it.
    return (ingredient.sku.isEmpty() ? QStringLiteral("No SKU") : ingredient.sku) + QStringLiteral(" \u2022 ")
        + inventoryHumanCode(ingredient.purchaseUnit) + QStringLiteral(" \u00D7 ")
        + jsonTextForm(bj::value(ingredient.purchaseToBaseFactor)) + QStringLiteral(" \u2192 ")
        + inventoryHumanCode(ingredient.baseUnit);
}

QVariant InventoryIngredientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ingredients.size())
        return {};
    const InventoryIngredient &ingredient = m_ingredients.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return ingredient.name;
    // Assistive technology finds no button widgets in a row, so the spoken text names the keys
    // that keyPressEvent() handles.
    case Qt::AccessibleTextRole:
        return QString(ingredient.name + QStringLiteral(", ")
                       + (ingredient.active ? QStringLiteral("active") : QStringLiteral("inactive"))
                       + QStringLiteral(", ") + detailOf(ingredient)
                       + QStringLiteral(". Enter to edit, Delete to delete."));
    // The delegate reads this role for the detail line and the next one for the badge; paint()
    // must change with them.
    case Qt::UserRole:
        return detailOf(ingredient);
    case Qt::UserRole + 1:
        return ingredient.active;
    default:
        return {};
    }
}

// ---- delegate -------------------------------------------------------------------------------

QSize InventoryIngredientDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight);
}

QRect InventoryIngredientDelegate::deleteRect(const QRect &row)
{
    // A 36 pixel square, centred vertically, 16 pixels from the right edge. QRect::right() is left
    // + width - 1, hence the + 1. For a row at 0,0 of 400 by 76, right() is 399, so the square
    // starts at 348, ends at 383 and has its top at 20.
    return QRect(row.right() - 16 - 36 + 1, row.top() + (row.height() - 36) / 2, 36, 36);
}

QRect InventoryIngredientDelegate::editRect(const QRect &row)
{
    // 44 is the 36 pixel button plus a gap of 8: in the 400 pixel row above, edit starts at 304
    // and ends at 339.
    return deleteRect(row).translated(-44, 0);
}

void InventoryIngredientDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    // The view paints its rows with one painter, so pen, font and render hints must be restored
    // before returning.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // Marks the row that Enter and Delete will act on.
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(r, AppColors::of(AppColors::surfaceSubtle));
    const QRectF tile(r.left() + 16, r.top() + (r.height() - 44) / 2.0, 44, 44);
    inventory_view::paintIconTile(*painter, tile, LineIcon::basket);

    const QRect edit = editRect(r);
    const QRect del = deleteRect(r);
    LineIcons::paint(*painter, LineIcon::edit, QRectF(edit).adjusted(8, 8, -8, -8), QColor::fromRgba(AppColors::textDark));
    LineIcons::paint(*painter, LineIcon::close, QRectF(del).adjusted(8, 8, -8, -8), kIngredientRed);

    // Text runs between the tile and the edit button with 12 pixels free on both sides. In a row
    // 400 wide the tile ends at 60 and edit starts at 304, so left is 72 and right is 292.
    const int left = int(tile.right()) + 12;
    const int right = edit.left() - 12;
    const QFont nameFont = AppTypography::font(14.5, 900);
    const QFont badgeFont = AppTypography::font(11, 900);
    const QFont detailFont = AppTypography::font(12.5, 600);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics badgeMetrics(badgeFont);
    const QFontMetrics detailMetrics(detailFont);
    const bool active = index.data(Qt::UserRole + 1).toBool();
    const QString badge = active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE");
    const QColor badgeColor = active ? kIngredientGreen : QColor::fromRgba(AppColors::textMuted);
    const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 16;
    const int top = r.top() + 12;
    // The badge and its gap of 8 are set aside before eliding, so a long name shortens instead of
    // pushing the badge into the buttons. The lower bound of 0 covers rows too narrow for both.
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                std::max(0, right - left - badgeWidth - 8));
    painter->setFont(nameFont);
    painter->setPen(QColor::fromRgba(AppColors::textDark));
    // Measured after eliding, so the badge follows the visible text and not the full name.
    const int nameWidth = nameMetrics.horizontalAdvance(name);
    painter->drawText(QRect(left, top, nameWidth + 2, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    const QRectF pill(left + nameWidth + 8, top + (nameMetrics.height() - badgeMetrics.height() - 4) / 2.0, badgeWidth,
                      badgeMetrics.height() + 4);
    paintRowBadge(*painter, pill, badge, badgeColor, badgeFont);

    painter->setFont(detailFont);
    painter->setPen(QColor::fromRgba(AppColors::textMuted));
    const QRect detailBox(left, top + nameMetrics.height() + 2, std::max(0, right - left), detailMetrics.height() * 2);
    const QString detail = index.data(Qt::UserRole).toString();
    if (detailMetrics.horizontalAdvance(detail) <= detailBox.width()) {
        painter->drawText(detailBox, Qt::AlignLeft | Qt::AlignTop, detail);
    } else {
        // Twice the box width approximates two wrapped lines, less 8 because a word break leaves
        // part of the first line unused. A box 220 wide elides at 432.
        painter->drawText(detailBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          detailMetrics.elidedText(detail, Qt::ElideRight, detailBox.width() * 2 - 8));
    }
    painter->setPen(QColor::fromRgba(AppColors::divider));
    painter->drawLine(r.left() + 16, r.bottom(), r.right() - 16, r.bottom());
    painter->restore();
}

// ---- list -----------------------------------------------------------------------------------

InventoryIngredientList::InventoryIngredientList(QWidget *parent)
    : InventoryRowList(QStringLiteral("inventory-ingredient-list"), QStringLiteral("Ingredient catalog"), true, true, parent)
{
    // A view does not take ownership of its delegate, so the list is made its parent.
    setItemDelegate(new InventoryIngredientDelegate(this));
}

QSize InventoryIngredientList::sizeHint() const
{
    // Five rows give 380. The hint can be asked for before setModel(), and is then 0 high.
    return QSize(200, (model() ? model()->rowCount() : 0) * InventoryIngredientDelegate::rowHeight);
}

void InventoryIngredientList::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    auto *listModel = qobject_cast<InventoryIngredientListModel *>(model());
    if (event->button() == Qt::LeftButton && index.isValid() && listModel) {
        const QRect row = visualRect(index);
        // A copy, so the callback's argument stays valid even if the callback resets the list
        // model.
        const InventoryIngredient ingredient = listModel->ingredientAt(index.row());
        // An unset callback is skipped, since calling an empty std::function throws; the release
        // then goes on to the base class.
        if (InventoryIngredientDelegate::editRect(row).contains(event->position().toPoint()) && onEdit) {
            onEdit(ingredient);
            return;
        }
        if (InventoryIngredientDelegate::deleteRect(row).contains(event->position().toPoint()) && onDelete) {
            onDelete(ingredient);
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void InventoryIngredientList::keyPressEvent(QKeyEvent *event)
{
    auto *listModel = qobject_cast<InventoryIngredientListModel *>(model());
    const QModelIndex index = currentIndex();
    if (listModel && index.isValid()) {
        // Return is the main key and Enter the keypad one. Other keys fall through to the base
        // class, which keeps arrow navigation working.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEdit) {
            onEdit(listModel->ingredientAt(index.row()));
            return;
        }
        if (event->key() == Qt::Key_Delete && onDelete) {
            onDelete(listModel->ingredientAt(index.row()));
            return;
        }
    }
    QListView::keyPressEvent(event);
}

// ---- the tab --------------------------------------------------------------------------------

InventoryIngredientsTab::InventoryIngredientsTab(InventoryScreenModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("inventory-ingredients-tab"));
    auto *layout = kitColumnLayout(this, 12);
    // The callbacks below hold the tab weakly and check it, and the screen model, before use.
    QPointer<InventoryIngredientsTab> self(this);
    auto *header = new InventorySectionHeader(
        LineIcon::basket, QStringLiteral("Ingredient catalog"),
        QStringLiteral("Reusable stock units for recipes and branch balances"), QStringLiteral("New ingredient"), [self] {
            if (self && self->m_model)
                runDetached(InventoryIngredientDialog::present(self, self->m_model, std::nullopt),
                            "inventory: new ingredient");
        });
    header->actionButton()->setObjectName(QStringLiteral("inventory-ingredient-new"));
    layout->addWidget(header);
    m_listModel = new InventoryIngredientListModel(this);
    m_list = new InventoryIngredientList;
    m_list->setModel(m_listModel);
    // present() takes its ingredient by value, so the coroutine has its own copy after this
    // callback returns.
    m_list->onEdit = [self](const InventoryIngredient &ingredient) {
        if (self && self->m_model)
            runDetached(InventoryIngredientDialog::present(self, self->m_model, ingredient), "inventory: edit ingredient");
    };
    m_list->onDelete = [self](const InventoryIngredient &ingredient) {
        if (!self || !self->m_model)
            return;
        QPointer<InventoryIngredientsTab> tab(self);
        // deleteIngredient() receives its question as a coroutine, which lets it wait for the
        // answer. The tab is captured weakly because it may be gone when the question is asked.
        InventoryScreenModel::Confirm confirm = [tab](QString title, QString message) -> QCoro::Task<bool> {
            QCoro::Task<bool> asking = inventoryConfirm(tab, title, message);
            const bool answer = co_await std::move(asking);
            co_return answer;
        };
        runDetached(self->m_model->deleteIngredient(ingredient, confirm), "inventory: delete ingredient");
    };
    // Connected before the refresh() below, so the first fill already sizes the list.
    connect(m_listModel, &QAbstractItemModel::modelReset, m_list, &InventoryIngredientList::fitRows);
    m_listPanel = new InventoryPanel(m_list, QMargins(0, 4, 0, 4));
    layout->addWidget(m_listPanel);
    m_empty = new InventoryEmptyPanel(LineIcon::basket, QStringLiteral("No ingredients"),
                                      QStringLiteral("Create the first ingredient for this restaurant."));
    layout->addWidget(m_empty);
    layout->addStretch(1);
    refresh();
}

void InventoryIngredientsTab::refresh()
{
    // Once the screen model is destroyed, the rows last shown stay as they are.
    if (!m_model)
        return;
    m_listModel->setIngredients(m_model->ingredients());
    // Needed besides the modelReset connection, because setIngredients() emits no reset for an
    // unchanged list.
    m_list->fitRows();
    const bool empty = m_model->ingredients().isEmpty();
    const QString error = m_model->ingredientsError();
    m_listPanel->setVisible(!empty);
    // An empty catalog with an error must not claim there are no ingredients. If rows exist
    // alongside an error, the list stays visible.
    m_empty->setVisible(empty && error.isEmpty());
    // The cast relies on the column layout set up in the constructor; index 1 is the place just
    // below the header.
    inventory_view::showNote(static_cast<QBoxLayout *>(layout()), 1, m_error, m_shownError, error, [error] {
        auto *note = new InventoryInlineEmpty(error);
        note->setObjectName(QStringLiteral("inventory-ingredients-error"));
        return note;
    });
}
