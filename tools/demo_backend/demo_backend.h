#pragma once

#include "business_types.h"
#include "home_sections.h"
#include "inventory.h"
#include "catalog.h"
#include "exports.h"
#include "marketing.h"
#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <initializer_list>
#include <optional>

class QTimer;

// The demo back end: the endpoints the console's screens call, answered from a seed data set
// held in memory for the run. Sign-ins issue access tokens that expire and refresh tokens that
// rotate; status actions follow the order stages and stick; a timer adds a new "PLACED" order
// now and then; riders can be given ready delivery orders, and each assignment follows its
// order to dispatch and delivery; every request is kept in a log that GET /__demo/requests returns.
// Each endpoint family lives in its own source file with its routes (see addRoute), each area of
// the seed in its own file under seed/.
class DemoBackend : public QObject
{
    Q_OBJECT
public:
    struct Options {
        // Folder with the seed files; empty: the set built into the program.
        QString seedDirectory;
        int accessTokenLifetimeSeconds = 900;
        // 0: no new orders arrive.
        int newOrderIntervalSeconds = 60;
        // Extra generated menu items (in 40 categories of the first brand); 0: the seed only.
        int menuItems = 0;
        // Tile address template ("{z}/{x}/{y}") of the demo map page; empty: no background.
        QString mapTilesUrl;
    };

    struct StaffAccount {
        QString id;
        QString username;
        QString email;
        QString fullName;
        QString phone;
        QString role;
        QString password;
        QString brandId;
        QStringList branchIds; // empty for the owner, who sees every branch
        bool active = true;    // a deleted account keeps its history but cannot sign in
    };

    explicit DemoBackend(Options options, QObject *parent = nullptr);
    ~DemoBackend() override;

    // Reads the seed; false with the reason in `error` when a file is missing or malformed.
    bool loadSeed(QString *error);
    bool listen(quint16 port);
    quint16 port() const;
    // The start-up text: address, tenant, demo accounts and the debug endpoints.
    QString banner() const;

    // The answer to one request; every request but the debug ones goes into the log.
    LoopbackHttpServer::Reply handle(const LoopbackHttpServer::RecordedRequest &request);
    // Adds one "PLACED" order to the next branch of the seed's cycle; returns its id.
    QString addIncomingOrder();

private:
    struct Session {
        QString userId;
        QString refreshToken;
        QDateTime refreshExpiresAt;
    };
    struct AccessGrant {
        QString sessionId;
        QDateTime expiresAt;
    };
    struct ResetCode {
        QString code;
        QDateTime expiresAt;
    };
    struct LogEntry {
        qint64 sequence = 0;
        QDateTime receivedAt;
        LoopbackHttpServer::RecordedRequest request;
        int status = 0;
    };
    struct Caller {
        const StaffAccount *account = nullptr;
    };
    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::RecordedRequest;
    using Query = QHash<QString, QString>;

    // One request as a route sees it.
    struct Call {
        const Request &request;
        const QStringList &path; // the segments after "/api/v1/", decoded
        const Query &query;
        const StaffAccount *account; // the signed-in caller; null on routes open to everyone
    };
    enum class Access { open,
                        signedIn };
    struct Route {
        QByteArray method;
        QStringList pattern; // "*" matches any one segment
        Access access = Access::signedIn;
        std::function<bool(const QStringList &path)> accepts; // a further condition, when set
        std::function<Reply(const Call &call)> answer;
    };

    // routes.cpp: the route table and the way of one request through it.
    void addRoute(const char *method, std::initializer_list<const char *> pattern, Access access,
                  std::function<Reply(const Call &)> answer, std::function<bool(const QStringList &)> accepts = {});
    Reply route(const Request &request, const QStringList &segments, const Query &query);
    void record(const Request &request, int status);
    // Each endpoint family adds its routes beside its handlers; of the patterns that match a
    // request the most specific answers (a literal segment beats "*"), and no two routes share
    // a method and pattern.
    void addAuthRoutes();
    void addBranchRoutes();
    void addOrderRoutes();
    void addRiderRoutes();
    void addDeliveryRoutes();
    void addBusinessTypeRoutes();
    void addBrandRoutes();
    void addInventoryRoutes(); // inventory.cpp
    void addMarketingRoutes();
    void addCatalogRoutes();
    void addExportRoutes();
    // The CSV files of the demo order and customer exports.
    QList<QPair<QString, QByteArray>> exportCsv(const QString &dataset) const;
    void addMarketplaceRoutes();
    void addDashboardRoutes();
    void addOfferRoutes();
    void addMenuRoutes();
    void addCartValueDiscountRoutes(); // cart_value_discount.cpp
    void addCustomerInsightRoutes();   // customer_insights.cpp
    void addWalkInRoutes();            // walk_in.cpp
    void addBranchSettingsRoutes();    // branch_settings.cpp
    void addReviewRoutes();            // reviews.cpp
    void addOptionTemplateRoutes();    // option_templates.cpp
    void addMenuItemWriteRoutes();     // menu_item_writes.cpp
    void addMapRoutes();               // maps.cpp
    void addRiderRouteRoutes();        // rider_routes.cpp
    // A rider's recorded trail rows (activity false) or activity entries of today and yesterday.
    QList<boost::json::object> riderDemoDays(const boost::json::object &rider, bool activity) const;
    Reply riderRouteTrail(const StaffAccount &account, const QString &riderId, const Query &query);
    Reply riderActivity(const StaffAccount &account, const QString &riderId, const Query &query);
    // One rider's figures, shifts and finished orders for a day or a named range.
    Reply riderDayStats(const StaffAccount &account, const QString &riderId, const Query &query);
    Reply createMapSession(const Request &request);
    // GET /map/<session id>: the demo's map page while the session lasts.
    Reply mapPage(const QStringList &segments) const;
    QHash<QString, QDateTime> m_mapSessions; // session id → expiry (UTC)
    // routes.cpp: homepage sections (home_sections.cpp) and the branch visibility settings.
    void addHomeSectionRoutes();
    void addCampaignRoutes();   // campaigns.cpp
    void addBillingRoutes();    // billing.cpp
    void addAutomationRoutes(); // automation.cpp

    // walk_in.cpp: counter orders made by staff, de-duplicated by their client reference.
    enum class WalkInNetwork { up,
                               drop,
                               stall };
    Reply createWalkInOrder(const StaffAccount &account, const boost::json::object &body, bool replay);
    Reply walkInCreate(const StaffAccount &account, const Request &request);
    Reply walkInSync(const StaffAccount &account, const Request &request);
    Reply walkInUpdate(const StaffAccount &account, const QString &orderId, const Request &request);
    // The seed of a counter order: its lines priced from the menu.
    boost::json::object walkInSeed(const boost::json::object &body, const QString &id, const QString &number, const QString &status) const;
    Reply walkInWire(const std::function<Reply()> &write) const;
    Reply walkInHistory(const StaffAccount &account, const Query &query);
    // Earlier counter orders of every type in each branch, made on the first walk-in request
    // (the live board's listings stay as seeded until then).
    void ensureWalkInSeed();
    bool m_walkInSeeded = false;
    WalkInNetwork m_walkInNetwork = WalkInNetwork::up;
    QHash<QString, QString> m_walkInReferences; // sourceOrderRef → order id

    // seed.cpp: one reader per seed file, in the order the files depend on each other.
    bool readTenantSeed(const boost::json::value &seed, QString *error);
    bool readBrandSeed(const boost::json::value &seed, QString *error);
    bool readBranchSeed(const boost::json::value &seed, QString *error);
    bool readRiderSeed(const boost::json::value &seed, QString *error);
    bool readStaffSeed(const boost::json::value &seed, QString *error);
    bool readOrderSeed(const boost::json::value &seed, QString *error);
    bool readNewOrderSeed(const boost::json::value &seed, QString *error);
    bool readMarketplaceSeed(const boost::json::value &seed, QString *error);
    bool readDashboardSeed(const boost::json::value &seed, QString *error);
    bool readOfferSeed(const boost::json::value &seed, QString *error);

    // dashboard.cpp: the home dashboard's figures, computed from past sales and the orders
    // delivered or cancelled during the run.
    struct SaleLine {
        QString title;
        QString category;
        qint64 quantity = 0;
        qint64 unitPriceMinor = 0;
    };
    struct Sale {
        QString branchId;
        QString orderType;
        QString source; // "ONLINE" or "WALK_IN"
        QDateTime at;   // delivered (or cancelled) at, UTC
        bool cancelled = false;
        int rating = 0; // 0: not rated
        qint64 totalMinor = 0;
        QList<SaleLine> lines;
    };
    QList<Sale> dashboardSales(const QString &branchId, const QString &orderView) const;
    Reply dashboardSummary(const StaffAccount &account, const Query &query) const;
    Reply revenueHeatmap(const StaffAccount &account, const Query &query) const;
    Reply salesByCategory(const StaffAccount &account, const Query &query) const;
    Reply topSellers(const StaffAccount &account, const Query &query) const;

    // analytics.cpp: the advanced analytics answers, computed from the same sales.
    void addAnalyticsRoutes();
    Reply advancedAnalytics(const StaffAccount &account, const Query &query, const QString &endpoint) const;

    // offers.cpp: promotional offers, kept for the run; "isEffectiveNow" worked out per request.
    boost::json::object *offerById(const QString &id);
    Reply offerMetadata(const StaffAccount &account) const;
    Reply listOffers(const StaffAccount &account, const Query &query) const;
    Reply offerAnswer(const StaffAccount &account, const QString &id);
    Reply offerUsage(const StaffAccount &account, const QString &id);
    Reply switchOffer(const StaffAccount &account, const QString &id, bool active);
    Reply deleteOffer(const StaffAccount &account, const QString &id);
    Reply saveOffer(const StaffAccount &account, const QString &id, const Request &request);
    bool readMenuSeed(const boost::json::value &seed, QString *error);
    bool readDeliverySeed(const boost::json::value &seed, QString *error);
    // One order of a seed file, with its rider's assignment events when it is on its way or done.
    void addSeedOrder(const boost::json::object &entry, const QDateTime &now);
    void sortOrdersNewestFirst();
    bool readCartValueDiscountSeed(const boost::json::value &seed, QString *error);
    bool readCustomerInsightSeed(const boost::json::value &seed, QString *error);
    bool readReviewSeed(const boost::json::value &seed, QString *error);
    bool readOptionTemplateSeed(const boost::json::value &seed, QString *error);

    // campaigns.cpp: top-customer reward campaigns over a generated customer base; every code
    // is also a promotional offer of the campaign.
    struct CampaignCustomerOrder {
        QDateTime at;
        QString branchId;
        qint64 totalMinor = 0;
    };
    struct CampaignCustomer {
        QString fullName;
        QString phone;
        QString email;
        QList<CampaignCustomerOrder> orders; // delivered checkouts
    };
    bool readCampaignSeed(const boost::json::value &seed, QString *error);
    // The ranked customers of a selection, best first, each with rank, counts and spend.
    QList<boost::json::object> rankCampaignCustomers(const boost::json::object &selection, qsizetype *eligible) const;
    // Makes the campaign's codes (as offers) and recipient rows from ranked customers.
    void issueCampaignCodes(boost::json::object &campaign, const QList<boost::json::object> &ranked, int redeemedEvery);
    boost::json::object campaignReply(const QString &campaignId) const;
    Reply campaignPreview(const Request &request);
    Reply campaignGenerate(const Request &request);
    Reply campaignSetActive(const QString &campaignId, const Request &request);
    bool readBillingSeed(const boost::json::value &seed, QString *error);
    bool readAutomationSeed(const boost::json::value &seed, QString *error);
    bool readBannerSeed(const boost::json::value &seed, QString *error); // banners.cpp
    void addBannerRoutes();
    void addMetaMarketingRoutes(); // meta_marketing.cpp
    Reply bannerList(const Call &call);
    Reply bannerWrite(const Call &call, const QString &branchId, const QString &bannerId);
    Reply bannerRemove(const Call &call, const QString &branchId, const QString &bannerId);
    Reply bannerOrder(const Call &call, const QString &branchId);
    boost::json::object bannerReply(const boost::json::object &banner) const;
    // A branch's automatic progression as the API answers it.
    boost::json::object autoStageRecord(const QString &branchId) const;
    // A reviewed order that no listing shows any more (orders beyond the seeded days).
    const boost::json::object *reviewedOrderById(const QString &id) const;
    // The order's customer history as computed now, from the orders with the same phone.
    boost::json::object customerInsightsOf(const boost::json::object &order, const QDateTime &evaluatedAt) const;
    Reply customerInsightsBatch(const StaffAccount &account, const Request &request);
    Reply customerInsightsOfOrder(const StaffAccount &account, const QString &orderId);
    // The fuller analysis of an order's customer: platform total, community reports, cancellations.
    Reply customerAnalysisOfOrder(const StaffAccount &account, const QString &orderId);
    Reply customerAnalysisOfMarketplaceOrder(const StaffAccount &account, const QString &marketplaceOrderId);
    boost::json::object customerAnalysisOf(const boost::json::object &order) const;
    // Private flags belong to the customer (the order's phone), so they show on all of its orders.
    Reply upsertCustomerFlag(const StaffAccount &account, const QString &orderId, const Request &request);
    Reply deleteCustomerFlag(const StaffAccount &account, const QString &orderId, const QString &flagId);

    // files.cpp: stored files (payment proofs) under "/files/", fetched without credentials.
    Reply storedFile(const Request &request, const QStringList &segments) const;

    // demo_tools.cpp: the /__demo endpoints that tests and the person trying the demo use.
    Reply debugRoute(const Request &request, const Query &query);

    // auth.cpp: sign-in, tokens and password reset.
    Reply login(const Request &request);
    Reply refresh(const Request &request);
    Reply logout(const Request &request);
    Reply passwordResetRequest(const Request &request);
    Reply passwordResetConfirm(const Request &request);
    // The signed-in caller, or the 401/403 answer in `refusal`.
    std::optional<Caller> authenticate(const Request &request, Reply *refusal);
    boost::json::object issueTokens(const QString &sessionId, const StaffAccount &account);
    boost::json::object userJson(const StaffAccount &account) const;
    const StaffAccount *accountById(const QString &id) const;

    // branches.cpp: tenant, brands, branches and their settings; the caller's scope.
    bool canSeeBranch(const StaffAccount &account, const QString &branchId) const;
    boost::json::array visibleBranches(const StaffAccount &account, const QString &brandFilter) const;
    const boost::json::object *branchById(const QString &id) const;
    Reply tenantCapabilities() const;
    Reply onboardingUsage(const Query &query) const;
    Reply listBranches(const StaffAccount &account, const Query &query) const;
    Reply myBranches(const StaffAccount &account, const Query &query) const;
    Reply listBrands(const Query &query) const;
    Reply businessProfile() const;
    Reply createBranch(const StaffAccount &account, const Request &request);
    Reply updateBranch(const StaffAccount &account, const QString &branchId, const Request &request);
    Reply replaceProfileLinks(const StaffAccount &account, const Request &request);
    Reply replaceBrandLinks(const StaffAccount &account, const QString &brandId, const Request &request);
    // Copies the writable members of a branch body onto `branch`; the problem text when invalid.
    QString applyBranchBody(boost::json::object &branch, const boost::json::object &body) const;
    Reply deliverySettings(const StaffAccount &account, const QString &branchId) const;
    Reply openingSlots(const StaffAccount &account, const QString &branchId) const;

    // brands.cpp: brand writes, the default brand, assignments and brand staff accounts.
    boost::json::object *brandById(const QString &id);
    qint64 capabilityLimit(const char *key, qint64 fallback) const;
    qint64 activeBrandCount() const;
    boost::json::object accountJson(const StaffAccount &account) const;
    bool roomFor(const QString &role, const QString &brandId, const QString &exceptUserId) const;
    Reply writeBrand(const StaffAccount &account, const QString &brandId, const Request &request);
    Reply readBrand(const StaffAccount &account, const QString &brandId);
    Reply writePreparationTime(const StaffAccount &account, const QString &brandId, const Request &request);
    Reply setDefaultBrand(const StaffAccount &account, const Request &request);
    Reply brandAssignments(const StaffAccount &account, const QString &brandId);
    Reply assignBrandUsers(const StaffAccount &account, const QString &brandId, const QString &kind,
                           const Request &request);
    Reply unassignBrandUser(const StaffAccount &account, const QString &brandId, const QString &userId);
    Reply branchAssignments(const StaffAccount &account, const QString &branchId);
    Reply unassignBranchUser(const StaffAccount &account, const QString &branchId, const QString &userId);
    Reply brandUsers(const StaffAccount &account, const QString &brandId);
    Reply saveBrandUser(const StaffAccount &account, const QString &brandId, const QString &userId,
                        const Request &request);
    Reply deleteBrandUser(const StaffAccount &account, const QString &brandId, const QString &userId);
    // The stored logo "<brand id>.png"; empty when none was uploaded.
    QByteArray brandLogo(const QString &name) const;

    // riders.cpp: riders and delivery assignments.
    Reply listRiders(const StaffAccount &account, const Query &query) const;
    Reply riderDetails(const StaffAccount &account, const QString &riderId) const;
    Reply createRider(const StaffAccount &account, const Request &request);
    Reply updateRider(const StaffAccount &account, const QString &riderId, const Request &request);
    Reply deactivateRider(const StaffAccount &account, const QString &riderId);
    Reply assignRiderBranches(const StaffAccount &account, const QString &riderId, const Request &request);
    bool riderUsernameTaken(const QString &username, const QString &exceptId) const;
    Reply eligibleRiders(const StaffAccount &account, const Query &query);
    Reply assignDeliveries(const StaffAccount &account, const Request &request);
    Reply assignmentHistory(const StaffAccount &account, const QString &orderId);
    Reply reassignOrder(const StaffAccount &account, const QString &orderId, const Request &request);
    Reply unassignOrder(const StaffAccount &account, const QString &orderId, const Request &request);
    // Why the rider cannot take the order (404/409), or nothing when he can.
    std::optional<Reply> riderRefusal(const StaffAccount &account, const QString &riderId, const boost::json::object &order);
    const boost::json::object *riderById(const QString &id) const;
    bool canSeeRider(const StaffAccount &account, const boost::json::object &rider) const;
    boost::json::object riderJson(const boost::json::object &rider) const;
    // The order's newest history entry while its rider still holds it, else null.
    const boost::json::object *currentAssignment(const QString &orderId) const;
    // The event type is the new status unless given; a reason, when given, goes with it.
    void addAssignmentEvent(const QString &orderId, const boost::json::object &assignment, const QString &newStatus,
                            const QString &actorRole, const QDateTime &at, const QString &reason = {},
                            const QString &eventType = {});

    // menu.cpp: menu items, their delta sync and pictures, categories.
    Reply menuSync(const Query &query);
    Reply menuItemPage(const Query &query);
    Reply menuCategoryList(const Query &query);
    Reply menuSubcategoryList(const QString &categoryId, const Query &query);
    Reply menuFeaturedContent(const Query &query);
    Reply menuSetFeaturedContent(const StaffAccount &account, const Request &request);
    Reply menuBulkMove(const StaffAccount &account, const Request &request);
    Reply menuItemFlag(const StaffAccount &account, const QString &itemId, const Request &request, const char *key);
    Reply menuItemOrder(const StaffAccount &account, const QString &categoryId, const Request &request);
    void menuGenerateItems(int count);
    Reply menuCategoryDiscount(const StaffAccount &account, const QString &categoryId, const Request &request);
    // Category and subcategory writes (the category manager).
    Reply menuCategoryWrite(const StaffAccount &account, const QString &categoryId, const Request &request);
    Reply menuCategoryFeatured(const StaffAccount &account, const QString &categoryId, const Request &request);
    Reply menuCategoryOrder(const StaffAccount &account, const Request &request);
    Reply menuCategoryDelete(const StaffAccount &account, const QString &categoryId);
    Reply menuSubcategoryWrite(const StaffAccount &account, const QString &categoryId, const QString &subcategoryId,
                               const Request &request);
    Reply menuSubcategoryDelete(const StaffAccount &account, const QString &categoryId, const QString &subcategoryId);
    boost::json::object *menuCategoryById(const QString &categoryId);
    // The category and its items count as changed now, so the next delta carries them.
    void menuTouchCategory(boost::json::object &category);
    // The brand of "brandId", else of the branch "branchId"; empty for the whole tenant.
    QString menuBrandOf(const Query &query) const;
    // The item as the console sees it; with a branch, that branch's own settings over the brand's.
    // `full`: with the option data that lists leave out.
    boost::json::object menuItemJson(const boost::json::object &item, const QString &branchId = {},
                                     bool full = false) const;
    Reply menuItemDetail(const QString &itemId, const Query &query);

    // option_templates.cpp: add-on group and variation templates, resolved into linked items.
    Reply optionTemplateOptions(const QList<boost::json::object> &list, const QString &id, const QString &missing) const;
    boost::json::object optionTemplateOption(const Request &request, const boost::json::object &body, bool addon,
                                             boost::json::object option, qint64 position);
    Reply optionTemplateWrite(const Call &call, bool addon, const QString &id);
    Reply optionTemplateDelete(const Call &call, bool addon, const QString &id);
    Reply optionTemplateAddOptions(const Call &call, bool addon, const QString &id);
    Reply optionTemplateOptionWrite(const Call &call, bool addon, const QString &optionId);
    Reply optionTemplateOptionDelete(const Call &call, bool addon, const QString &optionId);
    // Copies the templates' values into the groups that name them; `touch` raises the update
    // time of every linked item.
    void optionTemplateResolveItems(bool touch);
    // The item editor's fields of one item answer: the discount's source and percents.
    void optionTemplateItemView(boost::json::object &shown, const QString &branchId) const;
    boost::json::value optionTemplateShown(boost::json::value value) const;

    // menu_item_writes.cpp: the item editor's create, update, branch override and delete.
    Reply menuItemWrite(const Call &call, const QString &itemId);
    Reply menuItemOverride(const Call &call, const QString &branchId, const QString &itemId);
    Reply menuItemRemove(const Call &call, const QString &itemId);
    void menuItemStoreOptionPictures(const Request &request, boost::json::value &groups, const char *optionsKey);
    void menuItemApplyOverride(boost::json::object &shown, const QString &branchId) const;
    // deliveries.cpp: the delivery queue views, rider statistics, cash collected by riders and
    // the live map, all derived from the orders and their assignment events.
    Reply deliveryQueue(const StaffAccount &account, const Query &query) const;
    Reply riderStatsList(const StaffAccount &account, const Query &query) const;
    Reply cashCollections(const StaffAccount &account, const Query &query) const;
    Reply liveRiderMap(const StaffAccount &account, const Query &query) const;
    // Records cash a rider handed in, allocated to the listed orders from the first to the last.
    Reply settleCash(const StaffAccount &account, const QString &riderId, const Request &request);
    // Cash paid so far per order, from every settlement.
    QHash<QString, qint64> settledCashByOrder() const;
    // The orders a rider delivered for cash at a branch and still owes money on, oldest first.
    QList<const boost::json::object *> pendingCashOrders(const QString &riderId, const QString &branchId) const;
    // The branch filter of a delivery read: empty for all the caller may see; the refusal when
    // the caller may not see that branch.
    std::optional<QString> deliveryBranchFilter(const StaffAccount &account, const Query &query, Reply *refusal) const;
    // The order's newest assignment event, whatever its status; null when it never had a rider.
    const boost::json::object *lastAssignment(const QString &orderId) const;
    boost::json::object queueRow(const boost::json::object &order) const;

    // orders.cpp: the order listing, details, status actions and new orders.
    Reply listOrders(const StaffAccount &account, const Query &query);
    Reply orderDetails(const StaffAccount &account, const QString &orderId);
    Reply changeOrderStatus(const StaffAccount &account, const QString &orderId, const Request &request);
    Reply cancelFromHistory(const StaffAccount &account, const QString &orderId, const Request &request);
    Reply applyAction(const StaffAccount &account, boost::json::object &order, const QString &action,
                      const QString &cancelReason);
    boost::json::object *orderById(const QString &id);
    boost::json::object buildOrder(const boost::json::object &seed, const QDateTime &createdAt);

    // marketplace.cpp: marketplace orders, put together from their branch orders as they are
    // now; acceptance on the brands' behalf, whole-order steps and the one rider of an order.
    const boost::json::object *marketplaceSeed(const QString &orderId) const;
    // The branch orders of a marketplace order, every one of them.
    QList<boost::json::object *> marketplaceParts(const boost::json::object &seed);
    // The order as this account sees it; none when it sees no part of it.
    std::optional<boost::json::object> marketplaceView(const StaffAccount &account, const boost::json::object &seed) const;
    Reply marketplaceOrder(const StaffAccount &account, const QString &orderId) const;
    Reply marketplaceOrderList(const StaffAccount &account, const Query &query) const;
    // The order seen whole, or the refusal in `refusal`.
    const boost::json::object *wholeMarketplaceOrder(const StaffAccount &account, const QString &orderId, Reply *refusal) const;
    Reply acceptMarketplaceBrands(const StaffAccount &account, const QString &orderId, const Request &request);
    Reply moveMarketplaceOrder(const StaffAccount &account, const QString &orderId, const Request &request);
    boost::json::object marketplaceAssignmentJson(const boost::json::object &seed, const boost::json::object &assignment) const;
    Reply marketplaceAssignment(const StaffAccount &account, const QString &orderId) const;
    Reply assignMarketplaceRider(const StaffAccount &account, const QString &orderId, const Request &request);
    Reply unassignMarketplaceRider(const StaffAccount &account, const QString &orderId, const Request &request);
    Reply marketplaceEligibleRiders(const StaffAccount &account, const QString &orderId) const;

    Options m_options;
    LoopbackHttpServer *m_server;
    QTimer *m_newOrderTimer = nullptr;
    QByteArray m_signingKey;
    QTimeZone m_timeZone;

    boost::json::object m_tenant;
    QList<boost::json::object> m_brands;
    DemoBusinessTypes m_businessTypes;
    DemoHomeSections m_homeSections;
    DemoInventory m_inventory;
    DemoMarketing m_marketing;
    DemoCatalog m_catalog;
    DemoExports m_exports;
    QList<boost::json::object> m_branches;
    boost::json::object m_cartDiscountDefault;                   // the tenant's rule
    QHash<QString, boost::json::object> m_cartDiscountOverrides; // branch id → its own rule
    QList<boost::json::object> m_paymentSettings;                // billing.cpp, in stored order
    QList<boost::json::object> m_orderCharges;                   // billing.cpp, in stored order
    struct AutoStage {
        bool enabled = false;
        qint64 minutes = 15;
    };
    boost::json::object m_loyaltySettings; // automation.cpp: the tenant's programme
    QList<boost::json::object> m_banners;  // banners.cpp: tenant-wide ones have a null "branchId"
    QString m_bannerSampleDir;             // the sample PNGs of the three banner sizes
    boost::json::object m_metaSettings;    // meta_marketing.cpp: the owner's tracking settings
    QHash<QString, bool> m_branchLoyalty;  // branch id → its own switch
    QHash<QString, AutoStage> m_autoStage; // branch id → its automatic progression
    QSet<QString> m_chargesOwnerOnly;      // branches whose charges managers cannot see
    QList<StaffAccount> m_staff;
    QHash<QString, QList<QPair<QString, QString>>> m_brandAssignments; // brand id → (user id, "managers"/"staff")
    QHash<QString, QByteArray> m_brandLogos;                           // brand id → uploaded PNG
    int m_logoVersion = 0;
    QList<boost::json::object> m_riders;
    QHash<QString, boost::json::array> m_openingSlots;              // branch id → slots
    QHash<QString, QList<boost::json::object>> m_assignmentHistory; // order id → events, oldest first
    QList<boost::json::object> m_orders;                            // newest first
    QHash<QString, boost::json::object> m_customerHistories;        // phone digits → earlier orders, flags
    QList<boost::json::object> m_reviews;                           // newest first
    QList<boost::json::object> m_reviewedOrders;                    // older delivered orders the reviews name
    boost::json::object m_newOrderSeed;
    QList<boost::json::object> m_marketplaceOrders;          // as seeded; built from their branch orders on request
    QHash<QString, boost::json::object> m_marketplaceRiders; // marketplace order id → its rider, while assigned
    QList<Sale> m_salesHistory;                              // oldest first
    QHash<QString, QString> m_itemCategories;                // item title → category name
    QList<boost::json::object> m_offers;
    QList<CampaignCustomer> m_campaignCustomers;
    QList<boost::json::object> m_campaigns;                          // newest first
    QHash<QString, QList<boost::json::object>> m_campaignRecipients; // campaign id → rows by rank
    QHash<QString, QString> m_campaignByRequest;                     // request id → campaign id
    QHash<QString, boost::json::object> m_offerUsage;                // offer id → usage summary
    boost::json::object m_offerMetadata;
    QList<boost::json::object> m_menuCategories; // brand by brand, in display order
    QList<boost::json::object> m_menuItems;      // category by category
    QHash<QString, QByteArray> m_menuPictures;   // item id → PNG
    // Per branch and item ("branch|item"): the branch's own "isAvailable", "isFeatured" and
    // "categoryOrderPosition".
    QHash<QString, boost::json::object> m_menuBranchFlags;
    QSet<QString> m_menuOptionsListed;                // items whose option data lists carry
    QList<QPair<QString, QDateTime>> m_menuDeletions; // item id, deleted at
    int m_menuImageVersion = 0;
    QList<boost::json::object> m_addonGroups;                     // add-on group templates
    QList<boost::json::object> m_variationTemplates;              // variation templates
    QHash<QString, QHash<QString, qint64>> m_itemBranchDiscounts; // item id → branch id → percent
    QHash<QString, boost::json::object> m_itemBranchOverrides;    // "branch id|item id" → fields
    QList<boost::json::object> m_cashSettlements;                 // "allocations" ({orderId, amountMinor}), "amountMinor", "settledAt"
    QHash<QString, boost::json::object> m_positions;              // rider id → last known position
    int m_nextOrderNumber = 1001;
    int m_newOrderCounter = 0;

    QHash<QString, Session> m_sessions;     // session id → session
    QHash<QString, QString> m_refreshIndex; // refresh token → session id
    QHash<QString, AccessGrant> m_grants;   // access token → grant
    QHash<QString, ResetCode> m_resetCodes; // user id → verification code

    QList<Route> m_routes;
    QList<LogEntry> m_log;
    qint64 m_logSequence = 0;
};
