#include "widgets/customer_insights_strip.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_skeleton.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"

#include <QBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {
const QString kStripUnavailable = QStringLiteral("History unavailable");
constexpr QRgb kStripGreen = 0xFF16A34A;
constexpr QRgb kStripRed = 0xFFDC2626;

CustomerInsightsStrip::AnalysisOpener &customerStripOpener()
{
    static CustomerInsightsStrip::AnalysisOpener opener;
    return opener;
}

CustomerStripBadge customerStripFlagBadge(const CustomerPrivateFlag &flag)
{
    return {flag.tag, flag.type == u"VIP" ? CustomerStripBadge::Tone::green : CustomerStripBadge::Tone::accent, {}};
}

void customerStripAppendFlags(QList<CustomerStripBadge> &badges, const QList<CustomerPrivateFlag> &flags)
{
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

QLabel *customerStripText(const QString &text, double size, int weight, QRgb color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    AppTypography::apply(label, size, weight);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
    return label;
}
} // namespace

CustomerStripContent CustomerStripContent::of(const std::shared_ptr<const CustomerOrderInsights> &history,
                                              const std::optional<QString> &error, bool compact)
{
    CustomerStripContent content;
    const bool matched = history && history->phoneMatched;
    if (!matched) {
        if (!history && !error) {
            content.loading = true;
        } else {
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
    QList<CustomerPrivateFlag> others = history->flags;
    for (qsizetype i = 0; i < others.size(); ++i) {
        if (others.at(i).type == u"VIP") {
            content.vipTooltip = others.at(i).tag;
            others.removeAt(i);
            break;
        }
    }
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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
    customerStripOpener() = std::move(opener);
}

std::shared_ptr<const CustomerOrderInsights> CustomerInsightsStrip::seedHistory() const
{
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
    const bool otherOrder = fields.orderId != m_fields.orderId;
    const bool newSeed = fields.seedInsights != m_fields.seedInsights || fields.seed != m_fields.seed;
    m_fields = std::move(fields);
    if (otherOrder || CustomerInsightsService::currentScope() != m_scope) {
        scheduleAttach();
        return;
    }
    if (!newSeed)
        return;
    QTimer::singleShot(0, this, [self = QPointer<CustomerInsightsStrip>(this)] {
        if (!self || self->m_selfHidden || self->m_fields.orderId.isEmpty())
            return;
        if (std::shared_ptr<const CustomerOrderInsights> seed = self->seedHistory())
            CustomerInsightsService::instance().acceptSeed(self->m_fields.orderId, seed);
    });
}

void CustomerInsightsStrip::scheduleAttach()
{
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
    m_attachment.detach();
    m_scope = CustomerInsightsService::currentScope();
    if (CustomerInsightsService::canRead() && !m_fields.orderId.isEmpty())
        m_attachment = CustomerInsightsService::instance().attach(m_fields.orderId, seedHistory());
    m_hasShown = false;
    rebuild();
}

void CustomerInsightsStrip::onServiceChanged()
{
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
    const bool shown = CustomerInsightsService::canRead() && !m_fields.orderId.isEmpty();
    if (!shown) {
        setPresent(false);
        return;
    }
    const CustomerInsightsService &service = CustomerInsightsService::instance();
    m_shownValue = service.value(m_fields.orderId);
    m_shownError = service.error(m_fields.orderId);
    m_hasShown = true;
    CustomerStripContent content = CustomerStripContent::of(m_shownValue, m_shownError, m_fields.compact);
    if (m_body && content == m_content) {
        setPresent(true);
        return;
    }
    m_content = std::move(content);
    ++m_builds;
    // The button outlives the rebuilds: only the summary and badges are made again. Without
    // the feature that shows the analysis there is nothing to open, and no button is made.
    if (!m_button && customerStripOpener()) {
        const QColor accent = AppColors::accent();
        static QHash<QRgb, QIcon> icons;
        QIcon &icon = icons[accent.rgba()];
        if (icon.isNull())
            icon = LineIcons::icon(LineIcon::search, accent, 16);
        m_button = new QPushButton(icon, QStringLiteral("Customer analysis"), this);
        m_button->setObjectName(QStringLiteral("customer-analysis-button"));
        m_button->setFlat(true);
        m_button->setCursor(Qt::PointingHandCursor);
        AppTypography::apply(m_button, m_fields.compact ? 12 : 13, 800);
        QPalette palette = m_button->palette();
        palette.setColor(QPalette::ButtonText, accent);
        m_button->setPalette(palette);
        connect(m_button, &QPushButton::clicked, this, [this] {
            if (const AnalysisOpener opener = customerStripOpener())
                opener(this, m_fields.orderId, m_fields.marketplaceOrderId);
        });
    }
    QPushButton *button = m_button;
    if (button)
        button->setVisible(static_cast<bool>(customerStripOpener()));
    if (m_body) {
        if (button)
            button->setParent(this);
        delete m_body;
    }
    m_body = new QWidget(this);
    if (!m_fields.compact) {
        auto *flow = new FlowLayout(6, 6, m_body);
        flow->setCentresRuns(true);
        if (m_content.loading)
            flow->addWidget(new AppSkeleton(90, 20, AppSkeleton::Shape::rectangle, 10));
        for (const CustomerStripBadge &badge : m_content.badges)
            flow->addWidget(customerStripBadgeView(badge));
        if (button)
            flow->addWidget(button);
    } else {
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        if (m_content.loading) {
            line->addWidget(new AppSkeleton(70, 14, AppSkeleton::Shape::rectangle, 7));
        } else if (m_content.unavailable) {
            line->addWidget(customerStripText(kStripUnavailable, 12, 700, AppColors::textMuted));
        } else {
            if (m_content.vipTooltip) {
                CustomerStripBadge vip{QStringLiteral("VIP"), CustomerStripBadge::Tone::green, *m_content.vipTooltip};
                line->addWidget(customerStripBadgeView(vip));
                if (m_content.countText) {
                    auto *divider = new QWidget;
                    divider->setFixedSize(1, 14);
                    divider->setAutoFillBackground(true);
                    QPalette dividerPalette = divider->palette();
                    dividerPalette.setColor(QPalette::Window, QColor::fromRgba(AppColors::borderLight));
                    divider->setPalette(dividerPalette);
                    line->addWidget(divider);
                }
            }
            if (m_content.countText) {
                QLabel *count = customerStripText(*m_content.countText, 12, 900, kStripGreen);
                count->setObjectName(QStringLiteral("customer-strip-count"));
                count->setToolTip(m_content.countTooltip);
                line->addWidget(count);
            } else if (m_content.ordinalText) {
                line->addWidget(customerStripText(*m_content.ordinalText, 11, 600, AppColors::textMuted));
            }
        }
        line->addStretch(1);
        if (button)
            line->addWidget(button);
        column->addLayout(line);
        if (!m_content.secondLine.isEmpty()) {
            auto *badges = new QWidget;
            auto *flow = new FlowLayout(6, 6, badges);
            for (const CustomerStripBadge &badge : m_content.secondLine)
                flow->addWidget(customerStripBadgeView(badge));
            column->addWidget(badges);
        }
    }
    layout()->addWidget(m_body);
    setPresent(true);
}

void CustomerInsightsStrip::setPresent(bool present)
{
    // Hidden, the strip takes no room in the host's layout. Shown again only when this strip
    // hid itself (a strip not yet in a host must not become a window of its own).
    if (!present) {
        if (!m_selfHidden || !isHidden())
            hide();
        m_selfHidden = true;
        return;
    }
    if (!m_selfHidden)
        return;
    m_selfHidden = false;
    if (parentWidget())
        show();
    else
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}
