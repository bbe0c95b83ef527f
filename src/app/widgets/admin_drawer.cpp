/*
 * Draws the admin navigation list, as a persistent side panel or as slide-in drawer content, and
 * turns taps on its rows into navigation or sign-out. forPage fills a Config with the allowed
 * destinations and callbacks bound to the page; the constructor then subscribes to the order
 * monitor, settles the compact flag and builds the header, the scrolling rows and the logout row.
 * When the window height crosses the compact threshold, event or eventFilter reaches
 * updateCompact, which has build() throw the child widgets away and make new ones. Order counts
 * travel from the monitor's changed signal through refreshBadge into the live orders row, which
 * resizes its badge and repaints from a cached picture.
 */
#include "widgets/admin_drawer.h"

#include "services/admin_access.h"
#include "services/admin_session.h"
#include "services/new_order_monitor_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/card_paint.h"
#include "widgets/app_nav.h"
#include "navigation/app_navigator.h"
#include "navigation/page_factories.h"
#include "utils/async/detached.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "theme/form_factor.h"
#include "widgets/line_icons.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The drawer's items in the order it shows them, with their icons; menuStock never gets one.
// Dispatch has no drawer label among the destinations, so the drawer names it here.
struct DrawerItemRow {
    DrawerDest dest;
    LineIcon icon;
    // Empty for rows whose text comes from drawerDestLabel; a non-empty value wins over it.
    QStringView ownLabel;
};

// build() and listedDests() both walk this table and filter it by Config::allowed, so moving a row
// here moves it in the drawer, and an allowed destination without a row stays out.
constexpr DrawerItemRow kDrawerItems[] = {
    {DrawerDest::dashboard, LineIcon::dashboard, {}},
    {DrawerDest::advancedAnalytics, LineIcon::analytics, {}},
    {DrawerDest::liveOrders, LineIcon::bell, {}},
    {DrawerDest::marketplaceOrders, LineIcon::history, {}},
    {DrawerDest::walkInOrder, LineIcon::walkIn, {}},
    {DrawerDest::feedback, LineIcon::star, {}},
    {DrawerDest::deliveries, LineIcon::truck, {}},
    {DrawerDest::dispatch, LineIcon::dispatch, u"Dispatch"},
    {DrawerDest::inventory, LineIcon::inventory, {}},
    {DrawerDest::editMenu, LineIcon::edit, {}},
    {DrawerDest::settings, LineIcon::settings, {}},
};

// A destination without a table row falls back to the dashboard icon, so an AppDrawerItem made for
// one still has something to paint.
LineIcon drawerIconFor(DrawerDest dest)
{
    for (const DrawerItemRow &row : kDrawerItems) {
        if (row.dest == dest)
            return row.icon;
    }
    return LineIcon::dashboard;
}

// Empty when the session holds no profile. An empty optional never equals a role, so badgeCount
// treats that case like any role other than rider.
std::optional<AdminRole> signedInRole()
{
    if (auto profile = AdminSession::instance().profile())
        return profile->role();
    return std::nullopt;
}

// Tries three sources in turn: the row's own text, the shared destination label, then the
// identifier, which keeps an unlabelled destination recognisable.
QString drawerItemLabel(const DrawerItemRow &row)
{
    if (!row.ownLabel.isEmpty())
        return row.ownLabel.toString();
    return drawerDestLabel(row.dest).value_or(drawerDestIdentifier(row.dest));
}

// The brand header: a white round badge with the cutlery icon, "Korvelin" and "Admin Console"
// on the drawer header gradient.
class DrawerHeader : public QWidget
{
public:
    // `badge` is the circle's diameter in pixels. The caption has no size of its own: paintEvent
    // derives it from `titleSize`.
    DrawerHeader(int height, int badge, double titleSize, QWidget *parent)
        : QWidget(parent), m_badge(badge), m_titleSize(titleSize)
    {
        setObjectName(u"drawer-header"_s);
        setFixedHeight(height);
        setAccessibleName(u"Korvelin Admin Console"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QList<QColor> colors = AppColors::drawerHeaderGradient();
        QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
        fill.setColorAt(0, colors.value(0));
        // A list with a single colour repeats it at the far end and gives a flat fill, where plain
        // indexing would run out of range.
        fill.setColorAt(1, colors.value(1, colors.value(0)));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 18, 18);
        p.fillPath(path, fill);

        const double x = 16;
        const double cy = height() / 2.0;
        const QRectF badge(x, cy - m_badge / 2.0, m_badge, m_badge);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(badge);
        // The icon keeps 52% of the badge: a 50 pixel badge has an inset of 12 and leaves a 26
        // pixel icon.
        const double inset = m_badge * 0.24;
        LineIcons::paint(p, LineIcon::cutlery, badge.adjusted(inset, inset, -inset, -inset), AppColors::accent());

        const QFont title = AppTypography::font(m_titleSize, 900, this);
        // The caption follows the title at 62% but not below 10: a title of 18 gives 11.16, while
        // 16 would give 9.92 and is raised to 10.
        const QFont caption = AppTypography::font(std::max(10.0, m_titleSize * 0.62), 700, this);
        const QFontMetrics tm(title);
        const QFontMetrics cm(caption);
        const double textLeft = badge.right() + 12;
        // Title and caption are centred as one block on the badge's middle, so a change in either
        // font moves both lines.
        const double block = tm.height() + cm.height();
        const double top = cy - block / 2;
        p.setPen(AppColors::of(AppColors::textDark));
        p.setFont(title);
        p.drawText(QRectF(textLeft, top, width() - textLeft - 12, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   u"Korvelin"_s);
        p.setFont(caption);
        p.setPen(AppColors::of(AppColors::textBody));
        p.drawText(QRectF(textLeft, top + tm.height(), width() - textLeft - 12, cm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, u"Admin Console"_s);
    }

private:
    int m_badge;
    double m_titleSize;
};

// The Logout row: red sign-out icon and "Logout" on a light red background.
class LogoutItem : public QAbstractButton
{
public:
    LogoutItem(AppDrawerItem::Metrics metrics, QWidget *parent)
        : QAbstractButton(parent), m_metrics(metrics)
    {
        setObjectName(u"drawer-logout"_s);
        setText(u"Logout"_s);
        setAccessibleName(u"Logout"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(metrics.height);
    }

    QSize sizeHint() const override { return QSize(200, m_metrics.height); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1 pixel pen is centred on its path, so the half-pixel inset puts the border on whole
        // pixels and keeps it inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(AppColors::of(AppColors::dangerBorder), 1));
        p.setBrush(AppColors::of(underMouse() ? AppColors::dangerTint : AppColors::dangerTintSoft));
        p.drawRoundedRect(r, 14, 14);
        // These are the offsets AppDrawerItem uses, with the tile left undrawn: the icon is
        // centred in a tile-wide slot and the text starts at padding + 6 + tile + 10. Change them
        // together, or the logout row no longer lines up with the rows above it.
        const double start = m_metrics.padding + 6;
        const QRectF icon(start + (m_metrics.tile - m_metrics.icon) / 2.0, (height() - m_metrics.icon) / 2.0,
                          m_metrics.icon, m_metrics.icon);
        LineIcons::paint(p, LineIcon::logout, icon, AppColors::of(AppColors::danger));
        p.setFont(AppTypography::font(m_metrics.fontSize, 800, this));
        p.setPen(AppColors::of(AppColors::danger));
        const double left = start + m_metrics.tile + 10;
        p.drawText(QRectF(left, 0, width() - left - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    AppDrawerItem::Metrics m_metrics;
};

// One complete set of sizes for a density, chosen as a whole by metricsFor so that header, rows
// and gaps shrink together.
struct DrawerMetrics {
    AppDrawerItem::Metrics item;
    int headerHeight;
    int headerBadge;
    double headerTitle;
    int margin;
    int itemSpacing;
    double sectionSize;
    int sectionGap;
};

// Compact is tested first because a low panel on a tablet or desktop meets both conditions. The
// last set serves the slide-in drawer and also a panel on a phone form factor. The header, for
// example, is 76 pixels high when compact, 104 in a tablet-class panel and 150 otherwise.
DrawerMetrics metricsFor(bool asPanel, bool compact, bool tabletClass)
{
    if (compact)
        return {{38, 26, 15, 12.5, 6}, 76, 40, 16, 8, 4, 10, 6};
    if (asPanel && tabletClass)
        return {{44, 30, 16, 13, 6}, 104, 50, 18, 9, 6, 11, 10};
    return {{52, 36, 19, 15, 10}, 150, 60, 21, 14, 8, 11, 12};
}

// A row's label as drawn in `width` × `height`: one line when it fits, else two lines broken
// between words (or inside a word longer than a line), the font made a pixel smaller at a time
// while two lines are taller than the row. Only a label that two lines at the smallest font
// cannot hold ends in an ellipsis.
struct FittedLabel {
    QFont font;
    QStringList lines;
};

FittedLabel fitDrawerLabel(const QString &text, QFont font, double width, double height)
{
    // Whole pixels, because elidedText takes an int; a negative width counts as 0.
    const int available = int(std::max(0.0, width));
    // A label that fits on one line keeps its font as passed; shrinking concerns only labels that
    // are too wide. Empty text also leaves here, as one empty line.
    if (QFontMetricsF(font).horizontalAdvance(text) <= available)
        return {font, {text}};
    // pixelSize() is -1 for a font set in points, and the loop below needs a real pixel size to
    // count down from.
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(AppTypography::minimumPixelSize, QFontInfo(font).pixelSize()));
    // In a row 44 high, a line height of 24 needs 48 for two lines, so the font shrinks until a
    // line is at most 22 high or the minimum size is reached.
    while (font.pixelSize() > AppTypography::minimumPixelSize && 2 * QFontMetricsF(font).height() > height)
        font.setPixelSize(font.pixelSize() - 1);
    // Created after the loop, since the layout keeps its own copy of the font. With the smaller
    // font a label may now fit on a single line, and then just one is returned.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2; line = layout.createLine()) {
        // The width has to be set before textLength() is read, because it decides where the line
        // breaks.
        line.setLineWidth(available);
        if (lines.size() == 1) {
            // The second line takes everything that is left, not just what the layout would place
            // there, so elidedText adds an ellipsis only when that remainder is too wide.
            const QString rest = text.mid(line.textStart()).trimmed();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, available));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return {font, lines};
}

} // namespace

// ---- AppDrawerItem ---------------------------------------------------------------------

AppDrawerItem::AppDrawerItem(DrawerDest dest, const QString &label, bool current, Metrics metrics, QWidget *parent)
    : QAbstractButton(parent), m_dest(dest), m_current(current), m_metrics(metrics)
{
    // Built from the identifier and not the label, so the name stays the same when the wording
    // changes.
    setObjectName(u"drawer-item-"_s + drawerDestIdentifier(dest));
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(metrics.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AppDrawerItem::sizeHint() const
{
    return QSize(200, m_metrics.height);
}

// Compares the shown text, not the count: going from 100 to 150 is "99+" both times and returns at
// once. A new text repaints immediately, while the width moves to its target separately.
void AppDrawerItem::setBadgeCount(int count)
{
    const QString text = AppDrawer::badgeTextFor(count);
    if (text == m_badgeText)
        return;
    m_badgeText = text;
    setAccessibleDescription(text.isEmpty() ? QString() : text + u" waiting"_s);
    // The text changes now, whatever the width does: a count of the same width has nothing to
    // animate, and the animation then never asks for a paint.
    update();
    double target = 0;
    if (!text.isEmpty()) {
        const QFontMetrics fm(AppTypography::font(std::max(10.0, m_metrics.fontSize - 3), 900, this));
        const int diameter = int(std::lround(m_metrics.fontSize + 8));
        // The badge is a circle until its text needs more room. With a font size of 13 the
        // diameter is 21: a digit 7 wide needs 19 and gets 21, while a text 22 wide gets 34. An
        // empty text leaves the target at 0, which closes the badge.
        target = std::max(diameter, fm.horizontalAdvance(text) + 12);
    }
    // A row that isn't visible jumps to the final width. This covers the rows build() has just
    // made, so a rebuild doesn't replay the badge growing in.
    if (!AppMotion::animationsEnabled() || !isVisible()) {
        m_badgeWidth = target;
        update();
        return;
    }
    // Made on first need, owned by the row and reused for later changes.
    if (!m_badgeAnimation) {
        m_badgeAnimation = new QVariantAnimation(this);
        m_badgeAnimation->setDuration(220);
        m_badgeAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_badgeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_badgeWidth = v.toDouble();
            update();
        });
    }
    m_badgeAnimation->stop();
    // Starts from the width now on screen, so a count that changes in the middle of an animation
    // carries on without a jump.
    m_badgeAnimation->setStartValue(m_badgeWidth);
    m_badgeAnimation->setEndValue(target);
    m_badgeAnimation->start();
}

void AppDrawerItem::paintEvent(QPaintEvent *)
{
    // A row looks the same through every resize of the window around it, and a full repaint
    // redraws every row: its picture is kept and drawn again only when something it shows changes.
    Look look;
    // Look is the key of the cached picture. Whatever changing value paintLook reads has to be
    // part of it, otherwise the row keeps showing the old picture.
    look.size = size();
    // Part of the key so that moving to a screen with another scale factor draws the row again at
    // that resolution.
    look.ratio = devicePixelRatioF();
    look.current = m_current;
    look.hovered = underMouse();
    look.text = text();
    look.badgeText = m_badgeText;
    look.badgeWidth = m_badgeWidth;
    look.labelFont = AppTypography::font(m_metrics.fontSize, m_current ? 900 : 700, this).key();
    look.badgeFont = AppTypography::font(std::max(10.0, m_metrics.fontSize - 3), 900, this).key();
    // The order matters for the first entry only: paintLook reads colors[0] as the primary colour.
    // The others are there for the comparison, so that a changed palette invalidates the picture.
    look.colors = {AppColors::brandYellow().rgba(),
                   AppColors::borderLight,
                   AppColors::of(ShellTones::drawerItemHover).rgba(),
                   AppColors::of(AppColors::placeholderFill).rgba(),
                   AppColors::of(AppColors::textDark).rgba(),
                   AppColors::of(AppColors::textSecondary).rgba(),
                   AppColors::of(AppColors::textSubtle).rgba(),
                   QColor(Qt::white).rgba()};
    if (m_picture.isNull() || !(look == m_look)) {
        // Sized in device pixels: a 200 × 44 row at ratio 2 gets a 400 × 88 image. Setting the
        // ratio on the image lets paintLook go on using widget coordinates.
        m_picture = QImage(look.size * look.ratio, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(look.ratio);
        // A new QImage has undefined contents, and the areas outside the rounded corners are not
        // painted over.
        m_picture.fill(Qt::transparent);
        QPainter picture(&m_picture);
        paintLook(picture, look);
        m_look = std::move(look);
    }
    QPainter p(this);
    p.drawImage(QPoint(0, 0), m_picture);
}

// Paints into the cached image, not the widget. Hover state and primary colour come from `look`;
// geometry, text and badge width are read from the members, which paintEvent has just copied into
// the same key.
void AppDrawerItem::paintLook(QPainter &p, const Look &look)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = QColor::fromRgba(look.colors[0]);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A third of the height, up to 14: a row 38 high has a face of 37 and a radius of about 12.3,
    // while a face of 42 or more gets the full 14.
    const double radius = std::min(14.0, r.height() / 3);
    if (m_current) {
        QColor border = primary;
        border.setAlphaF(0.5);
        QColor fill = primary;
        fill.setAlphaF(0.18);
        CardPaint::drawRoundedFace(p, r, radius, QPen(border, 1), fill);
    } else {
        CardPaint::drawRoundedFace(p, r, radius, QPen(QColor::fromRgba(AppColors::borderLight), 1),
                                   look.hovered ? AppColors::of(ShellTones::drawerItemHover) : QColor(Qt::white));
    }

    // The narrow bar at the start.
    const double barHeight = r.height() * 0.5;
    QRectF bar(r.left() + 5, r.center().y() - barHeight / 2, 3.5, barHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(m_current ? primary : QColor(Qt::transparent));
    p.drawRoundedRect(bar, 1.75, 1.75);

    const double pad = m_metrics.padding + 6;
    const QRectF tile(pad, (height() - m_metrics.tile) / 2.0, m_metrics.tile, m_metrics.tile);
    p.setPen(m_current ? Qt::NoPen : QPen(QColor::fromRgba(AppColors::borderLight), 1));
    p.setBrush(m_current ? primary : AppColors::of(AppColors::placeholderFill));
    p.drawRoundedRect(tile, m_metrics.tile * 0.3, m_metrics.tile * 0.3);
    const double inset = (m_metrics.tile - m_metrics.icon) / 2.0;
    LineIcons::paint(p, drawerIconFor(m_dest), tile.adjusted(inset, inset, -inset, -inset),
                     AppColors::of(m_current ? AppColors::textDark : AppColors::textSecondary));

    // Chevron at the end, the badge before it.
    const double chevron = std::max(10.0, m_metrics.icon * 0.65);
    const QRectF chevronBox(width() - m_metrics.padding - chevron, (height() - chevron) / 2.0, chevron, chevron);
    LineIcons::paint(p, LineIcon::chevronRight, chevronBox, AppColors::of(AppColors::textSubtle));
    // labelBox uses the same 0.5 limit, so the label gives up room exactly when the badge is
    // drawn. The badge's right edge stays 6 pixels before the chevron, and it grows to the left.
    if (m_badgeWidth > 0.5) {
        const double diameter = m_metrics.fontSize + 8;
        const QRectF badge(chevronBox.left() - 6 - m_badgeWidth, (height() - diameter) / 2.0, m_badgeWidth, diameter);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(AppColors::textDark));
        p.drawRoundedRect(badge, diameter / 2, diameter / 2);
        // When the count drops to zero the text is cleared at once, while the empty pill is still
        // shrinking.
        if (!m_badgeText.isEmpty()) {
            p.setPen(Qt::white);
            p.setFont(AppTypography::font(std::max(10.0, m_metrics.fontSize - 3), 900, this));
            p.drawText(badge, Qt::AlignCenter, m_badgeText);
        }
    }

    const QRectF label = labelBox();
    const FittedLabel fitted = fitDrawerLabel(text(), AppTypography::font(m_metrics.fontSize, m_current ? 900 : 700, this),
                                              label.width(), label.height());
    p.setFont(fitted.font);
    p.setPen(AppColors::of(m_current ? AppColors::textDark : AppColors::textSecondary));
    const double lineHeight = QFontMetricsF(fitted.font).height();
    // Centres the lines as a block: two lines of 16 in a row 44 high start at 22 - 16 = 6.
    double top = label.center().y() - lineHeight * double(fitted.lines.size()) / 2;
    for (const QString &line : fitted.lines) {
        p.drawText(QRectF(label.left(), top, label.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += lineHeight;
    }
}

// Worked example: width 240, padding 6, tile 30, icon 16 and a badge of 21 give left = 52 and
// right = 240 - 6 - 10.4 - 6 - 27 = 190.6, so 138.6 for the text. The width follows the animated
// badge, so the label may wrap differently while the badge grows. In a very narrow row it stops at
// 0.
QRectF AppDrawerItem::labelBox() const
{
    // Between the icon tile and the badge, or the chevron when there is no badge.
    const double left = m_metrics.padding + 6 + m_metrics.tile + 10;
    double right = width() - m_metrics.padding - std::max(10.0, m_metrics.icon * 0.65) - 6;
    if (m_badgeWidth > 0.5)
        right -= m_badgeWidth + 6;
    return QRectF(left, 0, std::max(0.0, right - left), height());
}

// Repeats the fit of paintLook with the same box and font, so it returns the lines as drawn,
// ellipsis included. The two calls must keep the same arguments.
QStringList AppDrawerItem::shownLabel() const
{
    const QRectF box = labelBox();
    return fitDrawerLabel(text(), AppTypography::font(m_metrics.fontSize, m_current ? 900 : 700, this), box.width(),
                          box.height())
        .lines;
}

// ---- AppDrawer -------------------------------------------------------------------------

QString AppDrawer::badgeTextFor(int count)
{
    // An empty string means no badge. 99 is shown as it is and 100 becomes "99+", so the text has
    // at most three characters.
    if (count <= 0)
        return {};
    if (count >= 100)
        return u"99+"_s;
    return QString::number(count);
}

AppDrawer::AppDrawer(Config config, QWidget *parent)
    : QWidget(parent), m_config(std::move(config))
{
    setObjectName(u"app-drawer"_s);
    // The panel's rounded corners and shadow margin let the page behind show through; the drawer
    // paints its whole rectangle.
    setAttribute(Qt::WA_TranslucentBackground, m_config.asPanel);
    connect(&NewOrderMonitorService::instance(), &NewOrderMonitorService::changed, this, [this] {
        NewOrderMonitorService::instance().ensureStarted();
        refreshBadge();
    });
    // Runs first so that build() already knows the density. With m_built still false it only sets
    // the flag, which avoids a first build that would be thrown away.
    updateCompact();
    build();
}

// The returned drawer has no parent, so the caller has to take ownership. The allowed destinations
// are read once, here; a later change of access needs a new drawer.
AppDrawer *AppDrawer::forPage(QWidget *page, DrawerDest current, bool asPanel)
{
    // The callbacks are stored in the drawer and may outlive the page; the QPointer then turns
    // null and doesn't dangle.
    QPointer<QWidget> context(page);
    Config config;
    config.current = current;
    config.allowed = AdminAccess::allowedDrawerDests();
    config.asPanel = asPanel;
    config.onSelect = [context, current](DrawerDest dest) { AppNav::onDrawerSelect(context, dest, current); };
    config.onLogout = [context] { runDetached(AppNav::handleLogout(context), "sign-out"); };
    return new AppDrawer(std::move(config), nullptr);
}

// The result is in table order, whatever the order inside the allowed collection.
QList<DrawerDest> AppDrawer::listedDests() const
{
    QList<DrawerDest> listed;
    for (const DrawerItemRow &row : kDrawerItems) {
        if (m_config.allowed.contains(row.dest))
            listed.append(row.dest);
    }
    return listed;
}

// Null when the destination isn't listed, as for an account without live orders; refreshBadge
// depends on that. The pointer is good only until the next build(), which replaces the rows.
AppDrawerItem *AppDrawer::item(DrawerDest dest) const
{
    for (AppDrawerItem *item : m_items) {
        if (item->dest() == dest)
            return item;
    }
    return nullptr;
}

int AppDrawer::badgeCount() const
{
    // Riders get 0, which removes the badge, whatever the monitor counts.
    if (signedInRole() == AdminRole::rider)
        return 0;
    return NewOrderMonitorService::instance().pendingOrderCount();
}

void AppDrawer::refreshBadge()
{
    if (AppDrawerItem *live = item(DrawerDest::liveOrders))
        live->setBadgeCount(badgeCount());
}

// Measures the window, not the drawer, and rebuilds only when the flag flips, so an ordinary
// resize keeps the rows and the scroll position. A slide-in drawer is never compact, nor is a
// window exactly compactBelowHeight high.
void AppDrawer::updateCompact()
{
    const bool compact = m_config.asPanel && FormFactorRules::windowSize(this).height() < compactBelowHeight;
    if (compact == m_compact && m_built)
        return;
    m_compact = compact;
    if (m_built)
        build();
}

void AppDrawer::build()
{
    m_built = true;
    NewOrderMonitorService::instance().ensureStarted();
    // Cleared before the old rows go, so item() can't return one that is waiting for deletion.
    m_items.clear();
    if (QLayout *old = layout()) {
        while (QLayoutItem *entry = old->takeAt(0)) {
            if (QWidget *w = entry->widget()) {
                // Hidden at once because deleteLater leaves the widget alive until control returns
                // to the event loop, and it would otherwise show among the new ones.
                w->hide();
                w->deleteLater();
            }
            // takeAt hands the layout entry to the caller; deleting it does not delete its widget.
            delete entry;
        }
        // A widget holds one layout at a time, so the old one must be gone before the new column
        // is installed.
        delete old;
    }

    const bool tabletClass = m_config.asPanel && AdaptiveAdminScaffold::isTablet(this);
    const DrawerMetrics metrics = metricsFor(m_config.asPanel, m_compact, tabletClass);
    auto *column = new QVBoxLayout(this);
    // paintEvent draws the panel face 3 pixels in from the sides to leave room for the shadow, and
    // the contents move in by the same amount.
    const int shadow = m_config.asPanel ? 3 : 0;
    column->setContentsMargins(metrics.margin + shadow, metrics.margin + shadow, metrics.margin + shadow,
                               metrics.margin + shadow);
    column->setSpacing(0);

    column->addWidget(new DrawerHeader(metrics.headerHeight, metrics.headerBadge, metrics.headerTitle, this));
    column->addSpacing(metrics.sectionGap + 4);
    auto *section = new QLabel(u"NAVIGATION"_s, this);
    section->setObjectName(u"drawer-section-label"_s);
    AppTypography::apply(section, metrics.sectionSize, 900);
    // Read back after AppTypography::apply, so the letter spacing is added to the font already on
    // the label.
    QFont sectionFont = section->font();
    sectionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    section->setFont(sectionFont);
    QPalette pal = section->palette();
    pal.setColor(QPalette::WindowText, AppColors::of(AppColors::textSubtle));
    section->setPalette(pal);
    section->setContentsMargins(6, 0, 0, 0);
    column->addWidget(section);
    column->addSpacing(metrics.sectionGap);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"drawer-items"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"
                          u"QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
                          u"QScrollBar::handle:vertical { background: %1; border-radius: 4px;"
                          u" min-height: 24px; }"
                          u"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"_s.arg(
                              AppColors::css(ShellTones::drawerScrollThumb)));
    // Has no parent yet; setWidget below passes ownership to the scroll area.
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *items = new QVBoxLayout(list);
    // The scroll bar's gutter beside the items, and room below the last one.
    items->setContentsMargins(0, 0, 8, tabletClass ? 12 : 14);
    items->setSpacing(metrics.itemSpacing);
    for (const DrawerItemRow &entry : kDrawerItems) {
        if (!m_config.allowed.contains(entry.dest))
            continue;
        const DrawerDest dest = entry.dest;
        auto *row = new AppDrawerItem(dest, drawerItemLabel(entry), dest == m_config.current, metrics.item, list);
        // The callback comes last because it may navigate away from the page holding this drawer;
        // nothing here touches the drawer afterwards. Without a callback a tap only dismisses the
        // keyboard.
        connect(row, &QAbstractButton::clicked, this, [this, dest] {
            KeyboardDismissNavigatorObserver::dismissKeyboard();
            if (m_config.onSelect)
                m_config.onSelect(dest);
        });
        m_items.append(row);
        items->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top.
    items->addStretch(1);
    scroll->setWidget(list);
    // Needed a second time: QScrollArea::setWidget switches autoFillBackground on, which would
    // cover the drawer's own background.
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addSpacing(metrics.sectionGap);

    auto *logout = new LogoutItem(metrics.item, this);
    connect(logout, &QAbstractButton::clicked, this, &AppDrawer::handleLogoutTap);
    column->addWidget(logout);
    // New rows start without a badge, so each rebuild has to hand the current count over again.
    refreshBadge();
}

// The order counts: find the navigator and frame, begin the sign-out, close an open drawer, then
// replace the pages with the sign-in page.
void AppDrawer::handleLogoutTap()
{
    KeyboardDismissNavigatorObserver::dismissKeyboard();
    // Both are looked up while the drawer still sits in its page, and held as QPointers because
    // closing the drawer or starting the sign-out may destroy them.
    QPointer<AppNavigator> nearest = AppNavigator::of(this);
    QPointer<AdaptiveAdminScaffold> frame = AdaptiveAdminScaffold::of(this);
    AdminSession::instance().beginSignOutForNavigation();
    if (frame && frame->isDrawerOpen() && nearest)
        frame->closeDrawer();
    // The root navigator comes first, since the nearest one may be nested and would clear only its
    // own pages; it serves as the fallback.
    QPointer<AppNavigator> target = rootNavigatorKey().currentState();
    if (!target)
        target = nearest;
    // With no navigator to push on, the session does both the sign-out and the navigation. The
    // call runs detached, so this handler returns without waiting for it.
    if (!target) {
        runDetached(AdminSession::instance().signOutAndNavigateToAuthGate(), "sign-out");
        return;
    }
    target->pushAndRemoveAll(PageFactories::signInPage());
}

void AppDrawer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_config.asPanel) {
        p.fillRect(rect(), AppColors::of(ShellTones::drawerBackground));
        return;
    }
    // The bottom margin is larger than the top one, 4 against 2, because the shadow is shifted
    // downwards.
    const QRectF panel = QRectF(rect()).adjusted(3, 2, -3, -4);
    CardPaint::drawShadow(p, panel, 5, 25, QStringLiteral("drawer-panel"), [](QPainter &painter, const QRectF &face) {
        painter.setPen(Qt::NoPen);
        // Goes from the largest and faintest ring to the smallest and darkest, with alpha 4, 7 and
        // 10. The rings overlap and add up, so the shadow is strongest beside the face and fades
        // outwards.
        for (int i = 3; i >= 1; --i) {
            QColor shade(Qt::black);
            shade.setAlpha(4 + (3 - i) * 3);
            painter.setBrush(shade);
            painter.drawRoundedRect(face.adjusted(-i, -i + 2, i, i + 2), 22 + i, 22 + i);
        }
    });
    CardPaint::drawRoundedFace(p, panel.adjusted(0.5, 0.5, -0.5, -0.5), 22,
                               QPen(QColor::fromRgba(AppColors::borderLight), 1), AppColors::of(ShellTones::drawerBackground));
}

bool AppDrawer::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        // The drawer can move to another window, so its resize filter moves too; leaving it on the
        // old one would cause needless checks. When the drawer is itself the window no filter is
        // installed, as the Resize case below already covers it.
        if (QWidget *top = window(); top != m_window) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = top;
            if (top && top != this)
                top->installEventFilter(this);
        }
        updateCompact();
        break;
    case QEvent::Resize:
        updateCompact();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Watches the window because its height decides the compact layout and can change without the
// drawer being resized. The event isn't consumed, so the window still handles its own resize.
bool AppDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        updateCompact();
    return QWidget::eventFilter(watched, event);
}
