#pragma once

#include "app_export.h"
#include "widgets/kit/kit_item_layout.h"
#include "widgets/line_icons.h"

#include <QLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FlowLayout;

// Every layout choice of the marketing kit, as a function of the available width (logical
// pixels) and the user's text scale, so that it is decided the same way on resize, in
// heightForWidth and in tests.
namespace MarketingKit {
constexpr int gap = 12;

// Large text: 14 points come out at 20 or more.
APP_EXPORT bool isLargeText(double textScale);
// The metrics strip's own, stricter test: 14 points come out at more than 20.
APP_EXPORT bool isMetricsLargeText(double textScale);
// The heading and the actions share one row.
APP_EXPORT bool headerIsWide(double width, double textScale);
APP_EXPORT int gridColumns(double width, double textScale);
// Width of one grid cell for `columns` across `width`.
APP_EXPORT int gridCellWidth(int width, int columns);

struct MetricsArrangement {
    bool stacked = false;
    bool showIcons = false;
    bool operator==(const MetricsArrangement &) const = default;
};
APP_EXPORT MetricsArrangement metricsArrangement(double width, int itemCount, double textScale);

// The campaign list skeleton's footer: the line beside the button block.
APP_EXPORT bool campaignListFooterSideBySide(double panelWidth, double textScale);

struct OfferGridSkeletonShape {
    int columns = 1;
    int cards = 2;
    bool operator==(const OfferGridSkeletonShape &) const = default;
};
APP_EXPORT OfferGridSkeletonShape offerGridSkeletonShape(double width);
APP_EXPORT bool headerSkeletonSideBySide(double width);
} // namespace MarketingKit

// Two items: side by side while `sideBySide(width)` holds, else the first above the second.
// In a row the first takes the room the second leaves: the second is `secondWidth` wide, or
// half of what remains after the gap when none is given. Both are centred vertically.
class APP_EXPORT MarketingSplitLayout : public KitItemLayout
{
public:
    using Rule = std::function<bool(int width)>;
    struct Spacing {
        int inRow = 16;
        int stacked = 12;
    };

    MarketingSplitLayout(Rule sideBySide, Spacing spacing, std::optional<int> secondWidth = std::nullopt,
                         QWidget *parent = nullptr);

    // Told the arrangement before the items are placed (e.g. to align the second item's content).
    std::function<void(bool sideBySide)> arranged;
    bool isSideBySide(int width) const { return m_rule && m_rule(width); }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override { return largestSizeHint(); }
    QSize minimumSize() const override { return largestMinimumSize(); }

private:
    int arrange(const QRect &rect, bool apply) const override;

    Rule m_rule;
    Spacing m_spacing;
    std::optional<int> m_secondWidth;
};

// Cells of equal width, `columns(width)` across, 12 apart both ways, left to right; each
// item keeps its own height and a row is as high as its tallest. Items past `cellCount(width)`
// (when given) get no room.
class APP_EXPORT MarketingGridLayout : public KitItemLayout
{
public:
    using Count = std::function<int(int width)>;

    explicit MarketingGridLayout(Count columns, Count cellCount = {}, QWidget *parent = nullptr);
    // Space between cells both ways (12 unless set).
    void setGap(int gap);

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override { return largestSizeHint(); }
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const override;

    Count m_columns;
    Count m_cellCount;
    int m_gap = MarketingKit::gap;
};

// What a header or a section shows in its heading; both compare it to skip a rebuild.
struct MarketingHeading {
    QString title;
    QString subtitle;
    LineIcon icon = LineIcon::tune;
    bool operator==(const MarketingHeading &) const = default;
};

// A marketing page's header: a plain panel with the heading (icon badge, title, subtitle) and
// the page's actions as a wrapping row; both share one row from 800 wide with normal text,
// else the actions follow below. An optional extra control spans the panel underneath.
class APP_EXPORT MarketingHeader : public QWidget
{
    Q_OBJECT
public:
    using Content = MarketingHeading;

    MarketingHeader(const QString &title, const QString &subtitle, LineIcon icon, QList<QWidget *> actions = {},
                    QWidget *extraRow = nullptr, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    // Rebuilds the heading only when something differs.
    void setContent(const Content &content);
    // The arrangement at the header's current width (after layout).
    bool isWide() const;

private:
    void buildHeading();

    Content m_content;
    QWidget *m_headingSlot = nullptr;
    QWidget *m_heading = nullptr;
    QWidget *m_actions = nullptr;
    FlowLayout *m_actionsFlow = nullptr;
    MarketingSplitLayout *m_split = nullptr;
    QWidget *m_body = nullptr;
};

// A titled block of a form or detail page: a plain panel, the heading and the child 12 below.
class APP_EXPORT MarketingSection : public QWidget
{
    Q_OBJECT
public:
    using Content = MarketingHeading;

    MarketingSection(const QString &title, const QString &subtitle, LineIcon icon, QWidget *child,
                     QWidget *parent = nullptr);
    const Content &content() const { return m_content; }
    void setContent(const Content &content);

private:
    Content m_content;
    QWidget *m_heading = nullptr;
};

// Cards side by side: two columns from 900 wide with normal text, else one.
class APP_EXPORT MarketingCampaignGrid : public QWidget
{
    Q_OBJECT
public:
    explicit MarketingCampaignGrid(QList<QWidget *> children = {}, QWidget *parent = nullptr);
    // Replaces the cards (the old ones are deleted) unless the list is the same.
    void setChildren(const QList<QWidget *> &children);
    QList<QWidget *> cards() const { return m_children; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    MarketingGridLayout *m_grid;
    QList<QWidget *> m_children;
};

// A strip of key figures in a light grey box: side by side in equal cells, or stacked when
// narrow or with very large text; an empty strip takes no room.
class APP_EXPORT MarketingMetrics : public QWidget
{
    Q_OBJECT
public:
    struct Item {
        LineIcon icon = LineIcon::tune;
        QString label;
        QString value;
        bool operator==(const Item &) const = default;
    };

    explicit MarketingMetrics(QList<Item> items = {}, QWidget *parent = nullptr);
    const QList<Item> &items() const { return m_items; }
    void setItems(const QList<Item> &items);
    // The arrangement at the current width (applied on resize).
    MarketingKit::MetricsArrangement arrangement() const;

    bool hasHeightForWidth() const override { return !m_items.isEmpty(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int itemHeight(bool withIcon, int textWidth) const;

    QList<Item> m_items;
    MarketingKit::MetricsArrangement m_arrangement;
    bool m_initialised = false;
    bool m_hiddenWhenEmpty = false;
};
