/*
 * Checks what the homepage sections service sends and which answers it accepts, first through the
 * JSON readers and the body writer alone, then through whole calls to a fake back end. Except for
 * accountChangeDuringCall(), the tests are tables whose rows hold an input and an expected text.
 * homeReadOutcome() and homeOutcome() turn a result or a thrown error into one string, so success
 * and failure share a column. Tests that call the service run signInOwner() first, because a
 * service instance is tied to the account it was made under. That helper also clears the request
 * log, so the counts cover the tested call alone.
 */
#include "marketplace_fixture.h"

#include "support/test_registry.h"

#include "services/marketplace_home_sections_service.h"
#include "services/tenant_capabilities_service.h"

#include <QTest>

using namespace marketplace_test;

namespace {

// Single sections, /order and /default-settings all hang from this path, so rows build their
// targets by appending to it.
const QByteArray kHomeBase = "/api/v1/admin/marketplace/home-sections";
const QByteArray kHomeCapabilities = "/api/v1/menu/tenant-capabilities";

// The limit is pasted in as raw JSON, which lets a row pass null or 10.0. The extra text goes in
// just before the closing brace and has to start with a comma, as in ,"windowDays":30.
QByteArray homeDefault(const QByteArray &code, int order, const QByteArray &limit = "10", const QByteArray &extra = {})
{
    return R"({"id":"d-)" + code + R"(","code":")" + code + R"(","title":"Heading","isActive":true,"sortOrder":)"
        + QByteArray::number(order) + R"(,"brandLimit":)" + limit + R"(,"requiresLocation":false)" + extra + "}";
}

// A complete answer: the four codes once each, with a null limit for ALL_BRANDS. The entries are
// listed at positions 3, 0, 1, 2, so a reader that doesn't sort is noticed.
QByteArray homeDefaults(const QByteArray &tenant = "t-1")
{
    return R"({"tenantId":")" + tenant + R"(","sections":[)" + homeDefault("NEARBY_BRANDS", 3) + ","
        + homeDefault("ALL_BRANDS", 0, "null") + "," + homeDefault("TOP_BRANDS", 1) + "," + homeDefault("NEW_BRANDS", 2) + "]}";
}

// The brands sit at positions 0 and 2, so a reader that numbers them by index instead of reading
// the position is caught. The type is raw JSON: null, or a name with its own quotes.
QByteArray homeOrder(const QByteArray &section, const QByteArray &type = "null", const QByteArray &tenant = "t-1")
{
    return R"({"tenantId":")" + tenant + R"(","sectionId":")" + section + R"(","title":"Dinner","businessTypes":["RESTAURANT"],)"
        + R"("businessType":)" + type + R"(,"hasCustomOrder":true,"updatedAt":"v1","brands":[)"
        + R"({"brand":{"id":"b1","name":"Grill"},"sectionSortOrder":0},{"brand":{"id":"b2","name":"Pizza"},"sectionSortOrder":2}]})";
}

// The failure's text, or "ok".
template<class T>
QString homeOutcome(QCoro::Task<T> task)
{
    // The API error comes first because its toString() puts the status in front, as in [409] Order
    // changed. Other standard exceptions give their what() text.
    try {
        // The task is moved because it can't be copied. A failure inside the coroutine comes out
        // of this call as an exception.
        runTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const AdminApiException &error) {
        return error.toString();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

// Turns just the format error into text. Another exception type passes through and is not mistaken
// for an expected outcome.
QString homeReadOutcome(const std::function<QString()> &read)
{
    try {
        return read();
    } catch (const MarketplaceHomeFormatError &error) {
        return error.message();
    }
}

} // namespace

class HomeSectionsServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The slots down to sectionAndOrderReaders() work on JSON alone and send no request.
    void defaultSectionReader_data();
    void defaultSectionReader();
    void defaultSettingsReader_data();
    void defaultSettingsReader();
    void updateBody_data();
    void updateBody();
    void sectionAndOrderReaders_data();
    void sectionAndOrderReaders();

    // From here on the calls go through the service and the fake back end.
    void requests_data();
    void requests();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void accountChangeDuringCall();

private:
    // Despite the name the role is a parameter: refusedBeforeAnyRequest() also signs in a
    // BRANCH_MANAGER.
    void signInOwner(bool marketplace = true, const QString &role = QStringLiteral("TENANT_OWNER"));

    FakeBackend m_backend;
    // Made anew by init() for each test call and not signed in until a test asks for it.
    std::unique_ptr<ServiceSession> m_session;
};

void HomeSectionsServiceTest::initTestCase()
{
    QVERIFY(m_backend.start());
    // A process-wide override, which cleanupTestCase() removes once this back end is no longer
    // used.
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

// Resets without signing in, so tests that call the service have to use signInOwner() themselves.
void HomeSectionsServiceTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    TenantCapabilitiesService::instance().resetForTesting();
    m_session = std::make_unique<ServiceSession>();
}

void HomeSectionsServiceTest::cleanup()
{
    // The session goes first; the singleton's loaded capabilities are dropped after it, so the
    // next test class doesn't inherit them.
    m_session.reset();
    TenantCapabilitiesService::instance().resetForTesting();
}

void HomeSectionsServiceTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Signs in and loads capabilities with the marketplace flag switched on or off. The order matters:
// the session and the route have to exist before the refresh, and the log is cleared after it, so
// the refresh is not counted as a request of the tested call.
void HomeSectionsServiceTest::signInOwner(bool marketplace, const QString &role)
{
    m_session->signIn(role);
    m_backend.on("GET", kHomeCapabilities,
                 FakeBackend::json(200, QByteArray(R"({"tenantId":"t-1","uiType":{"marketplaceEnabled":)") + (marketplace ? "true" : "false") + "}}"));
    runTask(TenantCapabilitiesService::instance().refresh());
    m_backend.clearRequests();
}

void HomeSectionsServiceTest::defaultSectionReader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // "code|limit|window" or the failure

    // The failing rows share this one text, so the row name is what tells which rule was broken.
    const QString invalid = QStringLiteral("Invalid default homepage settings. Please refresh.");
    // 100 is the highest limit accepted; the row with 101 further down is the first one refused.
    QTest::newRow("top with limit") << homeDefault("TOP_BRANDS", 1, "100", R"(,"windowDays":30)") << "TOP_BRANDS|100|30";
    // Covers the lowest limit, 1, and a window of 0, which is kept as a value: the result ends in
    // 0 and not in the dash for a missing window.
    QTest::newRow("window 0 accepted") << homeDefault("NEW_BRANDS", 0, "1", R"(,"windowDays":0)") << "NEW_BRANDS|1|0";
    // ALL_BRANDS turns the limit rule around: it needs null, while TOP_BRANDS is refused with
    // null.
    QTest::newRow("all without limit") << homeDefault("ALL_BRANDS", 0, "null") << "ALL_BRANDS|-|-";
    QTest::newRow("limit on all brands") << homeDefault("ALL_BRANDS", 0, "5") << invalid;
    QTest::newRow("limit 0") << homeDefault("TOP_BRANDS", 0, "0") << invalid;
    QTest::newRow("limit 101") << homeDefault("TOP_BRANDS", 0, "101") << invalid;
    QTest::newRow("limit null on top") << homeDefault("TOP_BRANDS", 0, "null") << invalid;
    // The value equals 10, but a JSON parser reads 10.0 as a floating-point number, and the reader
    // accepts integers here.
    QTest::newRow("limit 10.0 is no integer") << homeDefault("TOP_BRANDS", 0, "10.0") << invalid;
    QTest::newRow("code case matters") << homeDefault("top_brands", 0) << invalid;
    QTest::newRow("negative position") << homeDefault("TOP_BRANDS", -1) << invalid;
    // A title of two spaces counts as empty, so having characters is not enough.
    QTest::newRow("blank title")
        << QByteArray(R"({"id":"x","code":"TOP_BRANDS","title":"  ","isActive":true,"sortOrder":0,"brandLimit":3,"requiresLocation":false})")
        << invalid;
    // The text "true" is not converted to a boolean; the whole section is refused.
    QTest::newRow("flag as text")
        << QByteArray(R"({"id":"x","code":"TOP_BRANDS","title":"T","isActive":"true","sortOrder":0,"brandLimit":3,"requiresLocation":false})")
        << invalid;
    QTest::newRow("empty id")
        << QByteArray(R"({"id":"","code":"TOP_BRANDS","title":"T","isActive":true,"sortOrder":0,"brandLimit":3,"requiresLocation":false})")
        << invalid;
}

void HomeSectionsServiceTest::defaultSectionReader()
{
    QFETCH(QByteArray, json);
    const QString got = homeReadOutcome([&json]() -> QString {
        const MarketplaceDefaultSection section = MarketplaceDefaultSection::fromMap(objectOf(json));
        // Limit and window are optional. The dash keeps a missing value apart from a real 0.
        return section.code() + u'|' + (section.brandLimit ? QString::number(*section.brandLimit) : QStringLiteral("-")) + u'|'
            + (section.windowDays ? QString::number(*section.windowDays) : QStringLiteral("-"));
    });
    QTEST(got, "expected");
}

void HomeSectionsServiceTest::defaultSettingsReader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // codes in display order, or the failure

    // Settings are complete when each of the four codes is present exactly once.
    const QString incomplete = QStringLiteral("Incomplete default homepage settings. Please refresh.");
    // The input lists NEARBY_BRANDS first at position 3; sorted by position it comes last.
    QTest::newRow("sorted by position") << homeDefaults() << "ALL_BRANDS,TOP_BRANDS,NEW_BRANDS,NEARBY_BRANDS";
    // With all four at position 0 the code decides, in alphabetical order and regardless of the
    // order in the JSON.
    QTest::newRow("equal positions by code")
        << QByteArray(R"({"tenantId":"t-1","sections":[)" + homeDefault("TOP_BRANDS", 0) + "," + homeDefault("NEW_BRANDS", 0) + ","
                      + homeDefault("NEARBY_BRANDS", 0) + "," + homeDefault("ALL_BRANDS", 0, "null") + "]}")
        << "ALL_BRANDS,NEARBY_BRANDS,NEW_BRANDS,TOP_BRANDS";
    QTest::newRow("three sections")
        << QByteArray(R"({"tenantId":"t-1","sections":[)" + homeDefault("TOP_BRANDS", 0) + "," + homeDefault("NEW_BRANDS", 1) + ","
                      + homeDefault("ALL_BRANDS", 2, "null") + "]}")
        << incomplete;
    // There are four entries, so a check of the count alone would pass. TOP_BRANDS appears twice
    // and NEARBY_BRANDS is absent.
    QTest::newRow("one code twice")
        << QByteArray(R"({"tenantId":"t-1","sections":[)" + homeDefault("TOP_BRANDS", 0) + "," + homeDefault("TOP_BRANDS", 1) + ","
                      + homeDefault("NEW_BRANDS", 2) + "," + homeDefault("ALL_BRANDS", 3, "null") + "]}")
        << incomplete;
    // A tenant id that isn't text has its own message. The section list is empty as well, yet the
    // text is not the incomplete one.
    QTest::newRow("tenant not text") << QByteArray(R"({"tenantId":1,"sections":[]})") << "Invalid default homepage settings.";
}

void HomeSectionsServiceTest::defaultSettingsReader()
{
    QFETCH(QByteArray, json);
    const QString got = homeReadOutcome([&json]() -> QString {
        QStringList codes;
        // The loop binds to a member of the temporary settings object, which keeps the whole
        // object alive until the loop ends.
        for (const MarketplaceDefaultSection &section : MarketplaceDefaultSettings::fromMap(objectOf(json)).sections)
            codes.append(section.code());
        return codes.join(u',');
    });
    QTEST(got, "expected");
}

void HomeSectionsServiceTest::updateBody_data()
{
    // The enum travels as an int and is cast back in updateBody().
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title"); // "-" for none
    // The marker for no value is -99 and not -1, because -1 is itself tested as a negative
    // position.
    QTest::addColumn<int>("order");     // -99 for none
    QTest::addColumn<int>("limit");     // -99 for none
    QTest::addColumn<QString>("expected");

    const QString limitText = QStringLiteral("Choose a brand limit from 1 to 100. All brands has no limit.");
    const QString heading = QString::fromUtf8("Enter a heading of 1\u2013120 characters.");
    // The expected text is compared character for character, so the order of the keys counts, and
    // fields that were not set must be absent and not null.
    QTest::newRow("visibility only") << int(MarketplaceDefaultSectionType::top) << "-" << -99 << -99
                                     << R"({"code":"TOP_BRANDS","isActive":true})";
    QTest::newRow("all keys, title trimmed") << int(MarketplaceDefaultSectionType::newest) << "  New  " << 2 << 5
                                             << R"({"code":"NEW_BRANDS","isActive":true,"title":"New","sortOrder":2,"brandLimit":5})";
    // 122 characters go in and 120 are left after trimming, so the length is measured on the
    // trimmed title.
    QTest::newRow("120 after trimming") << int(MarketplaceDefaultSectionType::top) << (u' ' + QString(120, u'x') + u' ') << -99 << -99
                                        << QStringLiteral(R"({"code":"TOP_BRANDS","isActive":true,"title":"%1"})").arg(QString(120, u'x'));
    QTest::newRow("121 characters") << int(MarketplaceDefaultSectionType::top) << QString(121, u'x') << -99 << -99 << heading;
    // Three spaces trim to nothing, which falls below the minimum of 1.
    QTest::newRow("blank heading") << int(MarketplaceDefaultSectionType::top) << "   " << -99 << -99 << heading;
    QTest::newRow("negative position") << int(MarketplaceDefaultSectionType::top) << "-" << -1 << -99
                                       << "Display order cannot be negative.";
    // ALL_BRANDS refuses a limit that would be fine for another type; the message is the same as
    // for a limit out of range.
    QTest::newRow("limit on all brands") << int(MarketplaceDefaultSectionType::all) << "-" << -99 << 5 << limitText;
    QTest::newRow("limit 101") << int(MarketplaceDefaultSectionType::nearby) << "-" << -99 << 101 << limitText;
}

void HomeSectionsServiceTest::updateBody()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(int, order);
    QFETCH(int, limit);
    MarketplaceDefaultSectionUpdate update;
    update.type = MarketplaceDefaultSectionType(type);
    update.isActive = true;
    // Fields are set only when the row has a real value, so the rest stay empty optionals and
    // should not reach the JSON.
    if (title != u"-")
        update.title = title;
    if (order != -99)
        update.sortOrder = order;
    if (limit != -99)
        update.brandLimit = limit;
    // Building the map is also where the update is validated, so a bad field throws here and its
    // message becomes the outcome.
    const QString got = homeReadOutcome([&update]() -> QString { return QString::fromUtf8(writeJson(update.toMap())); });
    QTEST(got, "expected");
}

// The two readers differ in strictness. The section reader copes with odd or missing values, while
// the order reader refuses the whole answer when a position or flag has the wrong type.
void HomeSectionsServiceTest::sectionAndOrderReaders_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    // The numeric id 7 is turned into text, the missing type list becomes empty, and the text flag
    // reads as false, which hides the section instead of failing.
    QTest::newRow("section without types, text flag hidden")
        << "section" << QByteArray(R"({"id":7,"title":"Hot","isActive":"true"})") << "7|Hot||0";
    // The missing title gives an empty string, hence the two bars next to each other.
    QTest::newRow("section shown") << "section" << QByteArray(R"({"id":"s","businessTypes":["A","B"],"sortOrder":2,"isActive":true})")
                                   << "s||A,B|1";
    QTest::newRow("order") << "order" << homeOrder("s1", R"("RESTAURANT")") << "s1|RESTAURANT|b1@0,b2@2";
    // The quoted pattern with 0 matches the first brand alone, as the second sits at 2, so one bad
    // entry is enough to refuse the order. The outer QByteArray copies the result before the
    // temporary it was edited in goes away.
    QTest::newRow("order position as text") << "order"
                                            << QByteArray(homeOrder("s1").replace(R"("sectionSortOrder":0)", R"("sectionSortOrder":"0")"))
                                            << "Invalid section brand order.";
    QTest::newRow("order flag as text") << "order" << QByteArray(homeOrder("s1").replace(R"("hasCustomOrder":true)", R"("hasCustomOrder":"true")"))
                                        << "Invalid section brand order.";
}

void HomeSectionsServiceTest::sectionAndOrderReaders()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, json);
    const QString got = homeReadOutcome([&]() -> QString {
        // The reader column picks the type to parse, and the two branches write different layouts:
        // id, title, types and flag for a section; section id, type and brands for an order.
        if (reader == u"section") {
            const MarketplaceHomeSection section = MarketplaceHomeSection::fromMap(objectOf(json));
            // The flag is printed as a number, so shown is 1 and hidden is 0.
            return section.id + u'|' + section.title + u'|' + section.businessTypes.join(u',') + u'|' + QString::number(section.isActive);
        }
        const SectionBrandOrder order = SectionBrandOrder::fromMap(objectOf(json));
        QStringList entries;
        for (const SectionBrandEntry &entry : order.brands)
            entries.append(entry.brand.id() + u'@' + QString::number(entry.sectionSortOrder));
        // A null business type prints as a dash, which sets it apart from a type with an empty
        // name.
        return order.sectionId + u'|' + order.businessType.value_or(QStringLiteral("-")) + u'|' + entries.join(u',');
    });
    QTEST(got, "expected");
}

// A row names the operation, the exact request it should send, the reply to give and the outcome.
// Rows with a failing outcome still expect the request, because there it is the reply that is
// refused.
void HomeSectionsServiceTest::requests_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("body"); // empty: none expected
    QTest::addColumn<QString>("outcome");

    // The slash in the id is deliberate input: pasted unescaped into a URL it would split the id
    // into two path segments.
    const QByteArray section = R"({"id":"s/1","title":"Dinner","businessTypes":["RESTAURANT"],"isActive":true})";
    const QByteArray list = R"({"sections":[)" + section + "]}";
    // The slash has to go out as %2F, so the id s/1 stays a single segment.
    const QByteArray sectionPath = kHomeBase + "/s%2F1";
    const QString unexpected = QStringLiteral("Unexpected brand list. Please reopen this section.");
    QTest::newRow("list") << "list" << QByteArray("GET") << kHomeBase << 200 << list << QByteArray() << "ok";
    QTest::newRow("get: id one segment") << "get" << QByteArray("GET") << sectionPath << 200 << section << QByteArray() << "ok";
    QTest::newRow("create") << "create" << QByteArray("POST") << kHomeBase << 201 << section
                            << QByteArray(R"({"title":"Dinner","businessTypes":["RESTAURANT"],"isActive":false})") << "ok";
    // Creating insists on 201. A 200 with a perfectly readable section still fails, and as the
    // reply has no message field its whole body appears after the status.
    QTest::newRow("create answered 200 fails") << "create" << QByteArray("POST") << kHomeBase << 200 << section
                                               << QByteArray(R"({"title":"Dinner","businessTypes":["RESTAURANT"],"isActive":false})")
                                               << QString::fromUtf8("[200] " + section);
    QTest::newRow("update") << "update" << QByteArray("PUT") << sectionPath << 200 << section
                            << QByteArray(R"({"title":"Dinner","businessTypes":["RESTAURANT"],"isActive":false})") << "ok";
    // A 204 has no body, so deleting has to succeed without parsing one.
    QTest::newRow("delete") << "delete" << QByteArray("DELETE") << sectionPath << 204 << QByteArray() << QByteArray() << "ok";
    QTest::newRow("reorder") << "reorder" << QByteArray("PUT") << QByteArray(kHomeBase + "/order") << 200 << list
                             << QByteArray(R"({"sectionIds":["b","a"]})") << "ok";
    QTest::newRow("defaults") << "defaults" << QByteArray("GET") << QByteArray(kHomeBase + "/default-settings") << 200 << homeDefaults()
                              << QByteArray() << "ok";
    // The answer is well formed but names t-2 while t-1 is signed in, so it is treated as a change
    // of account.
    QTest::newRow("defaults of another tenant") << "defaults" << QByteArray("GET") << QByteArray(kHomeBase + "/default-settings") << 200
                                                << homeDefaults("t-2") << QByteArray() << "Account changed. Reopen homepage sections.";
    // The updates keep the order they were passed in, and unset fields are left out of each entry.
    QTest::newRow("save defaults") << "saveDefaults" << QByteArray("PUT") << QByteArray(kHomeBase + "/default-settings") << 200
                                   << homeDefaults()
                                   << QByteArray(R"({"sections":[{"code":"TOP_BRANDS","isActive":false,"brandLimit":5},)"
                                                 R"({"code":"ALL_BRANDS","isActive":true,"sortOrder":3}]})")
                                   << "ok";
    // The type goes into the query, and the answer repeats it. The rows below show that the answer
    // has to match the request in section, tenant and type.
    QTest::newRow("brands with a type") << "brands-type" << QByteArray("GET") << QByteArray(sectionPath + "/brands?businessType=RESTAURANT")
                                        << 200 << homeOrder("s/1", R"("RESTAURANT")") << QByteArray() << "ok";
    QTest::newRow("brands of another section") << "brands" << QByteArray("GET") << QByteArray(sectionPath + "/brands") << 200
                                               << homeOrder("s2") << QByteArray() << unexpected;
    QTest::newRow("brands of another tenant") << "brands" << QByteArray("GET") << QByteArray(sectionPath + "/brands") << 200
                                              << homeOrder("s/1", "null", "t-2") << QByteArray() << unexpected;
    // No type was asked for, so an answer limited to GROCERY would be an incomplete list and is
    // refused.
    QTest::newRow("brands answered for a type") << "brands" << QByteArray("GET") << QByteArray(sectionPath + "/brands") << 200
                                                << homeOrder("s/1", R"("GROCERY")") << QByteArray() << unexpected;
    QTest::newRow("save order with type") << "saveOrder" << QByteArray("PUT") << QByteArray(sectionPath + "/brands/order") << 200
                                          << homeOrder("s/1", R"("RESTAURANT")")
                                          << QByteArray(R"({"brandIds":["b2","b1"],"expectedUpdatedAt":"v1","businessType":"RESTAURANT"})")
                                          << "ok";
    // A conflict reaches the caller as an API error with its status, so the caller can tell 409
    // from other failures.
    QTest::newRow("stale order") << "saveOrder" << QByteArray("PUT") << QByteArray(sectionPath + "/brands/order") << 409
                                 << QByteArray(R"({"message":"Order changed."})")
                                 << QByteArray(R"({"brandIds":["b2","b1"],"expectedUpdatedAt":"v1","businessType":"RESTAURANT"})")
                                 << "[409] Order changed.";
    // A reset concerns the whole section, so an answer for one type doesn't fit even though the
    // section and tenant are right.
    QTest::newRow("reset answered with a type") << "reset" << QByteArray("DELETE") << QByteArray(sectionPath + "/brands/order") << 200
                                                << homeOrder("s/1", R"("RESTAURANT")") << QByteArray() << unexpected;
}

void HomeSectionsServiceTest::requests()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, body);
    signInOwner();
    // The route is registered for this exact method and target.
    m_backend.on(method, target, FakeBackend::json(status, reply));
    const MarketplaceHomeSectionsService service;
    // Passed unescaped; encoding it for the path is left to the service.
    const QString id = QStringLiteral("s/1");
    const bj::object sectionBody = objectOf(R"({"title":"Dinner","businessTypes":["RESTAURANT"],"isActive":false})");

    QString outcome;
    if (op == u"list")
        outcome = homeOutcome(service.list());
    else if (op == u"get")
        outcome = homeOutcome(service.get(id));
    else if (op == u"create")
        outcome = homeOutcome(service.save(std::nullopt, sectionBody));
    else if (op == u"update")
        outcome = homeOutcome(service.save(id, sectionBody));
    else if (op == u"delete")
        outcome = homeOutcome(service.deleteSection(id));
    else if (op == u"reorder")
        outcome = homeOutcome(service.reorder({QStringLiteral("b"), QStringLiteral("a")}));
    else if (op == u"defaults")
        outcome = homeOutcome(service.defaults());
    else if (op == u"saveDefaults") {
        // The values stand for type, active flag, title, position and limit. This update sets just
        // the limit, the next one just the position.
        MarketplaceDefaultSectionUpdate top{MarketplaceDefaultSectionType::top, false, std::nullopt, std::nullopt, 5};
        MarketplaceDefaultSectionUpdate all{MarketplaceDefaultSectionType::all, true, std::nullopt, 3, std::nullopt};
        outcome = homeOutcome(service.saveDefaults({top, all}));
    } else if (op == u"brands-type")
        outcome = homeOutcome(service.brands(id, QStringLiteral("RESTAURANT")));
    else if (op == u"brands")
        outcome = homeOutcome(service.brands(id, std::nullopt));
    else if (op == u"saveOrder") {
        // The version and the type of the request come from the loaded order, here v1 and
        // RESTAURANT; the new sequence of ids is all that is passed separately.
        SectionBrandOrder order = SectionBrandOrder::fromMap(objectOf(homeOrder("s/1", R"("RESTAURANT")")));
        outcome = homeOutcome(service.saveBrandOrder(order, {QStringLiteral("b2"), QStringLiteral("b1")}));
    } else if (op == u"reset")
        outcome = homeOutcome(service.resetBrandOrder(id));
    QTEST(outcome, "outcome");

    const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
    // Exactly one request, in the failing rows as well: a refused answer or a 409 must not lead to
    // a second attempt.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, method);
    // The raw target still holds the percent escapes. A decoded path would read s/1 either way and
    // hide a wrongly split id.
    QCOMPARE(sent.first().rawTarget, target);
    QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tok-u1"));
    // An empty column means that the request must carry no body at all, not that the body is left
    // unchecked.
    if (body.isEmpty())
        QVERIFY(sent.first().body.isEmpty());
    else
        QCOMPARE(parsed(sent.first().body), parsed(body));
}

// These rows must fail before anything is sent. The first two are stopped by the role or the
// marketplace flag, the others by the updates themselves.
void HomeSectionsServiceTest::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("marketplace");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("outcome");

    // One message covers both a wrong role and a tenant without the marketplace.
    const QString owners = QStringLiteral("Homepage sections are available to marketplace owners.");
    const QString choose = QStringLiteral("Choose one to four different default sections.");
    QTest::newRow("manager") << "BRANCH_MANAGER" << true << "list" << owners;
    QTest::newRow("marketplace off") << "TENANT_OWNER" << false << "brands" << owners;
    QTest::newRow("no updates") << "TENANT_OWNER" << true << "none" << choose;
    // Five can't be valid, as there are four section types; the updates passed are also all of the
    // same type.
    QTest::newRow("five updates") << "TENANT_OWNER" << true << "five" << choose;
    QTest::newRow("same type twice") << "TENANT_OWNER" << true << "twice" << choose;
    // The first update of the pair is fine by itself; the second puts a limit on ALL_BRANDS. One
    // bad update holds back the whole batch.
    QTest::newRow("an invalid update") << "TENANT_OWNER" << true << "invalid"
                                       << "Choose a brand limit from 1 to 100. All brands has no limit.";
}

void HomeSectionsServiceTest::refusedBeforeAnyRequest()
{
    QFETCH(QString, role);
    QFETCH(bool, marketplace);
    QFETCH(QString, op);
    signInOwner(marketplace, role);
    const MarketplaceHomeSectionsService service;
    const MarketplaceDefaultSectionUpdate top{MarketplaceDefaultSectionType::top, true, std::nullopt, std::nullopt, std::nullopt};
    // The limit of 4 lies within 1 to 100, so it is the type that makes this update invalid.
    const MarketplaceDefaultSectionUpdate all{MarketplaceDefaultSectionType::all, true, std::nullopt, std::nullopt, 4};
    QString outcome;
    if (op == u"list")
        outcome = homeOutcome(service.list());
    else if (op == u"brands")
        outcome = homeOutcome(service.brands(QStringLiteral("s"), std::nullopt));
    else if (op == u"none")
        outcome = homeOutcome(service.saveDefaults({}));
    else if (op == u"five")
        outcome = homeOutcome(service.saveDefaults({top, top, top, top, top}));
    else if (op == u"twice")
        outcome = homeOutcome(service.saveDefaults({top, top}));
    else
        outcome = homeOutcome(service.saveDefaults({top, all}));
    QTEST(outcome, "outcome");
    // signInOwner() cleared the log after its own refresh, so 0 means that the refused call sent
    // nothing.
    QCOMPARE(m_backend.requests().size(), 0);
}

// Covers both moments at which an account change can be noticed: before the request goes out and
// after its answer has come back. Both give the same message.
void HomeSectionsServiceTest::accountChangeDuringCall()
{
    signInOwner();
    const MarketplaceHomeSectionsService service;
    // Another user of the same tenant signs in: the instance made for the first refuses at once.
    m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), QStringLiteral("u2"));
    // The tenant is still t-1, so comparing tenants would not be enough to notice the new user.
    QCOMPARE(homeOutcome(service.list()), QStringLiteral("Account changed. Reopen homepage sections."));
    QCOMPARE(m_backend.requests().size(), 0);

    // An answer that arrives after the switch is refused too.
    const MarketplaceHomeSectionsService second;
    // This instance is made after the switch to u2, so its request does go out. The session is
    // reset while the back end is answering, which makes the account differ once the answer is
    // read.
    m_backend.onRequest("GET", kHomeBase + "/default-settings", [](const FakeBackend::RecordedRequest &) {
        AdminSession::instance().resetForTesting();
        return FakeBackend::json(200, homeDefaults());
    });
    // The answer names t-1 and is complete, so its content gives no ground for refusal; the
    // session reset during the call does.
    QCOMPARE(homeOutcome(second.defaults()), QStringLiteral("Account changed. Reopen homepage sections."));
}

// As the Q_OBJECT class is declared in this .cpp, its moc output is included right after it.
KORVELIN_TEST(HomeSectionsServiceTest)
#include "home_sections_service_test.moc"
