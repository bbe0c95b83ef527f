#pragma once

#include "app_export.h"
#include "screen_models/customer_notifications/broadcast_composer_model.h"
#include "widgets/kit/kit_model_form_dialog.h"

class NotificationDeliveryControls;
class NotificationDeliveryResult;
class NotificationTextField;
class OnboardingNotice;
class QWidget;

// The composer: a new notification, a resend of an earlier one, or the retry of an unconfirmed
// send with its stored message locked. After success it shows the push result as it settles.
// A click outside never closes it, and nothing closes it while it sends.
class APP_EXPORT BroadcastComposer : public KitModelFormDialog
{
    Q_OBJECT
public:
    BroadcastComposer(std::optional<bj::object> pending, std::optional<bj::object> notification,
                      QWidget *parent = nullptr);

    // Opens over `context` without blocking; completes when it closes.
    static QCoro::Task<void> open(QWidget *context, std::optional<bj::object> pending,
                                  std::optional<bj::object> notification);

    BroadcastComposerModel *model() const { return m_model; }

private:
    void render();

    BroadcastComposerModel *m_model;
    QWidget *m_form = nullptr;
    OnboardingNotice *m_retryNotice = nullptr;
    NotificationTextField *m_title = nullptr;
    NotificationTextField *m_message = nullptr;
    NotificationDeliveryControls *m_controls = nullptr;
    NotificationDeliveryResult *m_result = nullptr;
    enum class Primary { send,
                         retry,
                         done };
    std::optional<Primary> m_primary;
    QString m_heading;
};
