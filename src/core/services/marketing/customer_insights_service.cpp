/*
 * Caches customer history by order id and keeps the attached orders fresh. An attach, a poll tick,
 * a marketplace change and an app resume all go to requestRefresh(), whose debounce timer leads to
 * refresh(); that starts or joins the single refreshLoop(), which passes the attached ids to
 * fetch(). Replies enter the maps through applyBatch() and failures through fail(), and an order
 * never has both a history and an error. All held data belongs to m_scope, so syncScope() must run
 * before new data is taken, and fetch() checks the scope again after its waits.
 */
#include "services/marketing/customer_insights_service.h"

#include "api/admin_api_service.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/marketplace_order_monitoring_service.h"
#include "utils/async/detached.h"
#include "utils/async/shared_result.h"

#include <QSet>

#include <algorithm>

const QString CustomerInsightsService::signInAgainMessage = QStringLiteral("Please sign in again.");
const QString CustomerInsightsService::unavailableMessage = QStringLiteral("Customer history is unavailable. Please retry.");
const QString CustomerInsightsService::refreshFailedMessage = QStringLiteral("Unable to refresh customer history.");

namespace {
// Marks an absent part, so that a missing branch and an empty one give different scope texts.
const QString kInsightsScopeMissing = QStringLiteral("\u2205");

QString insightsScopePart(const std::optional<QString> &part)
{
    return part ? *part : kInsightsScopeMissing;
}

QString insightsScopeText(const AdminSession &session, const std::shared_ptr<const AdminProfile> &profile)
{
    QStringList parts;
    parts << insightsScopePart(session.tenantId());
    // Signed out, four markers follow the tenant, so the text has five parts just as it has with a
    // profile.
    if (!profile) {
        for (int i = 0; i < 4; ++i)
            parts << kInsightsScopeMissing;
        return parts.join(u'|');
    }
    // Sorted so that the order in which the branches are listed does not matter: "b2, b1" and "b1,
    // b2" both end in "b1,b2". Otherwise a mere reordering would look like a new scope and empty
    // the cache.
    QStringList branches = profile->branchIds();
    std::sort(branches.begin(), branches.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    parts << profile->uid() << adminRoleApiText(profile->role()) << insightsScopePart(profile->branchId())
          << branches.join(u',');
    return parts.join(u'|');
}
} // namespace

CustomerInsightsService::Attachment::Attachment(CustomerInsightsService *service, QString orderId, QString scope)
    : m_service(service), m_orderId(std::move(orderId)), m_scope(std::move(scope)), m_live(true)
{
}

// Takes over the live flag and leaves the source dead, so the source's destructor does not give
// back a showing that now belongs to this object.
CustomerInsightsService::Attachment::Attachment(Attachment &&other) noexcept
    : m_service(std::move(other.m_service)),
      m_orderId(std::move(other.m_orderId)),
      m_scope(std::move(other.m_scope)),
      m_live(std::exchange(other.m_live, false))
{
}

CustomerInsightsService::Attachment &CustomerInsightsService::Attachment::operator=(Attachment &&other) noexcept
{
    if (this != &other) {
        // Gives back the showing held so far; overwriting it would leave its count in
        // m_attachments. When the new value comes straight from attach(), it is already counted at
        // this point, so replacing the only showing does not stop the timers in between.
        detach();
        m_service = std::move(other.m_service);
        m_orderId = std::move(other.m_orderId);
        m_scope = std::move(other.m_scope);
        m_live = std::exchange(other.m_live, false);
    }
    return *this;
}

CustomerInsightsService::Attachment::~Attachment()
{
    detach();
}

void CustomerInsightsService::Attachment::detach()
{
    // The flag is cleared before the service is called, so a second detach() or the destructor
    // after it does nothing.
    if (!std::exchange(m_live, false))
        return;
    if (m_service)
        m_service->detach(m_orderId, m_scope);
}

CustomerInsightsService::CustomerInsightsService()
    : m_refreshing(std::make_unique<SharedResult<void>>())
{
}

CustomerInsightsService &CustomerInsightsService::instance()
{
    // Allocated once and never deleted here, so attachments destroyed late, while the program
    // exits, still find the service.
    static CustomerInsightsService *service = new CustomerInsightsService();
    return *service;
}

QString CustomerInsightsService::currentScope()
{
    const AdminSession &session = AdminSession::instance();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    // A profile never changes in place (another account or a refresh brings another object),
    // so the text holds while the session keeps the same profile object and tenant: every strip
    // of a board asks for it each time the service tells them of a change.
    static std::weak_ptr<const AdminProfile> madeFor;
    static std::optional<QString> madeForTenant;
    static std::optional<QString> made;
    // The weak pointer does not keep an old profile alive, and a new profile that happens to reuse
    // its address is not mistaken for it, because the expired pointer locks to null.
    if (made && madeFor.lock() == profile && madeForTenant == session.tenantId())
        return *made;
    madeFor = profile;
    madeForTenant = session.tenantId();
    made = insightsScopeText(session, profile);
    return *made;
}

// Gates requests only: attach() and acceptSeed() do not ask, so another role can still hold seeded
// history, but refresh() returns before fetching for it.
bool CustomerInsightsService::canRead()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    if (!profile)
        return false;
    const AdminRole role = profile->role();
    return role == AdminRole::tenantOwner || role == AdminRole::branchManager || role == AdminRole::dispatcher;
}

// Forgets the attachments along with the data. Attachment objects from the old scope live on in
// their views, but their detach() carries the old scope text and so cannot lower a count made
// under the new one.
void CustomerInsightsService::syncScope()
{
    const QString scope = currentScope();
    if (m_scope == scope)
        return;
    m_scope = scope;
    m_insights.clear();
    m_errors.clear();
    m_attachments.clear();
}

CustomerInsightsService::Attachment CustomerInsightsService::attach(const QString &orderId,
                                                                    std::shared_ptr<const CustomerOrderInsights> seed)
{
    if (m_disposed || orderId.isEmpty())
        return Attachment();
    syncScope();
    // Has a value for certain, since syncScope() has just set it or found it equal to the current
    // text.
    const QString scope = *m_scope;
    // Counted per order: two views showing the same order make 2, and the order is refreshed until
    // both have let go.
    m_attachments[orderId] += 1;
    // May emit changed() before attach() returns, so a directly connected view can be called back
    // while it does not yet hold its Attachment.
    acceptSeed(orderId, std::move(seed));
    // The poll timer doubles as the sign of activity: only the first attachment since the last
    // stop() sets up timers and connections.
    if (!m_pollTimer)
        startActivity();
    requestRefresh();
    return Attachment(this, orderId, scope);
}

void CustomerInsightsService::detach(const QString &orderId, const QString &scope)
{
    if (m_disposed)
        return;
    if (m_scope == scope) {
        // The default of 1 turns an unknown id into a harmless removal. A count of 2 becomes 1 and
        // the order stays; the next detach removes it.
        const int count = m_attachments.value(orderId, 1);
        if (count <= 1)
            m_attachments.remove(orderId);
        else
            m_attachments[orderId] = count - 1;
    }
    // Checked for an old scope too, so that the last leftover attachment still shuts the timers
    // down when nothing was attached since.
    if (m_attachments.isEmpty())
        stop();
}

void CustomerInsightsService::startActivity()
{
    m_pollTimer = Clock::instance().createTimer(this);
    m_pollTimer->setSingleShot(false);
    connect(m_pollTimer, &AppTimer::timeout, this, &CustomerInsightsService::requestRefresh);
    m_pollTimer->start(pollInterval);
    m_marketplaceConnection = connect(MarketplaceOrderMonitoringService::changes(),
                                      &MarketplaceOrderMonitoringService::changed, this,
                                      &CustomerInsightsService::requestRefresh);
    m_lifecycleConnection = connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, &CustomerInsightsService::requestRefresh);
}

// Nulling the pointers makes isActive() false and lets the next attach() start afresh. A debounced
// refresh still waiting is dropped, but a request already sent is not cancelled.
void CustomerInsightsService::stop()
{
    // Dropped later: a stop can come from inside a timer's own signal.
    for (AppTimer **timer : {&m_pollTimer, &m_debounceTimer}) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
    disconnect(m_marketplaceConnection);
    disconnect(m_lifecycleConnection);
}

bool CustomerInsightsService::takeIfNewer(const QString &orderId, std::shared_ptr<const CustomerOrderInsights> insights)
{
    // Refuses a seed that arrives before the first attach(), when m_scope is unset, or after an
    // account change that syncScope() has not handled yet.
    if (!insights || m_disposed || m_scope != currentScope())
        return false;
    const auto held = m_insights.constFind(orderId);
    if (held != m_insights.constEnd()) {
        // Against held history an undated one always loses, while a dated one replaces an undated
        // one. With 10:00 held, another 10:00 is dropped and 10:01 is taken.
        if (!insights->evaluatedAt)
            return false;
        if ((*held)->evaluatedAt && *insights->evaluatedAt <= *(*held)->evaluatedAt)
            return false;
    }
    m_insights.insert(orderId, std::move(insights));
    m_errors.remove(orderId);
    return true;
}

void CustomerInsightsService::acceptSeed(const QString &orderId, std::shared_ptr<const CustomerOrderInsights> insights)
{
    // Silent when nothing was taken, so a view that hands in the same seed again on changed() does
    // not set off another round.
    if (takeIfNewer(orderId, std::move(insights)))
        Q_EMIT changed();
}

std::shared_ptr<const CustomerOrderInsights> CustomerInsightsService::value(const QString &orderId) const
{
    // Covers the time between an account change and the next syncScope(), when the maps still hold
    // the former account's data.
    if (m_scope != currentScope())
        return nullptr;
    return m_insights.value(orderId);
}

std::optional<QString> CustomerInsightsService::error(const QString &orderId) const
{
    if (m_scope != currentScope())
        return std::nullopt;
    const auto it = m_errors.constFind(orderId);
    if (it == m_errors.constEnd())
        return std::nullopt;
    return *it;
}

void CustomerInsightsService::requestRefresh()
{
    if (m_disposed || m_attachments.isEmpty())
        return;
    // Made on demand, because stop() discards it.
    if (!m_debounceTimer) {
        m_debounceTimer = Clock::instance().createTimer(this);
        m_debounceTimer->setSingleShot(true);
        connect(m_debounceTimer, &AppTimer::timeout, this, &CustomerInsightsService::runDebounced);
    }
    // Each call restarts the wait: calls at 0, 60 and 120 ms lead to one refresh at about 220 ms.
    m_debounceTimer->start(debounceInterval);
}

void CustomerInsightsService::runDebounced()
{
    runDetached(refresh(), "customer insights refresh");
}

QCoro::Task<void> CustomerInsightsService::refresh()
{
    if (m_disposed)
        co_return;
    syncScope();
    // After a scope change syncScope() has emptied the attachments, so nothing is fetched until a
    // view attaches again.
    if (!canRead() || m_attachments.isEmpty())
        co_return;
    if (m_debounceTimer)
        m_debounceTimer->stop();
    // Set before joining: a running loop sees it after its current pass and goes round again,
    // while a new loop clears it as its first step.
    m_refreshAgain = true;
    const SharedResult<void>::Start loop = [this]() { return refreshLoop(); };
    QCoro::Task<void> run = m_refreshing->run(loop);
    co_await run;
}

QCoro::Task<void> CustomerInsightsService::refreshLoop()
{
    QPointer<CustomerInsightsService> self(this);
    for (;;) {
        // Cleared before the ids are read, so a refresh asked for during the pass is not lost and
        // the next pass includes orders attached meanwhile.
        m_refreshAgain = false;
        const QString scope = m_scope.value_or(QString());
        const QStringList orderIds = m_attachments.keys();
        QCoro::Task<void> pass = fetch(scope, orderIds);
        co_await pass;
        if (!self)
            co_return;
        if (!m_refreshAgain || m_disposed || !canRead() || m_attachments.isEmpty())
            co_return;
    }
}

QCoro::Task<void> CustomerInsightsService::fetch(QString scope, QStringList orderIds)
{
    QPointer<CustomerInsightsService> self(this);
    std::optional<QString> token;
    std::exception_ptr tokenFailure;
    try {
        QCoro::Task<std::optional<QString>> pending = AdminSession::instance().getValidAccessToken();
        token = co_await pending;
    } catch (...) {
        tokenFailure = std::current_exception();
    }
    // The object may have been destroyed during the wait, so this comes before any use of a
    // member, including the call to fail().
    if (!self)
        co_return;
    if (tokenFailure) {
        fail(scope, orderIds, tokenFailure);
        co_return;
    }
    if (!token || token->trimmed().isEmpty()) {
        fail(scope, orderIds, std::make_exception_ptr(AdminApiException(signInAgainMessage)));
        co_return;
    }
    // The account may have changed while the token was fetched; these ids must not be requested
    // with another account's token.
    if (m_disposed || scope != currentScope())
        co_return;

    // 250 orders go out as 100, 100 and 50. A failed batch marks only its own orders and the next
    // one is still sent.
    for (qsizetype start = 0; start < orderIds.size(); start += batchSize) {
        const QStringList batch = orderIds.mid(start, batchSize);
        QList<bj::object> reply;
        std::exception_ptr failure;
        try {
            QCoro::Task<QList<bj::object>> request = AdminApiService::instance().fetchCustomerInsightsBatch(*token, batch);
            reply = co_await request;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || m_disposed || scope != currentScope())
            co_return;
        if (!failure) {
            try {
                // An exception while reading the reply counts as a failure of the whole batch, so
                // orders already taken from it are cleared by fail() too.
                applyBatch(batch, reply);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure)
            fail(scope, batch, failure);
        if (!m_disposed)
            Q_EMIT changed();
    }
}

// One notification for the whole batch (the caller's), not one for each order.
void CustomerInsightsService::applyBatch(const QStringList &batch, const QList<bj::object> &reply)
{
    const QSet<QString> asked(batch.cbegin(), batch.cend());
    QSet<QString> answered;
    for (const bj::object &item : reply) {
        const bj::value *id = item.if_contains("orderId");
        if (!id || id->is_null())
            continue;
        // An id that is not a string is turned into text so that it can be compared with the ids
        // asked for.
        const QString orderId = id->is_string() ? qstr(id->get_string()) : jsonTextForm(*id);
        if (!asked.contains(orderId))
            continue;
        const bj::object *insights = jsonread::asObject(item.if_contains("customerInsights"));
        if (!insights)
            continue;
        takeIfNewer(orderId, CustomerOrderInsights::fromMap(*insights));
        // Counts as answered even if takeIfNewer() kept the held history: an older evaluation is
        // no error.
        answered.insert(orderId);
    }
    // An order the reply passes over loses its earlier history as well and shows the error
    // instead.
    for (const QString &orderId : batch) {
        if (answered.contains(orderId))
            continue;
        m_insights.remove(orderId);
        m_errors.insert(orderId, unavailableMessage);
    }
}

void CustomerInsightsService::fail(const QString &scope, const QStringList &orderIds, std::exception_ptr failure)
{
    if (m_disposed || scope != currentScope())
        return;
    // Only an AdminApiException brings its own text to the view; any other failure shows this
    // general one.
    QString message = refreshFailedMessage;
    try {
        std::rethrow_exception(failure);
    } catch (const AdminApiException &e) {
        message = e.message();
    } catch (...) {
    }
    for (const QString &orderId : orderIds) {
        m_insights.remove(orderId);
        m_errors.insert(orderId, message);
    }
    Q_EMIT changed();
}

void CustomerInsightsService::dispose()
{
    if (m_disposed)
        return;
    // Set before anything else, so a suspended fetch() gives up at its next check and attach()
    // hands out dead attachments from here on.
    m_disposed = true;
    stop();
    disconnect(this, &CustomerInsightsService::changed, nullptr, nullptr);
}

void CustomerInsightsService::resetForTesting()
{
    stop();
    m_attachments.clear();
    m_insights.clear();
    m_errors.clear();
    m_scope.reset();
    // A new object, so that a refresh after the reset starts its own run instead of joining an
    // earlier one.
    m_refreshing = std::make_unique<SharedResult<void>>();
    m_refreshAgain = false;
    m_disposed = false;
}
