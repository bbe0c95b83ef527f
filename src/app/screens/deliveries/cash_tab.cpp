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

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

using namespace delivery;

const QStringList CashTab::statuses{QStringLiteral("PENDING"), QStringLiteral("SETTLED")};
const QStringList CashTab::periods{QStringLiteral("TODAY"), QStringLiteral("YESTERDAY"), QStringLiteral("THIS_WEEK"),
                                   QStringLiteral("THIS_MONTH"), QStringLiteral("ALL")};

namespace {

QLabel *cashLabel(const QString &text, double size, int weight, QRgb color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Names, notes and receipt ids come from the server: never render them as markup.
    label->setTextFormat(Qt::PlainText);
    AppTypography::apply(label, size, weight);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    return label;
}

QCoro::Task<void> cashNoAction()
{
    co_return;
}

bool cashSameInputs(const CashTabInputs &a, const CashTabInputs &b)
{
    return a.status == b.status && a.period == b.period && a.riderId == b.riderId && a.page == b.page
        && a.pageCount == b.pageCount && a.total == b.total && a.compact == b.compact && a.loading == b.loading
        && a.failed == b.failed && std::ranges::equal(a.rows, b.rows) && std::ranges::equal(a.riderRows, b.riderRows);
}

} // namespace

// ---- Card ----------------------------------------------------------------------------------

CashCollectionCard::CashCollectionCard(const bj::object &row, const QString &statusFilter, bool compact,
                                       std::function<QCoro::Task<void>(bj::object)> settle, QWidget *parent)
    : DeliveryCardFrame(parent), m_row(row)
{
    // Named per rider: the settle button of one rider's balance is found through its card.
    setObjectName(QStringLiteral("cash-card-") + rows::text(row, {"riderId"}));
    const bool pending = statusFilter == u"PENDING";
    const QList<bj::object> orders = cash::orders(row);
    auto *layout = new QVBoxLayout(this);
    const int pad = compact ? 12 : 16;
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(compact ? 8 : 10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new RiderIconBadge(LineIcon::payments, compact, this), 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    auto *name = cashLabel(cash::riderName(row), compact ? 15 : 16, 900, AppColors::textDark, this);
    name->setObjectName(QStringLiteral("cash-card-rider"));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    who->addWidget(name);
    auto *subtitle = cashLabel(pending ? cash::pendingSubtitle(orders.size())
                                       : rows::text(row, {"settledAt"}, QStringLiteral("Settled")),
                               12.5, 700, AppColors::textMuted, this);
    subtitle->setObjectName(QStringLiteral("cash-card-subtitle"));
    who->addWidget(subtitle);
    header->addLayout(who, 1);
    auto *pill = new StatusPill(PkrMoney::formatMinor(cash::amountMinor(row)),
                                QColor::fromRgba(pending ? rows::toneAmber : rows::toneGreen), compact, this);
    pill->setObjectName(QStringLiteral("cash-card-amount"));
    header->addWidget(pill, 0, Qt::AlignTop);
    layout->addLayout(header);

    if (!orders.isEmpty()) {
        auto *branch = cashLabel(cash::branchLabel(row, RestaurantBrandService::instance().brands()), 12.5, 700,
                                 AppColors::textSecondary, this);
        branch->setObjectName(QStringLiteral("cash-card-branch"));
        branch->setWordWrap(true);
        layout->addWidget(branch);
        layout->addWidget(cashLabel(pending ? QStringLiteral("Remaining cash to settle")
                                            : QStringLiteral("Cash on this receipt"),
                                    12, 700, AppColors::textMuted, this));
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        const QIcon receipt = LineIcons::icon(LineIcon::receipt, QColor::fromRgba(AppColors::textMuted), 14);
        for (qsizetype i = 0; i < std::min<qsizetype>(4, orders.size()); ++i)
            chips->addWidget(new DeliveryInfoChip(receipt, cash::orderChipText(orders.at(i)), this));
        chips->addStretch(1);
        layout->addLayout(chips);
    }
    if (!pending) {
        const QString receiptId = rows::text(row, {"settlementId"});
        if (!receiptId.isEmpty()) {
            auto *receipt = cashLabel(QStringLiteral("Receipt: ") + receiptId, 12.5, 600, AppColors::textSecondary, this);
            receipt->setObjectName(QStringLiteral("cash-card-receipt"));
            receipt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            layout->addWidget(receipt);
        }
        const QString note = rows::text(row, {"note"});
        if (!note.isEmpty()) {
            auto *noteLabel = cashLabel(note, 12.5, 600, AppColors::textSecondary, this);
            noteLabel->setObjectName(QStringLiteral("cash-card-note"));
            noteLabel->setWordWrap(true);
            layout->addWidget(noteLabel);
        }
    } else {
        const bj::object cardRow = row;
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
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("cash-tab"));
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void CashTab::setInputs(CashTabInputs inputs)
{
    const bool same = m_content && cashSameInputs(m_inputs, inputs);
    m_inputs = std::move(inputs);
    if (!same)
        rebuild();
}

void CashTab::rebuild()
{
    deliveryRetire(m_layout, m_content);
    m_cards.clear();
    m_cardArea = nullptr;
    m_gridColumns = -1;
    const bool compact = m_inputs.compact;
    m_content = new QWidget(this);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 8 : 10);
    auto *statusStrip = new DeliveryFilterStrip(statuses, m_inputs.status, m_inputs.onStatus, compact,
                                                QStringLiteral("Collection status"), m_content);
    statusStrip->setObjectName(QStringLiteral("cash-status"));
    layout->addWidget(statusStrip);
    auto *periodStrip = new DeliveryFilterStrip(periods, m_inputs.period, m_inputs.onPeriod, compact,
                                                QStringLiteral("Collection period"), m_content);
    periodStrip->setObjectName(QStringLiteral("cash-period"));
    layout->addWidget(periodStrip);
    auto *filterRow = new QHBoxLayout;
    filterRow->addStretch(1);
    m_riderFilter = new QueueRiderFilter(m_inputs.riderRows, m_inputs.riderId, compact, m_inputs.onRider, m_content);
    m_riderFilter->setObjectName(QStringLiteral("cash-rider-filter"));
    filterRow->addWidget(m_riderFilter);
    layout->addLayout(filterRow);
    sizeRiderFilter();

    if (m_inputs.failed && !m_inputs.loading) {
        layout->addWidget(new DeliveryLoadError(m_inputs.retry, m_content));
    } else if (!m_inputs.loading && m_inputs.rows.isEmpty()) {
        layout->addWidget(new DeliveryEmptyCard(QStringLiteral("No cash collection records."), compact, m_content));
    } else {
        QList<bj::object> shown = m_inputs.rows;
        if (shown.isEmpty()) {
            for (int i = 0; i < (compact ? 3 : 4); ++i)
                shown.append(DeliveryLoadingData::cashCollection());
        }
        m_cardArea = new QWidget(m_content);
        // Never squeezed below its cards: the page scrolls instead.
        m_cardArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *grid = new QGridLayout(m_cardArea);
        grid->setContentsMargins(0, 0, 0, 0);
        for (const bj::object &row : std::as_const(shown)) {
            auto *card = new CashCollectionCard(row, m_inputs.status, compact, m_inputs.settle);
            auto *skeleton = new DeliverySkeleton(card, m_inputs.loading, false, m_cardArea);
            skeleton->setObjectName(QStringLiteral("cash-card-skeleton"));
            m_cards.append(card);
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

void CashTab::sizeRiderFilter()
{
    if (!m_riderFilter)
        return;
    const std::optional<int> fixed = cash::riderFilterWidth(width(), m_inputs.compact);
    if (fixed) {
        m_riderFilter->setMinimumWidth(0);
        m_riderFilter->setFixedWidth(*fixed);
    } else {
        m_riderFilter->setMinimumWidth(std::max(0, width()));
        m_riderFilter->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void CashTab::layoutCards()
{
    if (!m_cardArea || m_cards.isEmpty())
        return;
    const int columns = deliveryGridColumns(width(), m_inputs.compact);
    if (columns == m_gridColumns)
        return;
    auto *grid = static_cast<QGridLayout *>(m_cardArea->layout());
    m_gridColumns = columns;
    QList<QWidget *> holders;
    for (CashCollectionCard *card : std::as_const(m_cards))
        holders.append(card->parentWidget());
    deliveryPlaceCards(grid, holders, columns, m_inputs.compact);
}

void CashTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sizeRiderFilter();
    layoutCards();
}
