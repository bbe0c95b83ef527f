/*
 * Builds and paints the card for one rider from the RiderMapDetails it is given, and passes clicks
 * and Escape on through the callbacks in it. The constructor lays out a header, a strip of metrics
 * and a row of actions once; the details are not replaced later. What changes afterwards is the
 * fit: each resize cuts the name again to two lines and, one event loop turn later, lets
 * arrangeActions choose between one row and two.
 */
#include "screens/deliveries/rider_map_details_card.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/app_map_button.h"
#include "widgets/line_icons.h"
#include "widgets/status_pill.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_filled_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

namespace {

// At most two lines of `text` in `width`, the second cut with an ellipsis.
QString riderCardTwoLines(const QString &text, const QFont &font, int width)
{
    // Without a usable width there is nothing to wrap against, so the text comes back whole.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    // The width decides where the first line breaks, and the second line starts at that break, so
    // it has to be set before createLine is called again.
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    layout.endLayout();
    // No second line means the text already fits in one, so it is returned unchanged.
    if (!second.isValid())
        return text;
    // The break splits the text in two. If "North Gate Rider" breaks after "North Gate ",
    // textLength is 11: the head is trimmed to "North Gate" and the rest is "Rider", cut only when
    // it is wider than `width`.
    const QString head = text.left(first.textLength());
    const QString rest = text.mid(first.textLength());
    return head.trimmed() + QLatin1Char('\n') + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

class RiderCardBadge : public QWidget
{
public:
    explicit RiderCardBadge(const QColor &color)
        : m_color(color)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The alpha goes on a copy, so the background is a 10% tint while the icon below keeps the
        // full colour.
        QColor fill = m_color;
        fill.setAlphaF(0.10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), 11, 11);
        // A 20 px icon in a 36 px badge leaves 16 px, hence the offset of 8 on both axes.
        LineIcons::icon(LineIcon::scooter, m_color, 20).paint(&painter, QRect(8, 8, 20, 20));
    }

private:
    QColor m_color;
};

// The returned widget has no parent; the layout it is added to gives it one. The value labels
// share one object name, so a single metric is found through the outer widget's `name`.
QWidget *riderCardMetric(const QString &label, const QString &value, const QString &name)
{
    auto *metric = new QWidget;
    metric->setObjectName(name);
    auto *column = kitColumnLayout(metric, 2);
    auto *valueLabel = kitText(value, 16, 800, AppColors::of(AppColors::textDark));
    valueLabel->setObjectName(QStringLiteral("rider-card-metric-value"));
    column->addWidget(valueLabel);
    column->addWidget(kitText(label, 11, 600, AppColors::of(AppColors::textMuted)));
    return metric;
}

} // namespace

// `details` has been moved from by the time the body runs, so everything below reads m_details.
// Widgets are created without a parent and get theirs when their layout is attached to the card.
RiderMapDetailsCard::RiderMapDetailsCard(RiderMapDetails details, QWidget *parent)
    : QWidget(parent), m_details(std::move(details))
{
    setObjectName(QStringLiteral("rider-map-details-card"));
    setFocusPolicy(Qt::StrongFocus);
    // arrangeActions falls back on this maximum, less the two 12 px side margins set below.
    setMaximumWidth(440);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 3);
    shadow->setColor(AppColors::of(DeliveryTones::detailsShadow));
    setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new RiderCardBadge(m_details.statusColor), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    m_name = kitText(m_details.riderName, 15, 800, AppColors::of(AppColors::textDark));
    m_name->setObjectName(QStringLiteral("rider-card-name"));
    m_name->setToolTip(m_details.riderName);
    m_name->setMinimumWidth(40);
    // The Ignored policy keeps a long name's size hint from widening the card. The label takes the
    // width that is left, and the tooltip carries the full name when the text is cut.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_name);
    auto *pill = new StatusPill(m_details.statusLabel, m_details.statusColor, true);
    pill->setObjectName(QStringLiteral("rider-card-status"));
    titles->addWidget(pill, 0, Qt::AlignLeft);
    header->addLayout(titles, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("rider-card-close"));
    close->setFixedSize(44, 44);
    close->setIcon(LineIcons::icon(LineIcon::close, AppColors::of(AppColors::textMuted), 20));
    close->setToolTip(QStringLiteral("Close rider details"));
    close->setAccessibleName(QStringLiteral("Close rider details"));
    close->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 12px; }")
                             .arg(AppColors::css(AppColors::placeholderFill)));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_details.onClose)
            m_details.onClose();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    // Attaching the header layout here makes the card the parent of the badge, name, pill and
    // close button collected in it.
    column->addLayout(header);
    column->addSpacing(12);

    auto *strip = new KitFilledBox(AppColors::of(AppColors::placeholderFill), 11);
    auto *metrics = new QHBoxLayout(strip);
    metrics->setContentsMargins(10, 10, 10, 10);
    metrics->setSpacing(8);
    metrics->addWidget(riderCardMetric(QStringLiteral("Assigned"), QString::number(m_details.activeDeliveries),
                                       QStringLiteral("rider-card-assigned")),
                       1);
    metrics->addWidget(riderCardMetric(QStringLiteral("Completed"), QString::number(m_details.completedDeliveries),
                                       QStringLiteral("rider-card-completed")),
                       1);
    metrics->addWidget(riderCardMetric(QStringLiteral("Distance"), m_details.distanceText,
                                       QStringLiteral("rider-card-distance")),
                       1);
    column->addWidget(strip);
    column->addSpacing(10);

    m_actions = new QWidget;
    m_actionsLayout = new QGridLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setHorizontalSpacing(8);
    m_actionsLayout->setVerticalSpacing(8);
    // The tooltip sits on a wrapper: a disabled button shows none of its own.
    m_mapWrap = new QWidget;
    m_mapWrap->setObjectName(QStringLiteral("rider-card-map-tip"));
    auto *wrap = new QHBoxLayout(m_mapWrap);
    wrap->setContentsMargins(0, 0, 0, 0);
    m_map = new AppMapButton(m_details.onOpenMap);
    wrap->addWidget(m_map);
    m_mapWrap->setToolTip(m_details.onOpenMap ? mapTip : noMapTip);
    m_map->setToolTip(m_mapWrap->toolTip());
    m_route = new QPushButton(QStringLiteral("Route"));
    m_route->setObjectName(QStringLiteral("rider-card-route"));
    m_route->setIcon(LineIcons::icon(LineIcon::dispatch, Qt::white, 17));
    m_route->setIconSize(QSize(17, 17));
    m_route->setMinimumHeight(44);
    m_route->setCursor(Qt::PointingHandCursor);
    AppTypography::apply(m_route, 13, 800);
    // The colours are looked up inside the lambda, so each run picks up the current accent rather
    // than the one from construction.
    kitFollowAppearance(m_route, [route = m_route] {
        route->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                            "border-radius: 10px; padding: 0 14px; }"
                                            "QPushButton:disabled { background: %2; }")
                                 .arg(AppColors::accent().name(), AppColors::css(AppColors::borderStrong)));
    });
    // The enabled state is settled once here from whether a route callback was given.
    m_route->setEnabled(bool(m_details.onRoute));
    connect(m_route, &QPushButton::clicked, this, [this] {
        if (m_details.onRoute)
            m_details.onRoute();
    });
    column->addWidget(m_actions);
    arrangeActions();
}

// Puts the map and route buttons side by side, or one above the other when the row is too narrow.
// The limit grows with the text scale: 240 px at scale 1, 360 px at 1.5.
void RiderMapDetailsCard::arrangeActions()
{
    // Before the row has a width, the widest possible one is assumed: 440 - 24 = 416.
    const int available = m_actions->width() > 0 ? m_actions->width() : maximumWidth() - 24;
    const bool stacked = available < 240 * AppTypography::textScaleFactor();
    // m_arranged is needed because m_stacked starts as false, which is also the wide result;
    // without it a first wide pass would return before placing the buttons.
    if (m_arranged && stacked == m_stacked)
        return;
    m_arranged = true;
    m_stacked = stacked;
    // removeWidget drops only the layout's hold on a widget, not the widget, so both can be put
    // into new cells. On the first pass neither is in the grid and nothing happens.
    m_actionsLayout->removeWidget(m_mapWrap);
    m_actionsLayout->removeWidget(m_route);
    m_actionsLayout->addWidget(m_mapWrap, 0, 0, Qt::AlignLeft);
    m_actionsLayout->addWidget(m_route, stacked ? 1 : 0, stacked ? 0 : 1, Qt::AlignRight);
}

void RiderMapDetailsCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is consumed even without an onClose callback, so it does not travel on to a
        // parent widget.
        event->accept();
        if (m_details.onClose)
            m_details.onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RiderMapDetailsCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show only, so that Escape reaches the card at once; later shows
    // leave the focus where it is.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void RiderMapDetailsCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Laid out after this resize, so the arrangement reads the width the actions really get.
    QTimer::singleShot(0, this, [this] { arrangeActions(); });
    // The fallback is close to what the header leaves: 24 for margins, 36 for the badge, 44 for
    // the close button and 20 for gaps.
    const int nameWidth = m_name->width() > 0 ? m_name->width() : width() - 120;
    // The cut starts from the full name in m_details, not from the label's text, so a wider card
    // gets the lost words back.
    m_name->setText(riderCardTwoLines(m_details.riderName, m_name->font(), nameWidth));
}

void RiderMapDetailsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = m_details.statusColor;
    border.setAlphaF(0.24);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::white);
    // A 1 px pen is centred on its path, so the half pixel inset keeps the border inside the
    // widget: at a width of 300 the path runs from 0.5 to 299.5 and the stroke fills the outermost
    // pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
