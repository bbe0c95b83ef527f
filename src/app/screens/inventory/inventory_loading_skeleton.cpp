/*
 * Builds the grey placeholders shown while inventory data loads: the whole screen, a single tab,
 * or the usage rows. Small functions assemble squares, circles and bars into cards, and
 * InventoryResponsiveSkeleton picks a builder's result by width band, replacing it when the band
 * changes. The finished tree is put into an AppSkeletonScope and closed to the mouse. The full
 * screen version also goes through InventoryLoadingFrame, which announces the loading state once,
 * and it embeds the tab placeholder that can be used by itself as well.
 */
#include "screens/inventory/inventory_loading_skeleton.h"

#include "theme/app_theme.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_skeleton.h"
#include "screens/inventory/inventory_view_kit.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>

namespace {

// The fixed size stops a surrounding layout from stretching the square; a fractional edge is cut
// to whole pixels.
QWidget *skeletonSquare(double edge, double radius = 12)
{
    auto *square = new AppSkeleton(edge, edge, AppSkeleton::Shape::rectangle, radius);
    square->setFixedSize(int(edge), int(edge));
    return square;
}

QWidget *skeletonCircle(double edge)
{
    auto *circle = new AppSkeleton(edge, edge, AppSkeleton::Shape::circle);
    // Fixed in both directions, since a stretched circle would no longer be round.
    circle->setFixedSize(int(edge), int(edge));
    return circle;
}

QWidget *skeletonPanel(QWidget *content, QMargins padding = QMargins(16, 16, 16, 16))
{
    // The same panel class frames the loaded ingredient list, so the frame keeps its look when the
    // data replaces the placeholder.
    return new InventoryPanel(content, padding);
}

// A grey rounded box around content (the settings card's behaviour box, stock figures).
class InventorySkeletonGreyBox : public QWidget
{
public:
    explicit InventorySkeletonGreyBox(QWidget *content)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        // Adding the content to the layout also makes this box its parent, so callers may pass a
        // widget without one.
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen the fill reaches the edge with no outline around it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::of(AppColors::surfaceSubtle));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

QWidget *behaviorHeadingSkeleton()
{
    auto *host = new QWidget;
    auto *row = kitRowLayout(host, 10);
    row->addWidget(skeletonSquare(32, 10));
    row->addWidget(kitColumn({kitSkeletonBar(120, 12, 6), kitSkeletonBar(80, 10, 6)}, 6));
    // The stretch takes the spare width, so the square and bars stay together at the left.
    row->addStretch(1);
    return host;
}

QWidget *behaviorChipsSkeleton()
{
    auto *host = new QWidget;
    auto *row = kitRowLayout(host, 8);
    // Uneven widths make the row read as separate labels of different length.
    for (int width : {92, 108, 84, 120})
        row->addWidget(kitSkeletonBar(width, 28, 10));
    row->addStretch(1);
    return host;
}

QWidget *settingsSkeleton()
{
    // The key numbers the width bands: 2 from 760, 1 from 560 to 759, 0 below. The builder tests
    // the same limits, and the two must stay in step: a limit known to the builder alone would not
    // trigger a rebuild when the width crosses it. At 600 the key is 1, which gives the wider
    // title bars but the stacked lower box.
    return new InventoryResponsiveSkeleton([](int width) { return width >= 760 ? 2 : width >= 560 ? 1
                                                                                                  : 0; },
                                           [](int width) -> QWidget * {
                                               const bool narrow = width < 560;
                                               auto *body = new QWidget;
                                               auto *layout = kitColumnLayout(body, 14);
                                               auto *top = new QHBoxLayout;
                                               top->setSpacing(12);
                                               top->addWidget(skeletonSquare(44));
                                               auto *titleRow = new QHBoxLayout;
                                               titleRow->setSpacing(8);
                                               titleRow->addWidget(kitSkeletonBar(160, 14, 6));
                                               titleRow->addWidget(kitSkeletonBar(narrow ? 48 : 56, 18, 9));
                                               titleRow->addStretch(1);
                                               auto *texts = new QVBoxLayout;
                                               texts->setSpacing(8);
                                               texts->addLayout(titleRow);
                                               texts->addWidget(kitSkeletonBar(narrow ? 0.76 : 0.48, 11, 6));
                                               // Stretch 1 gives the text column the remaining
                                               // width and so holds the bar after it at the right
                                               // edge.
                                               top->addLayout(texts, 1);
                                               top->addWidget(kitSkeletonBar(46, 24, 12));
                                               layout->addLayout(top);
                                               QWidget *behaviour = nullptr;
                                               // From 760 up, heading, chips and a last bar share
                                               // one row. Below that, heading and chips are stacked
                                               // and the last bar is left out.
                                               if (width >= 760) {
                                                   auto *row = new QWidget;
                                                   auto *rowLayout = kitRowLayout(row, 12);
                                                   rowLayout->addWidget(behaviorHeadingSkeleton());
                                                   rowLayout->addWidget(behaviorChipsSkeleton(), 1);
                                                   rowLayout->addWidget(kitSkeletonBar(110, 34, 12));
                                                   behaviour = row;
                                               } else {
                                                   behaviour
                                                       = kitColumn({behaviorHeadingSkeleton(), behaviorChipsSkeleton()}, 10);
                                               }
                                               layout->addWidget(new InventorySkeletonGreyBox(behaviour));
                                               return skeletonPanel(body);
                                           });
}

// A tab placeholder: raised white when selected, flat otherwise.
class InventoryTabSkeleton : public QWidget
{
public:
    explicit InventoryTabSkeleton(bool selected)
        : m_selected(selected)
    {
        setFixedHeight(42);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(8);
        // This stretch and the one at the end share the spare width equally, which centres the
        // square and its label bar.
        row->addStretch(1);
        row->addWidget(skeletonSquare(16, 5));
        row->addWidget(kitSkeletonBar(54, 10, 6));
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An unselected tab paints nothing, so the strip's fill shows through.
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        painter.setBrush(Qt::white);
        // A one pixel pen is centred on the path, so the half pixel inset puts the outline on
        // whole pixels and keeps it inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool m_selected;
};

QWidget *tabsSkeleton(int selected)
{
    // From 480 up the four tabs share the width equally. Below, each is 112 wide and the strip
    // sits in a scroll area. Four tabs, three gaps of 4 and margins of 4 come to 468, so a
    // narrower page cuts the strip off at the right instead of squeezing the tabs.
    return new InventoryResponsiveSkeleton([](int width) { return width >= 480 ? 1 : 0; },
                                           [selected](int width) -> QWidget * {
                                               auto *strip = new QWidget;
                                               auto *row = new QHBoxLayout(strip);
                                               row->setContentsMargins(4, 4, 4, 4);
                                               row->setSpacing(4);
                                               for (int i = 0; i < 4; ++i) {
                                                   // An index outside 0 to 3 raises no tab.
                                                   auto *tab = new InventoryTabSkeleton(i == selected);
                                                   if (width < 480)
                                                       tab->setFixedWidth(112);
                                                   row->addWidget(tab, width >= 480 ? 1 : 0);
                                               }
                                               // Keeps the strip from covering the panel's
                                               // placeholder fill behind the tabs.
                                               strip->setStyleSheet(QStringLiteral(
                                                   "background: transparent;"));
                                               auto *panel = new InventoryPanel(strip, QMargins(0, 0, 0, 0),
                                                                                AppColors::of(AppColors::placeholderFill));
                                               if (width >= 480)
                                                   return panel;
                                               auto *scroll = new QScrollArea;
                                               scroll->setFrameShape(QFrame::NoFrame);
                                               scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                                               scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                                               // The scroll area takes ownership of the panel. As
                                               // it is not set to resize its widget, the panel
                                               // keeps its own width and may run past the visible
                                               // edge.
                                               scroll->setWidget(panel);
                                               // A scroll area's height does not follow its content
                                               // by itself, so it is pinned to the panel's: at
                                               // least the 42 of a tab plus 4 above and below.
                                               scroll->setFixedHeight(panel->sizeHint().height());
                                               return scroll;
                                           });
}

QWidget *sectionHeaderSkeleton()
{
    // From 560 up the button bar stands at the end of the row; below that it moves to a line of
    // its own under the title.
    return new InventoryResponsiveSkeleton([](int width) { return width >= 560 ? 1 : 0; },
                                           [](int width) -> QWidget * {
                                               auto *body = new QWidget;
                                               auto *layout = kitColumnLayout(body, 12);
                                               auto *row = new QHBoxLayout;
                                               row->setSpacing(12);
                                               row->addWidget(skeletonSquare(44));
                                               row->addWidget(kitColumn({kitSkeletonBar(0.5, 14, 6), kitSkeletonBar(0.8, 11, 6)}, 8),
                                                              1);
                                               if (width >= 560)
                                                   row->addWidget(kitSkeletonBar(132, 40, 12));
                                               layout->addLayout(row);
                                               if (width < 560)
                                                   layout->addWidget(kitSkeletonBar(-1, 40, 12));
                                               return skeletonPanel(body);
                                           });
}

QWidget *stockCardSkeleton(int position)
{
    auto *body = new QWidget;
    auto *layout = kitColumnLayout(body, 12);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(skeletonSquare(40));
    head->addWidget(kitColumn({kitSkeletonBar(0.7, 13, 6), kitSkeletonBar(0.45, 10, 6)}, 7), 1);
    head->addWidget(kitSkeletonBar(48, 20, 10));
    head->addWidget(skeletonSquare(28, 8));
    layout->addLayout(head);
    auto *balance = new QWidget;
    auto *balanceRow = kitRowLayout(balance, 10);
    balanceRow->addWidget(kitColumn({kitSkeletonBar(0.5, 10, 6), kitSkeletonBar(0.8, 22, 8)}, 8), 1);
    balanceRow->addWidget(kitSkeletonBar(72, 34, 10));
    layout->addWidget(new InventorySkeletonGreyBox(balance));
    auto *card = skeletonPanel(body, QMargins(14, 14, 14, 14));
    // The position serves just to give each card a distinct object name.
    card->setObjectName(QStringLiteral("inventory-stock-skeleton-card-%1").arg(position));
    return card;
}

QWidget *stockTabSkeleton()
{
    auto *grid = new InventoryResponsiveSkeleton(
        [](int width) { return InventoryTabLoadingSkeleton::stockColumns(width); },
        [](int width) -> QWidget * {
            const int columns = InventoryTabLoadingSkeleton::stockColumns(width);
            auto *host = new QWidget;
            host->setObjectName(QStringLiteral("inventory-stock-skeleton-columns-%1").arg(columns));
            auto *layout = new QGridLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            const int cards = InventoryTabLoadingSkeleton::stockCards(columns);
            // Fills row by row: with 3 columns, card 4 goes to row 1, column 1.
            for (int i = 0; i < cards; ++i)
                layout->addWidget(stockCardSkeleton(i), i / columns, i % columns);
            // Equal stretch keeps the columns the same width whatever their cards ask for.
            for (int c = 0; c < columns; ++c)
                layout->setColumnStretch(c, 1);
            return host;
        });
    return kitColumn({sectionHeaderSkeleton(), grid}, 12);
}

// One catalog row: icon square, two lines, an optional pill, two small button squares.
class InventoryCatalogRowSkeleton : public QWidget
{
public:
    InventoryCatalogRowSkeleton(bool pill, bool divider)
        : m_divider(divider)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(12);
        row->addWidget(skeletonSquare(40));
        // The text column takes the spare width, so the pill and button squares line up at the
        // right from row to row.
        row->addWidget(kitColumn({kitSkeletonBar(0.45, 13, 6), kitSkeletonBar(0.70, 10, 6)}, 8), 1);
        if (pill)
            row->addWidget(kitSkeletonBar(46, 24, 12));
        row->addWidget(skeletonSquare(30, 9));
        row->addWidget(skeletonSquare(30, 9));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_divider)
            return;
        QPainter painter(this);
        painter.setPen(QColor::fromRgba(AppColors::divider));
        // The last pixel row inside the widget; a line at height() would fall outside and be
        // clipped.
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    bool m_divider;
};

QWidget *listTabSkeleton(bool pill)
{
    auto *rows = new QWidget;
    auto *layout = kitColumnLayout(rows, 0);
    // Six rows, with a divider under the first five, so lines fall between rows and not along the
    // panel's lower edge.
    for (int i = 0; i < 6; ++i)
        layout->addWidget(new InventoryCatalogRowSkeleton(pill, i < 5));
    return kitColumn({sectionHeaderSkeleton(), skeletonPanel(rows, QMargins(16, 4, 16, 4))}, 12);
}

QWidget *activityRowsSkeleton(int count)
{
    auto *host = new QWidget;
    auto *layout = kitColumnLayout(host, 10);
    for (int i = 0; i < count; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(skeletonCircle(34));
        row->addWidget(kitColumn({kitSkeletonBar(0.58, 12, 6), kitSkeletonBar(0.78, 10, 6)}, 7), 1);
        row->addWidget(kitSkeletonBar(52, 12, 6));
        // The row layout belongs to no widget until now; adding it to the host's layout makes the
        // host the parent of its circle and bars.
        layout->addLayout(row);
    }
    return host;
}

QWidget *activityPanelSkeleton(int rows, bool pill)
{
    auto *body = new QWidget;
    auto *layout = kitColumnLayout(body, 14);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(skeletonSquare(42));
    head->addWidget(kitSkeletonBar(0.4, 14, 6), 1);
    if (pill)
        head->addWidget(kitSkeletonBar(64, 24, 12));
    layout->addLayout(head);
    layout->addWidget(activityRowsSkeleton(rows));
    return skeletonPanel(body);
}

QWidget *activityTabSkeleton()
{
    // From 820 up the two panels stand side by side at equal width; below that they are stacked.
    // The last panel, added after them, spans the full width in both cases.
    auto *top = new InventoryResponsiveSkeleton([](int width) { return width >= 820 ? 1 : 0; },
                                                [](int width) -> QWidget * {
                                                    auto *host = new QWidget;
                                                    // The two branches have different pointer types, so
                                                    // both are cast to the common base for the
                                                    // conditional to compile.
                                                    QBoxLayout *layout = width >= 820
                                                        ? static_cast<QBoxLayout *>(new QHBoxLayout(host))
                                                        : static_cast<QBoxLayout *>(new QVBoxLayout(host));
                                                    layout->setContentsMargins(0, 0, 0, 0);
                                                    layout->setSpacing(12);
                                                    layout->addWidget(activityPanelSkeleton(3, false), 1);
                                                    layout->addWidget(activityPanelSkeleton(3, true), 1);
                                                    return host;
                                                });
    return kitColumn({top, activityPanelSkeleton(4, false)}, 12);
}

void hideFromInput(QWidget *root)
{
    // The attribute covers the children too, so clicks and wheel turns pass to whatever lies
    // behind the placeholder.
    root->setAttribute(Qt::WA_TransparentForMouseEvents);
    root->setFocusPolicy(Qt::NoFocus);
}

} // namespace

// ---- InventoryLoadingFrame ------------------------------------------------------------------

InventoryLoadingFrame::InventoryLoadingFrame(QWidget *child, const QString &label, QWidget *parent)
    : QWidget(parent)
{
    // Set in the constructor so that the alert sent from showEvent() already has a name to be read
    // out.
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scope = new AppSkeletonScope(child, this);
    layout->addWidget(scope);
    hideFromInput(scope);
}

void InventoryLoadingFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, for example after its page was hidden.
    // The flag limits the announcement to the first one for this frame.
    if (m_announced)
        return;
    m_announced = true;
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// ---- InventoryResponsiveSkeleton ------------------------------------------------------------

InventoryResponsiveSkeleton::InventoryResponsiveSkeleton(Key key, Builder build, QWidget *parent)
    : QWidget(parent), m_keyOf(std::move(key)), m_build(std::move(build))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds a first child from whatever width the widget has before it is laid out, so there is
    // content and a size hint at once. resizeEvent() deals with the real width when it arrives.
    rebuild();
}

void InventoryResponsiveSkeleton::rebuild()
{
    const int key = m_keyOf(width());
    // With the settings card, going from 600 to 740 keeps key 1 and does nothing, while reaching
    // 760 gives key 2 and a new child. The m_child test makes the first call build even if its key
    // equals the initial m_key.
    if (key == m_key && m_child)
        return;
    m_key = key;
    if (m_child) {
        layout()->removeWidget(m_child);
        // deleteLater() leaves the old child alive until control returns to the event loop, so it
        // is hidden now to keep it from showing next to its replacement. Deferred deletion also
        // avoids destroying a widget that may still be handling an event.
        m_child->hide();
        m_child->deleteLater();
    }
    // The builder gets the same width the key was computed from, so both choose the same band.
    m_child = m_build(width());
    layout()->addWidget(m_child);
}

void InventoryResponsiveSkeleton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The rebuild is requested and not called directly, since it swaps the very child that the
    // layout is sizing in response to this event. rebuild() computes the key again, so a width
    // that is back in its old band leaves the child in place.
    if (m_keyOf(width()) != m_key)
        m_rebuildNext.request();
}

// ---- the placeholders -----------------------------------------------------------------------

InventoryLoadingSkeleton::InventoryLoadingSkeleton(int tab, QMargins contentMargins, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventory-loading-skeleton"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    // The caller supplies the margins, so the placeholder can line up with the page it stands in
    // for.
    layout->setContentsMargins(contentMargins);
    layout->setSpacing(12);
    layout->addWidget(settingsSkeleton());
    layout->addWidget(tabsSkeleton(tab));
    // This part brings its own AppSkeletonScope, which here ends up nested inside the one
    // InventoryLoadingFrame creates.
    auto *tabPart = new InventoryTabLoadingSkeleton(tab);
    layout->addWidget(tabPart);
    // Spare height collects at the bottom, so the cards keep their natural height.
    layout->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The frame becomes the owner of the content built above.
    outer->addWidget(new InventoryLoadingFrame(content, QStringLiteral("Loading inventory")));
}

QString InventoryTabLoadingSkeleton::identityFor(int tab)
{
    // Uses the same tab numbers as the switch in the constructor below. Change them together, or a
    // placeholder will carry the object name of another tab.
    switch (tab) {
    case 0:
        return QStringLiteral("inventory-stock-loading-skeleton");
    case 1:
        return QStringLiteral("inventory-ingredients-loading-skeleton");
    case 2:
        return QStringLiteral("inventory-recipes-loading-skeleton");
    // Tab 3 lands here, and so does any number outside 0 to 2.
    default:
        return QStringLiteral("inventory-activity-loading-skeleton");
    }
}

InventoryTabLoadingSkeleton::InventoryTabLoadingSkeleton(int tab, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(identityFor(tab));
    QWidget *content = nullptr;
    switch (tab) {
    case 0:
        content = stockTabSkeleton();
        break;
    // Ingredients and recipes share one row layout; recipe rows have an extra pill before the
    // buttons.
    case 1:
        content = listTabSkeleton(false);
        break;
    case 2:
        content = listTabSkeleton(true);
        break;
    default:
        content = activityTabSkeleton();
        break;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; the layout adopts it below. There is no InventoryLoadingFrame
    // here, so this placeholder makes no announcement of its own, and the full screen version that
    // contains it is announced once.
    auto *scope = new AppSkeletonScope(content);
    hideFromInput(scope);
    layout->addWidget(scope);
}

InventoryUsageLoadingSkeleton::InventoryUsageLoadingSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventory-usage-loading-skeleton"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Three bare rows with no panel or header, so the surrounding view has to supply the frame.
    auto *scope = new AppSkeletonScope(activityRowsSkeleton(3));
    hideFromInput(scope);
    layout->addWidget(scope);
}
