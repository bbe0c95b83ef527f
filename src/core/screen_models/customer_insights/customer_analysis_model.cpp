/*
 * Loads two customer documents for one order, holds them for a view and coordinates changes to the
 * private flags. open() records the access scope and connects the triggers that lead to refresh()
 * and so to load(), which gets a bearer token from token() and fetches both documents side by
 * side. remove() and edit() hold refreshes back through m_mutating and, once something has
 * changed, reload through afterMutation(). The object may be closed or destroyed while a coroutine
 * waits, so a QPointer, m_open and m_serial are checked before results are stored.
 */
#include "screen_models/customer_insights/customer_analysis_model.h"

#include "api/admin_api_service.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "services/admin_access.h"
#include "services/admin_session.h"
#include "services/marketing/customer_insights_service.h"
#include "services/marketplace_order_monitoring_service.h"
#include "utils/async/detached.h"

#include <exception>

const QString CustomerAnalysisModel::accessChangedMessage = QStringLiteral("Your access has changed. Reopen the order.");
const QString CustomerAnalysisModel::signInAgainMessage = QStringLiteral("Please sign in again.");
const QString CustomerAnalysisModel::failedMessage = QStringLiteral("Unable to load customer information. Please retry.");

CustomerAnalysisModel::CustomerAnalysisModel(QString orderId, std::optional<QString> marketplaceOrderId,
                                             CustomerAnalysisPort port, QObject *parent)
    : QObject(parent), m_orderId(std::move(orderId)), m_marketplaceOrderId(std::move(marketplaceOrderId)),
      m_port(std::move(port))
{
}

CustomerAnalysisModel::~CustomerAnalysisModel()
{
    close();
}

void CustomerAnalysisModel::open()
{
    if (m_open)
        return;
    m_open = true;
    // Must be set before load() starts: a QCoro task runs at once up to its first suspension, and
    // token() compares this scope straight away.
    m_scope = CustomerInsightsService::currentScope();
    m_tick = Clock::instance().createTimer(this);
    m_tick->setSingleShot(false);
    connect(m_tick, &AppTimer::timeout, this, &CustomerAnalysisModel::refresh);
    m_tick->start(refreshInterval);
    m_connections << connect(MarketplaceOrderMonitoringService::changes(), &MarketplaceOrderMonitoringService::changed,
                             this, &CustomerAnalysisModel::refresh);
    m_connections << connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, &CustomerAnalysisModel::refresh);
    // Another account, role or branch hides the content before any load notices.
    m_connections << connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, &CustomerAnalysisModel::changed);
    runDetached(load(false), "customer analysis: load");
}

void CustomerAnalysisModel::close()
{
    if (!m_open)
        return;
    m_open = false;
    // Outdates the load in flight, even if the model is reopened before its answer arrives. A
    // first load holds serial 1, close() makes it 2 and the load after reopening takes 3, so the
    // answer for 1 no longer matches.
    ++m_serial;
    if (m_tick) {
        m_tick->stop();
        m_tick->deleteLater();
    }
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

// Compared afresh on every call, with no flag kept, so content still held becomes valid again if
// the user returns to the opening scope.
bool CustomerAnalysisModel::validScope() const
{
    return m_scope == CustomerInsightsService::currentScope();
}

bool CustomerAnalysisModel::canEdit() const
{
    return validScope() && AdminAccess::canSelectBranch() && m_insights && m_insights->phoneMatched;
}

bool CustomerAnalysisModel::hasContent() const
{
    return !m_loading && m_insights && m_analysis && validScope();
}

void CustomerAnalysisModel::refresh()
{
    // m_loading stays false during a quiet load over existing content, so m_busy is what stops a
    // second one from overlapping it. A skipped trigger is simply lost; the next tick comes within
    // 45 s.
    if (!m_open || m_loading || m_mutating || m_busy)
        return;
    runDetached(load(true), "customer analysis: refresh");
}

QCoro::Task<QString> CustomerAnalysisModel::token()
{
    if (!validScope() || !CustomerInsightsService::canRead())
        throw AdminApiException(accessChangedMessage);
    QPointer<CustomerAnalysisModel> self(this);
    QCoro::Task<std::optional<QString>> asked = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(asked);
    // The scope is compared again because it may have changed while the token was being fetched.
    // self comes first, since validScope() reads a member.
    if (!self || !token || token->trimmed().isEmpty() || !validScope())
        throw AdminApiException(signInAgainMessage);
    co_return token->trimmed();
}

QCoro::Task<void> CustomerAnalysisModel::load(bool quietly)
{
    const quint64 serial = ++m_serial;
    m_busy = true;
    // A quiet load hides nothing only if there is content to keep. After a failed load m_insights
    // is null, so even a refresh() shows as loading.
    m_loading = !(quietly && m_insights);
    m_error.reset();
    Q_EMIT changed();
    QPointer<CustomerAnalysisModel> self(this);
    // True while the model exists, is open and no newer load has started. self is tested first so
    // that no member is read after destruction.
    const auto current = [&self, serial] { return self && self->m_open && self->m_serial == serial; };
    std::optional<QString> failure;
    try {
        QCoro::Task<QString> asked = token();
        const QString bearer = co_await std::move(asked);
        if (!current())
            co_return;
        // The marketplace id is used only for users who can select a branch and when it is not
        // empty; otherwise the analysis is asked for by the plain order id. The insights request
        // uses the order id in both cases.
        const bool marketplace = AdminAccess::canSelectBranch() && m_marketplaceOrderId && !m_marketplaceOrderId->isEmpty();
        const QString analysisId = marketplace ? *m_marketplaceOrderId : m_orderId;
        AdminApiService &api = AdminApiService::instance();
        // Both in the air at once; each awaited in turn, its failure kept for after the other.
        QCoro::Task<bj::object> insightsTask = api.fetchCustomerInsights(bearer, m_orderId);
        QCoro::Task<bj::object> analysisTask = api.fetchCustomerAnalysis(bearer, marketplace, analysisId);
        bj::object insightsMap;
        bj::object analysisMap;
        std::exception_ptr insightsFailure;
        std::exception_ptr analysisFailure;
        try {
            insightsMap = co_await std::move(insightsTask);
        } catch (...) {
            insightsFailure = std::current_exception();
        }
        if (!self)
            co_return;
        try {
            analysisMap = co_await std::move(analysisTask);
        } catch (...) {
            analysisFailure = std::current_exception();
        }
        if (!current())
            co_return;
        // When both requests fail, the insights failure is the one reported.
        if (insightsFailure)
            std::rethrow_exception(insightsFailure);
        if (analysisFailure)
            std::rethrow_exception(analysisFailure);
        // The answers were requested under the opening scope, so they are refused if the scope
        // changed while they were on their way.
        if (!validScope())
            throw AdminApiException(accessChangedMessage);
        std::shared_ptr<const CustomerOrderInsights> insights = CustomerOrderInsights::fromMap(insightsMap);
        CustomerInsightsService::instance().acceptSeed(m_orderId, insights);
        std::shared_ptr<const CustomerOrderAnalysis> analysis = CustomerOrderAnalysis::fromMap(analysisMap);
        // Stored only after both documents are parsed, with no suspension in between, so a view
        // never sees documents from two different loads.
        m_insights = std::move(insights);
        m_analysis = std::move(analysis);
    } catch (const AdminApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = failedMessage;
    }
    // A closed or superseded load leaves the flags alone, because they now belong to whichever
    // load follows.
    if (!current())
        co_return;
    // A failed quiet refresh also drops the content that was showing, so hasContent() turns false
    // and the error takes its place.
    if (failure) {
        m_error = failure;
        m_insights.reset();
        m_analysis.reset();
    }
    m_busy = false;
    m_loading = false;
    Q_EMIT changed();
}

// Refreshes the shared insights service first, then reloads this order visibly. load() turns its
// own failures into m_error, while one from the service refresh reaches the caller.
QCoro::Task<void> CustomerAnalysisModel::afterMutation()
{
    QPointer<CustomerAnalysisModel> self(this);
    QCoro::Task<void> strips = CustomerInsightsService::instance().refresh();
    co_await std::move(strips);
    if (!self || !m_open)
        co_return;
    QCoro::Task<void> full = load(false);
    co_await std::move(full);
}

QCoro::Task<void> CustomerAnalysisModel::remove(CustomerPrivateFlag flag)
{
    if (!canEdit() || m_mutating || !m_port.confirmRemoval)
        co_return;
    QPointer<CustomerAnalysisModel> self(this);
    bool confirmed = false;
    try {
        QCoro::Task<bool> ask = m_port.confirmRemoval(flag.tag);
        confirmed = co_await std::move(ask);
    } catch (...) {
        confirmed = false;
    }
    // Everything is checked again because the question can stay open for long. m_mutating is not
    // set during it, so another change may have started meanwhile, and only the first one to get
    // here proceeds.
    if (!self || !confirmed || !m_open || !canEdit() || m_mutating)
        co_return;
    m_mutating = true;
    m_error.reset();
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        QCoro::Task<QString> asked = token();
        const QString bearer = co_await std::move(asked);
        if (!self)
            co_return;
        QCoro::Task<void> removal = AdminApiService::instance().deleteCustomerFlag(bearer, m_orderId, flag.id);
        co_await std::move(removal);
        if (!self)
            co_return;
        // Requested before m_open is looked at, so the service hears of the removal even if the
        // analysis was closed meanwhile.
        CustomerInsightsService::instance().requestRefresh();
        if (m_open) {
            QCoro::Task<void> after = afterMutation();
            co_await std::move(after);
        }
    } catch (const AdminApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = failedMessage;
    }
    if (!self || !m_open)
        co_return;
    // Without a failure here, m_error keeps whatever the reload left in it.
    if (failure)
        m_error = failure;
    m_mutating = false;
    Q_EMIT changed();
}

QCoro::Task<void> CustomerAnalysisModel::edit(std::optional<CustomerPrivateFlag> flag)
{
    if (!canEdit() || m_mutating || !m_port.editFlag)
        co_return;
    QPointer<CustomerAnalysisModel> self(this);
    // Set before the editor opens, so refreshes and removals are held back for as long as it is
    // showing.
    m_mutating = true;
    Q_EMIT changed();
    try {
        // The opening scope is handed over, not the current one, so that the editor can detect a
        // change of access since the analysis was opened.
        QCoro::Task<bool> editor = m_port.editFlag(m_orderId, m_scope, std::move(flag));
        const bool saved = co_await std::move(editor);
        if (self && saved && m_open) {
            QCoro::Task<void> after = afterMutation();
            co_await std::move(after);
        }
    } catch (...) {
        // The editor shows its own failures; nothing else to tell here.
    }
    if (!self || !m_open)
        co_return;
    m_mutating = false;
    Q_EMIT changed();
}
