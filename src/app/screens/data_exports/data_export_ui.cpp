/*
 * Builds the panels, responsive rows and loading placeholders that the exports page is put
 * together from. The row layout starts stacked and re-decides its arrangement on each resize,
 * using its own width divided by the text scale. The loading widget puts its placeholder cards in
 * the same surface and row layout as the real job cards, so both switch between row and stack at
 * the same width.
 */
#include "screens/data_exports/data_export_ui.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace {

// A zero or negative factor is replaced by 1, so widths can be divided by the result.
double dataExportTextScale()
{
    const double scale = AppTypography::textScaleFactor();
    return scale > 0 ? scale : 1;
}

} // namespace

// The match is exact and case-sensitive. An empty or unknown dataset gets the user icon, just as
// customers do.
LineIcon dataExportDatasetIcon(const QString &dataset)
{
    if (dataset == u"MENU")
        return LineIcon::cutlery;
    if (dataset == u"ORDERS")
        return LineIcon::receipt;
    return LineIcon::user;
}

// ---- Surface ------------------------------------------------------------------------------

DataExportSurface::DataExportSurface(QWidget *child, bool inset, QWidget *parent)
    : KitSurface(child, inset, QMargins(14, 12, 14, 12), 14, parent)
{
    setObjectName(inset ? QStringLiteral("data-export-inset") : QStringLiteral("data-export-surface"));
}

// ---- Icon tile ----------------------------------------------------------------------------

DataExportIcon::DataExportIcon(LineIcon icon, QWidget *parent)
    : KitIconTile(icon, 38, {.radius = 11, .inset = 9, .tint = 0.10}, std::nullopt, parent)
{
}

// ---- Row layout ---------------------------------------------------------------------------

bool DataExportRowLayout::isRow(double width, double textScale)
{
    // At a text scale of 1.5 the row needs 1140 px, since 1140 / 1.5 = 760.
    return width / (textScale > 0 ? textScale : 1) >= rowFrom;
}

DataExportRowLayout::DataExportRowLayout(QWidget *leading, QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_trailing(trailing)
{
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The leading part's longest line never widens the row: its labels wrap or clip instead.
    QSizePolicy policy = leading->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    leading->setSizePolicy(policy);
    m_layout->addWidget(leading);
    m_layout->addWidget(trailing);
    // Matches the initial m_row. Without this call a widget that starts narrow would see no change
    // in resizeEvent() and never get its spacing.
    arrange(false);
}

// Sets each property that differs between the two arrangements, so the layout can switch back and
// forth without leftovers.
void DataExportRowLayout::arrange(bool row)
{
    m_row = row;
    m_layout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setSpacing(row ? 20 : 14);
    // Index 0 is the leading part, which must stay the first item added. In an 800 px row at scale
    // 1 it gets 800 - 20 - 254 = 526 px.
    m_layout->setStretch(0, row ? 1 : 0);
    m_layout->setAlignment(m_trailing, row ? Qt::AlignRight | Qt::AlignVCenter : Qt::Alignment());
    if (row) {
        m_trailing->setFixedWidth(trailingWidth);
    } else {
        // setFixedWidth() pins both the minimum and the maximum, so both are released here.
        // Otherwise the stacked trailing part would stay 254 px wide.
        m_trailing->setMinimumWidth(0);
        m_trailing->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void DataExportRowLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool row = isRow(event->size().width(), dataExportTextScale());
    // Only crossing the threshold rearranges; other resizes leave the size constraints alone and
    // cause no further layout pass.
    if (row != m_row)
        arrange(row);
}

// ---- Columns ------------------------------------------------------------------------------

bool DataExportColumns::isRow(double width, double textScale)
{
    // At a text scale of 1.25 the columns stand side by side from 750 px.
    return width / (textScale > 0 ? textScale : 1) >= rowFrom;
}

DataExportColumns::DataExportColumns(QWidget *first, QWidget *second, int firstFlex, int secondFlex, QWidget *parent)
    : KitWeightedPair(first, second, {firstFlex, secondFlex, 12, rowFrom, false}, parent)
{
}

// ---- Loading ------------------------------------------------------------------------------

DataExportLoading::DataExportLoading(bool compact, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(compact ? QStringLiteral("data-export-loading-compact") : QStringLiteral("data-export-loading"));
    setAccessibleName(compact ? QStringLiteral("Loading export allowance") : QStringLiteral("Loading exports"));
    // The placeholder offers nothing to press, so clicks pass through it and the Tab key skips it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *scope = new AppSkeletonScope(content);
    outer->addWidget(scope);
    if (compact) {
        auto *row = kitRowLayout(content, 12);
        for (double width : {128.0, 164.0, 140.0})
            row->addWidget(new AppSkeleton(width, 22));
        row->addStretch(1);
        return;
    }
    auto *column = kitColumnLayout(content, 12);
    for (int i = 0; i < 4; ++i) {
        auto *leading = new QWidget;
        auto *leadingRow = kitRowLayout(leading, 12);
        leadingRow->addWidget(new AppSkeleton(38, 38, AppSkeleton::Shape::rectangle, 11), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(8);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        titleRow->addWidget(new AppSkeleton(150, 16));
        titleRow->addWidget(new AppSkeleton(72, 20, AppSkeleton::Shape::rectangle, 10));
        titleRow->addStretch(1);
        lines->addLayout(titleRow);
        lines->addWidget(new AppSkeleton(210, 12));
        lines->addWidget(new AppSkeleton(170, 12));
        leadingRow->addLayout(lines, 1);
        auto *trailing = new QWidget;
        // The two bars take 140 + 8 + 90 = 238 px, which fits the 254 px trailing column.
        auto *buttons = kitRowLayout(trailing, 8);
        buttons->addStretch(1);
        buttons->addWidget(new AppSkeleton(140, 38));
        buttons->addWidget(new AppSkeleton(90, 38));
        column->addWidget(new DataExportSurface(new DataExportRowLayout(leading, trailing)));
    }
}
