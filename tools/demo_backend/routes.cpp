#include "demo_backend.h"

#include "demo_json.h"

#include <QTimer>

#include <exception>

using namespace demo;

namespace {

constexpr int requestLogCapacity = 10000;

} // namespace

DemoBackend::DemoBackend(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_server(new LoopbackHttpServer(this)), m_signingKey(randomToken(32))
{
    m_server->setHandler([this](const Request &request) { return handle(request); });
    addAuthRoutes();
    addBranchRoutes();
    addOrderRoutes();
    addRiderRoutes();
    addBusinessTypeRoutes();
    addDashboardRoutes();
    addAnalyticsRoutes();
    addOfferRoutes();
}

DemoBackend::~DemoBackend() = default;

// ---- Business types ----------------------------------------------------------------------

void DemoBackend::addBusinessTypeRoutes()
{
    const auto answer = [this](const Call &call) {
        return m_businessTypes.handle(call.request, call.path, call.query, call.account->role,
                                      textOf(m_tenant, "id"), m_brands);
    };
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        addRoute(method, {"admin", "brand-type-tags"}, Access::signedIn, answer);
        addRoute(method, {"admin", "brand-type-tags", "*"}, Access::signedIn, answer);
        addRoute(method, {"admin", "brand-type-tags", "*", "*"}, Access::signedIn, answer);
    }
}

// ---- Listening -----------------------------------------------------------------------------

bool DemoBackend::listen(quint16 port)
{
    if (!m_server->listen(port))
        return false;
    // Stored files are served by this back end: their addresses name its port.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(this->port());
    for (bj::object &order : m_orders) {
        const QString proof = textOf(order, "paymentScreenshotUrl");
        if (proof.startsWith(QLatin1Char('/')))
            order["paymentScreenshotUrl"] = js(base + proof);
    }
    if (m_options.newOrderIntervalSeconds > 0 && !m_newOrderTimer) {
        m_newOrderTimer = new QTimer(this);
        connect(m_newOrderTimer, &QTimer::timeout, this, [this] { addIncomingOrder(); });
        m_newOrderTimer->start(m_options.newOrderIntervalSeconds * 1000);
    }
    return true;
}

quint16 DemoBackend::port() const
{
    return m_server->port();
}

QString DemoBackend::banner() const
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port());
    QStringList lines;
    lines << QStringLiteral("Korvelin demo back end listening on %1 (loopback only; data lives in memory for this run)")
                 .arg(base);
    lines << QStringLiteral("Tenant: %1 (%2)").arg(textOf(m_tenant, "name"), textOf(m_tenant, "id"));
    lines << QStringLiteral("Demo accounts (demo data for this tool only):");
    lines << QStringLiteral("  %1 %2 %3").arg(QStringLiteral("role"), -16).arg(QStringLiteral("user name"), -12).arg(QStringLiteral("password"));
    for (const StaffAccount &account : m_staff) {
        lines << QStringLiteral("  %1 %2 %3").arg(account.role, -16).arg(account.username, -12).arg(account.password);
    }
    lines << QStringLiteral("Access tokens last %1 s.").arg(m_options.accessTokenLifetimeSeconds);
    if (m_options.newOrderIntervalSeconds > 0)
        lines << QStringLiteral("A new \"PLACED\" order arrives every %1 s.").arg(m_options.newOrderIntervalSeconds);
    else
        lines << QStringLiteral("No new orders arrive on their own.");
    lines << QStringLiteral("Request log: GET %1/__demo/requests (DELETE clears it); POST %1/__demo/orders adds an order.")
                 .arg(base);
    return lines.join(QLatin1Char('\n'));
}

// ---- Dispatch ------------------------------------------------------------------------------

LoopbackHttpServer::Reply DemoBackend::handle(const Request &request)
{
    QStringList segments;
    for (const QByteArray &segment : request.path.split('/')) {
        if (!segment.isEmpty())
            segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
    }
    const QHash<QString, QString> query = parseQuery(request.query);
    if (segments.value(0) == u"__demo")
        return debugRoute(request, query);

    Reply reply;
    try {
        reply = segments.value(0) == u"files" ? storedFile(request, segments) : route(request, segments, query);
    } catch (const std::exception &e) {
        reply = message(500, QStringLiteral("The demo back end failed: %1").arg(QString::fromUtf8(e.what())));
    }
    record(request, reply.status);
    return reply;
}

void DemoBackend::addRoute(const char *method, std::initializer_list<const char *> pattern, Access access,
                           std::function<Reply(const Call &)> answer, std::function<bool(const QStringList &)> accepts)
{
    Route route;
    route.method = method;
    for (const char *part : pattern)
        route.pattern.append(QString::fromLatin1(part));
    route.access = access;
    route.accepts = std::move(accepts);
    route.answer = std::move(answer);
    m_routes.append(std::move(route));
}

LoopbackHttpServer::Reply DemoBackend::route(const Request &request, const QStringList &segments, const Query &query)
{
    const auto notFound = [&request] {
        return message(404, QStringLiteral("No endpoint %1 %2.").arg(QString::fromLatin1(request.method), QString::fromUtf8(request.path)));
    };
    if (segments.size() < 3 || segments[0] != u"api" || segments[1] != u"v1")
        return notFound();
    const QStringList path = segments.mid(2);
    const auto matches = [&path](const QStringList &pattern) {
        if (pattern.size() != path.size())
            return false;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (pattern[i] != u"*" && pattern[i] != path[i])
                return false;
        }
        return true;
    };

    // The endpoint is found first, so an unknown one is a 404 whoever asks.
    for (const Route &candidate : std::as_const(m_routes)) {
        if (candidate.method != request.method || !matches(candidate.pattern)
            || (candidate.accepts && !candidate.accepts(path)))
            continue;
        const StaffAccount *account = nullptr;
        if (candidate.access == Access::signedIn) {
            Reply refusal;
            const std::optional<Caller> caller = authenticate(request, &refusal);
            if (!caller)
                return refusal;
            account = caller->account;
        }
        return candidate.answer(Call{request, path, query, account});
    }
    return notFound();
}

void DemoBackend::record(const Request &request, int status)
{
    LogEntry entry;
    entry.sequence = ++m_logSequence;
    entry.receivedAt = QDateTime::currentDateTimeUtc();
    entry.request = request;
    entry.status = status;
    m_log.append(std::move(entry));
    while (m_log.size() > requestLogCapacity)
        m_log.removeFirst();
}
