#pragma once

#include "app_export.h"
#include "models/advanced_analytics.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QTableView;
class QToolButton;
class QScrollArea;
class LineChart;
struct AnalyticsLoadState;

// The display kit of advanced analytics. Every part draws what it is given and loads
// nothing; only the heat map remembers something (the cell the user picked).

// One bar of an analytics bar list: the magnitude of `value` is drawn.
struct APP_EXPORT AnalyticsBarEntry {
    QString label;
    QString valueText;
    QString detail;
    double value = 0;
    std::function<void()> onTap;
};

// What an analytics error notice says about a failure.
struct APP_EXPORT AnalyticsNoticeText {
    QString title;
    QString body;
    QStringList fieldLines;
};

// Server messages and field errors go through the production cleaning, so no token or trace
// is shown and nothing runs past 500 characters.
APP_EXPORT AnalyticsNoticeText analyticsNoticeText(std::exception_ptr error);

// Columns of an analytics tile grid: as many minimum-width tiles as fit, 1 to min(4, tiles).
APP_EXPORT int analyticsTileColumns(double availableWidth, double minimumTileWidth, double textScale, int tiles);
// Where each tile of `heights` goes in `width`: rows of equal-width columns 12 px apart; with
// equal rows every tile of a row takes the tallest one's height.
APP_EXPORT QList<QRect> analyticsTileRects(int width, double minimumTileWidth, double textScale,
                                           const QList<int> &heights, bool equalRows);

// The text scale the analytics layouts switch on (the appearance's chosen scale).
APP_EXPORT double analyticsTextScale();

// The 1 px light rule between the sections of a panel.
APP_EXPORT QWidget *analyticsDivider();

// Grey for no change or 0, green for a rise, red for a fall.
APP_EXPORT QColor analyticsChangeColor(std::optional<double> change);

// ---- Trend ---------------------------------------------------------------------------------

// Number or nothing → text.
using AnalyticsValueFormatter = std::function<QString(std::optional<double>)>;

struct APP_EXPORT AnalyticsTrendAxes {
    double yMin = 0;
    double yMax = 1.15;
    double interval = 1;
    double xMax = 1;
    QList<int> labelIndices;
};

// Values of the records under `key`, 0 where missing or not finite.
APP_EXPORT QList<double> analyticsTrendValues(const QList<AnalyticsRecord> &records, std::string_view key);
// The y range with 15 % head-room above, the grid interval, and the points that get a bottom
// label (six across from 400 px of chart width, else three).
APP_EXPORT AnalyticsTrendAxes analyticsTrendAxes(const QList<double> &values, double chartWidth);
// "7 Mar" for a bucket holding a date or date-time; anything else as it stands.
APP_EXPORT QString analyticsTrendDateLabel(const QString &bucket);

// ---- Bars ----------------------------------------------------------------------------------

// The filled fraction of each entry: |value| over the largest magnitude (at least 1), 0 … 1.
APP_EXPORT QList<double> analyticsBarFractions(const QList<AnalyticsBarEntry> &entries);

// ---- Heat map ------------------------------------------------------------------------------

// Weekday-by-hour cells, key = (day − 1) × 24 + hour; a later record for a cell wins.
struct APP_EXPORT AnalyticsHeatmapCells {
    std::array<std::optional<double>, 168> values;
    double maximum = 1;
    double value(int key) const { return values[size_t(key)].value_or(0); }
};

APP_EXPORT AnalyticsHeatmapCells analyticsHeatmapCells(const QList<AnalyticsRecord> &records, std::string_view key);
// Neutral grey at ratio 0, else the blend from the accent's 9 % tint to the accent at
// 0.18 + 0.82 × ratio.
APP_EXPORT QColor analyticsHeatColor(double value, double maximum, const QColor &accent);
// Legend swatch 0 … 4: grey, then the blend at i ÷ 4.
APP_EXPORT QColor analyticsHeatLegendColor(int swatch, const QColor &accent);
// "Tue 09:00 · " and the formatted value.
APP_EXPORT QString analyticsHeatCellLabel(int key, double value, const std::function<QString(double)> &format);

// ---- Parts ---------------------------------------------------------------------------------

// A card with a heading (icon, title, optional subtitle), optional trailing controls in a
// tinted box, and the body. Heading and controls share a row from 820 px of width.
class APP_EXPORT AnalyticsPanel : public QWidget
{
    Q_OBJECT
public:
    AnalyticsPanel(const QString &title, const QString &subtitle, LineIcon icon, QWidget *body,
                   QWidget *trailing = nullptr, QWidget *parent = nullptr);
    QWidget *body() const { return m_body; }
    // True when the controls sit beside the heading.
    bool controlsBeside() const;

private:
    QWidget *m_body;
    class Content;
    Content *m_content;
};

// A rounded pill with a 14 px icon and the text; a colour tints it, else neutral grey.
class APP_EXPORT AnalyticsTag : public QWidget
{
    Q_OBJECT
public:
    AnalyticsTag(const QString &text, LineIcon icon, std::optional<QColor> color = std::nullopt,
                 QWidget *parent = nullptr);
    QString text() const { return m_text; }
    LineIcon icon() const { return m_icon; }
    std::optional<QColor> color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    LineIcon m_icon;
    std::optional<QColor> m_color;
};

// Centred analytics icon, heavy title and message.
class APP_EXPORT AnalyticsEmpty : public QWidget
{
    Q_OBJECT
public:
    AnalyticsEmpty(const QString &title, const QString &message, QWidget *parent = nullptr);
};

// An information icon beside the text in a lightly tinted rounded box.
class APP_EXPORT AnalyticsNote : public OnboardingNotice
{
    Q_OBJECT
public:
    explicit AnalyticsNote(const QString &text, QWidget *parent = nullptr);
};

// The failure of one view: title and body by error kind, one line per field error and
// "Try again" (object name "analyticsTryAgain") on a faint red box.
class APP_EXPORT AnalyticsErrorNotice : public QWidget
{
    Q_OBJECT
public:
    AnalyticsErrorNotice(std::exception_ptr error, std::function<void()> onRetry, QWidget *parent = nullptr);
    const AnalyticsNoticeText &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AnalyticsNoticeText m_text;
};

// One endpoint's load state as the screen shows it: the placeholder alone on a first load, else
// a thin progress line while loading, the error notice (with a note when older content
// stays), the content built from the answer, or the empty state.
class APP_EXPORT AnalyticsResult : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(const AnalyticsResponse &)>;
    AnalyticsResult(const AnalyticsLoadState &state, std::function<void()> onRetry, const Builder &builder,
                    QWidget *placeholder, QWidget *parent = nullptr);
};

// A labelled drop-down. Shows the selected key's option (the first one when it is not among
// them); the change action hears only the user's choices.
class APP_EXPORT AnalyticsChoice : public QWidget
{
    Q_OBJECT
public:
    using Options = QList<std::pair<QString, QString>>; // key, label, in order
    AnalyticsChoice(const QString &label, const QString &selectedKey, const Options &options,
                    std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);
    QString shownKey() const;
    QComboBox *comboBox() const { return m_combo; }

private:
    QComboBox *m_combo;
};

struct AnalyticsMetricInput {
    QString label;
    QString value;
    LineIcon icon = LineIcon::analytics;
    std::optional<double> changePercent;
    QString note;
    bool highlighted = false;
    bool loading = false;
};

// A metric card: icon badge and label, the value large, then the note, a loading pill or the
// signed change as a coloured tag.
class APP_EXPORT AnalyticsMetric : public QWidget
{
    Q_OBJECT
public:
    explicit AnalyticsMetric(const AnalyticsMetricInput &input, QWidget *parent = nullptr);
    const AnalyticsMetricInput &input() const { return m_input; }

private:
    AnalyticsMetricInput m_input;
};

// The tiles and the split place their views by hand at the height their width needs; this is
// the height-for-width plumbing they share, so a relayout of any view places them again.
class APP_EXPORT AnalyticsPlacedBox : public QWidget
{
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    // As wide as now (600 before the first layout), as tall as that width needs.
    QSize sizeHint() const override;

protected:
    // Sets the views' geometry for the current width.
    virtual void place() = 0;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
};

// Tiles in as many columns of at least the minimum width (times the text scale) as fit, 1 to 4.
class APP_EXPORT AnalyticsTiles : public AnalyticsPlacedBox
{
    Q_OBJECT
public:
    AnalyticsTiles(const QList<QWidget *> &tiles, double minimumTileWidth, bool equalRows, QWidget *parent = nullptr);
    int columns() const;
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void place() override;

private:
    QList<QRect> rects(int width) const;
    QList<QWidget *> m_tiles;
    double m_minimum;
    bool m_equalRows;
};

// Two views side by side (equal halves, top-aligned) from 850 px of width, else stacked.
class APP_EXPORT AnalyticsSplit : public AnalyticsPlacedBox
{
    Q_OBJECT
public:
    AnalyticsSplit(QWidget *first, QWidget *second, QWidget *parent = nullptr);
    static bool sideBySide(int width);
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void place() override;

private:
    QWidget *m_first;
    QWidget *m_second;
};

// A period trend in a tinted 280 px box, with a collapsed "Chart values" table of every record
// under it (object names "analyticsChartValues" for the toggle and "analyticsChartValuesTable").
class APP_EXPORT AnalyticsTrendChart : public QWidget
{
    Q_OBJECT
public:
    AnalyticsTrendChart(const QList<AnalyticsRecord> &records, const QString &valueKey, const QString &title,
                        AnalyticsValueFormatter format, QWidget *parent = nullptr);
    LineChart *chart() const { return m_chart; }
    QTableView *valuesTable() const { return m_table; }
    // Another value of the same records (a measure change): drawn again in place.
    void setValueKey(const QString &valueKey, AnalyticsValueFormatter format);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyAxes();
    void toggleValues(bool open);

    QList<AnalyticsRecord> m_records;
    std::string m_key;
    AnalyticsValueFormatter m_format;
    QList<double> m_values;
    QStringList m_dateLabels;
    LineChart *m_chart = nullptr;
    QWidget *m_box = nullptr;
    QToolButton *m_toggle = nullptr;
    QTableView *m_table = nullptr;
    double m_laidOutWidth = -1;
};

// Horizontal bars: label and value on a line, the magnitude on a 7 px track, the detail below.
class APP_EXPORT AnalyticsBars : public QWidget
{
    Q_OBJECT
public:
    explicit AnalyticsBars(const QList<AnalyticsBarEntry> &entries, QWidget *parent = nullptr);
    const QList<AnalyticsBarEntry> &entries() const { return m_entries; }
    // Each entry's block at `width`, for hits and tests.
    QList<QRectF> entryRects(int width) const;

private:
    QList<AnalyticsBarEntry> m_entries;
    class Canvas;
    Canvas *m_canvas = nullptr;
};

// A weekday-by-hour heat map: the note, a 675 px grid scrolling sideways, the caption and the
// legend. Tapping a cell (or Space/Enter on the focused cell) selects it; nothing clears it.
class APP_EXPORT AnalyticsHeatmap : public QWidget
{
    Q_OBJECT
public:
    using Formatter = std::function<QString(double)>;
    AnalyticsHeatmap(const QList<AnalyticsRecord> &records, const QString &valueKey, const QString &timeZone,
                     Formatter format, QWidget *parent = nullptr);
    // New values for the same question (another value key): the selection stays.
    void setValues(const QList<AnalyticsRecord> &records, const QString &valueKey);
    std::optional<int> selectedCell() const { return m_selected; }
    void selectCell(int key);
    const AnalyticsHeatmapCells &cells() const { return m_cells; }
    QString cellLabel(int key) const;
    QString caption() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The grid's cell rectangle in the grid widget's coordinates.
    static QRect cellRect(int key);
    static constexpr int gridWidth = 675;
    // The painted grid (defined with the heat map's drawing).
    class Grid;

private:
    friend class Grid;
    void refreshCaption();

    AnalyticsHeatmapCells m_cells;
    QString m_timeZone;
    Formatter m_format;
    std::optional<int> m_selected;
    Grid *m_grid = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_caption = nullptr;
};
