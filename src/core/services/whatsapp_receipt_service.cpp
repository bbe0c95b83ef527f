/*
 * Turns an order into WhatsApp receipt text and opens a chat with that text filled in.
 * openFormattedReceiptForCustomer() derives the number, builds the message, then tries the app
 * link and, if that does not open, the web link. Names, address and notes pass through the
 * cleaning helpers, so stray line breaks cannot upset a layout built line by line. The auto-send
 * switch is separate state, cached in m_autoSend, and the opening path does not consult it.
 */
#include "services/whatsapp_receipt_service.h"

#include "platform/preferences_store.h"
#include "platform/url_launcher.h"
#include "utils/api_path.h"
#include "utils/helper/local_time.h"

#include <QRegularExpression>

namespace {

const QString kWhatsAppRule = QString(20, QChar(0x2501));
// Items past this count are not listed; one closing line states how many were left out.
constexpr int kWhatsAppListedItems = 15;

// PCRE2's \s is ASCII only: Unicode spaces are named.
const QString kWhatsAppSpaces = QStringLiteral("[\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]+");

// Flattens text to one line: "Ali\\r\\n  Khan" first becomes "Ali", three spaces, "Khan", and then
// "Ali Khan". Blank input gives an empty string, which callers use to choose a placeholder.
QString whatsAppCleanLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    static const QRegularExpression spaces(kWhatsAppSpaces);
    QString out = text;
    out.replace(breaks, QStringLiteral(" "));
    out.replace(spaces, QStringLiteral(" "));
    return out.trimmed();
}

// Cleans each line separately and drops the blank ones, so "Block 5\\r\\n\\r\\n  Main Road "
// becomes two lines, "Block 5" and "Main Road".
QString whatsAppCleanMultiline(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines;
    for (const QString &piece : text.split(breaks)) {
        const QString cleaned = whatsAppCleanLine(piece);
        if (!cleaned.isEmpty())
            lines << cleaned;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

WhatsAppReceiptService &WhatsAppReceiptService::instance()
{
    static WhatsAppReceiptService service;
    return service;
}

QCoro::Task<bool> WhatsAppReceiptService::isAutoSendEnabled()
{
    if (m_autoSend)
        co_return *m_autoSend;
    const bool fallback = PreferenceKeys::autoSendWhatsAppReceipts.flagFallback();
    bool enabled = fallback;
    try {
        auto read = PreferencesStore::instance().getBool(autoSendKey);
        enabled = (co_await std::move(read)).value_or(fallback);
    } catch (...) {
        enabled = fallback;
    }
    // The fallback is kept as well: after a failed read, later calls return it without asking the
    // store again, until a save replaces it or resetForTesting() clears it.
    m_autoSend = enabled;
    co_return enabled;
}

QCoro::Task<void> WhatsAppReceiptService::setAutoSendEnabled(bool enabled)
{
    QCoro::Task<void> write = PreferencesStore::instance().setBool(autoSendKey, enabled);
    co_await std::move(write);
    m_autoSend = enabled;
}

// Collects lines and joins them at the end, so an empty QString in the list becomes a blank line.
// Asterisks around a text make it bold in WhatsApp and underscores make it italic. Branch,
// customer name and notes are left out when blank, while a missing phone or address is shown as
// "--".
QString WhatsAppReceiptService::buildReceiptMessage(const OrderReceiptData &r)
{
    auto money = [](qint64 amount) { return OrderReceiptService::money(amount); };
    QStringList lines;
    const QString restaurant = whatsAppCleanLine(r.restaurantName);
    lines << QStringLiteral("*") + (restaurant.isEmpty() ? QStringLiteral("Restaurant") : restaurant.toUpper())
            + QStringLiteral("*");
    lines << QStringLiteral("*ORDER RECEIPT*") << kWhatsAppRule;
    lines << QStringLiteral("*Order #:* ") + whatsAppCleanLine(r.displayOrderNumber());
    lines << QStringLiteral("*Created:* ")
            + (r.createdAt ? LocalTime::format(*r.createdAt, u"dd MMM yyyy, hh:mm a") : QStringLiteral("--"));
    lines << QStringLiteral("*Payment:* ") + whatsAppCleanLine(r.paymentLabel);
    if (!r.branchName.trimmed().isEmpty())
        lines << QStringLiteral("*Branch:* ") + whatsAppCleanLine(r.branchName);
    lines << kWhatsAppRule << QStringLiteral("*CUSTOMER*");
    if (!r.customerName.trimmed().isEmpty())
        lines << QStringLiteral("Name: ") + whatsAppCleanLine(r.customerName);
    const QString phone = whatsAppCleanLine(r.phone);
    lines << QStringLiteral("Phone: ") + (phone.isEmpty() ? QStringLiteral("--") : phone);
    lines << QString() << QStringLiteral("*ADDRESS*");
    lines << (r.address.trimmed().isEmpty() ? QStringLiteral("--") : whatsAppCleanMultiline(r.address));
    if (!r.notes.trimmed().isEmpty())
        lines << QString() << QStringLiteral("*NOTES*") << whatsAppCleanMultiline(r.notes);
    lines << kWhatsAppRule << QStringLiteral("*ITEMS*");
    if (r.items.isEmpty())
        lines << QStringLiteral("• --");
    // Taking the smaller count keeps the index in range for short orders; an empty order gives 0
    // and skips the loop.
    const int listed = std::min<int>(int(r.items.size()), kWhatsAppListedItems);
    for (int n = 0; n < listed; ++n) {
        const OrderReceiptItem &item = r.items[n];
        const QString name = whatsAppCleanLine(item.name);
        lines << QString::number(n + 1) + QStringLiteral(". *") + QString::number(item.quantity) + QStringLiteral(" x ")
                + (name.isEmpty() ? QStringLiteral("Item") : name) + QStringLiteral("*");
        lines << QStringLiteral("   Unit: ") + money(item.unitPrice);
        lines << QStringLiteral("   Line total: *") + money(item.lineTotal) + QStringLiteral("*");
        if (!item.selections.trimmed().isEmpty()) {
            // The selections arrive as one string with a choice on each line; every non-blank line
            // becomes its own bullet under the item.
            for (const QString &selection : item.selections.split(QLatin1Char('\n'))) {
                const QString cleaned = whatsAppCleanLine(selection);
                if (!cleaned.isEmpty())
                    lines << QStringLiteral("   • ") + cleaned;
            }
        }
        // The amount in brackets is fullLineTotal, not the lineTotal printed above it.
        if (item.discountPercent > 0)
            lines << QStringLiteral("   Discount: ") + QString::number(item.discountPercent) + QStringLiteral("% off (")
                    + money(item.fullLineTotal) + QStringLiteral(")");
        // Separates items with a blank line but adds none after the last one listed.
        if (n + 1 < listed)
            lines << QString();
    }
    if (r.items.size() > kWhatsAppListedItems) {
        // With 18 items, 15 are listed and this reads "+3 more items"; with 16 it reads "+1 more
        // item".
        const qsizetype left = r.items.size() - kWhatsAppListedItems;
        lines << QString()
              << QStringLiteral("• +") + QString::number(left) + QStringLiteral(" more item")
                + (left == 1 ? QString() : QStringLiteral("s"));
    }
    lines << kWhatsAppRule << QStringLiteral("*BILL SUMMARY*");
    lines << QStringLiteral("Subtotal: ") + money(r.subtotal);
    lines << QStringLiteral("Delivery: ") + money(r.deliveryFee);
    // Only a positive discount gets the minus sign, so an order without one does not show a
    // negative zero.
    lines << QStringLiteral("Discount: ") + (r.discount > 0 ? QStringLiteral("- ") + money(r.discount) : money(r.discount));
    for (const BillSummaryRow &row : r.billRows)
        lines << row.label + QStringLiteral(": ") + OrderReceiptService::billRowAmount(row);
    lines << QString() << QStringLiteral("*TOTAL: ") + money(r.total) + QStringLiteral("*");
    lines << kWhatsAppRule << QStringLiteral("_Thank you for your order._");
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString WhatsAppReceiptService::whatsAppNumberFor(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    if (trimmed.isEmpty())
        return {};
    // `kept` retains plus signs and `digits` does not. Since punctuation is dropped from both,
    // "(+92) 300 1234567" still starts with a plus in `kept`.
    QString kept;
    QString digits;
    for (const QChar c : trimmed) {
        if (c >= u'0' && c <= u'9') {
            kept += c;
            digits += c;
        } else if (c == u'+') {
            kept += c;
        }
    }
    // Seven digits or fewer are rejected as too short for a full number, and the caller then
    // reports that none is available.
    if (digits.size() <= 7)
        return {};
    // A leading plus means the country code is already there, so the digits are used unchanged.
    if (kept.startsWith(u'+'))
        return digits;
    // 00 is the international dialling prefix: "00923001234567" becomes "923001234567". This comes
    // before the single-zero rule because an 11-digit number starting with 00 would match both.
    if (digits.startsWith(QStringLiteral("00")) && digits.size() > 10)
        return digits.mid(2);
    // A local number of 11 digits loses its leading zero and gains 92, which makes 12 digits.
    if (digits.startsWith(u'0') && digits.size() == 11)
        return QStringLiteral("92") + digits.mid(1);
    return digits;
}

QUrl WhatsAppReceiptService::appLink(const QString &number, const QString &message)
{
    FormQuery query;
    query.add(u"phone", number).add(u"text", message);
    // The query is already percent-encoded, so the URL is built with fromEncoded(); the message's
    // line feeds and symbols must reach WhatsApp as escapes.
    return QUrl::fromEncoded(QByteArray("whatsapp://send?") + query.encoded(), QUrl::StrictMode);
}

QUrl WhatsAppReceiptService::webLink(const QString &number, const QString &message)
{
    FormQuery query;
    query.add(u"text", message);
    // Here the number is part of the path rather than a query field. Numbers from
    // whatsAppNumberFor() are plain ASCII digits, so toLatin1() loses nothing.
    return QUrl::fromEncoded(QByteArray("https://" KORVELIN_WHATSAPP_WEB_HOST "/") + number.toLatin1() + "?"
                                 + query.encoded(),
                             QUrl::StrictMode);
}

// Takes the receipt by value, so the coroutine has its own copy while it is suspended. Both a
// missing number and links that fail to open are reported through the result's ok flag and
// message.
QCoro::Task<WhatsAppReceiptResult> WhatsAppReceiptService::openFormattedReceiptForCustomer(OrderReceiptData receipt)
{
    const QString number = whatsAppNumberFor(receipt.phone);
    if (number.isEmpty())
        co_return WhatsAppReceiptResult{false, QStringLiteral("Customer WhatsApp number is not available.")};
    const QString message = buildReceiptMessage(receipt);
    QCoro::Task<bool> app = UrlLauncher::tryOpen(appLink(number, message));
    bool opened = co_await std::move(app);
    // The web link is a fallback, tried only when the app link reports that it did not open, so
    // one call does not open two chats.
    if (!opened) {
        QCoro::Task<bool> web = UrlLauncher::tryOpen(webLink(number, message));
        opened = co_await std::move(web);
    }
    if (!opened)
        co_return WhatsAppReceiptResult{false, QStringLiteral("Unable to open WhatsApp for this customer.")};
    // Success means that a link was opened; it does not tell whether the message was sent.
    co_return WhatsAppReceiptResult{true, QStringLiteral("Formatted WhatsApp receipt opened for customer.")};
}
