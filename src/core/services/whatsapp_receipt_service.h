#pragma once

#include "app_export.h"
#include "platform/preference_keys.h"
#include "services/order_receipt_service.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

struct APP_EXPORT WhatsAppReceiptResult {
    bool ok = false;
    QString message;
};

// WhatsApp receipts for customers. The console sends nothing itself: it writes the receipt text
// and opens a chat with the customer with the text filled in, and staff press send.
class APP_EXPORT WhatsAppReceiptService
{
public:
    static inline const QString autoSendKey = PreferenceKeys::autoSendWhatsAppReceipts.key();

    static WhatsAppReceiptService &instance();

    // The saved switch (false when absent or unreadable), read once and then kept.
    QCoro::Task<bool> isAutoSendEnabled();
    // Saves the switch, then keeps it; a failed write reaches the caller and keeps the old value.
    QCoro::Task<void> setAutoSendEnabled(bool enabled);

    // The receipt text in WhatsApp's markup, without a final line feed.
    static QString buildReceiptMessage(const OrderReceiptData &receipt);
    // The international digits WhatsApp expects ("0300-1234567" → "923001234567"); "" when the
    // phone cannot be a number.
    static QString whatsAppNumberFor(const QString &phone);
    // The app link first, then the click-to-chat web link.
    static QUrl appLink(const QString &number, const QString &message);
    static QUrl webLink(const QString &number, const QString &message);

    QCoro::Task<WhatsAppReceiptResult> openFormattedReceiptForCustomer(OrderReceiptData receipt);

    // Forgets the kept switch (tests).
    void resetForTesting() { m_autoSend.reset(); }

private:
    WhatsAppReceiptService() = default;

    std::optional<bool> m_autoSend;
};
