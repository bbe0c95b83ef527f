/*
 * Shows the card that manages the delivery of a whole marketplace order, and the two dialogs it
 * needs for choosing a rider and for withdrawing an assignment. The panel gives its model a port
 * of callbacks, through which the model asks for a choice, asks for a reason or shows a message.
 * In the other direction the model signals changes, which the panel gathers into one queued
 * redraw. Both dialogs are awaited as coroutines and yield no value when cancelled. The callbacks
 * hold a guarded pointer to the panel, since it can be destroyed while a dialog or request is
 * pending.
 */
#include "screens/marketplace_orders/marketplace_delivery_panel.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_box.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel *deliveryPanelText(const QString &text, double size, int weight, QRgb color, bool wrap = true)
{
    auto *label = new QLabel(text);
    // A label guesses the format by default and would render tags found in its text as markup.
    // Names, notes and reasons come from data, so they are shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    AppTypography::apply(label, size, weight);
    return label;
}

// Turns a status code into readable text, so on_break becomes "on break". It works on its own
// copy, and the caller's string stays as it was.
QString deliveryPanelUnderscores(QString text)
{
    text.replace(u'_', u' ');
    return text;
}

// Opens the rider dialog and waits for the answer. An empty result means that the dialog could not
// be opened, was cancelled or had no rider selected. The arguments are taken by value, because
// references might not survive the wait.
QCoro::Task<std::optional<MarketplaceRiderChoice>> deliveryPanelChooseRider(QPointer<QWidget> panel, QList<MarketplaceEligibleRider> riders,
                                                                            std::optional<MarketplaceDeliveryAssignment> current)
{
    auto *dialog = new MarketplaceRiderDialog(std::move(riders), current);
    AppNavigator *navigator = panel ? AppNavigator::of(panel) : nullptr;
    // A dialog that did not open has not been handed over to the navigator, so it is deleted here,
    // and the caller sees the same result as for a cancel.
    if (!dialog->open(navigator)) {
        delete dialog;
        co_return std::nullopt;
    }
    // Taken as the dialog finishes: the navigator may delete it before this resumes.
    const auto choice = std::make_shared<std::optional<MarketplaceRiderChoice>>();
    // The handler and the coroutine share the stored choice, so it stays valid whichever of them
    // ends first. After the wait only that copy is read, not the dialog.
    QObject::connect(dialog, &AppDialog::finished, dialog, [dialog, choice](int result) {
        if (result == AppDialog::Accepted)
            *choice = dialog->choice();
    });
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    if (result != AppDialog::Accepted)
        co_return std::nullopt;
    co_return *choice;
}

// Works like the rider choice above, with one difference to keep: confirming with an empty field
// returns an empty string, while cancelling returns no value. Callers must test for the value
// itself, not for empty text, to tell whether to withdraw.
QCoro::Task<std::optional<QString>> deliveryPanelWithdrawalReason(QPointer<QWidget> panel)
{
    auto *dialog = new MarketplaceWithdrawalDialog;
    AppNavigator *navigator = panel ? AppNavigator::of(panel) : nullptr;
    if (!dialog->open(navigator)) {
        delete dialog;
        co_return std::nullopt;
    }
    const auto reason = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &AppDialog::finished, dialog, [dialog, reason](int result) {
        if (result == AppDialog::Accepted)
            *reason = dialog->reason();
    });
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    if (result != AppDialog::Accepted)
        co_return std::nullopt;
    co_return *reason;
}

// Cuts pasted or typed text back to `limit` UTF-16 units.
void deliveryPanelLimit(QPlainTextEdit *edit, int limit)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit] {
        const QString text = edit->toPlainText();
        if (text.size() <= limit)
            return;
        // Setting the text would emit textChanged and enter this handler again, so the editor's
        // signals are held back until the handler ends.
        const QSignalBlocker blocker(edit);
        // With a limit of 5, "abcdefg" becomes "abcde". Replacing the text moves the cursor to the
        // start, so it is then put back at the end, where typing can go on.
        edit->setPlainText(text.left(limit));
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        edit->setTextCursor(cursor);
    });
}

} // namespace

// ---- Rider dialog --------------------------------------------------------------------------

MarketplaceRiderDialog::MarketplaceRiderDialog(QList<MarketplaceEligibleRider> riders,
                                               const std::optional<MarketplaceDeliveryAssignment> &current, QWidget *parent)
    : AppDialog(parent), m_riders(std::move(riders))
{
    setObjectName(QStringLiteral("marketplace-rider-dialog"));
    setWidthOptions({.phoneMaxWidth = 480, .tabletMaxWidth = 480, .desktopMaxWidth = 480});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    QLabel *title = deliveryPanelText(QStringLiteral("Assign the complete order"), 17, 900, AppColors::textDark);
    layout->addWidget(title);

    auto *rows = new QWidget;
    auto *rowsLayout = kitColumnLayout(rows, 8);
    rowsLayout->addWidget(deliveryPanelText(QStringLiteral("Select an eligible rider for every pickup branch."), 13, 600, AppColors::textSecondary));
    // The button ids are positions in m_riders, which links a click to its rider. The list must
    // therefore keep its order and length while the dialog exists.
    m_group = new QButtonGroup(this);
    for (int i = 0; i < m_riders.size(); ++i) {
        const MarketplaceEligibleRider &rider = m_riders.at(i);
        // Each button has two lines: the name, then the status and workload, for example "on break
        // · 2 active marketplace orders".
        auto *row = new QRadioButton(rider.fullName + u'\n' + deliveryPanelUnderscores(rider.status) + QStringLiteral(" · ")
                                     + QString::number(rider.activeMarketplaceOrderCount) + QStringLiteral(" active marketplace orders"));
        row->setObjectName(QStringLiteral("marketplace-rider-") + rider.id);
        m_group->addButton(row, i);
        rowsLayout->addWidget(row);
    }
    // idClicked reports clicks by the user and not setChecked(), so when selectRider() checks a
    // button it does not call itself again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { selectRider(m_riders.at(id).id); });
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows);
    // Caps the list's height, so a long list scrolls while the note and the buttons stay in view.
    scroll->setMaximumHeight(320);
    layout->addWidget(scroll, 1);

    layout->addWidget(deliveryPanelText(QStringLiteral("Assignment note (optional)"), 12, 700, AppColors::textMuted));
    m_note = new QPlainTextEdit;
    m_note->setObjectName(QStringLiteral("marketplace-rider-note"));
    m_note->setFixedHeight(72);
    deliveryPanelLimit(m_note, noteLimit);
    // The earlier note is offered even when that assignment is no longer active, unlike the rider,
    // who is preselected only from an active one. It is cut to the limit before it is set.
    if (current && current->note)
        m_note->setPlainText(current->note->left(noteLimit));
    layout->addWidget(m_note);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppTextButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("marketplace-rider-cancel"));
    cancel->setOnPressed([this] { reject(); });
    // Save gets no press handler yet. selectRider() attaches it, so the dialog cannot be accepted
    // before a rider has been selected.
    m_save = new AppElevatedButton(QStringLiteral("Save assignment"));
    m_save->setObjectName(QStringLiteral("marketplace-rider-save"));
    actions->addWidget(cancel);
    actions->addWidget(m_save);
    layout->addLayout(actions);

    // This has to come after the buttons, since selectRider() uses both the group and the save
    // button. If the current rider is not among the eligible ones, nothing is selected and the
    // user must choose.
    if (current && current->isActive) {
        for (const MarketplaceEligibleRider &rider : std::as_const(m_riders)) {
            if (rider.id == current->riderId)
                selectRider(rider.id);
        }
    }
}

// The one place where a selection is made, for clicks and for preselection alike. It keeps the
// stored id, the checked button and the save action in step. An id that is not in the list changes
// nothing, and an earlier selection stays.
void MarketplaceRiderDialog::selectRider(const QString &riderId)
{
    for (int i = 0; i < m_riders.size(); ++i) {
        if (m_riders.at(i).id != riderId)
            continue;
        m_selected = riderId;
        if (QAbstractButton *button = m_group->button(i))
            button->setChecked(true);
        m_save->setOnPressed([this] { accept(); });
        return;
    }
}

QString MarketplaceRiderDialog::note() const
{
    return m_note->toPlainText().trimmed();
}

// Without a selection there is no choice. A blank note does not prevent one and is passed on as an
// empty string.
std::optional<MarketplaceRiderChoice> MarketplaceRiderDialog::choice() const
{
    if (!m_selected)
        return std::nullopt;
    return MarketplaceRiderChoice{*m_selected, note()};
}

// ---- Withdrawal dialog ---------------------------------------------------------------------

MarketplaceWithdrawalDialog::MarketplaceWithdrawalDialog(QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("marketplace-withdrawal-dialog"));
    setWidthOptions({.phoneMaxWidth = 440, .tabletMaxWidth = 440, .desktopMaxWidth = 440});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(deliveryPanelText(QStringLiteral("Withdraw delivery assignment?"), 17, 900, AppColors::textDark));
    layout->addWidget(deliveryPanelText(QStringLiteral("The customer order will remain open. You can assign another rider."), 13, 600,
                                        AppColors::textSecondary));
    m_reason = new QLineEdit;
    m_reason->setObjectName(QStringLiteral("marketplace-withdrawal-reason"));
    m_reason->setPlaceholderText(QStringLiteral("Reason (optional)"));
    // The line edit enforces this limit by itself, for typing and pasting, so no handler like the
    // one for the multi-line note is needed.
    m_reason->setMaxLength(reasonLimit);
    layout->addWidget(m_reason);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppTextButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("marketplace-withdrawal-cancel"));
    cancel->setOnPressed([this] { reject(); });
    auto *confirm = new AppElevatedButton(QStringLiteral("Withdraw"));
    confirm->setObjectName(QStringLiteral("marketplace-withdrawal-confirm"));
    // The reason is optional, so the button works at once, unlike Save in the rider dialog, which
    // waits for a selection.
    confirm->setOnPressed([this] { accept(); });
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);
}

// Trimmed, so a reason made only of spaces counts as an empty one.
QString MarketplaceWithdrawalDialog::reason() const
{
    return m_reason->text().trimmed();
}

// ---- Panel ---------------------------------------------------------------------------------

MarketplaceDeliveryPanel::PortFactory &MarketplaceDeliveryPanel::portFactory()
{
    // One factory shared by all panels, created empty on first use. While it is empty, panels
    // build their own port with the real dialogs.
    static PortFactory factory;
    return factory;
}

// Affects only panels constructed afterwards, because the factory is read in the constructor.
// Since it is shared, it stays in force until replaced, and an empty factory brings the real
// dialogs back.
void MarketplaceDeliveryPanel::setPortFactoryForTesting(PortFactory factory)
{
    portFactory() = std::move(factory);
}

MarketplaceDeliveryPanel::MarketplaceDeliveryPanel(QString orderId, QString orderStatus, QWidget *parent)
    : OrderHistoryCardSurface(nullptr, parent)
{
    setObjectName(QStringLiteral("marketplace-delivery-panel"));
    MarketplaceDeliveryPanelPort port;
    if (portFactory()) {
        port = portFactory()(this);
    } else {
        // The callbacks are moved into the model and may be used by tasks that outlast the panel,
        // so they capture this guarded pointer and not the panel itself.
        QPointer<QWidget> self(this);
        port.chooseRider = [self](QList<MarketplaceEligibleRider> riders, std::optional<MarketplaceDeliveryAssignment> current) {
            return deliveryPanelChooseRider(self, std::move(riders), std::move(current));
        };
        port.withdrawalReason = [self] { return deliveryPanelWithdrawalReason(self); };
        // A message is shown only while the panel is on screen. A result that arrives after the
        // user has moved to another page is dropped without a toast.
        port.message = [self](const QString &text, AppToastType type) {
            if (self && self->isVisible())
                AppFeedback::showToast(self, text, std::nullopt, type);
        };
    }
    m_model = new MarketplaceDeliveryPanelModel(std::move(orderId), std::move(orderStatus), std::move(port), this);
    // Several changes in a row lead to one redraw: the first sets the flag and queues render(),
    // and the others return early. The redraw must be queued, because it replaces the button whose
    // handler may have caused the change. If the panel is destroyed first, Qt discards the queued
    // call.
    connect(m_model, &MarketplaceDeliveryPanelModel::changed, this, [this] {
        if (m_renderQueued)
            return;
        m_renderQueued = true;
        QMetaObject::invokeMethod(this, &MarketplaceDeliveryPanel::render, Qt::QueuedConnection);
    });
    // Drawn directly before the model starts, so the card has content from the beginning.
    render();
    m_model->start();
}

MarketplaceDeliveryPanel::~MarketplaceDeliveryPanel()
{
    // The model is a child object and still exists here, as Qt deletes children only later in the
    // destruction. Closing it now tells it that the panel is going while it can still be called.
    m_model->close();
}

void MarketplaceDeliveryPanel::setOrder(const QString &orderId, const QString &orderStatus)
{
    // The status goes in before the id, so when the model receives the new id it already holds the
    // status that belongs to it.
    m_model->setOrderStatus(orderStatus);
    m_model->setOrderId(orderId);
}

// Builds the card anew from the model and shows one of three bodies: loading comes first, then an
// error, and otherwise the delivery details with their buttons.
void MarketplaceDeliveryPanel::render()
{
    // Cleared before anything is drawn, so a change that arrives from now on queues a further
    // redraw and is not lost.
    m_renderQueued = false;
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 8);
    column->addWidget(deliveryPanelText(QStringLiteral("Whole-order delivery"), 16, 900, AppColors::textDark));
    // This is a reference into the model, not a copy. It is valid here because drawing runs
    // straight through without waiting, and it must not be captured by the press handlers below.
    const std::optional<MarketplaceDeliveryAssignment> &a = m_model->assignment();
    const bool busy = m_model->busy();
    if (m_model->loading()) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("marketplace-delivery-loading"));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        column->addWidget(bar);
    } else if (const std::optional<QString> &error = m_model->error()) {
        QLabel *text = deliveryPanelText(*error, 13, 600, AppColors::danger);
        text->setObjectName(QStringLiteral("marketplace-delivery-error"));
        column->addWidget(text);
        auto *retry = new AppTextButton(QStringLiteral("Retry delivery details"));
        retry->setObjectName(QStringLiteral("marketplace-delivery-retry"));
        if (!busy)
            retry->setOnPressed([this] { runDetached(m_model->load(), "delivery panel: retry"); });
        column->addWidget(retry, 0, Qt::AlignLeft);
    } else {
        // Called with or without an assignment, so the model's text also covers an order that has
        // no rider yet.
        QLabel *line = deliveryPanelText(MarketplaceDeliveryPanelModel::assignmentLine(a), 14, 800, AppColors::textDark);
        line->setObjectName(QStringLiteral("marketplace-delivery-rider"));
        column->addWidget(line);
        if (a) {
            QStringList figures{QStringLiteral("Delivery total: ") + MarketplaceDeliveryPanelModel::money(a->currency, a->totalMinor),
                                QStringLiteral("Order COD: ") + MarketplaceDeliveryPanelModel::money(a->currency, a->codAmountMinor),
                                QStringLiteral("Collect now: ") + MarketplaceDeliveryPanelModel::money(a->currency, a->collectibleCodMinor),
                                QStringLiteral("Cash collected: ") + MarketplaceDeliveryPanelModel::money(a->currency, a->codCollectedMinor)};
            auto *row = new QHBoxLayout;
            row->setSpacing(16);
            for (const QString &figure : std::as_const(figures)) {
                // Wrapping is off, so an amount is not separated from its label or currency by a
                // line break.
                QLabel *f = deliveryPanelText(figure, 13, 700, AppColors::textSecondary, false);
                f->setObjectName(QStringLiteral("marketplace-delivery-figure"));
                row->addWidget(f);
            }
            row->addStretch(1);
            column->addLayout(row);
            // The progress counts are shown for an active assignment only, while the figures,
            // notes and pickups also remain for one that has ended.
            if (a->isActive) {
                QLabel *counts = deliveryPanelText(QString::number(a->deliveredOrderIds.size()) + QStringLiteral(" delivered · ")
                                                       + QString::number(a->deliveryReadyOrderIds.size()) + QStringLiteral(" collected for delivery · ")
                                                       + QString::number(a->pendingPickupOrderIds.size()) + QStringLiteral(" awaiting pickup"),
                                                   12, 600, AppColors::textMuted);
                counts->setObjectName(QStringLiteral("marketplace-delivery-counts"));
                column->addWidget(counts);
            }
            // The three optional texts share one rule: a missing or empty one leaves out its line,
            // label included.
            for (const auto &[label, value] : {std::pair{QStringLiteral("Assignment note: "), a->note},
                                               std::pair{QStringLiteral("Customer instructions: "), a->notes},
                                               std::pair{QStringLiteral("Reason: "), a->reason}}) {
                if (value && !value->isEmpty())
                    column->addWidget(deliveryPanelText(label + *value, 13, 600, AppColors::textSecondary));
            }
            for (const MarketplaceDeliveryPickup &pickup : a->pickups) {
                auto *row = new QHBoxLayout;
                row->setSpacing(8);
                // Cancelled is tested first, so a pickup that was collected and then cancelled
                // shows the cross and not the check mark. One that is neither shows the
                // storefront.
                const LineIcon icon = pickup.cancelled ? LineIcon::close : pickup.pickedUpAt ? LineIcon::check
                                                                                             : LineIcon::storefront;
                row->addWidget(new LineIconView(icon, QColor::fromRgba(pickup.cancelled ? AppColors::danger : AppColors::textMuted), 16));
                QLabel *text = deliveryPanelText(pickup.brandName + QStringLiteral(" / ") + pickup.branchName + QStringLiteral(" · ")
                                                     + MarketplaceDeliveryPanelModel::pickupState(pickup),
                                                 13, 600, AppColors::textDark);
                text->setObjectName(QStringLiteral("marketplace-delivery-pickup"));
                row->addWidget(text, 1);
                column->addLayout(row);
            }
        }
        // When changes are locked the buttons stay visible without handlers, and this line of text
        // tells the user why.
        const bool locked = m_model->locked();
        QLabel *rule = deliveryPanelText(locked ? QStringLiteral("Delivery changes are locked after pickup, dispatch or order completion.")
                                                : QStringLiteral("One rider handles the order. Collected pickups can be delivered while other pickups remain active."),
                                         12, 600, AppColors::textMuted);
        rule->setObjectName(QStringLiteral("marketplace-delivery-rule"));
        column->addWidget(rule);
        auto *buttons = new QHBoxLayout;
        // An assignment that exists but is no longer active is treated like none here: the button
        // reads "Assign rider", and there is nothing to withdraw.
        const bool active = a && a->isActive;
        auto *assign = new AppElevatedButton(active ? QStringLiteral("Change rider") : QStringLiteral("Assign rider"));
        assign->setObjectName(QStringLiteral("marketplace-delivery-assign"));
        if (!busy && !locked)
            assign->setOnPressed([this] { runDetached(m_model->chooseRider(), "delivery panel: choose rider"); });
        buttons->addWidget(assign);
        if (active) {
            auto *withdraw = new AppOutlinedButton(QStringLiteral("Withdraw assignment"));
            withdraw->setObjectName(QStringLiteral("marketplace-delivery-withdraw"));
            if (!busy && !locked)
                withdraw->setOnPressed([this] { runDetached(m_model->withdraw(), "delivery panel: withdraw"); });
            buttons->addWidget(withdraw);
        }
        // Busy marks a change under way and adds a small bar beside the buttons, leaving the
        // details readable. Loading, by contrast, replaces the whole body.
        if (busy) {
            auto *spinner = new QProgressBar;
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(40, 4);
            buttons->addWidget(spinner);
        }
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    // Installed last, so the card receives the new content only when it is complete.
    setChild(content);
}
