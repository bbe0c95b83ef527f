// The drawn parts of the analytics kit: the trend chart with its value table, the bar list and
// the weekday-by-hour heat map. Bars and heat map paint every row and cell themselves, so a
// full week of hours or a long ranking stays one widget.

#include "screens/advanced_analytics/advanced_analytics_widgets.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/helper/number_helper.h"
#include "widgets/charts/line_chart.h"
#include "widgets/kit/kit_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Geometry of the heat map, shared by painting, hit testing and cellRect. The corner is the left
// margin that holds the weekday names, and the header is the band above the cells for the hour
// numbers. The pitch is the distance from one cell to the next: 22 px of cell plus 2 px of space
// on each side makes 26, so a change to the cell size or the pitch has to keep cellRect's 2 px
// offset in step.
constexpr int kHeatCorner = 48;
constexpr int kHeatPitch = 26;
constexpr int kHeatCell = 22;
constexpr int kHeatHeader = 20;
constexpr QRgb kHeatSelectedBorder = AppColors::textDark;

// Shared by the trend chart and the bar list, so both show the same wording when they are built
// without data.
QString analyticsChartsEmptyTitle()
{
    return QStringLiteral("No data for this selection");
}

QString analyticsChartsEmptyMessage()
{
    return QStringLiteral("Try a different period or adjust your filters.");
}

// Only a tinted rounded backdrop. The chart is a child laid out inside it and paints on top, which
// is why the accent is mixed in at just 3.5 percent.
class AnalyticsTrendBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::over(AppColors::accent(), 0.035));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

} // namespace

// ---- Trend chart ---------------------------------------------------------------------------

AnalyticsTrendChart::AnalyticsTrendChart(const QList<AnalyticsRecord> &records, const QString &valueKey,
                                         const QString &title, AnalyticsValueFormatter format, QWidget *parent)
    : QWidget(parent), m_records(records), m_key(valueKey.toStdString()), m_format(std::move(format))
{
    // Without records only the empty note is built. The chart, toggle and table are then never
    // created, and the later methods detect this by testing m_chart or m_table before they use
    // them.
    auto *layout = kitColumnLayout(this, 8);
    if (records.isEmpty()) {
        layout->addWidget(new AnalyticsEmpty(analyticsChartsEmptyTitle(), analyticsChartsEmptyMessage(), this));
        return;
    }
    // Values and date labels are parallel lists in record order: applyAxes reads m_dateLabels at
    // every index of m_values. Filtering or reordering one of them means doing the same to the
    // other.
    m_values = analyticsTrendValues(records, m_key);
    for (const AnalyticsRecord &record : records)
        m_dateLabels.append(analyticsTrendDateLabel(record.text("bucket")));

    m_box = new AnalyticsTrendBox(this);
    m_box->setFixedHeight(280);
    auto *boxLayout = new QVBoxLayout(m_box);
    // The left and right insets of 12 add up to the 24 px that applyAxes subtracts from the
    // widget's width, so change both places together.
    boxLayout->setContentsMargins(12, 14, 12, 8);
    m_chart = new LineChart(m_box);
    m_chart->setObjectName(QStringLiteral("analyticsTrendChart"));
    m_chart->setAccessibleName(title + QStringLiteral(". Expand chart values below for every period."));
    boxLayout->addWidget(m_chart);
    layout->addWidget(m_box);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("analyticsChartValues"));
    m_toggle->setText(QStringLiteral("Chart values"));
    m_toggle->setIcon(LineIcons::icon(LineIcon::table, QColor::fromRgba(AppColors::textSecondary), 18));
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    AppTypography::apply(m_toggle, 13, 700);
    connect(m_toggle, &QToolButton::toggled, this, &AnalyticsTrendChart::toggleValues);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    // Gives the chart its data right away, using whatever width the widget has before its layout
    // has run. The resize that follows corrects the axes if the real width falls on the other side
    // of the 400 px limit.
    applyAxes();
}

// Rebuilds the whole chart data from m_values and m_dateLabels. It runs from the constructor, on
// every resize and after a change of value key, so it has to be cheap when nothing relevant
// changed.
void AnalyticsTrendChart::applyAxes()
{
    if (!m_chart)
        return;
    // The box's side insets take 24 px from the chart's width.
    const double chartWidth = std::max(0, width() - 24);
    // Only crossing 400 px of chart width triggers new axes. Going from 500 to 450 keeps the
    // present data, while 410 to 390 rebuilds it. A negative m_laidOutWidth means that no layout
    // is valid yet and forces the rebuild.
    const bool wide = chartWidth >= 400;
    if (m_laidOutWidth >= 0 && (m_laidOutWidth >= 400) == wide)
        return;
    // Remembers the width of the last rebuild, not the current one; resizes that returned early
    // above leave it untouched.
    m_laidOutWidth = chartWidth;
    const AnalyticsTrendAxes axes = analyticsTrendAxes(m_values, chartWidth);
    LineChartData data;
    data.values = m_values;
    data.axisLabels = m_dateLabels;
    // Every axis label starts hidden, and only the indices picked for this width are switched on.
    // Those indices address m_values directly, so they must stay below its size.
    data.showLabel = QList<bool>(m_values.size(), false);
    for (int i : axes.labelIndices)
        data.showLabel[i] = true;
    // One text per point: the date, a line break, then the value. An empty formatter falls back to
    // the plain number format, the same choice the value table makes.
    for (qsizetype i = 0; i < m_values.size(); ++i)
        data.labels.append(m_dateLabels[i] + QLatin1Char('\n')
                           + (m_format ? m_format(m_values[i]) : analyticsNumber(m_values[i])));
    data.yMin = axes.yMin;
    data.yMax = axes.yMax;
    data.yStep = axes.interval;
    data.minLeftBand = 46;
    data.bottomBand = 32;
    data.bottomLabelGap = 10;
    data.lineWidth = 3;
    // One or two points give hardly any line to see, so dots are switched on for them; from three
    // points on the line stands alone.
    data.dots = m_values.size() < 3;
    data.color = AppColors::accent();
    data.labelPixelSize = 10;
    data.plainGrid = true;
    data.fillTopOpacity = 0.16;
    data.fillBottomOpacity = 0.01;
    data.animate = false;
    data.leftLabel = [](double value) { return NumberHelper::compact(value); };
    m_chart->setChartData(data);
}

// Shows another column of the same records. The dates stay as they are, because neither the
// records nor their order change.
void AnalyticsTrendChart::setValueKey(const QString &valueKey, AnalyticsValueFormatter format)
{
    // Stored before the early returns, so a table that is first opened later is filled with the
    // new key and format.
    m_key = valueKey.toStdString();
    m_format = std::move(format);
    if (!m_chart)
        return;
    m_values = analyticsTrendValues(m_records, m_key);
    // Marks the layout as stale. Without this, applyAxes would return early, since the width has
    // not crossed the limit, and the chart would keep drawing the old series.
    m_laidOutWidth = -1;
    applyAxes();
    if (!m_table)
        return;
    // The cast relies on toggleValues having installed a QStandardItemModel whose row i belongs to
    // record i. Only column 1, the value, is rewritten; column 0 holds the bucket and does not
    // depend on the key.
    auto *model = static_cast<QStandardItemModel *>(m_table->model());
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const std::optional<double> value = m_records[i].number(m_key);
        model->item(int(i), 1)->setText(m_format ? m_format(value) : analyticsNumber(value));
    }
}

void AnalyticsTrendChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyAxes();
}

// Driven by the "Chart values" button. The table is created once and afterwards only shown or
// hidden, so setValueKey must keep its texts current even while it is closed.
void AnalyticsTrendChart::toggleValues(bool open)
{
    if (open && !m_table) {
        // Built on first opening: a long trend's table costs nothing until someone reads it.
        auto *model = new QStandardItemModel(int(m_records.size()), 2, this);
        for (qsizetype i = 0; i < m_records.size(); ++i) {
            const AnalyticsRecord &record = m_records[i];
            auto *bucket = new QStandardItem(record.text("bucket"));
            bucket->setEditable(false);
            // The table reads the record itself rather than m_values, so a record without this
            // number reaches the formatter as an empty optional.
            const std::optional<double> value = record.number(m_key);
            auto *shown = new QStandardItem(m_format ? m_format(value) : analyticsNumber(value));
            shown->setEditable(false);
            shown->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            model->setItem(int(i), 0, bucket);
            model->setItem(int(i), 1, shown);
        }
        m_table = new QTableView(this);
        m_table->setObjectName(QStringLiteral("analyticsChartValuesTable"));
        m_table->setAccessibleName(QStringLiteral("Chart values"));
        m_table->setModel(model);
        m_table->horizontalHeader()->hide();
        m_table->verticalHeader()->hide();
        m_table->setShowGrid(false);
        m_table->setFrameShape(QFrame::NoFrame);
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->setSelectionMode(QAbstractItemView::NoSelection);
        m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_table->verticalHeader()->setDefaultSectionSize(28);
        // The table never scrolls by itself: both scroll bars are off and its height covers every
        // row. With 30 records that is 30 * 28 + 2 = 842 px. The 28 has to match the section size
        // set above, or the last rows would be cut off.
        m_table->setFixedHeight(int(m_records.size()) * 28 + 2);
        AppTypography::apply(m_table, 13, 600);
        static_cast<QVBoxLayout *>(layout())->addWidget(m_table);
    }
    if (m_table)
        m_table->setVisible(open);
}

// ---- Bars ----------------------------------------------------------------------------------

namespace {

// Rectangles of one entry in canvas coordinates. The block encloses the other four and serves for
// hit testing and for skipping entries outside the repaint area. The detail stays null when the
// entry has no detail text.
struct AnalyticsBarBlock {
    QRectF block;
    QRectF label;
    QRectF value;
    QRectF track;
    QRectF detail;
};

} // namespace

// Paints all entries of the bar list on one widget. Size hints, painting, hit testing and
// entryRects take their geometry from blocks(), so what is drawn and what reacts to the pointer
// cannot drift apart.
class AnalyticsBars::Canvas : public QWidget
{
public:
    // The fractions are computed once and matched to the entries by index. Both lists stay fixed
    // for the life of the canvas.
    Canvas(const QList<AnalyticsBarEntry> &entries, QWidget *parent)
        : QWidget(parent), m_entries(entries), m_fractions(analyticsBarFractions(entries))
    {
        // Lets mouseMoveEvent run without a pressed button, which the hand cursor over tappable
        // entries needs.
        setMouseTracking(true);
        // The height follows from the width, because long labels and details wrap. The layout
        // therefore has to ask heightForWidth, and the fixed vertical policy keeps it from
        // stretching the canvas.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Lays out the entries from top to bottom for a given width and keeps the result until the
    // width or the font changes. The returned reference points to that single cache, so a call
    // with another width replaces its contents; do not hold it across such a call.
    const QList<AnalyticsBarBlock> &blocks(int width) const
    {
        if (width == m_cachedWidth && m_cachedFont == font())
            return m_blocks;
        m_cachedWidth = width;
        m_cachedFont = font();
        m_blocks.clear();
        const QFontMetricsF labelMetrics(labelFont());
        const QFontMetricsF valueMetrics(valueFont());
        const QFontMetricsF detailMetrics(detailFont());
        // At least one pixel, so that a canvas without a width still gives usable rectangles.
        const double w = std::max(1, width);
        double y = 0;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const AnalyticsBarEntry &entry = m_entries[i];
            // The 18 px gap lies before the block's top is taken, so it belongs to no entry and a
            // tap there hits nothing.
            if (i > 0)
                y += 18;
            AnalyticsBarBlock block;
            const double top = y;
            const double valueWidth = std::min(w, valueMetrics.horizontalAdvance(entry.valueText));
            const double labelWidth = labelMetrics.horizontalAdvance(entry.label);
            const double lineHeight = std::max(labelMetrics.height(), valueMetrics.height());
            // Label and value share a line if both fit with 12 px between them. At a width of 300
            // and a value of 60, a label of 180 needs 252 and fits: it gets 228 px and the value
            // starts at 240. A label of 250 would need 322, so it wraps over the full width and
            // the value moves to its own line below.
            if (labelWidth + 12 + valueWidth <= w) {
                block.label = QRectF(0, y, w - valueWidth - 12, lineHeight);
                block.value = QRectF(w - valueWidth, y, valueWidth, lineHeight);
                y += lineHeight;
            } else {
                // The huge height leaves the text free to wrap over as many lines as it needs;
                // only the resulting height is used.
                const QRectF wrapped = labelMetrics.boundingRect(QRectF(0, y, w, 1e6), Qt::TextWordWrap, entry.label);
                block.label = QRectF(0, y, w, wrapped.height());
                y += wrapped.height() + 2;
                block.value = QRectF(0, y, valueWidth, valueMetrics.height());
                y += valueMetrics.height();
            }
            y += 6;
            block.track = QRectF(0, y, w, 7);
            y += 7;
            if (!entry.detail.isEmpty()) {
                y += 5;
                const QRectF wrapped = detailMetrics.boundingRect(QRectF(0, y, w, 1e6), Qt::TextWordWrap, entry.detail);
                block.detail = QRectF(0, y, w, wrapped.height());
                y += wrapped.height();
            }
            block.block = QRectF(0, top, w, y - top);
            m_blocks.append(block);
        }
        // Rounded up, since a widget's height is a whole number and rounding down could clip the
        // last line.
        m_height = int(std::ceil(y));
        return m_blocks;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Called for its side effect: it brings m_height up to date for this width.
        blocks(width);
        return m_height;
    }
    // Before the canvas has a width, 400 px stands in for it, so the hint still carries a
    // plausible height.
    QSize sizeHint() const override { return {400, heightForWidth(width() > 0 ? width() : 400)}; }
    QSize minimumSizeHint() const override { return {120, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Same index order as m_entries and m_fractions, which the loop below depends on.
        const QList<AnalyticsBarBlock> &laid = blocks(width());
        const QColor accent = AppColors::accent();
        QColor faded = accent;
        faded.setAlphaF(0.55f);
        const QFont label = labelFont();
        const QFont value = valueFont();
        const QFont detail = detailFont();
        for (qsizetype i = 0; i < laid.size(); ++i) {
            const AnalyticsBarBlock &block = laid[i];
            // Entries outside the exposed area are skipped, so scrolling a long ranking repaints
            // only what comes into view.
            if (!block.block.intersects(event->rect()))
                continue;
            const AnalyticsBarEntry &entry = m_entries[i];
            p.setPen(QColor::fromRgba(AppColors::textDark));
            p.setFont(label);
            p.drawText(block.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, entry.label);
            p.setFont(value);
            p.drawText(block.value, Qt::AlignRight | Qt::AlignVCenter, entry.valueText);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
            p.drawRoundedRect(block.track, 3.5, 3.5);
            // The bar is a share of the full track: a fraction of 0.4 on a 300 px track fills 120
            // px. At zero only the empty track remains.
            const double fill = block.track.width() * m_fractions[i];
            if (fill > 0) {
                // The first entry gets the full accent and the others a 55 percent version. This
                // goes by position, not by value, so the caller's order decides which bar stands
                // out.
                p.setBrush(i == 0 ? accent : faded);
                p.drawRoundedRect(QRectF(block.track.topLeft(), QSizeF(fill, block.track.height())), 3.5, 3.5);
            }
            if (!block.detail.isNull()) {
                p.setPen(QColor::fromRgba(AppColors::textMuted));
                p.setFont(detail);
                p.drawText(block.detail, Qt::AlignLeft | Qt::TextWordWrap, entry.detail);
            }
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int hit = entryAt(event->position());
        setCursor(hit >= 0 && m_entries[hit].onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int hit = entryAt(event->position());
        if (event->button() != Qt::LeftButton || hit < 0 || !m_entries[hit].onTap)
            return;
        // The action may replace this list: keep our own copy of it.
        const auto action = m_entries[hit].onTap;
        action();
    }

private:
    // Index of the entry under a point, or -1 in the gaps and below the last entry. The whole
    // block counts, including label and detail, not just the bar.
    int entryAt(const QPointF &pos) const
    {
        const QList<AnalyticsBarBlock> &laid = blocks(width());
        for (qsizetype i = 0; i < laid.size(); ++i) {
            if (laid[i].block.contains(pos))
                return int(i);
        }
        return -1;
    }

    QFont labelFont() const { return AppTypography::font(13, 600, this); }
    QFont valueFont() const { return AppTypography::font(13, 800, this); }
    QFont detailFont() const { return AppTypography::font(12, 600, this); }

    QList<AnalyticsBarEntry> m_entries;
    QList<double> m_fractions;
    // The layout cache. It is mutable because const methods such as heightForWidth and sizeHint
    // fill it; the width of -1 makes the first request for a real width compute it.
    mutable QList<AnalyticsBarBlock> m_blocks;
    mutable int m_cachedWidth = -1;
    mutable QFont m_cachedFont;
    mutable int m_height = 0;
};

AnalyticsBars::AnalyticsBars(const QList<AnalyticsBarEntry> &entries, QWidget *parent)
    : QWidget(parent), m_entries(entries)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (entries.isEmpty()) {
        layout->addWidget(new AnalyticsEmpty(analyticsChartsEmptyTitle(), analyticsChartsEmptyMessage(), this));
        return;
    }
    // Created only when there are entries, so entryRects answers with an empty list for the empty
    // state.
    m_canvas = new Canvas(entries, this);
    m_canvas->setObjectName(QStringLiteral("analyticsBarsCanvas"));
    layout->addWidget(m_canvas);
}

// Passing a width other than the canvas's own replaces the cached layout; the next paint then
// computes its own again.
QList<QRectF> AnalyticsBars::entryRects(int width) const
{
    QList<QRectF> rects;
    if (!m_canvas)
        return rects;
    for (const AnalyticsBarBlock &block : m_canvas->blocks(width))
        rects.append(block.block);
    return rects;
}

// ---- Heat map ------------------------------------------------------------------------------

namespace {

// A scale of five sample swatches between "Less" and "More". sizeHint and paintEvent repeat the
// same distances, so they have to be changed together.
class AnalyticsHeatLegend : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(AppTypography::font(11, 600, this));
        // Each swatch takes 18 px, 14 of colour and 4 of space. Painting uses 8 px after "Less"
        // and 4 before "More", so the 16 px here leave 4 spare for the last word.
        return {int(std::ceil(fm.horizontalAdvance(QStringLiteral("Less")) + fm.horizontalAdvance(QStringLiteral("More"))
                              + 5 * 18 + 16)),
                int(std::ceil(fm.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = AppTypography::font(11, 600, this);
        const QFontMetricsF fm(font);
        p.setFont(font);
        p.setPen(QColor::fromRgba(AppColors::textMuted));
        double x = 0;
        const double less = fm.horizontalAdvance(QStringLiteral("Less"));
        p.drawText(QRectF(x, 0, less, height()), Qt::AlignVCenter, QStringLiteral("Less"));
        x += less + 8;
        const QColor accent = AppColors::accent();
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 5; ++i) {
            p.setBrush(analyticsHeatLegendColor(i, accent));
            p.drawRoundedRect(QRectF(x, (height() - 9) / 2.0, 14, 9), 2, 2);
            x += 18;
        }
        p.setPen(QColor::fromRgba(AppColors::textMuted));
        p.drawText(QRectF(x + 4, 0, width() - x - 4, height()), Qt::AlignVCenter, QStringLiteral("More"));
    }
};

} // namespace

// The painted week of 7 rows by 24 hours. A cell is known by one key, row * 24 + hour, from 0 to
// 167 with Monday first. The grid holds only the keyboard position; values, selection and texts
// stay with the owning heat map, which is asked for them at each use.
class AnalyticsHeatmap::Grid : public QWidget
{
public:
    // Starts without a parent because the scroll area takes ownership in setWidget; the owner
    // pointer is only a way back to the heat map.
    explicit Grid(AnalyticsHeatmap *owner)
        : QWidget(nullptr), m_owner(owner)
    {
        setObjectName(QStringLiteral("analyticsHeatmapGrid"));
        setFixedSize(gridWidth, kHeatHeader + 7 * kHeatPitch);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAccessibleName(QStringLiteral("Weekday and hour heat map"));
    }

    int focusCell() const { return m_focus; }
    QString label(int key) const { return m_owner->cellLabel(key); }
    // The selection is optional, and an empty one compares unequal to every key.
    bool isSelected(int key) const { return m_owner->m_selected == key; }

    // Turns a position into a key, or -1 outside the cells. At (188, 75) the column is (188 - 48)
    // / 26, floored to 5, and the row (75 - 20) / 26, floored to 2, giving key 53. Floor matters:
    // plain truncation would turn the small negative results of the margins into column or row 0.
    // The space around a cell counts as part of it.
    static int cellAt(const QPointF &pos)
    {
        const int column = int(std::floor((pos.x() - kHeatCorner) / kHeatPitch));
        const int row = int(std::floor((pos.y() - kHeatHeader) / kHeatPitch));
        if (column < 0 || column > 23 || row < 0 || row > 6)
            return -1;
        return row * 24 + column;
    }

    // Moves the keyboard position without changing the selection, which takes Space, Enter or a
    // click.
    void moveFocus(int key)
    {
        m_focus = std::clamp(key, 0, 167);
        setAccessibleDescription(m_owner->cellLabel(m_focus));
        update();
        if (auto *scroll = m_owner->m_scroll) {
            const QRect r = cellRect(m_focus);
            // The horizontal margin of one pitch keeps the neighbouring cell in view too, so the
            // user sees where the next key press leads.
            scroll->ensureVisible(r.center().x(), r.center().y(), kHeatPitch, 0);
        }
        // Cells are not widgets, so Qt reports no focus change when moving between them. The event
        // names the cell as a child index, which must match the numbering in
        // AnalyticsHeatGridAccessible::child.
        if (hasFocus() && QAccessible::isActive()) {
            QAccessibleEvent event(this, QAccessible::Focus);
            event.setChild(m_focus);
            QAccessible::updateAccessibility(&event);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = AppTypography::font(10.5, 700, this);
        p.setFont(font);
        p.setPen(QColor::fromRgba(AppColors::textMuted));
        // Only every third hour is labelled, from 0 to 21, each centred above its own column.
        for (int hour = 0; hour < 24; hour += 3)
            p.drawText(QRectF(kHeatCorner + hour * kHeatPitch, 0, kHeatPitch, kHeatHeader), Qt::AlignCenter,
                       QString::number(hour));
        static const QStringList days{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                      QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                      QStringLiteral("Sun")};
        for (int day = 0; day < 7; ++day)
            p.drawText(QRectF(0, kHeatHeader + day * kHeatPitch, kHeatCorner - 6, kHeatPitch),
                       Qt::AlignVCenter | Qt::AlignLeft, days[day]);
        const QColor accent = AppColors::accent();
        const AnalyticsHeatmapCells &cells = m_owner->m_cells;
        p.setPen(Qt::NoPen);
        for (int key = 0; key < 168; ++key) {
            p.setBrush(analyticsHeatColor(cells.value(key), cells.maximum, accent));
            p.drawRoundedRect(QRectF(cellRect(key)), 5, 5);
        }
        p.setBrush(Qt::NoBrush);
        // The selection border is drawn inside the cell and the dashed focus ring outside it, so
        // both stay visible when they fall on the same cell.
        if (m_owner->m_selected) {
            p.setPen(QPen(QColor::fromRgba(kHeatSelectedBorder), 2));
            p.drawRoundedRect(QRectF(cellRect(*m_owner->m_selected)).adjusted(1, 1, -1, -1), 5, 5);
        }
        if (hasFocus()) {
            p.setPen(QPen(accent.darker(140), 1.5, Qt::DashLine));
            p.drawRoundedRect(QRectF(cellRect(m_focus)).adjusted(-1.5, -1.5, 1.5, 1.5), 6, 6);
        }
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const int key = cellAt(help->pos());
            if (key < 0) {
                QToolTip::hideText();
                event->ignore();
                return true;
            }
            // Passing the cell's rectangle makes the tooltip disappear once the pointer leaves
            // that cell, so the text never lingers over a different one.
            QToolTip::showText(help->globalPos(),
                               m_owner->cellLabel(key) + QStringLiteral(" (") + m_owner->m_timeZone
                                   + QLatin1Char(')'),
                               this, cellRect(key));
            return true;
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const int key = cellAt(event->position());
        if (event->button() != Qt::LeftButton || key < 0)
            return;
        // The keyboard position follows the click, so the arrow keys continue from the clicked
        // cell.
        m_focus = key;
        m_owner->selectCell(key);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Left:
            // Left and right stop at the ends of a day instead of running into the next one: key
            // 48, Wednesday at hour 0, stays put rather than jumping to Tuesday at 23. Up and down
            // likewise stop at the first and last row, the latter starting at 144.
            moveFocus(m_focus % 24 == 0 ? m_focus : m_focus - 1);
            return;
        case Qt::Key_Right:
            moveFocus(m_focus % 24 == 23 ? m_focus : m_focus + 1);
            return;
        case Qt::Key_Up:
            moveFocus(m_focus >= 24 ? m_focus - 24 : m_focus);
            return;
        case Qt::Key_Down:
            moveFocus(m_focus < 144 ? m_focus + 24 : m_focus);
            return;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_owner->selectCell(m_focus);
            return;
        default:
            // Other keys go to the base class so that they can still travel on to the parent
            // widgets.
            QWidget::keyPressEvent(event);
        }
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        // Focus returns to the selected cell if there is one, otherwise to the last keyboard
        // position.
        moveFocus(m_owner->m_selected.value_or(m_focus));
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    AnalyticsHeatmap *m_owner;
    int m_focus = 0;
};

namespace {

// Each painted cell is a button for assistive technology, named by its label.
class AnalyticsHeatCellAccessible : public QAccessibleInterface
{
public:
    AnalyticsHeatCellAccessible(AnalyticsHeatmap::Grid *grid, int key)
        : m_grid(grid), m_key(key)
    {
    }
    // Assistive technology may hold on to a cell after the grid is gone. The guarded pointer turns
    // null then, so the cell reports itself invalid, and the methods below check it before using
    // the grid.
    bool isValid() const override { return !m_grid.isNull(); }
    // No QObject stands behind a painted cell; it is reachable only through its grid and the id
    // under which it is registered.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_grid ? m_grid->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return m_grid && t == QAccessible::Name ? m_grid->label(m_key) : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!m_grid)
            return {};
        const QRect local = AnalyticsHeatmap::cellRect(m_key);
        // Accessibility rectangles are expected in screen coordinates, so the corner is mapped and
        // the size kept.
        return QRect(m_grid->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        // Read from the grid at every query, so focus and selection need no copy here that could
        // go stale.
        QAccessible::State state;
        state.focusable = true;
        state.checkable = true;
        if (m_grid) {
            state.focused = m_grid->hasFocus() && m_grid->focusCell() == m_key;
            state.checked = m_grid->isSelected(m_key);
        }
        return state;
    }

private:
    QPointer<AnalyticsHeatmap::Grid> m_grid;
    int m_key;
};

// Presents the grid as a group of 168 child buttons. A cell's interface is created when first
// asked for and kept by id, so repeated queries return the same object.
class AnalyticsHeatGridAccessible : public QAccessibleWidget
{
public:
    explicit AnalyticsHeatGridAccessible(AnalyticsHeatmap::Grid *grid)
        : QAccessibleWidget(grid, QAccessible::Grouping), m_ids(168, 0)
    {
    }
    // The registered cell interfaces belong to Qt's accessibility registry, so they are removed
    // there by id rather than deleted directly. Ids still at 0 were never created.
    ~AnalyticsHeatGridAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_ids)) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }
    int childCount() const override { return 168; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= 168)
            return nullptr;
        // An id of 0 marks a cell not requested so far. Registering hands the new interface to Qt
        // and yields the id used for later lookups.
        if (!m_ids[index])
            m_ids[index] = QAccessible::registerAccessibleInterface(new AnalyticsHeatCellAccessible(grid(), index));
        return QAccessible::accessibleInterface(m_ids[index]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < 168; ++i) {
            // Looks only at cells that already exist; an interface never handed out cannot be the
            // one asked about.
            if (m_ids[i] && QAccessible::accessibleInterface(m_ids[i]) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int key = AnalyticsHeatmap::Grid::cellAt(grid()->mapFromGlobal(QPoint(x, y)));
        return key >= 0 ? child(key) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        return grid()->hasFocus() ? child(grid()->focusCell()) : nullptr;
    }

private:
    AnalyticsHeatmap::Grid *grid() const { return static_cast<AnalyticsHeatmap::Grid *>(widget()); }
    mutable QList<QAccessible::Id> m_ids;
};

// Qt asks installed factories when it needs an interface for an object. Grid declares no Q_OBJECT,
// so its class name reads as a plain QWidget; the object name filters first and the cast confirms
// the type. Renaming the grid object would drop its cells from accessibility.
QAccessibleInterface *analyticsHeatAccessibleFactory(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && object->objectName() == QLatin1String("analyticsHeatmapGrid")) {
        if (auto *grid = dynamic_cast<AnalyticsHeatmap::Grid *>(object))
            return new AnalyticsHeatGridAccessible(grid);
    }
    return nullptr;
}

} // namespace

AnalyticsHeatmap::AnalyticsHeatmap(const QList<AnalyticsRecord> &records, const QString &valueKey,
                                   const QString &timeZone, Formatter format, QWidget *parent)
    : QWidget(parent), m_cells(analyticsHeatmapCells(records, valueKey.toStdString())), m_timeZone(timeZone),
      m_format(std::move(format))
{
    // The factory is global to the process, so the static installs it once, however many heat maps
    // are built. It happens before the grid exists, so that the grid can get its special interface
    // from the start.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(analyticsHeatAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    auto *layout = kitColumnLayout(this, 10);
    layout->addWidget(new AnalyticsNote(QStringLiteral("Scroll sideways to explore all 24 hours. Tap a cell for details."),
                                        this));
    m_grid = new Grid(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("analyticsHeatmapScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_grid);
    m_scroll->setWidgetResizable(false);
    // The scroll area's content would otherwise get the window's grey.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which switches this fill on for the widget it receives.
    m_grid->setAutoFillBackground(false);
    // Room for the horizontal bar is reserved at all times. Otherwise it would cover the Sunday
    // row as soon as it appeared, with vertical scrolling hidden.
    m_scroll->setFixedHeight(m_grid->height() + m_scroll->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(m_scroll);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("analyticsHeatmapCaption"));
    m_caption->setWordWrap(true);
    AppTypography::apply(m_caption, 12.5, 700);
    layout->addWidget(m_caption);
    layout->addWidget(new AnalyticsHeatLegend(this), 0, Qt::AlignLeft);
    refreshCaption();
}

// Swaps the data but keeps the selection, time zone and format, so a selected cell's caption shows
// its new value.
void AnalyticsHeatmap::setValues(const QList<AnalyticsRecord> &records, const QString &valueKey)
{
    m_cells = analyticsHeatmapCells(records, valueKey.toStdString());
    refreshCaption();
    m_grid->update();
}

// Reached by mouse and by keyboard. Keys outside the week are ignored, and choosing the selected
// cell again leaves it selected.
void AnalyticsHeatmap::selectCell(int key)
{
    if (key < 0 || key > 167)
        return;
    m_selected = key;
    refreshCaption();
    m_grid->update();
}

// The one source for the caption, tooltip, accessible name and focus description, so they all word
// a cell alike.
QString AnalyticsHeatmap::cellLabel(int key) const
{
    return analyticsHeatCellLabel(key, m_cells.value(std::clamp(key, 0, 167)), m_format);
}

QString AnalyticsHeatmap::caption() const
{
    if (m_selected)
        return cellLabel(*m_selected);
    return QStringLiteral("Totals by weekday and hour · ") + m_timeZone;
}

// The reverse of Grid::cellAt. Key 53 is day 2 and hour 5, which gives x = 48 + 130 + 2 = 180 and
// y = 20 + 52 + 2 = 74. The added 2 px centre the 22 px cell in its 26 px pitch.
QRect AnalyticsHeatmap::cellRect(int key)
{
    const int day = key / 24;
    const int hour = key % 24;
    return {kHeatCorner + hour * kHeatPitch + 2, kHeatHeader + day * kHeatPitch + 2, kHeatCell, kHeatCell};
}

void AnalyticsHeatmap::refreshCaption()
{
    m_caption->setText(caption());
}
