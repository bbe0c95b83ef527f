/*
 * Shows the rider accounts as a list of cards under a header and an active/inactive filter. New
 * inputs go to the base tab together with a comparison that tells whether anything changed; a
 * rebuild then reads the stored inputs, creates the header, the filter strip and the cards in that
 * order, and collects the cards for later access. A card copies its rider's row into its buttons,
 * which run the callbacks from the inputs, and it rearranges those buttons whenever it is resized.
 * The first-load placeholder is a real tab filled with made-up riders, so its shape follows the
 * list, and a separate dialog asks before a deactivation.
 */
#include "screens/deliveries/rider_fleet_tab.h"

#include "navigation/app_navigator.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "screen_models/deliveries/rider_fleet.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/rider_account_form.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/status_pill.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_styled_box.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

using namespace delivery;

namespace {

// One line cut with an ellipsis at whatever width it gets.
class FleetElidedLabel : public QLabel
{
public:
    // The Ignored policy keeps the text's length out of the width calculation, so a long name is
    // cut instead of widening the card. Plain text stops QLabel from measuring a name with angle
    // brackets as markup.
    FleetElidedLabel(const QString &text, double size, int weight, QRgb color, QWidget *parent)
        : QLabel(text, parent), m_color(color)
    {
        setTextFormat(Qt::PlainText);
        AppTypography::apply(this, size, weight);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(20);
    }

protected:
    // Elides at paint time from the full text, so growing the label brings back what was cut;
    // text() still returns the whole string.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QColor::fromRgba(m_color));
        painter.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QRgb m_color;
};

// Stands in for a callback that was not set, since calling an empty std::function throws. The
// co_return is what makes this a coroutine, giving the button a task that finishes without a
// failure.
QCoro::Task<void> fleetNoAction()
{
    co_return;
}

// Compares ids and names position by position. The same branches in another order count as
// different, while a change to another branch field goes unnoticed.
bool fleetSameBranches(const QList<Branch> &a, const QList<Branch> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).id() != b.at(i).id() || a.at(i).name() != b.at(i).name())
            return false;
    }
    return true;
}

// The rows are compared in order and by content, so a reordered list counts as a change. Two
// std::function values cannot be compared with each other, so swapping one set callback for
// another makes no difference to the result.
bool fleetSameInputs(const RidersTabInputs &a, const RidersTabInputs &b)
{
    return a.sameState(b) && a.filter == b.filter && std::ranges::equal(a.rows, b.rows)
        && fleetSameBranches(a.branches, b.branches);
}

} // namespace

// ---- Badge ---------------------------------------------------------------------------------

RiderIconBadge::RiderIconBadge(LineIcon icon, bool compact, QWidget *parent)
    : QWidget(parent), m_icon(deliveryIcon(icon, AppColors::textDark, compact ? 18 : 20))
{
    setObjectName(QStringLiteral("rider-icon-badge"));
    // The side doubles as the record of the compact choice: paintEvent reads it back from the
    // width to pick the icon size, so the 38 there must follow the 38 here.
    const int side = compact ? 34 : 38;
    setFixedSize(side, side);
}

void RiderIconBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::of(AppColors::placeholderFill));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    // A 38 px badge gets a 20 px icon offset by (38 - 20) / 2 = 9, a 34 px one an 18 px icon
    // offset by 8. These sizes match the ones the icon was requested at.
    const int icon = width() >= 38 ? 20 : 18;
    m_icon.paint(&painter, QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon));
}

// Installs the column on the card, but returns the header and the text column unattached. The
// caller fills them, adds `who` to the header and then the header to the column; adding `who`
// before a status pill is what puts the texts between badge and pill.
RiderCardTop riderCardTop(QWidget *card, LineIcon icon, bool compact)
{
    auto *column = new QVBoxLayout(card);
    const int pad = compact ? 12 : 16;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(compact ? 8 : 10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new RiderIconBadge(icon, compact, card), 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    return {column, header, who};
}

// ---- Card ----------------------------------------------------------------------------------

RiderCard::RiderCard(const bj::object &row, const QList<Branch> &branches, bool compact,
                     const RiderCardActions &actions, QWidget *parent)
    : DeliveryCardFrame(parent), m_row(row)
{
    // Named per rider: a page holds many cards with the same buttons.
    setObjectName(QStringLiteral("rider-card-") + fleet::riderId(row));
    // Decides the last button below: an active rider can be deactivated, an inactive one
    // reactivated. The card has one of the two, not both.
    const bool active = fleet::isActive(row);
    const auto [layout, header, who] = riderCardTop(this, LineIcon::scooter, compact);
    // Tries both field names and falls back to "Rider". The phone below has no such fallback, and
    // its label is added even when the text is empty.
    auto *name = new FleetElidedLabel(rows::text(row, {"fullName", "name"}, QStringLiteral("Rider")), compact ? 15 : 16,
                                      900, AppColors::textDark, this);
    name->setObjectName(QStringLiteral("rider-card-name"));
    who->addWidget(name);
    auto *phone = new FleetElidedLabel(rows::text(row, {"phone", "phoneNumber"}), 13, 600, AppColors::textSecondary, this);
    phone->setObjectName(QStringLiteral("rider-card-phone"));
    who->addWidget(phone);
    const QString username = RiderAccountForm::usernameFrom(row);
    // Unlike the phone, the username line is left out when empty, so the card is one line shorter.
    if (!username.isEmpty()) {
        auto *user = new FleetElidedLabel(QStringLiteral("Username: ") + username, 12.5, 600, AppColors::textMuted, this);
        user->setObjectName(QStringLiteral("rider-card-username"));
        who->addWidget(user);
    }
    header->addLayout(who, 1);
    const fleet::Pill look = fleet::statusPill(row);
    auto *pill = new StatusPill(look.label, QColor::fromRgba(look.tone), compact, this);
    pill->setObjectName(QStringLiteral("rider-card-status"));
    header->addWidget(pill, 0, Qt::AlignTop);
    layout->addLayout(header);

    const QString names = fleet::branchNames(row, branches);
    auto *branchBox = kitText(names.isEmpty() ? QStringLiteral("No branch assigned") : names, 12.5, 700, AppColors::of(AppColors::textSecondary), this);
    branchBox->setObjectName(QStringLiteral("rider-card-branches"));
    branchBox->setWordWrap(true);
    // The fill comes from the palette instead of a style sheet, and it needs autoFillBackground to
    // be drawn. The contents margins then keep the text away from the edges of the filled area.
    branchBox->setAutoFillBackground(true);
    QPalette boxPalette = branchBox->palette();
    boxPalette.setColor(QPalette::Window, AppColors::of(AppColors::placeholderFill));
    branchBox->setPalette(boxPalette);
    branchBox->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(branchBox);

    struct Button {
        QString label;
        QString name;
        LineIcon icon;
        RiderCardActions::Action action;
        bool danger;
    };
    const QList<Button> left{
        {QStringLiteral("Performance"), QStringLiteral("rider-performance"), LineIcon::info, actions.details, false},
        {QStringLiteral("Route"), QStringLiteral("rider-route"), LineIcon::dispatch, actions.route, false}};
    const QList<Button> right{
        {QStringLiteral("Edit"), QStringLiteral("rider-edit"), LineIcon::edit, actions.edit, false},
        active ? Button{QStringLiteral("Deactivate"), QStringLiteral("rider-deactivate"), LineIcon::user,
                        actions.deactivate, true}
               : Button{QStringLiteral("Reactivate"), QStringLiteral("rider-reactivate"), LineIcon::add,
                        actions.reactivate, false}};
    // Capturing `row` by reference is fine here because the lambda runs only inside this
    // constructor. Called for the left group and then the right, it leaves m_buttons in the order
    // the buttons appear.
    const auto group = [this, &row](const QList<Button> &buttons) {
        auto *box = new QWidget(this);
        auto *line = kitRowLayout(box, 8);
        for (const Button &button : buttons) {
            const RiderCardActions::Action action = button.action;
            // The button's action outlives the constructor, so it gets its own copy of the row and
            // of the callback instead of the references held by the enclosing lambda.
            const bj::object cardRow = row;
            auto *small = new DeliverySmallAction(
                button.label, deliveryIcon(button.icon, button.danger ? AppColors::danger : AppColors::textDark, 16),
                [action, cardRow]() -> QCoro::Task<void> { return action ? action(cardRow) : fleetNoAction(); }, box);
            // The outer widgets share one object name; the inner button carries the one that tells
            // the actions apart.
            small->setObjectName(QStringLiteral("rider-action"));
            small->button()->setObjectName(button.name);
            // setStyleSheet replaces the sheet set by DeliverySmallAction, so background, radius
            // and padding are repeated here. Leaving one out would make the red button differ in
            // size or shape from its neighbours.
            if (button.danger)
                small->button()->setStyleSheet(
                    QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                                   "border-radius: 10px; padding: 6px 12px; }")
                        .arg(AppColors::css(AppColors::danger), AppColors::css(DeliveryTones::dangerButtonBorder)));
            m_buttons.append(small);
            line->addWidget(small);
        }
        return box;
    };
    auto *actionsBox = new QWidget(this);
    m_actions = new QBoxLayout(QBoxLayout::LeftToRight, actionsBox);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(8);
    m_actions->addWidget(group(left), 0, Qt::AlignLeft);
    // arrangeActions finds this stretch as item 1, so it has to stay directly between the two
    // groups.
    m_actions->addStretch(1);
    m_actions->addWidget(group(right), 0, Qt::AlignLeft);
    layout->addWidget(actionsBox);
    // The card has not been laid out yet, so this choice rests on a provisional width; resizeEvent
    // repeats it with the real one.
    arrangeActions();
}

// Looks up by the visible label, so "Reactivate" on an active rider's card returns null.
DeliverySmallAction *RiderCard::actionButton(const QString &label) const
{
    return deliveryActionLabelled(m_buttons, label);
}

// Chooses between one row and two from the card's width and the text scale, as larger text needs
// more room for the same labels.
void RiderCard::arrangeActions()
{
    const bool oneRow = fleet::actionsInOneRow(width(), AppTypography::textScaleFactor());
    // Stops when nothing changes. Without this, each resize would ask for a new layout pass, which
    // may itself resize the card again.
    if (oneRow == m_oneRow && m_actions->direction() == (oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_oneRow = oneRow;
    m_actions->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Below each other the right group starts at the left edge too, without a gap between.
    if (QLayoutItem *gap = m_actions->itemAt(1); gap && gap->spacerItem())
        gap->spacerItem()->changeSize(0, 0, oneRow ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // changeSize on a spacer does not notify its layout, so the cached sizes must be dropped by
    // hand for the new gap to take effect.
    m_actions->invalidate();
    // The card's height changes with the arrangement: the grid must measure it again.
    if (QWidget *box = m_actions->parentWidget())
        box->updateGeometry();
    updateGeometry();
    if (QWidget *holder = parentWidget())
        holder->updateGeometry();
}

// Runs after the base handler, when width() already holds the new value.
void RiderCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeActions();
}

// ---- Tab -----------------------------------------------------------------------------------

RidersTab::RidersTab(QWidget *parent)
    : DeliveryCardTab(QStringLiteral("riders-tab"), parent)
{
}

// The inputs are taken by value and moved on, so the caller's lists are not tied to the tab. The
// comparison function lets the base recognise inputs equal to the stored ones.
void RidersTab::setInputs(RidersTabInputs inputs)
{
    takeInputs(m_inputs, std::move(inputs), fleetSameInputs);
}

void RidersTab::rebuild()
{
    // Forgets the cards of the previous build first; otherwise the list would mix old pointers
    // with the cards appended below.
    m_cards.clear();
    const bool compact = m_inputs.compact;
    QVBoxLayout *layout = startContent(m_inputs, compact ? 10 : 12);

    // Header card.
    QWidget *card = kitStyledBox(QStringLiteral("riders-header"),
                                 QStringLiteral("background: white; border: 1px solid %1; border-radius: 16px;")
                                     .arg(AppColors::css(AppColors::borderLight)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new RiderIconBadge(LineIcon::scooter, compact, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitText(QStringLiteral("Rider Fleet"), 16, 900, AppColors::of(AppColors::textDark), card));
    auto *subtitle = kitText(fleet::subtitle(m_inputs.total, m_inputs.filter), 13, 700, AppColors::of(AppColors::textMuted), card);
    subtitle->setObjectName(QStringLiteral("riders-header-subtitle"));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto *add = new AppElevatedButton(QStringLiteral("Add"), card);
    add->setObjectName(QStringLiteral("riders-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    // Copied out of m_inputs so that the button's lambda depends neither on the tab nor on inputs
    // that are replaced later. When it is unset, a press ends at once through fleetNoAction.
    const std::function<QCoro::Task<void>()> onAdd = m_inputs.onAdd;
    add->setOnPressedAsync([onAdd]() -> QCoro::Task<void> { return onAdd ? onAdd() : fleetNoAction(); });
    row->addWidget(add, 0, Qt::AlignVCenter);
    layout->addWidget(card);

    // The chip values are compared with m_inputs.filter as they stand, so a filter other than
    // "ACTIVE" or "INACTIVE" leaves both chips unselected.
    auto *strip = new DeliveryFilterStrip({QStringLiteral("ACTIVE"), QStringLiteral("INACTIVE")}, m_inputs.filter,
                                          m_inputs.onFilter, compact, QStringLiteral("Rider accounts"), content());
    strip->setObjectName(QStringLiteral("riders-filter"));
    layout->addWidget(strip);

    const QList<bj::object> shown = fleet::shownRows(m_inputs.rows, m_inputs.loading, m_inputs.filter, compact);
    addRows(
        layout, m_inputs, shown, fleet::emptyText(m_inputs.filter),
        [this](const bj::object &rider) {
            // The card is recorded in m_cards as it is handed to addRows, which keeps that list in
            // the order the cards are created.
            auto *riderCard = new RiderCard(rider, m_inputs.branches, m_inputs.compact, m_inputs.actions);
            m_cards.append(riderCard);
            return riderCard;
        },
        QStringLiteral("rider-card-skeleton"));
    finishContent(layout, m_inputs);
}

// ---- First-load placeholder ----------------------------------------------------------------

RidersLoadingSkeleton::RidersLoadingSkeleton(bool compact, const QString &filter, const QList<Branch> &branches,
                                             QWidget *parent)
    : QWidget(parent), m_tab(new RidersTab)
{
    setObjectName(QStringLiteral("riders-loading"));
    // The callbacks are left unset: the chips check for that, and the add and card buttons fall
    // back to fleetNoAction, so the placeholder cannot start real work. Page 0 of 1 describes a
    // single page, since pages count from zero.
    RidersTabInputs inputs;
    inputs.rows = fleet::placeholderRiders(compact, filter, branches);
    inputs.branches = branches;
    inputs.filter = filter;
    inputs.page = 0;
    inputs.pageCount = 1;
    inputs.total = 4;
    inputs.compact = compact;
    m_tab->setInputs(std::move(inputs));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DeliverySkeleton(m_tab, true));
}

// ---- Deactivation question -------------------------------------------------------------------

RiderDeactivateDialog::RiderDeactivateDialog(const QString &text, QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("rider-deactivate-dialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);
    layout->addWidget(kitText(QStringLiteral("Deactivate rider?"), 18, 900, AppColors::of(AppColors::textDark), this));
    auto *body = kitText(text, 14, 600, AppColors::of(AppColors::textSecondary), this);
    body->setObjectName(QStringLiteral("rider-deactivate-text"));
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addLayout(deliveryDialogButtons(this, QStringLiteral("Deactivate"), QStringLiteral("rider-deactivate-cancel"),
                                            QStringLiteral("rider-deactivate-confirm")));
}

// `text` is taken by value so the coroutine owns it. The dialog is created without a parent and
// given to kitRunDialog with the context, both before the first suspension; the caller receives
// the answer as a bool.
QCoro::Task<bool> RiderDeactivateDialog::ask(QWidget *context, QString text)
{
    auto *dialog = new RiderDeactivateDialog(text);
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    co_return co_await std::move(asking);
}
