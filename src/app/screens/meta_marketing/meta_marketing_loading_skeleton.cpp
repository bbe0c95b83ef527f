/*
 * Builds placeholder layouts for the Meta page out of AppSkeleton blocks, with one class for the
 * tracking panel and one for the dashboard body. The free helpers each make a new widget, from
 * single blocks up to whole section cards, and the two rebuild methods assemble them for the
 * current width. Both classes keep one region widget and hand its address to metaSkeletonReplace,
 * which swaps it and needs a layout on the host first. A resize that changes a layout choice
 * queues a rebuild, so the tree is not torn down inside the resize event.
 */
#include "screens/meta_marketing/meta_marketing_loading_skeleton.h"

#include "screen_models/meta_marketing/meta_marketing_model.h"
#include "widgets/app_skeleton.h"
#include "widgets/live_region.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QResizeEvent>

namespace {

// A block of a share of the width, left-aligned.
QWidget *metaSkeletonLine(double fraction, double height)
{
    // The width is left open here and set as a fraction on the next line. The corner radius is
    // capped at half the height: a block 12 high gets 6, a bar 3 high gets 1.5.
    auto *line = new AppSkeleton(std::nullopt, height, AppSkeleton::Shape::rectangle, std::min(6.0, height / 2));
    line->setWidthFactor(fraction);
    return line;
}

QWidget *metaSkeletonHeading()
{
    auto *row = new QWidget;
    auto *layout = kitRowLayout(row, 12);
    layout->addWidget(new AppSkeleton(40, 40));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(8);
    lines->addWidget(metaSkeletonLine(0.48, 18));
    lines->addWidget(metaSkeletonLine(0.72, 12));
    layout->addLayout(lines, 1);
    return row;
}

QWidget *metaSkeletonNote()
{
    auto *row = new QWidget;
    auto *layout = kitRowLayout(row, 10);
    layout->addWidget(new AppSkeleton(16, 16, AppSkeleton::Shape::circle), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(metaSkeletonLine(0.9, 12));
    lines->addWidget(metaSkeletonLine(0.56, 12));
    layout->addLayout(lines, 1);
    return row;
}

QWidget *metaSkeletonSection(QWidget *child)
{
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 14);
    column->addWidget(metaSkeletonHeading());
    column->addWidget(child);
    return new OnboardingPanel(inner);
}

QWidget *metaSkeletonActions()
{
    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 10);
    // Each group is a short title and three entries, and each entry puts a bar 3 high under its
    // label row. The bar widths 0.9, 0.7 and 0.5 shrink down the group.
    for (int group = 0; group < 2; ++group) {
        column->addWidget(metaSkeletonLine(0.32, 12));
        for (const double bar : {0.9, 0.7, 0.5}) {
            auto *row = new QHBoxLayout;
            row->addWidget(metaSkeletonLine(0.6, 16), 1);
            row->addWidget(new AppSkeleton(30, 18));
            column->addLayout(row);
            column->addWidget(metaSkeletonLine(bar, 3));
        }
    }
    return metaSkeletonSection(body);
}

QWidget *metaSkeletonValueRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(metaSkeletonLine(0.55, 16), 1);
    // Stretches of 35 and 65 push the block to the right: in a right half 200 wide it is about 130
    // wide and ends at the right edge.
    auto *right = new QHBoxLayout;
    right->addStretch(35);
    right->addWidget(new AppSkeleton(std::nullopt, 18), 65);
    layout->addLayout(right, 1);
    return row;
}

QWidget *metaSkeletonValues()
{
    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 10);
    column->addWidget(new AppSkeleton(52, 26));
    column->addWidget(metaSkeletonValueRow());
    column->addWidget(metaSkeletonValueRow());
    column->addWidget(metaSkeletonLine(0.82, 12));
    return metaSkeletonSection(body);
}

QWidget *metaSkeletonDaily()
{
    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(14);
    // Row 0 is drawn as the header, with a shorter first block. In the other two columns,
    // stretches of 30, 40 and 30 centre a block about 40 % of the cell's width.
    for (int row = 0; row < 7; ++row) {
        grid->addWidget(metaSkeletonLine(row == 0 ? 0.45 : 0.75, 12), row, 0);
        for (int c = 1; c <= 2; ++c) {
            auto *cell = new QHBoxLayout;
            cell->addStretch(30);
            cell->addWidget(new AppSkeleton(std::nullopt, 12, AppSkeleton::Shape::rectangle, 6), 40);
            cell->addStretch(30);
            grid->addLayout(cell, row, c);
        }
    }
    // The same 3 : 2 : 2 split that MetaInsightsDashboard states for its daily table, so a change
    // there belongs here too.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    return metaSkeletonSection(body);
}

void metaSkeletonReplace(QWidget *host, QWidget **region, QWidget *content, const QString &label)
{
    // Deleting the old region also takes it out of the host's layout, so regions do not pile up.
    // On the first call the pointer is null and the delete does nothing.
    delete *region;
    *region = new LiveRegion(label, content, host);
    host->layout()->addWidget(*region);
}

} // namespace

MetaTrackingSettingsSkeleton::MetaTrackingSettingsSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meta-tracking-skeleton"));
    // Must be in place before rebuild, because metaSkeletonReplace adds the region through
    // host->layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void MetaTrackingSettingsSkeleton::rebuild()
{
    // In the constructor this is a width from before the parent has laid the widget out. The
    // choice is recorded, so a later resize event can tell that it no longer fits.
    const bool beside = meta_marketing::panelButtonBeside(width());
    m_builtBeside = beside;
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 14);
    if (beside) {
        auto *row = new QHBoxLayout;
        row->addWidget(metaSkeletonHeading(), 1);
        row->addWidget(new AppSkeleton(180, 36));
        column->addLayout(row);
    } else {
        column->addWidget(metaSkeletonHeading());
        column->addWidget(new AppSkeleton(180, 36), 0, Qt::AlignLeft);
    }
    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(new AppSkeleton(150, 26));
    badges->addWidget(new AppSkeleton(100, 26));
    badges->addStretch(1);
    column->addLayout(badges);
    column->addWidget(metaSkeletonNote());
    metaSkeletonReplace(this, &m_region, new OnboardingPanel(inner), label);
}

void MetaTrackingSettingsSkeleton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bool is turned into 0 or 1 to match the int field, whose -1 means nothing has been
    // built. Several resizes may queue several rebuilds; each reads width() afresh, so the last
    // one fits the final size.
    if (int(meta_marketing::panelButtonBeside(event->size().width())) != m_builtBeside)
        QMetaObject::invokeMethod(this, &MetaTrackingSettingsSkeleton::rebuild, Qt::QueuedConnection);
}

MetaInsightsSkeleton::MetaInsightsSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meta-insights-skeleton"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void MetaInsightsSkeleton::rebuild()
{
    // Kept for resizeEvent to compare against. The tile count has to be at least 1, since the loop
    // below divides by it.
    m_tiles = meta_marketing::tilesPerRow(width());
    m_sideBySide = meta_marketing::sectionsSideBySide(width());
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 12);
    auto *tiles = new QGridLayout;
    tiles->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto *tile = new QWidget;
        auto *lines = kitColumnLayout(tile, 10);
        lines->addWidget(new AppSkeleton(22, 22));
        lines->addWidget(metaSkeletonLine(0.4, 32));
        lines->addWidget(metaSkeletonLine(0.8, 14));
        // Fills the grid row by row: with two tiles a row, tile 3 lands in row 1, column 1; with
        // four, they share row 0.
        tiles->addWidget(new OnboardingPanel(tile), i / m_tiles, i % m_tiles);
    }
    for (int c = 0; c < m_tiles; ++c)
        tiles->setColumnStretch(c, 1);
    column->addLayout(tiles);
    column->addWidget(metaSkeletonNote());
    if (m_sideBySide) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        // Top alignment keeps this card at its own height when the right column is taller. The
        // widths split 6 : 5.
        row->addWidget(metaSkeletonActions(), 6, Qt::AlignTop);
        auto *right = new QVBoxLayout;
        right->setSpacing(12);
        right->addWidget(metaSkeletonValues());
        right->addWidget(metaSkeletonDaily());
        right->addStretch(1);
        row->addLayout(right, 5);
        column->addLayout(row);
    } else {
        column->addWidget(metaSkeletonActions());
        column->addWidget(metaSkeletonValues());
        column->addWidget(metaSkeletonDaily());
    }
    metaSkeletonReplace(this, &m_region, inner, label);
}

void MetaInsightsSkeleton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    // Either choice can change without the other, so both are checked; a resize that alters
    // neither keeps the existing blocks.
    if (meta_marketing::tilesPerRow(width) != m_tiles || meta_marketing::sectionsSideBySide(width) != m_sideBySide)
        QMetaObject::invokeMethod(this, &MetaInsightsSkeleton::rebuild, Qt::QueuedConnection);
}
