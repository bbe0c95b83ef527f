#include "services/rider_contact_launcher.h"

#include "platform/url_launcher.h"

#include <QRegularExpression>
#include <QUrl>

std::optional<QString> RiderContactLauncher::normalizedPhone(const QString &phone)
{
    static const QRegularExpression separators(QStringLiteral("[\\s()\\-]"));
    static const QRegularExpression localNumber(QStringLiteral("\\A0[0-9]{10}\\z"));
    static const QRegularExpression international(QStringLiteral("\\A\\+?([1-9][0-9]{6,14})\\z"));

    QString cleaned = phone;
    cleaned.remove(separators);
    if (cleaned.startsWith(u"00"))
        cleaned = u'+' + cleaned.mid(2);
    if (localNumber.match(cleaned).hasMatch())
        return QStringLiteral("+92") + cleaned.mid(1);
    const QRegularExpressionMatch match = international.match(cleaned);
    if (match.hasMatch())
        return u'+' + match.captured(1);
    return std::nullopt;
}

QCoro::Task<bool> RiderContactLauncher::call(QString phone)
{
    const std::optional<QString> number = normalizedPhone(phone);
    if (!number)
        co_return false;
    QCoro::Task<bool> opening = UrlLauncher::instance().open(QUrl(QStringLiteral("tel:") + *number));
    co_return co_await std::move(opening);
}

QCoro::Task<bool> RiderContactLauncher::whatsapp(QString phone)
{
    const std::optional<QString> number = normalizedPhone(phone);
    if (!number)
        co_return false;
    const QString digits = number->mid(1);
    const QUrl app(QStringLiteral("whatsapp://send?phone=") + digits);
    QCoro::Task<bool> opening = UrlLauncher::instance().open(app);
    if (co_await std::move(opening))
        co_return true;
    const QUrl web(QStringLiteral("https://" KORVELIN_WHATSAPP_WEB_HOST "/") + digits);
    QCoro::Task<bool> fallback = UrlLauncher::instance().open(web);
    co_return co_await std::move(fallback);
}
