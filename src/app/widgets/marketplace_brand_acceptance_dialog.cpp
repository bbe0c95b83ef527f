/*
 * Shows the steps of accepting a marketplace order and leaves every decision about them to the
 * model. Ticks and button presses go into the model; its changed signal queues one render(), which
 * throws the scrolled content away and builds it again from the model's present state. The model
 * also ends the dialog: closeRequested stores the acceptance in a shared value and then finishes.
 * present() runs the whole exchange as a coroutine and reads that shared value instead of the
 * dialog, which may be gone by then.
 */
#include "widgets/marketplace_brand_acceptance_dialog.h"

#include "navigation/app_navigator.h"
#include "services/marketplace_order_monitoring_service.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_text.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

const QColor kAcceptGrey = AppColors::of(AppColors::textMuted);
const QColor kAcceptBorder = AppColors::of(AppColors::borderLight);
const QColor kAcceptMuted = AppColors::of(AppColors::placeholderFill);

// The line comes back without a parent; the layout it is added to places it under the card.
QFrame *acceptDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::borderLight)));
    return line;
}

} // namespace

MarketplaceBrandAcceptanceDialog::MarketplaceBrandAcceptanceDialog(AdminMarketplaceOrder order, MarketplaceOrderMonitoringService *service,
                                                                   OrderChanged onOrderChanged, Unavailable onUnavailable, QWidget *parent)
    : AppDialog(parent),
      m_model(new MarketplaceBrandAcceptanceModel(std::move(order), service, std::move(onOrderChanged), std::move(onUnavailable), this))
{
    setObjectName(QStringLiteral("marketplace-brand-acceptance"));
    setBarrierDismissible(false);
    setMaxPanelWidth(620);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *badge = kitAccentIconView(LineIcon::storefront, 24);
    header->addWidget(badge);
    header->addWidget(kitWrappedText(QStringLiteral("Accept marketplace order"), 18, 900, QColor::fromRgba(AppColors::textDark)), 1);
    auto *close = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textDark), 20),
                                    QStringLiteral("Close brand selection"));
    close->setObjectName(QStringLiteral("close-brand-selection"));
    // done() does not pass through reject(), so the check for a running request has to be made
    // here as well.
    close->setOnPressed([this] {
        if (!m_model->isSubmitting())
            done(Rejected);
    });
    m_close = close;
    header->addWidget(close);
    layout->addLayout(header);

    // Sits outside the scroll area, so a notice stays in view while the brands scroll and remains
    // when render() hides the area at the end.
    m_noticeSlot = new QVBoxLayout;
    layout->addLayout(m_noticeSlot);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumHeight(220);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    auto *actions = new QHBoxLayout;
    m_left = new AppTextButton(QString(), this);
    m_left->setObjectName(QStringLiteral("marketplace-brand-acceptance-left"));
    m_left->setOnPressed([this] { m_model->pressLeft(); });
    // Starts without a label or an action; render() sets both from the model.
    m_right = new AppElevatedButton(QString(), this);
    m_right->setObjectName(QStringLiteral("confirm-marketplace-brands"));
    actions->addWidget(m_left);
    actions->addStretch(1);
    actions->addWidget(m_right);
    layout->addLayout(actions);

    // Several changes in one turn of the event loop share one render: the first sets the flag and
    // queues the call, the rest return. Queuing also lets a checkbox finish its toggled signal
    // before the render that replaces it.
    connect(m_model, &MarketplaceBrandAcceptanceModel::changed, this, [this] {
        if (m_renderQueued)
            return;
        m_renderQueued = true;
        QMetaObject::invokeMethod(this, &MarketplaceBrandAcceptanceDialog::render, Qt::QueuedConnection);
    });
    // Works on either side of a queued render. Before it, render() reads 0 and restores 0; after
    // it, the zero replaces the restored position. The pointer and the context object both cover a
    // dialog destroyed before the timer fires.
    connect(m_model, &MarketplaceBrandAcceptanceModel::scrollToTop, this, [this] {
        QPointer<QScrollArea> scroll(m_scroll);
        QTimer::singleShot(0, this, [scroll] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(0);
        });
    });
    connect(m_model, &MarketplaceBrandAcceptanceModel::closeRequested, this, [this](std::optional<MarketplaceBrandAcceptance> result) {
        *m_acceptance = std::move(result);
        done(*m_acceptance ? Accepted : Rejected);
    });
    render();
}

void MarketplaceBrandAcceptanceDialog::reject()
{
    // The system's back action never interrupts a request under way.
    if (m_model->isSubmitting())
        return;
    AppDialog::reject();
}

// Builds a new panel at each call and leaves it to the caller to place. The lines come from the
// model, while the amounts come from the order's bill and are formatted by the model's money().
QWidget *MarketplaceBrandAcceptanceDialog::summary() const
{
    const AdminMarketplaceOrder &order = m_model->order();
    auto *box = new KitPanel(12, kAcceptMuted, kAcceptMuted);
    box->setObjectName(QStringLiteral("marketplace-acceptance-summary"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    const QStringList lines = m_model->summaryLines();
    // The first line is styled as the title, at size 15 and weight 900 in dark text; the others
    // are 13 and 600 in grey.
    for (int i = 0; i < lines.size(); ++i)
        column->addWidget(kitWrappedText(lines.at(i), i == 0 ? 15 : 13, i == 0 ? 900 : 600,
                                         i == 0 ? QColor::fromRgba(AppColors::textDark) : kAcceptGrey));
    column->addWidget(acceptDivider());
    column->addWidget(kitWrappedText(QStringLiteral("Subtotal: ") + m_model->money(order.bill.subtotal), 13, 600, kAcceptGrey));
    column->addWidget(kitWrappedText(QStringLiteral("Delivery: ") + m_model->money(order.bill.deliveryFee), 13, 600, kAcceptGrey));
    // A zero discount gets no line, unlike the subtotal and delivery, which are shown even at
    // zero.
    if (order.bill.discount != 0)
        column->addWidget(kitWrappedText(QStringLiteral("Discount: ") + m_model->money(order.bill.discount), 13, 600, kAcceptGrey));
    column->addWidget(kitWrappedText(QStringLiteral("Order total: ") + m_model->money(order.bill.total), 14, 900, AppColors::accent()));
    return box;
}

// Draws one brand from the model's selection at this moment. The card does not follow later
// changes itself; the next render() replaces it.
QWidget *MarketplaceBrandAcceptanceDialog::brandCard(const MarketplaceMonitoringBrand &brand)
{
    const bool selected = m_model->isSelected(brand.brandId);
    const int pending = brand.pendingFulfillmentCount();
    const QColor accent = AppColors::accent();
    auto *card = new KitPanel(12, Qt::white, selected ? accent : kAcceptBorder);
    card->setObjectName(QStringLiteral("marketplace-acceptance-brand-") + brand.brandId);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(1, 1, 1, 10);
    column->setSpacing(8);

    auto *head = new KitPanel(12, selected ? AppColors::over(accent, 0.10) : kAcceptMuted, Qt::transparent);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(12, 10, 12, 10);
    headRow->setSpacing(10);
    // A count of 0 gives "No pending pickups", 1 gives "1 pending pickup" and 3 gives "3 pending
    // pickups".
    const QString countText = pending < 1 ? QStringLiteral("No pending pickups")
                                          : QString::number(pending) + (pending == 1 ? QStringLiteral(" pending pickup") : QStringLiteral(" pending pickups"));
    // An icon takes the checkbox's place where there is nothing to choose: a check mark during the
    // review, a grey storefront for a brand without pending pickups.
    if (m_model->isReviewing() || pending < 1) {
        headRow->addWidget(new LineIconView(m_model->isReviewing() ? LineIcon::checkCircle : LineIcon::storefront,
                                            m_model->isReviewing() ? accent : kAcceptGrey, 20));
    } else {
        auto *tick = new QCheckBox;
        tick->setObjectName(QStringLiteral("accept-brand-") + brand.brandId);
        tick->setAccessibleName(brand.brandName);
        // Set before toggled is connected, so drawing a selected brand does not report a selection
        // back to the model and cause another render.
        tick->setChecked(selected);
        tick->setEnabled(m_model->canTick(brand));
        // The brand is only borrowed for this call, so the handler keeps its own copy of the id.
        const QString id = brand.brandId;
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { m_model->setSelected(id, on); });
        headRow->addWidget(tick);
    }
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(kitWrappedText(brand.brandName, 15, 900, QColor::fromRgba(AppColors::textDark)));
    names->addWidget(kitWrappedText(countText, 12, 700, kAcceptGrey));
    headRow->addLayout(names, 1);
    column->addWidget(head);

    // Lists each pickup of the brand whatever its status, so the rows can outnumber the pending
    // count in the head. Dividers go between pickups: three pickups get two.
    for (int f = 0; f < brand.fulfillments.size(); ++f) {
        const MarketplaceMonitoringFulfillment &pickup = brand.fulfillments.at(f);
        if (f > 0)
            column->addWidget(acceptDivider());
        auto *pickupRow = new QHBoxLayout;
        pickupRow->setContentsMargins(14, 0, 14, 0);
        pickupRow->addWidget(kitWrappedText(pickup.branchName + QStringLiteral(" \u00B7 #") + QString::number(pickup.orderNumber), 13, 800,
                                            QColor::fromRgba(AppColors::textDark)),
                             1);
        // Works on a copy, since replace() changes the string in place. Underscores become spaces,
        // so a status of a_b reads "a b".
        pickupRow->addWidget(kitWrappedText(QString(pickup.status).replace(u'_', u' '), 12, 800, accent));
        column->addLayout(pickupRow);
        for (const MarketplaceMonitoringItem &item : pickup.items) {
            auto *itemRow = new QHBoxLayout;
            itemRow->setContentsMargins(14, 0, 14, 0);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            // A fixed locale keeps quantities the same on every system: 2 shows as "2" and 2.5 as
            // "2.5", with a point even where the system uses a comma.
            const QLocale english(QLocale::English, QLocale::UnitedStates);
            texts->addWidget(kitWrappedText(english.toString(item.quantity, 'g', 6) + QStringLiteral(" \u00D7 ") + item.name, 13, 700,
                                            QColor::fromRgba(AppColors::textDark)));
            texts->addWidget(kitWrappedText(m_model->money(item.unitPrice) + QStringLiteral(" each"), 12, 600, kAcceptGrey));
            itemRow->addLayout(texts, 1);
            itemRow->addWidget(kitWrappedText(m_model->money(item.lineTotal), 13, 800, QColor::fromRgba(AppColors::textDark)), 0, Qt::AlignTop);
            column->addLayout(itemRow);
        }
    }
    return card;
}

// Replaces the notice and the content as a whole and updates the lasting widgets (scroll area and
// buttons) in place. Nothing in the content survives a render, so state worth keeping must live in
// the model or, like the scroll position, be carried over here.
void MarketplaceBrandAcceptanceDialog::render()
{
    // Cleared first, so a change signalled while this runs queues another render and is not lost.
    m_renderQueued = false;
    MarketplaceBrandAcceptanceModel *model = m_model;

    // Deletion waits for the event loop, and the guarded pointer then empties itself. When no new
    // notice follows, a second render before that only asks again for the same deletion.
    if (m_notice)
        m_notice->deleteLater();
    if (model->notice()) {
        auto *notice = new OnboardingNotice(*model->notice(), true);
        notice->setObjectName(QStringLiteral("marketplace-brand-acceptance-notice"));
        m_notice = notice;
        m_noticeSlot->addWidget(notice);
    }

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    // Once finished, the content holds just the stretch, and the scroll area and right button are
    // hidden below; the notice and the left button remain.
    if (!model->isFinished()) {
        column->addWidget(summary());
        QLabel *headline = kitWrappedText(model->headline(), 16, 900, QColor::fromRgba(AppColors::textDark));
        headline->setObjectName(QStringLiteral("marketplace-acceptance-headline"));
        column->addWidget(headline);
        column->addWidget(kitWrappedText(QStringLiteral("All pending pickups for each selected brand will be accepted. Other brands stay unchanged."),
                                         13, 600, kAcceptGrey));
        if (!model->isReviewing()) {
            if (model->pendingBrands().isEmpty()) {
                QLabel *none = kitWrappedText(QStringLiteral("No brands are waiting for acceptance."), 13, 700, kAcceptGrey);
                none->setObjectName(QStringLiteral("marketplace-acceptance-none"));
                column->addWidget(none);
            }
            if (model->offersSelectAll()) {
                auto *all = new QCheckBox(QStringLiteral("Select all pending brands"));
                all->setObjectName(QStringLiteral("select-all-pending-brands"));
                // Checked before the connection is made, as with the brand ticks, so showing the
                // state does not select or clear every brand.
                all->setChecked(model->allPendingSelected());
                all->setEnabled(!model->isLocked());
                connect(all, &QCheckBox::toggled, this, [model](bool on) { model->setAllPendingSelected(on); });
                column->addWidget(all);
            }
        }
        for (const MarketplaceMonitoringBrand &brand : model->shownBrands())
            column->addWidget(brandCard(brand));
        if (model->unconfirmed()) {
            QLabel *retry = kitWrappedText(QStringLiteral("The result could not be confirmed. Retry the same selection safely."), 13, 700,
                                           QColor::fromRgba(OnboardingNotice::errorColor));
            retry->setObjectName(QStringLiteral("marketplace-acceptance-unconfirmed"));
            column->addWidget(retry);
        }
    }
    column->addStretch(1);
    // Read while the old content is still in place; swapping the widget can reset the bar. The
    // value is set again after the swap, where the scroll bar limits it to its range.
    const int scrollValue = m_scroll->verticalScrollBar()->value();
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    // setWidget() deletes the widget it replaces at once. Taking the old one out first leaves it
    // to the deferred deletion requested above.
    m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrollValue);
    m_scroll->setVisible(!model->isFinished());

    // Both button labels come from the model, so the same two buttons serve each step.
    m_left->setText(model->leftLabel());
    m_left->setEnabled(!model->isSubmitting());
    m_right->setVisible(!model->isFinished());
    m_right->setText(model->rightLabel());
    // The loading button decides its own enabled state from its action; a running request
    // keeps the action it started with.
    if (!model->isSubmitting()) {
        if (model->rightEnabled())
            m_right->setOnPressedAsync([this]() -> QCoro::Task<void> { return m_model->pressRight(); });
        else
            m_right->clearAction();
    }
    m_close->setEnabled(!model->isSubmitting());
}

// The dialog is created without a parent and handed to kitDialogResult(), and it is not touched
// again after the await. The shared outcome is the one thing carried across.
QCoro::Task<std::optional<MarketplaceBrandAcceptance>> MarketplaceBrandAcceptanceDialog::present(
    QWidget *context, AdminMarketplaceOrder order, OrderChanged onOrderChanged, Unavailable onUnavailable)
{
    auto *dialog = new MarketplaceBrandAcceptanceDialog(std::move(order), &MarketplaceOrderMonitoringService::instance(),
                                                        std::move(onOrderChanged), std::move(onUnavailable));
    const std::shared_ptr<const std::optional<MarketplaceBrandAcceptance>> outcome = dialog->outcome();
    // The navigator is looked up before the coroutine suspends, so the context widget is not
    // needed once the wait begins.
    QCoro::Task<std::optional<int>> finishing = kitDialogResult(dialog, context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(finishing);
    // An empty result also compares unequal to Accepted, so a dialog that ended without a code
    // returns no acceptance.
    if (result != AppDialog::Accepted)
        co_return std::nullopt;
    co_return *outcome;
}
