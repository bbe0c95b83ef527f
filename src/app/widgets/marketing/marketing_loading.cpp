/*
 * Stands in for marketing content while it loads, fails to load or refreshes. MarketingLoading
 * wraps a placeholder, keeps the mouse and keyboard off it and announces its label when shown; the
 * skeleton widgets are the shapes such a placeholder can take, put together from blank blocks in
 * panels. MarketingLoadError shows a message with an optional detail and passes a click on its
 * button to the caller's retry callback. MarketingRefreshProgress is a thin strip whose sweep runs
 * only while it is active, visible and motion is allowed. Skeletons that switch between layouts by
 * width take the rule from MarketingKit.
 */
#include "widgets/marketing/marketing_loading.h"

#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_leaf_accessible.h"
#include "widgets/line_icons.h"
#include "widgets/live_region.h"
#include "widgets/marketing/marketing_ui.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_divider.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace {
// The loading area is one leaf for assistive technology: its placeholders are not content.
class MarketingLoadingAccessible : public KitLeafAccessible
{
public:
    explicit MarketingLoadingAccessible(QWidget *widget)
        : KitLeafAccessible(widget, QAccessible::StatusBar)
    {
    }
};

// Qt offers each class name in the object's inheritance chain to the installed factories. The
// exact name match limits this one to MarketingLoading and classes derived from it, and a null
// answer leaves the object to other factories. The widget type test is what makes the static cast
// below valid.
QAccessibleInterface *marketingLoadingAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("MarketingLoading") && object && object->isWidgetType())
        return new MarketingLoadingAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

void marketingSetLabelColor(QLabel *label, QRgb color)
{
    // Works on a copy of the label's own palette and changes one role, so the other colours stay
    // as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
}

// A block that the surrounding layout can neither stretch nor squeeze, unlike the skeletons
// created without a width, which share out the room in a row.
QWidget *marketingFixedBlock(int width, int height)
{
    auto *block = new AppSkeleton(width, height);
    block->setFixedSize(width, height);
    return block;
}

// An icon block, a gap and `lines` lines of `lineHeight`, as one row.
QWidget *marketingIconRow(int iconSize, int gap, int lineHeight)
{
    auto *row = new QWidget;
    auto *layout = kitRowLayout(row, gap);
    // The icon keeps its size at the top, while the text lines take the remaining width through
    // their stretch of 1.
    layout->addWidget(marketingFixedBlock(iconSize, iconSize), 0, Qt::AlignTop);
    layout->addWidget(AppSkeleton::lines(2, lineHeight), 1, Qt::AlignVCenter);
    return row;
}

// Columns start with no spacing between items, so each gap is either an explicit addSpacing() or a
// later setSpacing() by the caller.
QVBoxLayout *marketingColumn(QWidget *owner)
{
    auto *column = kitColumnLayout(owner, 0);
    return column;
}

// The horizontal room a panel's own margins take: with 16 on the left and 16 on the right it
// returns 32. Added to the width of the panel's body, it gives the width of the whole panel. The
// panel must already have a layout, since the pointer is used without a check.
int marketingPanelInset(QWidget *panel)
{
    const QMargins margins = panel->layout()->contentsMargins();
    return margins.left() + margins.right();
}
} // namespace

// ---- MarketingLoading --------------------------------------------------------------------

MarketingLoading::MarketingLoading(const QString &label, QWidget *placeholder, QWidget *parent)
    : QWidget(parent), m_label(label)
{
    // The static initialiser runs once per process, at the first construction, so the factory is
    // in place before assistive technology can ask for an interface to any of these widgets.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(marketingLoadingAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("marketing-loading"));
    setAccessibleName(label);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scope = new AppSkeletonScope(placeholder, this);
    scope->setAttribute(Qt::WA_TransparentForMouseEvents);
    scope->setFocusPolicy(Qt::NoFocus);
    // The placeholder may be null, in which case only the scope is set up. The child list is
    // recursive but taken once, here: a widget added to the placeholder later keeps its own focus
    // policy.
    if (placeholder) {
        placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget *child : placeholder->findChildren<QWidget *>())
            child->setFocusPolicy(Qt::NoFocus);
    }
    layout->addWidget(scope);
}

// The announcement belongs to the show event, not to construction, so an area built in advance
// stays silent until it appears and speaks again each time it is shown anew.
void MarketingLoading::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    announceLiveRegion(this, m_label);
}

// ---- MarketingLoadError ------------------------------------------------------------------

MarketingLoadError::MarketingLoadError(const QString &message, const QString &detail, std::function<void()> retry,
                                       QWidget *parent)
    : QWidget(parent), m_retry(std::move(retry))
{
    setObjectName(QStringLiteral("marketing-load-error"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    auto *body = new QWidget;
    auto *column = marketingColumn(body);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new LineIconView(LineIcon::cloudOff, QColor::fromRgba(AppColors::textMuted), 20), 0, Qt::AlignTop);
    m_message = new QLabel(message);
    m_message->setObjectName(QStringLiteral("marketing-load-error-message"));
    // Plain text keeps a message that contains markup characters, such as <b>, from being rendered
    // as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    AppTypography::apply(m_message, 14, 900);
    row->addWidget(m_message, 1);
    column->addLayout(row);
    m_detail = new QLabel(detail);
    m_detail->setObjectName(QStringLiteral("marketing-load-error-detail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    AppTypography::apply(m_detail, 12, 600);
    marketingSetLabelColor(m_detail, AppColors::textMuted);
    m_detail->setVisible(!detail.isEmpty());
    column->addSpacing(8);
    column->addWidget(m_detail);
    auto *button = new QPushButton(QStringLiteral("Try again"));
    kitAccentIcon(button, LineIcon::refresh, 18);
    button->setObjectName(QStringLiteral("marketing-try-again"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    AppTypography::apply(button, 14, 800);
    // The button is there even without a callback; a click then does nothing. Calling an empty
    // std::function would throw, hence the test.
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_retry)
            m_retry();
    });
    column->addSpacing(4);
    column->addWidget(button, 0, Qt::AlignLeft);
    outer->addWidget(new OnboardingPanel(body, true, this));
}

void MarketingLoadError::setMessage(const QString &message)
{
    if (message != m_message->text())
        m_message->setText(message);
}

void MarketingLoadError::setDetail(const QString &detail)
{
    // isHidden() tells whether the label itself was hidden, while isVisible() would also be false
    // whenever the card is off screen. An empty detail on a hidden label therefore compares true
    // with true and returns early, even before the card is shown.
    if (detail == m_detail->text() && m_detail->isHidden() == detail.isEmpty())
        return;
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

QString MarketingLoadError::message() const
{
    return m_message->text();
}

QString MarketingLoadError::detail() const
{
    return m_detail->text();
}

// ---- MarketingRefreshProgress ------------------------------------------------------------

MarketingRefreshProgress::MarketingRefreshProgress(const QString &label, QWidget *parent)
    : MarketingRefreshProgress(false, label, parent)
{
}

// Starting out active does not start the sweep here; the first show event does that through
// syncAnimation(). The accessible name is empty while idle, so the reserved slot has no label to
// read out.
MarketingRefreshProgress::MarketingRefreshProgress(bool active, const QString &label, QWidget *parent)
    : QWidget(parent), m_label(label), m_active(active)
{
    setObjectName(QStringLiteral("marketing-refresh-progress"));
    setFixedHeight(slotHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Hidden or not, the slot keeps its place in any layout.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setAccessibleName(m_active ? m_label : QString());
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(1400);
    // A loop count of -1 repeats until stop() is called, so syncAnimation() has to end it.
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void MarketingRefreshProgress::setActive(bool active)
{
    if (active == m_active)
        return;
    // The flag is set first because syncAnimation() reads it. The explicit update() is still
    // needed: with animations off, or once the sweep has stopped, no value change would trigger a
    // repaint.
    m_active = active;
    setAccessibleName(m_active ? m_label : QString());
    syncAnimation();
    update();
}

// The one place that starts or stops the sweep, called whenever the active flag or the visibility
// changes. The motion setting is read only on these calls, so changing it has no effect on a
// running sweep until the next one.
void MarketingRefreshProgress::syncAnimation()
{
    const bool run = m_active && isVisible() && AppMotion::animationsEnabled();
    if (run && m_animation.state() != QAbstractAnimation::Running)
        m_animation.start();
    else if (!run && m_animation.state() != QAbstractAnimation::Stopped)
        m_animation.stop();
}

void MarketingRefreshProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncAnimation();
}

// When the strip or one of its ancestors is hidden, isVisible() is already false here, so the
// timer does not go on running for something nobody sees.
void MarketingRefreshProgress::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncAnimation();
}

void MarketingRefreshProgress::paintEvent(QPaintEvent *)
{
    if (!m_active)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), 3);
    // The moving segment starts and ends outside the track, so the clip cuts it off at the rounded
    // ends.
    QPainterPath clip;
    clip.addRoundedRect(track, 1.5, 1.5);
    p.setClipPath(clip);
    p.fillRect(track, QColor::fromRgba(AppColors::borderLight));
    // A segment of 40 % sweeping across; standing at the start while animations are off.
    const double segment = track.width() * 0.4;
    // The sweep starts just left of the track and ends just past its right edge, so the loop
    // restarts unseen. For a width of 200 the segment is 80: left is -80 at value 0, 60 at 0.5 and
    // 200 at 1.
    const double left = m_animation.state() == QAbstractAnimation::Running
        ? -segment + m_animation.currentValue().toDouble() * (track.width() + segment)
        : 0.0;
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::accent());
    p.drawRoundedRect(QRectF(left, 0, segment, 3), 1.5, 1.5);
}

// ---- Skeletons ---------------------------------------------------------------------------

MarketingHeaderSkeleton::MarketingHeaderSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-header-skeleton"));
    auto *outer = marketingColumn(this);
    auto *body = new QWidget;
    // The panel is created before the body gets its layout, because the rule below needs the
    // panel's margins.
    auto *panel = new OnboardingPanel(body, false, this);
    outer->addWidget(panel);
    const int inset = marketingPanelInset(panel);
    // The layout reports the width of the body, while the rule is asked about the whole panel, so
    // the inset is added back. It is captured by value: margins changed later would not be
    // followed.
    auto *split = new MarketingSplitLayout(
        [inset](int width) { return MarketingKit::headerSkeletonSideBySide(width + inset); }, {32, 18});
    body->setLayout(split);
    split->addWidget(marketingIconRow(42, 12, 14));
    auto *buttons = new QWidget;
    auto *row = kitRowLayout(buttons, 10);
    row->addWidget(new AppSkeleton(std::nullopt, 38), 1);
    row->addWidget(new AppSkeleton(std::nullopt, 38), 1);
    split->addWidget(buttons);
}

MarketingCardSkeleton::MarketingCardSkeleton(bool withStats, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-card-skeleton"));
    auto *outer = marketingColumn(this);
    auto *body = new QWidget;
    auto *column = marketingColumn(body);
    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(marketingFixedBlock(42, 42));
    head->addSpacing(12);
    head->addWidget(AppSkeleton::lines(2, 13), 1, Qt::AlignVCenter);
    head->addSpacing(20);
    head->addWidget(marketingFixedBlock(42, 24));
    column->addLayout(head);
    column->addSpacing(16);
    if (withStats) {
        auto *stats = new QHBoxLayout;
        stats->setSpacing(8);
        // Equal stretch gives three equal tiles: a body 316 wide loses two gaps of 8 and leaves
        // 100 for each.
        for (int i = 0; i < 3; ++i)
            stats->addWidget(new AppSkeleton(std::nullopt, 66), 1);
        column->addLayout(stats);
    } else {
        column->addWidget(new AppSkeleton(std::nullopt, 36));
        column->addSpacing(16);
        column->addWidget(AppSkeleton::lines(2, 11));
        column->addSpacing(14);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        // The chips and their gaps come to 100 + 8 + 76 + 8 + 88 = 280, and the stretch after them
        // keeps the row to the left.
        for (int width : {100, 76, 88})
            chips->addWidget(marketingFixedBlock(width, 26));
        chips->addStretch(1);
        column->addLayout(chips);
    }
    column->addSpacing(16);
    auto *shortLine = new AppSkeleton(std::nullopt, 11);
    shortLine->setWidthFactor(0.45);
    column->addWidget(shortLine);
    column->addSpacing(14);
    column->addWidget(kitDivider());
    column->addSpacing(14);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addWidget(new AppSkeleton(std::nullopt, 34), 1);
    actions->addWidget(new AppSkeleton(std::nullopt, 34), 1);
    column->addLayout(actions);
    outer->addWidget(new OnboardingPanel(body, false, this));
}

MarketingOfferGridSkeleton::MarketingOfferGridSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-offer-grid-skeleton"));
    // Columns and cards come from the same shape rule for the same width, so the two answers
    // belong together. Four cards are built whatever the width.
    auto *grid = new MarketingGridLayout([](int width) { return MarketingKit::offerGridSkeletonShape(width).columns; },
                                         [](int width) { return MarketingKit::offerGridSkeletonShape(width).cards; }, this);
    for (int i = 0; i < 4; ++i)
        grid->addWidget(new MarketingCardSkeleton(false));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Hands the question to the grid that the constructor installed on this widget, so the layout is
// never null here.
int MarketingOfferGridSkeleton::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

MarketingCampaignListSkeleton::MarketingCampaignListSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-campaign-list-skeleton"));
    QList<QWidget *> cards;
    for (int i = 0; i < 4; ++i) {
        auto *body = new QWidget;
        auto *column = marketingColumn(body);
        column->addWidget(marketingIconRow(40, 10, 13));
        column->addSpacing(10);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        chips->addWidget(marketingFixedBlock(110, 28));
        chips->addWidget(marketingFixedBlock(70, 28));
        chips->addStretch(1);
        column->addLayout(chips);
        column->addSpacing(8);
        column->addWidget(marketingFixedBlock(160, 14), 0, Qt::AlignLeft);
        column->addSpacing(12);
        column->addWidget(new AppSkeleton(std::nullopt, 60));
        column->addSpacing(12);
        column->addWidget(kitDivider());
        column->addSpacing(12);
        // Built without a parent, because the cards are gathered in a list first and handed to the
        // grid together after the loop. It has to exist before the footer, whose rule needs its
        // margins.
        auto *panel = new OnboardingPanel(body, false);
        const int inset = marketingPanelInset(panel);
        auto *footer = new MarketingSplitLayout(
            [inset](int width) {
                // The text scale is asked for on each call, so the choice uses the scale of that
                // moment, while the inset stays as captured.
                return MarketingKit::campaignListFooterSideBySide(width + inset, AppTypography::textScaleFactor());
            },
            {12, 10}, 170);
        footer->addWidget(new AppSkeleton(std::nullopt, 12));
        footer->addWidget(new AppSkeleton(std::nullopt, 36));
        column->addLayout(footer);
        cards.append(panel);
    }
    auto *outer = marketingColumn(this);
    outer->addWidget(new MarketingCampaignGrid(cards, this));
}

MarketingFormSkeleton::MarketingFormSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-form-skeleton"));
    auto *outer = marketingColumn(this);
    // Here the column's own spacing separates the panels; inside each panel the gaps are explicit.
    outer->setSpacing(12);
    for (int i = 0; i < 3; ++i) {
        auto *body = new QWidget;
        auto *column = marketingColumn(body);
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(marketingFixedBlock(40, 40));
        head->addWidget(AppSkeleton::lines(2, 12), 1, Qt::AlignVCenter);
        column->addLayout(head);
        // Below the head each panel takes 18 + 50 + 12 + 64 = 144, the same for all three.
        column->addSpacing(18);
        column->addWidget(new AppSkeleton(std::nullopt, 50));
        column->addSpacing(12);
        column->addWidget(new AppSkeleton(std::nullopt, 64));
        outer->addWidget(new OnboardingPanel(body, false, this));
    }
}

MarketingRecipientsSkeleton::MarketingRecipientsSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketing-recipients-skeleton"));
    auto *outer = marketingColumn(this);
    outer->setSpacing(12);
    for (int i = 0; i < 3; ++i) {
        auto *body = new QWidget;
        auto *column = marketingColumn(body);
        column->addWidget(AppSkeleton::tile(32));
        column->addSpacing(16);
        column->addWidget(new AppSkeleton(std::nullopt, 32));
        outer->addWidget(new OnboardingPanel(body, false, this));
    }
}

// This and the two functions below return a widget without a parent, so the caller must place it
// in a layout, give it a parent or delete it.
QWidget *marketingHeaderSkeleton()
{
    return new MarketingHeaderSkeleton;
}

QWidget *marketingOfferGridSkeleton()
{
    return new MarketingOfferGridSkeleton;
}

QWidget *marketingCardSkeleton(bool withStats)
{
    return new MarketingCardSkeleton(withStats);
}
