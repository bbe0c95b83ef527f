/*
 * Arranges an admin page for the window's size class: app bar on top, an optional bar at the
 * bottom and the content between them, with navigation as a side panel on larger windows or a
 * sliding drawer on phones. The setters of the parts take ownership and call refreshLayout, which
 * rebuilds what depends on the form factor when m_builtFor differs from it and then places
 * everything in layoutChildren. A setter whose change needs such a rebuild resets m_builtFor
 * first. The static functions share the page's measures with widgets that need to match them.
 */
#include "widgets/adaptive_admin_scaffold.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "theme/app_glyph.h"
#include "navigation/app_navigator.h"
#include "navigation/floating_notice_area.h"
#include "widgets/app_back_button.h"
#include "widgets/card_paint.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/branch_header_switcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {
bool isPhone(FormFactor f)
{
    return f == FormFactor::phone;
}

int roundPx(double v)
{
    return int(std::lround(v));
}

// `box` moved down, as far as needed and no further, to start below `notice` when the two
// would overlap side by side.
QRect belowNotice(QRect box, const QRect &notice)
{
    if (notice.isEmpty() || box.isEmpty() || notice.left() > box.right() || notice.right() < box.left())
        return box;
    // QRect::bottom is the last row inside the rectangle, so one more is the first free row: a
    // notice at top 10 and 60 high ends at 69 and leaves 70 plus the gap.
    const int clear = notice.bottom() + 1 + AppHeaderBar::noticeGap;
    // Nothing to do when the box already starts low enough or the notice lies wholly beneath it.
    if (box.top() >= clear || notice.top() > box.bottom())
        return box;
    // setTop keeps the bottom edge, so the box gets shorter instead of sliding down. Stopping at
    // the bottom edge leaves it at least one row high.
    box.setTop(std::min(clear, box.bottom()));
    return box;
}

// A soft shadow under a rounded card, painted as a few widening translucent outlines.
void paintSoftShadow(QPainter &p, const QRectF &card, double radius, int spread = 8, int alpha = 3)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = spread; i > 0; --i) {
        // Each layer is wider than the card by i and sits 2 pixels lower, so a spread of 8 reaches
        // 6 above, 8 to the sides and 10 below. The layers add up towards the card, which makes
        // the edge fade.
        const QRectF r = card.adjusted(-i, -i + 2, i, i + 2);
        QColor layer = AppColors::of(WidgetTones::shadowSlate);
        layer.setAlpha(alpha);
        p.setBrush(layer);
        p.drawRoundedRect(r, radius + i, radius + i);
    }
    p.restore();
}

// The bottom action bar of editor pages: a white rounded card centred at the bottom, as tall
// as its content (held between its limits).
class FixedBottomActionBar : public QWidget
{
public:
    // The content becomes a child of the bar. The fixed vertical policy makes a surrounding layout
    // take the height from sizeHint.
    FixedBottomActionBar(QWidget *content, QWidget *parent)
        : QWidget(parent), m_content(content)
    {
        setObjectName(QStringLiteral("fixed-bottom-action-bar"));
        content->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const FormFactor f = FormFactorRules::at(this);
        const QMargins outer = AdaptiveAdminScaffold::fixedActionContentPadding(this);
        const int inner = isPhone(f) ? 10 : 12;
        // On a tablet, content 50 high gives 22 of outer padding, 24 of inner padding and 50, so
        // 96. The inner padding must be the same here, in resizeEvent and in cardRect, or the
        // content won't fit the card.
        return QSize(QWidget::sizeHint().width(), outer.top() + outer.bottom() + 2 * inner + contentHeight(f));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QRect card = cardRect();
        const int inner = isPhone(FormFactorRules::at(this)) ? 10 : 12;
        m_content->setGeometry(card.adjusted(inner, inner, -inner, -inner));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = isPhone(FormFactorRules::at(this)) ? 18 : 20;
        const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintSoftShadow(p, card, radius, 6, 4);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(card, radius, radius);
    }

private:
    // Content that asks for more than the maximum is squeezed to it by resizeEvent. Phones have no
    // minimum.
    int contentHeight(FormFactor f) const
    {
        const int minimum = isPhone(f) ? 0 : 42;
        const int maximum = roundPx(AdaptiveAdminScaffold::fixedActionMaxChildHeight(this));
        return std::clamp(m_content->sizeHint().height(), minimum, maximum);
    }

    QRect cardRect() const
    {
        const FormFactor f = FormFactorRules::at(this);
        const QRect area = rect().marginsRemoved(AdaptiveAdminScaffold::fixedActionContentPadding(this));
        // Phones use the full width. On a desktop bar 1500 wide the area is 1480, so the card is
        // held to 1220 and starts at x = 140.
        int width = area.width();
        if (f == FormFactor::tablet)
            width = std::min(width, 1080);
        else if (f == FormFactor::desktop)
            width = std::min(width, 1220);
        const int inner = isPhone(f) ? 10 : 12;
        const int height = contentHeight(f) + 2 * inner;
        // Measured from the bottom edge, so any extra height the bar is given stays empty above
        // the card.
        return QRect(area.x() + (area.width() - width) / 2, area.bottom() + 1 - height, width, height);
    }

    QPointer<QWidget> m_content;
};
} // namespace

// The phone drawer: a scrim over the page and the navigation sliding in from the left.
class AdaptiveAdminScaffold::DrawerOverlay : public QWidget
{
public:
    // Takes the drawer as its child and stays hidden until openDrawer. The parent must be the
    // scaffold, because the handlers below cast parentWidget to it.
    DrawerOverlay(QWidget *drawer, AdaptiveAdminScaffold *scaffold)
        : QWidget(scaffold), m_drawer(drawer)
    {
        setObjectName(QStringLiteral("admin-drawer-overlay"));
        drawer->setParent(this);
        hide();
    }

    QWidget *drawer() const { return m_drawer; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_drawer)
            m_drawer->setGeometry(0, 0, std::min(304, std::max(0, width() - 56)), height());
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::of(WidgetTones::drawerScrim));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted in every case, so that the page beneath doesn't receive a press made on the
        // scrim.
        event->accept();
        if (m_drawer && !m_drawer->geometry().contains(event->position().toPoint()))
            static_cast<AdaptiveAdminScaffold *>(parentWidget())->closeDrawer();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Reaches the overlay because openDrawer gives it the focus.
        if (event->key() == Qt::Key_Escape) {
            static_cast<AdaptiveAdminScaffold *>(parentWidget())->closeDrawer();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QPointer<QWidget> m_drawer;
};

AdaptiveAdminScaffold::AdaptiveAdminScaffold(QWidget *parent)
    : QWidget(parent), m_content(new QWidget(this)), m_background(QColor::fromRgba(defaultBackground))
{
    setObjectName(QStringLiteral("adaptive-admin-scaffold"));
    m_content->setObjectName(QStringLiteral("admin-page-content"));
    // The page under the new-order notice starts below it; laid out with the next layout pass.
    connect(&FloatingNoticeArea::instance(), &FloatingNoticeArea::changed, this,
            [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest)); });
}

AdaptiveAdminScaffold::~AdaptiveAdminScaffold() = default;

void AdaptiveAdminScaffold::setAppBar(QWidget *appBar)
{
    // Setting the same bar again must not delete it. The old one goes by deleteLater, since the
    // call may come from one of its own handlers.
    if (m_appBar && m_appBar != appBar)
        m_appBar->deleteLater();
    m_appBar = appBar;
    // The menu button belonged to the old bar, so the pointer must not outlive it.
    m_autoLeading = nullptr;
    if (appBar) {
        appBar->setParent(this);
        appBar->show();
    }
    // Without the reset an unchanged form factor would skip the rebuild, and the new bar would get
    // neither branch switcher nor menu button.
    m_builtFor.reset();
    refreshLayout();
}

void AdaptiveAdminScaffold::setBody(QWidget *body)
{
    if (m_body && m_body != body)
        m_body->deleteLater();
    m_body = body;
    if (body) {
        // Under m_content the body is clipped to the rounded card and takes on its density scale.
        body->setParent(m_content);
        body->show();
    }
    refreshLayout();
}

void AdaptiveAdminScaffold::setBackgroundColor(const QColor &color)
{
    m_background = color.isValid() ? color : QColor::fromRgba(defaultBackground);
    update();
}

void AdaptiveAdminScaffold::setFloatingActionButton(QWidget *button)
{
    if (m_fab && m_fab != button)
        m_fab->deleteLater();
    m_fab = button;
    if (button) {
        button->setParent(this);
        button->show();
    }
    refreshLayout();
}

void AdaptiveAdminScaffold::setBottomNavigationBar(QWidget *bar)
{
    if (m_bottomBar && m_bottomBar != bar)
        m_bottomBar->deleteLater();
    m_bottomBar = bar;
    if (bar) {
        bar->setParent(this);
        bar->show();
    }
    refreshLayout();
}

void AdaptiveAdminScaffold::setNavigationBuilder(NavigationBuilder builder)
{
    m_navigationBuilder = std::move(builder);
    // Both marks must go: m_builtFor to reach rebuildNavigation at all, and this one so that it
    // doesn't keep the widgets of the former builder.
    m_navigationBuiltAsPanel.reset();
    m_builtFor.reset();
    refreshLayout();
}

// These limits count outside panel mode; with a side panel contentWidthLimit returns its own fixed
// limit.
void AdaptiveAdminScaffold::setMaxContentWidths(double tablet, double desktop)
{
    m_tabletMaxContentWidth = tablet;
    m_desktopMaxContentWidth = desktop;
    refreshLayout();
}

// A given padding replaces the default of adaptivePagePadding entirely, and nullopt brings the
// default back.
void AdaptiveAdminScaffold::setTabletPadding(std::optional<QMargins> padding)
{
    m_tabletPadding = padding;
    refreshLayout();
}

void AdaptiveAdminScaffold::setDesktopPadding(std::optional<QMargins> padding)
{
    m_desktopPadding = padding;
    refreshLayout();
}

void AdaptiveAdminScaffold::setShowBranchSwitcher(bool show)
{
    m_showBranchSwitcher = show;
    m_builtFor.reset();
    refreshLayout();
}

bool AdaptiveAdminScaffold::isPanelMode() const
{
    // Depends on the builder, not on the panel it made, so layoutChildren keeps the panel's column
    // free even if the builder returned null.
    return !isPhone(formFactor()) && m_navigationBuilder != nullptr;
}

double AdaptiveAdminScaffold::contentWidthLimit() const
{
    if (isPanelMode())
        return panelModeContentLimit;
    return formFactor() == FormFactor::desktop ? m_desktopMaxContentWidth : m_tabletMaxContentWidth;
}

bool AdaptiveAdminScaffold::isDrawerOpen() const
{
    return m_drawer && m_drawer->isVisible();
}

void AdaptiveAdminScaffold::openDrawer()
{
    if (!m_drawer)
        return;
    // The geometry is set again before showing and the overlay raised above the page's other
    // children. The focus is what lets Escape close it.
    m_drawer->setGeometry(rect());
    m_drawer->show();
    m_drawer->raise();
    m_drawer->setFocus(Qt::OtherFocusReason);
}

void AdaptiveAdminScaffold::closeDrawer()
{
    if (m_drawer)
        m_drawer->hide();
}

// The search begins with the widget itself, so a scaffold finds itself, and in nested scaffolds
// the nearest one wins.
AdaptiveAdminScaffold *AdaptiveAdminScaffold::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *scaffold = qobject_cast<AdaptiveAdminScaffold *>(const_cast<QWidget *>(w)))
            return scaffold;
    }
    return nullptr;
}

void AdaptiveAdminScaffold::rebuildNavigation(bool panelMode)
{
    const bool wanted = m_navigationBuilder != nullptr;
    // Keeps what is there when the mode is the same and something was built, or nothing is wanted.
    // A builder that returned null is asked again on the next rebuild.
    if (m_navigationBuiltAsPanel == std::optional<bool>(panelMode) && (m_panel || m_drawer || !wanted))
        return;
    if (m_panel) {
        // Hidden at once, because deleteLater acts only after control returns to the event loop
        // and the old panel would otherwise show together with the new one.
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (m_drawer) {
        m_drawer->hide();
        m_drawer->deleteLater();
        m_drawer = nullptr;
    }
    m_navigationBuiltAsPanel = panelMode;
    if (!wanted)
        return;
    if (panelMode) {
        m_panel = m_navigationBuilder(this, true);
        if (m_panel) {
            m_panel->setParent(this);
            m_panel->setObjectName(QStringLiteral("admin-persistent-navigation"));
            m_panel->show();
        }
    } else if (isPhone(formFactor())) {
        // With no drawer there is no overlay: openDrawer then does nothing and refreshLayout
        // leaves out the menu button.
        if (QWidget *drawer = m_navigationBuilder(this, false))
            m_drawer = new DrawerOverlay(drawer, this);
    }
}

void AdaptiveAdminScaffold::applyBranchSwitcher(FormFactor f)
{
    auto *bar = qobject_cast<AppHeaderBar *>(m_appBar.data());
    if (!bar)
        return;
    if (!m_showBranchSwitcher) {
        // Clears the slot only if it holds a branch switcher, so another trailing widget stays
        // when the switcher is turned off.
        if (qobject_cast<GlobalBranchHeaderSwitcher *>(bar->trailing()))
            bar->setTrailing(nullptr);
        return;
    }
    const int width = f == FormFactor::desktop ? 470 : f == FormFactor::tablet ? 390
                                                                               : 62;
    const int gap = isPhone(f) ? 8 : 14;
    auto *current = qobject_cast<GlobalBranchHeaderSwitcher *>(bar->trailing());
    // A switcher that already fits is kept, along with whatever state it has.
    if (current && current->switcherWidth() == width && current->isCompact() == isPhone(f))
        return;
    bar->setTrailing(new GlobalBranchHeaderSwitcher(isPhone(f), width, gap));
}

void AdaptiveAdminScaffold::applyDrawerLeading(bool show)
{
    auto *bar = qobject_cast<AppHeaderBar *>(m_appBar.data());
    if (!bar)
        return;
    // Fills only an empty slot, and below removes only the button remembered in m_autoLeading, so
    // a leading widget set by the page survives a change of form factor.
    if (show && !bar->leading()) {
        m_autoLeading = drawerLeading(this);
        bar->setLeading(m_autoLeading);
    } else if (!show && m_autoLeading && bar->leading() == m_autoLeading) {
        bar->setLeading(nullptr);
        m_autoLeading = nullptr;
    }
}

void AdaptiveAdminScaffold::refreshLayout()
{
    const FormFactor f = formFactor();
    if (m_builtFor != f) {
        // Stored before anything is built, so that a nested refreshLayout goes straight on to the
        // layout instead of building a second time.
        m_builtFor = f;
        rebuildNavigation(isPanelMode());
        applyBranchSwitcher(f);
        // Must follow rebuildNavigation, since the menu button is wanted only when a drawer was
        // really made.
        applyDrawerLeading(isPhone(f) && m_drawer);
        // The mark sits on the content alone; app bar and navigation are outside it and keep the
        // plain text scale.
        AppTypography::setDensityScale(m_content, compactScaleFor(f));
    }
    // A page pushed over another that brings no navigation of its own leads back with the
    // frame's back button (its route is known once the navigator shows it).
    if (auto *bar = qobject_cast<AppHeaderBar *>(m_appBar.data()); bar && !bar->leading() && !m_navigationBuilder) {
        AppRoute *route = AppRoute::of(this);
        AppNavigator *navigator = route ? route->navigator() : nullptr;
        // The route must show this very scaffold, not a page that merely contains it, and an index
        // above 0 means there is a page to go back to.
        if (navigator && route->widget() == this && navigator->routes().indexOf(route) > 0)
            bar->setLeading(new AppBackButton);
    }
    layoutChildren();
    update();
}

QRect AdaptiveAdminScaffold::contentCardRect() const
{
    return m_content->geometry();
}

void AdaptiveAdminScaffold::layoutChildren()
{
    const FormFactor f = formFactor();
    const QSizeF window = FormFactorRules::windowSize(this);
    int top = 0;
    int bottom = height();
    if (m_appBar) {
        // A bar without a usable size hint gets 56 pixels. The content then starts at the height
        // the bar really took, which its size limits may have changed.
        const int h = m_appBar->sizeHint().height() > 0 ? m_appBar->sizeHint().height() : 56;
        m_appBar->setGeometry(0, 0, width(), std::max(h, m_appBar->minimumHeight()));
        top = m_appBar->height();
    }
    if (m_bottomBar) {
        const int h = m_bottomBar->sizeHint().height();
        m_bottomBar->setGeometry(0, bottom - h, width(), h);
        bottom -= h;
    }

    const QRect notice = FloatingNoticeArea::instance().areaIn(this);
    QRect card(0, top, width(), std::max(0, bottom - top));
    if (isPanelMode()) {
        // On a tablet page filling a window 1100 wide, the margin is 16.5, rounded to 17, and the
        // panel is held to 238. The card then starts at 17 + 238 + 17 = 272 and is 1100 - 272 - 17
        // = 811 wide.
        const double m = f == FormFactor::desktop ? 18.0 : std::clamp(window.width() * 0.015, 10.0, 18.0);
        const double panelWidth = f == FormFactor::desktop ? 300.0 : std::clamp(window.width() * 0.24, 210.0, 238.0);
        const int mi = roundPx(m);
        const int pw = roundPx(panelWidth);
        const int h = std::max(0, bottom - top - 2 * mi);
        if (m_panel)
            m_panel->setGeometry(belowNotice(QRect(mi, top + mi, pw, h), notice));
        card = belowNotice(QRect(mi + pw + mi, top + mi, std::max(0, width() - (mi + pw + mi) - mi), h), notice);
        QPainterPath clip;
        // The mask is in the content's own coordinates, hence the origin at 0. Its radius of 24
        // must match the face drawn in paintEvent, or the body would stick out at the corners.
        clip.addRoundedRect(QRectF(0, 0, card.width(), card.height()), 24, 24);
        m_content->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    } else {
        card = belowNotice(card, notice);
        // A mask left from panel mode would still cut the content to its former size.
        m_content->clearMask();
    }
    m_content->setGeometry(card);

    if (m_body) {
        if (isPhone(f)) {
            m_body->setGeometry(0, 0, card.width(), card.height());
        } else {
            const double limit = contentWidthLimit();
            // Off phones the body is limited in width, centred in the card and then reduced by the
            // padding; on phones it fills the card and both paddings are ignored.
            const int w = roundPx(balancedContentWidth(card.width(), limit));
            std::optional<QMargins> padding = f == FormFactor::desktop ? m_desktopPadding : m_tabletPadding;
            const QMargins pad = padding.value_or(adaptivePagePadding(this));
            const QRect box((card.width() - w) / 2, 0, w, card.height());
            m_body->setGeometry(box.marginsRemoved(pad));
        }
    }
    if (m_fab) {
        const QSize s = m_fab->sizeHint();
        // Keeps 16 pixels from the right edge and from the bottom bar, whose height was already
        // taken off bottom.
        m_fab->setGeometry(width() - 16 - s.width(), bottom - 16 - s.height(), s.width(), s.height());
        m_fab->raise();
    }
    // Comes last so that raising it puts an open drawer above the floating button as well.
    if (m_drawer) {
        m_drawer->setGeometry(rect());
        m_drawer->raise();
    }
}

void AdaptiveAdminScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Qt delivers a hidden page's pending resize while it renders the window (a page
    // transition grabs the pages) with this page's updates switched off for that moment, and
    // whatever is parented during it (the side panel, the branch switcher) keeps them off for
    // good: a blank panel. Once the moment has passed, such children follow this page again.
    if (!updatesEnabled()) {
        // A delay of zero runs once control is back in the event loop. With this as context the
        // call is dropped if the page is deleted first.
        QTimer::singleShot(0, this, [this] {
            if (!updatesEnabled())
                return;
            const auto children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget *child : children) {
                // WA_ForceUpdatesDisabled marks a child whose updates were switched off on
                // purpose; that one is left alone, as are separate windows.
                if (!child->isWindow() && !child->updatesEnabled()
                    && !child->testAttribute(Qt::WA_ForceUpdatesDisabled))
                    child->setUpdatesEnabled(true);
            }
        });
    }
    refreshLayout();
}

bool AdaptiveAdminScaffold::event(QEvent *event)
{
    // A changed size hint or notice moves the parts but not the form factor, so placing them is
    // enough and nothing is rebuilt.
    if (event->type() == QEvent::LayoutRequest)
        layoutChildren();
    // Placed in a window, the page knows its form factor: it builds its navigation and branch
    // switcher now rather than in the resize Qt delivers while a page transition grabs it,
    // when whatever is made comes out blank in the transition's picture.
    if (event->type() == QEvent::ParentChange && parentWidget())
        refreshLayout();
    return QWidget::event(event);
}

void AdaptiveAdminScaffold::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (!isPanelMode()) {
        p.fillRect(rect(), m_background);
        return;
    }
    const QRectF card = QRectF(m_content->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The gradient is fixed to the card's position, not to the repainted area, so patches filled
    // on their own match what is around them.
    QLinearGradient fill(card.topLeft(), card.bottomLeft());
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, AppColors::of(WidgetTones::panelFadeEnd));
    // Most repaints are of something on the panel (a list, a button): there only the panel's
    // fill shows, and the page-sized rounded face and shadow would be rasterised for nothing.
    const QRect face = m_content->geometry();
    // Two overlapping rectangles form a cross that leaves out the outline and the 26 pixel
    // corners, a little more than the radius of 24. Raising the radius means raising these insets
    // too, or partial repaints would fill over the round corners.
    const QRegion inside = QRegion(face.adjusted(2, 26, -2, -26)) + QRegion(face.adjusted(26, 2, -26, -2));
    if (event->region().subtracted(inside).isEmpty()) {
        for (const QRect &area : event->region())
            p.fillRect(area, fill);
        return;
    }
    p.fillRect(rect(), m_background);
    CardPaint::drawShadow(p, card, 10, 28, QStringLiteral("page-panel"),
                          [](QPainter &painter, const QRectF &face) { paintSoftShadow(painter, face, 24); });
    p.setRenderHint(QPainter::Antialiasing);
    CardPaint::drawRoundedFace(p, card, 24, QPen(QColor::fromRgba(AppColors::borderLight), 1), fill);
}

// ---------------------------------------------------------------------------------------
// Static rules

double AdaptiveAdminScaffold::screenDiagonalInches(const QWidget *context)
{
    return FormFactorRules::diagonalInches(FormFactorRules::windowSize(context));
}

bool AdaptiveAdminScaffold::isTablet(const QWidget *context)
{
    // True on a desktop as well: it tells phones from everything else, and the measures below rely
    // on that.
    return !isPhone(FormFactorRules::at(context));
}

bool AdaptiveAdminScaffold::isDesktop(const QWidget *context)
{
    return FormFactorRules::at(context) == FormFactor::desktop;
}

double AdaptiveAdminScaffold::compactScaleFor(FormFactor f)
{
    switch (f) {
    case FormFactor::phone:
        return 1.0;
    case FormFactor::tablet:
        return 0.98;
    case FormFactor::desktop:
        return 0.93;
    }
    return 1.0;
}

double AdaptiveAdminScaffold::compactScale(const QWidget *context)
{
    return compactScaleFor(FormFactorRules::at(context));
}

QMargins AdaptiveAdminScaffold::adaptivePagePadding(const QWidget *context)
{
    return isTablet(context) ? QMargins(12, 0, 12, 0) : QMargins();
}

QMargins AdaptiveAdminScaffold::dashboardMatchedContentPadding(const QWidget *context)
{
    return isTablet(context) ? QMargins(10, 24, 10, 14) : QMargins(16, 18, 16, 20);
}

QMargins AdaptiveAdminScaffold::dashboardMatchedFollowOnPadding(const QWidget *context)
{
    // Only the top differs: 12 instead of 24 off phones, and 14 instead of 18 on them.
    QMargins m = dashboardMatchedContentPadding(context);
    m.setTop(isTablet(context) ? 12 : 14);
    return m;
}

QMargins AdaptiveAdminScaffold::fixedActionContentPadding(const QWidget *context)
{
    return isTablet(context) ? QMargins(10, 8, 10, 14) : QMargins(16, 8, 16, 14);
}

double AdaptiveAdminScaffold::fixedActionMaxChildHeight(const QWidget *context)
{
    return isTablet(context) ? 96 : 132;
}

double AdaptiveAdminScaffold::fixedActionBottomInset(const QWidget *context)
{
    const QMargins m = fixedActionContentPadding(context);
    // The tallest bar FixedBottomActionBar can ask for, plus 12 to spare: 22 + 24 + 96 + 12 = 154
    // on a tablet and 22 + 20 + 132 + 12 = 186 on a phone. The 24 and 20 are twice the bar's inner
    // padding and must change with it.
    return m.top() + m.bottom() + (isTablet(context) ? 24 : 20) + fixedActionMaxChildHeight(context) + 12;
}

double AdaptiveAdminScaffold::balancedContentWidth(double offered, double limit)
{
    // An infinite, undefined or empty offer says nothing about the space, so the limit itself is
    // the answer.
    if (!std::isfinite(offered) || offered <= 0)
        return limit;
    // Must come before the clamp, whose behaviour is undefined when the lower bound is above the
    // upper one.
    if (offered < minimumBalancedWidth)
        return offered;
    return std::clamp(limit, minimumBalancedWidth, offered);
}

QWidget *AdaptiveAdminScaffold::drawerLeading(const QWidget *context, QWidget *parent)
{
    // Off phones the result is null, which callers have to allow for.
    if (isTablet(context))
        return nullptr;
    auto *button = new AppIconButton(AppGlyph::menu, QColor::fromRgba(AppColors::textDark),
                                     QStringLiteral("Open navigation menu"), 24, parent);
    button->setObjectName(QStringLiteral("admin-drawer-button"));
    button->setOnPressed([button] {
        // The scaffold is looked up at the press, so the button can be made before it is placed in
        // a page; outside any scaffold the press does nothing.
        if (AdaptiveAdminScaffold *scaffold = AdaptiveAdminScaffold::of(button))
            scaffold->openDrawer();
    });
    return button;
}

QWidget *AdaptiveAdminScaffold::fixedBottomActionBar(const QWidget *context, QWidget *content, QWidget *parent)
{
    // The bar works out its form factor from its own place in the window, so it follows later
    // changes of size.
    Q_UNUSED(context);
    return new FixedBottomActionBar(content, parent);
}
