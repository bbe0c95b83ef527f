/*
 * Keeps one menu catalog document per scope key in a cache backend, as JSON text under a hashed
 * name. Reads, writes, removals and clearing all pass through one queue, which keeps them in the
 * order they were requested. Encoding and parsing run on the thread pool, so a large catalog does
 * not hold up the calling thread. Each queued step holds its own reference to the backend.
 */
#include "services/admin_menu_catalog_persistence.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QtConcurrent>

#include <stdexcept>

AdminMenuCatalogPersistence::AdminMenuCatalogPersistence(std::shared_ptr<MenuCacheBackend> backend)
    : m_backend(std::move(backend))
{
}

QString AdminMenuCatalogPersistence::fileNameFor(const QString &scopeKey)
{
    // The SHA-256 hex text is 64 characters of 0-9 and a-f, so a scope key of any length or
    // content gives a usable file name, and the same key gives the same name.
    return QString::fromLatin1(QCryptographicHash::hash(scopeKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<std::optional<bj::object>> AdminMenuCatalogPersistence::read(QString scopeKey)
{
    // A queue step returns no value, so the bytes come back through this holder, shared by the
    // step and this coroutine.
    auto text = std::make_shared<std::optional<QByteArray>>();
    std::shared_ptr<MenuCacheBackend> backend = m_backend;
    const QString name = fileNameFor(scopeKey);
    // The captures live in the step object, not in the coroutine frame, so the queue has to keep
    // the step alive until its task has finished.
    SerialWriteQueue::Step step = [backend, name, text]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<QByteArray>> reading = backend->read(name);
        *text = co_await std::move(reading);
    };
    QCoro::Task<void> queued = m_serial.enqueue(std::move(step));
    co_await std::move(queued);
    // Nothing stored is an ordinary empty result; stored text that cannot be used throws below.
    if (!*text)
        co_return std::nullopt;
    const QByteArray bytes = **text;
    QFuture<std::optional<bj::value>> parsing = QtConcurrent::run([bytes] { return parseJson(bytes); });
    std::optional<bj::value> decoded = co_await parsing;
    // Valid JSON of another shape, such as [1], is refused as well.
    if (!decoded || !decoded->is_object())
        throw std::runtime_error("The menu cache file is not a JSON object.");
    co_return std::optional<bj::object>(std::move(decoded->as_object()));
}

namespace {

// The members of `object` without its braces.
QByteArray persistenceMembers(const bj::object &object)
{
    const QByteArray text = writeJson(object);
    // Relies on writeJson giving text that starts and ends with the braces: {"a":1} becomes "a":1,
    // and {} becomes empty.
    return text.mid(1, text.size() - 2);
}

QByteArray persistenceEncode(const AdminMenuCatalogPersistence::Document &document)
{
    QByteArray text;
    text.reserve(256 + document.items.size() * 512);
    text.append('{');
    text.append(persistenceMembers(document.head));
    // The comma is needed only after head members. Head {"v":1}, two empty items and tail {"n":2}
    // give {"v":1,"items":[{},{}],"n":2}. Head and tail must not have an "items" key or share a
    // key, or the text would hold it twice.
    text.append(document.head.empty() ? "\"items\":[" : ",\"items\":[");
    for (qsizetype i = 0; i < document.items.size(); ++i) {
        if (i)
            text.append(',');
        text.append(writeJson(document.items.at(i)));
    }
    text.append(']');
    // An empty tail adds no comma, since JSON allows none before the closing brace.
    if (!document.tail.empty()) {
        text.append(',');
        text.append(persistenceMembers(document.tail));
    }
    text.append('}');
    return text;
}

} // namespace

QCoro::Task<void> AdminMenuCatalogPersistence::write(QString scopeKey, Document document)
{
    // Started now, so the text is of this moment even when the queue is busy.
    QFuture<QByteArray> encoding = QtConcurrent::run(persistenceEncode, std::move(document));
    std::shared_ptr<MenuCacheBackend> backend = m_backend;
    const QString name = fileNameFor(scopeKey);
    // The step takes its place in the queue before the text is ready and waits for it there, so a
    // later, smaller document that encodes faster cannot overtake this one.
    SerialWriteQueue::Step step = [backend, name, encoding]() -> QCoro::Task<void> {
        // The captured future is const inside the step, so a copy sharing the same result is
        // awaited.
        QFuture<QByteArray> pending = encoding;
        const QByteArray text = co_await pending;
        QCoro::Task<void> writing = backend->write(name, text);
        co_await std::move(writing);
    };
    // This method is not a coroutine: encoding is started and the step queued by the time the call
    // returns, and the caller gets the queue's own task.
    return m_serial.enqueue(std::move(step));
}

QCoro::Task<void> AdminMenuCatalogPersistence::remove(QString scopeKey)
{
    std::shared_ptr<MenuCacheBackend> backend = m_backend;
    const QString name = fileNameFor(scopeKey);
    SerialWriteQueue::Step step = [backend, name]() { return backend->remove(name); };
    return m_serial.enqueue(std::move(step));
}

QCoro::Task<void> AdminMenuCatalogPersistence::clear()
{
    std::shared_ptr<MenuCacheBackend> backend = m_backend;
    // Queued like the rest, so it also removes what earlier requested writes stored, while a write
    // requested afterwards survives.
    SerialWriteQueue::Step step = [backend]() { return backend->clear(); };
    return m_serial.enqueue(std::move(step));
}
