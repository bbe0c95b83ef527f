#pragma once

#include "app_export.h"
#include "services/order_receipt_service.h"

#include <QCoroTask>
#include <QString>

#include <optional>

struct APP_EXPORT WhatsAppReceiptResult {
    bool success = false;
    QString message;
};

// WhatsApp receipts for customers. The switch is read from the preferences; writing and
// opening the receipt message comes with the receipts feature.
class APP_EXPORT WhatsAppReceiptService
{
public:
    static inline const QString autoSendKey = QStringLiteral("admin_auto_send_whatsapp_receipts_v1");

    static WhatsAppReceiptService &instance();

    // The saved switch (false when absent or unreadable), read once and then kept.
    QCoro::Task<bool> isAutoSendEnabled();
    // Cannot open WhatsApp in this build yet: always reports that.
    QCoro::Task<WhatsAppReceiptResult> openFormattedReceiptForCustomer(OrderReceiptData receipt);

    // Forgets the kept switch (tests).
    void resetForTesting() { m_autoSend.reset(); }

private:
    WhatsAppReceiptService() = default;

    std::optional<bool> m_autoSend;
};
