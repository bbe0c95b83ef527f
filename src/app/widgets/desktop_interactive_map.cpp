/*
 * Shows a web-based map as a pile of sibling layers: background, page, loading placeholder, error
 * panel and zoom controls. The widget holds no map state of its own; buttons and controllers call
 * the model, and the model's changed signal leads to refresh(), which picks the visible layers.
 * The model exists from construction, but the web host is made at the first show, so a map that is
 * not opened does not load the web engine. The host comes from a factory shared by all maps, or,
 * if none is set, from a library loaded at run time.
 */
#include "widgets/desktop_interactive_map.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"

#include "screen_models/maps/map_web_host.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/line_icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Kept inside a function so that it is constructed at first use, whatever order the program's
// other statics start in. It is empty until setHostFactory() fills it.
DesktopInteractiveMap::HostFactory &interactiveMapHostFactory()
{
    static DesktopInteractiveMap::HostFactory factory;
    return factory;
}

// Leaves 22 percent free on either side: in a box 20 wide the stroke runs from 4.4 to 15.6.
QIcon interactiveMapMinusIcon()
{
    return paintedIcon(20, [](QPainter &painter, const QRectF &box) {
        QPen pen(AppColors::of(AppColors::textBody), 2.2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const double y = box.center().y();
        painter.drawLine(QPointF(box.left() + box.width() * 0.22, y), QPointF(box.right() - box.width() * 0.22, y));
    });
}

QToolButton *interactiveMapButton(const QIcon &icon, const QString &tip, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    // The button shows an icon and no text, so the tip also serves as its name for assistive
    // technology.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A solid background under the page, seen while nothing else is shown.
class InteractiveMapBackground : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::of(MapTones::canvas));
    }
};

// The panel a failed map shows: the failure's own text never reaches the user.
class InteractiveMapErrorPanel : public QWidget
{
public:
    explicit InteractiveMapErrorPanel(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktop-map-error"));
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("#desktop-map-error { background: %1; }").arg(AppColors::css(MapTones::unavailableBackground)));
        auto *column = new QVBoxLayout(this);
        column->setAlignment(Qt::AlignCenter);
        column->setSpacing(12);
        auto *icon = new LineIconView(LineIcon::globe, AppColors::of(AppColors::textMuted), 40, this);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = new QLabel(QStringLiteral("Google Map is unavailable right now."), this);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textBody)));
        column->addWidget(text, 0, Qt::AlignHCenter);
        retry = new AppOutlinedButton(QStringLiteral("Retry"), this);
        retry->setObjectName(QStringLiteral("desktop-map-retry"));
        retry->setIcon(LineIcons::icon(LineIcon::refresh, AppColors::of(AppColors::textBody), 18));
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    // Public so that the map can connect it to its model; the panel itself knows nothing of
    // retrying.
    AppOutlinedButton *retry = nullptr;
};

} // namespace

// Like the other controller calls, this does nothing while no map is attached, and the request is
// not remembered for a later one.
void DesktopInteractiveMapController::zoomIn()
{
    if (m_map)
        m_map->m_model->zoomIn();
}

void DesktopInteractiveMapController::zoomOut()
{
    if (m_map)
        m_map->m_model->zoomOut();
}

void DesktopInteractiveMapController::fit()
{
    if (m_map)
        m_map->m_model->fit();
}

// Makes the layers without a layout, since they overlap; layoutLayers() sizes them. The controls
// and the error panel start hidden, so the placeholder is what shows until the model reports
// something else.
DesktopInteractiveMap::DesktopInteractiveMap(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktop-interactive-map"));
    setMinimumSize(120, 120);
    m_background = new InteractiveMapBackground(this);
    m_placeholder = new DeliveryMapSkeleton(nullptr, nullptr, this);
    m_placeholder->setObjectName(QStringLiteral("desktop-map-loading"));
    auto *errorPanel = new InteractiveMapErrorPanel(this);
    m_errorPanel = errorPanel;
    m_errorPanel->hide();

    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("desktop-map-controls"));
    m_controls->setAttribute(Qt::WA_StyledBackground, true);
    m_controls->setStyleSheet(QStringLiteral(
                                  "#desktop-map-controls { background: %1; border-radius: 10px; }")
                                  .arg(AppColors::css(MapTones::controlsFill)));
    auto *column = new QVBoxLayout(m_controls);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    auto *zoomIn = interactiveMapButton(LineIcons::icon(LineIcon::add, AppColors::of(AppColors::textBody), 20),
                                        QStringLiteral("Zoom in"), QStringLiteral("desktop-map-zoom-in"), m_controls);
    auto *zoomOut = interactiveMapButton(interactiveMapMinusIcon(), QStringLiteral("Zoom out"),
                                         QStringLiteral("desktop-map-zoom-out"), m_controls);
    auto *fit = interactiveMapButton(LineIcons::icon(LineIcon::myLocation, AppColors::of(AppColors::textBody), 20),
                                     QStringLiteral("Fit map"), QStringLiteral("desktop-map-fit"), m_controls);
    column->addWidget(zoomIn);
    column->addWidget(zoomOut);
    column->addWidget(fit);
    m_controls->adjustSize();
    m_controls->hide();

    // The host exists from the start only as a null pointer; the model is made now so that
    // inputs and controllers can be set before the first show.
    m_model = new DesktopInteractiveMapModel(nullptr, this);
    connect(zoomIn, &QToolButton::clicked, m_model, &DesktopInteractiveMapModel::zoomIn);
    connect(zoomOut, &QToolButton::clicked, m_model, &DesktopInteractiveMapModel::zoomOut);
    connect(fit, &QToolButton::clicked, m_model, &DesktopInteractiveMapModel::fit);
    errorPanel->retry->setOnPressed([this] { m_model->retry(); });
    // The single route from model to screen: whatever changes in the model, the visible layers are
    // worked out again from its current state.
    connect(m_model, &DesktopInteractiveMapModel::changed, this, &DesktopInteractiveMap::refresh);
}

DesktopInteractiveMap::~DesktopInteractiveMap()
{
    // The controller may outlive the map, so its pointer back is cleared first. The model is
    // closed next, while the map's members are still alive.
    setController(nullptr);
    m_model->close();
}

void DesktopInteractiveMap::setInputs(DesktopInteractiveMapInputs inputs)
{
    m_model->setInputs(std::move(inputs));
    // A change of showControls takes effect at once here, without relying on a signal from the
    // model.
    m_controls->setVisible(m_model->inputs().showControls && m_model->isReady());
}

const DesktopInteractiveMapInputs &DesktopInteractiveMap::inputs() const
{
    return m_model->inputs();
}

void DesktopInteractiveMap::setController(DesktopInteractiveMapController *controller)
{
    if (m_controller == controller)
        return;
    // The old controller is released only if it still points here. If it has since been given to a
    // second map, clearing it would cut that map off, for instance when this one is destroyed.
    if (m_controller && m_controller->m_map == this)
        m_controller->m_map = nullptr;
    m_controller = controller;
    if (m_controller)
        m_controller->m_map = this;
}

// Affects maps that have not yet made their host; a running map keeps the one it has. An empty
// factory brings back the default host.
void DesktopInteractiveMap::setHostFactory(HostFactory factory)
{
    interactiveMapHostFactory() = std::move(factory);
}

MapWebHost *DesktopInteractiveMap::createDefaultHost(QObject *parent)
{
    // The web engine lives in a library of its own, loaded when a map is first shown: linked
    // in, it would cost every console about 27 MB whether a map is ever opened or not.
    using Create = MapWebHost *(*)(QObject *);
    // Looked up once for the whole process, and a failure is kept too: if no candidate works,
    // later calls return null without searching again.
    static Create create = [] {
        QStringList candidates;
        // Given without a suffix, as QLibrary adds the platform's own. The copy beside the program
        // is tried before the path fixed at build time.
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/korvelin_map_web_host");
#ifdef KORVELIN_MAP_WEB_HOST_FILE
        candidates << QStringLiteral(KORVELIN_MAP_WEB_HOST_FILE);
#endif
        for (const QString &candidate : candidates) {
            // The destructor of QLibrary does not unload the library, so the resolved function
            // stays valid after this object is gone.
            QLibrary library(candidate);
            if (!library.load())
                continue;
            // A library that loads but lacks the function is passed over, and the next candidate
            // gets its turn.
            if (auto fn = reinterpret_cast<Create>(library.resolve("korvelinCreateMapWebHost")))
                return fn;
        }
        return Create(nullptr);
    }();
    return create ? create(parent) : nullptr;
}

void DesktopInteractiveMap::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureStarted();
}

void DesktopInteractiveMap::ensureStarted()
{
    // Runs at each show, but a map that is open or has a host is left alone, so hiding and showing
    // it keeps the same page.
    if (m_model->isOpen() || m_host)
        return;
    const HostFactory &factory = interactiveMapHostFactory();
    m_host = factory ? factory(this) : createDefaultHost(this);
    // The model needs its host before start(). The host may be null here, which is why the view is
    // checked before use.
    m_model->setHost(m_host);
    if (m_host && m_host->view()) {
        m_host->view()->setParent(this);
        // Changing a widget's parent hides it, so it has to be shown explicitly; refresh() then
        // decides whether it stays visible.
        m_host->view()->show();
    }
    m_model->start();
    refresh();
}

void DesktopInteractiveMap::refresh()
{
    QWidget *view = m_host ? m_host->view() : nullptr;
    if (view)
        view->setVisible(m_model->hasPage());
    m_placeholder->setVisible(m_model->isLoading());
    // Loading takes precedence over an earlier error, so a retry under way shows the placeholder
    // and not the old failure.
    m_errorPanel->setVisible(m_model->hasError() && !m_model->isLoading());
    m_controls->setVisible(m_model->inputs().showControls && m_model->isReady());
    layoutLayers();
}

// Sets both size and stacking. Each raise() puts its layer on top of all the others, so the order
// of the calls is the order of the layers: the page stays just above the background, and the
// controls end up above everything.
void DesktopInteractiveMap::layoutLayers()
{
    const QRect area = rect();
    m_background->setGeometry(area);
    if (QWidget *view = m_host ? m_host->view() : nullptr)
        view->setGeometry(area);
    m_placeholder->setGeometry(area);
    m_errorPanel->setGeometry(area);
    m_background->lower();
    m_placeholder->raise();
    m_errorPanel->raise();
    m_controls->adjustSize();
    // Measured after adjustSize(), 10 from the right and top edges: three buttons of 36 with
    // margins of 2 make a panel 40 wide, which on a map 800 wide starts at x = 750.
    m_controls->move(area.width() - m_controls->width() - 10, 10);
    m_controls->raise();
}

void DesktopInteractiveMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

DesktopMapScrollBoundary::DesktopMapScrollBoundary(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

// Accepting the event ends its journey, so the page around the map stays still when the map has no
// use for the wheel. With the boundary off, the event goes on to the parent, which may scroll.
void DesktopMapScrollBoundary::wheelEvent(QWheelEvent *event)
{
    // Reached only by wheel events the map inside did not use.
    if (m_enabled)
        event->accept();
    else
        event->ignore();
}
