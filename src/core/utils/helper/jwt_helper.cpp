/*
 * Decodes the middle part of a token and reads single claims from it. Both claim readers go
 * through payload(), so a token that cannot be decoded looks to their callers the same as one
 * without the claim. Nothing is cached: each call decodes the token again.
 */
#include "utils/helper/jwt_helper.h"

#include <QRegularExpression>

#include <cmath>

std::optional<bj::object> JwtHelper::payload(const QString &token)
{
    // Two segments are enough, so a token without its signature part is still read.
    const QStringList segments = token.split(QLatin1Char('.'));
    if (segments.size() < 2)
        return std::nullopt;
    QByteArray segment = segments.at(1).toLatin1();
    if (segment.trimmed().isEmpty())
        return std::nullopt;
    // Tokens carry base64url without padding; a segment of 6 characters gets two '=' to reach 8.
    while (segment.size() % 4 != 0)
        segment.append('=');
    // Without the abort flag Qt skips characters outside the alphabet and would return altered
    // bytes as a success.
    const auto decoded = QByteArray::fromBase64Encoding(
        segment, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // parseJson refuses invalid UTF-8, which covers the text decoding step.
    const auto value = parseJson(*decoded);
    if (!value || !value->is_object())
        return std::nullopt;
    return value->as_object();
}

std::optional<QDateTime> JwtHelper::expiresAtFromJwt(const QString &token)
{
    const auto claims = payload(token);
    if (!claims)
        return std::nullopt;
    const auto it = claims->find("exp");
    if (it == claims->end())
        return std::nullopt;
    const bj::value &exp = it->value();
    // Stays empty for a value of another type or out of range, and the final check treats that
    // like a bad expiry.
    std::optional<qint64> seconds;
    if (exp.is_int64()) {
        seconds = exp.as_int64();
    } else if (exp.is_uint64()) {
        if (exp.as_uint64() <= quint64(std::numeric_limits<qint64>::max()))
            seconds = qint64(exp.as_uint64());
    } else if (exp.is_double()) {
        // Below 9.0e15 a double still holds each whole number exactly, and the cast to qint64 is
        // defined.
        const double d = std::trunc(exp.as_double());
        if (std::isfinite(d) && std::fabs(d) < 9.0e15)
            seconds = qint64(d);
    } else if (exp.is_string()) {
        // Only a whole number in ASCII digits with an optional sign passes, so "1.5e9" is refused.
        static const QRegularExpression integerText(QStringLiteral("\\A[+-]?[0-9]+\\z"));
        const QString text = qstr(exp.as_string()).trimmed();
        if (integerText.match(text).hasMatch()) {
            // The pattern does not limit the length; ok turns false when the digits exceed 64
            // bits.
            bool ok = false;
            const qint64 parsed = text.toLongLong(&ok);
            if (ok)
                seconds = parsed;
        }
    }
    // Beyond year 9999 QDateTime stops being useful; such a token is as good as unbounded.
    if (!seconds || *seconds <= 0 || *seconds > 253402300799LL)
        return std::nullopt;
    // Changes only the zone the value is shown in; the instant stays the same.
    return QDateTime::fromSecsSinceEpoch(*seconds).toLocalTime();
}

QString JwtHelper::tenantIdFromJwt(const QString &token)
{
    const auto claims = payload(token);
    if (!claims)
        return {};
    // The claim name is matched exactly, including its capital letter.
    const auto it = claims->find("tenantId");
    if (it == claims->end())
        return {};
    return jsonTextForm(it->value());
}
