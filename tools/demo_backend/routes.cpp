/*
 * Answers the HTTP requests of a demo back end that keeps its data in memory. The constructor
 * fills one route table, family by family, and gives the server a handler that leads into
 * handle(). From there a request goes to the debug routes, the stored files, the map page or
 * route(), which picks a pattern, authenticates the caller where needed and runs the route's
 * lambda. Many of the lambdas only forward the request and the caller's role to a family object
 * such as m_marketing or m_exports. Load the seed before listen(), because listen() rewrites
 * addresses in the orders already held, and call banner() after it, because the banner prints
 * ports.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QTimer>

#include <exception>

using namespace demo;

namespace {

// Counted in requests, not bytes, and each entry holds a copy of its request, so a higher value
// costs memory in proportion to the body sizes.
constexpr int requestLogCapacity = 10000;

} // namespace

// Only wires things up: no seed is read and no port opened here. The route lambdas in this file
// capture this and read the members when a request arrives, so data loaded after construction is
// what they answer with.
DemoBackend::DemoBackend(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_server(new LoopbackHttpServer(this)), m_signingKey(randomToken(32))
{
    // Every request enters through this one handler, so what handle() does around the routes, such
    // as catching exceptions and logging, applies to all families at once.
    m_server->setHandler([this](const Request &request) { return handle(request); });
    addAuthRoutes();
    addBranchRoutes();
    addOrderRoutes();
    addRiderRoutes();
    addDeliveryRoutes();
    addBusinessTypeRoutes();
    addBrandRoutes();
    addInventoryRoutes();
    addMarketingRoutes();
    addCatalogRoutes();
    addExportRoutes();
    addMarketplaceRoutes();
    addDashboardRoutes();
    addAnalyticsRoutes();
    addOfferRoutes();
    addMenuRoutes();
    addCartValueDiscountRoutes();
    addCustomerInsightRoutes();
    addWalkInRoutes();
    addBranchSettingsRoutes();
    addReviewRoutes();
    addOptionTemplateRoutes();
    addMenuItemWriteRoutes();
    addMapRoutes();
    addHomeSectionRoutes();
    addCampaignRoutes();
    addBillingRoutes();
    addAutomationRoutes();
    addBannerRoutes();
    addMetaMarketingRoutes();
    addRiderRouteRoutes();
}

DemoBackend::~DemoBackend() = default;

// ---- Business types ----------------------------------------------------------------------

void DemoBackend::addBusinessTypeRoutes()
{
    // One lambda serves all methods and depths, and the family object tells them apart by the
    // request and path it is given. call.account is dereferenced without a check, which holds only
    // because these routes are registered with Access::signedIn.
    const auto answer = [this](const Call &call) {
        return m_businessTypes.handle(call.request, call.path, call.query, call.account->role,
                                      textOf(m_tenant, "id"), m_brands, m_homeSections.sectionsPerBusinessType());
    };
    // A "*" stands for exactly one segment, so each depth needs its own pattern: five methods
    // times three depths make fifteen routes. A deeper address matches none of them and gets the
    // 404 of route().
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        addRoute(method, {"admin", "brand-type-tags"}, Access::signedIn, answer);
        addRoute(method, {"admin", "brand-type-tags", "*"}, Access::signedIn, answer);
        addRoute(method, {"admin", "brand-type-tags", "*", "*"}, Access::signedIn, answer);
    }
}

// ---- Marketplace home page and branch visibility -----------------------------------------

void DemoBackend::addHomeSectionRoutes()
{
    // The brands are passed on each call and not handed over once, so the family works with the
    // list as it stands when the request arrives.
    const auto answer = [this](const Call &call) {
        return m_homeSections.handle(call.request, call.path, call.query, call.account->role, textOf(m_tenant, "id"),
                                     m_brands);
    };
    // PATCH is not in this list, so a PATCH to a home section ends as a 404 in route() before the
    // caller is authenticated.
    for (const char *method : {"GET", "POST", "PUT", "DELETE"}) {
        addRoute(method, {"admin", "marketplace", "home-sections"}, Access::signedIn, answer);
        addRoute(method, {"admin", "marketplace", "home-sections", "*"}, Access::signedIn, answer);
        addRoute(method, {"admin", "marketplace", "home-sections", "*", "*"}, Access::signedIn, answer);
        addRoute(method, {"admin", "marketplace", "home-sections", "*", "*", "*"}, Access::signedIn, answer);
    }
    // The visibility lives in the tenant's capabilities, so a capability refresh shows a save.
    addRoute("GET", {"admin", "marketplace", "branch-visibility-settings"}, Access::signedIn, [this](const Call &call) {
        // The role is checked before anything is read, so another signed-in role gets a 403
        // whatever state the capabilities are in.
        if (call.account->role != u"TENANT_OWNER")
            return message(403, QStringLiteral("Only the tenant owner can change these settings."));
        // as_object() throws when the tenant has no capabilities object. The catch in handle()
        // then turns that into a 500 reply, so the tenant seed has to carry one, even if it is
        // empty.
        const bj::object &caps = m_tenant["capabilities"].as_object();
        bj::object out;
        // A capability that was never saved is answered with its default but not written back, so
        // reading leaves the tenant unchanged. An empty capabilities object gives ALL_BRANCHES
        // here and true for the flag below.
        out["radiusDisplayMode"] = caps.contains("marketplaceRadiusDisplayMode") ? caps.at("marketplaceRadiusDisplayMode")
                                                                                 : bj::value("ALL_BRANCHES");
        out["showTooFarBranches"] = caps.contains("marketplaceShowTooFarBranches") ? caps.at("marketplaceShowTooFarBranches")
                                                                                   : bj::value(true);
        return jsonReply(200, out);
    });
    addRoute("PUT", {"admin", "marketplace", "branch-visibility-settings"}, Access::signedIn, [this](const Call &call) {
        if (call.account->role != u"TENANT_OWNER")
            return message(403, QStringLiteral("Only the tenant owner can change these settings."));
        // A body that yields no object leaves mode empty and flag null, so the single check below
        // covers it together with missing or mistyped fields. flag points into body, which must
        // therefore outlive its uses.
        const std::optional<bj::object> body = bodyObject(call.request.body);
        const QString mode = body ? textOf(*body, "radiusDisplayMode") : QString();
        const bj::value *flag = body ? body->if_contains("showTooFarBranches") : nullptr;
        // Both fields are required and checked before the first write, so a refused request
        // changes neither setting. A flag sent as the string "true" is refused, since only a JSON
        // boolean passes.
        if ((mode != u"ALL_BRANCHES" && mode != u"DEFAULT_BRAND_ONLY") || !flag || !flag->is_bool())
            return message(400, QStringLiteral("Invalid marketplace visibility settings."));
        // Taken by reference, so the two assignments below change the tenant itself. The keys must
        // stay the same as those read by the GET route above, which would otherwise keep answering
        // with its defaults.
        bj::object &caps = m_tenant["capabilities"].as_object();
        caps["marketplaceRadiusDisplayMode"] = js(mode);
        caps["marketplaceShowTooFarBranches"] = flag->get_bool();
        bj::object out;
        out["radiusDisplayMode"] = js(mode);
        out["showTooFarBranches"] = flag->get_bool();
        // The time of saving goes into this answer only and is not stored, so the GET route has no
        // updatedAt to return.
        out["updatedAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
        return jsonReply(200, out);
    });
}

// ---- Customer engagement -----------------------------------------------------------------

void DemoBackend::addMarketingRoutes()
{
    addRoute("POST", {"admin", "notifications", "broadcast"}, Access::signedIn,
             [this](const Call &call) { return m_marketing.broadcast(call.request, call.account->role); });
    addRoute("GET", {"admin", "notifications", "broadcasts"}, Access::signedIn,
             [this](const Call &call) { return m_marketing.listBroadcasts(call.query, call.account->role); });
    // Indexes into call.path count from after "api/v1". For
    // /api/v1/admin/notifications/broadcasts/7 the path is admin, notifications, broadcasts, 7, so
    // the id is path[3]. The pattern has already fixed the length, which is why no bounds check is
    // needed.
    addRoute("GET", {"admin", "notifications", "broadcasts", "*"}, Access::signedIn,
             [this](const Call &call) { return m_marketing.broadcastById(call.path[3], call.account->role); });
    addRoute("GET", {"admin", "notifications", "presets"}, Access::signedIn,
             [this](const Call &call) { return m_marketing.presets(call.request, call.account->role); });
    addRoute("POST", {"admin", "notifications", "presets"}, Access::signedIn,
             [this](const Call &call) { return m_marketing.presets(call.request, call.account->role); });
    // The reading, replacing and deleting of one preset share a single call. The request is passed
    // along so that the family can tell the methods apart.
    for (const char *method : {"GET", "PUT", "DELETE"}) {
        addRoute(method, {"admin", "notifications", "presets", "*"}, Access::signedIn,
                 [this](const Call &call) { return m_marketing.preset(call.request, call.path[3], call.account->role); });
    }
    addRoute("GET", {"admin", "notifications", "presets", "*", "deliveries"}, Access::signedIn, [this](const Call &call) {
        return m_marketing.presetDeliveries(call.path[3], call.query, call.account->role);
    });
    addRoute("GET", {"admin", "notifications", "preset-deliveries", "*"}, Access::signedIn,
             [this](const Call &call) { return m_marketing.presetDelivery(call.path[3], call.account->role); });
    addRoute("POST", {"admin", "notifications", "presets", "*", "send"}, Access::signedIn,
             [this](const Call &call) { return m_marketing.sendPreset(call.request, call.path[3], call.account->role); });
    for (const char *method : {"GET", "PUT"}) {
        addRoute(method, {"admin", "branches", "*", "headline"}, Access::signedIn, [this](const Call &call) {
            const QString &branchId = call.path[2];
            // The branch must exist before a role counts. A tenant owner may then use any branch,
            // a branch manager only those listed in the account, and all other roles none. A
            // manager of branch b1 asking for b2 thus gets allowed = false. The result is passed
            // on instead of refused here, so the family decides what to answer.
            const bool allowed = branchById(branchId)
                && (call.account->role == u"TENANT_OWNER"
                    || (call.account->role == u"BRANCH_MANAGER" && call.account->branchIds.contains(branchId)));
            return m_marketing.headline(call.request, branchId, allowed);
        });
        addRoute(method, {"admin", "customer-app-settings", "whatsapp-button"}, Access::signedIn,
                 [this](const Call &call) { return m_marketing.whatsAppButton(call.request, call.account->role); });
    }
}

// ---- Catalog transfers -----------------------------------------------------------------------

// Transfers write the menu of menu.cpp; its reads and the brands' assignments are served there.
void DemoBackend::addCatalogRoutes()
{
    // The catalog gets pointers to the menu containers, not copies, so a transfer and the menu
    // routes work on the same data. These members must not be replaced by others while m_catalog
    // can still use them.
    m_catalog.useMenu({&m_menuCategories, &m_menuItems, &m_menuPictures, &m_menuDeletions});
    // The boolean tells the two kinds of job apart: false for a catalog transfer, true for a copy
    // of branch settings. The preview and execute routes of one kind must pass the same value, or
    // the preview would describe a different job.
    addRoute("POST", {"admin", "catalog", "transfers", "preview"}, Access::signedIn,
             [this](const Call &call) { return m_catalog.preview(call.request, false, call.account->role); });
    addRoute("POST", {"admin", "catalog", "branch-settings", "copy", "preview"}, Access::signedIn,
             [this](const Call &call) { return m_catalog.preview(call.request, true, call.account->role); });
    addRoute("POST", {"admin", "catalog", "transfers"}, Access::signedIn,
             [this](const Call &call) { return m_catalog.execute(call.request, false, call.account->role); });
    addRoute("POST", {"admin", "catalog", "branch-settings", "copy"}, Access::signedIn,
             [this](const Call &call) { return m_catalog.execute(call.request, true, call.account->role); });
    addRoute("GET", {"admin", "catalog", "transfers", "*"}, Access::signedIn,
             [this](const Call &call) { return m_catalog.transfer(call.path[3]); });
}

// ---- Data exports --------------------------------------------------------------------------

void DemoBackend::addExportRoutes()
{
    // The exports object does not know the orders or the menu. It asks for the files of a dataset
    // through this callback, which keeps the CSV layout in exportCsv().
    m_exports.setCsvSource([this](const QString &dataset) { return exportCsv(dataset); });
    addRoute("POST", {"admin", "exports"}, Access::signedIn,
             [this](const Call &call) { return m_exports.create(call.request, call.account->role, call.account->branchIds); });
    addRoute("GET", {"admin", "exports"}, Access::signedIn, [this](const Call &call) { return m_exports.history(call.query); });
    // This address also matches the "*" pattern registered next. route() prefers the literal
    // segment, so "usage" is not taken for a job id.
    addRoute("GET", {"admin", "exports", "usage"}, Access::signedIn, [this](const Call &) { return m_exports.usage(); });
    addRoute("GET", {"admin", "exports", "*"}, Access::signedIn, [this](const Call &call) { return m_exports.job(call.path[2]); });
    addRoute("POST", {"admin", "exports", "*", "cancel"}, Access::signedIn,
             [this](const Call &call) { return m_exports.cancel(call.path[2]); });
    addRoute("POST", {"admin", "exports", "*", "download-link"}, Access::signedIn,
             [this](const Call &call) { return m_exports.downloadLink(call.path[2]); });
}

// Returns pairs of file name and content. MENU comes from the catalog, while the order and
// customer files are built here in one pass over m_orders. A dataset that is neither MENU nor
// ORDERS gets the customer list, so a new dataset needs its own branch before the last return.
QList<QPair<QString, QByteArray>> DemoBackend::exportCsv(const QString &dataset) const
{
    if (dataset == u"MENU")
        return m_catalog.csvFiles();
    // Quotes a value only when it holds a comma, a quote or a line feed, and doubles the quotes
    // inside it: Tom "TJ", Jr becomes "Tom ""TJ"", Jr". Without this, such a value would shift the
    // columns after it.
    const auto field = [](QString text) {
        if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n'))
            text = u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        return text;
    };
    // The column names must keep the same order as the keys in the loop below, since nothing else
    // ties a value to its heading.
    QByteArray orders = "id,orderNumber,branchId,status,orderType,paymentMethod,customerName,customerPhone,createdAt\n";
    QByteArray lines = "orderId,name,quantity,unitPrice\n";
    QHash<QString, int> customerOrders;
    for (const bj::object &order : m_orders) {
        QStringList row;
        for (const char *key : {"id", "orderNumber", "branchId", "status", "orderType", "paymentMethod", "customerName",
                                "customerPhone", "createdAt"})
            row.append(field(textOf(order, key)));
        orders += row.join(u',').toUtf8() + '\n';
        customerOrders[textOf(order, "customerPhone")] += 1;
        // An order without an items array still has its row in orders.csv and simply adds nothing
        // to order_items.csv.
        if (const bj::value *items = order.if_contains("items"); items && items->is_array()) {
            for (const bj::value &item : items->get_array()) {
                if (!item.is_object())
                    continue;
                const bj::object &line = item.get_object();
                // The order id is repeated on every item row, because it is the only link from
                // order_items.csv back to orders.csv.
                lines += QStringList{field(textOf(order, "id")), field(textOf(line, "name")),
                                     field(textOf(line, "quantity")), field(textOf(line, "unitPrice"))}
                             .join(u',')
                             .toUtf8()
                    + '\n';
            }
        }
    }
    if (dataset == u"ORDERS")
        return {{QStringLiteral("orders.csv"), orders}, {QStringLiteral("order_items.csv"), lines}};
    QByteArray customers = "phone,orders\n";
    // QHash has no fixed iteration order, so the customer rows may come in a different order from
    // one run to the next. Customers are told apart by phone alone: three orders with one number
    // give one row with the count 3.
    for (auto it = customerOrders.constBegin(); it != customerOrders.constEnd(); ++it)
        customers += field(it.key()).toUtf8() + ',' + QByteArray::number(it.value()) + '\n';
    return {{QStringLiteral("customers.csv"), customers}};
}

// ---- Listening -----------------------------------------------------------------------------

bool DemoBackend::listen(quint16 port)
{
    // The server has to listen first, because the base address built below needs its port. When it
    // fails, nothing else is started or changed.
    if (!m_server->listen(port))
        return false;
    // A failed download port is reported but does not stop the back end, as the other routes work
    // without it.
    if (!m_exports.listenDownloads())
        say(QStringLiteral("Export downloads are off: the download port could not start."));
    // Stored files are served by this back end: their addresses name its port.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(this->port());
    for (bj::object &order : m_orders) {
        const QString proof = textOf(order, "paymentScreenshotUrl");
        if (proof.startsWith(QLatin1Char('/')))
            order["paymentScreenshotUrl"] = js(base + proof);
    }
    // An interval of zero or less turns incoming orders off. The check on the pointer keeps a
    // second call from starting a second timer, which would double the rate.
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

// Builds the text from the current state, so it belongs after both loadSeed() and a successful
// listen(): before them the accounts or the ports would not be the ones in use.
QString DemoBackend::banner() const
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port());
    QStringList lines;
    lines << QStringLiteral("Korvelin demo back end listening on %1 (loopback only; data lives in memory for this run)")
                 .arg(base);
    lines << QStringLiteral("Tenant: %1 (%2)").arg(textOf(m_tenant, "name"), textOf(m_tenant, "id"));
    lines << QStringLiteral("Demo accounts (demo data for this tool only):");
    // A negative field width pads on the right. The heading and the account rows below must use
    // the same widths of 16, 12 and 16, or the columns no longer line up.
    lines << QStringLiteral("  %1 %2 %3 %4")
                 .arg(QStringLiteral("role"), -16)
                 .arg(QStringLiteral("user name"), -12)
                 .arg(QStringLiteral("password"), -16)
                 .arg(QStringLiteral("user id (for brand assignments)"));
    for (const StaffAccount &account : m_staff) {
        lines << QStringLiteral("  %1 %2 %3 %4")
                     .arg(account.role, -16)
                     .arg(account.username, -12)
                     .arg(account.password, -16)
                     .arg(account.id);
    }
    lines << QStringLiteral("Access tokens last %1 s.").arg(m_options.accessTokenLifetimeSeconds);
    if (m_options.newOrderIntervalSeconds > 0)
        lines << QStringLiteral("A new \"PLACED\" order arrives every %1 s.").arg(m_options.newOrderIntervalSeconds);
    else
        lines << QStringLiteral("No new orders arrive on their own.");
    lines << QStringLiteral("Request log: GET %1/__demo/requests (DELETE clears it); POST %1/__demo/orders adds an order.")
                 .arg(base);
    lines << QStringLiteral("Stock writes on the wire: POST %1/__demo/inventory?network=drop|stall|up.").arg(base);
    lines << QStringLiteral("Export downloads: https://127.0.0.1:%1 (demo certificate, tls/README.md).")
                 .arg(m_exports.downloadPort());
    lines << QStringLiteral("Catalog transfers: POST %1/__demo/catalog/drop-next-answer applies the next transfer and "
                            "cuts its answer off, to try the console's recovery.")
                 .arg(base);
    if (!m_bannerSampleDir.isEmpty())
        lines << QStringLiteral("Sample banner PNGs (mobile 1536×1024 and 1300×450, web 1400×500): %1").arg(m_bannerSampleDir);
    return lines.join(QLatin1Char('\n'));
}

// ---- Dispatch ------------------------------------------------------------------------------

LoopbackHttpServer::Reply DemoBackend::handle(const Request &request)
{
    // The path is split before it is decoded, so an encoded slash stays inside its segment:
    // "a%2Fb" is one segment, "a/b". Empty segments are dropped, which makes leading, trailing and
    // doubled slashes irrelevant.
    QStringList segments;
    for (const QByteArray &segment : request.path.split('/')) {
        if (!segment.isEmpty())
            segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
    }
    const QHash<QString, QString> query = parseQuery(request.query);
    // Debug requests return before record(), so reading or clearing the log leaves no entry in it.
    // They also run outside the try block below. value(0) gives an empty string for the path "/",
    // where segments[0] would be out of range.
    if (segments.value(0) == u"__demo")
        return debugRoute(request, query);

    Reply reply;
    // An exception from an answer becomes a 500 reply with its text, so one failing route does not
    // end the process and the request is still logged.
    try {
        // Files and the map page live outside "api/v1" and bypass the route table, so route() does
        // no authentication for them. A map request that is not a GET falls through to route() and
        // ends there as a 404.
        if (segments.value(0) == u"files")
            reply = storedFile(request, segments);
        else if (segments.value(0) == u"map" && request.method == "GET")
            reply = mapPage(segments);
        else
            reply = route(request, segments, query);
    } catch (const std::exception &e) {
        reply = message(500, QStringLiteral("The demo back end failed: %1").arg(QString::fromUtf8(e.what())));
    }
    // Logged after the answer, because the entry needs the final status. Refusals, unknown
    // endpoints and caught failures are therefore in the log too.
    record(request, reply.status);
    return reply;
}

// Adds one route to the table. The pattern is given without "api/v1", with "*" for any single
// segment. accepts is an optional further test of the path; a route without it takes whatever its
// pattern matches.
void DemoBackend::addRoute(const char *method, std::initializer_list<const char *> pattern, Access access,
                           std::function<Reply(const Call &)> answer, std::function<bool(const QStringList &)> accepts)
{
    Route route;
    route.method = method;
    for (const char *part : pattern)
        route.pattern.append(QString::fromLatin1(part));
    // Two families answering one endpoint would leave one of them dead without a word.
    for (const Route &existing : std::as_const(m_routes)) {
        // The comparison leaves accepts out, so two routes with the same method and pattern abort
        // the program even if their tests would never take the same path. This runs during
        // construction, so a clash shows at the first start.
        if (existing.method == route.method && existing.pattern == route.pattern)
            qFatal("Two demo routes for %s /api/v1/%s", method, qPrintable(route.pattern.join(u'/')));
    }
    route.access = access;
    route.accepts = std::move(accepts);
    route.answer = std::move(answer);
    m_routes.append(std::move(route));
}

// Works in three steps: match the path against the table, authenticate if the chosen route asks
// for it, then call its answer. Exceptions pass through to handle().
LoopbackHttpServer::Reply DemoBackend::route(const Request &request, const QStringList &segments, const Query &query)
{
    const auto notFound = [&request] {
        return message(404, QStringLiteral("No endpoint %1 %2.").arg(QString::fromLatin1(request.method), QString::fromUtf8(request.path)));
    };
    // At least one segment must follow "api/v1". This check also has to come first because it
    // guards the two index accesses behind it.
    if (segments.size() < 3 || segments[0] != u"api" || segments[1] != u"v1")
        return notFound();
    const QStringList path = segments.mid(2);
    // Compares segment by segment after the lengths agree, so "*" never stands for zero or several
    // segments. The comparison is case-sensitive.
    const auto matches = [&path](const QStringList &pattern) {
        if (pattern.size() != path.size())
            return false;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (pattern[i] != u"*" && pattern[i] != path[i])
                return false;
        }
        return true;
    };

    // The most specific pattern answers: at the first segment where two matching patterns
    // differ, a literal beats "*", so "menu/items/sync" wins over "menu/items/*" whichever
    // family registered first.
    const auto moreSpecific = [](const QStringList &a, const QStringList &b) {
        for (qsizetype i = 0; i < a.size(); ++i) {
            const bool aWild = a[i] == u"*";
            if (aWild != (b[i] == u"*"))
                return !aWild;
        }
        return false;
    };
    const Route *chosen = nullptr;
    // All routes are looked at, since a better match may come later in the list. A route whose
    // accepts refuses the path is skipped, which leaves the request to a less specific pattern if
    // one matches.
    for (const Route &candidate : std::as_const(m_routes)) {
        if (candidate.method != request.method || !matches(candidate.pattern)
            || (candidate.accepts && !candidate.accepts(path)))
            continue;
        if (!chosen || moreSpecific(candidate.pattern, chosen->pattern))
            chosen = &candidate;
    }
    // The endpoint is found first, so an unknown one is a 404 whoever asks.
    if (!chosen)
        return notFound();
    // Stays null for a route that is open without signing in, so the answer of such a route must
    // not dereference call.account.
    const StaffAccount *account = nullptr;
    if (chosen->access == Access::signedIn) {
        Reply refusal;
        // When no caller is found, authenticate() has put the reply to send into refusal, and the
        // route's answer is not run.
        const std::optional<Caller> caller = authenticate(request, &refusal);
        if (!caller)
            return refusal;
        account = caller->account;
    }
    return chosen->answer(Call{request, path, query, account});
}

// Keeps a copy of the request with its status and time of receipt. The time is taken here, after
// the answer was made, so it includes the time spent answering.
void DemoBackend::record(const Request &request, int status)
{
    LogEntry entry;
    // The number keeps rising when old entries are dropped, so a reader can tell from a gap that
    // entries are gone.
    entry.sequence = ++m_logSequence;
    entry.receivedAt = QDateTime::currentDateTimeUtc();
    entry.request = request;
    // Account writes carry passwords: the log keeps the body with each one masked.
    if (request.path.contains("/users")) {
        if (std::optional<bj::object> body = bodyObject(request.body)) {
            // Replaces a password only where one was sent, so the log still shows whether the
            // request carried one. It is applied to the top level and to a nested "user" object.
            const auto mask = [](bj::object &object) {
                if (object.contains("password"))
                    object["password"] = "••••••";
            };
            mask(*body);
            if (bj::value *user = body->if_contains("user"); user && user->is_object())
                mask(user->get_object());
            // The masked body is written out again from the parsed object, so its spacing can
            // differ from what the client sent. Only the log's copy changes; the request itself
            // was already answered.
            entry.request.body = QByteArray::fromStdString(bj::serialize(*body));
        }
    }
    entry.status = status;
    m_log.append(std::move(entry));
    // Drops from the front, where the oldest entries are: with 10000 held, the next request pushes
    // out the first.
    while (m_log.size() > requestLogCapacity)
        m_log.removeFirst();
}
