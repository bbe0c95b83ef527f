/*
 * Shows the queue of offline stock writes and lets the user act on it. The banner reads its counts
 * from the model on each refresh(), and its two buttons either start a flush or open the queue
 * dialog through present(). The dialog does not flush by itself: "Retry all" closes it with a
 * result code, and present() starts the flush once the dialog is gone. Discarding a write asks
 * through inventoryConfirm() first and rebuilds the list afterwards. Model and widgets can
 * disappear while a coroutine waits, so they are held in QPointer and tested again after a wait.
 */
#include "screens/inventory/inventory_sync_parts.h"

#include "navigation/app_navigator.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "screen_models/inventory/inventory_text.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_scroll.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace {

// Result code of "Retry all". Qt's own dialog codes are 0 for rejected and 1 for accepted, so 2
// lets present() tell this button from any other way of closing.
constexpr int kSyncRetryAll = 2;

// The still dot on the sync button during a flush. In a 14 px box the inset of 2 on each side
// leaves a circle 10 px across.
QIcon inventorySyncBusyDot()
{
    return paintedIcon(14, [](QPainter &painter, const QRectF &box) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(AppColors::textMuted));
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
    });
}

// One waiting write: grey with a clock, or light red with a warning and its reason.
class InventoryQueueRow : public QWidget
{
public:
    // A non-empty failure message is what makes a write count as failed; colour, icon, detail text
    // and background all follow from that one test.
    InventoryQueueRow(const InventoryQueuedMutation &write, bool discardEnabled, std::function<void()> onDiscard)
        : m_failed(!write.failureMessage.isEmpty())
    {
        setObjectName(QStringLiteral("inventory-queue-row"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(12);
        auto *icon = new QLabel;
        const QColor tone = m_failed ? AppColors::of(AppColors::danger) : QColor::fromRgba(AppColors::textMuted);
        icon->setPixmap(LineIcons::icon(m_failed ? LineIcon::warning : LineIcon::clock, tone, 20).pixmap(20, 20));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitText(inventory::human(write.type()), 14, 900, AppColors::of(AppColors::textDark)));
        QLabel *detail = nullptr;
        if (m_failed) {
            // The reason takes the place of the queue time, so a failed row does not tell how long
            // it has waited.
            detail = kitText(write.failureMessage, 12.5, 700, AppColors::of(AppColors::danger));
        } else {
            detail = kitText(QStringLiteral("Queued ") + inventory::queuedTime(write.queuedAt), 12.5,
                             600, AppColors::of(AppColors::textMuted));
        }
        detail->setObjectName(QStringLiteral("inventory-queue-row-detail"));
        detail->setWordWrap(true);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        auto *bin = new AppIconButton(LineIcons::icon(LineIcon::close, AppColors::of(AppColors::danger), 20),
                                      QStringLiteral("Discard queued change"));
        bin->setObjectName(QStringLiteral("inventory-queue-discard"));
        // Without this the button stays in the row but has no handler, and onDiscard is dropped.
        // The dialog passes false while a flush runs, so a write being sent cannot be discarded
        // from here.
        if (discardEnabled)
            bin->setOnPressed(std::move(onDiscard));
        row->addWidget(bin, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_failed ? AppColors::of(AppColors::dangerTintSoft) : AppColors::of(AppColors::placeholderFill));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    bool m_failed;
};

} // namespace

// ---- confirmation ---------------------------------------------------------------------------

InventoryConfirmDialog::InventoryConfirmDialog(const QString &title, const QString &message, QWidget *parent)
    : AppDialog(parent)
{
    // The two buttons end the dialog through reject() and accept(), which inventoryConfirm() hands
    // to its caller as false and true.
    setObjectName(QStringLiteral("inventory-confirm-dialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *titleLabel = kitWrappedText(title, 18, 900, AppColors::of(AppColors::textDark), this);
    titleLabel->setObjectName(QStringLiteral("inventory-confirm-title"));
    layout->addWidget(titleLabel);
    auto *text = kitWrappedText(message, 14, 600, AppColors::of(AppColors::textSecondary), this);
    text->setObjectName(QStringLiteral("inventory-confirm-text"));
    layout->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("inventory-confirm-cancel"));
    cancel->setOnPressed([this] { reject(); });
    auto *proceed = new AppElevatedButton(QStringLiteral("Continue"), this);
    proceed->setObjectName(QStringLiteral("inventory-confirm-continue"));
    proceed->setOnPressed([this] { accept(); });
    actions->addWidget(cancel);
    actions->addWidget(proceed);
    layout->addLayout(actions);
}

// The strings are taken by value because a coroutine keeps its parameters in its own frame;
// references could dangle once it is suspended. The context is a plain pointer and is used only
// before the wait.
QCoro::Task<bool> inventoryConfirm(QWidget *context, QString title, QString message)
{
    QCoro::Task<bool> asking = kitRunDialog(new InventoryConfirmDialog(title, message), context);
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}

// ---- banner ---------------------------------------------------------------------------------

InventorySyncBanner::InventorySyncBanner(InventoryScreenModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("inventory-sync-banner"));
    auto *body = new QWidget;
    // m_column stacks the icon and text row over the space where place() puts the buttons on a
    // narrow banner. m_row is the wide arrangement, with the buttons at its end.
    m_column = kitColumnLayout(body, 10);
    auto *rowHost = new QWidget;
    m_row = kitRowLayout(rowHost, 12);
    auto *icon = new QLabel;
    icon->setPixmap(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22).pixmap(22, 22));
    m_row->addWidget(icon, 0, Qt::AlignVCenter);
    m_text = kitWrappedText(QString(), 14, 800, AppColors::of(AppColors::textDark));
    m_text->setObjectName(QStringLiteral("inventory-sync-banner-text"));
    m_row->addWidget(m_text, 1);
    m_column->addWidget(rowHost);

    // Both buttons live in one host widget, so refresh() can hide them together and place() can
    // move them in one step.
    m_buttons = new QWidget;
    auto *buttons = kitRowLayout(m_buttons, 8);
    buttons->addStretch(1);
    m_review = new AppOutlinedButton(QStringLiteral("Review"));
    m_review->setObjectName(QStringLiteral("inventory-sync-review"));
    QPointer<InventorySyncBanner> self(this);
    // A press handler cannot wait for a coroutine, so the dialog runs detached. Banner and model
    // are both tested at the time of the press.
    m_review->setOnPressed([self] {
        if (self && self->m_model)
            runDetached(InventorySyncQueueDialog::present(self, self->m_model), "inventory: queue dialog");
    });
    m_sync = new AppElevatedButton(QStringLiteral("Sync now"));
    m_sync->setObjectName(QStringLiteral("inventory-sync-now"));
    buttons->addWidget(m_review);
    buttons->addWidget(m_sync);
    m_row->addWidget(m_buttons, 0, Qt::AlignVCenter);

    QColor tint = inventory_view::primary();
    tint = AppColors::over(tint, 0.12);
    auto *panel = new InventoryPanel(body, QMargins(16, 14, 16, 14), tint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    // The sync button has no label state or handler of its own making until this first call, which
    // therefore comes after all members are set.
    refresh();
}

QString InventorySyncBanner::text() const
{
    return m_text->text();
}

// Nothing in this class listens to the model, so the owner has to call this whenever the counts or
// the flushing state change. If the model is gone, the banner keeps what it last showed.
void InventorySyncBanner::refresh()
{
    if (!m_model)
        return;
    const int count = m_model->pendingCount();
    // A write sent from a dialog shows here until the server confirms it or it joins the queue,
    // so a stalled one is never silent.
    const int sending = m_model->sendingCount();
    setVisible(count > 0 || sending > 0);
    QStringList lines;
    if (sending > 0)
        lines.append(inventory::sendingBannerText(sending));
    if (count > 0)
        lines.append(inventory::pendingBannerText(count));
    // The sending text comes first. With 1 write sending and 2 pending both sentences appear on
    // one line, parted by a space; with 1 sending and none pending only the first appears and the
    // buttons are hidden.
    m_text->setText(lines.join(u' '));
    m_buttons->setVisible(count > 0);
    // The sync button may keep an old state here because it is hidden; the next refresh with a
    // waiting write sets it again before it matters.
    if (count == 0)
        return;
    if (m_model->isFlushing()) {
        m_sync->setText(QStringLiteral("Syncing\u2026"));
        m_sync->setIcon(inventorySyncBusyDot());
        // Removing the handler keeps a second press from starting another flush while one is
        // running.
        m_sync->clearAction();
    } else {
        m_sync->setText(QStringLiteral("Sync now"));
        m_sync->setIcon(QIcon());
        // The handler holds the model and not the banner, since the flush needs nothing from this
        // widget.
        QPointer<InventoryScreenModel> model(m_model);
        m_sync->setOnPressed([model] {
            if (model)
                runDetached(model->flushQueue(), "inventory: sync now");
        });
    }
}

// Called on each resize, so it returns early unless the side changes. m_below must match the
// layout that holds m_buttons; it starts false because the constructor puts them in the row.
void InventorySyncBanner::place(bool below)
{
    if (below == m_below)
        return;
    m_below = below;
    if (below) {
        // The buttons leave the old layout before they join the new one, which also gives them the
        // new layout's widget as parent.
        m_row->removeWidget(m_buttons);
        m_column->addWidget(m_buttons);
    } else {
        m_column->removeWidget(m_buttons);
        m_row->addWidget(m_buttons, 0, Qt::AlignVCenter);
    }
}

void InventorySyncBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limit itself counts as wide: at 560 px the buttons stay in the row, at 559 they go
    // below.
    place(width() < wideFrom);
}

// ---- review dialog --------------------------------------------------------------------------

InventorySyncQueueDialog::InventorySyncQueueDialog(InventoryScreenModel *model, QWidget *parent)
    : AppDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("inventory-sync-queue-dialog"));
    // The list's fixed 620 px plus the layout's side margins of 24 each, so the list fits without
    // being cut.
    setMaxPanelWidth(620 + 48);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(kitText(QStringLiteral("Offline inventory changes"), 18, 900, AppColors::of(AppColors::textDark)));
    m_listHost = new QWidget;
    m_listHost->setFixedWidth(620);
    m_list = kitColumnLayout(m_listHost, 8);
    QScrollArea *scroll = kitPageScroll();
    scroll->setWidget(m_listHost);
    // QScrollArea::setWidget() turns this fill on, so it can only be turned off after that call.
    m_listHost->setAutoFillBackground(false);
    scroll->setMaximumHeight(420);
    layout->addWidget(scroll);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *closeButton = new AppTextButton(QStringLiteral("Close"));
    closeButton->setObjectName(QStringLiteral("inventory-sync-queue-close"));
    closeButton->setOnPressed([this] { reject(); });
    m_retry = new AppElevatedButton(QStringLiteral("Retry all"));
    m_retry->setObjectName(QStringLiteral("inventory-sync-queue-retry"));
    actions->addWidget(closeButton);
    actions->addWidget(m_retry);
    layout->addLayout(actions);
    // Needs m_list and m_retry, so it runs after the whole layout is built.
    rebuild();
}

void InventorySyncQueueDialog::rebuild()
{
    // Takes out each item, the trailing stretch included, which has no widget. Rows are hidden at
    // once because deleteLater() waits for the event loop, and they would otherwise show beneath
    // the new ones until then.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<InventoryQueuedMutation> writes = m_model ? m_model->queuedWrites() : QList<InventoryQueuedMutation>();
    const bool flushing = m_model && m_model->isFlushing();
    if (writes.isEmpty()) {
        m_list->addWidget(new InventoryInlineEmpty(QStringLiteral("All offline changes are synchronized.")));
    } else {
        QPointer<InventorySyncQueueDialog> self(this);
        for (const InventoryQueuedMutation &write : writes) {
            // The id is copied into the handler because the write belongs to a list that ends with
            // this function.
            const QString id = write.clientMutationId();
            m_list->addWidget(new InventoryQueueRow(write, !flushing, [self, id] {
                if (self)
                    runDetached(self->discard(id), "inventory: discard queued write");
            }));
        }
    }
    // Pushes a short list to the top. It is added on each rebuild because the loop above removed
    // the old one.
    m_list->addStretch(1);
    if (writes.isEmpty() || flushing)
        m_retry->clearAction();
    else
        m_retry->setOnPressed([this] { done(kSyncRetryAll); });
}

QCoro::Task<void> InventorySyncQueueDialog::discard(QString clientMutationId)
{
    // The dialog may be destroyed during either wait below, so members are reached through this
    // pointer and only after testing it.
    QPointer<InventorySyncQueueDialog> self(this);
    QCoro::Task<bool> asking
        = inventoryConfirm(this, QStringLiteral("Discard this offline change?"),
                           QStringLiteral("The stock operation will not be sent to the server. This cannot be undone."));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || !self->m_model)
        co_return;
    QCoro::Task<void> discarding = self->m_model->discardQueued(clientMutationId);
    co_await std::move(discarding);
    // A dialog that was closed during the discard may still exist; its list is then left alone.
    if (self && self->isOpen())
        self->rebuild();
}

QCoro::Task<void> InventorySyncQueueDialog::present(QWidget *context, InventoryScreenModel *model)
{
    // The dialog can stay open for long, and the model may be destroyed meanwhile.
    QPointer<InventoryScreenModel> guard(model);
    QCoro::Task<std::optional<int>> waiting = kitDialogResult(new InventorySyncQueueDialog(model), context ? AppNavigator::of(context) : nullptr);
    const std::optional<int> result = co_await std::move(waiting);
    // An empty result also differs from the retry code, so closing without an answer ends here
    // just like "Close".
    if (result != kSyncRetryAll || !guard)
        co_return;
    QCoro::Task<void> flushing = guard->flushQueue();
    co_await std::move(flushing);
}
