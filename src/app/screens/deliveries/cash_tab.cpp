/*
 * Shows cash collection records as a list of cards under status, period and rider filters. New
 * inputs go through setInputs() to the shared takeInputs() along with a comparison of old and new
 * state, and rebuild() then lays out the filters and one card per row from m_inputs. Choices made
 * in the filters and on a card's settle button leave through callbacks held in those inputs, so
 * the tab itself changes neither the filters nor the records. The rider filter's width depends on
 * the tab's width, so it is worked out both after a rebuild and on each resize.
 */
#include "screens/deliveries/cash_tab.h"

#include "screen_models/deliveries/cash_collections.h"
#include "screen_models/deliveries/delivery_loading_data.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "screens/deliveries/rider_fleet_tab.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/helper/pkr_money.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/status_pill.h"
#include "widgets/kit/kit_text.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

using namespace delivery;

// These strings are the values handed to the filter strips and compared in code: a card takes its
// pending form only when the status is exactly "PENDING". The defaults in CashTabInputs, "PENDING"
// and "TODAY", must stay in these lists.
const QStringList CashTab::statuses{QStringLiteral("PENDING"), QStringLiteral("SETTLED")};
const QStringList CashTab::periods{QStringLiteral("TODAY"), QStringLiteral("YESTERDAY"), QStringLiteral("THIS_WEEK"),
                                   QStringLiteral("THIS_MONTH"), QStringLiteral("ALL")};

namespace {

// Stands in for an empty settle callback, so that the button's action still has a task to return.
QCoro::Task<void> cashNoAction()
{
    // The co_return is what makes this a coroutine; without it the function would end without
    // returning a task.
    co_return;
}

// Compares the data only. The callbacks are left out because two std::function objects cannot be
// compared with each other, so a change of callback alone counts as the same inputs. A field added
// to CashTabInputs that affects what is drawn must be added here too.
bool cashSameInputs(const CashTabInputs &a, const CashTabInputs &b)
{
    return a.sameState(b) && a.status == b.status && a.period == b.period && a.riderId == b.riderId
        && std::ranges::equal(a.rows, b.rows) && std::ranges::equal(a.riderRows, b.riderRows);
}

} // namespace

// ---- Card ----------------------------------------------------------------------------------

CashCollectionCard::CashCollectionCard(const bj::object &row, const QString &statusFilter, bool compact,
                                       std::function<QCoro::Task<void>(bj::object)> settle, QWidget *parent)
    : DeliveryCardFrame(parent), m_row(row)
{
    // Named per rider: the settle button of one rider's balance is found through its card.
    setObjectName(QStringLiteral("cash-card-") + rows::text(row, {"riderId"}));
    // The form follows the tab's filter, not a status in the row, so the caller has to pass rows
    // that match the filter.
    const bool pending = statusFilter == u"PENDING";
    const QList<bj::object> orders = cash::orders(row);
    const auto [layout, header, who] = riderCardTop(this, LineIcon::payments, compact);
    auto *name = kitText(cash::riderName(row), compact ? 15 : 16, 900, AppColors::of(AppColors::textDark), this);
    name->setObjectName(QStringLiteral("cash-card-rider"));
    // With the Ignored policy a long rider name cannot widen the card; the label takes whatever
    // width the header leaves it.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    who->addWidget(name);
    auto *subtitle = kitText(pending ? cash::pendingSubtitle(orders.size())
                                     : rows::text(row, {"settledAt"}, QStringLiteral("Settled")),
                             12.5, 700, AppColors::of(AppColors::textMuted), this);
    subtitle->setObjectName(QStringLiteral("cash-card-subtitle"));
    who->addWidget(subtitle);
    header->addLayout(who, 1);
    auto *pill = new StatusPill(PkrMoney::formatMinor(cash::amountMinor(row)),
                                QColor::fromRgba(pending ? rows::toneAmber : rows::toneGreen), compact, this);
    pill->setObjectName(QStringLiteral("cash-card-amount"));
    header->addWidget(pill, 0, Qt::AlignTop);
    layout->addLayout(header);

    // A row without orders gets neither the branch line nor the chips, only the header and what
    // follows below.
    if (!orders.isEmpty()) {
        auto *branch = kitText(cash::branchLabel(row, RestaurantBrandService::instance().brands()), 12.5, 700, AppColors::of(AppColors::textSecondary), this);
        branch->setObjectName(QStringLiteral("cash-card-branch"));
        branch->setWordWrap(true);
        layout->addWidget(branch);
        layout->addWidget(kitText(pending ? QStringLiteral("Remaining cash to settle")
                                          : QStringLiteral("Cash on this receipt"),
                                  12, 700, AppColors::of(AppColors::textMuted), this));
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        const QIcon receipt = LineIcons::icon(LineIcon::receipt, QColor::fromRgba(AppColors::textMuted), 14);
        // At most four orders become chips: with six orders the first four are shown, while the
        // pending subtitle still receives the full count of six. The explicit qsizetype is needed
        // because std::min cannot deduce one type from an int and a qsizetype.
        for (qsizetype i = 0; i < std::min<qsizetype>(4, orders.size()); ++i)
            chips->addWidget(new DeliveryInfoChip(receipt, cash::orderChipText(orders.at(i)), this));
        chips->addStretch(1);
        layout->addLayout(chips);
    }
    if (!pending) {
        const QString receiptId = rows::text(row, {"settlementId"});
        if (!receiptId.isEmpty()) {
            auto *receipt = kitText(QStringLiteral("Receipt: ") + receiptId, 12.5, 600, AppColors::of(AppColors::textSecondary), this);
            receipt->setObjectName(QStringLiteral("cash-card-receipt"));
            receipt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            layout->addWidget(receipt);
        }
        const QString note = rows::text(row, {"note"});
        if (!note.isEmpty()) {
            auto *noteLabel = kitText(note, 12.5, 600, AppColors::of(AppColors::textSecondary), this);
            noteLabel->setObjectName(QStringLiteral("cash-card-note"));
            noteLabel->setWordWrap(true);
            layout->addWidget(noteLabel);
        }
    } else {
        // The action runs long after the constructor has returned, so it captures its own copy of
        // the row instead of the reference parameter.
        const bj::object cardRow = row;
        // Created only in the pending form; for a settled receipt m_settle stays null, and callers
        // of settleButton() must allow for that.
        m_settle = new DeliverySmallAction(
            QStringLiteral("Settle"), LineIcons::icon(LineIcon::wallet, QColor::fromRgba(AppColors::textDark), 16),
            [settle, cardRow]() -> QCoro::Task<void> { return settle ? settle(cardRow) : cashNoAction(); }, this);
        m_settle->setObjectName(QStringLiteral("cash-settle-action"));
        m_settle->button()->setObjectName(QStringLiteral("cash-settle"));
        layout->addWidget(m_settle, 0, Qt::AlignRight);
    }
}

// ---- Tab -----------------------------------------------------------------------------------

CashTab::CashTab(QWidget *parent)
    : DeliveryCardTab(QStringLiteral("cash-tab"), parent)
{
}

void CashTab::setInputs(CashTabInputs inputs)
{
    takeInputs(m_inputs, std::move(inputs), cashSameInputs);
}

void CashTab::rebuild()
{
    // Emptied before any new card is made, so that cards() lists only those of the current build.
    m_cards.clear();
    const bool compact = m_inputs.compact;
    QVBoxLayout *layout = startContent(m_inputs, compact ? 8 : 10);
    auto *statusStrip = new DeliveryFilterStrip(statuses, m_inputs.status, m_inputs.onStatus, compact,
                                                QStringLiteral("Collection status"), content());
    statusStrip->setObjectName(QStringLiteral("cash-status"));
    layout->addWidget(statusStrip);
    auto *periodStrip = new DeliveryFilterStrip(periods, m_inputs.period, m_inputs.onPeriod, compact,
                                                QStringLiteral("Collection period"), content());
    periodStrip->setObjectName(QStringLiteral("cash-period"));
    layout->addWidget(periodStrip);
    auto *filterRow = new QHBoxLayout;
    filterRow->addStretch(1);
    m_riderFilter = new QueueRiderFilter(m_inputs.riderRows, m_inputs.riderId, compact, m_inputs.onRider, content());
    m_riderFilter->setObjectName(QStringLiteral("cash-rider-filter"));
    filterRow->addWidget(m_riderFilter);
    layout->addLayout(filterRow);
    // Sized here as well because replacing the content does not by itself resize the tab, so no
    // resize event can be relied on.
    sizeRiderFilter();

    // Placeholder rows are added only when there is nothing to show yet: three in compact form,
    // four otherwise. Rows already present stay visible during a reload, and an empty list that is
    // not loading stays empty.
    QList<bj::object> shown = m_inputs.rows;
    if (shown.isEmpty() && m_inputs.loading) {
        for (int i = 0; i < (compact ? 3 : 4); ++i)
            shown.append(DeliveryLoadingData::cashCollection());
    }
    addRows(
        layout, m_inputs, shown, QStringLiteral("No cash collection records."),
        [this](const bj::object &row) {
            auto *card = new CashCollectionCard(row, m_inputs.status, m_inputs.compact, m_inputs.settle);
            m_cards.append(card);
            return card;
        },
        QStringLiteral("cash-card-skeleton"));
    finishContent(layout, m_inputs);
}

void CashTab::sizeRiderFilter()
{
    // A resize can arrive before the first rebuild, when there is no filter yet.
    if (!m_riderFilter)
        return;
    const std::optional<int> fixed = cash::riderFilterWidth(width(), m_inputs.compact);
    if (fixed) {
        m_riderFilter->setMinimumWidth(0);
        m_riderFilter->setFixedWidth(*fixed);
    } else {
        // Without a fixed width the filter spans at least the whole tab. The maximum has to be
        // lifted as well, since an earlier setFixedWidth() set both limits: after a fixed 200, a
        // tab 500 wide would otherwise ask for a minimum of 500 under a maximum of 200.
        m_riderFilter->setMinimumWidth(std::max(0, width()));
        m_riderFilter->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void CashTab::resizeEvent(QResizeEvent *event)
{
    sizeRiderFilter();
    DeliveryCardTab::resizeEvent(event);
}
