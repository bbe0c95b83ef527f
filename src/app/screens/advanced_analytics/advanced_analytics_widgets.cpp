/*
 * Turns analytics records, load states and exceptions into the texts, colours, geometry and
 * widgets of an analytics page. The free functions do the arithmetic and hold no widget state; the
 * widgets call them with their current width and the user's text scale. The containers that place
 * their children by hand (panel content, tiles, split) measure them with analyticsHeightFor, and
 * their height rule and their placing must use the same child widths, or children get cut off or
 * leave holes. They place again on a resize and on a layout request. AnalyticsResult sits above
 * these pieces and decides from a load state whether a placeholder, an error, kept data or an
 * empty message is shown.
 */
#include "screens/advanced_analytics/advanced_analytics_widgets.h"

#include "api/admin_api_core.h"
#include "screen_models/advanced_analytics/advanced_analytics_controller.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "theme/appearance_source.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/number_helper.h"
#include "widgets/kit/kit_text.h"
#include "widgets/app_feedback.h"
#include "widgets/app_skeleton.h"
#include "widgets/card_paint.h"
#include "widgets/charts/line_chart.h"
#include "widgets/dashboard_loading.h"
#include "widgets/kit/kit_box.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAnalyticsTileGap = 12;
constexpr int kAnalyticsSplitGap = 16;
constexpr QRgb kAnalyticsGreen = AppColors::success;
constexpr QRgb kAnalyticsRed = AppColors::danger;
constexpr QRgb kAnalyticsGrey = AppColors::textMuted;
constexpr QRgb kAnalyticsEmptyCell = AppColors::placeholderFill;

const QString &analyticsTryDifferent()
{
    static const QString text = QStringLiteral("Try a different period or adjust your filters.");
    return text;
}

// The height a child wants at `width`, whatever kind of size rule it has.
int analyticsHeightFor(const QWidget *widget, int width)
{
    // isHidden() rather than !isVisible(): a child counts while its page is not on screen yet, and
    // only one that is itself hidden gives up its space.
    if (!widget || widget->isHidden())
        return 0;
    // Wrapped text grows taller as the width shrinks, so its height must be asked for at the real
    // width; the minimum height still holds for widgets that set one.
    if (widget->hasHeightForWidth())
        return std::max(widget->heightForWidth(width), widget->minimumHeight());
    return std::max(widget->sizeHint().height(), widget->minimumSizeHint().height());
}

// A rounded box filled with a light tint of the accent colour.
class AnalyticsTintBox : public QWidget
{
public:
    explicit AnalyticsTintBox(double radius, QWidget *parent = nullptr)
        : QWidget(parent), m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px outline on pixel centres, so it stays sharp and is
        // not clipped at the widget's edge.
        CardPaint::drawRoundedFace(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius,
                                   QPen(AppColors::over(AppColors::accent(), 0.12), 1),
                                   AppColors::over(AppColors::accent(), 0.04));
    }

private:
    double m_radius;
};

// The metric's icon badge.
class AnalyticsMetricBadge : public QWidget
{
public:
    AnalyticsMetricBadge(LineIcon icon, bool highlighted, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_highlighted(highlighted)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_highlighted ? AppColors::selectedBg() : AppColors::over(AppColors::accent(), 0.09));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // An inset of 8 on the fixed 36 px badge leaves a 20 px icon.
        LineIcons::paint(p, m_icon, QRectF(rect()).adjusted(8, 8, -8, -8), AppColors::accent());
    }

private:
    LineIcon m_icon;
    bool m_highlighted;
};

} // namespace

// ---- Texts and rules -----------------------------------------------------------------------

AnalyticsNoticeText analyticsNoticeText(std::exception_ptr error)
{
    // These general texts stay for a null error and for exception types not caught by name below.
    AnalyticsNoticeText text{QStringLiteral("Unable to load this view"),
                             QStringLiteral("We could not refresh analytics. Please try again."),
                             {}};
    try {
        // Rethrowing is how the type behind an exception_ptr is found; a null pointer must be
        // skipped, as rethrowing it is undefined.
        if (error)
            std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        // An exception without a status code counts as 0 and, like an unlisted code, keeps the
        // general title; its message still replaces the body below.
        switch (e.statusCode().value_or(0)) {
        case 400:
            text.title = QStringLiteral("Check your filters");
            break;
        case 401:
            text.title = QStringLiteral("Sign in required");
            break;
        case 403:
            text.title = QStringLiteral("Access restricted");
            break;
        case 404:
            text.title = QStringLiteral("Selection unavailable");
            break;
        default:
            break;
        }
        text.body = AppFeedback::productionErrorMessage(e.message());
        for (const auto &field : e.fieldErrors())
            text.fieldLines.append(field.first + QStringLiteral(": ") + AppFeedback::productionErrorMessage(field.second));
    } catch (const TimeoutError &) {
        text.body = QStringLiteral("The request took too long. Check your connection and try again.");
    } catch (...) {
    }
    return text;
}

// The number of columns that fit, from 1 to 4 and never more than there are tiles. Width 1000 with
// a minimum of 220 gives 4 columns at text scale 1, but 3 at scale 1.3, where the unit becomes
// 286; with only 2 tiles it gives 2. Gaps are not part of this sum, so a tile may end up a little
// narrower than the minimum.
int analyticsTileColumns(double availableWidth, double minimumTileWidth, double textScale, int tiles)
{
    const double unit = minimumTileWidth * textScale;
    const int fit = unit > 0 ? int(std::floor(availableWidth / unit)) : 1;
    return std::clamp(fit, 1, std::min(4, std::max(1, tiles)));
}

// Returns one rectangle per height, in the same order, filling rows from left to right. Callers
// match rectangles to tiles by index.
QList<QRect> analyticsTileRects(int width, double minimumTileWidth, double textScale, const QList<int> &heights,
                                bool equalRows)
{
    QList<QRect> rects;
    const int count = int(heights.size());
    const int columns = analyticsTileColumns(width, minimumTileWidth, textScale, count);
    // The distance from one tile's left edge to the next, gap included. Width 500 in 3 columns
    // gives 476 / 3 + 12 = 170.67.
    const double pitch = (width - (columns - 1) * kAnalyticsTileGap) / double(columns) + kAnalyticsTileGap;
    int y = 0;
    for (int row = 0; row * columns < count; ++row) {
        const int first = row * columns;
        const int last = std::min(count, first + columns);
        // The tallest tile sets where the next row starts, whether or not the others are stretched
        // to match it.
        const int rowHeight = *std::max_element(heights.begin() + first, heights.begin() + last);
        for (int i = first; i < last; ++i) {
            const int column = i - first;
            const int x = int(std::lround(column * pitch));
            // Both edges are rounded from the pitch instead of rounding one tile width, so errors
            // do not add up. At width 500 in 3 columns the tiles span 0-159, 171-329 and 341-500:
            // the gaps are exactly 12 and the last tile ends at the full width.
            const int right = int(std::lround((column + 1) * pitch)) - kAnalyticsTileGap;
            rects.append(QRect(x, y, std::max(0, right - x), equalRows ? rowHeight : heights[i]));
        }
        y += rowHeight + kAnalyticsTileGap;
    }
    return rects;
}

double analyticsTextScale()
{
    return currentAppearance().textScale();
}

QWidget *analyticsDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;border:0;").arg(AppColors::css(AppColors::borderLight)));
    return line;
}

QColor analyticsChangeColor(std::optional<double> change)
{
    // A missing, non-finite or zero change is neutral and gets grey; the finite test has to come
    // before the sign is looked at, since infinity would pass as a rise.
    if (!change || !std::isfinite(*change) || *change == 0)
        return QColor::fromRgba(kAnalyticsGrey);
    return QColor::fromRgba(*change > 0 ? kAnalyticsGreen : kAnalyticsRed);
}

QList<double> analyticsTrendValues(const QList<AnalyticsRecord> &records, std::string_view key)
{
    QList<double> values;
    values.reserve(records.size());
    // A record without the number becomes 0 rather than being left out, so that index i in the
    // values still belongs to record i.
    for (const AnalyticsRecord &record : records)
        values.append(record.number(key).value_or(0));
    return values;
}

// Works out the chart's ranges, grid step and date label positions. Values 40, 100 and 20 give a y
// range of 0 to about 115 with a grid step of 25.
AnalyticsTrendAxes analyticsTrendAxes(const QList<double> &values, double chartWidth)
{
    AnalyticsTrendAxes axes;
    // Starting from 1 and 0 keeps the zero line in the range and gives an empty or all-zero series
    // a range that is not flat.
    double top = 1;
    double bottom = 0;
    for (double v : values) {
        top = std::max(top, v);
        bottom = std::min(bottom, v);
    }
    axes.yMin = bottom;
    axes.yMax = top * 1.15;
    axes.interval = std::max(1.0, (top - bottom) / 4);
    const int count = int(values.size());
    // A single point would make an x axis of no length, so the axis is at least 1 long.
    axes.xMax = std::max(1, count - 1);
    // Steps through the points so that at most 7 labels appear on charts 400 wide or more, and at
    // most 4 on narrower ones. With 30 points, a wide chart takes ceil(29 / 6) = 5 and labels 0, 5
    // and so on to 25; a narrow one takes 10 and labels 0, 10 and 20. The floor of 1 keeps the
    // loop moving for 0 or 1 points.
    const int every = std::max(1, int(std::ceil((count - 1) / (chartWidth >= 400 ? 6.0 : 3.0))));
    for (int i = 0; i < count; i += every)
        axes.labelIndices.append(i);
    return axes;
}

QString analyticsTrendDateLabel(const QString &bucket)
{
    QDate date;
    // The date is taken as written in the bucket, without moving it to the local time zone, so the
    // label cannot slip to a neighbouring day. "2024-05-03" becomes "3 May".
    const QDateTime moment = QDateTime::fromString(bucket, Qt::ISODateWithMs);
    if (moment.isValid())
        date = moment.date();
    else
        date = QDate::fromString(bucket, Qt::ISODate);
    // Text that is not a date is shown unchanged rather than as an empty label.
    if (!date.isValid())
        return bucket;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("d MMM"));
}

// Bar lengths from 0 to 1, relative to the largest size in the list. Signs are dropped, so 50 and
// -200 give 0.25 and 1.
QList<double> analyticsBarFractions(const QList<AnalyticsBarEntry> &entries)
{
    // The scale never goes below 1, which avoids dividing by zero and keeps small values short:
    // 0.2 and 0.5 stay 0.2 and 0.5 instead of the larger one filling the bar.
    double scale = 1;
    for (const AnalyticsBarEntry &entry : entries) {
        // One infinite value would otherwise flatten the finite bars to nothing; non-finite
        // entries get a length of 0 instead.
        if (std::isfinite(entry.value))
            scale = std::max(scale, std::fabs(entry.value));
    }
    QList<double> fractions;
    for (const AnalyticsBarEntry &entry : entries)
        fractions.append(std::isfinite(entry.value) ? std::clamp(std::fabs(entry.value) / scale, 0.0, 1.0) : 0.0);
    return fractions;
}

AnalyticsHeatmapCells analyticsHeatmapCells(const QList<AnalyticsRecord> &records, std::string_view key)
{
    AnalyticsHeatmapCells cells;
    for (const AnalyticsRecord &record : records) {
        // Days run from 1 to 7 and hours from 0 to 23. A missing day reads as 0 and drops the
        // record, while a missing hour reads as 0 and counts as midnight.
        const double day = std::trunc(record.number("dayOfWeek").value_or(0));
        const double hour = std::trunc(record.number("hour").value_or(0));
        if (day < 1 || day > 7 || hour < 0 || hour > 23)
            continue;
        // Seven days of 24 cells in one row: day 3, hour 14 lands at 2 * 24 + 14 = 62. If two
        // records share a cell, the later one wins.
        cells.values[size_t((int(day) - 1) * 24 + int(hour))] = record.number(key).value_or(0);
    }
    // Cells without a record stay unset, so they can be told apart from a recorded 0; for the
    // maximum they count as 0.
    for (const auto &value : cells.values)
        cells.maximum = std::max(cells.maximum, value.value_or(0));
    return cells;
}

QColor analyticsHeatColor(double value, double maximum, const QColor &accent)
{
    const double ratio = maximum > 0 ? std::clamp(value / maximum, 0.0, 1.0) : 0.0;
    // Written as a negated test so that a NaN ratio also takes the empty colour, along with zero
    // and negative values.
    if (!(ratio > 0))
        return QColor::fromRgba(kAnalyticsEmptyCell);
    // The blend starts at 0.18 so that the smallest positive value stands out from an empty cell.
    // Half of the maximum gives 0.18 + 0.41 = 0.59.
    return AppColors::lerp(AppColors::over(accent, 0.09), accent, 0.18 + 0.82 * ratio);
}

// Swatch 0 is the empty cell and swatches 1 to 4 blend in quarter steps up to the full accent;
// higher numbers stay at the full accent.
QColor analyticsHeatLegendColor(int swatch, const QColor &accent)
{
    if (swatch <= 0)
        return QColor::fromRgba(kAnalyticsEmptyCell);
    return AppColors::lerp(AppColors::over(accent, 0.09), accent, std::min(swatch, 4) / 4.0);
}

QString analyticsHeatCellLabel(int key, double value, const std::function<QString(double)> &format)
{
    static const QStringList days{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                  QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                  QStringLiteral("Sun")};
    // The key is the cell index set up in analyticsHeatmapCells, so 62 reads back as "Wed 14:00".
    // Clamping keeps the day lookup inside the list for keys outside 0 to 167.
    const int clamped = std::clamp(key, 0, 167);
    return days[clamped / 24] + QLatin1Char(' ') + QStringLiteral("%1").arg(clamped % 24, 2, 10, QLatin1Char('0'))
        + QStringLiteral(":00 · ") + (format ? format(value) : analyticsNumber(value));
}

// ---- Panel ---------------------------------------------------------------------------------

class AnalyticsPanel::Content : public QWidget
{
public:
    Content(QWidget *heading, QWidget *controls, QWidget *body, QWidget *parent)
        : QWidget(parent), m_heading(heading), m_controls(controls), m_body(body)
    {
        // Heading and body must not be null, while controls may be. There is no layout object
        // here; place() sets the geometry of the children by hand.
        heading->setParent(this);
        if (controls)
            controls->setParent(this);
        body->setParent(this);
    }

    // Whether the controls go to the right of the heading. Large text needs the full width, so a
    // scale above 1.2 stacks them however wide the panel is.
    bool beside(int width) const
    {
        return m_controls && width >= 820 && analyticsTextScale() <= 1.2;
    }

    // Measures and places in one routine, so the height promised by heightForWidth is the one used
    // when the children are set. With `apply` false nothing moves, which lets the size functions
    // call it for widths other than the current one.
    int place(int width, bool apply) const
    {
        int y = 0;
        if (beside(width)) {
            // The controls take a fixed 430 and a gap of 20; at the smallest side-by-side width,
            // 820, the heading gets 370.
            const int headingWidth = std::max(0, width - 430 - 20);
            const int headingHeight = analyticsHeightFor(m_heading, headingWidth);
            const int controlsHeight = analyticsHeightFor(m_controls, 430);
            if (apply) {
                m_heading->setGeometry(0, 0, headingWidth, headingHeight);
                m_controls->setGeometry(width - 430, 0, 430, controlsHeight);
            }
            y = std::max(headingHeight, controlsHeight);
        } else {
            const int headingHeight = analyticsHeightFor(m_heading, width);
            if (apply)
                m_heading->setGeometry(0, 0, width, headingHeight);
            y = headingHeight;
            if (m_controls) {
                y += 14;
                const int controlsHeight = analyticsHeightFor(m_controls, width);
                if (apply)
                    m_controls->setGeometry(0, y, width, controlsHeight);
                y += controlsHeight;
            }
        }
        y += 16;
        const int bodyHeight = analyticsHeightFor(m_body, width);
        if (apply)
            m_body->setGeometry(0, y, width, bodyHeight);
        return y + bodyHeight;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // Without a width yet, the height is worked out for 480 so that the two hints belong together.
    QSize sizeHint() const override { return {480, place(width() > 0 ? width() : 480, false)}; }
    QSize minimumSizeHint() const override { return {160, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    bool event(QEvent *event) override
    {
        // A child whose size wish changed reports it through this event. updateGeometry() makes
        // the parent ask for the height again, and the direct place() is needed because no resize
        // follows when the panel's own size stays the same.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place(width(), true);
        }
        return QWidget::event(event);
    }

private:
    QWidget *m_heading;
    QWidget *m_controls;
    QWidget *m_body;
};

AnalyticsPanel::AnalyticsPanel(const QString &title, const QString &subtitle, LineIcon icon, QWidget *body,
                               QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_body(body)
{
    auto *heading = new OnboardingHeading(icon, title, subtitle);
    QWidget *controls = nullptr;
    // Without trailing controls the pointer stays null, and Content then skips both the controls
    // and their gap.
    if (trailing) {
        controls = new AnalyticsTintBox(14);
        auto *box = new QVBoxLayout(controls);
        box->setContentsMargins(10, 10, 10, 10);
        box->addWidget(trailing);
    }
    m_content = new Content(heading, controls, body, nullptr);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DashboardCardShell(m_content, 16));
}

bool AnalyticsPanel::controlsBeside() const
{
    // Answers for the content's current width, so the result can change after a resize or a text
    // scale change.
    return m_content->beside(m_content->width());
}

// ---- Tag -----------------------------------------------------------------------------------

AnalyticsTag::AnalyticsTag(const QString &text, LineIcon icon, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_text(text), m_icon(icon), m_color(color)
{
    setAccessibleName(text);
    // The tag never stretches, so the width from sizeHint() is what the painting below relies on.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AnalyticsTag::sizeHint() const
{
    const QFontMetricsF fm(AppTypography::font(12, 700, this));
    // Left margin 10, icon 14 and gap 6 make the 30 at which paintEvent starts the text; 12 more
    // follow it. These numbers and those in paintEvent must change together, or the text is
    // clipped. Rounding up saves the last fraction of a pixel.
    return QSize(int(std::ceil(10 + 14 + 6 + fm.horizontalAdvance(m_text) + 12)), int(std::ceil(fm.height() + 10)));
}

void AnalyticsTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = AppColors::of(AppColors::placeholderFill);
    QColor border = AppColors::of(AppColors::borderLight);
    QColor ink = QColor::fromRgba(AppColors::textSecondary);
    // A given colour tints the fill and border lightly and is used at full strength for icon and
    // text; without one, the tag stays neutral.
    if (m_color) {
        fill = AppColors::over(*m_color, 0.07);
        border = AppColors::over(*m_color, 0.16);
        ink = *m_color;
    }
    // A radius of half the height makes the ends fully round at whatever height the font gives.
    CardPaint::drawRoundedFace(p, box, box.height() / 2, QPen(border, 1), fill);
    LineIcons::paint(p, m_icon, QRectF(10, (height() - 14) / 2.0, 14, 14), ink);
    p.setFont(AppTypography::font(12, 700, this));
    p.setPen(ink);
    p.drawText(QRectF(30, 0, width() - 30 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

// ---- Empty, note, error --------------------------------------------------------------------

AnalyticsEmpty::AnalyticsEmpty(const QString &title, const QString &message, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(8);
    auto *icon = new LineIconView(LineIcon::analytics, QColor::fromRgba(AppColors::textMuted), 36, this);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *titleLabel = kitWrappedText(title, 15, 900, AppColors::of(AppColors::textDark), this);
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setObjectName(QStringLiteral("analyticsEmptyTitle"));
    layout->addWidget(titleLabel);
    auto *messageLabel = kitWrappedText(message, 13, 600, AppColors::of(AppColors::textMuted), this);
    messageLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(messageLabel);
}

AnalyticsNote::AnalyticsNote(const QString &text, QWidget *parent)
    : OnboardingNotice(text, false, parent)
{
}

AnalyticsErrorNotice::AnalyticsErrorNotice(std::exception_ptr error, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), m_text(analyticsNoticeText(error))
{
    setObjectName(QStringLiteral("analyticsErrorNotice"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 8);
    layout->setSpacing(4);
    layout->addWidget(kitWrappedText(m_text.title, 14, 800, AppColors::of(AnalyticsTones::errorTitle), this));
    layout->addWidget(kitWrappedText(m_text.body, 13, 600, AppColors::of(AppColors::textDark), this));
    for (const QString &line : m_text.fieldLines)
        layout->addWidget(kitWrappedText(line, 12.5, 600, AppColors::of(AppColors::textSecondary), this));
    auto *retry = new QToolButton(this);
    retry->setObjectName(QStringLiteral("analyticsTryAgain"));
    retry->setText(QStringLiteral("Try again"));
    retry->setIcon(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(kAnalyticsRed), 18));
    retry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    retry->setAutoRaise(true);
    retry->setCursor(Qt::PointingHandCursor);
    AppTypography::apply(retry, 13, 700);
    connect(retry, &QToolButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) {
            // The callback is copied first because a retry may rebuild the page and delete this
            // notice, and with it the lambda that holds onRetry. The local copy stays alive until
            // the call returns.
            const auto action = onRetry;
            action();
        }
    });
    layout->addWidget(retry, 0, Qt::AlignLeft);
}

void AnalyticsErrorNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red = QColor::fromRgba(kAnalyticsRed);
    QColor fill = red;
    fill.setAlphaF(0.04f);
    QColor border = red;
    border.setAlphaF(0.16f);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- Result --------------------------------------------------------------------------------

AnalyticsResult::AnalyticsResult(const AnalyticsLoadState &state, std::function<void()> onRetry,
                                 const Builder &builder, QWidget *placeholder, QWidget *parent)
    : QWidget(parent)
{
    // The order below is the order on screen: progress bar, error notice, then the data. Loading
    // with an earlier answer therefore keeps that answer visible under the bar.
    auto *layout = kitColumnLayout(this, 12);
    // A first load has nothing to keep, so the placeholder stands alone, and an error in the state
    // is not shown until loading ends.
    if (state.loading && !state.response) {
        if (placeholder)
            layout->addWidget(placeholder);
        return;
    }
    // This widget takes charge of the placeholder in both cases: it is either put in the layout
    // above or disposed of here, so callers must not use it again.
    if (placeholder)
        placeholder->deleteLater();
    if (state.loading) {
        auto *progress = new QProgressBar(this);
        progress->setObjectName(QStringLiteral("analyticsProgress"));
        // An equal minimum and maximum of 0 makes Qt show a moving busy bar, as there is no known
        // progress.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(3);
        progress->setStyleSheet(QStringLiteral("QProgressBar{border:0;background:%1;}QProgressBar::chunk{background:%2;}")
                                    .arg(AppColors::over(AppColors::accent(), 0.15).name(), AppColors::accent().name()));
        layout->addWidget(progress);
    }
    if (state.error) {
        layout->addWidget(new AnalyticsErrorNotice(state.error, std::move(onRetry), this));
        // A failed refresh does not remove the earlier answer; this line tells the user that the
        // data below it is not from the latest attempt.
        if (state.response) {
            auto *kept = kitWrappedText(QStringLiteral("Showing the last successful result for these filters."), 12.5, 600, AppColors::of(AppColors::textMuted), this);
            kept->setObjectName(QStringLiteral("analyticsKeptResult"));
            layout->addWidget(kept);
        }
    }
    if (state.response) {
        if (builder) {
            // A builder may return null to show nothing for an answer.
            if (QWidget *content = builder(*state.response))
                layout->addWidget(content);
        }
    } else if (!state.loading && !state.error) {
        // Reached only when there is no answer, no failure and no load under way.
        layout->addWidget(new AnalyticsEmpty(QStringLiteral("Choose filters to explore this view."),
                                             analyticsTryDifferent(), this));
    }
}

// ---- Choice --------------------------------------------------------------------------------

AnalyticsChoice::AnalyticsChoice(const QString &label, const QString &selectedKey, const Options &options,
                                 std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    m_combo = new QComboBox;
    m_combo->setObjectName(QStringLiteral("analyticsChoiceBox"));
    m_combo->setAccessibleName(label);
    // Together with the minimum length of 8 characters, this stops one long option from widening
    // the whole controls row.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(8);
    {
        const QSignalBlocker blocker(m_combo);
        for (const auto &[key, text] : options)
            m_combo->addItem(text, key);
        // A selected key that is not among the options falls back to the first one, without
        // calling onChanged. The box can then show another key than the caller passed in;
        // shownKey() tells which.
        const int index = m_combo->findData(selectedKey);
        m_combo->setCurrentIndex(index >= 0 ? index : (options.isEmpty() ? -1 : 0));
    }
    if (auto *view = m_combo->view())
        view->setTextElideMode(Qt::ElideRight);
    // activated comes from the user's choice and not from setCurrentIndex, so code that sets the
    // box cannot start a reload. It also fires when the same entry is picked again.
    connect(m_combo, &QComboBox::activated, this, [this, onChanged = std::move(onChanged)](int index) {
        const QVariant key = m_combo->itemData(index);
        if (!key.isValid() || !onChanged)
            return;
        // Copied for the same reason as the retry action: the change may rebuild the controls and
        // destroy this box during the call.
        const auto action = onChanged;
        action(key.toString());
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingField(onboardingInputDecoration(label, std::nullopt), m_combo, this));
}

QString AnalyticsChoice::shownKey() const
{
    // An empty box has no current data, which gives an empty string.
    return m_combo->currentData().toString();
}

// ---- Metric --------------------------------------------------------------------------------

AnalyticsMetric::AnalyticsMetric(const AnalyticsMetricInput &input, QWidget *parent)
    : QWidget(parent), m_input(input)
{
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 12);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new AnalyticsMetricBadge(input.icon, input.highlighted, content));
    auto *label = kitWrappedText(input.label, 13, 700, AppColors::of(AppColors::textSecondary), content);
    top->addWidget(label, 1);
    column->addLayout(top);
    if (input.loading) {
        auto *bar = new AppSkeleton(std::nullopt, 30, AppSkeleton::Shape::rectangle, 8, content);
        bar->setWidthFactor(0.62);
        column->addWidget(bar);
    } else {
        auto *value = kitWrappedText(input.value, 26, 900, AppColors::of(AppColors::textDark), content);
        value->setObjectName(QStringLiteral("analyticsMetricValue"));
        column->addWidget(value);
    }
    // A note takes the place of the change tag, even while loading, since its text does not depend
    // on the value to come.
    if (!input.note.isEmpty()) {
        column->addWidget(kitWrappedText(input.note, 12.5, 600, AppColors::of(AppColors::textMuted), content));
    } else if (input.loading) {
        column->addWidget(new AppSkeleton(96, 28, AppSkeleton::Shape::rectangle, 14, content), 0, Qt::AlignLeft);
    } else {
        const std::optional<double> change = input.changePercent;
        // These tests match analyticsChangeColor, so arrow and colour agree: +5 is a green rise,
        // while a missing, zero or non-finite change is flat and grey.
        const bool rise = change && std::isfinite(*change) && *change > 0;
        const bool fall = change && std::isfinite(*change) && *change < 0;
        const LineIcon icon = rise ? LineIcon::trendingUp : fall ? LineIcon::trendingDown
                                                                 : LineIcon::trendingFlat;
        auto *tag = new AnalyticsTag(analyticsPercent(change, true), icon, analyticsChangeColor(change), content);
        tag->setObjectName(QStringLiteral("analyticsMetricChange"));
        column->addWidget(tag, 0, Qt::AlignLeft);
    }
    // In rows of equal height a card can be taller than its content; the stretch collects the
    // spare space at the bottom instead of spreading the lines apart.
    column->addStretch(1);
    setAccessibleName(input.label);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DashboardCardShell(content, 16));
}

// ---- Tiles and split -----------------------------------------------------------------------

QSize AnalyticsPlacedBox::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

void AnalyticsPlacedBox::resizeEvent(QResizeEvent *)
{
    place();
}

bool AnalyticsPlacedBox::event(QEvent *event)
{
    // The subclasses place their children without a layout object, so a child's new size wish has
    // to be passed up and acted on here.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

AnalyticsTiles::AnalyticsTiles(const QList<QWidget *> &tiles, double minimumTileWidth, bool equalRows,
                               QWidget *parent)
    : AnalyticsPlacedBox(parent), m_tiles(tiles), m_minimum(minimumTileWidth), m_equalRows(equalRows)
{
    // The tiles must not be null; becoming children also ties their lifetime to this box.
    for (QWidget *tile : m_tiles)
        tile->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int AnalyticsTiles::columns() const
{
    return analyticsTileColumns(width(), m_minimum, analyticsTextScale(), int(m_tiles.size()));
}

QList<QRect> AnalyticsTiles::rects(int width) const
{
    const int columns = analyticsTileColumns(width, m_minimum, analyticsTextScale(), int(m_tiles.size()));
    // Heights are measured at the width rounded down, so a tile is never placed narrower than it
    // was measured and its wrapped text fits. At 500 in 3 columns this is 158, while the placed
    // tiles are 158 or 159 wide.
    const int tileWidth = std::max(0, (width - (columns - 1) * kAnalyticsTileGap) / columns);
    QList<int> heights;
    for (QWidget *tile : m_tiles)
        heights.append(analyticsHeightFor(tile, tileWidth));
    return analyticsTileRects(width, m_minimum, analyticsTextScale(), heights, m_equalRows);
}

int AnalyticsTiles::heightForWidth(int width) const
{
    int bottom = 0;
    // QRect::bottom() is the last row inside the rectangle, so a tile at 0 with height 80 returns
    // 79 and needs the 1 added. Taking it from the tiles also leaves out the gap after the last
    // row.
    for (const QRect &r : rects(width))
        bottom = std::max(bottom, r.bottom() + 1);
    return bottom;
}

QSize AnalyticsTiles::minimumSizeHint() const
{
    // One tile's width is enough, because the columns drop to 1 when space runs out.
    return {int(m_minimum), 0};
}

void AnalyticsTiles::place()
{
    const QList<QRect> placed = rects(width());
    // Relies on rects() keeping the order of m_tiles.
    for (qsizetype i = 0; i < placed.size(); ++i)
        m_tiles[i]->setGeometry(placed[i]);
}

AnalyticsSplit::AnalyticsSplit(QWidget *first, QWidget *second, QWidget *parent)
    : AnalyticsPlacedBox(parent), m_first(first), m_second(second)
{
    first->setParent(this);
    second->setParent(this);
}

bool AnalyticsSplit::sideBySide(int width)
{
    // Same text scale limit as the panel's controls: large text gets the full width, and the two
    // halves are stacked.
    return width >= 850 && analyticsTextScale() <= 1.2;
}

int AnalyticsSplit::heightForWidth(int width) const
{
    if (sideBySide(width)) {
        // Must be the same half as in place(), or the measured heights would not fit the placed
        // widths.
        const int half = (width - kAnalyticsSplitGap) / 2;
        return std::max(analyticsHeightFor(m_first, half), analyticsHeightFor(m_second, half));
    }
    return analyticsHeightFor(m_first, width) + kAnalyticsSplitGap + analyticsHeightFor(m_second, width);
}

QSize AnalyticsSplit::minimumSizeHint() const
{
    return {160, 0};
}

void AnalyticsSplit::place()
{
    const int w = width();
    if (sideBySide(w)) {
        const int half = (w - kAnalyticsSplitGap) / 2;
        m_first->setGeometry(0, 0, half, analyticsHeightFor(m_first, half));
        // Placed from the right edge, so an odd pixel goes into the gap: width 1001 gives halves
        // of 492, with the second at 509 and a gap of 17. Each half keeps its own height.
        m_second->setGeometry(w - half, 0, half, analyticsHeightFor(m_second, half));
        return;
    }
    const int firstHeight = analyticsHeightFor(m_first, w);
    m_first->setGeometry(0, 0, w, firstHeight);
    m_second->setGeometry(0, firstHeight + kAnalyticsSplitGap, w, analyticsHeightFor(m_second, w));
}
