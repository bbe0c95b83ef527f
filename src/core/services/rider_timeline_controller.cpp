/*
 * Loads a rider's activity page by page through a supplied loader and collects the entries. Both
 * refresh and loadMore run through fetch, which remembers the generation it started in and gives
 * up after a suspension if that has moved on. Listeners hear of the start and end of a fetch
 * through one change signal.
 */
#include "services/rider_timeline_controller.h"

#include "api/admin_api_core.h"

#include <QPointer>
#include <QSet>

namespace {

const QString kTimelineGenericFailure = QStringLiteral("Could not load rider activity. Please retry.");

} // namespace

RiderTimelineController::RiderTimelineController(Loader loader, QObject *parent)
    : QObject(parent), m_loader(std::move(loader))
{
}

RiderTimelineController::~RiderTimelineController() = default;

QString RiderTimelineController::statusText(std::optional<int> status)
{
    // A missing status becomes 0 and so gets the general text.
    switch (status.value_or(0)) {
    case 400:
        return QStringLiteral("Unable to load this period. Check the filters or choose a shorter period.");
    case 401:
        return QStringLiteral("Sign in again to view rider activity.");
    case 403:
        return QStringLiteral("You do not have permission to view this history.");
    case 404:
        return QStringLiteral("Rider, branch, or activity history is unavailable.");
    case 410:
        return QStringLiteral("The history snapshot expired. Refresh to try again.");
    default:
        return QStringLiteral("Could not load rider activity.");
    }
}

void RiderTimelineController::clearEntries()
{
    m_entries.clear();
    m_ids.clear();
    m_cursor.reset();
    m_hasMore = false;
}

void RiderTimelineController::announce()
{
    if (!m_disposed)
        Q_EMIT changed();
}

QCoro::Task<void> RiderTimelineController::refresh(std::optional<Loader> loader)
{
    if (m_disposed)
        co_return;
    if (loader)
        m_loader = std::move(*loader);
    // Raised before fetch reads it, so older fetches turn stale while the new one counts as
    // current. A running fetch therefore does not block a refresh, unlike loadMore.
    ++m_generation;
    clearEntries();
    QCoro::Task<void> fetching = fetch(true);
    co_await std::move(fetching);
}

QCoro::Task<void> RiderTimelineController::loadMore()
{
    if (m_disposed || m_loading || !m_hasMore)
        co_return;
    QCoro::Task<void> fetching = fetch(true);
    co_await std::move(fetching);
}

void RiderTimelineController::dispose()
{
    m_disposed = true;
    ++m_generation;
    disconnect(this, &RiderTimelineController::changed, nullptr, nullptr);
}

QCoro::Task<void> RiderTimelineController::fetch(bool allowRestart)
{
    // The controller may be destroyed while the loader runs; `self` is tested before any member is
    // touched again.
    QPointer<RiderTimelineController> self(this);
    const quint64 generation = m_generation;
    const std::optional<QString> requested = m_cursor;
    // The loader stays alive in this frame even when a refresh replaces it meanwhile.
    const Loader loader = m_loader;
    m_loading = true;
    m_error.reset();
    announce();

    std::exception_ptr failure;
    try {
        QCoro::Task<RiderTimelinePage> loading = loader(requested);
        const RiderTimelinePage page = co_await std::move(loading);
        if (!self || !isCurrent(generation))
            co_return;
        // If a request for "c1" answers with "c1" as the next cursor, loadMore would fetch the
        // same page endlessly. Throwing here leaves the entries untouched.
        if (page.hasMore() && page.nextCursor() == requested)
            throw RiderTimelineFormatError(QStringLiteral("Timeline cursor did not advance."));
        // Only the page's new entries are copied: the list is appended to where it lies and
        // the ids loaded so far are kept, so a long day is not walked again for each page.
        QList<RiderTimelineEntry> added;
        for (const RiderTimelineEntry &entry : page.entries()) {
            if (m_ids.contains(entry.id))
                continue;
            m_ids.insert(entry.id);
            added.append(entry);
        }
        m_entries.append(std::move(added));
        m_cursor = page.nextCursor();
        m_hasMore = page.hasMore();
    } catch (...) {
        failure = std::current_exception();
    }
    // A stale fetch leaves m_loading alone, because the flag now belongs to the newer one.
    if (!self || !isCurrent(generation))
        co_return;

    // Handled outside the catch block above because C++ does not allow co_await inside a handler,
    // and the restart needs it.
    if (failure) {
        bool restart = false;
        try {
            std::rethrow_exception(failure);
        } catch (const AdminApiException &e) {
            const std::optional<int> status = e.statusCode();
            if (status == 410 && allowRestart) {
                restart = true;
            } else {
                // These statuses also discard what was loaded. After others, such as 500, the
                // entries and cursor stay, so loadMore can ask for the same page again.
                if (status == 401 || status == 403 || status == 404 || status == 410)
                    clearEntries();
                m_error = statusText(status) + u' ' + e.message();
            }
        } catch (...) {
            m_error = kTimelineGenericFailure;
        }
        if (restart) {
            // The server dropped the snapshot behind the cursor: start the same filters over,
            // once; a second 410 is reported.
            clearEntries();
            // Runs in the same generation with the cursor cleared, so it asks for the first page.
            // An error it records is kept, since nothing below resets m_error.
            QCoro::Task<void> again = fetch(false);
            co_await std::move(again);
            if (!self || !isCurrent(generation))
                co_return;
        }
    }
    m_loading = false;
    announce();
}
