/*
 * Shows a rider's cash orders, takes ticks, an amount and a note, and closes as accepted once the
 * settlement is recorded. CashSettlementModel holds the state: the widgets pass edits to it, and
 * its changed signal runs refresh(), which redraws the dialog from the model. The constructor
 * builds the widgets, connects that signal, draws once and then starts the load. Confirming goes
 * through startSubmit() to the submit() coroutine, while present() creates the dialog and awaits
 * its answer.
 */
#include "screens/deliveries/cash_settlement_dialog.h"

#include "navigation/app_navigator.h"
#include "screen_models/deliveries/cash_settlement.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "utils/helper/pkr_money.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

namespace {

// A loading button is enabled by having an action: take it away to disable the button.
void settlementButtonAction(AppLoadingButton *button, bool enabled, const AppButtonCallback &callback)
{
    // Only a change of state touches the button, so the callback installed first stays in place
    // over later refreshes. That holds because the callbacks passed here capture nothing but the
    // dialog; one that captured a value from a single refresh would go stale.
    if (enabled == button->hasAction())
        return;
    if (enabled)
        button->setOnPressed(callback);
    else
        button->clearAction();
}

// Common shape for real orders and loading placeholders, so one loop in refresh() draws both.
struct SettlementRowData {
    QString id;
    QString number;
    // In minor units, converted to major units only when the row's label is made.
    qint64 amount;
};

} // namespace

CashSettlementDialog::CashSettlementDialog(DeliveryAssignmentPort::CashSettlementSheet sheet, QWidget *parent)
    : AppDialog(parent), m_model(new CashSettlementModel(sheet.loader, sheet.submit, this))
{
    setObjectName(QStringLiteral("cash-settlement-dialog"));
    setBarrierDismissible(false);
    setMaxPanelWidth(568);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);
    layout->addWidget(new OnboardingHeading(LineIcon::wallet, QStringLiteral("Settle rider cash"),
                                            sheet.riderName + u'\n' + sheet.branchLabel, nullptr, this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settlement-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setMinimumWidth(480);
    // The panel's 568 less the layout's side margins of 24 each leaves 520, so the content never
    // outgrows the panel. This matters because the horizontal scroll bar is off.
    content->setMaximumWidth(520);
    auto *column = kitColumnLayout(content, 12);

    m_empty = new OnboardingNotice(QStringLiteral("No pending cash remains for this rider at this branch."), false, content);
    m_empty->setObjectName(QStringLiteral("settlement-empty"));
    column->addWidget(m_empty);

    m_form = new QWidget;
    auto *form = kitColumnLayout(m_form, 10);
    form->addWidget(kitText(QStringLiteral("Select orders \u00B7 remaining cash"), 12.5, 800, AppColors::of(AppColors::textSecondary), m_form));
    m_orderList = new QWidget;
    m_orderLayout = kitColumnLayout(m_orderList, 4);
    form->addWidget(new OnboardingPanel(m_orderList, true, m_form));
    m_balance = kitText(QString(), 13.5, 800, AppColors::of(AppColors::textDark), m_form);
    m_balance->setObjectName(QStringLiteral("settlement-balance"));
    form->addWidget(m_balance);

    m_amount = new QLineEdit;
    m_amount->setObjectName(QStringLiteral("settlement-amount"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setAccessibleName(QStringLiteral("Amount received (PKR)"));
    OnboardingInputDecorationOptions amountOptions;
    amountOptions.helper = QStringLiteral("Enter the cash received. A smaller amount creates a partial settlement.");
    form->addWidget(new OnboardingField(
        onboardingInputDecoration(QStringLiteral("Amount received (PKR)"), LineIcon::payments, amountOptions), m_amount,
        m_form));
    // textEdited fires for typing but not for setText(), so an amount the model puts in through
    // amountReplaced does not come back to it as a user edit.
    connect(m_amount, &QLineEdit::textEdited, m_model, &CashSettlementModel::setAmountText);
    connect(m_model, &CashSettlementModel::amountReplaced, m_amount, [this](const QString &text) {
        // setText() moves the cursor to the end and clears the undo history, so a text that
        // already matches is left alone.
        if (m_amount->text() != text)
            m_amount->setText(text);
    });

    m_note = new QPlainTextEdit;
    m_note->setObjectName(QStringLiteral("settlement-note"));
    m_note->setAccessibleName(QStringLiteral("Note (optional)"));
    m_note->setTabChangesFocus(true);
    m_note->setFrameShape(QFrame::NoFrame);
    // Two lines of text plus 12 pixels: with a line spacing of 18 the field is 48 high.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 2 + 12);
    form->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Note (optional)"), LineIcon::edit),
                                        m_note, m_form));
    // textChanged carries no text, so the lambda reads the whole note each time. With the model as
    // context, the connection ends when the model is destroyed.
    connect(m_note, &QPlainTextEdit::textChanged, m_model, [this] { m_model->setNoteText(m_note->toPlainText()); });

    form->addWidget(new OnboardingNotice(
        QStringLiteral("Cash is allocated to selected orders from top to bottom. Unpaid amounts stay pending."), false,
        m_form));
    m_skeleton = new DeliverySkeleton(m_form, true, false, content);
    column->addWidget(m_skeleton);

    column->addStretch(1);
    scroll->setWidget(content);
    // A scroll area fills its viewport with the window colour: the dialog's white shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the content's background filling back on.
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    // Under the form, above the buttons and outside the scrolling part: the refusal or failure
    // of the button just pressed is seen next to it however tall the form is.
    m_error = new OnboardingNotice(QString(), true, this);
    m_error->setObjectName(QStringLiteral("settlement-error"));
    // A failure's text comes from the server as written: never render it as markup.
    if (auto *text = m_error->findChild<QLabel *>(QStringLiteral("onboarding-notice-text")))
        text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new AppTextButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("settlement-cancel"));
    buttons->addWidget(m_cancel);
    m_refresh = new AppTextButton(QStringLiteral("Refresh balances"));
    m_refresh->setObjectName(QStringLiteral("settlement-refresh"));
    buttons->addWidget(m_refresh);
    m_confirm = new AppElevatedButton(QStringLiteral("Confirm settlement"));
    m_confirm->setObjectName(QStringLiteral("settlement-confirm"));
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(m_model, &CashSettlementModel::changed, this, &CashSettlementDialog::refresh);
    // refresh() touches nearly every widget made above, so it can run only once they all exist.
    // The changed signal is connected before load() starts, so no change made by the load is
    // missed.
    refresh();
    runDetached(m_model->load(), "cash settlement: load");
}

CashSettlementDialog::~CashSettlementDialog()
{
    // The model is a child of the dialog and is deleted later, by the QObject base destructor, so
    // the pointer is still valid here even if a detached load or submit is pending.
    m_model->close();
}

// Cancel calls done(Rejected) directly and does not pass through this check; refresh() takes its
// action away during sending instead.
void CashSettlementDialog::reject()
{
    // The back action cannot leave a settlement that is being sent.
    if (m_model->isSubmitting())
        return;
    AppDialog::reject();
}

void CashSettlementDialog::refresh()
{
    const bool loading = m_model->isLoading();
    const bool editable = m_model->isEditable();
    const bool hasOrders = !m_model->orders().isEmpty();
    // The empty notice and the form are never visible together. When the model is blocked with no
    // orders and is not loading, both are hidden, leaving the error, if any, and the refresh
    // button.
    m_empty->setVisible(!hasOrders && !m_model->isBlocked() && !loading);
    m_skeleton->setVisible(hasOrders || loading);
    m_skeleton->setPlaceholder(loading);

    QList<SettlementRowData> rows;
    // Placeholders appear only when there is nothing to show yet; reloading with orders present
    // keeps the real rows.
    if (loading && !hasOrders) {
        rows.append({QStringLiteral("loading-1"), QStringLiteral("1234"), 10000});
        rows.append({QStringLiteral("loading-2"), QStringLiteral("1235"), 10000});
    } else {
        for (const CashSettlementOrder &order : m_model->orders())
            rows.append({order.orderId(), order.orderNumber(), order.codAmountMinor()});
    }
    // Fingerprint of the list: edit state, then each id with its tick. Editable orders A (ticked)
    // and B (not) give "e|A:1|B:0". While it stays the same, the row widgets are kept, for example
    // when only the error text changes.
    QString key = editable ? QStringLiteral("e") : QStringLiteral("d");
    for (const SettlementRowData &row : std::as_const(rows))
        key += u'|' + row.id + u':' + (m_model->isSelected(row.id) ? u'1' : u'0');
    if (key != m_listKey) {
        m_listKey = key;
        while (QLayoutItem *item = m_orderLayout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                // Deletion waits for the event loop, so the old row is hidden at once to keep it
                // from showing among the new ones. Deleting it directly would be unsafe, since a
                // rebuild may be running inside the toggled signal of this row's own checkbox.
                w->hide();
                w->deleteLater();
            }
            // takeAt() hands over the layout item, which does not own its widget, so the two are
            // released separately.
            delete item;
        }
        for (const SettlementRowData &row : std::as_const(rows)) {
            auto *line = new QWidget(m_orderList);
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(4, 4, 4, 4);
            h->setSpacing(10);
            auto *box = new QCheckBox(line);
            box->setObjectName(QStringLiteral("settlement-order-") + row.id);
            box->setAccessibleName(QStringLiteral("Order #") + row.number);
            // Set before toggled is connected, so drawing a ticked row does not call setSelected()
            // on the model.
            box->setChecked(m_model->isSelected(row.id));
            box->setEnabled(editable);
            // The lambda outlives this call, while row refers into the local list, so it needs its
            // own copy of the id.
            const QString id = row.id;
            connect(box, &QCheckBox::toggled, m_model, [this, id](bool on) { m_model->setSelected(id, on); });
            h->addWidget(box, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(kitText(QStringLiteral("Order #") + row.number, 13.5, 800, AppColors::of(AppColors::textDark), line));
            texts->addWidget(kitText(QStringLiteral("PKR ") + PkrMoney::minorToMajorText(row.amount, 2), 12.5, 600, AppColors::of(AppColors::textSecondary), line));
            h->addLayout(texts, 1);
            m_orderLayout->addWidget(line);
        }
    }
    m_balance->setText(QStringLiteral("Selected balance: ") + PkrMoney::formatMinor(m_model->balance()));
    m_amount->setEnabled(editable);
    m_note->setEnabled(editable);
    const std::optional<QString> &error = m_model->errorText();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    settlementButtonAction(m_cancel, !m_model->isSubmitting(), [this] { done(Rejected); });
    // Offered only while the model is blocked; it runs the same load() as the constructor and has
    // no action while a load is under way.
    m_refresh->setVisible(m_model->isBlocked());
    settlementButtonAction(m_refresh, !loading,
                           [this] { runDetached(m_model->load(), "cash settlement: refresh"); });
    m_confirm->setText(m_model->isSubmitting() ? QStringLiteral("Settling\u2026") : QStringLiteral("Confirm settlement"));
    settlementButtonAction(m_confirm, m_model->canConfirm(), [this] { startSubmit(); });
}

void CashSettlementDialog::startSubmit()
{
    runDetached(submit(), "cash settlement: submit");
}

QCoro::Task<void> CashSettlementDialog::submit()
{
    // The dialog can be destroyed while the coroutine is suspended, so self is tested first on
    // resuming, before any member is used.
    QPointer<CashSettlementDialog> self(this);
    QCoro::Task<bool> sending = m_model->submit();
    const bool recorded = co_await std::move(sending);
    // An unsuccessful submission leaves the dialog open with its entries. A dialog that has
    // already finished keeps the result it closed with.
    if (self && recorded && !isFinished())
        done(Accepted);
}

QCoro::Task<bool> CashSettlementDialog::present(QWidget *context, DeliveryAssignmentPort::CashSettlementSheet sheet)
{
    // The sheet is moved into the dialog, whose constructor passes its loader and submit to the
    // model. No parent is given here; the context goes to kitRunDialog().
    auto *dialog = new CashSettlementDialog(std::move(sheet));
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    co_return co_await std::move(asking);
}
