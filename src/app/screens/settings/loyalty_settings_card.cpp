/*
 * Shows the loyalty settings of a tenant or branch and passes the user's changes to a
 * LoyaltySettingsCardState, which holds the values. The state's changed signal calls refresh(),
 * which rebuilds the body when the card's shape changes (loading, branch or tenant) and otherwise
 * updates the existing widgets. Two local classes support this: a layout that wraps the inputs
 * into equal columns, and a chip button that fades between its two looks. Typed text is trimmed
 * before it reaches the state, and showTexts() brings the state's texts back into the fields.
 */
#include "screens/settings/loyalty_settings_card.h"

#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_feedback.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/kit_icon_tile.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_styled_box.h"
#include "widgets/kit/kit_clear.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

namespace {

using LoyaltyCardField = LoyaltySettingsCardState::Field;

const QColor kLoyaltyDark = QColor::fromRgba(AppColors::textDark);
const QColor kLoyaltyMuted = QColor::fromRgba(AppColors::textMuted);
const QColor kLoyaltyGreen(0x16, 0xA3, 0x4A);
// Used between the chips and between the inputs, so both groups keep the same spacing.
constexpr int kLoyaltyGap = 8;

// The five inputs in a grid of equal columns that wraps row by row.
class LoyaltyInputGrid : public QLayout
{
public:
    explicit LoyaltyInputGrid(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // QLayout does not delete the items of a subclass, so this has to. The loop ends when takeAt()
    // returns null; the widgets inside the items belong to their parent widget and are not deleted
    // here.
    ~LoyaltyInputGrid() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() returns null for an index outside the list, which is how Qt's own loops over a
    // layout find the end.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same arithmetic as the real layout but moves nothing, so the announced height and
    // the final one match.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // Assumes one column, the tallest arrangement. Five items of 60 pixels give 5 × 68 − 8 = 332;
    // an empty grid would give −8 and is held at 0.
    QSize sizeHint() const override
    {
        int height = 0;
        for (QLayoutItem *item : m_items)
            height += item->sizeHint().height() + kLoyaltyGap;
        return {240, std::max(0, height - kLoyaltyGap)};
    }
    QSize minimumSize() const override { return {120, 0}; }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Places the items row by row, or with `apply` false just measures them, and returns the
    // height used. With three columns and a width of 616, a cell is (616 − 16) / 3 = 200 wide and
    // the cells start at 0, 208 and 416. Five items 60 high fill two rows, and the result is 136 −
    // 8 = 128.
    int arrange(const QRect &rect, bool apply) const
    {
        const QWidget *host = parentWidget();
        const int columns = LoyaltySettingsCard::inputColumns(rect.width(), settingskit::settingsWindowWidth(host));
        // The division rounds down, so a few pixels may stay free at the right edge. A width
        // smaller than the gaps gives 0 instead of a negative cell.
        const int cell = std::max(0, (rect.width() - (columns - 1) * kLoyaltyGap) / columns);
        int y = rect.y();
        for (int start = 0; start < m_items.size(); start += columns) {
            int rowHeight = 0;
            for (int i = start; i < std::min<int>(start + columns, int(m_items.size())); ++i) {
                QLayoutItem *item = m_items.at(i);
                // The tallest item sets the height for its whole row. Wrapping labels need more
                // height in a narrow cell, so items that can are asked for their height at this
                // width.
                rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height());
            }
            if (apply) {
                for (int i = start; i < std::min<int>(start + columns, int(m_items.size())); ++i)
                    m_items.at(i)->setGeometry(QRect(rect.x() + (i - start) * (cell + kLoyaltyGap), y, cell, rowHeight));
            }
            y += rowHeight + kLoyaltyGap;
        }
        // The loop adds a gap after the last row as well; it is taken off here, together with the
        // offset of the rectangle.
        return m_items.isEmpty() ? 0 : y - kLoyaltyGap - rect.y();
    }

    QList<QLayoutItem *> m_items;
};

// A redemption mode: filled with the primary colour and raised when chosen, grey otherwise;
// the look moves over 160 ms.
class LoyaltyModeChip : public QAbstractButton
{
public:
    LoyaltyModeChip(const QString &text, bool selected, std::function<void()> onTap)
        : m_onTap(std::move(onTap)), m_selected(selected), m_blend(selected ? 1 : 0)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        AppTypography::apply(this, 12.5, 800);
        // The state decides: a click asks it, and the card shows its answer.
        connect(this, &QAbstractButton::clicked, this, [this] {
            // A checkable button has already flipped itself when clicked arrives. This puts the
            // old look back, and showSelected() changes it once the state has really changed.
            setChecked(m_selected);
            if (m_onTap)
                m_onTap();
        });
    }
    // Called on every refresh, so an unchanged value returns early and leaves a running animation
    // alone.
    void showSelected(bool selected)
    {
        setChecked(selected);
        if (selected == m_selected)
            return;
        m_selected = selected;
        const double target = selected ? 1 : 0;
        if (m_animation)
            m_animation->stop();
        // With animations off, or while the chip is not visible, the look jumps straight to its
        // end.
        if (!AppMotion::animationsEnabled() || !isVisible()) {
            m_blend = target;
            update();
            return;
        }
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(160);
        // Starts from the look on screen and not from 0 or 1. If a chip is switched off at a blend
        // of 0.4, it fades from 0.4 to 0 without a jump.
        animation->setStartValue(m_blend);
        animation->setEndValue(target);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_blend = value.toDouble();
            update();
        });
        m_animation = animation;
        // The animation deletes itself when it stops. m_animation is a QPointer and turns null
        // then, so the check above does not meet a dead object.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 36, metrics.height() + 18};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppColors::brandYellow();
        // The three pixels left free at the bottom hold the shadow, which is the same shape moved
        // down by two.
        const QRectF face = QRectF(rect()).adjusted(1.5, 1, -1.5, -3);
        if (m_blend > 0) {
            p.setPen(Qt::NoPen);
            QColor shade(Qt::black);
            // The shadow grows with the blend: alpha 14 of 255 halfway and 28 when fully chosen.
            shade.setAlpha(int(28 * m_blend));
            p.setBrush(shade);
            p.drawRoundedRect(face.translated(0, 2), face.height() / 2, face.height() / 2);
        }
        const QColor fill = AppColors::lerp(AppColors::of(AppColors::placeholderFill), primary, m_blend);
        p.setPen(QPen(AppColors::lerp(QColor::fromRgba(AppColors::borderLight), primary.darker(110), m_blend), 1));
        p.setBrush(fill);
        p.drawRoundedRect(face, face.height() / 2, face.height() / 2);
        // The text colour follows the fill as it is at this moment, not the selected flag. With a
        // dark primary colour the text therefore turns from dark to white partway through the
        // fade.
        const bool light = fill.lightnessF() > 0.6;
        QColor ink = light ? kLoyaltyDark : QColor(Qt::white);
        if (!isEnabled())
            ink.setAlphaF(0.45);
        p.setPen(ink);
        p.drawText(face, Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setPen(QPen(AppColors::accent(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(face.adjusted(-0.5, -0.5, 0.5, 0.5), face.height() / 2, face.height() / 2);
        }
    }

private:
    std::function<void()> m_onTap;
    bool m_selected;
    // What is drawn now, from 0 (grey) to 1 (primary colour), whereas m_selected already holds the
    // target while the fade runs.
    double m_blend;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace

LoyaltySettingsCard::LoyaltySettingsCard(LoyaltySettingsCardState::Config config, QWidget *parent)
    : SettingsCardFrame(parent), m_state(new LoyaltySettingsCardState(this))
{
    setObjectName(QStringLiteral("settings-loyalty"));
    // Both signals are connected before setConfig() and start(), so that changes and messages from
    // these calls already reach the card. The final refresh() covers the case that neither of them
    // reports a change.
    connect(m_state, &LoyaltySettingsCardState::changed, this, &LoyaltySettingsCard::refresh);
    connect(m_state, &LoyaltySettingsCardState::message, this, [this](const QString &text, bool sensitive) {
        AppFeedback::Options options;
        options.sensitive = sensitive;
        AppFeedback::showSnackBar(this, text, options);
    });
    m_state->setConfig(std::move(config));
    m_state->start();
    refresh();
}

LoyaltySettingsCard::~LoyaltySettingsCard()
{
    // The state is a child of the card and is deleted later by the base class, so it still exists
    // here and can be told to end its work.
    m_state->dispose();
}

void LoyaltySettingsCard::setConfig(LoyaltySettingsCardState::Config config)
{
    const LoyaltySettingsCardState::Config &now = m_state->config();
    // Passing the same branch and edit right again leaves the state alone, so a parent may call
    // this on each of its own updates. `now` refers into the state and must not be used after the
    // new config is set.
    if (now.branchId == config.branchId && now.branchName == config.branchName && now.mayEdit == config.mayEdit)
        return;
    m_state->setConfig(std::move(config));
}

// Needs both a wide window and enough room in the grid. In a wide window 600 gives three columns,
// 599 two and 399 one; in a narrow window even 700 gives one. The result is at least 1, and the
// grid relies on that when it divides by it.
int LoyaltySettingsCard::inputColumns(int gridWidth, int windowWidth)
{
    if (!settingskit::isWideSettings(windowWidth))
        return 1;
    if (gridWidth >= 600)
        return 3;
    return gridWidth >= 400 ? 2 : 1;
}

QString LoyaltySettingsCard::fieldKey(Field field)
{
    // There is no default case, so a compiler can warn when a field is added without a key. The
    // empty result below is reached just for a value outside the enum.
    switch (field) {
    case Field::spendAmount:
        return QStringLiteral("spendAmount");
    case Field::earnPoints:
        return QStringLiteral("earnPoints");
    case Field::discountPoints:
        return QStringLiteral("discountPoints");
    case Field::discountValue:
        return QStringLiteral("discountValue");
    case Field::expiryMonths:
        return QStringLiteral("expiryMonths");
    }
    return {};
}

// Compares the shape the card needs with the one it was built for, rebuilds it if they differ and
// then updates the widgets in place. Keeping the widgets between changes preserves focus, cursor
// and running chip fades.
void LoyaltySettingsCard::refresh()
{
    // A branch id made of spaces counts as no branch. buildContent() uses the same test for the
    // branch tile, and the two must stay alike, or the tile would not match the shape.
    const bool hasBranch = !m_state->config().branchId.value_or(QString()).trimmed().isEmpty();
    const QString shape = m_state->isLoading() ? QStringLiteral("loading")
                                               : (hasBranch ? QStringLiteral("branch") : QStringLiteral("tenant"));
    if (shape != m_shape) {
        m_shape = shape;
        rebuild();
        if (m_state->isLoading())
            return;
    }
    // While the skeleton is shown there are no controls to update.
    if (m_state->isLoading())
        return;
    const bool mayEdit = m_state->config().mayEdit;
    const bool saving = m_state->isSaving();
    if (m_enabledToggle) {
        m_enabledToggle->setValue(m_state->enabled());
        m_enabledToggle->setLoading(saving);
        m_enabledToggle->setTapEnabled(mayEdit);
    }
    // buildContent() stores a LoyaltyModeChip in this pointer, which is what makes the static cast
    // valid. The same holds for the reward chip.
    if (auto *chip = static_cast<LoyaltyModeChip *>(m_pointsChip.data())) {
        chip->showSelected(m_state->pointsDiscount());
        chip->setEnabled(mayEdit);
    }
    if (auto *chip = static_cast<LoyaltyModeChip *>(m_rewardChip.data())) {
        chip->showSelected(m_state->rewardItems());
        chip->setEnabled(mayEdit);
    }
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        if (!it.value())
            continue;
        const auto field = Field(it.key());
        const bool discount = field == Field::discountPoints || field == Field::discountValue;
        // The two discount fields can be edited just while the points discount mode is on; the
        // other three depend on the edit right alone.
        it.value()->setEnabled(mayEdit && (!discount || m_state->pointsDiscount()));
    }
    if (m_branchToggle) {
        m_branchToggle->setValue(m_state->shownBranchEnabled());
        m_branchToggle->setLoading(saving);
        m_branchToggle->setTapEnabled(mayEdit);
    }
    if (m_branchName)
        m_branchName->setText(m_state->config().branchName);
    if (m_branchLine) {
        const QString source = m_state->branchSource();
        m_branchLine->setText(source.isEmpty() ? QStringLiteral("Branch loyalty access")
                                               : QStringLiteral("Branch loyalty access • ") + source);
    }
    showTexts();
}

void LoyaltySettingsCard::rebuild()
{
    // Emptied before the old body is retired, so the map does not keep entries for its fields.
    // buildInput() fills it again.
    m_edits.clear();
    kitRetire(contentLayout(), m_body);
    if (m_state->isLoading()) {
        // A 120-pixel area with four lines in a 260-wide column at its centre.
        auto *area = new QWidget;
        area->setObjectName(QStringLiteral("loyalty-skeleton"));
        area->setFixedHeight(120);
        auto *centre = new QHBoxLayout(area);
        centre->setContentsMargins(0, 0, 0, 0);
        QWidget *lines = AppSkeleton::lines(4, 12, 0.55, 12);
        lines->setFixedWidth(260);
        centre->addWidget(lines, 0, Qt::AlignCenter);
        m_body = new AppSkeletonScope(area);
    } else {
        m_body = buildContent();
    }
    contentLayout()->addWidget(m_body);
}

QWidget *LoyaltySettingsCard::buildContent()
{
    // The callbacks below check this guarded pointer, so a tap on a control that outlives the
    // state does nothing.
    QPointer<LoyaltySettingsCardState> state(m_state);
    // Read once, so the spacing keeps its value until the next rebuild. The input grid, in
    // contrast, works out its columns again at each layout pass.
    const int windowWidth = settingskit::settingsWindowWidth(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("loyalty-content"));
    auto *column = kitColumnLayout(content, settingskit::isDenseSettings(windowWidth) ? 10 : 12);

    // A tap asks the state for the opposite of its current value. The pill is updated by
    // refresh(), so it shows what the state made of the request.
    auto *enabled = new ActiveTogglePill(m_state->enabled(), [state] {
        if (state)
            state->setEnabled(!state->enabled());
    });
    enabled->setObjectName(QStringLiteral("loyalty-enabled-toggle"));
    enabled->setAccessibleName(QStringLiteral("Loyalty Points"));
    m_enabledToggle = enabled;
    column->addWidget(new SettingsSectionTitle(LineIcon::star, QStringLiteral("Loyalty Points"),
                                               QStringLiteral("Reward repeat customers with points, discounts, and redeemable menu items."),
                                               enabled));

    auto *chips = new QWidget;
    auto *flow = new FlowLayout(kLoyaltyGap, kLoyaltyGap, chips);
    auto *points = new LoyaltyModeChip(QStringLiteral("Points discount"), m_state->pointsDiscount(), [state] {
        if (state)
            state->setPointsDiscount(!state->pointsDiscount());
    });
    points->setObjectName(QStringLiteral("loyalty-mode-points-discount"));
    auto *rewards = new LoyaltyModeChip(QStringLiteral("Reward items"), m_state->rewardItems(), [state] {
        if (state)
            state->setRewardItems(!state->rewardItems());
    });
    rewards->setObjectName(QStringLiteral("loyalty-mode-reward-items"));
    flow->addWidget(points);
    flow->addWidget(rewards);
    m_pointsChip = points;
    m_rewardChip = rewards;
    column->addWidget(chips);

    auto *inputs = new QWidget;
    inputs->setObjectName(QStringLiteral("loyalty-inputs"));
    auto *grid = new LoyaltyInputGrid(inputs);
    // This order is the order on screen, filled row by row: with two columns the expiry months
    // stand alone in the third row.
    for (Field field : {Field::spendAmount, Field::earnPoints, Field::discountPoints, Field::discountValue, Field::expiryMonths})
        grid->addWidget(buildInput(field));
    column->addWidget(inputs);

    if (!m_state->config().branchId.value_or(QString()).trimmed().isEmpty())
        column->addWidget(buildBranchTile());
    return content;
}

QWidget *LoyaltySettingsCard::buildInput(Field field)
{
    static const QHash<int, QString> labels = {
        {int(Field::spendAmount), QStringLiteral("Spend amount")},
        {int(Field::earnPoints), QStringLiteral("Earn points")},
        {int(Field::discountPoints), QStringLiteral("Discount points")},
        {int(Field::discountValue), QStringLiteral("Discount value")},
        {int(Field::expiryMonths), QStringLiteral("Expiry months")},
    };
    // Money fields get the currency prefix, a keyboard for formatted numbers and the money
    // trimming; the others take whole numbers.
    const bool money = field == Field::spendAmount || field == Field::discountValue;
    auto *block = new QWidget;
    auto *layout = kitColumnLayout(block, 4);
    const QString label = labels.value(int(field));
    layout->addWidget(kitWrappedText(label, 12, 700, kLoyaltyDark));
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("loyalty-input-") + fieldKey(field));
    edit->setAccessibleName(label);
    edit->setMinimumHeight(40);
    edit->setInputMethodHints(money ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
    AppTypography::apply(edit, 13.5, 700);
    if (money) {
        // "PKR " sits inside the field, before the amount.
        auto *prefix = new QLabel(QStringLiteral("PKR "), edit);
        AppTypography::apply(prefix, 13.5, 700);
        QPalette pal = prefix->palette();
        pal.setColor(QPalette::WindowText, kLoyaltyMuted);
        prefix->setPalette(pal);
        // Lets a click on the prefix through to the edit below, so it sets the cursor as elsewhere
        // in the field.
        prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int prefixWidth = prefix->fontMetrics().horizontalAdvance(prefix->text());
        // The label is placed by hand because the edit has no layout. Its height equals the
        // minimum height set above, so change both 40s together. The text margin then keeps typed
        // digits clear of it: a prefix 30 wide gives a margin of 34.
        prefix->setGeometry(10, 0, prefixWidth, 40);
        edit->setTextMargins(prefixWidth + 4, 0, 0, 0);
    }
    QPointer<LoyaltySettingsCardState> state(m_state);
    connect(edit, &QLineEdit::textEdited, this, [this, state, edit, field, money](const QString &typed) {
        if (!state || m_applying)
            return;
        const QString kept = money ? LoyaltySettingsCardState::trimMoneyText(typed) : LoyaltySettingsCardState::trimWholeText(typed);
        if (kept != typed) {
            // setText() moves the cursor to the end, so the position is read first and put back,
            // held within the shorter text. With the cursor at 5 and three characters kept, it
            // ends at 3.
            const int cursor = std::min<int>(edit->cursorPosition(), int(kept.size()));
            m_applying = true;
            edit->setText(kept);
            edit->setCursorPosition(cursor);
            m_applying = false;
        }
        // The field already shows the trimmed text at this point. If the state keeps it as it is,
        // showTexts() finds no difference and leaves the cursor where the user is typing.
        state->editText(field, kept);
    });
    m_edits.insert(int(field), edit);
    layout->addWidget(edit);
    return block;
}

QWidget *LoyaltySettingsCard::buildBranchTile()
{
    QPointer<LoyaltySettingsCardState> state(m_state);
    auto *tile = kitStyledBox(QStringLiteral("loyalty-branch-tile"), QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;").arg(AppColors::css(SettingsTones::tileFill), AppColors::css(SettingsTones::tileBorder)));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(new KitIconTile(LineIcon::storefront, 38, {.radius = 11, .inset = 9}, kLoyaltyGreen), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = kitWrappedText(m_state->config().branchName, 13.5, 800, kLoyaltyDark);
    name->setObjectName(QStringLiteral("loyalty-branch-name"));
    // Starts empty because refresh() fills in the source text right after the rebuild that calls
    // this method.
    QLabel *line = kitWrappedText(QString(), 12, 600, kLoyaltyMuted);
    line->setObjectName(QStringLiteral("loyalty-branch-source"));
    texts->addWidget(name);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    // Flips the value that is shown to the user, so a tap has the effect the pill suggests.
    auto *toggle = new ActiveTogglePill(m_state->shownBranchEnabled(), [state] {
        if (state)
            state->setBranchEnabled(!state->shownBranchEnabled());
    });
    toggle->setObjectName(QStringLiteral("loyalty-branch-toggle"));
    toggle->setAccessibleName(QStringLiteral("Branch loyalty access"));
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    m_branchName = name;
    m_branchLine = line;
    m_branchToggle = toggle;
    return tile;
}

// Copies the state's texts into the fields, for example after loading. m_applying is set
// meanwhile, so the typing handler ignores these changes and does not send them back as edits.
void LoyaltySettingsCard::showTexts()
{
    m_applying = true;
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        QLineEdit *edit = it.value();
        const QString text = m_state->text(Field(it.key()));
        // Equal texts are skipped, because setText() would move the cursor and clear the undo
        // history of a field in use.
        if (edit && edit->text() != text) {
            edit->setText(text);
            edit->setCursorPosition(int(text.size()));
        }
    }
    m_applying = false;
}
