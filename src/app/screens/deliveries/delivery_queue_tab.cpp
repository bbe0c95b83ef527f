#include "screens/deliveries/delivery_queue_tab.h"

#include "platform/clock.h"
#include "screen_models/deliveries/delivery_loading_data.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "theme/app_theme.h"
#include "utils/order_json_readers.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/status_pill.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

using namespace delivery;

const QStringList DeliveryQueueTab::views{QStringLiteral("UNASSIGNED"), QStringLiteral("ASSIGNED"),
                                          QStringLiteral("COMPLETED"), QStringLiteral("CANCELLED")};
const QStringList DeliveryQueueTab::periods{QStringLiteral("TODAY"), QStringLiteral("YESTERDAY"),
                                            QStringLiteral("THIS_WEEK"), QStringLiteral("THIS_MONTH"),
                                            QStringLiteral("ALL")};

namespace {

// Icons drawn once: a page of cards asks for the same few again and again.
const QIcon &queueIcon(LineIcon icon, QRgb color, int size)
{
    static QHash<QString, QIcon> icons;
    const QString key = QStringLiteral("%1/%2/%3").arg(int(icon)).arg(color).arg(size);
    auto found = icons.find(key);
    if (found == icons.end())
        found = icons.insert(key, LineIcons::icon(icon, QColor::fromRgba(color), size));
    return *found;
}

QLabel *queueTabLabel(const QString &text, double size, int weight, QRgb color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    AppTypography::apply(label, size, weight);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    return label;
}

// "Customer: name" on one line cut with an ellipsis.
QWidget *queuePartyLine(LineIcon icon, const QString &label, const QString &value, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *iconLabel = new QLabel(line);
    iconLabel->setPixmap(queueIcon(icon, AppColors::textMuted, 16).pixmap(16, 16));
    layout->addWidget(iconLabel);
    layout->addWidget(queueTabLabel(label + QStringLiteral(": "), 13, 800, AppColors::textDark, line));
    auto *valueLabel = queueTabLabel(value, 13, 600, AppColors::textSecondary, line);
    valueLabel->setObjectName(QStringLiteral("queue-party-") + label.toLower());
    valueLabel->setMinimumWidth(20);
    valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(valueLabel, 1);
    return line;
}

QCoro::Task<void> queueNoAction()
{
    co_return;
}

bool queueSameInputs(const DeliveryQueueInputs &a, const DeliveryQueueInputs &b)
{
    return a.view == b.view && a.period == b.period && a.loading == b.loading && a.error == b.error
        && a.selectedRiderId == b.selectedRiderId && a.compact == b.compact && std::ranges::equal(a.riderRows, b.riderRows);
}

} // namespace

// ---- Order card ----------------------------------------------------------------------------

QueueOrderCard::QueueOrderCard(const bj::object &row, const QString &view, bool compact,
                               const QueueCardActions &actions, QWidget *parent)
    : DeliveryCardFrame(parent), m_row(row)
{
    // Named per order: a page holds many cards with the same buttons.
    setObjectName(QStringLiteral("queue-order-card-") + rows::text(row, {"orderId", "id"}));
    const QDateTime now = Clock::instance().nowDateTime();
    auto *layout = new QVBoxLayout(this);
    const int pad = compact ? 12 : 16;
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(compact ? 8 : 10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(queueIcon(LineIcon::receipt, AppColors::textDark, 20).pixmap(20, 20));
    header->addWidget(icon);
    auto *title = queueTabLabel(rows::orderTitle(row), compact ? 15 : 16, 900, AppColors::textDark, this);
    title->setObjectName(QStringLiteral("queue-order-title"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title, 1);
    auto *pill = new StatusPill(rows::pretty(rows::text(row, {"status", "customerState"}, QStringLiteral("ORDER"))),
                                QColor::fromRgba(rows::queueStatusColor(row, now)), compact, this);
    pill->setObjectName(QStringLiteral("queue-order-status"));
    header->addWidget(pill);
    layout->addLayout(header);

    layout->addWidget(queuePartyLine(LineIcon::user, QStringLiteral("Customer"),
                                     rows::text(row, {"customerName"}, QStringLiteral("Not provided")), this));
    const QString riderFallback = view == u"UNASSIGNED" ? QStringLiteral("Unassigned") : QStringLiteral("Not recorded");
    layout->addWidget(queuePartyLine(LineIcon::truck, QStringLiteral("Rider"),
                                     rows::text(row, {"riderName"}, riderFallback), this));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(new DeliveryInfoChip(queueIcon(LineIcon::tag, AppColors::textMuted, 14),
                                          rows::moneyFromRow(row), this));
    chips->addWidget(
        new DeliveryInfoChip(queueIcon(LineIcon::receipt, AppColors::textMuted, 14),
                             rows::pretty(rows::text(row, {"paymentMethod"}, QStringLiteral("ORDER"))), this));
    const QString time = rows::queueTimeLabel(row, view, now);
    if (!time.isEmpty())
        chips->addWidget(new DeliveryInfoChip(
            queueIcon(LineIcon::clock, AppColors::textMuted, 14), time, this));
    chips->addStretch(1);
    layout->addLayout(chips);

    struct CardButton {
        QString label;
        QString name;
        LineIcon icon;
        QueueCardActions::Action action;
    };
    QList<CardButton> buttons;
    if (marketplaceOrderId(row))
        buttons.append({QStringLiteral("Whole-order delivery"), QStringLiteral("queue-whole-order"), LineIcon::storefront,
                        actions.assign});
    else if (view == u"UNASSIGNED")
        buttons.append({QStringLiteral("Assign"), QStringLiteral("queue-assign"), LineIcon::user, actions.assign});
    else if (view == u"ASSIGNED")
        buttons << CardButton{QStringLiteral("Reassign"), QStringLiteral("queue-reassign"), LineIcon::repeat,
                              actions.reassign}
                << CardButton{QStringLiteral("Unassign"), QStringLiteral("queue-unassign"), LineIcon::close,
                              actions.unassign};
    buttons.append({QStringLiteral("History"), QStringLiteral("queue-history"), LineIcon::history, actions.history});
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    for (const CardButton &button : std::as_const(buttons)) {
        const QueueCardActions::Action action = button.action;
        const bj::object cardRow = row;
        auto *small = new DeliverySmallAction(
            button.label, queueIcon(button.icon, AppColors::textDark, 16),
            [action, cardRow]() -> QCoro::Task<void> { return action ? action(cardRow) : queueNoAction(); }, this);
        small->setObjectName(QStringLiteral("queue-action"));
        small->button()->setObjectName(button.name);
        m_buttons.append(small);
        buttonRow->addWidget(small);
    }
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
}

DeliverySmallAction *QueueOrderCard::actionButton(const QString &label) const
{
    for (DeliverySmallAction *button : m_buttons) {
        if (button->button()->text() == label)
            return button;
    }
    return nullptr;
}

// ---- Tab -----------------------------------------------------------------------------------

DeliveryQueueTab::DeliveryQueueTab(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("delivery-queue-tab"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
}

void DeliveryQueueTab::setInputs(DeliveryQueueInputs inputs)
{
    const bool headerSame = m_header && queueSameInputs(m_inputs, inputs);
    const bool bodySame = headerSame && std::ranges::equal(m_inputs.rows, inputs.rows) && m_inputs.page == inputs.page
        && m_inputs.pageCount == inputs.pageCount && m_inputs.total == inputs.total;
    m_inputs = std::move(inputs);
    if (!headerSame)
        rebuildHeader();
    if (!bodySame)
        rebuildBody();
}

void DeliveryQueueTab::rebuildHeader()
{
    deliveryRetire(m_layout, m_header);
    const bool compact = m_inputs.compact;
    m_header = new QWidget(this);
    auto *layout = new QVBoxLayout(m_header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 8 : 10);
    layout->addWidget(new DeliveryFilterStrip(views, m_inputs.view, m_inputs.onView, compact, {}, m_header));
    const bool closedView = m_inputs.view == u"COMPLETED" || m_inputs.view == u"CANCELLED";
    if (closedView)
        layout->addWidget(new DeliveryFilterStrip(periods, m_inputs.period, m_inputs.onPeriod, compact,
                                                  QStringLiteral("Analytics period"), m_header));
    auto *row = new QHBoxLayout;
    auto *caption = queueTabLabel(closedView ? QStringLiteral("By order placement date \u00B7 Newest first")
                                             : QStringLiteral("Newest first"),
                                  12.5, 700, AppColors::textMuted, m_header);
    caption->setObjectName(QStringLiteral("queue-caption"));
    row->addWidget(caption, 1);
    auto *filter = new QueueRiderFilter(m_inputs.riderRows, m_inputs.selectedRiderId, compact, m_inputs.onRider,
                                        m_header);
    const int w = width();
    if (w > 0 && w <= 360)
        filter->setMinimumWidth(w);
    else
        filter->setFixedWidth(compact ? 214 : (w >= 1100 ? 246 : 220));
    m_riderFilter = filter;
    row->addWidget(filter);
    layout->addLayout(row);
    m_layout->insertWidget(0, m_header);
}

void DeliveryQueueTab::rebuildBody()
{
    deliveryRetire(m_layout, m_body);
    m_body = nullptr;
    deliveryRetire(m_layout, m_pagination);
    m_pagination = nullptr;
    // Cards whose row did not change are kept.
    QList<QueueOrderCard *> kept;
    const bool compact = m_inputs.compact;
    if (m_inputs.loading) {
        const QString view = m_inputs.view;
        m_body = new DeliverySkeletonCardGrid(compact, compact ? 3 : 4, [view, compact](int) -> QWidget * {
            return new DeliverySkeleton(
                new QueueOrderCard(DeliveryLoadingData::order(view), view, compact, QueueCardActions()));
        });
    } else if (m_inputs.error) {
        m_body = new QWidget;
        auto *layout = new QVBoxLayout(m_body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DeliveryEmptyCard(*m_inputs.error, compact));
        auto *retry = new AppTextButton(QStringLiteral("Retry queue"));
        retry->setObjectName(QStringLiteral("queue-retry"));
        retry->setIcon(LineIcons::icon(LineIcon::refresh, AppColors::accent(), 18));
        const std::function<void()> onRetry = m_inputs.retry;
        retry->setOnPressed([onRetry] {
            if (onRetry)
                onRetry();
        });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (m_inputs.rows.isEmpty()) {
        const bool closedView = m_inputs.view == u"COMPLETED" || m_inputs.view == u"CANCELLED";
        m_body = new DeliveryEmptyCard(closedView ? QStringLiteral("No orders in this queue for the selected period.")
                                                  : QStringLiteral("No orders in this queue."),
                                       compact);
    } else {
        m_cardArea = new QWidget;
        // As tall as its cards: extra height of the page stays below them.
        m_cardArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        m_body = m_cardArea;
        QList<QueueOrderCard *> cards;
        for (const bj::object &row : std::as_const(m_inputs.rows)) {
            QueueOrderCard *reuse = nullptr;
            for (QueueOrderCard *card : std::as_const(m_cards)) {
                if (card && !kept.contains(card) && card->row() == row) {
                    reuse = card;
                    break;
                }
            }
            if (reuse) {
                reuse->setParent(m_cardArea);
                kept.append(reuse);
                cards.append(reuse);
            } else {
                cards.append(new QueueOrderCard(row, m_inputs.view, compact, m_inputs.actions, m_cardArea));
            }
        }
        for (QueueOrderCard *card : std::as_const(m_cards)) {
            if (!kept.contains(card))
                card->deleteLater();
        }
        m_cards = cards;
        m_gridColumns = -1;
    }
    const bool showCards = !m_inputs.loading && !m_inputs.error && !m_inputs.rows.isEmpty();
    if (!showCards) {
        for (QueueOrderCard *card : std::as_const(m_cards))
            card->deleteLater();
        m_cards.clear();
        m_cardArea = nullptr;
    }
    m_body->setParent(this);
    m_layout->addWidget(m_body);
    if (!m_inputs.loading && !m_inputs.error && m_inputs.pageCount > 1) {
        m_pagination = new DeliveryPaginationBar(m_inputs.page, m_inputs.pageCount, m_inputs.total, compact,
                                                 m_inputs.onPage, this);
        m_layout->addWidget(m_pagination);
    }
    layoutCards();
    for (QueueOrderCard *card : std::as_const(m_cards))
        card->show();
    m_body->show();
}

void DeliveryQueueTab::layoutCards()
{
    if (!m_cardArea || m_cards.isEmpty())
        return;
    const int columns = deliveryGridColumns(width(), m_inputs.compact);
    auto *grid = qobject_cast<QGridLayout *>(m_cardArea->layout());
    if (grid && columns == m_gridColumns)
        return;
    m_gridColumns = columns;
    if (!grid) {
        grid = new QGridLayout(m_cardArea);
        grid->setContentsMargins(0, 0, 0, 0);
    }
    deliveryPlaceCards(grid, QList<QWidget *>(m_cards.cbegin(), m_cards.cend()), columns, m_inputs.compact);
}

void DeliveryQueueTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}
