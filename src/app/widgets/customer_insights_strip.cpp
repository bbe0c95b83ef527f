/*
 * Turns a customer's order history into a small strip in one of two forms: real badge widgets, or
 * a compact form painted by hand. CustomerStripContent::of reduces the service's value and error
 * to plain content, and rebuild() hands that content to rebuildFull() or rebuildCompact().
 * Construction shows what the service holds at once, while attaching waits for the event loop;
 * later service signals lead back into rebuild(). The compact form has a fixed order: fill m_line
 * and m_badges, measure them, place them for a width, then paint. The analysis button is shared by
 * both forms and reads one process-wide opener.
 */
#include "widgets/customer_insights_strip.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"

#include <QBoxLayout>
#include <QHash>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {
const QString kStripUnavailable = QStringLiteral("History unavailable");
constexpr QRgb kStripGreen = AppColors::success;
constexpr QRgb kStripRed = AppColors::danger;

const QString kStripAnalysis = QStringLiteral("Customer analysis");

QIcon customerStripIcon(const QColor &accent)
{
    // One icon per accent colour. operator[] inserts a null icon for a colour not seen before, and
    // the null test then fills that same entry through the reference.
    static QHash<QRgb, QIcon> icons;
    QIcon &icon = icons[accent.rgba()];
    if (icon.isNull())
        icon = LineIcons::icon(LineIcon::search, accent, 16);
    return icon;
}

CustomerInsightsStrip::AnalysisOpener &customerStripOpener()
{
    // A function-local static is built on first use, so the opener can be set from another
    // translation unit's start-up code. It stays empty, and tests false, until setAnalysisOpener()
    // fills it.
    static CustomerInsightsStrip::AnalysisOpener opener;
    return opener;
}

CustomerStripBadge customerStripFlagBadge(const CustomerPrivateFlag &flag)
{
    return {flag.tag, flag.type == u"VIP" ? CustomerStripBadge::Tone::green : CustomerStripBadge::Tone::accent, {}};
}

void customerStripAppendFlags(QList<CustomerStripBadge> &badges, const QList<CustomerPrivateFlag> &flags)
{
    // At most two flags get a badge of their own and the rest are counted: five flags give two
    // badges and "+3 flags", exactly two give no counter.
    for (qsizetype i = 0; i < flags.size() && i < 2; ++i)
        badges.append(customerStripFlagBadge(flags.at(i)));
    if (flags.size() > 2)
        badges.append({QStringLiteral("+%1 flags").arg(flags.size() - 2), CustomerStripBadge::Tone::accent, {}});
}

void customerStripAppendSystem(QList<CustomerStripBadge> &badges, const QList<CustomerSystemFlag> &flags)
{
    for (const CustomerSystemFlag &flag : flags)
        badges.append({flag.label + QStringLiteral(" · System"), CustomerStripBadge::Tone::red, {}});
}

QWidget *customerStripBadgeView(const CustomerStripBadge &badge)
{
    // Left empty for the accent tone, so the badge is built without a colour of its own. The
    // widget has no parent yet; the caller's layout takes it over.
    std::optional<QColor> color;
    if (badge.tone == CustomerStripBadge::Tone::green)
        color = QColor::fromRgba(kStripGreen);
    else if (badge.tone == CustomerStripBadge::Tone::red)
        color = QColor::fromRgba(kStripRed);
    auto *view = new OnboardingBadge(badge.text, color);
    if (!badge.tooltip.isEmpty())
        view->setToolTip(badge.tooltip);
    return view;
}

} // namespace

CustomerStripContent CustomerStripContent::of(const std::shared_ptr<const CustomerOrderInsights> &history,
                                              const std::optional<QString> &error, bool compact)
{
    CustomerStripContent content;
    // A matched history wins even when an error is also present. Without a match there are two
    // cases: neither history nor error means the answer is still awaited (loading), while an error
    // or an unmatched history means unavailable.
    const bool matched = history && history->phoneMatched;
    if (!matched) {
        if (!history && !error) {
            content.loading = true;
        } else {
            // Compact gets only the flag, which rebuildCompact() turns into a line of text; the
            // full form has no such step and needs the badge.
            content.unavailable = true;
            if (!compact)
                content.badges.append({kStripUnavailable, CustomerStripBadge::Tone::accent, {}});
        }
        return content;
    }
    const std::optional<QString> ordinal = history->ordinalLabel();
    if (!compact) {
        if (history->tenantOrders)
            content.badges.append(
                {QStringLiteral("%1 orders with us").arg(history->tenantOrders->placedOrderCount), CustomerStripBadge::Tone::accent, {}});
        if (ordinal)
            content.badges.append({*ordinal, CustomerStripBadge::Tone::accent, {}});
        customerStripAppendSystem(content.badges, history->systemFlags);
        customerStripAppendFlags(content.badges, history->flags);
        return content;
    }
    // A copy, because the history is shared and const. The first VIP flag leaves the list and
    // becomes the summary's "VIP" pill with its tag as the tooltip. For example, VIP, A, B, C
    // gives the pill on the first line and A, B, "+1 flags" on the second. A further VIP flag
    // would stay among the others.
    QList<CustomerPrivateFlag> others = history->flags;
    for (qsizetype i = 0; i < others.size(); ++i) {
        if (others.at(i).type == u"VIP") {
            content.vipTooltip = others.at(i).tag;
            others.removeAt(i);
            break;
        }
    }
    // The count takes the summary's place and pushes the ordinal into its tooltip: 1 gives "1
    // order", 3 gives "3 orders". The ordinal is shown as text only when there are no order
    // totals.
    if (history->tenantOrders) {
        const qint64 count = history->tenantOrders->placedOrderCount;
        content.countText = QString::number(count) + (count == 1 ? QStringLiteral(" order") : QStringLiteral(" orders"));
        content.countTooltip = ordinal.value_or(QStringLiteral("Orders placed with this business"));
    } else {
        content.ordinalText = ordinal;
    }
    customerStripAppendSystem(content.secondLine, history->systemFlags);
    customerStripAppendFlags(content.secondLine, others);
    return content;
}

CustomerInsightsStrip::CustomerInsightsStrip(Fields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("customer-insights-strip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&CustomerInsightsService::instance(), &CustomerInsightsService::changed, this,
            &CustomerInsightsStrip::onServiceChanged);
    rebuild();
    scheduleAttach();
}

CustomerInsightsStrip::~CustomerInsightsStrip()
{
    m_attachment.detach();
}

void CustomerInsightsStrip::setAnalysisOpener(AnalysisOpener opener)
{
    // Only stores the function. Strips that already exist are not notified; they read it at their
    // next rebuild or measurement.
    customerStripOpener() = std::move(opener);
}

std::shared_ptr<const CustomerOrderInsights> CustomerInsightsStrip::seedHistory() const
{
    // A history the host has already read is preferred, which saves parsing the JSON seed.
    if (m_fields.seedInsights)
        return m_fields.seedInsights;
    if (!m_fields.seed)
        return nullptr;
    try {
        return CustomerOrderInsights::parse(&*m_fields.seed);
    } catch (const std::exception &) {
        // An unreadable seed counts as none: the service's answer fills the strip.
        return nullptr;
    }
}

void CustomerInsightsStrip::setFields(Fields fields)
{
    // Both comparisons must run before the move replaces the old fields. The ready-made histories
    // are compared by pointer, so another object with equal contents counts as a new seed.
    const bool otherOrder = fields.orderId != m_fields.orderId;
    const bool newSeed = fields.seedInsights != m_fields.seedInsights || fields.seed != m_fields.seed;
    m_fields = std::move(fields);
    // attachNow() reads the fields again and passes the seed along, so this path does not offer
    // the seed separately.
    if (otherOrder || CustomerInsightsService::currentScope() != m_scope) {
        scheduleAttach();
        return;
    }
    if (!newSeed)
        return;
    // The lambda reads the fields when it runs, not when it is queued, so after several calls in a
    // row the order and seed offered are the latest pair.
    QTimer::singleShot(0, this, [self = QPointer<CustomerInsightsStrip>(this)] {
        if (!self || self->m_selfHidden || self->m_fields.orderId.isEmpty())
            return;
        if (std::shared_ptr<const CustomerOrderInsights> seed = self->seedHistory())
            CustomerInsightsService::instance().acceptSeed(self->m_fields.orderId, seed);
    });
}

void CustomerInsightsStrip::scheduleAttach()
{
    // Several setFields() calls before the event loop runs end in one attach, made with the last
    // fields.
    if (m_attachQueued)
        return;
    m_attachQueued = true;
    // After the first frame: the first build shows what the service already holds.
    QTimer::singleShot(0, this, [self = QPointer<CustomerInsightsStrip>(this)] {
        if (self)
            self->attachNow();
    });
}

void CustomerInsightsStrip::attachNow()
{
    m_attachQueued = false;
    // The old order is given up before the new one is taken. When reading is not allowed or the
    // order id is empty, the strip stays detached and the rebuild below hides it.
    m_attachment.detach();
    // Remembered so that setFields() can tell a changed scope even when the order id is the same.
    m_scope = CustomerInsightsService::currentScope();
    if (CustomerInsightsService::canRead() && !m_fields.orderId.isEmpty())
        m_attachment = CustomerInsightsService::instance().attach(m_fields.orderId, seedHistory());
    m_hasShown = false;
    rebuild();
}

void CustomerInsightsStrip::onServiceChanged()
{
    // Signals that arrive before the queued attach are ignored, since attachNow() rebuilds by
    // itself.
    if (m_fields.orderId.isEmpty() || !m_attachment.isAttached())
        return;
    const CustomerInsightsService &service = CustomerInsightsService::instance();
    // Most notifications concern other orders: nothing to do unless this order's value or
    // error is another one.
    if (m_hasShown && service.value(m_fields.orderId) == m_shownValue && service.error(m_fields.orderId) == m_shownError)
        return;
    rebuild();
}

void CustomerInsightsStrip::rebuild()
{
    // Checked at each rebuild, so a right that was lost since the last one hides the strip.
    const bool shown = CustomerInsightsService::canRead() && !m_fields.orderId.isEmpty();
    if (!shown) {
        setPresent(false);
        return;
    }
    const CustomerInsightsService &service = CustomerInsightsService::instance();
    // Kept for the comparison in onServiceChanged(). The values are shared pointers, so a new
    // object with equal contents still counts as a change there and leads back here.
    m_shownValue = service.value(m_fields.orderId);
    m_shownError = service.error(m_fields.orderId);
    m_hasShown = true;
    CustomerStripContent content = CustomerStripContent::of(m_shownValue, m_shownError, m_fields.compact);
    // A matched history without totals, ordinal or flags yields the same default content a new
    // strip starts with. Without the m_body test the first full build would be skipped.
    if (m_body && content == m_content) {
        setPresent(true);
        return;
    }
    m_content = std::move(content);
    ++m_builds;
    // Compact, the button is drawn until the pointer or the keyboard comes to it.
    if (!m_fields.compact)
        ensureButton();
    QPushButton *button = m_button;
    if (button)
        button->setVisible(static_cast<bool>(customerStripOpener()));
    if (m_fields.compact)
        rebuildCompact(button);
    else
        rebuildFull(button);
    setPresent(true);
}

void CustomerInsightsStrip::ensureButton()
{
    // The button outlives the rebuilds: only the summary and badges are made again. Without
    // the feature that shows the analysis there is nothing to open, and no button is made.
    if (m_button || !customerStripOpener())
        return;
    const QColor accent = AppColors::accent();
    m_button = new QPushButton(customerStripIcon(accent), kStripAnalysis, this);
    m_button->setObjectName(QStringLiteral("customer-analysis-button"));
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    // The compact values, 12 and 800, must agree with compactButtonSize() and paintEvent();
    // otherwise the label would jump when the real button replaces the drawn one.
    AppTypography::apply(m_button, m_fields.compact ? 12 : 13, 800);
    QPalette palette = m_button->palette();
    palette.setColor(QPalette::ButtonText, accent);
    m_button->setPalette(palette);
    // The order is read from m_fields at the click, so a reused strip opens the order it shows
    // now. The opener is copied first, so it stays alive even if it is replaced while it runs.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (const AnalysisOpener opener = customerStripOpener())
            opener(this, m_fields.orderId, m_fields.marketplaceOrderId);
    });
}

void CustomerInsightsStrip::rebuildFull(QPushButton *button)
{
    // Sends size hints, painting and resizing back to the ordinary widget path. The painted items
    // and the placeholder belong to the compact form only.
    m_compactBuilt = false;
    m_line.clear();
    m_badges.clear();
    delete m_placeholder;
    m_placeholder = nullptr;
    if (!layout()) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }
    if (m_body) {
        // The button is a child of the old body through its layout. It must move out first, or
        // deleting the body would destroy it and leave m_button dangling.
        if (button)
            button->setParent(this);
        delete m_body;
    }
    m_body = new QWidget(this);
    auto *flow = new FlowLayout(6, 6, m_body);
    flow->setCentresRuns(true);
    if (m_content.loading)
        flow->addWidget(new AppSkeleton(90, 20, AppSkeleton::Shape::rectangle, 10));
    for (const CustomerStripBadge &badge : m_content.badges)
        flow->addWidget(customerStripBadgeView(badge));
    if (button)
        flow->addWidget(button);
    layout()->addWidget(m_body);
}

void CustomerInsightsStrip::rebuildCompact(QPushButton *button)
{
    // A strip that switched forms drops the full form's widgets; the button stays a child.
    if (m_body) {
        if (button)
            button->setParent(this);
        delete m_body;
        m_body = nullptr;
    }
    // The strip measures and places itself in compact form, so the full form's column layout must
    // go. rebuildFull() makes a new one when it finds none; deleting a null layout does nothing.
    delete layout();
    // Needed again although rebuild() has just set it, because setParent() hides a widget.
    if (button)
        button->setVisible(static_cast<bool>(customerStripOpener()));
    m_line.clear();
    m_badges.clear();
    if (m_content.loading) {
        // A placeholder that is already there is kept across repeated loading builds. A new one
        // needs show(), since no layout does that for it here.
        if (!m_placeholder) {
            m_placeholder = new AppSkeleton(70, 14, AppSkeleton::Shape::rectangle, 7, this);
            m_placeholder->show();
        }
    } else {
        delete m_placeholder;
        m_placeholder = nullptr;
        if (m_content.unavailable) {
            m_line.append({CompactItem::Kind::text, kStripUnavailable, QColor::fromRgba(AppColors::textMuted), {}, {}, {}, {}});
            m_line.last().font = AppTypography::font(12, 700, this);
        } else {
            if (m_content.vipTooltip) {
                m_line.append({CompactItem::Kind::badge, QStringLiteral("VIP"), QColor::fromRgba(kStripGreen), {}, *m_content.vipTooltip, {}, {}});
                // The divider appears only when a count follows the VIP pill. Its size is given
                // here because refreshCompactMetrics() measures badges and texts but leaves
                // dividers alone.
                if (m_content.countText)
                    m_line.append({CompactItem::Kind::divider, {}, QColor::fromRgba(AppColors::borderLight), {}, {}, QSize(1, 14), {}});
            }
            if (m_content.countText) {
                m_line.append({CompactItem::Kind::text, *m_content.countText, QColor::fromRgba(kStripGreen), AppTypography::font(12, 900, this), m_content.countTooltip, {}, {}});
            } else if (m_content.ordinalText) {
                m_line.append({CompactItem::Kind::text, *m_content.ordinalText, QColor::fromRgba(AppColors::textMuted), AppTypography::font(11, 600, this), {}, {}, {}});
            }
        }
        for (const CustomerStripBadge &badge : m_content.secondLine) {
            QColor tone = AppColors::accent();
            if (badge.tone == CustomerStripBadge::Tone::green)
                tone = QColor::fromRgba(kStripGreen);
            else if (badge.tone == CustomerStripBadge::Tone::red)
                tone = QColor::fromRgba(kStripRed);
            m_badges.append({CompactItem::Kind::badge, badge.text, tone, {}, badge.tooltip, {}, {}});
        }
    }
    // From here on the size hints, resizing, painting and tooltips use the painted items instead
    // of child widgets.
    m_compactBuilt = true;
    refreshCompactMetrics();
    // Tab reaches the drawn button and hands over to a real one.
    setFocusPolicy(!m_button && customerStripOpener() ? Qt::TabFocus : Qt::NoFocus);
    // Painted text is invisible to a screen reader, so the items are joined into the accessible
    // name, such as "VIP, 3 orders". The divider has no text and is left out.
    QStringList spoken;
    for (const CompactItem &item : std::as_const(m_line))
        if (!item.text.isEmpty())
            spoken.append(item.text);
    for (const CompactItem &item : std::as_const(m_badges))
        spoken.append(item.text);
    setAccessibleName(m_content.loading ? QStringLiteral("Customer history loading") : spoken.join(QStringLiteral(", ")));
    updateGeometry();
    // Needs the sizes measured by refreshCompactMetrics() above. Placing at the present width at
    // once keeps the rectangles valid even if the layout does not resize the strip.
    placeCompact(width());
    update();
}

void CustomerInsightsStrip::refreshCompactMetrics()
{
    // Badges share one font, set here; texts keep the font chosen for their role and are only
    // measured.
    const QFont badgeFont = AppTypography::font(11, 800, this);
    for (CompactItem &item : m_line) {
        if (item.kind == CompactItem::Kind::badge) {
            item.font = badgeFont;
            item.size = OnboardingBadge::pillSize(item.text, badgeFont);
        } else if (item.kind == CompactItem::Kind::text) {
            const QFontMetrics metrics(item.font);
            item.size = QSize(metrics.horizontalAdvance(item.text), metrics.height());
        }
    }
    for (CompactItem &item : m_badges) {
        item.font = badgeFont;
        item.size = OnboardingBadge::pillSize(item.text, badgeFont);
    }
    // The rectangles no longer fit the new sizes. No real width equals -1, so the next resize or
    // paint places the items again unless the caller does it first.
    m_placedWidth = -1;
}

int CustomerInsightsStrip::compactFirstLineHeight() const
{
    // 14 is the placeholder's height, and 70 in the width calculations is its width; both must
    // match the skeleton made in rebuildCompact().
    int height = m_placeholder ? 14 : 0;
    for (const CompactItem &item : m_line)
        height = std::max(height, item.size.height());
    if (const QSize button = compactButtonSize(); button.isValid())
        height = std::max(height, button.height());
    return height;
}

int CustomerInsightsStrip::compactNaturalWidth() const
{
    // The width at which nothing wraps, with a gap only between neighbours. A count of 50 and a
    // button of 130 need 50 + 6 + 130 = 186; badges adding up to 90 leave the result at 186.
    constexpr int gap = 6;
    int width = m_placeholder ? 70 : 0;
    for (const CompactItem &item : m_line)
        width += (width > 0 ? gap : 0) + item.size.width();
    if (const QSize button = compactButtonSize(); button.isValid())
        width += (width > 0 ? gap : 0) + button.width();
    int badges = 0;
    for (const CompactItem &item : m_badges)
        badges += (badges > 0 ? gap : 0) + item.size.width();
    return std::max(width, badges);
}

int CustomerInsightsStrip::compactHeight(int width) const
{
    // Repeats the wrapping of placeCompact() without moving anything. The two must stay in step,
    // or the layout would reserve a height other than the one painted.
    constexpr int gap = 6;
    int height = compactFirstLineHeight();
    if (m_badges.isEmpty())
        return height;
    int x = 0;
    int rowHeight = 0;
    int rows = 0;
    for (const CompactItem &item : m_badges) {
        // With width 100 and badges of 60, 50 and 30, the second wraps (60 + 6 + 50 = 116) and the
        // third fits beside it (50 + 6 + 30 = 86). The x > 0 test keeps a badge wider than the
        // strip on its own row instead of leaving an empty row before it.
        if (x > 0 && x + gap + item.size.width() > width) {
            rows += rowHeight + gap;
            x = 0;
            rowHeight = 0;
        }
        x += (x > 0 ? gap : 0) + item.size.width();
        rowHeight = std::max(rowHeight, item.size.height());
    }
    return height + 4 + rows + rowHeight;
}

int CustomerInsightsStrip::placeCompact(int width)
{
    constexpr int gap = 6;
    const int lineHeight = compactFirstLineHeight();
    int x = 0;
    if (m_placeholder) {
        m_placeholder->setGeometry(0, (lineHeight - 14) / 2, 70, 14);
        x = 70;
    }
    for (CompactItem &item : m_line) {
        x += x > 0 ? gap : 0;
        item.rect = QRect(QPoint(x, (lineHeight - item.size.height()) / 2), item.size);
        x += item.size.width();
    }
    // An invalid rectangle means there is no button to draw, click or focus; the event handlers
    // rely on that.
    m_buttonRect = QRect();
    if (const QSize hint = compactButtonSize(); hint.isValid()) {
        // Right-aligned, but never over the summary. With the summary ending at 50 and a button of
        // 130, a width of 300 puts it at 170, while a width of 150 gives max(56, 20) = 56 and lets
        // it run past the edge.
        m_buttonRect = QRect(std::max(x + gap, width - hint.width()), (lineHeight - hint.height()) / 2, hint.width(), hint.height());
        if (m_button)
            m_button->setGeometry(m_buttonRect);
    }
    int y = lineHeight + 4;
    x = 0;
    int rowHeight = 0;
    for (CompactItem &item : m_badges) {
        if (x > 0 && x + gap + item.size.width() > width) {
            y += rowHeight + gap;
            x = 0;
            rowHeight = 0;
        }
        x += x > 0 ? gap : 0;
        item.rect = QRect(QPoint(x, y), item.size);
        x += item.size.width();
        rowHeight = std::max(rowHeight, item.size.height());
    }
    m_placedWidth = width;
    return m_badges.isEmpty() ? lineHeight : y + rowHeight;
}

QSize CustomerInsightsStrip::sizeHint() const
{
    if (!m_compactBuilt)
        return QWidget::sizeHint();
    const int width = compactNaturalWidth();
    return QSize(width, compactHeight(width));
}

QSize CustomerInsightsStrip::minimumSizeHint() const
{
    if (!m_compactBuilt)
        return QWidget::minimumSizeHint();
    // The first line cannot wrap, so it counts in full. The badges can, so only the widest one
    // matters.
    int width = m_placeholder ? 70 : 0;
    for (const CompactItem &item : m_line)
        width += (width > 0 ? 6 : 0) + item.size.width();
    if (const QSize button = compactButtonSize(); button.isValid())
        width += (width > 0 ? 6 : 0) + button.width();
    for (const CompactItem &item : m_badges)
        width = std::max(width, item.size.width());
    return QSize(width, compactHeight(width));
}

bool CustomerInsightsStrip::hasHeightForWidth() const
{
    // Only the badge rows wrap; without badges the height is the same at any width.
    return m_compactBuilt ? !m_badges.isEmpty() : QWidget::hasHeightForWidth();
}

int CustomerInsightsStrip::heightForWidth(int width) const
{
    return m_compactBuilt ? compactHeight(width) : QWidget::heightForWidth(width);
}

void CustomerInsightsStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Placing depends on the width alone, so a change of height costs nothing.
    if (m_compactBuilt && m_placedWidth != width())
        placeCompact(width());
}

void CustomerInsightsStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (!m_compactBuilt)
        return;
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::ApplicationFontChange || type == QEvent::StyleChange) {
        // The text scale changed: the unavailable, count and ordinal texts keep their sizes' roles.
        for (CompactItem &item : m_line) {
            // Badge fonts are renewed in refreshCompactMetrics(), and dividers have none. The role
            // of a text is recognised by comparing it with the strings it was built from.
            if (item.kind != CompactItem::Kind::text)
                continue;
            if (item.text == kStripUnavailable)
                item.font = AppTypography::font(12, 700, this);
            else if (m_content.countText && item.text == *m_content.countText)
                item.font = AppTypography::font(12, 900, this);
            else
                item.font = AppTypography::font(11, 600, this);
        }
        refreshCompactMetrics();
        updateGeometry();
        placeCompact(width());
        update();
    }
}

void CustomerInsightsStrip::paintEvent(QPaintEvent *event)
{
    if (!m_compactBuilt) {
        QWidget::paintEvent(event);
        return;
    }
    // Catches items measured again or a width changed since the last placement, so stale
    // rectangles are not painted.
    if (m_placedWidth != width())
        placeCompact(width());
    QPainter p(this);
    for (const CompactItem &item : std::as_const(m_line)) {
        switch (item.kind) {
        case CompactItem::Kind::badge:
            OnboardingBadge::paintPill(p, item.rect, item.text, item.color, item.font);
            break;
        case CompactItem::Kind::divider:
            p.fillRect(item.rect, item.color);
            break;
        case CompactItem::Kind::text:
            p.setPen(item.color);
            p.setFont(item.font);
            p.drawText(item.rect, Qt::AlignLeft | Qt::AlignVCenter, item.text);
            break;
        }
    }
    for (const CompactItem &item : std::as_const(m_badges))
        OnboardingBadge::paintPill(p, item.rect, item.text, item.color, item.font);
    if (!m_button && m_buttonRect.isValid()) {
        // As the flat button draws itself: the icon, then the label, centred together.
        const QColor accent = AppColors::accent();
        const QFont font = AppTypography::font(12, 800, this);
        const QFontMetrics metrics(font);
        // A 16 pixel icon, a gap of 4, then the label. QRect::right() is the last pixel inside, so
        // the label's start at iconRect.right() + 5 is exactly left + 20.
        const int contentWidth = 16 + 4 + metrics.horizontalAdvance(kStripAnalysis);
        const int left = m_buttonRect.x() + (m_buttonRect.width() - contentWidth) / 2;
        const QRect iconRect(left, m_buttonRect.center().y() - 7, 16, 16);
        customerStripIcon(accent).paint(&p, iconRect);
        p.setPen(accent);
        p.setFont(font);
        p.drawText(QRect(iconRect.right() + 5, m_buttonRect.y(), m_buttonRect.right() - iconRect.right() - 4, m_buttonRect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, kStripAnalysis);
    }
}

QSize CustomerInsightsStrip::compactButtonSize() const
{
    // The invalid size tells the measuring and placing methods to leave out both the button and
    // its gap.
    if (!customerStripOpener())
        return {};
    if (m_button)
        return m_button->sizeHint();
    // Measured once per text size on a real button, so the drawn one and the real one that
    // replaces it take the same place.
    static QHash<qint64, QSize> sizes;
    const QFont font = AppTypography::font(12, 800, this);
    // A QFont reports -1 for whichever of the two sizes it was not given, so both go into the key:
    // 12 pixels gives 1200000 - 100 = 1199900, and 9.5 points gives -100000 + 950 = -99050.
    const qint64 key = qint64(font.pixelSize()) * 100000 + qint64(font.pointSizeF() * 100);
    auto it = sizes.find(key);
    if (it == sizes.end()) {
        QPushButton probe(customerStripIcon(AppColors::accent()), kStripAnalysis);
        probe.setFlat(true);
        probe.setFont(font);
        it = sizes.insert(key, probe.sizeHint());
    }
    return *it;
}

void CustomerInsightsStrip::materialiseButton()
{
    // A valid rectangle exists only after placeCompact() ran with an opener set, so the real
    // button always has a place to go.
    if (m_button || !m_fields.compact || !m_buttonRect.isValid())
        return;
    ensureButton();
    if (!m_button)
        return;
    m_button->setGeometry(m_buttonRect);
    m_button->show();
    // Tab should now stop at the button itself and not at the strip as well. The repaint then
    // removes the drawn copy, which paintEvent() leaves out once m_button is set.
    setFocusPolicy(Qt::NoFocus);
    update(m_buttonRect);
}

void CustomerInsightsStrip::enterEvent(QEnterEvent *event)
{
    materialiseButton();
    QWidget::enterEvent(event);
}

void CustomerInsightsStrip::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_button || !m_buttonRect.isValid())
        return;
    materialiseButton();
    // Passing the reason on lets the button treat the focus as coming from the keyboard when Tab
    // brought it.
    if (m_button)
        m_button->setFocus(event->reason());
}

void CustomerInsightsStrip::mouseReleaseEvent(QMouseEvent *event)
{
    // A click that reached the drawn button before any hover made it real.
    if (!m_button && m_buttonRect.contains(event->position().toPoint()) && event->button() == Qt::LeftButton) {
        if (const AnalysisOpener opener = customerStripOpener())
            opener(this, m_fields.orderId, m_fields.marketplaceOrderId);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool CustomerInsightsStrip::event(QEvent *event)
{
    // Compact, it draws everything by hand on each of a board's cards: the style sheet's
    // per-widget bookkeeping would weigh more than the strip (the button is polished as usual).
    if (event->type() == QEvent::Polish && m_fields.compact)
        return true;
    if (event->type() == QEvent::ToolTip && m_compactBuilt) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Painted items are not widgets, so their tooltips are looked up by rectangle. Passing
        // that rectangle to showText() makes the tip vanish when the pointer leaves the item.
        for (const QList<CompactItem> *items : {&m_line, &m_badges}) {
            for (const CompactItem &item : *items) {
                if (!item.tooltip.isEmpty() && item.rect.contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), item.tooltip, this, item.rect);
                    return true;
                }
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void CustomerInsightsStrip::setPresent(bool present)
{
    // Hidden, the strip takes no room in the host's layout. Shown again only when this strip
    // hid itself (a strip not yet in a host must not become a window of its own).
    if (!present) {
        // The second test hides the strip again when a host has shown it since it hid itself.
        if (!m_selfHidden || !isHidden())
            hide();
        m_selfHidden = true;
        return;
    }
    // A strip that did not hide itself leaves its visibility to the host.
    if (!m_selfHidden)
        return;
    m_selfHidden = false;
    // Without a parent, show() would open a window. Clearing the mark of an explicit hide instead
    // lets a layout that takes the strip later show it.
    if (parentWidget())
        show();
    else
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}
