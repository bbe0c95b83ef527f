/*
 * Runs the admin service's marketplace calls against a table of expected requests. Two lists feed
 * the base class: one pairs a coroutine call with its HTTP method, encoded path, body, accepted
 * statuses, a further status and an error text, the other holds brand lists that must fail with a
 * given text. The visibility tests register a route on the fake backend first, then run the call
 * and look at the decoded value or the recorded requests. Arguments and expected JSON are built
 * separately, so both have to change together.
 */
#include "support/endpoint_table.h"
#include "api/admin_api_service.h"

#include "support/test_registry.h"

#include "models/marketplace_visibility_settings.h"

using namespace moreapi;

namespace {

// The counter is padded with zeros to 12 digits, so brandIds(2) ends in 000000000000 and
// 000000000001. Ids within one call are distinct, while a second call starts from zero and repeats
// them. The suffix goes on the end of every id.
QStringList brandIds(int distinct, const char *suffix = "")
{
    QStringList ids;
    for (int i = 0; i < distinct; ++i)
        ids.append(QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0')) + QString::fromUtf8(suffix));
    return ids;
}

// Writes by hand the JSON that brandIds(n) must turn into, with the same zero padding. The comma
// goes in front of an element when i is not 0, so n = 2 gives two quoted ids with one comma
// between them.
QByteArray brandsBody(int n)
{
    QByteArray body = R"({"brandIds":[)";
    for (int i = 0; i < n; ++i)
        body += (i ? "," : "") + QByteArray("\"00000000-0000-0000-0000-") + QByteArray::number(i).rightJustified(12, '0') + '"';
    return body + "]}";
}

MarketplaceVisibilitySettings visibility(const char *mode, bool showTooFar)
{
    return {QString::fromUtf8(mode), showTooFar};
}

QList<bj::object> defaultSections()
{
    return {obj(R"({"type":"NEW","enabled":true})")};
}

// Answers the visibility rows of the table and serves as the valid answer in the tests below. It
// carries updatedAt on top of the two settings, which readsVisibility() expects to be gone after
// toMap().
const QByteArray kVisibility = R"({"radiusDisplayMode":"ALL_BRANCHES","showTooFarBranches":true,"updatedAt":"2025-03-01T00:00:00Z"})";

// Paths are written as they travel: the id "s/1" becomes s%2F1, so its slash cannot open a new
// segment, and "m 1" becomes m%201. When a section is saved, the optional id chooses the request:
// std::nullopt gives POST with 201 accepted, "s1" gives PUT on /s1 with 200 accepted. When section
// brands are read, std::nullopt as business type leaves the query out, while an empty QString
// still sends businessType= with nothing after it.
QList<EndpointCase> endpointCases()
{
    const QByteArray s = "/api/v1/admin/marketplace/home-sections";
    // The lambdas are coroutines, so they capture nothing and take the token by value: parameters
    // are kept in the coroutine frame, while captures would stay in the lambda object and dangle
    // if it went away before the task ended. The service comes by reference and has to outlive the
    // task.
    return {
        {"sections", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceHomeSections(t); }, "GET", s, {}, {200}, 500, "Unable to load homepage sections."},
        {"one section, id one segment", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceHomeSection(t, QStringLiteral("s/1")); }, "GET", s + "/s%2F1", {}, {200}, 404, "Unable to load homepage section."},
        {"create section: 201 only", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.saveMarketplaceHomeSection(t, obj(R"({"title":"Top","limit":null})"), std::nullopt); }, "POST", s, R"({"title":"Top","limit":null})", {201}, 200, "Unable to save homepage section."},
        {"update section: 200 only", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.saveMarketplaceHomeSection(t, obj(R"({"title":"Top"})"), QStringLiteral("s1")); }, "PUT", s + "/s1", R"({"title":"Top"})", {200}, 201, "Unable to save homepage section."},
        {"delete section: 204 only", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.deleteMarketplaceHomeSection(t, QStringLiteral("s1")); }, "DELETE", s + "/s1", {}, {204}, 200, "Unable to delete homepage section."},
        {"reorder sections", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.reorderMarketplaceHomeSections(t, names("s2|s1")); }, "PUT", s + "/order", R"({"sectionIds":["s2","s1"]})", {200}, 201, "Unable to reorder homepage sections."},
        {"default sections", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceDefaultSections(t); }, "GET", s + "/default-settings", {}, {200}, 500, "Unable to load default sections."},
        {"default sections write", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.saveMarketplaceDefaultSections(t, defaultSections()); }, "PUT", s + "/default-settings", R"({"sections":[{"type":"NEW","enabled":true}]})", {200}, 201, "Unable to save default sections."},
        {"section brands without business type: no query", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchSectionBrands(t, std::nullopt, QStringLiteral("s1")); }, "GET", s + "/s1/brands", {}, {200}, 500, "Unable to load section brands."},
        {"section brands with empty business type", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchSectionBrands(t, QString(), QStringLiteral("s1")); }, "GET", s + "/s1/brands?businessType=", {}, {200}, 500, "Unable to load section brands."},
        {"brand order without business type", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.saveSectionBrandOrder(t, names("b2|b1"), std::nullopt, QStringLiteral("2025-03-01T00:00:00Z"), QStringLiteral("s1")); }, "PUT", s + "/s1/brands/order", R"({"brandIds":["b2","b1"],"expectedUpdatedAt":"2025-03-01T00:00:00Z"})", {200}, 409, "Unable to save brand order."},
        {"brand order with business type", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.saveSectionBrandOrder(t, names("b1"), QStringLiteral("CAFE"), QStringLiteral("x"), QStringLiteral("s1")); }, "PUT", s + "/s1/brands/order", R"({"brandIds":["b1"],"expectedUpdatedAt":"x","businessType":"CAFE"})", {200}, 201, "Unable to save brand order."},
        {"reset brand order: 200 only", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.resetSectionBrandOrder(t, QStringLiteral("s1")); }, "DELETE", s + "/s1/brands/order", {}, {200}, 204, "Unable to reset brand order."},
        {"visibility", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMarketplaceVisibility(t); }, "GET", "/api/v1/admin/marketplace/branch-visibility-settings", {}, {200}, 500, "Unable to load marketplace visibility.", kVisibility},
        {"visibility write", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.saveMarketplaceVisibility(t, visibility("DEFAULT_BRAND_ONLY", false)); }, "PUT", "/api/v1/admin/marketplace/branch-visibility-settings", R"({"radiusDisplayMode":"DEFAULT_BRAND_ONLY","showTooFarBranches":false})", {200}, 201, "Unable to save marketplace visibility.", kVisibility},
        {"accept 100 distinct brands", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.acceptMarketplaceBrands(t, brandIds(100), QStringLiteral("m 1")); }, "POST", "/api/v1/admin/marketplace/orders/m%201/accept-on-behalf", brandsBody(100), {200}, 201, "Unable to accept the selected brands."},
    };
}

// The counts lie just outside what the 100-brand row above still passes: 0 and 101. brandIds(1)
// joined to itself gives the same id twice. The id with a space after it shows that ids are
// refused as given and not trimmed first.
QList<Refusal> refusals()
{
    const QString brands = QStringLiteral("Select between 1 and 100 distinct brands.");
    return {
        {"no brands", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.acceptMarketplaceBrands(t, QStringList(), QStringLiteral("m1")); }, brands},
        {"101 brands", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.acceptMarketplaceBrands(t, brandIds(101), QStringLiteral("m1")); }, brands},
        {"repeated brand", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.acceptMarketplaceBrands(t, brandIds(1) + brandIds(1), QStringLiteral("m1")); }, brands},
        {"brand with a trailing space", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.acceptMarketplaceBrands(t, brandIds(1, " "), QStringLiteral("m1")); }, brands},
    };
}

} // namespace

class MarketplaceConfigEndpointsTest : public EndpointTableTest
{
    Q_OBJECT
protected:
    QList<EndpointCase> cases() const override { return endpointCases(); }
    QList<Refusal> refusalCases() const override { return refusals(); }

private Q_SLOTS:
    // An unknown mode never leaves; an answer the reader refuses fails after the write.
    void visibilityReader_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("sent");
        QTest::newRow("unknown mode") << QStringLiteral("NEAREST") << kVisibility << 0;
        // Differs from the accepted ALL_BRANCHES in case alone, so the mode comparison is
        // case-sensitive.
        QTest::newRow("mode in lower case") << QStringLiteral("all_branches") << kVisibility << 0;
        // The flag is the JSON string "true" and not a boolean; text is not converted.
        QTest::newRow("answer flag as text") << QStringLiteral("ALL_BRANCHES")
                                             << QByteArray(R"({"radiusDisplayMode":"ALL_BRANCHES","showTooFarBranches":"true"})") << 1;
        QTest::newRow("answer without mode") << QStringLiteral("ALL_BRANCHES")
                                             << QByteArray(R"({"showTooFarBranches":true})") << 1;
    }
    void visibilityReader()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, answer);
        QFETCH(int, sent);
        // The route exists for the rows with sent = 0 too, so an empty request log there means
        // that the call stopped before sending, not that an answer was lacking.
        m_backend.on("PUT", "/api/v1/admin/marketplace/branch-visibility-settings", FakeBackend::json(200, answer));
        try {
            runTask(AdminApiService::instance().saveMarketplaceVisibility(m_token, {mode, true}));
            // Reached only when nothing was thrown; QFAIL then leaves the test. An exception of
            // another type is not caught below.
            QFAIL("accepted");
        } catch (const MarketplaceVisibilityFormatError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid marketplace visibility settings."));
        }
        QCOMPARE(m_backend.requests().size(), sent);
    }

    void readsVisibility()
    {
        m_backend.on("GET", "/api/v1/admin/marketplace/branch-visibility-settings", FakeBackend::json(200, kVisibility));
        const MarketplaceVisibilitySettings read = runTask(AdminApiService::instance().fetchMarketplaceVisibility(m_token));
        QCOMPARE(read.radiusDisplayMode, QStringLiteral("ALL_BRANCHES"));
        QCOMPARE(read.showTooFarBranches, true);
        // Compares JSON text, so the member order counts as well as the values, and updatedAt from
        // the answer must not come back.
        QCOMPARE(writeJson(read.toMap()), QByteArray(R"({"radiusDisplayMode":"ALL_BRANCHES","showTooFarBranches":true})"));
    }
};

KORVELIN_TEST(MarketplaceConfigEndpointsTest)

#include "marketplace_config_endpoints_test.moc"
