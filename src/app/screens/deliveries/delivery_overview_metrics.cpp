/*
 * Shows five figures as tiles that wrap by width, with positions computed by hand instead of by a
 * layout. The constructor builds the tiles once and setFigures only changes their texts. A parent
 * layout asks heightForWidth how tall the card must be, and the resize that follows runs
 * layoutTiles. Both take the column count from metricColumns and use the same spacings, and they
 * must stay in step or the last row would not fit the card.
 */
#include "screens/deliveries/delivery_overview_metrics.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>

namespace {

constexpr int kOverviewMetricsPadding = 16;
constexpr int kOverviewMetricsGap = 8;

} // namespace

DeliveryOverviewMetrics::DeliveryOverviewMetrics(const delivery::overview::Figures &figures, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("delivery-overview-metrics"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes the parent layout ask heightForWidth, because the card gets taller as its tiles wrap
    // into more rows; the Fixed vertical policy keeps it at that height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_header = new QWidget(this);
    auto *header = kitRowLayout(m_header, 6);
    header->addWidget(kitText(QStringLiteral("Overview"), 16, 900, AppColors::of(AppColors::textDark)));
    m_info = new QToolButton;
    m_info->setObjectName(QStringLiteral("delivery-metrics-info"));
    m_info->setAutoRaise(true);
    m_info->setIcon(LineIcons::icon(LineIcon::info, QColor::fromRgba(AppColors::textMuted), 18));
    m_info->setAccessibleName(QStringLiteral("About delivery metrics"));
    m_info->setToolTip(infoText);
    m_info->setCursor(Qt::PointingHandCursor);
    // A tap opens the explanation too, not only hovering.
    connect(m_info, &QToolButton::clicked, this,
            [this] { QToolTip::showText(m_info->mapToGlobal(m_info->rect().bottomLeft()), infoText, m_info); });
    header->addWidget(m_info);
    header->addStretch(1);

    // The order here is the order of the values in setFigures, which matches them to tiles by
    // index. A new tile needs its value added there at the same position.
    const QList<std::pair<QString, LineIcon>> kinds{{QStringLiteral("Total Riders"), LineIcon::user},
                                                    {QStringLiteral("Live Riders"), LineIcon::locationPin},
                                                    {QStringLiteral("Available Riders"), LineIcon::checkCircle},
                                                    {QStringLiteral("Riders on Delivery"), LineIcon::scooter},
                                                    {QStringLiteral("Pending COD"), LineIcon::payments}};
    for (const auto &[label, icon] : kinds) {
        auto *tile = new KitPanel(12, AppColors::of(AppColors::surfaceSubtle), AppColors::of(AppColors::borderLight), this);
        tile->setObjectName(QStringLiteral("delivery-metric-") + label);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        auto *iconLabel = new QLabel;
        kitAccentPixmap(iconLabel, icon, 22);
        iconLabel->setFixedSize(22, 22);
        row->addWidget(iconLabel, 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *value = kitText(QString(), 18, 900, AppColors::of(AppColors::textDark));
        value->setObjectName(QStringLiteral("delivery-metric-value"));
        auto *caption = kitText(label, 12, 700, AppColors::of(AppColors::textMuted));
        caption->setObjectName(QStringLiteral("delivery-metric-label"));
        column->addWidget(value);
        column->addWidget(caption);
        row->addLayout(column, 1);
        m_tiles.append(tile);
        m_values.append(value);
        m_icons.append(iconLabel);
    }
    // Must follow the loop, because setFigures writes into the value labels created there.
    setFigures(figures);
}

void DeliveryOverviewMetrics::setFigures(const delivery::overview::Figures &figures)
{
    const QStringList values{QString::number(figures.totalRiders), QString::number(figures.liveRiders),
                             QString::number(figures.availableRiders), QString::number(figures.ridersOnDelivery),
                             figures.pendingCod};
    for (int i = 0; i < m_values.size(); ++i)
        m_values.at(i)->setText(values.at(i));
}

// The tallest tile sets the height of all, so rows line up even when one text needs more room.
int DeliveryOverviewMetrics::tileHeight() const
{
    int height = 0;
    for (QWidget *tile : m_tiles)
        height = std::max(height, tile->sizeHint().height());
    return height;
}

int DeliveryOverviewMetrics::headerHeight() const
{
    return m_header->sizeHint().height();
}

// Adds up what layoutTiles will use. For three columns, a header of 24 and tiles of 58, the two
// rows give 32 + 24 + 12 + 2 * 58 + 8 = 192.
int DeliveryOverviewMetrics::heightForWidth(int width) const
{
    const double inner = width - 2 * kOverviewMetricsPadding;
    const int columns = delivery::overview::metricColumns(inner, AppTypography::textScaleFactor());
    // Division rounded up: five tiles in three columns give (5 + 3 - 1) / 3 = 2 rows, in two
    // columns 3. The column count must be at least 1.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    return 2 * kOverviewMetricsPadding + headerHeight() + 12 + rows * tileHeight()
        + (rows - 1) * kOverviewMetricsGap;
}

QSize DeliveryOverviewMetrics::sizeHint() const
{
    // A nominal width for layouts that ask before the real width is known; the height still
    // follows the wrapping rule.
    const int width = 760;
    return {width, heightForWidth(width)};
}

void DeliveryOverviewMetrics::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles(width());
}

void DeliveryOverviewMetrics::layoutTiles(int width)
{
    const double scale = AppTypography::textScaleFactor();
    const double inner = width - 2 * kOverviewMetricsPadding;
    m_columns = delivery::overview::metricColumns(inner, scale);
    const double tileWidth = delivery::overview::metricTileWidth(inner, m_columns);
    // Decided once from the common tile width, so the icons show or hide together and never in
    // only some tiles.
    const bool icons = delivery::overview::metricTileShowsIcon(tileWidth, scale);
    m_header->setGeometry(kOverviewMetricsPadding, kOverviewMetricsPadding, int(inner), headerHeight());
    const int top = kOverviewMetricsPadding + headerHeight() + 12;
    const int height = tileHeight();
    // Tiles fill row by row: with three columns, tile 3 goes to column 0 of row 1. If tiles are
    // 237 wide, column 1 starts at 16 + 237 + 8 = 261. Positions stay fractional until the final
    // cast, so rounding does not add up across columns.
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int column = i % m_columns;
        const int row = i / m_columns;
        const double x = kOverviewMetricsPadding + column * (tileWidth + kOverviewMetricsGap);
        m_tiles.at(i)->setGeometry(int(x), top + row * (height + kOverviewMetricsGap), int(tileWidth), height);
        m_icons.at(i)->setVisible(icons);
    }
}

void DeliveryOverviewMetrics::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card's own face is painted here, beneath the child tiles, since this widget is a plain
    // QWidget and not a KitPanel.
    KitPanel::paintFace(painter, rect(), 16, Qt::white, AppColors::of(AppColors::borderLight));
}
