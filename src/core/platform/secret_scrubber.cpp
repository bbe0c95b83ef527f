#include "platform/secret_scrubber.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// PCRE2's \s is ASCII only; the rules need every Unicode blank, written out once here.
const QString kBlank = uR"(\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})"_s;

QRegularExpression rule(QString pattern, bool ignoreCase)
{
    pattern.replace(u"<sc>"_s, kBlank).replace(u"<s>"_s, u"["_s + kBlank + u"]"_s).replace(u"<S>"_s, u"[^"_s + kBlank + u"]"_s);
    QRegularExpression re(pattern, ignoreCase ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    Q_ASSERT_X(re.isValid(), "SecretScrubber", qPrintable(re.errorString()));
    return re;
}

// Drops the query of every http(s) address that parses with one; the rest of the address
// (scheme, authority, path, fragment) is kept as written.
QString stripAddressQueries(const QString &text)
{
    static const QRegularExpression address = rule(uR"(https?://[^<sc>,]+)"_s, true);
    QString out;
    qsizetype last = 0;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString url = m.captured(0);
        const QUrl parsed(url, QUrl::StrictMode);
        if (parsed.isValid() && parsed.hasQuery()) {
            const qsizetype q = url.indexOf(u'?');
            const qsizetype hash = url.indexOf(u'#', q);
            url = url.left(q) + (hash >= 0 ? url.mid(hash) : QString());
        }
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += url;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString SecretScrubber::scrub(const QString &input)
{
    static const QRegularExpression bearer = rule(uR"(\bBearer<s>+<S>+)"_s, true);
    // The name may close a JSON key ("password": "x") before its separator.
    static const QRegularExpression namedSecret = rule(uR"(\b(authorization|access[_-]?token|refresh[_-]?token|password|secret|otp|signature|credential)\b"?<s>*[:=]<s>*(?:"[^"]*"|'[^']*'|[^,<sc>}\]]+))"_s,
                                                       true);
    static const QRegularExpression signedToken = rule(uR"(\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{8,}\b)"_s, false);

    QString text = input;
    text.replace(bearer, u"Bearer ***"_s);
    QString out;
    qsizetype last = 0;
    auto it = namedSecret.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += m.captured(1) + u"=***"_s;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    out.replace(signedToken, u"***"_s);
    return stripAddressQueries(out);
}
