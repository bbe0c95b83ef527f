/*
 * Turns a rider's phone number into a link and asks the desktop to open it, reporting whether that
 * worked. Both actions normalise the number first and give up with false when none results.
 */
#include "services/rider_contact_launcher.h"

#include "platform/url_launcher.h"
#include "utils/api_path.h"
#include "utils/rider_account_form.h"

#include <QUrl>

std::optional<QString> RiderContactLauncher::normalizedPhone(const QString &phone)
{
    QString cleaned = RiderAccountForm::strippedPhone(phone);
    // After stripping, "0092 300 1234567" is "00923001234567" and becomes "+923001234567" here,
    // the form the shared normaliser accepts.
    if (cleaned.startsWith(u"00"))
        cleaned = u'+' + cleaned.mid(2);
    return RiderAccountForm::normalizedPhone(cleaned);
}

QCoro::Task<bool> RiderContactLauncher::call(QString phone)
{
    const std::optional<QString> number = normalizedPhone(phone);
    if (!number)
        co_return false;
    QCoro::Task<bool> opening = UrlLauncher::tryOpen(QUrl(QStringLiteral("tel:") + *number));
    co_return co_await std::move(opening);
}

QCoro::Task<bool> RiderContactLauncher::whatsapp(QString phone)
{
    const std::optional<QString> number = normalizedPhone(phone);
    if (!number)
        co_return false;
    // A normalised number starts with "+", which the links leave out: "+923001234567" gives
    // "923001234567".
    const QString digits = number->mid(1);
    QUrl app;
    app.setScheme(QStringLiteral("whatsapp"));
    app.setHost(QStringLiteral("send"));
    app.setQuery(QString::fromLatin1(FormQuery().add(u"phone", digits).encoded()));
    QCoro::Task<bool> opening = UrlLauncher::tryOpen(app);
    if (co_await std::move(opening))
        co_return true;
    QUrl web;
    web.setScheme(QStringLiteral("https"));
    web.setHost(QStringLiteral(KORVELIN_WHATSAPP_WEB_HOST));
    web.setPath(u'/' + digits);
    QCoro::Task<bool> fallback = UrlLauncher::tryOpen(web);
    co_return co_await std::move(fallback);
}
