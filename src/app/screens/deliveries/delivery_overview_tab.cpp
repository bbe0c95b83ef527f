/*
 * Shows the overview's figures above a live map of riders, with a details card for the picked one.
 * DeliveryOverviewTab::setInputs merges the snapshot with the live rows, feeds the metrics and the
 * map panel from the same list, then fits the panel's height to the scroll area around it.
 * LiveRiderMapPanel swaps between a skeleton and the live map and remembers the picked rider by
 * key. Clicks on a marker or pin come back through callbacks to its select, which rebuilds the
 * card. The panel owns the map controller, so the map must be destroyed before it.
 */
#include "screens/deliveries/delivery_overview_tab.h"

#include "screen_models/deliveries/delivery_loading_data.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "services/google_maps_launcher.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_box.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "screens/deliveries/delivery_overview_metrics.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/line_icons.h"
#include "screens/deliveries/rider_map_details_card.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_divider.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

namespace {

namespace rows = delivery::rows;
namespace overview = delivery::overview;

// One rider of the pin strip; a click picks the rider.
class OverviewMapPin : public KitPanel
{
public:
    OverviewMapPin(const bj::object &row, std::function<void()> onTap)
        : KitPanel(12), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("live-map-pin-") + rows::riderKey(row));
        setCursor(Qt::PointingHandCursor);
        // The name is cut to 160 so that the pin fits this limit: margins 10 and 12, icon 20,
        // spacing 8 and text 160 make 210.
        setMaximumWidth(210);
        const QString status = rows::riderStatus(row);
        const QColor tone = QColor::fromRgba(rows::statusColor(status));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 6, 12, 6);
        layout->setSpacing(8);
        auto *icon = new QLabel;
        icon->setPixmap(LineIcons::icon(LineIcon::scooter, tone, 20).pixmap(20, 20));
        layout->addWidget(icon);
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        auto *name = kitText(rows::riderName(row), 12, 800, AppColors::of(AppColors::textDark));
        name->setObjectName(QStringLiteral("live-map-pin-name"));
        const QString line = rows::pretty(status) + QStringLiteral(" · ") + QString::number(rows::activeDeliveries(row))
            + QStringLiteral(" assigned");
        auto *detail = kitText(line, 11, 600, AppColors::of(AppColors::textMuted));
        detail->setObjectName(QStringLiteral("live-map-pin-status"));
        name->setText(name->fontMetrics().elidedText(name->text(), Qt::ElideRight, 160));
        column->addWidget(name);
        column->addWidget(detail);
        layout->addLayout(column);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left release still inside the pin counts, so dragging off it cancels the click.
        // The callback may be empty, as it is for the pins of the loading skeleton.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Makes one square button of the map controls. The text serves as both tooltip and accessible
// name, since the button shows only an icon, and an empty action makes a click do nothing.
QToolButton *overviewMapControlButton(const QIcon &icon, const QString &text, const QString &name,
                                      std::function<void()> action)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

QIcon overviewMinusIcon()
{
    return paintedIcon(20, [](QPainter &painter, const QRectF &box) {
        painter.setPen(QPen(AppColors::of(AppColors::textBody), 2.2, Qt::SolidLine, Qt::RoundCap));
        const double y = box.center().y();
        // The inset of 0.22 on each side leaves a line of 11.2 in a box 20 wide, before the round
        // caps.
        painter.drawLine(QPointF(box.left() + box.width() * 0.22, y), QPointF(box.right() - box.width() * 0.22, y));
    });
}

// Zoom in, zoom out and fit, one above the other.
QWidget *overviewMapControls(DesktopInteractiveMapController *controller)
{
    auto *frame = new KitPanel(10);
    frame->setObjectName(QStringLiteral("live-map-controls"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    const QColor ink = AppColors::of(AppColors::textBody);
    column->addWidget(overviewMapControlButton(LineIcons::icon(LineIcon::add, ink, 20), QStringLiteral("Zoom in"),
                                               QStringLiteral("live-map-zoom-in"), [controller] {
                                                   // The controller is null when the loading skeleton
                                                   // borrows these controls, so each action checks it
                                                   // before use.
                                                   if (controller)
                                                       controller->zoomIn();
                                               }));
    column->addWidget(kitDivider());
    column->addWidget(overviewMapControlButton(overviewMinusIcon(), QStringLiteral("Zoom out"),
                                               QStringLiteral("live-map-zoom-out"), [controller] {
                                                   if (controller)
                                                       controller->zoomOut();
                                               }));
    column->addWidget(kitDivider());
    column->addWidget(overviewMapControlButton(LineIcons::icon(LineIcon::myLocation, ink, 20),
                                               QStringLiteral("Fit riders"), QStringLiteral("live-map-fit"),
                                               [controller] {
                                                   if (controller)
                                                       controller->fit();
                                               }));
    return frame;
}

QWidget *overviewLegendDot(const QString &label, QRgb color)
{
    auto *item = new QWidget;
    auto *row = kitRowLayout(item, 6);
    auto *dot = new QLabel;
    dot->setFixedSize(9, 9);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(QColor::fromRgba(color).name()));
    row->addWidget(dot);
    row->addWidget(kitText(label, 12, 700, AppColors::of(AppColors::textSecondary)));
    return item;
}

std::optional<overview::BranchPin> overviewBranchPin(const std::optional<Branch> &branch)
{
    if (!branch)
        return std::nullopt;
    return overview::BranchPin{branch->id(), branch->name(), branch->latitude(), branch->longitude()};
}

} // namespace

// Creates the layers once: the map, the pin strip, the note for no locations and the controls. No
// layout holds them, because they overlap; placeLayers sets their geometry and stacking, and
// setInputs fills them.
DesktopLiveMap::DesktopLiveMap(DesktopInteractiveMapController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("live-rider-map"));
    m_map = new DesktopInteractiveMap(this);
    m_map->setController(controller);
    m_strip = new QScrollArea(this);
    auto *strip = static_cast<QScrollArea *>(m_strip);
    strip->setObjectName(QStringLiteral("live-map-pin-strip"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row keeps its own width, so a long row of pins scrolls sideways instead of being
    // squeezed. The price is that setInputs must resize the row itself after changing the pins.
    strip->setWidgetResizable(false);
    strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    strip->viewport()->setAutoFillBackground(false);
    m_stripRow = new QWidget;
    m_stripRow->setAttribute(Qt::WA_TranslucentBackground);
    kitRowLayout(m_stripRow, 8);
    strip->setWidget(m_stripRow);
    auto *empty = new KitPanel(10);
    // A child of the map, not a window of its own when it shows.
    empty->setParent(this);
    empty->setObjectName(QStringLiteral("live-map-empty"));
    empty->setMaximumWidth(260);
    auto *emptyRow = new QHBoxLayout(empty);
    emptyRow->setContentsMargins(12, 8, 14, 8);
    auto *pin = new QLabel;
    kitAccentPixmap(pin, LineIcon::locationPin, 18);
    emptyRow->addWidget(pin);
    emptyRow->addWidget(kitText(noLocationText, 13, 700, AppColors::of(AppColors::textSecondary)));
    m_empty = empty;
    m_controls = overviewMapControls(controller);
    m_controls->setParent(this);
}

// Hands the map a full new set of inputs and makes the pins again from the same located rows, so
// markers and strip show the same data. It can be called repeatedly; the layers themselves are
// kept.
void DesktopLiveMap::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    const bool compact = m_inputs.compact;
    const std::optional<GeoPoint> branch = overview::branchLatLng(m_inputs.branch);
    DesktopInteractiveMapInputs map;
    map.center = overview::mapCentre(m_inputs.locatedRows, branch);
    map.zoom = overview::mapZoom(!m_inputs.locatedRows.isEmpty());
    map.markers = overview::mapMarkers(m_inputs.locatedRows, m_inputs.branch, compact, m_inputs.select);
    map.fit = overview::mapFits(map.markers);
    map.routeColor = AppColors::warningAmber;
    map.keepCamera = false;
    // The map's own controls stay off because this widget lays its own set over the map.
    map.showControls = false;
    map.onBackgroundTap = m_inputs.onBackgroundTap;
    m_map->setInputs(std::move(map));

    // Deleting the pins at once also takes them out of the row layout. This must not run from
    // inside a pin's click; the panel's select rebuilds only the card, so the clicked pin lives
    // on.
    qDeleteAll(m_pins);
    m_pins.clear();
    auto *row = static_cast<QHBoxLayout *>(m_stripRow->layout());
    for (const bj::object &located : overview::pinStrip(m_inputs.locatedRows)) {
        // The pin keeps copies of the callback and the row, so its click does not depend on
        // m_inputs, which a later call replaces.
        const auto select = m_inputs.select;
        auto *pin = new OverviewMapPin(located, [select, located] {
            if (select)
                select(located);
        });
        row->addWidget(pin);
        m_pins.append(pin);
    }
    // Needed because the scroll area does not resize the row; without it the row would keep the
    // width of the earlier pins.
    m_stripRow->adjustSize();
    m_strip->setVisible(!m_pins.isEmpty());
    // The note follows the riders' pins alone, so it can show even when the map has a branch
    // marker.
    m_empty->setVisible(m_pins.isEmpty());
    placeLayers();
}

void DesktopLiveMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

// Lays the layers over each other by hand. It runs on each resize and after setInputs, since the
// strip's height depends on its pins and the insets on the compact flag.
void DesktopLiveMap::placeLayers()
{
    const bool compact = m_inputs.compact;
    m_map->setGeometry(rect());
    const int inset = compact ? 8 : 10;
    // Room kept free for the controls. Buttons of 36 with a margin of 1 on each side are 38 wide;
    // with an inset of 10 and a gap of 10 to the strip that makes 58, and with 8 and 8 it makes
    // 54. A map 600 wide then has a strip of 600 - 10 - 58 = 532.
    const int right = compact ? 54 : 58;
    const int stripHeight = m_stripRow->sizeHint().height() + 4;
    m_strip->setGeometry(inset, inset, std::max(0, width() - inset - right), stripHeight);
    const QSize empty = m_empty->sizeHint().boundedTo(QSize(260, 100));
    m_empty->setGeometry((width() - empty.width()) / 2, (height() - empty.height()) / 2, empty.width(),
                         empty.height());
    const QSize controls = m_controls->sizeHint();
    m_controls->setGeometry(width() - inset - controls.width(), inset, controls.width(), controls.height());
    // The map fills the whole area, so the other layers are raised above it, the controls last so
    // that nothing covers them.
    m_strip->raise();
    m_empty->raise();
    m_controls->raise();
}

LiveRiderMapPanel::LiveRiderMapPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("live-rider-map-panel"));
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto *card = new KitPanel(16);
    frame->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 12);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *tile = new QLabel;
    tile->setFixedSize(34, 34);
    tile->setAlignment(Qt::AlignCenter);
    // The accent colour can change while the app runs, so the tint is worked out again on each
    // change. HexArgb keeps the alpha in the style sheet; a plain colour name would drop it and
    // paint the tile solid.
    kitFollowAppearance(tile, [tile] {
        QColor tint = AppColors::accent();
        tint.setAlphaF(0.12);
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tint.name(QColor::HexArgb)));
    });
    kitAccentPixmap(tile, LineIcon::locationPin, 20);
    header->addWidget(tile);
    header->addWidget(kitText(QStringLiteral("Live rider map"), 16, 900, AppColors::of(AppColors::textDark)), 1);
    column->addLayout(header);
    m_area = new QWidget;
    m_area->setObjectName(QStringLiteral("live-map-area"));
    // The area has no layout of its own; its resizes reach eventFilter, which fits the map and the
    // card to it.
    m_area->installEventFilter(this);
    column->addWidget(m_area, 1);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(16);
    legend->addStretch(1);
    legend->addWidget(overviewLegendDot(QStringLiteral("Available"), rows::statusColor(QStringLiteral("AVAILABLE"))));
    legend->addWidget(
        overviewLegendDot(QStringLiteral("On Delivery"), rows::statusColor(QStringLiteral("ON_DELIVERY"))));
    legend->addWidget(overviewLegendDot(QStringLiteral("Break"), rows::statusColor(QStringLiteral("ON_BREAK"))));
    legend->addWidget(overviewLegendDot(QStringLiteral("Offline"), AppColors::textSubtle));
    legend->addStretch(1);
    column->addLayout(legend);
}

LiveRiderMapPanel::~LiveRiderMapPanel()
{
    // The map detaches from the controller when it goes, so it must go before the controller.
    delete m_skeleton;
}

// The order matters: a map made by rebuildArea is stacked above an existing card, so the card is
// made again and raised after it. The presses are watched last because the pins are new after each
// call.
void LiveRiderMapPanel::setInputs(LiveRiderMapInputs inputs)
{
    m_inputs = std::move(inputs);
    rebuildArea();
    rebuildCard();
    watchPresses(this);
}

void LiveRiderMapPanel::rebuildArea()
{
    // The area's content is replaced only when the loading state or the compact flag changes.
    // Other updates keep the live map and just give it new inputs below.
    if (m_builtLoading != m_inputs.loading || m_builtCompact != m_inputs.compact) {
        m_builtLoading = m_inputs.loading;
        m_builtCompact = m_inputs.compact;
        // m_skeleton holds whatever fills the area, the loading skeleton or the scroll boundary
        // around the live map. Deleting it takes the live map along, so m_liveMap must be cleared
        // too.
        delete m_skeleton;
        m_skeleton = nullptr;
        m_liveMap = nullptr;
        if (m_inputs.loading) {
            auto *strip = new QWidget;
            auto *row = kitRowLayout(strip, 8);
            for (int i = 0; i < 2; ++i) {
                // Sample riders with an empty callback, so a click on them picks nobody.
                row->addWidget(new OverviewMapPin(DeliveryLoadingData::rider(), {}));
            }
            row->addStretch(1);
            m_skeleton = new DeliveryMapSkeleton(strip, overviewMapControls(nullptr), m_area);
            m_skeleton->setObjectName(QStringLiteral("live-map-skeleton"));
        } else {
            m_liveMap = new DesktopLiveMap(&m_controller);
            auto *boundary = new DesktopMapScrollBoundary(m_liveMap, m_area);
            boundary->setBoundaryEnabled(true);
            m_skeleton = boundary;
        }
        // Set by hand here because the next resize of the area may not come for a long time.
        m_skeleton->setGeometry(m_area->rect());
        m_skeleton->show();
    }
    if (m_liveMap) {
        // The callbacks hold a guarded pointer, so one that is called after the panel is gone does
        // nothing.
        QPointer<LiveRiderMapPanel> self(this);
        DesktopLiveMap::Inputs map;
        map.locatedRows = overview::located(m_inputs.rows);
        map.branch = m_inputs.branch;
        map.compact = m_inputs.compact;
        map.select = [self](const bj::object &row) {
            if (self)
                self->select(row);
        };
        map.onBackgroundTap = [self] {
            if (self)
                self->closeRiderDetails();
        };
        m_liveMap->setInputs(std::move(map));
    }
}

// Looks the picked key up among the riders that have a location now. A picked rider who loses the
// location gets no card, but the key is kept, so the card comes back when a later update locates
// the rider again.
std::optional<bj::object> LiveRiderMapPanel::selectedRider() const
{
    if (!m_selectedKey)
        return std::nullopt;
    for (const bj::object &row : overview::located(m_inputs.rows)) {
        if (rows::riderKey(row) == *m_selectedKey)
            return row;
    }
    return std::nullopt;
}

void LiveRiderMapPanel::select(const bj::object &row)
{
    // Only the key is stored, not the row, so each rebuild shows the rider's latest data.
    m_selectedKey = rows::riderKey(row);
    rebuildCard();
}

void LiveRiderMapPanel::closeRiderDetails()
{
    // With nothing picked there is nothing to rebuild, which makes repeated calls from background
    // taps and presses cheap.
    if (!m_selectedKey)
        return;
    m_selectedKey.reset();
    rebuildCard();
}

// Replaces the card with one for the rider picked now, or leaves none. It serves setInputs, select
// and closeRiderDetails alike, so the card cannot keep showing a rider who is no longer picked.
void LiveRiderMapPanel::rebuildCard()
{
    if (m_card) {
        m_card->hide();
        // Deleted later and not at once, because the card's own close callback leads here and the
        // card may still be handling that click. Hiding it first makes it vanish immediately.
        m_card->deleteLater();
        m_card = nullptr;
    }
    const std::optional<bj::object> row = selectedRider();
    // While loading, the selection is kept but no card shows over the skeleton.
    if (!row || m_inputs.loading)
        return;
    QPointer<LiveRiderMapPanel> self(this);
    const QString status = rows::riderStatus(*row);
    RiderMapDetails details;
    details.riderName = rows::riderName(*row);
    details.statusLabel = rows::pretty(status);
    details.statusColor = QColor::fromRgba(rows::statusColor(status));
    details.activeDeliveries = rows::activeDeliveries(*row);
    details.completedDeliveries = overview::completedDeliveries(*row);
    details.distanceText = overview::distanceKm(*row) + QStringLiteral(" km");
    if (const std::optional<GeoPoint> position = rows::latLng(*row)) {
        const GeoPoint at = *position;
        // The position is copied into the callback, since the row it came from is local to this
        // method.
        details.onOpenMap = [self, at] {
            if (self)
                runDetached(self->openLocation(at), "deliveries: open rider location");
        };
    }
    const DeliveryRiderRouteAction route = m_inputs.route;
    const bj::object routeRow = *row;
    // The action and the row are captured by value and the panel is not, so the route can start
    // without touching the panel. An empty action is skipped.
    details.onRoute = [route, routeRow] {
        if (route)
            runDetached(route(routeRow), "deliveries: rider route");
    };
    details.onClose = [self] {
        if (self)
            self->closeRiderDetails();
    };
    m_card = new RiderMapDetailsCard(std::move(details), m_area);
    placeCard();
    m_card->show();
    m_card->raise();
}

// Puts the card at the bottom left of the area, 12 from the left, 32 above the bottom and at most
// 440 wide. In an area of 500 by 400 a card 180 high gets width 440 and top 400 - 32 - 180 = 188;
// an area 300 wide gives it 276.
void LiveRiderMapPanel::placeCard()
{
    if (!m_card)
        return;
    const QRect area = m_area->rect();
    const int width = std::min(440, std::max(0, area.width() - 24));
    // Keeps 12 free above the card and 32 below. A taller card is cut to this room, and an area
    // too small for both gives 0, not a negative height.
    const int room = std::max(0, area.height() - 12 - 32);
    // A card without a height for its width reports a value of 0 or less, and its size hint is
    // used instead.
    const int height = std::min(room, m_card->heightForWidth(width) > 0 ? m_card->heightForWidth(width) : m_card->sizeHint().height());
    m_card->setGeometry(12, area.height() - 32 - height, width, height);
}

// Opens the position in Google Maps and reports a failure as a snack bar. The position is taken by
// value so that it stays valid across the wait.
QCoro::Task<void> LiveRiderMapPanel::openLocation(GeoPoint position)
{
    QPointer<LiveRiderMapPanel> self(this);
    const bool opened = co_await GoogleMapsLauncher::openLocation(position.latitude(), position.longitude());
    // The panel may be gone after the wait, so self is tested before its members are read. A
    // failure is also left unreported once the card has been closed.
    if (!self || opened || !self->m_card)
        co_return;
    AppFeedback::showSnackBar(self, openMapFailure);
}

// Puts this panel's filter on the root and its descendants, leaving out the card and what is
// inside it. Calling it again is harmless: Qt moves a filter that is already installed and does
// not add it twice.
void LiveRiderMapPanel::watchPresses(QWidget *root)
{
    root->installEventFilter(this);
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (m_card && (child == m_card || m_card->isAncestorOf(child)))
            continue;
        child->installEventFilter(this);
    }
}

bool LiveRiderMapPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The area already has its new size when this event arrives, so its rect can be used directly.
    if (watched == m_area && event->type() == QEvent::Resize) {
        if (m_skeleton)
            m_skeleton->setGeometry(m_area->rect());
        placeCard();
    }
    // A press anywhere in the panel outside the card (buttons and pins excepted) closes it.
    if (event->type() == QEvent::MouseButtonPress && m_card) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != m_card && !m_card->isAncestorOf(widget) && !qobject_cast<QAbstractButton *>(widget)
            && widget->objectName() != QLatin1String("live-map-pin")) {
            // This clears m_card, so the same press does nothing more if it travels on to a
            // watched parent.
            closeRiderDetails();
        }
    }
    // The event is passed on and not consumed, so the pressed widget still gets its press.
    return QWidget::eventFilter(watched, event);
}

void LiveRiderMapPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

DeliveryOverviewTab::DeliveryOverviewTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("delivery-overview-tab"));
    auto *column = kitColumnLayout(this, 12);
    m_metrics = new DeliveryOverviewMetrics({});
    column->addWidget(m_metrics);
    m_panel = new LiveRiderMapPanel;
    column->addWidget(m_panel);
}

// Takes new inputs and updates both parts. A missing snapshot means loading: the panel then gets
// no rows, branch or route, only the loading and compact flags.
void DeliveryOverviewTab::setInputs(DeliveryOverviewInputs inputs)
{
    m_inputs = std::move(inputs);
    static_cast<QVBoxLayout *>(layout())->setSpacing(m_inputs.compact ? 10 : 12);
    LiveRiderMapInputs panel;
    panel.compact = m_inputs.compact;
    if (m_inputs.snapshot) {
        // The merged rows feed the figures and the map alike, so the two agree on the riders.
        m_rows = overview::riderRows(*m_inputs.snapshot, m_inputs.liveRows);
        m_metrics->setFigures(overview::figures(m_rows, m_inputs.snapshot->pendingCodMinor()));
        panel.rows = m_rows;
        panel.branch = overviewBranchPin(m_inputs.branch);
        panel.route = m_inputs.route;
    } else {
        m_rows.clear();
        // Fixed sample figures fill the tiles until a snapshot arrives, in the order riders, live,
        // available, on delivery and pending cash.
        m_metrics->setFigures({24, 12, 8, 6, QStringLiteral("PKR 12,345")});
        panel.loading = true;
    }
    m_panel->setInputs(std::move(panel));
    fitPanelHeight();
}

// Fixes the map panel's height from the room in the nearest scroll area above the tab. Without
// such an area the minimum for the layout and text scale is used.
void DeliveryOverviewTab::fitPanelHeight()
{
    const double scale = AppTypography::textScaleFactor();
    double height = overview::mapPanelMinimum(m_inputs.compact, scale);
    QWidget *up = parentWidget();
    QScrollArea *scroll = nullptr;
    while (up && !scroll) {
        scroll = qobject_cast<QScrollArea *>(up);
        up = up->parentWidget();
    }
    // The panel must lie inside the scrolled widget, because mapTo accepts only an ancestor as its
    // target.
    if (scroll && scroll->widget() && scroll->widget()->isAncestorOf(m_panel)) {
        // The panel's top within the scrolled content, that is the space taken by what stands
        // above it, whatever the scroll position.
        const int before = m_panel->mapTo(scroll->widget(), QPoint(0, 0)).y();
        height = overview::mapPanelHeight(m_inputs.compact, scale, scroll->viewport()->height(), before,
                                          m_inputs.bottomPadding);
    }
    // Set only when the height really changes. A new fixed height can resize this tab, whose
    // resizeEvent calls this method again, and the check ends that cycle.
    if (m_panel->height() != int(height) || m_panel->minimumHeight() != int(height))
        m_panel->setFixedHeight(int(height));
}

void DeliveryOverviewTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPanelHeight();
}

void DeliveryOverviewTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Fitted again here because the tab may have been given its inputs before it was placed in a
    // scroll area or the viewport had its size.
    fitPanelHeight();
}
