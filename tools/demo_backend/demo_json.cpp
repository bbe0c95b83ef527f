/*
 * Converts between Qt and JSON values, builds HTTP replies, parses request bodies and queries, and
 * makes random tokens for a loopback HTTP server. Replies with a JSON body pass through one
 * serializer, while parse failures come back as an empty optional or an error string. The only
 * shared state is a mutex-guarded registry of pictures: one function registers a maker and returns
 * a small marker to store, and another turns that marker into bytes on first use and caches them.
 */
#include "demo_json.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QUuid>

#include <cstdio>

namespace demo {

QString qs(bj::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bj::string js(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return bj::string(utf8.constData(), std::size_t(utf8.size()));
}

// Numbers and booleans become their JSON text, so 42 gives "42" and true gives "true"; a missing
// key, null, array or object gives a null string.
QString textOf(const bj::value *value)
{
    if (!value)
        return {};
    if (value->is_string())
        return qs(value->get_string());
    if (value->is_number() || value->is_bool())
        return QString::fromStdString(bj::serialize(*value));
    return {};
}

QString textOf(const bj::object &object, bj::string_view key)
{
    return textOf(object.if_contains(key));
}

// Doubles are truncated toward zero, so 3.9 gives 3. A numeric string such as "12" is not
// converted and yields the fallback.
qint64 integerOf(const bj::object &object, bj::string_view key, qint64 fallback)
{
    const bj::value *value = object.if_contains(key);
    if (!value)
        return fallback;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64())
        return qint64(value->get_uint64());
    if (value->is_double())
        return qint64(value->get_double());
    return fallback;
}

QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime parseIso(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // fillRange counts 32-bit words, hence the division: 32 bytes are filled as 8 words and encode
    // to 43 characters without padding.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray base64Url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool sameSecret(const QString &given, const QString &expected)
{
    // Hashing gives both sides the same 32-byte length, so the loop can index them together
    // whatever the input lengths.
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    unsigned char difference = 0;
    // Differences are accumulated with no early exit, so the running time does not reveal where
    // the first mismatch lies.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

LoopbackHttpServer::Reply jsonReply(int status, const bj::value &value)
{
    return LoopbackHttpServer::json(status, QByteArray::fromStdString(bj::serialize(value)));
}

LoopbackHttpServer::Reply message(int status, const QString &text)
{
    bj::object body;
    body["message"] = js(text);
    return jsonReply(status, body);
}

LoopbackHttpServer::Reply noContent()
{
    LoopbackHttpServer::Reply reply;
    reply.status = 204;
    return reply;
}

std::optional<bj::object> bodyObject(const QByteArray &body)
{
    bj::error_code error;
    bj::value value = bj::parse(bj::string_view(body.constData(), std::size_t(body.size())), error);
    if (error || !value.is_object())
        return std::nullopt;
    // get_object returns a reference into the local value, so the move avoids copying the whole
    // object.
    return std::move(value.get_object());
}

QHash<QString, QString> parseQuery(const QByteArray &query)
{
    QHash<QString, QString> out;
    // Splitting comes before decoding, so an escaped %26 stays inside its value.
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs must be replaced before percent-decoding; otherwise a literal plus sent as
        // %2B would turn into a space.
        key.replace('+', ' ');
        value.replace('+', ' ');
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(key));
        // The first occurrence wins: "a=1&a=2" yields 1.
        if (!out.contains(name))
            out.insert(name, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return out;
}

// Sets error only on failure. If the file cannot be opened, out is left untouched, but a parse
// failure has already overwritten it.
bool readJsonFile(const QString &path, bj::value *out, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray text = file.readAll();
    bj::error_code code;
    *out = bj::parse(bj::string_view(text.constData(), std::size_t(text.size())), code);
    if (code) {
        *error = QStringLiteral("%1 is not valid JSON: %2").arg(path, QString::fromStdString(code.message()));
        return false;
    }
    return true;
}

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushing makes each line appear at once even when stdout is a pipe and therefore
    // block-buffered.
    std::fflush(stdout);
}

namespace {

const QByteArray kDeferredPicture = QByteArrayLiteral("deferred-picture:");

struct DeferredPictures {
    QMutex mutex;
    QHash<QString, std::function<QByteArray()>> makers;
    QHash<QString, QByteArray> made;
};

DeferredPictures &deferredPictures()
{
    static DeferredPictures pictures;
    return pictures;
}

} // namespace

QByteArray deferredPicture(const QString &key, std::function<QByteArray()> make)
{
    DeferredPictures &pictures = deferredPictures();
    const QMutexLocker lock(&pictures.mutex);
    // The first maker registered for a key is kept; later ones are dropped, yet the caller still
    // gets the same marker.
    if (!pictures.makers.contains(key))
        pictures.makers.insert(key, std::move(make));
    return kDeferredPicture + key.toUtf8();
}

QByteArray servedPicture(const QByteArray &stored)
{
    // Bytes without the marker prefix are ordinary picture data and pass through unchanged.
    if (!stored.startsWith(kDeferredPicture))
        return stored;
    const QString key = QString::fromUtf8(stored.mid(kDeferredPicture.size()));
    DeferredPictures &pictures = deferredPictures();
    const QMutexLocker lock(&pictures.mutex);
    if (const auto found = pictures.made.constFind(key); found != pictures.made.cend())
        return *found;
    const std::function<QByteArray()> make = pictures.makers.value(key);
    // The maker runs under the lock, so concurrent requests for a key run it once. It must not
    // call back into this registry, because the mutex is not recursive.
    const QByteArray bytes = make ? make() : QByteArray();
    // An empty result is cached too, so a key must be registered before it is first served.
    pictures.made.insert(key, bytes);
    return bytes;
}

} // namespace demo
