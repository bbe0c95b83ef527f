/*
 * Checks how brand type replies are read and how the service behind them acts against a fake HTTP
 * backend. The reader and catalog tests parse JSON straight into objects; the service tests sign
 * in, set a scripted reply, run a call and compare the text a failure shows. One backend serves
 * the whole run, while its routes, its recorded requests and the session are renewed around each
 * row. A service test signs in before it creates its service, because the service stays tied to
 * the account it started with.
 */
#include "support/test_registry.h"

#include "types_fixture.h"

#include "api/admin_api_core.h"
#include "services/brand_type_tags_service.h"

#include <QTest>

using namespace types_test;

namespace {

// The text a failed call shows, or "ok".
template<class T>
QString outcomeOf(QCoro::Task<T> task)
{
    // Success and failure both end as one string, so a table row can hold either in the same
    // column. The translation has to happen inside the handler, since std::current_exception() is
    // null once the handler is left.
    try {
        runTask(std::move(task));
        return QStringLiteral("ok");
    } catch (...) {
        return brandTypeError(std::current_exception());
    }
}

} // namespace

// Qt Test calls a slot once per row of its matching _data slot and runs init and cleanup around
// each of those rows, so state set up in init is fresh per row and not merely per function.
class BrandTypeServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void readers_data();
    void readers();
    void catalogLookups();
    void requests_data();
    void requests();
    void roleAndIdentity();
    void answerAfterAccountChangeIsRefused();
    void brandsReplyCheck_data();
    void brandsReplyCheck();
    void errorText_data();
    void errorText();

private:
    // Started once in initTestCase and shared by the whole class; init clears what a former row
    // left in it.
    FakeBackend m_backend;
    // Held by pointer so that cleanup can destroy the fixture, and with it the installed stores
    // and clock, before init builds the next one.
    std::unique_ptr<SessionFixture> m_session;
};

void BrandTypeServiceTest::initTestCase()
{
    // The server has to be up before its base URL is handed to ApiHandler. If the start fails,
    // QVERIFY returns at once and the override is not set.
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void BrandTypeServiceTest::init()
{
    // Old routes could answer a call that the current row did not script, and old requests would
    // upset the exact counts that the tests compare.
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_session = std::make_unique<SessionFixture>();
}

void BrandTypeServiceTest::cleanup()
{
    // The old fixture must be gone before init runs. An assignment from make_unique builds the new
    // object first and destroys the old one afterwards, so the old destructor would clear the
    // store and clock instances that the new fixture had just installed.
    m_session.reset();
}

void BrandTypeServiceTest::cleanupTestCase()
{
    // Removes the override, so that code running later in the same process is not sent to this
    // backend.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void BrandTypeServiceTest::readers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // "code|active|activeBrands|total|sections", or "fail"

    QTest::newRow("all fields") << tagJson("t1", "RESTAURANT", "Restaurants", true, 2, 3, 1) << "RESTAURANT|1|2|3|1";
    // The flag counts only as a JSON boolean. Text in its place is no error, it just reads as
    // inactive, unlike text in a count further down. The absent counts read as 0.
    QTest::newRow("text true is not active")
        << QByteArray(R"({"id":"t1","code":"X","name":"X","isActive":"true"})") << "X|0|0|0|0";
    // Fractions are cut towards zero: 2.9 gives 2, and -1.5 gives -1 where rounding down would
    // give -2. The negative count is kept and not raised to 0.
    QTest::newRow("fractions dropped")
        << QByteArray(R"({"id":"t1","code":"X","name":"X","activeBrandCount":2.9,"totalBrandCount":-1.5})")
        << "X|0|2|-1|0";
    // Reading leaves the code alone: lower case and the inner space survive. Normalizing is a
    // separate step, covered in catalogLookups.
    QTest::newRow("odd code kept as sent") << QByteArray(R"({"id":"t1","code":"fast food","name":"F"})")
                                           << "fast food|0|0|0|0";
    QTest::newRow("number id fails") << QByteArray(R"({"id":1,"code":"X","name":"X"})") << "fail";
    QTest::newRow("missing name fails") << QByteArray(R"({"id":"t1","code":"X"})") << "fail";
    QTest::newRow("count as text fails") << QByteArray(R"({"id":"t1","code":"X","name":"X","sectionCount":"3"})")
                                         << "fail";
    // A null is not the same as an absent count: absent reads as 0, as in the rows above, but null
    // fails the whole tag.
    QTest::newRow("count null fails") << QByteArray(R"({"id":"t1","code":"X","name":"X","sectionCount":null})")
                                      << "fail";
}

void BrandTypeServiceTest::readers()
{
    QFETCH(QByteArray, json);
    QString got;
    try {
        // Only a BrandTypeReadError becomes "fail"; another exception type is not caught here and
        // so cannot pass for an expected refusal. Text that is not JSON does not throw at all, it
        // ends the process inside parsed().
        const BrandTypeTag tag = BrandTypeTag::fromMap(parsed(json).as_object());
        got = QStringLiteral("%1|%2|%3|%4|%5")
                  .arg(tag.code())
                  .arg(int(tag.isActive()))
                  .arg(tag.activeBrandCount())
                  .arg(tag.totalBrandCount())
                  .arg(tag.sectionCount());
    } catch (const BrandTypeReadError &) {
        got = QStringLiteral("fail");
    }
    QTEST(got, "expected");
}

void BrandTypeServiceTest::catalogLookups()
{
    // Three tags in a fixed order with the middle one, GROCERY, inactive, plus 4 active brands
    // without a type. The lookups below rely on that order and on that one inactive tag.
    const BrandTypeCatalog catalog = BrandTypeCatalog::fromMap(
        parsed(catalogJson({tagJson("a", "RESTAURANT", "Restaurants"), tagJson("b", "GROCERY", "Groceries", false),
                            tagJson("c", "PHARMACY", "Pharmacies")},
                           4))
            .as_object());
    QCOMPARE(catalog.untypedActiveBrandCount(), 4);
    // Normalizing trims spaces, tabs and line ends from both sides and turns the rest to upper
    // case.
    QCOMPARE(normalizeBrandType(QStringLiteral(" \trestaurant \n")), QStringLiteral("RESTAURANT"));
    // The lookup ignores case: "restaurant" finds the tag stored as RESTAURANT. A code that no tag
    // carries gives an empty result, not an exception.
    QCOMPARE(catalog.find(QStringLiteral("restaurant"))->id(), QStringLiteral("a"));
    QVERIFY(!catalog.find(QStringLiteral("BAKERY")));

    // Joining the ids makes one comparison check both which tags came back and in which order.
    const auto ids = [](const QList<BrandTypeTag> &tags) {
        QStringList out;
        for (const BrandTypeTag &tag : tags)
            out.append(tag.id());
        return out.join(u',');
    };
    // With no code in use by a record, only active tags are offered, so "b" drops out.
    QCOMPARE(ids(catalog.selectable({})), QStringLiteral("a,c"));
    // A record carrying the archived type keeps it offered, in catalog order.
    QCOMPARE(ids(catalog.selectable({QStringLiteral(" grocery ")})), QStringLiteral("a,b,c"));

    // Both levels of the shape are checked: "tags" must be a list, and its entries must be
    // objects. A wrong entry fails the whole catalog instead of being skipped.
    QVERIFY_THROWS_EXCEPTION(BrandTypeReadError, BrandTypeCatalog::fromMap(parsed(R"({"tags":{}})").as_object()));
    QVERIFY_THROWS_EXCEPTION(BrandTypeReadError,
                             BrandTypeCatalog::fromMap(parsed(R"({"tags":[1]})").as_object()));
}

void BrandTypeServiceTest::requests_data()
{
    // Selects the branch in requests(); a new name here needs a branch there, otherwise the
    // outcome stays empty and the row fails.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("method");
    // Path and query exactly as they go over the wire, so percent escapes count.
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("body"); // empty: no body expected
    QTest::addColumn<QString>("outcome");

    // The id contains a slash on purpose. Sent raw it would split into two path segments, so the
    // rows with an id expect it as t%2F1.
    const QByteArray tag = tagJson("t/1", "FAST_FOOD", "Fast food");
    const QByteArray catalog = catalogJson({tag});
    QTest::newRow("list all") << "list" << QByteArray("GET") << kTagsPath << 200 << catalog << QByteArray() << "ok";
    // A filter of false is still a filter and is sent as active=false; without one, as in the row
    // above, the address has no query.
    QTest::newRow("list inactive") << "list-inactive" << QByteArray("GET") << QByteArray(kTagsPath + "?active=false") << 200
                                   << catalog << QByteArray() << "ok";
    QTest::newRow("get: id is one segment") << "get" << QByteArray("GET") << QByteArray(kTagsPath + "/t%2F1") << 200 << tag
                                            << QByteArray() << "ok";
    // The typed " fast food " goes out as "fast food": trimmed, but neither upper-cased nor given
    // an underscore. The form FAST_FOOD appears only in the reply.
    QTest::newRow("create sends the trimmed code as typed")
        << "create" << QByteArray("POST") << kTagsPath << 201 << tag
        << QByteArray(R"({"name":"Fast food","isActive":true,"code":"fast food"})") << "ok";
    // Three spaces trim to nothing, and the "code" key is then left out of the body instead of
    // being sent with an empty text.
    QTest::newRow("create with a blank code sends none")
        << "create-blank" << QByteArray("POST") << kTagsPath << 201 << tag
        << QByteArray(R"({"name":"Fast food","isActive":true})") << "ok";
    // A create must be answered with 201. A 200 counts as failure even though it is a success
    // status, and the user sees the general save text.
    QTest::newRow("create answered 200 fails") << "create" << QByteArray("POST") << kTagsPath << 200 << QByteArray()
                                               << QByteArray(R"({"name":"Fast food","isActive":true,"code":"fast food"})")
                                               << "Unable to save business type.";
    // requests() passes the code "FAST" along with the id, yet the expected body has no "code"
    // key.
    QTest::newRow("update never sends a code")
        << "update" << QByteArray("PUT") << QByteArray(kTagsPath + "/t%2F1") << 200 << tag
        << QByteArray(R"({"name":"Fast food","isActive":false})") << "ok";
    QTest::newRow("delete") << "delete" << QByteArray("DELETE") << QByteArray(kTagsPath + "/t%2F1") << 204 << QByteArray()
                            << QByteArray() << "ok";
    // The message in a refusal's body is shown as it stands, so the user learns the server's
    // reason.
    QTest::newRow("delete refused while in use")
        << "delete" << QByteArray("DELETE") << QByteArray(kTagsPath + "/t%2F1") << 409
        << QByteArray(R"({"message":"Business type is in use."})") << QByteArray() << "Business type is in use.";
    // The reply repeats the tenant, the type and the filter of the request, and the service
    // compares them; brandsReplyCheck covers the mismatches.
    QTest::newRow("brands active")
        << "brands" << QByteArray("GET") << QByteArray(kTagsPath + "/t%2F1/brands?active=true") << 200
        << QByteArray(R"({"tenantId":"t-1","tag":{"id":"t/1"},"active":true,"brands":[{"id":"b1","name":"Grill"}]})")
        << QByteArray() << "ok";
    // The tag lacks both code and name, and the error names the code. One bad tag makes the whole
    // list call fail.
    QTest::newRow("malformed catalog fails the call")
        << "list" << QByteArray("GET") << kTagsPath << 200 << QByteArray(R"({"tags":[{"id":"x"}]})") << QByteArray()
        << "Business type reply without a text \"code\".";
}

void BrandTypeServiceTest::requests()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, body);
    // The owner role is needed because several rows write, which the service refuses for a branch
    // manager before sending anything.
    m_session->signIn(QStringLiteral("TENANT_OWNER"));
    // Only this row's method and target get a scripted reply, so a call to another address cannot
    // pick it up.
    m_backend.on(method, target, FakeBackend::json(status, reply));
    const BrandTypeTagsService service;
    const QString id = QStringLiteral("t/1");

    QString outcome;
    // In save() the first value decides between create and update: nullopt leads to POST on the
    // list path, an id to PUT on that tag's path.
    if (call == u"list")
        outcome = outcomeOf(service.list());
    else if (call == u"list-inactive")
        outcome = outcomeOf(service.list(false));
    else if (call == u"get")
        outcome = outcomeOf(service.get(id));
    else if (call == u"create")
        outcome = outcomeOf(service.save({std::nullopt, true, QStringLiteral(" Fast food "), QStringLiteral(" fast food ")}));
    else if (call == u"create-blank")
        outcome = outcomeOf(service.save({std::nullopt, true, QStringLiteral("Fast food"), QStringLiteral("   ")}));
    else if (call == u"update")
        outcome = outcomeOf(service.save({id, false, QStringLiteral("Fast food"), QStringLiteral("FAST")}));
    else if (call == u"delete")
        outcome = outcomeOf(service.deleteTag(id));
    else if (call == u"brands")
        outcome = outcomeOf(service.brands(id, true));
    // Compared before the requests, so that a failing row first shows the error text, which
    // explains more than a wrong request count.
    QTEST(outcome, "outcome");

    const QList<FakeBackend::RecordedRequest> requests = m_backend.requests();
    // Exactly one request, also for the rows that fail: a 409 or a malformed reply is not followed
    // by a second try.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, method);
    // The raw target is compared because decoding would make t%2F1 and t/1 look alike.
    QCOMPARE(requests.first().rawTarget, target);
    // The token is "tok-" plus the user id, and signIn uses u1 when none is given.
    QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer tok-u1"));
    // Both bodies pass through the same parser and writer, so spacing makes no difference. An
    // empty expectation is handled apart because empty text is not JSON and parsed() would end the
    // process.
    if (body.isEmpty())
        QVERIFY(requests.first().body.isEmpty());
    else
        QCOMPARE(writeJson(parsed(requests.first().body)), writeJson(parsed(body)));
}

void BrandTypeServiceTest::roleAndIdentity()
{
    m_backend.on("GET", kTagsPath, FakeBackend::json(200, catalogJson({})));
    m_backend.on("GET", QByteArray(kTagsPath + "/t1"), FakeBackend::json(200, tagJson("t1", "X", "X")));

    // A branch manager reads but never writes; the refused write sends nothing.
    m_session->signIn(QStringLiteral("BRANCH_MANAGER"));
    // This service is kept until the end of the test, so that the later sign-ins show what an
    // account change does to an existing object.
    BrandTypeTagsService manager;
    QVERIFY(manager.isCurrent());
    QVERIFY(!manager.canManage());
    QCOMPARE(outcomeOf(manager.list()), QStringLiteral("ok"));
    QCOMPARE(outcomeOf(manager.get(QStringLiteral("t1"))), QStringLiteral("ok"));
    // Drops the two reads above, so that the count of 0 further down speaks for the refused writes
    // alone.
    m_backend.clearRequests();
    QCOMPARE(outcomeOf(manager.save({std::nullopt, true, QStringLiteral("A"), std::nullopt})),
             QStringLiteral("Business types can be managed by the owner."));
    QCOMPARE(outcomeOf(manager.deleteTag(QStringLiteral("t1"))),
             QStringLiteral("Business types can be managed by the owner."));
    QCOMPARE(m_backend.requests().size(), 0);
    // outcomeOf keeps only the text, so the status needs a catch of its own. The refusal is made
    // locally but carries 403, the status a server would use for it.
    try {
        runTask(manager.deleteTag(QStringLiteral("t1")));
        QFAIL("a manager's delete went through");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.statusCode(), std::optional<int>(403));
    }

    // Dispatchers may not even read.
    m_session->signIn(QStringLiteral("DISPATCHER"), QStringLiteral("t-1"), QStringLiteral("u9"));
    // Created while the dispatcher is signed in, so the refusal below is about the role and not
    // about a changed account. The text is the same one that refused writes give.
    const BrandTypeTagsService dispatcher;
    QCOMPARE(outcomeOf(dispatcher.list()), QStringLiteral("Business types can be managed by the owner."));

    // Another account: the manager's service is done for good, whatever the new role.
    m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"), QStringLiteral("u2"));
    // Both user and tenant differ now. canManage is false although the new account is an owner:
    // the role of the current session does not help a service that belongs to another one.
    QVERIFY(!manager.isCurrent());
    QVERIFY(!manager.canManage());
    QCOMPARE(outcomeOf(manager.list()), QStringLiteral("Account changed. Reopen business types."));
    const BrandTypeTagsService owner;
    QVERIFY(owner.canManage());

    // Signed out: the owner's service sees a changed account too.
    AdminSession::instance().resetForTesting();
    QCOMPARE(outcomeOf(owner.list()), QStringLiteral("Account changed. Reopen business types."));
}

void BrandTypeServiceTest::answerAfterAccountChangeIsRefused()
{
    m_session->signIn(QStringLiteral("TENANT_OWNER"));
    const BrandTypeTagsService service;
    // The account changes while the request is out; its answer is never used.
    m_backend.onRequest("GET", kTagsPath, [this](const FakeBackend::RecordedRequest &) {
        // Only the user changes, from u1 to u2; role and tenant stay the same, so the user alone
        // is enough to make the answer stale. The profile is seeded before the reset, so that a
        // session restored afterwards can only be u2.
        m_session->prefs.seed(AdminSession::profileJsonKey,
                              QStringLiteral(R"({"uid":"u2","role":"TENANT_OWNER","restaurantId":"t-1"})"));
        AdminSession::instance().resetForTesting();
        return FakeBackend::json(200, catalogJson({tagJson("t1", "X", "X")}));
    });
    QCOMPARE(outcomeOf(service.list()), QStringLiteral("Account changed. Reopen business types."));
    // The request did go out, so the refusal came after the answer and not from the check before
    // sending. The reply itself is a valid catalog and gives no other reason to fail.
    QCOMPARE(m_backend.requests().size(), 1);
}

void BrandTypeServiceTest::brandsReplyCheck_data()
{
    QTest::addColumn<int>("flag"); // -1 none, 0 false, 1 true
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");

    // A wrong tenant, type or filter all give this one text.
    const QString unexpected = QStringLiteral("Unexpected brand list. Please reopen this business type.");
    QTest::newRow("matches") << 0 << QByteArray(R"({"tenantId":"t-1","tag":{"id":"t1"},"active":false,"brands":[]})")
                             << "ok";
    // Null and absent both mean that the server did not filter, which fits a call without a flag.
    QTest::newRow("no flag, null") << -1 << QByteArray(R"({"tenantId":"t-1","tag":{"id":"t1"},"active":null,"brands":[]})")
                                   << "ok";
    QTest::newRow("no flag, absent") << -1 << QByteArray(R"({"tenantId":"t-1","tag":{"id":"t1"},"brands":[]})")
                                     << "ok";
    // The filter must agree in both directions: a filtered list is refused when none was asked
    // for, and an unfiltered one when a filter was.
    QTest::newRow("no flag, but filtered") << -1
                                           << QByteArray(R"({"tenantId":"t-1","tag":{"id":"t1"},"active":true,"brands":[]})")
                                           << unexpected;
    QTest::newRow("flag, but unfiltered") << 1 << QByteArray(R"({"tenantId":"t-1","tag":{"id":"t1"},"brands":[]})")
                                          << unexpected;
    QTest::newRow("other tenant") << 1
                                  << QByteArray(R"({"tenantId":"t-2","tag":{"id":"t1"},"active":true,"brands":[]})")
                                  << unexpected;
    QTest::newRow("other type") << 1 << QByteArray(R"({"tenantId":"t-1","tag":{"id":"t2"},"active":true,"brands":[]})")
                                << unexpected;
    // Tenant, type and filter all match here, so the failure comes from reading the list and has
    // its own text.
    QTest::newRow("brands not a list")
        << 1 << QByteArray(R"({"tenantId":"t-1","tag":{"id":"t1"},"active":true,"brands":{}})")
        << "Brand list reply without a list of \"brands\".";
}

void BrandTypeServiceTest::brandsReplyCheck()
{
    QFETCH(int, flag);
    QFETCH(QByteArray, reply);
    // Listing brands is a read, so a branch manager may do it. The default tenant t-1 is what the
    // replies are compared with.
    m_session->signIn(QStringLiteral("BRANCH_MANAGER"));
    // All three forms of the address give the row's reply, so the flag decides which one is asked
    // for and the test need not build the address.
    m_backend.on("GET", QByteArray(kTagsPath + "/t1/brands"), FakeBackend::json(200, reply));
    m_backend.on("GET", QByteArray(kTagsPath + "/t1/brands?active=true"), FakeBackend::json(200, reply));
    m_backend.on("GET", QByteArray(kTagsPath + "/t1/brands?active=false"), FakeBackend::json(200, reply));
    const BrandTypeTagsService service;
    // -1 becomes no filter, 0 becomes false and 1 becomes true.
    const std::optional<bool> active = flag < 0 ? std::nullopt : std::optional<bool>(flag == 1);
    QTEST(outcomeOf(service.brands(QStringLiteral("t1"), active)), "outcome");
}

void BrandTypeServiceTest::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("fieldMessages");
    QTest::addColumn<QString>("expected");

    // A field text equal to the main message is dropped, so the sentence is not shown twice.
    QTest::newRow("field repeats the message") << "Name is taken." << QStringList{"Name is taken."}
                                               << "Name is taken.";
    // Other field texts follow the message, one per line and in the order they were reported.
    QTest::newRow("two other fields") << "Invalid type." << QStringList{"Name is required.", "Code is taken."}
                                      << "Invalid type.\nName is required.\nCode is taken.";
    // Repeats among the field texts are dropped as well: three entries give two extra lines, and
    // the first position of "Too long." is kept.
    QTest::newRow("repeated field text once") << "Invalid." << QStringList{"Too long.", "Too long.", "Bad."}
                                              << "Invalid.\nToo long.\nBad.";
}

void BrandTypeServiceTest::errorText()
{
    QFETCH(QString, message);
    QFETCH(QStringList, fieldMessages);
    FieldErrors fields;
    // The fields get the names f0, f1 and so on. None of them occurs in the expected texts, so a
    // field name that leaks into the message fails the row.
    for (int i = 0; i < fieldMessages.size(); ++i)
        fields.append({QStringLiteral("f%1").arg(i), fieldMessages.at(i)});
    QTEST(brandTypeError(std::make_exception_ptr(AdminApiException(message, 400, fields))), "expected");
    // A reply that could not be read shows its own text unchanged.
    QCOMPARE(brandTypeError(std::make_exception_ptr(BrandTypeReadError(QStringLiteral("Odd reply.")))),
             QStringLiteral("Odd reply."));
}

#include "brand_type_service_test.moc"
KORVELIN_TEST(BrandTypeServiceTest)
