/*
 * Turns amounts into short display text and maps loose codes onto a fixed list. formatNumber()
 * rounds on decimal digits instead of the binary value, and both normalizeToken() forms end in the
 * same trimmed, upper-cased lookup.
 */
#include "screen_models/tax_management/tax_management_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// The shortest decimal text of a finite non-negative number, rounded half away from zero to
// two decimals on its digits (2.675 → "2.68", which binary rounding gives as 2.67).
QString taxTextTwoDecimals(double value)
{
    // The shortest digits that read back as the same double: 2.675 gives "2.675", although the
    // stored value lies slightly below it.
    QString digits = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = digits.indexOf(u'.');
    QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    const bool roundUp = fraction.size() > 2 && fraction.at(2) >= u'5';
    fraction = fraction.left(2).leftJustified(2, u'0');
    QString number = whole + fraction;
    if (roundUp) {
        // Adds one to the last digit and carries through nines: 9.996 gives "999", then "000",
        // then "1000", which reads "10.00".
        qsizetype i = number.size() - 1;
        for (; i >= 0; --i) {
            if (number.at(i) == u'9') {
                number[i] = u'0';
                continue;
            }
            number[i] = QChar(number.at(i).unicode() + 1);
            break;
        }
        if (i < 0)
            number.prepend(u'1');
    }
    return number.left(number.size() - 2) + u'.' + number.right(2);
}

} // namespace

namespace tax_management {

QString formatNumber(double value)
{
    if (!std::isfinite(value) || value < 0)
        return QString();
    const double fraction = std::fmod(value, 1.0);
    if (fraction == 0 || fraction < 0.0001)
        return QString::number(std::round(value), 'f', 0);
    // The text has a point with two decimals here, so zeros of the whole part are kept: "10.00"
    // gives "10" and "12.50" gives "12.5".
    static const QRegularExpression trailing(QStringLiteral("\\.?0+\\z"));
    QString text = taxTextTwoDecimals(value);
    const QRegularExpressionMatch match = trailing.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    return text;
}

QString normalizeToken(const QString &value, const QStringList &allowed, const QString &fallback)
{
    // The lookup is case-sensitive, so `allowed` must hold upper-case codes; the fallback is
    // returned unchecked.
    const QString token = value.trimmed().toUpper();
    return allowed.contains(token) ? token : fallback;
}

QString normalizeToken(const bj::value *value, const QStringList &allowed, const QString &fallback)
{
    if (!value || value->is_null())
        return normalizeToken(QString(), allowed, fallback);
    return normalizeToken(value->is_string() ? qstr(value->get_string()) : jsonTextForm(*value), allowed, fallback);
}

} // namespace tax_management
