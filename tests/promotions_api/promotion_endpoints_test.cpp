/*
 * Checks the promotion, campaign and banner calls of AdminApiService by the requests they send and
 * by what they make of the answers. Two tables, one of expected requests and one of ids that must
 * be refused, reach the base class through its virtual hooks. The test slots add what a table row
 * can't hold: answer shapes, multipart bodies and time limits. Each slot first registers a reply
 * on the shared m_backend, then runs the call on the service singleton, then compares the result
 * or the recorded requests. The time limit test alone swaps the global clock, and it has to put it
 * back.
 */
#include "support/endpoint_table.h"
#include "api/admin_api_service.h"

#include "support/test_registry.h"

#include "platform/clock.h"
#include "platform/fake_clock.h"
#include "api/response_format_error.h"
#include "utils/async/with_timeout.h"

#include <QScopeGuard>

using namespace moreapi;

namespace {

using Api = AdminApiService;
// Shared by the three offer list rows, which differ only in their filters and so must fail with
// the same text.
const QString kOffersFailure = QStringLiteral("Failed to load promotional offers.");

// A row holds its name, the call, the expected method, target and request body, the accepted
// statuses, one status that must be refused, and the failure text. Encoding depends on the place:
// a space becomes "+" in a query (" brand 1 " is trimmed and sent as brand+1) but %20 in a path
// ("o 1" gives o%201). Trimming differs too: the offer list trims its brand and drops a blank one,
// while the banner list sends " b1" untrimmed as +b1. The offer list rows end with a JSON text,
// because that reader throws on an empty body.
QList<EndpointCase> endpointCases()
{
    // clang-format off
    return {
        {"offers: inactive filter, blank brand left out",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchPromotionalOffers(t, false, QStringLiteral("   ")); },
         "GET", "/api/v1/admin/promotional-offers/manage?active=false", {}, {200}, 201, kOffersFailure, "[]"},
        {"offers: active then brand, trimmed, no UUID check",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchPromotionalOffers(t, true, QStringLiteral(" brand 1 ")); },
         "GET", "/api/v1/admin/promotional-offers/manage?active=true&brandId=brand+1", {}, {200}, 500, kOffersFailure, "[]"},
        {"offers: no filter, no query",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchPromotionalOffers(t, std::nullopt, std::nullopt); },
         "GET", "/api/v1/admin/promotional-offers/manage", {}, {200}, 500, kOffersFailure, "{}"},
        {"offer metadata",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchPromotionalOfferMetadata(t); },
         "GET", "/api/v1/admin/promotional-offers/manage/metadata", {}, {200}, 500, "Failed to load promotional offer settings."},
        {"one offer, id trimmed and encoded",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchPromotionalOffer(t, QStringLiteral(" o/1 ")); },
         "GET", "/api/v1/admin/promotional-offers/manage/o%2F1", {}, {200}, 404, "Failed to load the promotional offer."},
        {"offer usage",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchPromotionalOfferUsage(t, QStringLiteral("o1")); },
         "GET", "/api/v1/admin/promotional-offers/manage/o1/usage", {}, {200}, 500, "Failed to load offer usage."},
        {"offer create sends the map unchanged",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.createPromotionalOffer(t, obj("{\"code\":\"EID\",\"percent\":10.0,\"maxUses\":null}")); },
         "POST", "/api/v1/admin/promotional-offers/manage", "{\"code\":\"EID\",\"percent\":10.0,\"maxUses\":null}", {201, 200}, 202, "Failed to create the promotional offer."},
        {"offer replace, 201 refused",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.replacePromotionalOffer(t, obj("{\"code\":\"EID\"}"), QStringLiteral("o1")); },
         "PUT", "/api/v1/admin/promotional-offers/manage/o1", "{\"code\":\"EID\"}", {200}, 201, "Failed to update the promotional offer."},
        {"offer activate, no body",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.setPromotionalOfferActive(t, true, QStringLiteral("o1")); },
         "PUT", "/api/v1/admin/promotional-offers/manage/o1/activate", {}, {200}, 204, "Failed to activate the offer."},
        {"offer deactivate",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.setPromotionalOfferActive(t, false, QStringLiteral("o1")); },
         "PUT", "/api/v1/admin/promotional-offers/manage/o1/deactivate", {}, {200}, 500, "Failed to deactivate the offer."},
        {"offer delete accepts 204 and 200",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.deletePromotionalOffer(t, QStringLiteral("o 1")); },
         "DELETE", "/api/v1/admin/promotional-offers/manage/o%201", {}, {204, 200}, 202, "Failed to remove the promotional offer."},
        {"campaigns page 0 of 100",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchTopCustomerCampaigns(t, 0); },
         "GET", "/api/v1/admin/promotional-offers/top-customers/campaigns?page=0&size=100", {}, {200}, 500, "Unable to load campaigns."},
        {"one campaign, id encoded",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchTopCustomerCampaign(t, QStringLiteral("c?1")); },
         "GET", "/api/v1/admin/promotional-offers/top-customers/campaigns/c%3F1", {}, {200}, 500, "Unable to load campaign."},
        {"preview accepts only 200",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.previewTopCustomers(t, obj("{\"topN\":20,\"days\":30}")); },
         "POST", "/api/v1/admin/promotional-offers/top-customers/preview", "{\"topN\":20,\"days\":30}", {200}, 201, "Unable to preview customers."},
        {"campaign generation",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.generateTopCustomerCampaign(t, obj("{\"topN\":20,\"rewardPercent\":15}")); },
         "POST", "/api/v1/admin/promotional-offers/top-customers/campaigns", "{\"topN\":20,\"rewardPercent\":15}", {200, 201}, 202, "Unable to generate customer rewards."},
        {"campaign active flag",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.setTopCustomerCampaignActive(t, false, QStringLiteral("c1")); },
         "PUT", "/api/v1/admin/promotional-offers/top-customers/campaigns/c1/active", "{\"isActive\":false}", {200}, 201, "Unable to update campaign."},
        {"manage banners without branch",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchManageBranchBanners(t, QString()); },
         "GET", "/api/v1/menu/banners/manage", {}, {200}, 500, "Failed to load manage banners."},
        {"manage banners: branch sent as given",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchManageBranchBanners(t, QStringLiteral(" b1")); },
         "GET", "/api/v1/menu/banners/manage?branchId=+b1", {}, {200}, 500, "Failed to load manage banners."},
        {"tenant-wide banner delete",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.deleteBranchBanner(t, QStringLiteral("n/1"), std::nullopt); },
         "DELETE", "/api/v1/menu/banners/n%2F1", {}, {204, 200}, 202, "Failed to delete banner."},
        {"branch banner delete",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.deleteBranchBanner(t, QStringLiteral("n1"), QStringLiteral("b 1")); },
         "DELETE", "/api/v1/menu/branches/b%201/banners/n1", {}, {204, 200}, 500, "Failed to delete banner."},
        {"banner order: ids trimmed, blanks dropped",
         [](Api &api, QString t) -> QCoro::Task<void> { co_await api.bulkUpdateBranchBannerDisplayOrder(t, names(" n2 | |n1"), QStringLiteral("b1")); },
         "PATCH", "/api/v1/menu/branches/b1/banners/display-order/bulk", "{\"bannerIds\":[\"n2\",\"n1\"]}", {200, 204}, 201, "Failed to update promotion order."},
    };
    // clang-format on
}

// Ids that must be turned down with a fixed text. The rows go through different calls (read,
// activate, campaign flag, delete, reorder), so that each of these paths is shown to check its id.
// In the reorder row the banner id is good and only the branch is empty.
QList<Refusal> refusals()
{
    // One text covers blank, empty, "." and ".." ids. Dot segments need a check of their own
    // because percent-encoding leaves dots alone, and URL normalisation would then fold
    // "manage/../activate" into a different path. The id " .. " has blanks around it, so the check
    // must look at the trimmed value.
    const QString invalid = QStringLiteral("Invalid identifier.");
    // clang-format off
    return {
        {"blank offer id", [](Api &api, QString t) -> QCoro::Task<void> { co_await api.fetchPromotionalOffer(t, QStringLiteral("  ")); }, invalid},
        {"dot-dot offer id", [](Api &api, QString t) -> QCoro::Task<void> { co_await api.setPromotionalOfferActive(t, true, QStringLiteral(" .. ")); }, invalid},
        {"dot campaign id", [](Api &api, QString t) -> QCoro::Task<void> { co_await api.setTopCustomerCampaignActive(t, true, QStringLiteral(".")); }, invalid},
        {"empty banner id", [](Api &api, QString t) -> QCoro::Task<void> { co_await api.deleteBranchBanner(t, QString(), std::nullopt); }, invalid},
        {"empty branch of a reorder", [](Api &api, QString t) -> QCoro::Task<void> { co_await api.bulkUpdateBranchBannerDisplayOrder(t, names("n1"), QString()); }, invalid},
    };
    // clang-format on
}

// Writes the rows as a single JSON array, so one comparison covers their number, order and
// content, and a failing test prints both sides in full.
QByteArray jsonOf(const QList<bj::object> &rows)
{
    // Starts as an empty array, so that no rows give "[]" and not an empty text.
    bj::array list;
    for (const bj::object &row : rows)
        list.push_back(row);
    return writeJson(list);
}

// Result of a call that runs on while the test does other things. The test polls done and reads
// outcome only once it is set.
struct Watched {
    bool done = false;
    QString outcome;
};

// Awaits the call and turns its end into a word the test can compare, so no exception leaves this
// coroutine. Both parameters are taken by value: the coroutine frame then owns the task and a
// share of the state, and neither can vanish under it if the test function returns early on a
// failed check.
QCoro::Task<void> watch(QCoro::Task<bj::object> task, std::shared_ptr<Watched> state)
{
    try {
        co_await std::move(task);
        state->outcome = QStringLiteral("value");
    } catch (const TimeoutError &) {
        state->outcome = QStringLiteral("timeout");
    } catch (...) {
        state->outcome = QStringLiteral("error");
    }
    // Set last, after every branch has stored its outcome, so a reader that sees done also sees
    // the final word.
    state->done = true;
}

} // namespace

// Every promotion, campaign and banner method against the fake back end: the exact request,
// accepted statuses and failure texts, local refusals, the answer readers and time limits.
class PromotionEndpointsTest : public EndpointTableTest
{
    Q_OBJECT
protected:
    QList<EndpointCase> cases() const override { return endpointCases(); }
    QList<Refusal> refusalCases() const override { return refusals(); }

private Q_SLOTS:
    // The offer list reader, through the list endpoint (it parses the body as it arrives).
    void offerRows_data()
    {
        // The rows show the order of the search and what ends it: a list that is found is final,
        // even when no object is left in it.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("rows"); // "format": ResponseFormatError
        QTest::newRow("list, non-objects skipped") << QByteArray("[{\"id\":1},2,\"x\",{\"id\":3}]")
                                                   << QByteArray("[{\"id\":1},{\"id\":3}]");
        // The search goes into "data" and finds the list under "offers" there, so a wrapper around
        // the usual keys is no obstacle.
        QTest::newRow("nested data.offers") << QByteArray("{\"data\":{\"offers\":[{\"id\":1}]}}")
                                            << QByteArray("[{\"id\":1}]");
        QTest::newRow("offers.content") << QByteArray("{\"offers\":{\"content\":[{\"id\":1}]}}")
                                        << QByteArray("[{\"id\":1}]");
        QTest::newRow("content page") << QByteArray("{\"content\":[{\"id\":2}],\"totalElements\":1}")
                                      << QByteArray("[{\"id\":2}]");
        // The empty "offers" counts as found, so the row in "content" must not show up.
        QTest::newRow("empty offers list ends the search")
            << QByteArray("{\"offers\":[],\"content\":[{\"id\":2}]}") << QByteArray("[]");
        // Both numbers are skipped, which leaves nothing, yet "data" with its id 2 is still not
        // tried.
        QTest::newRow("list without objects ends the search")
            << QByteArray("{\"offers\":[1,2],\"data\":[{\"id\":2}]}") << QByteArray("[]");
        // Here "offers" is an object with no list inside, which does not count as found, so the
        // search moves on to "data" and returns id 2.
        QTest::newRow("object without rows goes on") << QByteArray("{\"offers\":{},\"data\":[{\"id\":2}]}")
                                                     << QByteArray("[{\"id\":2}]");
        // A scalar or null is valid JSON without rows and gives an empty list. Only text that
        // can't be parsed, as in the last two rows, is a format error.
        QTest::newRow("scalar") << QByteArray("\"none\"") << QByteArray("[]");
        QTest::newRow("null") << QByteArray("null") << QByteArray("[]");
        QTest::newRow("empty body is no JSON") << QByteArray() << QByteArray("format");
        QTest::newRow("text body is no JSON") << QByteArray("<html>") << QByteArray("format");
    }
    void offerRows()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, rows);
        // The target has no query because both filters are passed as nullopt below. A filter added
        // to the call would need its query added here.
        m_backend.on("GET", "/api/v1/admin/promotional-offers/manage", FakeBackend::json(200, body));
        try {
            const QList<bj::object> offers = runTask(AdminApiService::instance().fetchPromotionalOffers(m_token, std::nullopt, std::nullopt));
            // This also guards the "format" rows: if nothing is thrown, the text is a JSON array
            // and can't equal "format", so the check fails.
            QCOMPARE(jsonOf(offers), rows);
        } catch (const ResponseFormatError &) {
            // Passes only for rows that expect the error. For the others the comparison fails and
            // shows the rows that were wanted.
            QCOMPARE(rows, QByteArray("format"));
        }
    }

    // Single answers: the "data" object when there is one, else the whole object.
    void payload_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("payload"); // empty: "Unexpected server response format."
        // The inner object is returned alone, so the sibling "ok" is lost to the caller.
        QTest::newRow("data object") << QByteArray("{\"data\":{\"id\":\"o1\"},\"ok\":true}")
                                     << QByteArray("{\"id\":\"o1\"}");
        // "data" is a list here, so it is not unwrapped, and the whole object comes back with
        // "data" still in it.
        QTest::newRow("data not an object") << QByteArray("{\"data\":[1],\"id\":\"o1\"}")
                                            << QByteArray("{\"data\":[1],\"id\":\"o1\"}");
        // A blank body counts as an empty object, unlike in the offer list reader above, where an
        // empty body is a format error.
        QTest::newRow("empty body") << QByteArray(" ") << QByteArray("{}");
        // The empty expected text marks the refusal. It can't be confused with an empty answer,
        // which is written as "{}".
        QTest::newRow("list answer") << QByteArray("[{\"id\":1}]") << QByteArray();
    }
    void payload()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, payload);
        m_backend.on("GET", "/api/v1/admin/promotional-offers/top-customers/campaigns/c1",
                     FakeBackend::json(200, body));
        try {
            const bj::object answer = runTask(AdminApiService::instance().fetchTopCustomerCampaign(m_token, QStringLiteral("c1")));
            // On the refusal row a returned object fails here as well, since even an empty one is
            // written as "{}" and not as an empty text.
            QCOMPARE(writeJson(answer), payload);
        } catch (const AdminApiException &e) {
            // An exception is right only for the row with no expected payload. On any other row
            // the check fails and prints the exception's own text.
            QVERIFY2(payload.isEmpty(), qPrintable(e.toString()));
            QCOMPARE(e.message(), QStringLiteral("Unexpected server response format."));
            // The exception keeps the HTTP status although the request itself succeeded, so 200
            // here means that the shape was wrong, not the status.
            QCOMPARE(e.statusCode(), std::optional<int>(200));
        }
    }

    // A successful reorder never fails on its answer's shape; only blank ids send nothing.
    void bannerOrderAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("rows");
        QTest::newRow("204 without body") << 204 << QByteArray() << QByteArray("[]");
        QTest::newRow("blank body") << 200 << QByteArray("  \n") << QByteArray("[]");
        // The text "ok" can't be parsed, and still the caller gets an empty list and no exception.
        QTest::newRow("not JSON") << 200 << QByteArray("ok") << QByteArray("[]");
        // A bare list is not read here, although the offer list reader accepts one. The rows must
        // sit under a key.
        QTest::newRow("a list") << 200 << QByteArray("[{\"id\":\"n1\"}]") << QByteArray("[]");
        // "banners" is taken before "content", so the id "x" is ignored, and the number 5 is
        // skipped because it is not an object.
        QTest::newRow("banners") << 200 << QByteArray("{\"banners\":[{\"id\":\"n1\"},5],\"content\":[{\"id\":\"x\"}]}")
                                 << QByteArray("[{\"id\":\"n1\"}]");
        QTest::newRow("content") << 200 << QByteArray("{\"content\":[{\"id\":\"n2\"}]}") << QByteArray("[{\"id\":\"n2\"}]");
    }
    void bannerOrderAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, rows);
        m_backend.on("PATCH", "/api/v1/menu/branches/b1/banners/display-order/bulk", FakeBackend::json(status, body));
        // The helper splits its text at "|", so this sends two banner ids.
        const QList<bj::object> banners = runTask(AdminApiService::instance().bulkUpdateBranchBannerDisplayOrder(
            m_token, names("n1|n2"), QStringLiteral("b1")));
        QCOMPARE(jsonOf(banners), rows);

        // Forgets the request of the first call, so that the count below belongs to the second
        // call alone.
        m_backend.clearRequests();
        // Both ids are blank and get dropped. With no id left the call returns an empty list
        // without asking the server, although the route from above is still registered.
        QVERIFY(runTask(AdminApiService::instance().bulkUpdateBranchBannerDisplayOrder(m_token, names(" | "),
                                                                                       QStringLiteral("b1")))
                    .isEmpty());
        QCOMPARE(m_backend.requests().size(), 0);
    }

    // A "message" in the error body replaces the fixed text. The table row for the same call
    // expects "Failed to deactivate the offer.", so this shows which of the two has priority, and
    // that the status 409 is kept beside it.
    void serverMessageWins()
    {
        m_backend.on("PUT", "/api/v1/admin/promotional-offers/manage/o1/deactivate",
                     FakeBackend::json(409, "{\"message\":\"Offer already ended.\"}"));
        try {
            runTask(AdminApiService::instance().setPromotionalOfferActive(m_token, false, QStringLiteral("o1")));
            QFAIL("a 409 passed");
        } catch (const AdminApiException &e) {
            QCOMPARE(e.message(), QStringLiteral("Offer already ended."));
            QCOMPARE(e.statusCode(), std::optional<int>(409));
        }
    }

    // Banners travel as multipart: "data" first, then the images that were given.
    void bannerUploads_data()
    {
        // The code below relies on this numbering: values under 2 create, the others update, and
        // the odd ones are tenant-wide.
        QTest::addColumn<int>("kind"); // 0 create for a branch, 1 create tenant-wide, 2 update branch, 3 update tenant-wide
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("parts"); // name:fileName:contentType, comma-joined
        QTest::addColumn<int>("refusedStatus");
        QTest::addColumn<QString>("failureText");
        // The branch id moves into the path, where "b/1" becomes b%2F1, and both "branchId" and
        // the false "applyToAllBranches" are gone from the data part. No file name is given, so
        // the image goes out as promotion.png.
        QTest::newRow("branch banner: branch keys dropped from data")
            << 0 << QByteArray("POST") << QByteArray("/api/v1/menu/branches/b%2F1/banners")
            << QByteArray("{\"title\":\"Eid\",\"displayOrder\":2}")
            << QByteArray("data::application/json; charset=utf-8,image:promotion.png:image/png") << 202
            << QStringLiteral("Failed to create banner.");
        // The branch id is dropped here too, but the true flag stays in the data, as the path no
        // longer tells which branches are meant.
        QTest::newRow("tenant-wide banner keeps the flag, web image added")
            << 1 << QByteArray("POST") << QByteArray("/api/v1/menu/banners")
            << QByteArray("{\"title\":\"Eid\",\"applyToAllBranches\":true}")
            << QByteArray("data::application/json; charset=utf-8,image:promotion.png:image/png,"
                          "webImage:promotion-web.png:image/png")
            << 500 << QStringLiteral("Failed to create banner.");
        // Unlike a create, an update leaves "branchId" in the data. Without images the data part
        // travels alone and the body is still multipart.
        QTest::newRow("branch update without images")
            << 2 << QByteArray("PUT") << QByteArray("/api/v1/menu/branches/b1/banners/n%201")
            << QByteArray("{\"displayOrder\":3,\"branchId\":\"b1\"}")
            << QByteArray("data::application/json; charset=utf-8") << 201 << QStringLiteral("Failed to update banner.");
        // The given name hero.jpg is kept and goes with image/jpeg. The unnamed web image becomes
        // banner-web.png, not promotion-web.png as in a create, so the two calls have different
        // default names.
        QTest::newRow("tenant-wide update with both images")
            << 3 << QByteArray("PUT") << QByteArray("/api/v1/menu/banners/n%201")
            << QByteArray("{\"displayOrder\":3,\"branchId\":\"b1\"}")
            << QByteArray("data::application/json; charset=utf-8,image:hero.jpg:image/jpeg,"
                          "webImage:banner-web.png:image/png")
            << 201 << QStringLiteral("Failed to update banner.");
    }
    void bannerUploads()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, parts);
        QFETCH(int, refusedStatus);
        QFETCH(QString, failureText);
        AdminApiService &api = AdminApiService::instance();
        // Used twice per row, first for the accepted and then for the refused status. The input is
        // built anew in each run, so both requests start from the same values.
        auto send = [&]() -> bj::object {
            if (kind < 2) {
                AdminApiService::BannerCreateInput input;
                // Set for the tenant-wide create as well, whose target has no branch in it. The
                // flag inside the banner map picks the route, not the presence of a branch id.
                input.branchId = QStringLiteral("b/1");
                input.banner = kind == 0 ? obj("{\"title\":\"Eid\",\"branchId\":\"b/1\",\"applyToAllBranches\":false,\"displayOrder\":2}")
                                         : obj("{\"title\":\"Eid\",\"branchId\":\"b/1\",\"applyToAllBranches\":true}");
                input.imageBytes = "png-bytes";
                if (kind == 1)
                    input.webImageBytes = QByteArray("web-bytes");
                return runTask(api.createBranchBannerMultipart(m_token, input));
            }
            AdminApiService::BannerUpdateInput input;
            input.bannerId = QStringLiteral("n 1");
            input.branchId = QStringLiteral("b1");
            input.banner = obj("{\"displayOrder\":3,\"branchId\":\"b1\"}");
            // For an update the route follows this field of the input and not a key in the banner
            // map, which is the same for both kinds.
            input.applyToAllBranches = kind == 3;
            if (kind == 3) {
                input.imageBytes = QByteArray("jpg-bytes");
                input.imageFileName = QStringLiteral("hero.jpg");
                input.webImageBytes = QByteArray("web-bytes");
            }
            return runTask(api.updateBranchBannerMultipart(m_token, input));
        };

        // A create is answered with 201 and an update with 200. The update rows use 201 as their
        // refused status, so the two can't share one reply.
        m_backend.on(method, target, FakeBackend::json(kind < 2 ? 201 : 200, "{\"id\":\"n1\"}"));
        QCOMPARE(writeJson(send()), QByteArray("{\"id\":\"n1\"}"));
        QCOMPARE(m_backend.requests().size(), 1);
        const FakeBackend::RecordedRequest r = m_backend.requests().first();
        QCOMPARE(r.method, method);
        // Compared in its encoded form, because a decoded "b/1" would look like two path segments.
        QCOMPARE(r.rawTarget, target);
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer ") + m_token.toUtf8());
        QCOMPARE(r.header("X-TenantID"), kTenant.toUtf8());
        // Only the start is compared, since a multipart content type goes on with its boundary.
        QVERIFY2(r.header("Content-Type").startsWith("multipart/form-data"), r.header("Content-Type").constData());
        QList<QByteArray> seen;
        for (const FakeBackend::MultipartPart &part : r.parts)
            seen.append(part.name + ':' + part.fileName + ':' + part.contentType);
        // The comparison covers the order of the parts, not just their presence. Splitting at
        // commas works because no name or content type in the rows contains one. The data part has
        // no file name, hence the two colons in "data::".
        QCOMPARE(seen, parts.split(','));
        // The order check above has established that the first part is "data". Both texts pass
        // through the same helper, so they are compared in one form.
        QCOMPARE(normalised(r.parts.first().body), normalised(data));

        // Replaces the accepted reply for the same method and target. The body is empty on
        // purpose: a "message" in it would take the place of the fixed failure text checked below.
        m_backend.on(method, target, FakeBackend::json(refusedStatus, QByteArray()));
        try {
            send();
            QFAIL("an unaccepted status passed");
        } catch (const AdminApiException &e) {
            QCOMPARE(e.message(), failureText);
            QCOMPARE(e.statusCode(), std::optional<int>(refusedStatus));
        }
    }

    // Campaign generation may take a minute; other calls give up after 30 s.
    void timeLimits_data()
    {
        QTest::addColumn<bool>("generation");
        QTest::addColumn<int>("limitSeconds");
        QTest::newRow("campaign generation") << true << 60;
        QTest::newRow("offer create") << false << 30;
    }
    void timeLimits()
    {
        QFETCH(bool, generation);
        QFETCH(int, limitSeconds);
        // With a reply that stalls, the time limit is what has to end the call.
        FakeBackend::Reply stalled;
        stalled.stall = true;
        m_backend.on("POST", "/api/v1/admin/promotional-offers/top-customers/campaigns", stalled);
        m_backend.on("POST", "/api/v1/admin/promotional-offers/manage", stalled);
        FakeClock clock;
        // Must come before the call is created, because a QCoro task starts running at once and
        // would otherwise begin on the real clock.
        Clock::setInstance(&clock);
        // Runs on every way out, also when a failed check returns early. It is declared after the
        // clock and so is destroyed before it, which means the global pointer never outlives the
        // local object.
        const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });
        auto state = std::make_shared<Watched>();
        AdminApiService &api = AdminApiService::instance();
        QCoro::Task<bj::object> call = generation ? api.generateTopCustomerCampaign(m_token, obj("{\"topN\":5}"))
                                                  : api.createPromotionalOffer(m_token, obj("{\"code\":\"X\"}"));
        QCoro::Task<void> watching = watch(std::move(call), state);
        // The request must have reached the back end before time moves. Only then is the call
        // really waiting for its answer.
        QVERIFY(m_backend.waitForRequests(1));
        // Stops one second short of the limit, at 59 or 29 seconds.
        clock.advance(std::chrono::seconds(limitSeconds - 1));
        // A short real wait lets the event loop run, so that a limit that fired too early would
        // have set done by now.
        QTest::qWait(20);
        QVERIFY(!state->done);
        // Completes the 60 or 30 seconds. Together with the check before it, this pins the limit
        // to within one second.
        clock.advance(std::chrono::seconds(1));
        // The coroutine is resumed through the event loop, so done may be set a little later and
        // has to be polled.
        QTRY_VERIFY(state->done);
        QCOMPARE(state->outcome, QStringLiteral("timeout"));
    }
};

KORVELIN_TEST(PromotionEndpointsTest)

#include "promotion_endpoints_test.moc"
