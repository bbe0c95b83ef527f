/*
 * Shows the form for writing, resending or retrying a broadcast and the delivery result that takes
 * its place. The model holds the state: the fields pass each edit to it, and its `changed` signal
 * calls `render`, which writes the state back into the widgets. Form and result share one column,
 * and the presence of `m_model->result()` decides which is visible. The primary button follows the
 * same state, going from send or retry to done. Callers use `open`, which builds the dialog and
 * waits for it to close.
 */
#include "screens/customer_notifications/broadcast_composer.h"

#include "navigation/app_navigator.h"
#include "screens/customer_notifications/notification_form_fields.h"
#include "utils/async/detached.h"
#include "widgets/marketing/notification_delivery_controls.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// Only the starting title depends on `resend`. `render` runs at the end of the constructor and
// sets the title and the primary label again from the model.
OnboardingFormDialogOptions composerOptions(bool resend)
{
    return OnboardingFormDialogOptions{.title = resend ? QStringLiteral("Resend notification") : QStringLiteral("New notification"),
                                       .subtitle = QStringLiteral("Send to all existing customers in this tenant."),
                                       .icon = LineIcon::bell,
                                       .primaryLabel = QStringLiteral("Send now"),
                                       .maxWidth = 560,
                                       .compact = true};
}

} // namespace

// The base class is built first, so `notification.has_value()` is read before the member
// initializer moves `notification` into the model. The bare QWidget passed to the base is the
// dialog's content.
BroadcastComposer::BroadcastComposer(std::optional<bj::object> pending, std::optional<bj::object> notification,
                                     QWidget *parent)
    : KitModelFormDialog(composerOptions(notification.has_value()), new QWidget, parent),
      m_model(new BroadcastComposerModel(std::move(pending), std::move(notification), this))
{
    setObjectName(QStringLiteral("broadcast-composer"));
    setBarrierDismissible(false);
    // Closing ends the watch of a running push at once.
    disposeOnClose(m_model);
    auto *column = kitColumnLayout(body(), 12);

    m_form = new QWidget;
    auto *form = kitColumnLayout(m_form, 12);
    m_retryNotice = new OnboardingNotice(QStringLiteral(
        "Delivery could not be confirmed. Retry the saved message to check its result without sending it twice."));
    m_retryNotice->setObjectName(QStringLiteral("composer-retry-notice"));
    form->addWidget(m_retryNotice);
    m_title = new NotificationTextField(QStringLiteral("Title"), QStringLiteral("composer-title"),
                                        BroadcastComposerModel::titleLimit, 1, 1,
                                        [this](const QString &text) { m_model->setTitle(text); });
    form->addWidget(m_title);
    m_message = new NotificationTextField(QStringLiteral("Message"), QStringLiteral("composer-message"),
                                          BroadcastComposerModel::messageLimit, 3, 6,
                                          [this](const QString &text) { m_model->setMessage(text); });
    form->addWidget(m_message);
    m_controls = new NotificationDeliveryControls(m_model->mode(), [this](const QString &mode) { m_model->setMode(mode); });
    form->addWidget(m_controls);
    column->addWidget(m_form);

    // Built from an empty record and kept hidden; `render` fills it once the model has a result.
    m_result = new NotificationDeliveryResult(bj::object());
    m_result->setObjectName(QStringLiteral("composer-result"));
    column->addWidget(m_result);

    setOnSecondary([this] { done(Rejected); });
    // The direct call to `render` fills the widgets now, because the signal only reports later
    // changes.
    connect(m_model, &BroadcastComposerModel::changed, this, &BroadcastComposer::render);
    render();
}

QCoro::Task<void> BroadcastComposer::open(QWidget *context, std::optional<bj::object> pending,
                                          std::optional<bj::object> notification)
{
    auto *dialog = new BroadcastComposer(std::move(pending), std::move(notification));
    QCoro::Task<bool> asking = kitRunDialog(dialog, context);
    co_await std::move(asking);
}

// Safe to run after every keystroke: both text fields ignore a text they already show, so an edit
// that comes back through the model doesn't move the cursor.
void BroadcastComposer::render()
{
    const bool sent = m_model->result().has_value();
    setTitle(m_model->heading());
    setSaving(m_model->isSending());
    setErrorText(m_model->error());
    m_form->setVisible(!sent);
    m_result->setVisible(sent);
    if (sent) {
        m_result->setRecord(*m_model->result());
    } else {
        m_retryNotice->setVisible(m_model->isRetry());
        m_title->setText(m_model->title());
        m_message->setText(m_model->message());
        m_controls->setMode(m_model->mode());
        const bool editable = m_model->isEditable();
        m_title->setEditable(editable);
        m_message->setEditable(editable);
        m_controls->setEnabled(editable);
    }
    // A result wins over the retry state, so a retry that succeeded shows "Done".
    const Primary primary = sent ? Primary::done : m_model->isRetry() ? Primary::retry
                                                                      : Primary::send;
    // Label and handler are replaced only when the step changes. `m_primary` starts empty, so the
    // first render installs them.
    if (m_primary != primary) {
        m_primary = primary;
        switch (primary) {
        case Primary::done:
            setPrimaryLabel(QStringLiteral("Done"));
            setOnPrimary(AppButtonCallback([this] { done(Accepted); }));
            break;
        case Primary::retry:
        // Retry and send both call `send()` and differ only in the label. The guarded pointer
        // makes a press do nothing once the dialog is gone.
        case Primary::send: {
            setPrimaryLabel(primary == Primary::retry ? QStringLiteral("Retry send") : QStringLiteral("Send now"));
            QPointer<BroadcastComposer> self(this);
            setOnPrimary(AppButtonCallback([self] {
                if (self)
                    runDetached(self->m_model->send(), "notification composer: send");
            }));
            break;
        }
        }
    }
}
