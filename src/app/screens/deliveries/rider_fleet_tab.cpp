#include "screens/deliveries/rider_fleet_tab.h"

#include "navigation/app_navigator.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "screen_models/deliveries/rider_fleet.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/rider_account_form.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/status_pill.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

using namespace delivery;

namespace {

QLabel *fleetLabel(const QString &text, double size, int weight, QRgb color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Names and phones come from the server: never render them as markup.
    label->setTextFormat(Qt::PlainText);
    AppTypography::apply(label, size, weight);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    return label;
}

// One line cut with an ellipsis at whatever width it gets.
class FleetElidedLabel : public QLabel
{
public:
    FleetElidedLabel(const QString &text, double size, int weight, QRgb color, QWidget *parent)
        : QLabel(text, parent), m_color(color)
    {
        setTextFormat(Qt::PlainText);
        AppTypography::apply(this, size, weight);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(20);
    }

protected:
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

QCoro::Task<void> fleetNoAction()
{
    co_return;
}

const QIcon &fleetIcon(LineIcon icon, QRgb color, int size)
{
    static QHash<QString, QIcon> icons;
    const QString key = QStringLiteral("%1/%2/%3").arg(int(icon)).arg(color).arg(size);
    auto found = icons.find(key);
    if (found == icons.end())
        found = icons.insert(key, LineIcons::icon(icon, QColor::fromRgba(color), size));
    return *found;
}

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

bool fleetSameInputs(const RidersTabInputs &a, const RidersTabInputs &b)
{
    return a.filter == b.filter && a.page == b.page && a.pageCount == b.pageCount && a.total == b.total
        && a.compact == b.compact && a.loading == b.loading && a.failed == b.failed && std::ranges::equal(a.rows, b.rows)
        && fleetSameBranches(a.branches, b.branches);
}

constexpr QRgb fleetDanger = 0xFFDC2626;

} // namespace

// ---- Badge ---------------------------------------------------------------------------------

RiderIconBadge::RiderIconBadge(LineIcon icon, bool compact, QWidget *parent)
    : QWidget(parent), m_icon(fleetIcon(icon, AppColors::textDark, compact ? 18 : 20))
{
    setObjectName(QStringLiteral("rider-icon-badge"));
    const int side = compact ? 34 : 38;
    setFixedSize(side, side);
}

void RiderIconBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF3, 0xF4, 0xF6));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    const int icon = width() >= 38 ? 20 : 18;
    m_icon.paint(&painter, QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon));
}

// ---- Card ----------------------------------------------------------------------------------

RiderCard::RiderCard(const bj::object &row, const QList<Branch> &branches, bool compact,
                     const RiderCardActions &actions, QWidget *parent)
    : DeliveryCardFrame(parent), m_row(row)
{
    // Named per rider: a page holds many cards with the same buttons.
    setObjectName(QStringLiteral("rider-card-") + fleet::riderId(row));
    const bool active = fleet::isActive(row);
    auto *layout = new QVBoxLayout(this);
    const int pad = compact ? 12 : 16;
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(compact ? 8 : 10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new RiderIconBadge(LineIcon::scooter, compact, this), 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    auto *name = new FleetElidedLabel(rows::text(row, {"fullName", "name"}, QStringLiteral("Rider")), compact ? 15 : 16,
                                      900, AppColors::textDark, this);
    name->setObjectName(QStringLiteral("rider-card-name"));
    who->addWidget(name);
    auto *phone = new FleetElidedLabel(rows::text(row, {"phone", "phoneNumber"}), 13, 600, AppColors::textSecondary, this);
    phone->setObjectName(QStringLiteral("rider-card-phone"));
    who->addWidget(phone);
    const QString username = RiderAccountForm::usernameFrom(row);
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
    auto *branchBox = fleetLabel(names.isEmpty() ? QStringLiteral("No branch assigned") : names, 12.5, 700,
                                 AppColors::textSecondary, this);
    branchBox->setObjectName(QStringLiteral("rider-card-branches"));
    branchBox->setWordWrap(true);
    branchBox->setAutoFillBackground(true);
    QPalette boxPalette = branchBox->palette();
    boxPalette.setColor(QPalette::Window, QColor(0xF3, 0xF4, 0xF6));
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
    const auto group = [this, &row](const QList<Button> &buttons) {
        auto *box = new QWidget(this);
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        for (const Button &button : buttons) {
            const RiderCardActions::Action action = button.action;
            const bj::object cardRow = row;
            auto *small = new DeliverySmallAction(
                button.label, fleetIcon(button.icon, button.danger ? fleetDanger : AppColors::textDark, 16),
                [action, cardRow]() -> QCoro::Task<void> { return action ? action(cardRow) : fleetNoAction(); }, box);
            small->setObjectName(QStringLiteral("rider-action"));
            small->button()->setObjectName(button.name);
            if (button.danger)
                small->button()->setStyleSheet(
                    QStringLiteral("QPushButton { background: white; color: #DC2626; border: 1px solid #FFD4C7; "
                                   "border-radius: 10px; padding: 6px 12px; }"));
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
    m_actions->addStretch(1);
    m_actions->addWidget(group(right), 0, Qt::AlignLeft);
    layout->addWidget(actionsBox);
    arrangeActions();
}

DeliverySmallAction *RiderCard::actionButton(const QString &label) const
{
    for (DeliverySmallAction *button : m_buttons) {
        if (button->button()->text() == label)
            return button;
    }
    return nullptr;
}

void RiderCard::arrangeActions()
{
    const bool oneRow = fleet::actionsInOneRow(width(), AppTypography::textScaleFactor());
    if (oneRow == m_oneRow && m_actions->direction() == (oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_oneRow = oneRow;
    m_actions->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Below each other the right group starts at the left edge too, without a gap between.
    if (QLayoutItem *gap = m_actions->itemAt(1); gap && gap->spacerItem())
        gap->spacerItem()->changeSize(0, 0, oneRow ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_actions->invalidate();
    // The card's height changes with the arrangement: the grid must measure it again.
    if (QWidget *box = m_actions->parentWidget())
        box->updateGeometry();
    updateGeometry();
    if (QWidget *holder = parentWidget())
        holder->updateGeometry();
}

void RiderCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeActions();
}

// ---- Tab -----------------------------------------------------------------------------------

RidersTab::RidersTab(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("riders-tab"));
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void RidersTab::setInputs(RidersTabInputs inputs)
{
    const bool same = m_content && fleetSameInputs(m_inputs, inputs);
    m_inputs = std::move(inputs);
    if (!same)
        rebuild();
}

void RidersTab::rebuild()
{
    deliveryRetire(m_layout, m_content);
    m_cards.clear();
    m_cardArea = nullptr;
    m_gridColumns = -1;
    const bool compact = m_inputs.compact;
    m_content = new QWidget(this);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 10 : 12);

    // Header card.
    auto *card = new QWidget(m_content);
    card->setObjectName(QStringLiteral("riders-header"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#riders-header { background: white; border: 1px solid #E5E7EB; "
                                       "border-radius: 16px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new RiderIconBadge(LineIcon::scooter, compact, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(fleetLabel(QStringLiteral("Rider Fleet"), 16, 900, AppColors::textDark, card));
    auto *subtitle = fleetLabel(fleet::subtitle(m_inputs.total, m_inputs.filter), 13, 700, AppColors::textMuted, card);
    subtitle->setObjectName(QStringLiteral("riders-header-subtitle"));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto *add = new AppElevatedButton(QStringLiteral("Add"), card);
    add->setObjectName(QStringLiteral("riders-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    const std::function<QCoro::Task<void>()> onAdd = m_inputs.onAdd;
    add->setOnPressedAsync([onAdd]() -> QCoro::Task<void> { return onAdd ? onAdd() : fleetNoAction(); });
    row->addWidget(add, 0, Qt::AlignVCenter);
    layout->addWidget(card);

    auto *strip = new DeliveryFilterStrip({QStringLiteral("ACTIVE"), QStringLiteral("INACTIVE")}, m_inputs.filter,
                                          m_inputs.onFilter, compact, QStringLiteral("Rider accounts"), m_content);
    strip->setObjectName(QStringLiteral("riders-filter"));
    layout->addWidget(strip);

    const QList<bj::object> shown = fleet::shownRows(m_inputs.rows, m_inputs.loading, m_inputs.filter, compact);
    if (m_inputs.failed && !m_inputs.loading) {
        layout->addWidget(new DeliveryLoadError(m_inputs.retry, m_content));
    } else if (shown.isEmpty()) {
        layout->addWidget(new DeliveryEmptyCard(fleet::emptyText(m_inputs.filter), compact, m_content));
    } else {
        m_cardArea = new QWidget(m_content);
        // Never squeezed below its cards: the page scrolls instead.
        m_cardArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *grid = new QGridLayout(m_cardArea);
        grid->setContentsMargins(0, 0, 0, 0);
        for (const bj::object &rider : shown) {
            auto *riderCard = new RiderCard(rider, m_inputs.branches, compact, m_inputs.actions);
            // Shimmering while the riders reload, so the old cards hold the place.
            auto *skeleton = new DeliverySkeleton(riderCard, m_inputs.loading, false, m_cardArea);
            skeleton->setObjectName(QStringLiteral("rider-card-skeleton"));
            m_cards.append(riderCard);
        }
        layout->addWidget(m_cardArea);
    }
    if (m_inputs.pageCount > 1)
        layout->addWidget(new DeliveryPaginationBar(m_inputs.page, m_inputs.pageCount, m_inputs.total, compact,
                                                    m_inputs.onPage, m_content));
    m_layout->addWidget(m_content);
    layoutCards();
    m_content->show();
}

void RidersTab::layoutCards()
{
    if (!m_cardArea || m_cards.isEmpty())
        return;
    const int columns = deliveryGridColumns(width(), m_inputs.compact);
    auto *grid = static_cast<QGridLayout *>(m_cardArea->layout());
    if (columns == m_gridColumns)
        return;
    m_gridColumns = columns;
    QList<QWidget *> holders;
    for (RiderCard *card : std::as_const(m_cards))
        holders.append(card->parentWidget());
    deliveryPlaceCards(grid, holders, columns, m_inputs.compact);
}

void RidersTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}

// ---- First-load placeholder ----------------------------------------------------------------

RidersLoadingSkeleton::RidersLoadingSkeleton(bool compact, const QString &filter, const QList<Branch> &branches,
                                             QWidget *parent)
    : QWidget(parent), m_tab(new RidersTab)
{
    setObjectName(QStringLiteral("riders-loading"));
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
    layout->addWidget(fleetLabel(QStringLiteral("Deactivate rider?"), 18, 900, AppColors::textDark, this));
    auto *body = fleetLabel(text, 14, 600, AppColors::textSecondary, this);
    body->setObjectName(QStringLiteral("rider-deactivate-text"));
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addLayout(deliveryDialogButtons(this, QStringLiteral("Deactivate"), QStringLiteral("rider-deactivate-cancel"),
                                            QStringLiteral("rider-deactivate-confirm")));
}

QCoro::Task<bool> RiderDeactivateDialog::ask(QWidget *context, QString text)
{
    auto *dialog = new RiderDeactivateDialog(text);
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    if (!dialog->open(navigator)) {
        delete dialog;
        co_return false;
    }
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    co_return result == AppDialog::Accepted;
}
