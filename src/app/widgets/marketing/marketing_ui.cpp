/*
 * Decides how the marketing pages arrange themselves and builds their header, section, card grid
 * and figure strip. The MarketingKit functions turn a width, and mostly a text scale, into a
 * choice of arrangement. Two layouts apply such rules: their arrange() runs the same steps to
 * measure and to place, and moves items only when apply is set, so both passes agree on the
 * height. The header and the campaign grid hand their rules to these layouts as callbacks, while
 * the figure strip asks for its arrangement itself and paints its cells directly.
 */
#include "widgets/marketing/marketing_ui.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_box.h"
#include "widgets/onboarding_panel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace MarketingKit {
namespace {
// 14 points under the scale, compared with 20 at the precision a scale is chosen with, so
// that a scale of exactly 20/14 counts as "exactly 20".
constexpr double marketingKitEpsilon = 1e-9;
double marketingScaled14(double textScale)
{
    return 14.0 * textScale;
}
} // namespace

bool isLargeText(double textScale)
{
    // Inclusive bound: a scale of 1.4 gives 19.6 and is not large, 20/14 gives 20 and is, with the
    // epsilon absorbing rounding.
    return marketingScaled14(textScale) >= 20.0 - marketingKitEpsilon;
}

bool isMetricsLargeText(double textScale)
{
    // Strict bound, unlike isLargeText(): a scale of exactly 20/14 is large there but not here, so
    // that scale alone does not stack the figure strip.
    return marketingScaled14(textScale) > 20.0 + marketingKitEpsilon;
}

bool headerIsWide(double width, double textScale)
{
    return width >= 800 && !isLargeText(textScale);
}

int gridColumns(double width, double textScale)
{
    return width >= 900 && !isLargeText(textScale) ? 2 : 1;
}

int gridCellWidth(int width, int columns)
{
    // At least one column, so the division below is defined.
    columns = std::max(1, columns);
    return std::max(0, (width - (columns - 1) * gap) / columns);
}

MetricsArrangement metricsArrangement(double width, int itemCount, double textScale)
{
    MetricsArrangement arrangement;
    arrangement.stacked = width < 280 || isMetricsLargeText(textScale);
    // Stacked items have the full width and keep their icons. In a row the share per item decides:
    // 3 items in 480 get 160 and show icons, in 450 they get 150 and do not. The itemCount test
    // keeps a zero count out of the division.
    arrangement.showIcons = arrangement.stacked || (itemCount > 0 && width / itemCount >= 155);
    return arrangement;
}

bool campaignListFooterSideBySide(double panelWidth, double textScale)
{
    return panelWidth >= 420 && !isLargeText(textScale);
}

OfferGridSkeletonShape offerGridSkeletonShape(double width)
{
    // Depends on the width alone and switches at 760, while gridColumns() waits for 900 and also
    // looks at the text scale.
    if (width >= 760)
        return {2, 4};
    return {1, 2};
}

bool headerSkeletonSideBySide(double width)
{
    return width >= 800;
}
} // namespace MarketingKit

namespace {
int marketingItemHeight(QLayoutItem *item, int width)
{
    if (item->hasHeightForWidth())
        return item->heightForWidth(width);
    return item->sizeHint().height();
}
} // namespace

// ---- MarketingSplitLayout ----------------------------------------------------------------

MarketingSplitLayout::MarketingSplitLayout(Rule sideBySide, Spacing spacing, std::optional<int> secondWidth,
                                           QWidget *parent)
    : KitItemLayout(parent), m_rule(std::move(sideBySide)), m_spacing(spacing), m_secondWidth(secondWidth)
{
}

int MarketingSplitLayout::arrange(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> shown;
    // Hidden widgets report as empty and are left out here, so they take neither room nor spacing.
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    const bool row = isSideBySide(rect.width());
    // Told before the items are measured and placed, because the callback may change how an item
    // lays out its content; measuring passes do not trigger it.
    if (apply && arranged)
        arranged(row);
    if (shown.isEmpty())
        return 0;
    // A row needs exactly two shown items. With one hidden, the other falls through to the stacked
    // branch and gets the full width.
    if (row && shown.size() == 2) {
        // Without a fixed width the second item gets half of what the gap leaves, rounded down,
        // and the first takes the rest: 817 with a gap of 16 gives 401 and 400. A fixed 300 in 816
        // leaves 500 for the first.
        const int secondWidth = m_secondWidth ? std::min(*m_secondWidth, rect.width())
                                              : std::max(0, (rect.width() - m_spacing.inRow) / 2);
        const int firstWidth = std::max(0, rect.width() - m_spacing.inRow - secondWidth);
        const int firstHeight = marketingItemHeight(shown.at(0), firstWidth);
        const int secondHeight = marketingItemHeight(shown.at(1), secondWidth);
        const int height = std::max(firstHeight, secondHeight);
        if (apply) {
            shown.at(0)->setGeometry(
                QRect(rect.x(), rect.y() + (height - firstHeight) / 2, firstWidth, firstHeight));
            shown.at(1)->setGeometry(QRect(rect.x() + rect.width() - secondWidth,
                                           rect.y() + (height - secondHeight) / 2, secondWidth, secondHeight));
        }
        return height;
    }
    int y = rect.y();
    for (int i = 0; i < shown.size(); ++i) {
        if (i > 0)
            y += m_spacing.stacked;
        const int height = marketingItemHeight(shown.at(i), rect.width());
        if (apply)
            shown.at(i)->setGeometry(QRect(rect.x(), y, rect.width(), height));
        y += height;
    }
    return y - rect.y();
}

// ---- MarketingGridLayout -----------------------------------------------------------------

MarketingGridLayout::MarketingGridLayout(Count columns, Count cellCount, QWidget *parent)
    : KitItemLayout(parent), m_columns(std::move(columns)), m_cellCount(std::move(cellCount))
{
}

void MarketingGridLayout::setGap(int gap)
{
    if (gap == m_gap)
        return;
    m_gap = gap;
    invalidate();
}

QSize MarketingGridLayout::minimumSize() const
{
    // Caps the minimum width at 120 and sets no minimum height, so wide children do not stop the
    // grid from shrinking; the real height comes from arrange().
    return QSize(std::min(largestMinimumSize().width(), 120), 0);
}

int MarketingGridLayout::arrange(const QRect &rect, bool apply) const
{
    const int columns = std::max(1, m_columns ? m_columns(rect.width()) : 1);
    const int cellWidth = std::max(0, (rect.width() - (columns - 1) * m_gap) / columns);
    const int limit = m_cellCount ? m_cellCount(rect.width()) : int(m_items.size());
    int y = rect.y();
    int rowHeight = 0;
    int placed = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        if (placed >= limit) {
            // Cells beyond the limit get an empty rectangle, so one placed earlier in a wider
            // arrangement does not stay on screen. The loop goes on because later items need the
            // same.
            if (apply)
                item->setGeometry(QRect());
            continue;
        }
        const int column = placed % columns;
        // A new row starts below the tallest cell of the row before. With 5 cells in 2 columns
        // that happens at the third and the fifth.
        if (column == 0 && placed > 0) {
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        const int height = marketingItemHeight(item, cellWidth);
        // At 900 with two columns and a gap of 12 a cell is 444 wide and the second starts at 456.
        if (apply)
            item->setGeometry(QRect(rect.x() + column * (cellWidth + m_gap), y, cellWidth, height));
        rowHeight = std::max(rowHeight, height);
        ++placed;
    }
    return placed == 0 ? 0 : y + rowHeight - rect.y();
}

// ---- MarketingHeader ---------------------------------------------------------------------

MarketingHeader::MarketingHeader(const QString &title, const QString &subtitle, LineIcon icon,
                                 QList<QWidget *> actions, QWidget *extraRow, QWidget *parent)
    : QWidget(parent), m_content{title, subtitle, icon}
{
    setObjectName(QStringLiteral("marketing-header"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    auto *panel = new OnboardingPanel(m_body, false, this);
    outer->addWidget(panel);
    // Read once at construction and captured by value below, so a later change of the panel's
    // insets would not reach the rule.
    const QMargins panelInsets = panel->layout()->contentsMargins();
    const int inset = panelInsets.left() + panelInsets.right();

    auto *column = kitColumnLayout(m_body, 12);
    // The rule reads the header's own width: the body's plus the panel's insets.
    m_split = new MarketingSplitLayout(
        [inset](int width) { return MarketingKit::headerIsWide(width + inset, AppTypography::textScaleFactor()); },
        {16, 12});
    // The slot is the item the split layout holds, so a heading can be swapped without disturbing
    // the order of heading and actions.
    m_headingSlot = new QWidget(m_body);
    auto *slotLayout = new QVBoxLayout(m_headingSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_actions = new QWidget(m_body);
    m_actions->setObjectName(QStringLiteral("marketing-header-actions"));
    m_actionsFlow = new FlowLayout(8, 6, m_actions);
    m_actionsFlow->setCentresRuns(true);
    int actionCount = 0;
    // Null actions are skipped and not counted; without a real one the holder is hidden, the split
    // layout drops it and the heading gets the full width.
    for (QWidget *action : actions) {
        if (action) {
            m_actionsFlow->addWidget(action);
            ++actionCount;
        }
    }
    m_actions->setVisible(actionCount > 0);
    m_split->addWidget(m_headingSlot);
    m_split->addWidget(m_actions);
    // Keeps the buttons at the right edge beside the heading and at the left edge below it.
    m_split->arranged = [flow = m_actionsFlow](bool wide) {
        flow->setRunAlignment(wide ? Qt::AlignRight : Qt::AlignLeft);
    };
    column->addLayout(m_split);
    if (extraRow)
        column->addWidget(extraRow);
    buildHeading();
}

void MarketingHeader::buildHeading()
{
    delete m_heading;
    m_heading = new OnboardingHeading(m_content.icon, m_content.title, m_content.subtitle, nullptr, m_headingSlot);
    m_headingSlot->layout()->addWidget(m_heading);
}

void MarketingHeader::setContent(const Content &content)
{
    if (content == m_content)
        return;
    m_content = content;
    buildHeading();
}

bool MarketingHeader::isWide() const
{
    return m_split->isSideBySide(m_body->width());
}

// ---- MarketingSection --------------------------------------------------------------------

MarketingSection::MarketingSection(const QString &title, const QString &subtitle, LineIcon icon, QWidget *child,
                                   QWidget *parent)
    : QWidget(parent), m_content{title, subtitle, icon}
{
    setObjectName(QStringLiteral("marketing-section"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 12);
    m_heading = new OnboardingHeading(icon, title, subtitle, nullptr, body);
    column->addWidget(m_heading);
    if (child)
        column->addWidget(child);
    outer->addWidget(new OnboardingPanel(body, false, this));
}

void MarketingSection::setContent(const Content &content)
{
    if (content == m_content)
        return;
    m_content = content;
    QWidget *body = m_heading->parentWidget();
    auto *column = static_cast<QVBoxLayout *>(body->layout());
    auto *heading = new OnboardingHeading(content.icon, content.title, content.subtitle, nullptr, body);
    // Puts the new heading in the old one's place above the child. The returned layout item
    // belongs to the caller, hence the delete.
    delete column->replaceWidget(m_heading, heading);
    delete m_heading;
    m_heading = heading;
}

// ---- MarketingCampaignGrid ---------------------------------------------------------------

MarketingCampaignGrid::MarketingCampaignGrid(QList<QWidget *> children, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-campaign-grid"));
    m_grid = new MarketingGridLayout(
        [](int width) { return MarketingKit::gridColumns(width, AppTypography::textScaleFactor()); }, {}, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setChildren(children);
}

void MarketingCampaignGrid::setChildren(const QList<QWidget *> &children)
{
    if (children == m_children)
        return;
    // The grid owns its children: those missing from the new list are deleted, so callers must not
    // use them afterwards. Kept ones survive, as the loop below deletes layout items and not
    // widgets, and are added again in the new order.
    for (QWidget *old : std::as_const(m_children)) {
        if (!children.contains(old))
            delete old;
    }
    while (QLayoutItem *item = m_grid->takeAt(0))
        delete item;
    m_children = children;
    for (QWidget *child : children)
        m_grid->addWidget(child);
}

int MarketingCampaignGrid::heightForWidth(int width) const
{
    return m_grid->heightForWidth(width);
}

// ---- MarketingMetrics --------------------------------------------------------------------

namespace {
constexpr int kMetricsIcon = 18;
constexpr int kMetricsIconGap = 8;
constexpr int kMetricsInsetH = 12;
constexpr int kMetricsInsetV = 10;
constexpr int kMetricsLabelGap = 3;
} // namespace

MarketingMetrics::MarketingMetrics(QList<Item> items, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-metrics"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setItems(items);
}

void MarketingMetrics::setItems(const QList<Item> &items)
{
    // The flag lets the first call through even with an empty list, which equals the initial
    // m_items but still has to hide the strip.
    if (items == m_items && m_initialised)
        return;
    m_initialised = true;
    m_items = items;
    QStringList names;
    for (const Item &item : m_items)
        names.append(item.label + QStringLiteral(": ") + item.value);
    setAccessibleName(names.join(QStringLiteral(", ")));
    m_arrangement = MarketingKit::metricsArrangement(width(), int(m_items.size()), AppTypography::textScaleFactor());
    // An empty strip takes no room at all, not even its neighbours' spacing in a layout.
    if (m_items.isEmpty()) {
        // An explicit hide() is needed although a new widget is not visible yet: Qt would
        // otherwise show it together with its parent.
        if (!isHidden() || !m_hiddenWhenEmpty)
            hide();
        m_hiddenWhenEmpty = true;
    } else if (m_hiddenWhenEmpty) {
        // Undoes only a hiding done above; a strip its caller hid while it had items stays hidden.
        // Without a parent show() would open a separate window, so clearing the explicit flag
        // leaves the showing to the parent it gets later.
        m_hiddenWhenEmpty = false;
        if (parentWidget())
            show();
        else
            setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
    updateGeometry();
    update();
}

MarketingKit::MetricsArrangement MarketingMetrics::arrangement() const
{
    return MarketingKit::metricsArrangement(width(), int(m_items.size()), AppTypography::textScaleFactor());
}

int MarketingMetrics::itemHeight(bool withIcon, int) const
{
    const QFontMetrics value(AppTypography::font(14, 900, this));
    const QFontMetrics label(AppTypography::font(12, 600, this));
    // Value and label take one line each and are elided, so the width has no influence. Fonts 17
    // and 15 high give 17 + 3 + 15 = 35, more than the icon's 18, and with the insets 55.
    const int texts = value.height() + kMetricsLabelGap + label.height();
    return std::max(withIcon ? kMetricsIcon : 0, texts) + 2 * kMetricsInsetV;
}

int MarketingMetrics::heightForWidth(int width) const
{
    if (m_items.isEmpty())
        return 0;
    const auto arrangement = MarketingKit::metricsArrangement(width, int(m_items.size()), AppTypography::textScaleFactor());
    const int one = itemHeight(arrangement.showIcons, width);
    // Stacked items are separated by 1 high dividers: three of 55 give 165 + 2 = 167.
    if (arrangement.stacked)
        return int(m_items.size()) * one + int(m_items.size() - 1);
    return one;
}

QSize MarketingMetrics::sizeHint() const
{
    if (m_items.isEmpty())
        return {0, 0};
    // 155 for each item is just the share at which icons appear in a row, and 280 is the least
    // width that is not stacked.
    const int width = std::max(280, 155 * int(m_items.size()));
    return {width, heightForWidth(width)};
}

QSize MarketingMetrics::minimumSizeHint() const
{
    return m_items.isEmpty() ? QSize(0, 0) : QSize(120, 0);
}

void MarketingMetrics::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // paintEvent() works from this stored copy, so it must be renewed after a change of width,
    // items or font.
    m_arrangement = arrangement();
}

void MarketingMetrics::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_arrangement = MarketingKit::metricsArrangement(width(), int(m_items.size()), AppTypography::textScaleFactor());
        updateGeometry();
    }
}

void MarketingMetrics::paintEvent(QPaintEvent *)
{
    if (m_items.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(AppColors::of(AppColors::surfaceSubtle));
    p.drawRoundedRect(box, 12, 12);

    const QFont valueFont = AppTypography::font(14, 900, this);
    const QFont labelFont = AppTypography::font(12, 600, this);
    const QFontMetrics valueMetrics(valueFont);
    const QFontMetrics labelMetrics(labelFont);
    const int n = int(m_items.size());
    const bool stacked = m_arrangement.stacked;
    // The 1 wide gaps for the dividers come off before the division. In a row, 482 with 3 items
    // gives (482 - 2) / 3 = 160, with cells at 0, 161 and 322.
    const double cellWidth = stacked ? width() : double(width() - (n - 1)) / n;
    const double cellHeight = stacked ? double(height() - (n - 1)) / n : height();
    const QColor dividerColor = QColor::fromRgba(AppColors::borderLight);
    for (int i = 0; i < n; ++i) {
        const Item &item = m_items.at(i);
        const QRectF cell = stacked ? QRectF(0, i * (cellHeight + 1), cellWidth, cellHeight)
                                    : QRectF(i * (cellWidth + 1), 0, cellWidth, cellHeight);
        if (i > 0) {
            // Runs through the middle of the gap before the cell: for a cell at 161 the line is at
            // 160.5. The 12 at both ends keeps it off the panel's edge.
            p.setPen(QPen(dividerColor, 1));
            if (stacked)
                p.drawLine(QPointF(12, cell.top() - 0.5), QPointF(width() - 12, cell.top() - 0.5));
            else
                p.drawLine(QPointF(cell.left() - 0.5, 12), QPointF(cell.left() - 0.5, height() - 12));
        }
        QRectF content = cell.adjusted(kMetricsInsetH, kMetricsInsetV, -kMetricsInsetH, -kMetricsInsetV);
        if (m_arrangement.showIcons) {
            const QRectF iconBox(content.left(), content.center().y() - kMetricsIcon / 2.0, kMetricsIcon, kMetricsIcon);
            LineIcons::paint(p, item.icon, iconBox, AppColors::accent());
            content.setLeft(content.left() + kMetricsIcon + kMetricsIconGap);
        }
        const int textHeight = valueMetrics.height() + kMetricsLabelGap + labelMetrics.height();
        const double top = content.center().y() - textHeight / 2.0;
        // A very narrow cell can make the content width negative once insets and icon are taken
        // off.
        const int textWidth = std::max(0, int(content.width()));
        p.setFont(valueFont);
        p.setPen(QColor::fromRgba(AppColors::textDark));
        p.drawText(QRectF(content.left(), top, content.width(), valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   valueMetrics.elidedText(item.value, Qt::ElideRight, textWidth));
        p.setFont(labelFont);
        p.setPen(QColor::fromRgba(AppColors::textMuted));
        p.drawText(QRectF(content.left(), top + valueMetrics.height() + kMetricsLabelGap, content.width(),
                          labelMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, labelMetrics.elidedText(item.label, Qt::ElideRight, textWidth));
    }
}
