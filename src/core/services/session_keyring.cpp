/*
 * Queues token changes and applies them to the secure store one at a time in a background
 * coroutine. save() merges its entries into m_pending and starts drain() when none is running;
 * drain() takes the front entry, lets apply() write or remove it, and switches to memory-only mode
 * at the first entry that is not kept. m_generation ties a running drain to the state it started
 * with, so a reset during a wait cannot be undone by the old coroutine.
 */
#include "services/session_keyring.h"

#include "platform/clock.h"
#include "platform/secure_store.h"
#include "utils/async/detached.h"
#include "utils/async/with_timeout.h"

#include <QScopeGuard>

#include <algorithm>
#include <memory>

const QString SessionKeyring::waitingNotice = QStringLiteral("Waiting for the system keyring. If your desktop asks you to create or unlock a keyring, "
                                                             "answer it: its window may be behind this one.");
const QString SessionKeyring::memoryOnlyNotice = QStringLiteral("This session will not be remembered: the system keyring did not keep it. "
                                                                "You will need to sign in again next time.");

namespace {

// Stays empty until setNoticePresenter() fills it, and present() then drops notices silently.
SessionKeyring::NoticePresenter &noticePresenter()
{
    static SessionKeyring::NoticePresenter presenter;
    return presenter;
}

} // namespace

void SessionKeyring::setNoticePresenter(NoticePresenter presenter)
{
    noticePresenter() = std::move(presenter);
}

void SessionKeyring::present(Notice notice)
{
    if (noticePresenter())
        noticePresenter()(notice);
}

SessionKeyring &SessionKeyring::instance()
{
    static SessionKeyring keyring;
    return keyring;
}

void SessionKeyring::save(const QList<std::pair<QString, std::optional<QString>>> &entries)
{
    if (m_memoryOnly)
        return;
    // A key still waiting keeps its place and only takes the new value: A=1, B=2, then A=3 leaves
    // A=3, B=2. A key that drain() has already taken out is appended again, so its newer value is
    // written after the one in progress.
    for (const auto &entry : entries) {
        auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                  [&entry](const auto &pending) { return pending.first == entry.first; });
        if (found != m_pending.end())
            found->second = entry.second;
        else
            m_pending.append(entry);
    }
    if (!m_draining)
        runDetached(drain(), "saving the session in the keyring");
}

QCoro::Task<void> SessionKeyring::drain()
{
    m_draining = true;
    const quint64 generation = m_generation;
    // Runs on each exit, including exceptions. A drain outlived by a reset must not clear the
    // flag, which may by then belong to a newer drain.
    const auto done = qScopeGuard([this, generation] {
        if (m_generation == generation)
            m_draining = false;
    });
    while (m_generation == generation && !m_memoryOnly && !m_pending.isEmpty()) {
        const std::pair<QString, std::optional<QString>> entry = m_pending.takeFirst();
        QCoro::Task<bool> applying = apply(entry.first, entry.second);
        const bool kept = co_await std::move(applying);
        // Checked before the result is used, so an old failure cannot push the new state into
        // memory-only mode.
        if (m_generation != generation)
            co_return;
        if (!kept)
            enterMemoryOnly();
    }
}

namespace {

// The system keyring's store answers a refusal by keeping the value in memory, without failing.
bool refusedByKeyring(SecureStore &store)
{
    // For another kind of store the cast gives null, and a call that did not throw counts as kept.
    const auto *keychain = dynamic_cast<const KeychainSecureStore *>(&store);
    return keychain && keychain->usesMemoryFallback();
}

} // namespace

QCoro::Task<bool> SessionKeyring::apply(QString key, std::optional<QString> value)
{
    SecureStore &store = SecureStore::instance();
    QCoro::Task<void> call = value ? store.write(key, *value) : store.remove(key);
    // A QCoro task starts when it is created, so a store that never suspends has finished here and
    // no timer or notice is needed.
    if (call.isReady()) {
        try {
            co_await std::move(call);
            co_return !refusedByKeyring(store);
        } catch (...) {
            co_return false;
        }
    }
    // The store waits, most likely for the user: say so once the wait is noticeable.
    auto waiting = std::make_unique<QObject>();
    singleShot(noticeDelay, waiting.get(), [] {
        present(Notice::waiting);
    });
    bool kept = true;
    const QString operation = QStringLiteral("Saving the session in the keyring");
    try {
        co_await withTimeout(std::move(call), writeLimit, operation);
    } catch (...) {
        kept = false;
    }
    // Destroyed before the outcome is reported, so that a late waiting notice cannot follow it. A
    // call ending before noticeDelay still presents waitOver, without a waiting notice before it.
    waiting.reset();
    kept = kept && !refusedByKeyring(store);
    if (kept)
        present(Notice::waitOver);
    co_return kept;
}

void SessionKeyring::enterMemoryOnly()
{
    // Ends the loop in drain() and makes later save() calls return at once.
    m_memoryOnly = true;
    m_pending.clear();
    present(Notice::memoryOnly);
}

void SessionKeyring::resetForTesting()
{
    ++m_generation;
    m_pending.clear();
    // The old drain will not clear this flag any more; left true, it would keep save() from
    // starting a new drain.
    m_draining = false;
    m_memoryOnly = false;
}
