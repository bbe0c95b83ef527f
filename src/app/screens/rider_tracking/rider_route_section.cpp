/*
 * Shows one rider's recorded route for a period as a framed card: a header with point counts, a
 * map area, a legend and a status line about orders. New data enters through setInputs, which
 * picks the map layer, hands the points to the reveal and then refreshes the parts from m_inputs.
 * The reveal decides how many points are visible; when it signals a change, the header and the map
 * are updated again. The map reports its readiness back to the reveal, which closes the loop.
 * While loading, a skeleton stands in for the map, so pushes to the map are skipped.
 */
#include "screens/rider_tracking/rider_route_section.h"

#include "screen_models/rider_tracking/rider_route_desktop_map.h"
#include "screen_models/rider_tracking/rider_route_geometry.h"
#include "screens/rider_tracking/rider_panel_frame.h"
#include "services/admin_appearance_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/desktop_interactive_map.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Read from the settings at each call and not kept, so a changed accent reaches the map with the
// next push and the legend with its next rebuild.
QColor routeSectionAccent()
{
    return AdminAppearanceService::instance().settings().accentColor();
}

// The map's layers all fill it; its corners are cut round.
class RouteSectionMapStack : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Sizes the direct child widgets that exist at this moment. A layer added later gets nothing
    // from here until the next resize, which is why rebuildMapLayer sets the geometry of a new
    // layer itself.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        for (QObject *object : children()) {
            if (auto *layer = qobject_cast<QWidget *>(object))
                layer->setGeometry(rect());
        }
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 16, 16);
        // A mask also clips child widgets, so the map, the skeleton and the veil all get the round
        // corners without knowing about them. It is fixed in widget coordinates and has to be
        // built again for each new size.
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
};

// The veil over an empty period's map: the placeholder grey at 92 % with the centred message.
class RouteSectionVeil : public QWidget
{
public:
    explicit RouteSectionVeil(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("route-empty-veil"));
        auto *column = new QVBoxLayout(this);
        auto *text = new QLabel(RiderRouteSection::emptyText, this);
        text->setObjectName(QStringLiteral("route-empty-text"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary)));
        AppTypography::apply(text, 14, 700);
        column->addWidget(text, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor veil(AppColors::placeholderFill);
        veil.setAlphaF(0.92);
        painter.fillRect(rect(), veil);
    }
};

QIcon routeSectionMinusIcon()
{
    return paintedIcon(20, [](QPainter &painter, const QRectF &box) {
        painter.setPen(QPen(AppColors::of(AppColors::textBody), 2.2, Qt::SolidLine, Qt::RoundCap));
        const double y = box.center().y();
        // The line is inset by 22 % at both ends: in a box 20 wide it runs from 4.4 to 15.6, and
        // the round caps add half the pen width, 1.1, on either side.
        painter.drawLine(QPointF(box.left() + box.width() * 0.22, y), QPointF(box.right() - box.width() * 0.22, y));
    });
}

// A 42 × 42 white control of the loading map; it does nothing.
QToolButton *routeSectionMapButton(const QIcon &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(42, 42);
    button->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid %1; border-radius: 10px; }").arg(AppColors::css(AppColors::borderLight)));
    return button;
}

// The tips name real map actions, but no button here is connected to anything. The widget is
// returned without a parent; rebuildMapLayer passes it straight to the skeleton's constructor.
QWidget *routeSectionSkeletonControls()
{
    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("route-map-controls"));
    auto *column = kitColumnLayout(controls, 6);
    column->addWidget(routeSectionMapButton(LineIcons::icon(LineIcon::add, AppColors::of(AppColors::textBody), 20),
                                            QStringLiteral("Zoom in"), controls));
    column->addWidget(routeSectionMapButton(routeSectionMinusIcon(), QStringLiteral("Zoom out"), controls));
    column->addWidget(routeSectionMapButton(LineIcons::icon(LineIcon::myLocation, AppColors::of(AppColors::textBody), 20),
                                            QStringLiteral("Fit route"), controls));
    return controls;
}

// A swatch of the legend: a round dot or a flat bar.
class RouteLegendSwatch : public QWidget
{
public:
    RouteLegendSwatch(QSize size, QColor color, bool round, QWidget *parent = nullptr)
        : QWidget(parent), m_color(color), m_round(round)
    {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // The flag picks the shape and the fixed size gives the rest: 8 by 8 with the flag set is
        // a dot, 18 by 3 without it is a bar whose corner radius of 1.5 is half its height, so its
        // ends are round.
        if (m_round)
            painter.drawEllipse(QRectF(rect()));
        else
            painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }

private:
    QColor m_color;
    bool m_round;
};

// Swatch and label both become children of the returned item, so deleting a legend row in
// rebuildLegend deletes them as well. The swatch may be any widget; the legend also passes line
// icons.
QWidget *routeLegendItem(QWidget *swatch, const QString &text, QColor textColor)
{
    auto *item = new QWidget;
    auto *row = kitRowLayout(item, 6);
    swatch->setParent(item);
    row->addWidget(swatch, 0, Qt::AlignVCenter);
    auto *label = new QLabel(text, item);
    label->setTextFormat(Qt::PlainText);
    // QColor::name() gives #rrggbb without alpha, so a translucent text colour would come out
    // opaque here.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(textColor.name()));
    AppTypography::apply(label, 12, 600);
    row->addWidget(label);
    return item;
}

// One order of the legend, in its trip's colour on a light wash of it.
class RouteOrderChip : public QWidget
{
public:
    RouteOrderChip(const QString &text, QRgb color, QWidget *parent = nullptr)
        : QWidget(parent), m_color(color)
    {
        setObjectName(QStringLiteral("route-order-chip"));
        setMaximumWidth(220);
        setToolTip(text + QStringLiteral(" · dispatch → delivery → return"));
        setAccessibleName(text);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 10, 4);
        row->setSpacing(6);
        row->addWidget(new RouteLegendSwatch(QSize(18, 3), QColor(color), false, this), 0, Qt::AlignVCenter);
        m_label = new QLabel(this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(color).name()));
        AppTypography::apply(m_label, 12, 700);
        // The full text is kept apart from the label, whose own text may be cut. Eliding starts
        // from this copy, so a chip that grows wider can show more again.
        m_text = text;
        row->addWidget(m_label, 1);
        m_label->setText(text);
    }

    QSize sizeHint() const override
    {
        QSize hint = QWidget::sizeHint();
        // The cap matches the maximum width set in the constructor. At 220 wide, the margins (8 +
        // 10), the swatch (18) and the spacing (6) leave at most 178 for the label.
        hint.setWidth(std::min(hint.width(), 220));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int room = std::max(0, m_label->width());
        const QString shown = m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, room);
        // Setting a label's text asks for a new layout pass, so an unchanged result is not set
        // again.
        if (shown != m_label->text())
            m_label->setText(shown);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Building a QColor from a QRgb ignores its alpha, so the wash starts opaque in the trip's
        // colour and then gets its 8 %.
        QColor wash(m_color);
        wash.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), 999, 999);
    }

private:
    QRgb m_color;
    QString m_text;
    QLabel *m_label = nullptr;
};

} // namespace

// Gives one chip per order, however many trips the order has. The keys list holds the order of
// first appearance, which the hash alone would lose.
QList<QPair<QString, QRgb>> RiderRouteSection::orderChips(const RiderOrderRoutePlan &plan)
{
    QStringList keys;
    QHash<QString, const RiderOrderTrip *> byKey;
    for (const RiderOrderTrip &trip : plan.trips()) {
        const RiderTimelineEntry &dispatch = trip.dispatchEvent;
        // The order id identifies the order; without one the assignment id is used, then the
        // event's own id. Trips that have neither of the first two are therefore told apart by
        // their dispatch events.
        const QString key = dispatch.orderId.value_or(dispatch.assignmentId.value_or(dispatch.id));
        if (!byKey.contains(key))
            keys.append(key);
        // The insert replaces an earlier trip with the same key, so the last one supplies number
        // and colour while the chip keeps its first position. Trips for orders A, B, A give two
        // chips, A then B, with A in the colour of the third trip.
        byKey.insert(key, &trip);
    }
    QList<QPair<QString, QRgb>> chips;
    for (const QString &key : keys) {
        const RiderOrderTrip *trip = byKey.value(key);
        const RiderTimelineEntry &dispatch = trip->dispatchEvent;
        // The same fallbacks as for the key, with the readable number tried first. An order
        // without a number is labelled with its id.
        const QString number = dispatch.orderNumber.value_or(
            dispatch.orderId.value_or(dispatch.assignmentId.value_or(dispatch.id)));
        chips.append({QStringLiteral("Order #") + number, trip->color()});
    }
    return chips;
}

RiderRouteSection::RiderRouteSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rider-route-section"));
    // With a vertical policy of Maximum the size hint is the upper limit, so spare height in the
    // host's layout does not stretch the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_reveal = new RiderRouteReveal(this);
    // The handler uses labels that are created further down. That works because the reveal is
    // first given inputs by the setInputs call at the end of the constructor, when they all exist.
    connect(m_reveal, &RiderRouteReveal::changed, this, [this] {
        refreshHeader();
        pushMap();
    });

    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new LineIconView(LineIcon::dispatch, AppColors::of(AppColors::textBody), 20, content));
    m_headerCount = new QLabel(content);
    m_headerCount->setObjectName(QStringLiteral("route-point-count"));
    m_headerCount->setTextFormat(Qt::PlainText);
    m_headerCount->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textDark)));
    AppTypography::apply(m_headerCount, 14, 700);
    header->addWidget(m_headerCount);
    m_progress = new QLabel(content);
    m_progress->setObjectName(QStringLiteral("route-playback-progress"));
    m_progress->setTextFormat(Qt::PlainText);
    m_progress->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted)));
    AppTypography::apply(m_progress, 13, 600);
    header->addWidget(m_progress);
    header->addStretch(1);
    column->addLayout(header);

    m_mapStack = new RouteSectionMapStack;
    m_mapStack->setObjectName(QStringLiteral("route-map-area"));
    m_boundary = new DesktopMapScrollBoundary(m_mapStack, content);
    m_boundary->setBoundaryEnabled(true);
    column->addWidget(m_boundary);
    m_veil = new RouteSectionVeil(m_mapStack);
    m_veil->hide();

    m_legend = new QWidget(content);
    m_legend->setObjectName(QStringLiteral("route-legend"));
    m_legend->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // rebuildLegend casts this layout to QVBoxLayout without a check, so the legend has to keep a
    // layout of that type.
    new QVBoxLayout(m_legend);
    m_legend->layout()->setContentsMargins(0, 0, 0, 0);
    m_legend->layout()->setSpacing(8);
    column->addWidget(m_legend);

    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("route-orders-status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted)));
    AppTypography::apply(m_status, 12, 600);
    column->addWidget(m_status);

    m_frame = new RiderPanelFrame(content, 12, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    // The first inputs decide the map layer.
    RiderRouteSectionInputs first;
    // Starting in the loading state builds the skeleton, so the card has a layer before the host
    // sends data. This call must stay last, since setInputs touches the frame, boundary, veil,
    // legend and labels.
    first.loading = true;
    setInputs(first);
}

RiderRouteSection::~RiderRouteSection()
{
    // The reveal is a child object and is deleted by the base class destructor, after m_inputs and
    // the other members are gone. Closing it here happens while its change handler could still use
    // them.
    m_reveal->close();
}

void RiderRouteSection::setInputs(RiderRouteSectionInputs inputs)
{
    // Compared before m_inputs is overwritten. The layer is replaced on the first call and when
    // loading flips; otherwise the same map widget stays and just receives new inputs.
    const bool layerChanges = !m_built || inputs.loading != m_inputs.loading;
    m_inputs = std::move(inputs);
    // Worked out once per set of inputs and stored, because pushMap runs again at every change of
    // the reveal and would otherwise repeat it.
    m_captureTimes = riderRouteCaptureTimes(m_inputs.orderedRoute);
    m_built = true;
    m_frame->setInset(m_inputs.compact ? 10 : 12);
    m_boundary->setFixedHeight(mapHeight(m_inputs.compact));
    // This comes before the reveal gets its inputs: a change signalled from there calls pushMap,
    // which must find the layer that belongs to the new loading state and not the old one.
    if (layerChanges)
        rebuildMapLayer();
    // The reveal restarts on new points and pushes its own steps; inputs that leave the points
    // alone (the plan arriving) are pushed here, and the map drops a push that changes nothing.
    m_reveal->setInputs(m_inputs.points, m_inputs.loading);
    pushMap();
    refreshHeader();
    refreshVeil();
    rebuildLegend();
    refreshStatus();
}

void RiderRouteSection::rebuildMapLayer()
{
    // Neither pointer is reset by hand after the delete, yet both are tested again below and in
    // pushMap. This relies on them being guarded pointers that turn null when their widget is
    // destroyed.
    if (m_map)
        delete m_map.data();
    if (m_skeleton)
        delete m_skeleton.data();
    if (m_inputs.loading) {
        auto *skeleton = new DeliveryMapSkeleton(nullptr, routeSectionSkeletonControls(), m_mapStack);
        skeleton->setObjectName(QStringLiteral("route-map-skeleton"));
        m_skeleton = skeleton;
    } else {
        auto *map = new DesktopInteractiveMap(m_mapStack);
        map->setObjectName(QStringLiteral("route-map"));
        m_map = map;
    }
    QWidget *layer = m_map ? static_cast<QWidget *>(m_map.data()) : m_skeleton.data();
    // The stack sizes its layers only when it is resized, and a child added to a visible parent
    // stays hidden until shown, so both are done by hand. The new layer also lands on top of its
    // siblings, hence the raise of the veil.
    layer->setGeometry(m_mapStack->rect());
    layer->show();
    m_veil->raise();
}

void RiderRouteSection::pushMap()
{
    // During loading there is no map, so changes of the reveal end here and update just the
    // header.
    if (!m_map)
        return;
    RiderRouteMapRequest request;
    request.points = m_inputs.points;
    request.segmentStarts = m_inputs.segmentStarts;
    request.visibleCount = m_reveal->visibleCount();
    request.orderedRoute = m_inputs.orderedRoute;
    // The request borrows the plan by address instead of copying it, so m_inputs must not change
    // while the request is in use.
    request.plan = &m_inputs.plan;
    request.captureTimes = m_captureTimes;
    request.accentColor = routeSectionAccent().rgba();
    DesktopInteractiveMapInputs mapInputs = riderRouteMapInputs(request);
    // The map keeps this callback and may call it at a later time, so it holds a guarded pointer
    // and does nothing once the section is gone.
    QPointer<RiderRouteSection> self(this);
    mapInputs.onReadyChanged = [self](bool ready) {
        if (self)
            self->m_reveal->handleReadyChanged(ready);
    };
    m_map->setInputs(std::move(mapInputs));
}

void RiderRouteSection::refreshHeader()
{
    // Before the points arrive the host's row count stands in for the total. Loading with a count
    // of 120 shows "0 / 120"; later, 118 points with 40 revealed show "40 / 118". A total of zero
    // hides the progress but keeps the count label.
    const int total = m_inputs.loading ? m_inputs.routeRowCount : int(m_inputs.points.size());
    m_headerCount->setText(QString::number(total) + QStringLiteral(" recorded location points"));
    m_progress->setVisible(total > 0);
    const int shown = m_inputs.loading ? 0 : m_reveal->visibleCount();
    m_progress->setText(QString::number(shown) + QStringLiteral(" / ") + QString::number(total));
    m_progress->setAccessibleName(QString::number(shown) + QStringLiteral(" of ") + QString::number(total)
                                  + QStringLiteral(" points drawn"));
}

void RiderRouteSection::refreshVeil()
{
    // A plan with events keeps the map uncovered even without any recorded point. The state of the
    // orders is not looked at, so with no points the veil shows while they load and goes when a
    // plan with events arrives.
    const bool empty = !m_inputs.loading && m_inputs.points.isEmpty() && m_inputs.plan.events().isEmpty();
    m_veil->setVisible(empty);
    if (empty)
        m_veil->raise();
}

void RiderRouteSection::rebuildLegend()
{
    auto *column = static_cast<QVBoxLayout *>(m_legend->layout());
    // takeAt hands over the layout item, and deleting an item does not delete its widget, so both
    // are deleted. It happens at once, so old rows never show beside the new ones.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *row = item->widget())
            delete row;
        delete item;
    }
    const RiderOrderRoutePlan &plan = m_inputs.plan;
    const bool hasPlan = !plan.isEmpty();
    const QColor grey(AppColors::textMuted);

    auto *first = new QWidget(m_legend);
    first->setObjectName(QStringLiteral("route-legend-kinds"));
    auto *firstFlow = new FlowLayout(16, 8, first);
    firstFlow->setRunAlignment(Qt::AlignHCenter);
    firstFlow->setCentresRuns(true);
    firstFlow->addWidget(routeLegendItem(new RouteLegendSwatch(QSize(8, 8), AppColors::of(AppColors::success), true), QStringLiteral("Start"), grey));
    firstFlow->addWidget(routeLegendItem(new RouteLegendSwatch(QSize(8, 8), AppColors::of(AppColors::danger), true), QStringLiteral("Latest"), grey));
    firstFlow->addWidget(routeLegendItem(new RouteLegendSwatch(QSize(8, 8), AppColors::of(AppColors::textDark), true),
                                         QStringLiteral("Recorded location"), grey));
    // The meaning of the plain path depends on the plan: without trips it is the whole route in
    // the accent colour, with trips it is what remains beside the coloured orders, in grey.
    firstFlow->addWidget(hasPlan ? routeLegendItem(new RouteLegendSwatch(QSize(18, 3), AppColors::of(AppColors::textSubtle), false),
                                                   QStringLiteral("Other recorded travel"), grey)
                                 : routeLegendItem(new RouteLegendSwatch(QSize(18, 3), routeSectionAccent(), false),
                                                   QStringLiteral("Recorded path"), grey));
    column->addWidget(first);
    if (!hasPlan)
        return;

    auto *second = new QWidget(m_legend);
    second->setObjectName(QStringLiteral("route-legend-orders"));
    auto *secondFlow = new FlowLayout(16, 8, second);
    secondFlow->setRunAlignment(Qt::AlignHCenter);
    secondFlow->setCentresRuns(true);
    // Lets the legend explain just those event kinds that occur. An event that is not a delivery
    // counts as a return, so a plan with deliveries alone gets no return entry.
    const auto anyEvent = [&plan](bool delivery) {
        return std::any_of(plan.events().begin(), plan.events().end(),
                           [delivery](const RiderOrderMapEvent &event) { return event.isDelivery() == delivery; });
    };
    if (anyEvent(true))
        secondFlow->addWidget(routeLegendItem(new LineIconView(LineIcon::user, grey, 14), QStringLiteral("Delivered to client"), grey));
    if (anyEvent(false))
        secondFlow->addWidget(routeLegendItem(new LineIconView(LineIcon::storefront, QColor(RiderOrderRoutePlan::returnColor), 14),
                                              QStringLiteral("Confirmed return"), grey));
    for (const auto &[text, color] : orderChips(plan))
        secondFlow->addWidget(new RouteOrderChip(text, color));
    column->addWidget(second);
}

void RiderRouteSection::refreshStatus()
{
    // Failure wins when both flags are set. With neither set the label still receives the loading
    // text, but it is hidden.
    m_status->setVisible(m_inputs.ordersLoading || m_inputs.ordersFailed);
    m_status->setText(m_inputs.ordersFailed ? ordersFailedText : ordersLoadingText);
}
