#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// Keeps the session's tokens in the secure store without ever holding the caller: a desktop
// without an unlocked login keyring asks the user to create one, in a window that can open
// behind the console, and the store's call waits for that answer. Saves run in the background,
// one at a time, latest value last. While a call waits longer than noticeDelay the user hears
// why; when the store does not answer within writeLimit, or refuses, the session stays in
// memory for this run (as without a keyring) and the store is left alone until the next start.
class APP_EXPORT SessionKeyring
{
public:
    static constexpr std::chrono::milliseconds noticeDelay{1500};
    static constexpr std::chrono::seconds writeLimit{60};
    static constexpr std::chrono::seconds memoryOnlyNoticeDuration{8};
    static const QString waitingNotice;
    static const QString memoryOnlyNotice;

    // What the user is told; the shell shows it (this library draws nothing).
    enum class Notice { waiting,
                        waitOver,
                        memoryOnly };
    using NoticePresenter = std::function<void(Notice)>;

    static SessionKeyring &instance();
    static void setNoticePresenter(NoticePresenter presenter);

    // Writes each value, or removes the key for nullopt; returns at once.
    void save(const QList<std::pair<QString, std::optional<QString>>> &entries);
    // The store timed out or refused during this run.
    bool isMemoryOnly() const { return m_memoryOnly; }
    bool isSaving() const { return m_draining; }

    void resetForTesting();

private:
    SessionKeyring() = default;
    QCoro::Task<void> drain();
    QCoro::Task<bool> apply(QString key, std::optional<QString> value);
    void enterMemoryOnly();
    static void present(Notice notice);

    // Keys in the order they were first asked for, each with its latest wanted value.
    QList<std::pair<QString, std::optional<QString>>> m_pending;
    bool m_draining = false;
    bool m_memoryOnly = false;
    // Moves on at every reset: a drain of an earlier run leaves the new state alone.
    quint64 m_generation = 0;
};
