#include "services/whatsapp_receipt_service.h"

#include "platform/preferences_store.h"

WhatsAppReceiptService &WhatsAppReceiptService::instance()
{
    static WhatsAppReceiptService service;
    return service;
}

QCoro::Task<bool> WhatsAppReceiptService::isAutoSendEnabled()
{
    if (m_autoSend)
        co_return *m_autoSend;
    bool enabled = false;
    try {
        auto read = PreferencesStore::instance().getBool(autoSendKey);
        enabled = (co_await std::move(read)).value_or(false);
    } catch (...) {
        enabled = false;
    }
    m_autoSend = enabled;
    co_return enabled;
}

QCoro::Task<WhatsAppReceiptResult> WhatsAppReceiptService::openFormattedReceiptForCustomer(OrderReceiptData /*receipt*/)
{
    co_return WhatsAppReceiptResult{false, QStringLiteral("Unable to open WhatsApp for this customer.")};
}
