/*
 * Builds the grey placeholder widgets that stand in for the recipe editor, its action bar and the
 * category strip. Small helpers make blocks, rows and boxes as widgets without a parent; each gets
 * its owner when a layout, box or panel takes it in, so a helper's result must be placed. Parts
 * that change shape with width go to InventoryResponsiveSkeleton as two functions: one turns a
 * width into 0 or 1, the other builds the body for a width. Both repeat the same threshold test
 * and must agree. The three public constructors build their content first, then put it into a
 * layout without margins.
 */
#include "screens/inventory/inventory_subpage_loading_skeleton.h"

#include "theme/app_theme.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_skeleton.h"
#include "screens/inventory/inventory_loading_skeleton.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/menu_category_loading_skeleton.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace {

// Gives a block one fixed size, so surrounding layouts neither stretch nor squeeze it. The size is
// cut to whole pixels, while the radius may be fractional: 14.5 on a 29 high block is half its
// height and gives fully round ends.
QWidget *recipeSkeletonBlock(double width, double height, double radius = 12)
{
    auto *block = new AppSkeleton(width, height, AppSkeleton::Shape::rectangle, radius);
    block->setFixedSize(int(width), int(height));
    return block;
}

// Lays the children out from left to right, centred vertically. Spare width goes either to the
// last child or, by default, to an empty stretch after it, which keeps the children together on
// the left. An empty list is fine, as the last element is read only inside the loop.
QWidget *recipeSkeletonRow(std::initializer_list<QWidget *> children, int spacing, bool stretchLast = false)
{
    auto *host = new QWidget;
    auto *layout = kitRowLayout(host, spacing);
    for (QWidget *child : children)
        layout->addWidget(child, child == *(children.end() - 1) && stretchLast ? 1 : 0, Qt::AlignVCenter);
    if (!stretchLast)
        layout->addStretch(1);
    return host;
}

// A rounded box: grey (the scope, options, the details' row) or tinted with the primary colour.
class RecipeSkeletonBox : public QWidget
{
public:
    // The layout makes `content` a child of the box, so the box deletes it. The padding keeps the
    // content clear of the painted edge.
    RecipeSkeletonBox(QWidget *content, bool tinted, double radius, QMargins padding)
        : m_tinted(tinted), m_radius(radius)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards on each side, the 1 wide border is centred on pixel centres and
        // stays inside the widget; on the plain rect its outer half would be clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_tinted) {
            const QColor primary = inventory_view::primary();
            QColor fill = primary;
            fill.setAlphaF(0.07);
            QColor border = primary;
            border.setAlphaF(0.30);
            painter.setPen(QPen(border, 1));
            // The white base goes down first because the fill is only 7% opaque: the tint then
            // mixes with white and not with whatever lies behind the box.
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(box, m_radius, m_radius);
            painter.setBrush(fill);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::of(AppColors::surfaceSubtle));
        }
        painter.drawRoundedRect(box, m_radius, m_radius);
    }

private:
    bool m_tinted;
    double m_radius;
};

QWidget *recipeSkeletonHeading()
{
    return recipeSkeletonRow({recipeSkeletonBlock(38, 38), kitColumn({kitSkeletonBar(132, 13, 6), kitSkeletonBar(0.55, 9, 6)}, 7)},
                             12, true);
}

QWidget *recipeSkeletonIngredientRelationWide()
{
    // The middle lines take the room between the two blocks.
    auto *host = new QWidget;
    auto *layout = kitRowLayout(host, 10);
    layout->addWidget(recipeSkeletonBlock(36, 36));
    layout->addWidget(kitColumn({kitSkeletonBar(0.42, 11, 6), kitSkeletonBar(0.62, 9, 6)}, 6), 1);
    layout->addWidget(recipeSkeletonBlock(34, 34));
    return host;
}

// For the full width only the height is fixed, so the layout that holds the field decides how wide
// it gets.
QWidget *recipeSkeletonField(bool fullWidth)
{
    if (fullWidth) {
        auto *field = new AppSkeleton(std::nullopt, 54, AppSkeleton::Shape::rectangle, 14);
        field->setFixedHeight(54);
        return field;
    }
    return recipeSkeletonBlock(190, 54, 14);
}

QWidget *recipeSkeletonItemHeader()
{
    // The threshold is meant for the whole card, but the function sees only the width inside the
    // padding. The 32 is the 16 left and 16 right given to the box below, so a part 600 wide is
    // tested as 632. A change of that padding must be made in both tests too.
    auto *responsive = new InventoryResponsiveSkeleton(
        // The card's width: this part's own and the card's padding.
        [](int width) { return width + 32 >= RecipeEditorLoadingSkeleton::headerWideFrom ? 1 : 0; },
        [](int width) -> QWidget * {
            const bool wide = width + 32 >= RecipeEditorLoadingSkeleton::headerWideFrom;
            auto *texts = kitColumn(
                {kitSkeletonBar(132, 9, 6), kitSkeletonBar(0.48, 18, 6), kitSkeletonBar(0.7, 10, 6)}, 8);
            auto *pills = recipeSkeletonRow({recipeSkeletonBlock(86, 29, 14.5), recipeSkeletonBlock(108, 29, 14.5)}, 8);
            auto *body = new QWidget;
            auto *column = kitColumnLayout(body, 12);
            auto *top = new QHBoxLayout;
            top->setSpacing(14);
            top->addWidget(recipeSkeletonBlock(52, 52, 14), 0, Qt::AlignTop);
            top->addWidget(texts, 1);
            if (wide)
                top->addWidget(pills, 0, Qt::AlignVCenter);
            // `top` has no parent widget until this call, which also hands the widgets already in
            // it to `body`. The pills go in this row when wide and below it when narrow, so they
            // always get an owner.
            column->addLayout(top);
            if (!wide)
                column->addWidget(pills);
            body->setObjectName(wide ? QStringLiteral("recipe-skeleton-header-wide")
                                     : QStringLiteral("recipe-skeleton-header-narrow"));
            return body;
        });
    return new RecipeSkeletonBox(responsive, true, 20, QMargins(16, 16, 16, 16));
}

QWidget *recipeSkeletonDetails()
{
    // Unlike the header, this compares the fields' own width, inside the panel's padding, with
    // nothing added.
    auto *fields = new InventoryResponsiveSkeleton(
        [](int width) { return width >= RecipeEditorLoadingSkeleton::fieldsWideFrom ? 1 : 0; },
        [](int width) -> QWidget * {
            const bool wide = width >= RecipeEditorLoadingSkeleton::fieldsWideFrom;
            auto *body = new QWidget;
            body->setObjectName(wide ? QStringLiteral("recipe-skeleton-fields-wide")
                                     : QStringLiteral("recipe-skeleton-fields-narrow"));
            auto *layout = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, body);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            // Side by side the fields share the width 2 to 1: at 612 wide, 600 remain after the
            // gap of 12, so they get 400 and 200. Stacked, they need no stretch, as their height
            // is fixed: 54 + 12 + 54 = 120.
            layout->addWidget(recipeSkeletonField(true), wide ? 2 : 0);
            layout->addWidget(recipeSkeletonField(true), wide ? 1 : 0);
            return body;
        });
    auto *row = new QWidget;
    auto *rowLayout = kitRowLayout(row, 10);
    rowLayout->addWidget(recipeSkeletonBlock(36, 36));
    rowLayout->addWidget(kitColumn({kitSkeletonBar(112, 12, 6), kitSkeletonBar(238, 9, 6)}, 6), 1);
    rowLayout->addWidget(recipeSkeletonBlock(58, 30, 15));
    auto *content = kitColumn(
        {recipeSkeletonHeading(), fields, new RecipeSkeletonBox(row, false, 14, QMargins(12, 12, 12, 12))}, 16);
    return new InventoryPanel(content, QMargins(16, 16, 16, 16));
}

// Wide, three tabs share the strip equally. Narrow, they keep 154 each inside a scroll area, so
// the strip can be wider than the card without forcing the card to grow.
QWidget *recipeSkeletonTabs()
{
    return new InventoryResponsiveSkeleton(
        [](int width) { return width >= RecipeEditorLoadingSkeleton::tabsWideFrom ? 1 : 0; },
        [](int width) -> QWidget * {
            const bool wide = width >= RecipeEditorLoadingSkeleton::tabsWideFrom;
            auto *strip = new QWidget;
            auto *layout = kitRowLayout(strip, 8);
            for (int i = 0; i < 3; ++i) {
                if (wide) {
                    auto *tab = new AppSkeleton(std::nullopt, 42, AppSkeleton::Shape::rectangle, 12);
                    tab->setFixedHeight(42);
                    layout->addWidget(tab, 1);
                } else {
                    layout->addWidget(recipeSkeletonBlock(154, 42));
                }
            }
            if (wide) {
                strip->setObjectName(QStringLiteral("recipe-skeleton-tabs-wide"));
                return strip;
            }
            // When the view is wider than the three tabs, this takes the rest and keeps them
            // together on the left.
            layout->addStretch(1);
            auto *scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("recipe-skeleton-tabs-narrow"));
            scroll->setFrameShape(QFrame::NoFrame);
            // The strip follows the view's width but never goes below its minimum; past that point
            // it is cut off at the view's edge.
            scroll->setWidgetResizable(true);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setFixedHeight(42);
            scroll->viewport()->setAutoFillBackground(false);
            // Three tabs and two gaps: 462 + 16 = 478. The figures repeat the loop count, the
            // block width and the row spacing above, so they change together.
            strip->setMinimumWidth(3 * 154 + 2 * 8);
            // The strip has its layout by now, which QScrollArea needs before it takes a widget.
            // From here the scroll area owns the strip.
            scroll->setWidget(strip);
            return scroll;
        });
}

QWidget *recipeSkeletonConfiguration()
{
    auto *heading = new QWidget;
    // Built by hand because here the first child takes the spare width, which pushes the small
    // block to the right edge; recipeSkeletonRow can only stretch the last one.
    auto *headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->addWidget(recipeSkeletonHeading(), 1);
    headingLayout->addWidget(recipeSkeletonBlock(74, 24, 12));
    auto *scopeTop = recipeSkeletonRow({kitSkeletonBar(154, 13, 6), recipeSkeletonBlock(96, 34)}, 12);
    auto *scope = new RecipeSkeletonBox(
        kitColumn({scopeTop, kitSkeletonBar(0.56, 9, 6), recipeSkeletonIngredientRelationWide()}, 10),
        false, 14, QMargins(12, 12, 12, 12));
    QList<QWidget *> options;
    // The column below takes exactly entries 0 and 1. With fewer, `at` would go out of range; a
    // further one would be built but never placed or owned.
    for (int i = 0; i < 2; ++i)
        options.append(new RecipeSkeletonBox(
            kitColumn({recipeSkeletonRow({kitSkeletonBar(142, 13, 6), recipeSkeletonBlock(68, 22, 11)}, 12),
                       recipeSkeletonIngredientRelationWide()},
                      10),
            false, 14, QMargins(12, 12, 12, 12)));
    auto *content = kitColumn(
        {heading, scope, recipeSkeletonTabs(), kitSkeletonBar(164, 14, 6), options.at(0), options.at(1)}, 16);
    return new InventoryPanel(content, QMargins(16, 16, 16, 16));
}

} // namespace

RecipeEditorLoadingSkeleton::RecipeEditorLoadingSkeleton(QMargins contentInsets, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recipe-editor-loading-skeleton"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(contentInsets);
    layout->setSpacing(12);
    // In line with the panels below, whose frames keep room for their shadow.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(InventoryPanel::shadowReach, 0, InventoryPanel::shadowReach, 0);
    header->addWidget(recipeSkeletonItemHeader());
    layout->addLayout(header);
    layout->addWidget(recipeSkeletonDetails());
    layout->addWidget(recipeSkeletonConfiguration());
    // Takes the spare height, so the parts stay at the top in a tall window.
    layout->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new InventoryLoadingFrame(content, QStringLiteral("Loading recipe editor")));
}

RecipeEditorActionBarLoadingSkeleton::RecipeEditorActionBarLoadingSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recipe-editor-action-bar-loading-skeleton"));
    auto *content = new QWidget;
    auto *row = kitRowLayout(content, 10);
    row->addWidget(kitColumn({kitSkeletonBar(150, 12, 6), kitSkeletonBar(220, 9, 6)}, 8), 0,
                   Qt::AlignVCenter);
    // Separates the two text lines on the left from the two button blocks, which stay at the right
    // edge at any larger width.
    row->addStretch(1);
    row->addWidget(recipeSkeletonBlock(76, 40, 14));
    row->addWidget(recipeSkeletonBlock(122, 40, 14));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The editor's own placeholder announces the loading; this one only shimmers.
    outer->addWidget(new AppSkeletonScope(content));
}

// Only wraps the shared menu category placeholder under its own object name; `compact` is passed
// on unchanged.
RecipeCategoryStripLoadingSkeleton::RecipeCategoryStripLoadingSkeleton(bool compact, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recipe-category-loading-skeleton"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MenuCategoryLoadingSkeleton(compact));
}
