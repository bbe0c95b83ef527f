#pragma once

#include "app_export.h"
#include "models/rider_timeline_page.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The paging state behind a rider's activity timeline: entries loaded so far (first
// occurrence of an id wins), whether more follow, a running fetch and the last failure's text.
// A refresh or dispose makes every fetch still out stale; a stale answer changes nothing.
class APP_EXPORT RiderTimelineController : public QObject
{
    Q_OBJECT
public:
    // Fetches one page: no cursor for the first, the previous page's "nextCursor" after that.
    using Loader = std::function<QCoro::Task<RiderTimelinePage>(std::optional<QString> cursor)>;

    explicit RiderTimelineController(Loader loader, QObject *parent = nullptr);
    ~RiderTimelineController() override;

    const QList<RiderTimelineEntry> &entries() const { return m_entries; }
    bool hasMore() const { return m_hasMore; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    // Starts over from the first page, with `loader` from now on when given. Failures end up
    // in error(), never thrown.
    QCoro::Task<void> refresh(std::optional<Loader> loader = std::nullopt);
    // The next page, unless a fetch runs or nothing more follows.
    QCoro::Task<void> loadMore();
    // Drops the answers still out; no change is announced any more.
    void dispose();

    // The text shown for an API failure of that status (none: no status).
    static QString statusText(std::optional<int> status);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> fetch(bool allowRestart);
    bool isCurrent(quint64 generation) const { return !m_disposed && generation == m_generation; }
    void clearEntries();
    void announce();

    Loader m_loader;
    QList<RiderTimelineEntry> m_entries;
    QSet<QString> m_ids; // of m_entries
    std::optional<QString> m_cursor;
    bool m_hasMore = false;
    bool m_loading = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    bool m_disposed = false;
};
