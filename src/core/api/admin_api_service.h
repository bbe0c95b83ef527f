#pragma once

// The REST client of the console. Endpoint methods share one shape: the access token comes
// first; the URI is built from an ApiPath (ids percent-encoded, refused ids never sent); the
// whole exchange runs under its own limit (withTimeout, 30 s for most); a status outside the
// method's accepted set becomes an AdminApiException through throwResponseError with the
// method's own failure text; a success is decoded with one of the decoders below.

#include "app_export.h"
#include "api/api_handler.h"
#include "utils/api_path.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// Field name → message, in the answer's order.
using FieldErrors = QList<QPair<QString, QString>>;

// An HTTP error answer, an unreadable answer, or a request refused before sending.
class APP_EXPORT AdminApiException : public std::exception
{
public:
    explicit AdminApiException(QString message, std::optional<int> statusCode = std::nullopt,
                               FieldErrors fieldErrors = {});

    const QString &message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }
    const FieldErrors &fieldErrors() const { return m_fieldErrors; }
    // The message of one field, empty when none.
    QString fieldError(const QString &field) const;

    // "[status] message" with a status, else the message alone.
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    FieldErrors m_fieldErrors;
    QByteArray m_what;
};

// The readable text of a caught failure: an API error's message, any other exception's
// what(), else `fallback`; empty when there is no failure.
APP_EXPORT QString exceptionText(std::exception_ptr error, const QString &fallback = QString());

// One page of a paged list.
struct APP_EXPORT AdminDataPage {
    QList<bj::object> items;
    qint64 totalElements = 0;
    qint64 totalPages = 0;
    qint64 number = 0; // zero-based page index
    qint64 size = 0;
};

// An extra file of a multipart upload.
struct APP_EXPORT AdminMultipartFilePart {
    QString fieldName;
    QByteArray imageBytes;
    QString imageFileName;
};

// The generic authenticated call for features whose endpoints have no method of their own.
struct APP_EXPORT AuthenticatedJsonRequest {
    QString accessToken;
    QString method;                   // trimmed and upper-cased before use
    ApiPath path{QByteArrayView("")}; // ids added with ApiPath::id
    std::optional<FormQuery> query;
    std::optional<bj::value> body;
    QString fallbackError = QStringLiteral("Request failed.");
    QSet<int> successStatuses{200};
    QString tenantId; // "X-TenantID" before the token's claim
};

// One file of an upload, sent as it is.
struct APP_EXPORT UploadPart {
    QByteArray fieldName;
    QByteArray bytes;
    QString fileName;
    QByteArray contentType;
};

// What one endpoint method sends and which answers it takes; AdminApiService::send does the
// rest. Written as a named local (designated initializers), never inside a co_await.
struct APP_EXPORT EndpointRequest {
    QByteArray method = "GET";
    ApiPath path{QByteArrayView("")}; // ids added with ApiPath::id
    std::optional<FormQuery> query;
    std::optional<bj::value> body; // the JSON body; of an upload, its "data" part
    QList<int> accepted{200};
    QString what;                                               // names the exchange in the TimeoutError of its limit
    QString failureText;                                        // the error when an answer outside `accepted` carries no readable message
    std::chrono::milliseconds limit = std::chrono::seconds{30}; // the whole exchange, resend included
    // Set: sent as multipart ("data", then these files) with the transport's own per-attempt
    // limit only, and never with the JSON content type.
    std::optional<QList<UploadPart>> upload;
    bool jsonContentType = true;
    // Set: sent with exactly these headers instead of the access token's.
    std::optional<HttpHeaders> headers;
};

// The answer of a login or a token refresh.
struct APP_EXPORT AdminAuthResponse {
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0; // seconds; 0 when the answer gave none
    bj::object user;
    QString tokenTenantId;
};

struct APP_EXPORT StaffLoginRequest {
    QString identifier;
    QString password;
    std::optional<QString> tenantHint;
};

struct APP_EXPORT StaffPasswordResetRequestResponse {
    QString message;
    std::optional<QString> maskedPhone;
    qint64 expiresInSeconds = 0;
};

struct APP_EXPORT StaffPasswordResetConfirmRequest {
    QString username;
    QString otp;
    QString newPassword;
};

struct APP_EXPORT StaffPasswordResetConfirmResponse {
    QString message;
};

class APP_EXPORT AdminApiService
{
public:
    // Limit of a whole exchange (resend included) for most endpoint methods.
    static constexpr std::chrono::seconds defaultRequestLimit{30};

    // Takes the access token a request was sent with (may be empty); yields a new token or nothing.
    using UnauthorizedRefresher = std::function<QCoro::Task<std::optional<QString>>(QString staleToken)>;
    // Sends one attempt with the given headers.
    using AttemptSender = std::function<QCoro::Task<HttpResponse>(HttpHeaders headers)>;
    // Builds a new, unsent multipart request carrying the given headers.
    using MultipartBuilder = std::function<MultipartRequest(const HttpHeaders &headers)>;

    static AdminApiService &instance();

    // The transport on the current base URL.
    ApiHandler handler() const { return ApiHandler(); }
    // Why the configured base URL is refused (see ApiHandler::baseUrlProblem); empty when usable.
    // The shell checks this at start and refuses to run with an insecure back end address.
    QString configurationError() const;

    void setUnauthorizedRefresher(UnauthorizedRefresher refresher);
    bool hasUnauthorizedRefresher() const { return static_cast<bool>(m_refresher); }

    // Generic authenticated JSON call: nothing for 204 or an empty body, else any JSON value.
    // An unsupported method throws InvalidArgumentError("method", "Unsupported HTTP method", method).
    QCoro::Task<std::optional<bj::value>> sendAuthenticatedJson(AuthenticatedJsonRequest request);

    // ---- Authentication and version ------------------------------------------------------
    // Login maps connection failures and time-outs to an AdminApiException without status.
    QCoro::Task<AdminAuthResponse> login(StaffLoginRequest request);
    QCoro::Task<AdminAuthResponse> refresh(QString refreshToken);
    QCoro::Task<void> logout(QString refreshToken);
    QCoro::Task<StaffPasswordResetRequestResponse> requestStaffPasswordResetOtp(QString username);
    QCoro::Task<StaffPasswordResetConfirmResponse> confirmStaffPasswordReset(StaffPasswordResetConfirmRequest request);
    QCoro::Task<bj::object> fetchAdminAppVersionInfo(std::optional<QString> tenantId);

    // The login message for a failure that produced no answer, chosen from its text.
    static QString loginConnectionFailureMessage(const QString &failureText);

    // ---- Branch, brand and business-profile endpoints -------------------------------------
    // (declarations here; definitions in admin_api_service_branches.cpp)
    // Ids go into the path as one encoded segment each; ids documented as UUIDs are checked
    // and trimmed first. Local refusals are AdminApiExceptions without status.

    // Branches. A brand filter that is not a UUID means the whole tenant and is left out.
    QCoro::Task<QList<bj::object>> fetchBranches(QString accessToken, std::optional<QString> brandId);
    QCoro::Task<QList<bj::object>> fetchAccessibleBranches(QString accessToken,
                                                           std::optional<QString> brandId = std::nullopt);
    // No branch id: create (POST); else update (PUT). "tenantId" is never sent.
    QCoro::Task<bj::object> saveBusinessBranch(QString accessToken, std::optional<QString> branchId,
                                               bj::object branch);
    QCoro::Task<QList<bj::object>> fetchBranchAssignments(QString accessToken, QString branchId);
    QCoro::Task<void> removeBranchAssignment(QString accessToken, QString branchId, QString userId);

    // Restaurant brands. Null values are dropped from the brand map; with logo bytes the
    // write goes as multipart with the logo as "brand-logo.png".
    QCoro::Task<QList<bj::object>> fetchRestaurantBrands(QString accessToken, bool active = true);
    QCoro::Task<bj::object> createRestaurantBrand(QString accessToken, bj::object brand,
                                                  std::optional<QByteArray> logoBytes = std::nullopt);
    QCoro::Task<bj::object> updateRestaurantBrand(QString accessToken, QString brandId, bj::object brand,
                                                  std::optional<QByteArray> logoBytes = std::nullopt,
                                                  bool removeLogo = false);
    // No brand id: sends "defaultBrandId": null.
    QCoro::Task<bj::object> setDefaultBrand(QString accessToken, std::optional<QString> brandId);
    // No brand id: the tenant's business profile; else that brand's links.
    QCoro::Task<bj::object> replaceSocialMediaLinks(QString accessToken, std::optional<QString> brandId,
                                                    bj::object links);
    QCoro::Task<bj::object> fetchBusinessProfile(QString accessToken);

    // Brand staff accounts and assignments.
    QCoro::Task<QList<bj::object>> fetchBrandUsers(QString accessToken, QString brandId);
    // No user id: create with the role checked and the branch ids; else update without
    // "role" and without branch ids.
    QCoro::Task<bj::object> saveBrandUser(QString accessToken, QStringList branchIds, QString brandId,
                                          bj::object account, std::optional<QString> userId);
    QCoro::Task<void> deleteBrandUser(QString accessToken, QString brandId, QString userId);
    QCoro::Task<QList<bj::object>> fetchRestaurantBrandAssignments(QString accessToken, QString brandId);
    // kind "manager"/"managers" → ".../assignments/managers", "staff" → ".../staff", else none.
    QCoro::Task<bj::object> assignRestaurantBrandUsers(QString accessToken, QString brandId,
                                                       QString assignmentKind, QStringList userIds);
    QCoro::Task<void> removeRestaurantBrandAssignment(QString accessToken, QString brandId, QString userId);

    // Business types (brand type tags on the wire).
    struct BrandTypeTagInput {
        std::optional<QString> code; // sent on create only, when not blank
        bool isActive = true;
        QString name;
        std::optional<QString> tagId; // none: create
    };
    QCoro::Task<bj::object> fetchBrandTypeTags(QString accessToken, std::optional<bool> active = std::nullopt);
    QCoro::Task<bj::object> fetchBrandTypeTag(QString accessToken, QString tagId);
    QCoro::Task<bj::object> saveBrandTypeTag(QString accessToken, BrandTypeTagInput tag);
    QCoro::Task<void> deleteBrandTypeTag(QString accessToken, QString tagId);
    QCoro::Task<bj::object> fetchTagBrands(QString accessToken, std::optional<bool> active, QString tagId);

    // Tenant capabilities and the usage counted against their quotas.
    QCoro::Task<bj::object> fetchTenantCapabilities(QString accessToken);
    // "brandId" is sent as given, only when given.
    QCoro::Task<bj::object> fetchOnboardingUsage(QString accessToken, std::optional<QString> brandId);

    // ---- Branch order, walk-in and marketplace order endpoints -----------------------------
    // (declarations here; definitions in admin_api_service_orders.cpp)
    // Order, flag and rider ids go into the path as one encoded segment each. Every exchange has
    // a 30 s limit, the walk-in sync 45 s. Local refusals are AdminApiExceptions without status.
    // The two endpoints that read their answer with the plain JSON decoder throw
    // ResponseFormatError (not JSON) and ResponseTypeError (utils/api_handler/response_format_error.h).

    static constexpr std::chrono::seconds dineInSyncLimit{45};
    using Instant = std::chrono::sys_time<std::chrono::microseconds>;

    // The live orders board's page of branch orders.
    struct AdminOrdersQuery {
        QString branchId;               // always sent, as given
        std::optional<QString> brandId; // sent trimmed, only when it is a UUID
        QString bucket;                 // the bucket's API value, as given
        QString timeFilter;             // sent as "time", as given
        int page = 0;
        int pageSize = 20;
    };
    // One page (of 20) of walk-in order history.
    struct AdminOrderHistoryQuery {
        QString branchId;                 // always sent, as given
        std::optional<QString> brandId;   // sent trimmed, only when it is a UUID
        std::optional<QString> orderType; // sent trimmed and upper-cased, only when not blank
        int page = 0;
    };
    struct CustomerFlagInput {
        QString orderId;
        QString tag;  // sent trimmed
        QString type; // sent as given
        QString note; // sent trimmed
    };

    // Branch orders. The list yields the objects of the answer's "content" (none when that is
    // no list); the other reads and writes yield the answer object.
    QCoro::Task<QList<bj::object>> fetchAdminOrders(QString accessToken, AdminOrdersQuery query);
    QCoro::Task<bj::object> fetchAdminOrderDetails(QString accessToken, QString orderId);
    // "cancelReason" is sent trimmed, only when it is not blank. Only 200 is accepted.
    QCoro::Task<bj::object> updateAdminOrderStatus(QString accessToken, QString orderId, QString action,
                                                   std::optional<QString> cancelReason = std::nullopt);

    // Walk-in (counter) orders: creation, replay of orders queued offline, history.
    QCoro::Task<bj::object> fetchAdminOrderHistory(QString accessToken, AdminOrderHistoryQuery query);
    QCoro::Task<bj::object> createDineInOrder(QString accessToken, bj::object order);
    QCoro::Task<bj::object> syncDineInOrders(QString accessToken, QList<bj::object> orders);
    QCoro::Task<bj::object> updateAdminOrderFromHistory(QString accessToken, QString orderId,
                                                        bj::object changes);
    // "reason" is always sent, trimmed, also when empty.
    QCoro::Task<bj::object> cancelAdminOrderFromHistory(QString accessToken, QString orderId, QString reason);

    // Customer history, analysis and flags of an order.
    QCoro::Task<bj::object> fetchCustomerInsights(QString accessToken, QString orderId);
    // Marketplace orders have their own analysis path.
    QCoro::Task<bj::object> fetchCustomerAnalysis(QString accessToken, bool marketplace, QString orderId);
    // 1 to 100 ids, else "Choose between 1 and 100 orders." without a request. The answer must
    // be a JSON list of objects.
    QCoro::Task<QList<bj::object>> fetchCustomerInsightsBatch(QString accessToken, QStringList orderIds);
    QCoro::Task<bj::object> upsertCustomerFlag(QString accessToken, CustomerFlagInput flag);
    // Only 204 is accepted.
    QCoro::Task<void> deleteCustomerFlag(QString accessToken, QString orderId, QString flagId);

    // Marketplace orders. The list refuses a negative page and a "from" not strictly before
    // "to"; each bound is sent as UTC ISO 8601 text ending in "Z", only when given.
    QCoro::Task<bj::object> fetchMarketplaceOrders(QString accessToken, std::optional<Instant> from, int page,
                                                   std::optional<Instant> to);
    QCoro::Task<bj::object> fetchMarketplaceOrder(QString accessToken, QString orderId);
    // Whole-order actions: exactly "DISPATCH" or "MARK_DELIVERED".
    QCoro::Task<bj::object> updateMarketplaceOrderStatus(QString accessToken, QString orderId, QString action);
    // 204: no assignment (nullopt).
    QCoro::Task<std::optional<bj::object>> fetchMarketplaceDeliveryAssignment(QString accessToken,
                                                                              QString orderId);
    // "note" is sent trimmed, or null when none is given; both keys always present.
    QCoro::Task<bj::object> assignMarketplaceDelivery(QString accessToken, QString orderId, QString riderId,
                                                      std::optional<QString> note = std::nullopt);
    QCoro::Task<bj::object> unassignMarketplaceDelivery(QString accessToken, QString orderId, QString reason);
    // The answer must be a JSON list; elements that are not objects are skipped.
    QCoro::Task<QList<bj::object>> fetchMarketplaceEligibleRiders(QString accessToken, QString orderId);

    // ---- Dashboard, analytics and review endpoints -----------------------------------------
    // (declarations here; definitions in admin_api_service_dashboard.cpp)
    // 30 s limit each; only 200 is accepted. The dashboard reads and analytics go without the
    // JSON content type; chart reads yield the objects of the answer's "data" list (none when
    // that is no list).

    QCoro::Task<bj::object> fetchDashboardSummary(QString accessToken, QString branchId, QString orderView);
    QCoro::Task<QList<bj::object>> fetchRevenueHeatmap(QString accessToken, QString branchId, QString orderView,
                                                       QString period);
    QCoro::Task<QList<bj::object>> fetchTopSellers(QString accessToken, QString branchId, QString orderView,
                                                   QString period);
    QCoro::Task<QList<bj::object>> fetchSalesByCategory(QString accessToken, QString branchId, QString orderView,
                                                        QString period);
    // endpoint: "summary", "revenue-trend", "breakdown", "heatmap", "items", "categories",
    // "catalog-trend", "customers" or "operations", else InvalidArgumentError("endpoint", …)
    // without a request. Sent without "X-TenantID", with "Accept: application/json".
    QCoro::Task<bj::object> fetchAdvancedAnalytics(QString accessToken, QString endpoint, FormQuery query);
    // Always page 0 of 50; yields the objects of the answer's "content" list.
    QCoro::Task<QList<bj::object>> fetchAdminReviews(QString accessToken, QString branchId);
    // Ids trimmed, blanks and repeats dropped (first position kept); 1 to 100 left, else
    // "Select between 1 and 100 reviews to update." without a request.
    QCoro::Task<bj::object> updateReviewPublications(QString accessToken, bool isPublic, QStringList reviewIds);

    // ---- Delivery and rider endpoints ------------------------------------------------------
    // (declarations here; definitions in admin_api_service_delivery.cpp)
    // Rider and order ids go into the path as one encoded segment each. 30 s limit each.
    // Times go into queries as UTC ISO 8601 text ending in "Z". Local refusals are
    // AdminApiExceptions (the timeline's carries 400).

    // The longest rider timeline span asked for at once.
    static constexpr std::chrono::hours riderTimelineMaxSpan{31 * 24};

    struct DeliveryQueueQuery {
        QString branchId; // sent trimmed, only when not blank
        int page = 0;
        QString riderId; // sent trimmed, only when not blank
        int pageSize = 20;
        QString view; // always sent, as given
    };
    struct CashCollectionsQuery {
        QString branchId; // sent trimmed, only when not blank
        int page = 0;
        QString range;   // always sent, as given
        QString riderId; // sent trimmed, only when not blank
        int pageSize = 20;
        QString status; // always sent, as given
    };
    struct CashSettlement {
        qint64 amountMinor = 0;      // must be above 0
        QString branchId;            // must not be blank; sent as given
        std::optional<QString> note; // sent trimmed, only when not blank
        QStringList orderIds;        // at least one, none blank, no repeats
        QString riderId;             // must not be blank; sent as given
    };
    struct RiderStatsQuery {
        QString branchId; // sent trimmed, only when not blank
        std::optional<Instant> from;
        QString range; // always sent
        QString riderId;
        std::optional<Instant> to;
    };
    struct RiderTimelineQuery {
        std::optional<QString> branchId; // sent as given, only when not empty
        std::optional<QString> cursor;   // sent only when given
        Instant from;
        QString riderId;
        QString sort;           // exactly "asc" or "desc"
        Instant to;             // after from, at most riderTimelineMaxSpan later
        QStringList eventTypes; // known timeline event types; empty: all
    };

    QCoro::Task<AdminDataPage> deliveryQueuePage(QString accessToken, DeliveryQueueQuery query);
    // "active" only when a filter is given.
    QCoro::Task<AdminDataPage> listRidersPage(QString accessToken, std::optional<bool> active, QString branchId,
                                              int page, int pageSize);
    // Today's statistics, 20 riders a page.
    QCoro::Task<AdminDataPage> riderStatsListPage(QString accessToken, QString branchId, int page);
    QCoro::Task<AdminDataPage> cashCollectionsPage(QString accessToken, CashCollectionsQuery query);
    QCoro::Task<QList<bj::object>> liveRiderMap(QString accessToken, QString branchId);
    // "branchId" always sent, trimmed; "orderId" trimmed, only when not blank.
    QCoro::Task<QList<bj::object>> eligibleDeliveryRiders(QString accessToken, QString branchId, QString orderId);

    QCoro::Task<bj::object> getRider(QString accessToken, QString riderId);
    QCoro::Task<bj::object> createRider(QString accessToken, bj::object rider);
    QCoro::Task<bj::object> updateRider(QString accessToken, bj::object rider, QString riderId);
    // 200 and 204 accepted.
    QCoro::Task<void> deactivateRider(QString accessToken, QString riderId);
    QCoro::Task<bj::object> assignRiderBranches(QString accessToken, QStringList branchIds, QString riderId);

    // A list answer becomes {"assignments": its objects}; an object is returned as it is;
    // anything else is "Unexpected server response format." with the answer's status.
    QCoro::Task<bj::object> assignDeliveries(QString accessToken, QStringList orderIds, QString riderId);
    QCoro::Task<bj::object> reassignDeliveryOrder(QString accessToken, QString orderId, QString reason,
                                                  QString riderId);
    // The reason is sent as given.
    QCoro::Task<bj::object> unassignDeliveryOrder(QString accessToken, QString orderId, QString reason);
    QCoro::Task<QList<bj::object>> deliveryAssignmentHistory(QString accessToken, QString orderId);

    // Refused without a request: "Select unique orders, a branch, a rider and a positive
    // settlement amount."
    QCoro::Task<bj::object> settleCashCollection(QString accessToken, CashSettlement settlement);
    QCoro::Task<bj::object> riderStats(QString accessToken, RiderStatsQuery query);
    QCoro::Task<QList<bj::object>> riderRouteTrail(QString accessToken, Instant from, QString riderId, Instant to);
    // Refused without a request: "Invalid timeline filters." (status 400). The page reader's
    // RiderTimelineFormatError / RiderTimelineTypeError (models/rider_timeline_page.h) pass on.
    QCoro::Task<class RiderTimelinePage> riderTimeline(QString accessToken, RiderTimelineQuery query);

    // ---- Branch and tenant settings endpoints ----------------------------------------------
    // (declarations here; definitions in admin_api_service_settings.cpp)
    // Branch, setting and charge ids go into the path as one encoded segment each. 30 s limit
    // each. Local refusals are AdminApiExceptions without status, except the fulfillment
    // writes' "At least one fulfillment mode must be enabled" (400).

    struct CartValueDiscountInput {
        qint64 discountPercent = 0;
        bool enabled = false;
        bj::value maximumDiscount;   // as given; null when there is none
        double minimumCartValue = 0; // sent as a real number
    };
    struct DeliverySettingsInput {
        QString branchId;
        double activeRadiusKm = 0;
        qint64 fixedFeeMinor = 0;
        double fixedFeeUptoKm = 0;
        qint64 extraFeePerKmMinor = 0;
        bool isActive = false;
    };

    // Ids trimmed; a non-empty one that is not a UUID is refused ("Brand id must be a valid
    // UUID.", "Branch id must be a valid UUID.").
    QCoro::Task<bj::object> fetchHomeFeaturedContentSetting(QString accessToken, std::optional<QString> branchId,
                                                            std::optional<QString> brandId);
    // Type trimmed and upper-cased: "ITEMS" or "CATEGORIES", else refused. No brand: null.
    QCoro::Task<bj::object> updateHomeFeaturedContentSetting(QString accessToken, std::optional<QString> brandId,
                                                             QString contentType);

    QCoro::Task<bj::object> fetchDeliverySettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateDeliverySettings(QString accessToken, DeliverySettingsInput input);
    QCoro::Task<bj::object> fetchOpeningSlots(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateOpeningSlots(QString accessToken, QString branchId, QList<bj::object> openingSlots);
    QCoro::Task<bj::object> fetchBranchFulfillmentSettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateBranchFulfillmentSettings(QString accessToken, QString branchId,
                                                            bool deliveryEnabled, bool pickupEnabled);
    // All branches of the tenant, or of the brand when the brand id is a UUID.
    QCoro::Task<bj::object> applyBranchFulfillmentSettings(QString accessToken, std::optional<QString> brandId,
                                                           bool deliveryEnabled, bool pickupEnabled);

    QCoro::Task<bj::object> fetchMinimumOrderValue(QString accessToken);
    QCoro::Task<bj::object> fetchBranchMinimumOrderValues(QString accessToken);
    QCoro::Task<bj::object> updateMinimumOrderValue(QString accessToken, bool applyToAllBranches, double value);
    QCoro::Task<bj::object> updateBranchMinimumOrderValue(QString accessToken, QString branchId, double value);
    // 200 and 204 accepted.
    QCoro::Task<void> clearBranchMinimumOrderValue(QString accessToken, QString branchId);

    QCoro::Task<bj::object> fetchLoyaltySettings(QString accessToken);
    // Null values are dropped at every depth.
    QCoro::Task<bj::object> updateLoyaltySettings(QString accessToken, bj::object settings);
    // The branch id must be a UUID.
    QCoro::Task<bj::object> fetchBranchLoyaltySettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateBranchLoyaltySettings(QString accessToken, QString branchId, bool enabled);

    QCoro::Task<bj::object> fetchCartValueDiscount(QString accessToken);
    QCoro::Task<bj::object> fetchBranchCartValueDiscounts(QString accessToken);
    QCoro::Task<bj::object> fetchBranchCartValueDiscount(QString accessToken, QString branchId);
    // Always for all branches ("applyToAllBranches": true).
    QCoro::Task<bj::object> updateCartValueDiscount(QString accessToken, CartValueDiscountInput input);
    QCoro::Task<bj::object> updateBranchCartValueDiscount(QString accessToken, QString branchId,
                                                          CartValueDiscountInput input);

    // "branchId" trimmed, only when not blank.
    QCoro::Task<QList<bj::object>> fetchPaymentMethodSettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> createPaymentMethodSetting(QString accessToken, bj::object setting);
    QCoro::Task<bj::object> updatePaymentMethodSetting(QString accessToken, bj::object setting, QString settingId);

    // "branchId" trimmed, only when not blank.
    QCoro::Task<QList<bj::object>> fetchOrderChargeRules(QString accessToken, QString branchId);
    QCoro::Task<bj::object> createOrderChargeRule(QString accessToken, bj::object rule);
    QCoro::Task<bj::object> updateOrderChargeRule(QString accessToken, bj::object rule, QString chargeId);
    // 200 and 204 accepted.
    QCoro::Task<void> deleteOrderChargeRule(QString accessToken, QString chargeId);

    // ---- Marketplace configuration endpoints -----------------------------------------------
    // (declarations here; definitions in admin_api_service_marketplace_config.cpp)
    // Section and order ids go into the path as one encoded segment each. 30 s limit each.
    // Visibility answers that the settings reader refuses throw its
    // MarketplaceVisibilityFormatError (models/marketplace_visibility_settings.h).

    QCoro::Task<bj::object> fetchMarketplaceHomeSections(QString accessToken);
    QCoro::Task<bj::object> fetchMarketplaceHomeSection(QString accessToken, QString sectionId);
    // No section id: create (POST, 201 only); else update (PUT, 200 only).
    QCoro::Task<bj::object> saveMarketplaceHomeSection(QString accessToken, bj::object section,
                                                       std::optional<QString> sectionId);
    // 204 only.
    QCoro::Task<void> deleteMarketplaceHomeSection(QString accessToken, QString sectionId);
    QCoro::Task<bj::object> reorderMarketplaceHomeSections(QString accessToken, QStringList sectionIds);
    QCoro::Task<bj::object> fetchMarketplaceDefaultSections(QString accessToken);
    QCoro::Task<bj::object> saveMarketplaceDefaultSections(QString accessToken, QList<bj::object> sections);

    // "businessType" only when given (an empty one is sent empty).
    QCoro::Task<bj::object> fetchSectionBrands(QString accessToken, std::optional<QString> businessType,
                                               QString sectionId);
    QCoro::Task<bj::object> saveSectionBrandOrder(QString accessToken, QStringList brandIds,
                                                  std::optional<QString> businessType, QString expectedUpdatedAt,
                                                  QString sectionId);
    QCoro::Task<bj::object> resetSectionBrandOrder(QString accessToken, QString sectionId);

    QCoro::Task<struct MarketplaceVisibilitySettings> fetchMarketplaceVisibility(QString accessToken);
    // A value the settings reader refuses is never sent.
    QCoro::Task<struct MarketplaceVisibilitySettings> saveMarketplaceVisibility(
        QString accessToken, struct MarketplaceVisibilitySettings settings);

    // 1 to 100 distinct ids, each exactly UUID-shaped (any version), else "Select between 1 and
    // 100 distinct brands." without a request.
    QCoro::Task<bj::object> acceptMarketplaceBrands(QString accessToken, QStringList brandIds, QString orderId);

    // ---- Promotion, banner and campaign endpoints -------------------------------------------
    // (declarations here; definitions in admin_api_service_promotions.cpp)
    // Offer ids are trimmed; every id goes into the path as one encoded segment. 30 s limit
    // each, campaign generation 60 s; banner uploads only the transport's own limit. Offer and
    // campaign answers are read by promotionalOfferPayload, the offer list by promotionalOfferRows.

    struct BannerCreateInput {
        QString branchId;                        // the branch path, unless the banner applies to all branches
        bj::object banner;                       // sent as "data" without "branchId" (and "applyToAllBranches"
                                                 // unless that is exactly true)
        QByteArray imageBytes;                   // part "image", "promotion.png"
        std::optional<QByteArray> webImageBytes; // part "webImage", "promotion-web.png", when given
    };
    struct BannerUpdateInput {
        QString bannerId;
        QString branchId;
        bj::object banner; // sent unchanged as "data"
        std::optional<QByteArray> imageBytes;
        QString imageFileName = QStringLiteral("banner.png");
        bool applyToAllBranches = false; // the tenant-wide path
        std::optional<QByteArray> webImageBytes;
        QString webImageFileName = QStringLiteral("banner-web.png");
    };

    // The answer object's "data" object when it has one, else the answer object.
    static bj::object promotionalOfferPayload(const HttpResponse &response);
    // Offer maps from a list, or from "offers", "content" or "data" of an object (nested, in
    // that order; an empty list there ends the search).
    static QList<bj::object> promotionalOfferRows(const bj::value &value);

    // "active" when given, then "brandId" trimmed when not blank. A body that is no JSON
    // throws ResponseFormatError.
    QCoro::Task<QList<bj::object>> fetchPromotionalOffers(QString accessToken, std::optional<bool> active,
                                                          std::optional<QString> brandId);
    QCoro::Task<bj::object> fetchPromotionalOfferMetadata(QString accessToken);
    QCoro::Task<bj::object> fetchPromotionalOffer(QString accessToken, QString offerId);
    QCoro::Task<bj::object> fetchPromotionalOfferUsage(QString accessToken, QString offerId);
    QCoro::Task<bj::object> createPromotionalOffer(QString accessToken, bj::object offerMap);
    QCoro::Task<bj::object> replacePromotionalOffer(QString accessToken, bj::object offerMap, QString offerId);
    QCoro::Task<bj::object> setPromotionalOfferActive(QString accessToken, bool active, QString offerId);
    // 204 and 200 accepted.
    QCoro::Task<void> deletePromotionalOffer(QString accessToken, QString offerId);

    // 100 campaigns a page.
    QCoro::Task<bj::object> fetchTopCustomerCampaigns(QString accessToken, int page);
    QCoro::Task<bj::object> fetchTopCustomerCampaign(QString accessToken, QString campaignId);
    QCoro::Task<bj::object> previewTopCustomers(QString accessToken, bj::object selection);
    QCoro::Task<bj::object> generateTopCustomerCampaign(QString accessToken, bj::object campaignRequest);
    QCoro::Task<bj::object> setTopCustomerCampaignActive(QString accessToken, bool active, QString campaignId);

    // "branchId" sent as given when not empty; the objects of the answer's "banners".
    QCoro::Task<QList<bj::object>> fetchManageBranchBanners(QString accessToken, QString branchId);
    QCoro::Task<bj::object> createBranchBannerMultipart(QString accessToken, BannerCreateInput input);
    // Always multipart, also without a new image. Only 200 accepted.
    QCoro::Task<bj::object> updateBranchBannerMultipart(QString accessToken, BannerUpdateInput input);
    // No branch: the tenant-wide banner. 204 and 200 accepted.
    QCoro::Task<void> deleteBranchBanner(QString accessToken, QString bannerId, std::optional<QString> branchId);
    // Ids trimmed, blank ones dropped; none left: no request and an empty list. A successful
    // answer of any shape is accepted: the objects of "banners", else "content", else none.
    QCoro::Task<QList<bj::object>> bulkUpdateBranchBannerDisplayOrder(QString accessToken, QStringList bannerIds,
                                                                      QString branchId);

    // ---- Menu, category and option-template endpoints -------------------------------------
    // (declarations here; definitions in admin_api_service_menu.cpp, admin_api_service_menu_items.cpp
    // and admin_api_service_templates.cpp)
    // Ids go into the path as one encoded segment each; ids documented as UUIDs are checked
    // and trimmed first. JSON exchanges have a 30 s limit, a sync page 60 s; multipart uploads
    // only the transport's own. Local refusals are AdminApiExceptions without status (the bulk
    // move's carries 400). These methods never signal a menu change: the facades
    // CategoryApiHandler and MenuApiHandler do, after a write succeeded.
    // The value types live in models/ (admin_menu_sync.h, bulk_item_move_request.h,
    // bulk_item_move_result.h); include them where these methods are called.

    static constexpr std::chrono::seconds menuSyncPageLimit{60};
    // A sync pass ends when the server says so; this bounds one that never does (50 items a page).
    static constexpr int menuSyncMaxPagesPerPass = 2000;
    // The paged item list never asks for more pages than this.
    static constexpr int menuItemsMaxPages = 200;

    // A branch and brand scope. Values that are not UUIDs are left out of queries (the sync
    // refuses them instead).
    struct MenuScope {
        std::optional<QString> branchId;
        std::optional<QString> brandId;
    };
    // Called between two sync pages with every item gathered so far.
    using MenuItemsPreview = std::function<void(const QList<bj::object> &items)>;

    // Categories and subcategories.
    QCoro::Task<QList<bj::object>> fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                   std::optional<bool> active = std::nullopt);
    // A missing "subcategories" list is "Invalid subcategory response.".
    QCoro::Task<QList<bj::object>> fetchSubcategories(QString accessToken, QString categoryId,
                                                      bool includeInactive);
    struct CategoryCreateInput {
        std::optional<QString> brandId;
        QString description;
        bj::object discountFields; // the category screen's own fields, sent as they are
        qint64 displayOrder = 0;
        std::optional<QByteArray> imageBytes; // given: multipart with "category-image.png"
        bool isFeatured = false;
        QString name;
    };
    QCoro::Task<bj::object> createCategory(QString accessToken, CategoryCreateInput input);
    struct CategoryUpdateInput {
        std::optional<QString> brandId;
        QString categoryId;
        std::optional<QString> description;
        bj::object discountFields;
        qint64 displayOrder = 0;
        std::optional<QByteArray> imageBytes;
        bool isActive = true;
        bool isFeatured = false;
        std::optional<QString> name;
        bool removeImage = false;
    };
    QCoro::Task<bj::object> updateCategory(QString accessToken, CategoryUpdateInput input);
    struct CategoryDiscountInput {
        std::optional<QString> branchId; // required (a UUID) for the scope "BRANCH"
        QString categoryId;
        qint64 discountPercent = 0; // clamped to 0..100
        bj::object discountFields;
        QString scope; // trimmed and upper-cased
    };
    QCoro::Task<bj::object> updateCategoryDiscount(QString accessToken, CategoryDiscountInput input);
    QCoro::Task<bj::object> setCategoryFeatured(QString accessToken, QString categoryId, bool featured);
    // Ids trimmed, blank ones dropped; none left: no request and an empty list.
    QCoro::Task<QList<bj::object>> bulkUpdateCategoryDisplayOrder(QString accessToken,
                                                                  std::optional<QString> brandId,
                                                                  QStringList categoryIds);
    QCoro::Task<void> deleteCategory(QString accessToken, QString categoryId);
    // No subcategory id: create (POST, 201 only); else update (PUT, 200 only).
    QCoro::Task<bj::object> saveSubcategory(QString accessToken, QString categoryId, bj::object subcategory,
                                            std::optional<QString> subcategoryId);
    QCoro::Task<void> deleteSubcategory(QString accessToken, QString categoryId, QString subcategoryId);

    // Menu item reads. The sync downloads a snapshot (no checkpoint) or the changes since a
    // checkpoint, page by page with server cursors, and recovers once from a 409 by reloading
    // everything.
    QCoro::Task<struct AdminMenuSync> fetchMenuItemsSync(QString accessToken, MenuScope scope,
                                                         std::optional<QString> checkpoint = std::nullopt,
                                                         MenuItemsPreview onPreview = nullptr);
    // The paged list, for servers without the sync: at most menuItemsMaxPages pages, a repeated
    // page ends it.
    QCoro::Task<QList<bj::object>> fetchMenuItems(QString accessToken, MenuScope scope);
    // The sync's items; a branch id that is not a UUID is refused.
    QCoro::Task<QList<bj::object>> fetchMenuItemsSnapshot(QString accessToken, MenuScope scope);
    QCoro::Task<bj::object> fetchMenuItemById(QString accessToken, MenuScope scope, QString itemId);

    // Menu item writes.
    struct MenuItemFlagInput {
        std::optional<QString> branchId;
        bool value = false; // featured, or available
        QString itemId;
        QString scope; // "BRANCH" (branch id required) or the whole tenant
    };
    // Scope trimmed and upper-cased; anything but "BRANCH" is sent as "TENANT".
    QCoro::Task<bj::object> setItemFeatured(QString accessToken, MenuItemFlagInput input);
    // Scope sent exactly as given; only the exact text "BRANCH" needs the branch id.
    QCoro::Task<bj::object> setItemAvailability(QString accessToken, MenuItemFlagInput input);
    // Always for one branch: category, branch and every item id must be UUIDs, items distinct.
    QCoro::Task<bj::object> replaceCategoryItemDisplayOrder(QString accessToken, std::optional<QString> branchId,
                                                            QString categoryId, QStringList itemIds);
    // Throws ItemMoveTypeError / ItemMoveFormatError (bulk_item_move_result.h) when the server's
    // confirmation is malformed or does not match the request; the items may have moved then.
    QCoro::Task<struct BulkItemMoveResult> bulkMoveItems(QString accessToken, struct BulkItemMoveRequest request);
    QCoro::Task<void> deleteMenuItem(QString accessToken, QString itemId);
    struct MenuItemUpload {
        bj::object item; // the editor's write map
        std::optional<QByteArray> imageBytes;
        QString imageFileName;
        QList<AdminMultipartFilePart> optionImageFiles;
    };
    // A create needs a category UUID; an update may leave it out.
    QCoro::Task<bj::object> createMenuItemMultipart(QString accessToken, MenuItemUpload upload);
    QCoro::Task<bj::object> updateMenuItemMultipart(QString accessToken, QString itemId, MenuItemUpload upload);
    struct BranchItemOverrideInput {
        QString branchId;
        bj::object fields; // null values are dropped at every depth
        std::optional<QByteArray> imageBytes;
        QString imageFileName;
        QString itemId;
    };
    QCoro::Task<bj::object> upsertBranchItemOverride(QString accessToken, BranchItemOverrideInput input);

    // Add-on groups.
    QCoro::Task<QList<bj::object>> fetchAddonGroups(QString accessToken);
    QCoro::Task<bj::object> createAddonGroupMultipart(QString accessToken, bj::object group,
                                                      QList<AdminMultipartFilePart> optionImageFiles);
    struct AddonGroupUpdate {
        QString groupId;
        qint64 maxSelect = 0;
        qint64 minSelect = 0;
        QString name;
        qint64 sortOrder = 0;
    };
    QCoro::Task<bj::object> updateAddonGroup(QString accessToken, AddonGroupUpdate input);
    QCoro::Task<void> deleteAddonGroup(QString accessToken, QString groupId);
    QCoro::Task<QList<bj::object>> fetchAddonGroupOptions(QString accessToken, QString groupId);
    // Options without "isActive" (or with null) are sent active.
    QCoro::Task<QList<bj::object>> addAddonGroupOptions(QString accessToken, QString groupId,
                                                        QList<bj::object> options);
    QCoro::Task<QList<bj::object>> addAddonGroupOptionsMultipart(QString accessToken, QString groupId,
                                                                 QList<AdminMultipartFilePart> optionImageFiles,
                                                                 QList<bj::object> options);
    struct AddonOptionUpdate {
        QString name;
        QString optionId;
        qint64 priceDelta = 0;
        bool removeImage = false;
        qint64 sortOrder = 0;
    };
    QCoro::Task<bj::object> updateAddonGroupOption(QString accessToken, AddonOptionUpdate input);
    QCoro::Task<bj::object> updateAddonGroupOptionMultipart(QString accessToken, bj::object option, QString optionId,
                                                            QList<AdminMultipartFilePart> optionImageFiles);
    QCoro::Task<void> deleteAddonGroupOption(QString accessToken, QString optionId);

    // Variation templates.
    struct VariationTemplateInput {
        QString description;
        QString name;
        QString selectionTitle; // blank: the name
    };
    QCoro::Task<QList<bj::object>> fetchVariationTemplates(QString accessToken);
    QCoro::Task<bj::object> createVariationTemplate(QString accessToken, VariationTemplateInput input);
    QCoro::Task<bj::object> createVariationTemplateMultipart(QString accessToken, bj::object variationTemplate,
                                                             QList<AdminMultipartFilePart> optionImageFiles);
    QCoro::Task<bj::object> updateVariationTemplate(QString accessToken, QString templateId,
                                                    VariationTemplateInput input);
    QCoro::Task<void> deleteVariationTemplate(QString accessToken, QString templateId);
    QCoro::Task<QList<bj::object>> fetchVariationTemplateOptions(QString accessToken, QString templateId);
    QCoro::Task<QList<bj::object>> addVariationTemplateOptions(QString accessToken, QString templateId,
                                                               QList<bj::object> options);
    QCoro::Task<QList<bj::object>> addVariationTemplateOptionsMultipart(QString accessToken, QString templateId,
                                                                        QList<AdminMultipartFilePart> optionImageFiles,
                                                                        QList<bj::object> options);
    struct VariationOptionUpdate {
        bj::value attributes; // sent as given, null included
        qint64 displayOrder = 0;
        QString name;
        QString optionId;
        qint64 priceDelta = 0;
        bool removeImage = false;
        bj::array upgradeGroups; // sent only when not empty
    };
    QCoro::Task<bj::object> updateVariationTemplateOption(QString accessToken, VariationOptionUpdate input);
    QCoro::Task<bj::object> updateVariationTemplateOptionMultipart(QString accessToken, bj::object option,
                                                                   QString optionId,
                                                                   QList<AdminMultipartFilePart> optionImageFiles);
    QCoro::Task<void> deleteVariationTemplateOption(QString accessToken, QString optionId);

    // ---- Transport core shared by the endpoint methods ------------------------------------
    // URI for a path; a path holding a refused id throws AdminApiException("Invalid identifier.")
    // without status, so nothing is sent.
    QUrl uri(const ApiPath &path, const std::optional<FormQuery> &query = std::nullopt) const;
    HttpHeaders authHeaders(const QString &accessToken, const QString &tenantId = {}, bool json = true) const;

    // One JSON request through sendWithAuthRetry. A body is JSON-encoded once (writeJson) and
    // the same text is sent again on a resend.
    QCoro::Task<HttpResponse> get(QUrl uri, HttpHeaders headers);
    QCoro::Task<HttpResponse> post(QUrl uri, HttpHeaders headers, std::optional<bj::value> body);
    QCoro::Task<HttpResponse> put(QUrl uri, HttpHeaders headers, std::optional<bj::value> body = std::nullopt);
    QCoro::Task<HttpResponse> patch(QUrl uri, HttpHeaders headers, std::optional<bj::value> body);
    QCoro::Task<HttpResponse> deleteRequest(QUrl uri, HttpHeaders headers,
                                            std::optional<bj::value> body = std::nullopt);
    // A multipart request through sendWithAuthRetry; the builder runs once per attempt.
    QCoro::Task<HttpResponse> sendMultipart(MultipartBuilder builder, HttpHeaders headers);
    // The one send path of the endpoint methods: builds the URI (a refused id throws
    // "Invalid identifier." without a request), sends with the token's headers through
    // sendWithAuthRetry under the request's limit (limitExchange, which aborts the open reply),
    // and throws throwResponseError with the request's failure text for a status outside its
    // accepted set. Yields the accepted answer for the method to decode.
    QCoro::Task<HttpResponse> send(QString accessToken, EndpointRequest request);
    // The parts of an upload's option images: blank field names and empty files left out, a
    // blank file name becomes "image.png", the content type follows the file name.
    static QList<UploadPart> uploadParts(const QList<AdminMultipartFilePart> &files);
    // Sends once; a 401 to a request carrying an authorization header gets one refresh through
    // the installed refresher and one resend with a copy of the headers. Never a third attempt.
    QCoro::Task<HttpResponse> sendWithAuthRetry(HttpHeaders headers, AttemptSender sendOnce);

    // Throws the AdminApiException of an error answer; the failure text applies when the
    // answer carries no readable message.
    [[noreturn]] static void throwResponseError(const HttpResponse &response, const QString &failureText);
    static QString extractErrorMessage(int statusCode, const QByteArray &body);
    static FieldErrors extractFieldErrors(const QByteArray &body);

    // Decoders. An unreadable body throws AdminApiException("Unexpected server response format.")
    // with the answer's status.
    static bj::value jsonAnyOrThrow(const HttpResponse &response);
    static bj::object jsonOrThrow(const HttpResponse &response);
    static QList<bj::object> jsonListOrThrow(const HttpResponse &response);
    static AdminDataPage jsonPageOrThrow(const HttpResponse &response);
    // The tokens, lifetime and user of a login or refresh answer; missing members stay empty.
    // `status` goes into the refusal of an answer whose token could inject headers.
    static AdminAuthResponse readAuthResponse(const bj::object &answer, int status = 200);

    // Nulls removed recursively (absent for a null value); empty objects and lists are kept.
    static std::optional<bj::value> stripNullJsonValues(const std::optional<bj::value> &value);
    static bj::object stripNullJsonMap(const bj::object &map);

    // A multipart request whose first part is "data" holding the JSON body.
    static MultipartRequest multipartWithJsonData(const QByteArray &method, const QUrl &uri,
                                                  const HttpHeaders &headers, const bj::value &data);
    static void addMultipartFileParts(MultipartRequest &request, const QList<AdminMultipartFilePart> &parts);
    static QByteArray multipartContentTypeForFileName(const QString &fileName);

    // A trimmed UUID (versions 1-5) or nothing.
    static std::optional<QString> uuidOrNull(const QString &value);

    // Test hook: forget the installed refresher.
    void resetForTesting();

private:
    AdminApiService() = default;

    QCoro::Task<AdminAuthResponse> loginAttempt(QString identifier, QString password,
                                                QString tenantHeader);
    QCoro::Task<HttpResponse> sendJson(QByteArray method, QUrl uri, HttpHeaders headers,
                                       std::optional<bj::value> body);

    UnauthorizedRefresher m_refresher;
};
