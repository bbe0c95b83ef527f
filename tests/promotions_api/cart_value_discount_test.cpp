/*
 * Checks how cart value discount rules are read from differently shaped server answers, and what
 * the handler sends back. The reading tests are tables: a JSON text goes through fromMap or
 * listFromResponse and the result is compared field by field, without any request. The last test
 * sends two updates to a fake server and compares their raw bodies. Server and session are shared
 * by the whole class and set up once, before the first test.
 */
#include "support/endpoint_table.h"
#include "api/admin_api_service.h"
#include "support/test_registry.h"

#include "api/cart_value_discount_api_handler.h"
#include "models/cart_value_discount.h"

#include <QTest>

using namespace moreapi;

namespace {

const QByteArray kCartDiscount = "/api/v1/admin/cart-value-discount";
// The branch id is "b/1". Its slash has to be encoded as %2F, or it would split the path into
// another segment.
const QByteArray kCartDiscountBranch = "/api/v1/admin/branches/b%2F1/cart-value-discount";

} // namespace

// The cart value discount readers over the answer shapes the back end has used, and the handler's
// request bodies over the fake back end.
class CartValueDiscountTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void readsRules_data();
    void readsRules();
    void readsBranches_data();
    void readsBranches();
    void readsLists_data();
    void readsLists();
    void handlerSendsBodies();

private:
    FakeBackend m_backend;
    std::unique_ptr<SignedInFixture> m_session;
    QString m_token;
};

void CartValueDiscountTest::initTestCase()
{
    QVERIFY(m_backend.start());
    // The base address has to point at the fake server before anyone signs in or sends a request.
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    m_session = std::make_unique<SignedInFixture>();
    m_token = m_session->signIn();
}

void CartValueDiscountTest::cleanupTestCase()
{
    m_session.reset();
    AdminApiService::instance().resetForTesting();
    // The address override is process-wide, so it is removed for the test classes that run after
    // this one.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void CartValueDiscountTest::readsRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<double>("minimum");
    // A whole number, rounded from what the server sent: "12.6" becomes 13. Amounts in minor units
    // are divided by 100, so 150000 is read as 1500.
    QTest::addColumn<qint64>("percent");
    QTest::addColumn<double>("cap"); // -1: no cap
    QTest::addColumn<QString>("currency");
    // clang-format off
    QTest::newRow("data, text flag, minor minimum, rounded text percent")
        << QByteArray(R"({"data":{"enabled":"yes","minimumCartValueMinor":150000,"discountPercent":"12.6"}})") << true << 1500.0 << qint64(13) << -1.0 << "PKR";
    // The rule sits one level down while the currency is taken from the outer object. 7.5 rounds
    // up to 8, and the minimum may be text.
    QTest::newRow("nested rule, outer currency code")
        << QByteArray(R"({"currencyCode":"AED","rule":{"enabled":1,"minimumCartValue":"99.5","discountPercent":7.5,"maximumDiscount":300}})") << true << 99.5 << qint64(8) << 300.0 << "AED";
    // A missing percent is read as 1, not 0, and a missing currency as PKR.
    QTest::newRow("no percent is 1, number flag 0 is off")
        << QByteArray(R"({"enabled":0,"minimumCartValue":10})") << false << 10.0 << qint64(1) << -1.0 << "PKR";
    // The value is rounded but not limited to a range, so a negative percent comes through as -3.
    QTest::newRow("negative half rounds away from zero")
        << QByteArray(R"({"discountPercent":-2.5})") << false << 0.0 << qint64(-3) << -1.0 << "PKR";
    // Blank text counts as no value, so the minor amount is used: 5000 / 100 = 50.
    QTest::newRow("blank cap falls back to minor")
        << QByteArray(R"({"maximumDiscount":"  ","maximumDiscountMinor":5000})") << false << 0.0 << qint64(1) << 50.0 << "PKR";
    // Unlike blank text, unreadable text counts as a given value. It ends the search, and the
    // minor amount beside it is ignored.
    QTest::newRow("letters in cap: no cap, minor not read")
        << QByteArray(R"({"maximumDiscount":"abc","maximumDiscountMinor":5000})") << false << 0.0 << qint64(1) << -1.0 << "PKR";
    // An empty "data" does not hide the fields next to it, and the currency is trimmed.
    QTest::newRow("empty data object is read itself")
        << QByteArray(R"({"data":{},"enabled":true,"currency":" USD "})") << true << 0.0 << qint64(1) << -1.0 << "USD";
    // "data" is followed when it is an object with content; a list is passed over and the outer
    // object is read.
    QTest::newRow("data list is read itself")
        << QByteArray(R"({"data":[1],"enabled":"TRUE","discountPercent":"x"})") << true << 0.0 << qint64(1) << -1.0 << "PKR";
    // clang-format on
}

void CartValueDiscountTest::readsRules()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, enabled);
    QFETCH(double, minimum);
    QFETCH(qint64, percent);
    QFETCH(double, cap);
    QFETCH(QString, currency);
    const CartValueDiscountRule rule = CartValueDiscountRule::fromMap(obj(json.constData()));
    QCOMPARE(rule.enabled, enabled);
    QCOMPARE(rule.minimumCartValue, minimum);
    QCOMPARE(rule.discountPercent, percent);
    // The -1 of the table is turned into an empty optional here, as the rule has no special number
    // for "no cap".
    QCOMPARE(rule.maximumDiscount, cap < 0 ? std::nullopt : std::optional<double>(cap));
    QCOMPARE(rule.currency, currency);
}

void CartValueDiscountTest::readsBranches_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("branchId");
    QTest::addColumn<qint64>("overridePercent"); // 0: no override
    // The percent of the rule in force. In the first row an "effective" object is given and wins
    // over the tenant default, 15 over 10; the rows after it have to work the rule out.
    QTest::addColumn<qint64>("effectivePercent");
    // clang-format off
    QTest::newRow("override dropped by hasOverride false, effective object wins")
        << QByteArray(R"({"branchId":"b1","branchOverride":{"discountPercent":20},"hasOverride":false,"tenantDefault":{"discountPercent":10},"effective":{"discountPercent":15}})") << "b1" << qint64(0) << qint64(15);
    // "no" is read as false and drops the override of 20, so the tenant default of 10 applies.
    QTest::newRow("override dropped, tenant default in force")
        << QByteArray(R"({"id":"b2","override":{"discountPercent":20},"isOverride":"no","tenantRule":{"discountPercent":10}})") << "b2" << qint64(0) << qint64(10);
    // "maybe" is neither yes nor no, so the flag is ignored and the override that was sent stays
    // in force over the default.
    QTest::newRow("override kept by an unknown flag and in force")
        << QByteArray(R"({"branch":{"id":"b3"},"branchRule":{"discountPercent":20},"hasOverride":"maybe","defaultSetting":{"discountPercent":10}})") << "b3" << qint64(20) << qint64(20);
    // With no nested rule at all, the fields beside the branch id become the rule in force and are
    // not taken for an override.
    QTest::newRow("flat keys only")
        << QByteArray(R"({"data":{"branchId":" b4 ","enabled":true,"discountPercent":5}})") << "b4" << qint64(0) << qint64(5);
    // clang-format on
}

void CartValueDiscountTest::readsBranches()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, branchId);
    QFETCH(qint64, overridePercent);
    QFETCH(qint64, effectivePercent);
    const BranchCartValueDiscount branch = BranchCartValueDiscount::fromMap(obj(json.constData()));
    QCOMPARE(branch.branchId, branchId);
    QCOMPARE(branch.override.has_value(), overridePercent != 0);
    // The guard keeps rows without an override from reading an empty optional.
    if (branch.override)
        QCOMPARE(branch.override->discountPercent, overridePercent);
    QCOMPARE(branch.effective.discountPercent, effectivePercent);
}

void CartValueDiscountTest::readsLists_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("ids");
    // clang-format off
    QTest::newRow("items: objects only")           << QByteArray(R"({"items":[{"branchId":"b1"},2]})") << QStringList{"b1"};
    // A null "branches" counts as absent, so the search goes on to "items".
    QTest::newRow("null branches, items used")     << QByteArray(R"({"data":{"branches":null,"items":[{"id":"b1"},{"id":"b2"}]}})") << QStringList{"b1", "b2"};
    // A "branches" that is present but not a list ends the search with nothing, even though
    // "items" holds b2.
    QTest::newRow("branches an object: nothing")   << QByteArray(R"({"branches":{"id":"b1"},"items":[{"id":"b2"}]})") << QStringList{};
    QTest::newRow("results")                       << QByteArray(R"({"results":[{"branchId":"b9"}]})") << QStringList{"b9"};
    // clang-format on
}

void CartValueDiscountTest::readsLists()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, ids);
    QStringList read;
    for (const BranchCartValueDiscount &b : BranchCartValueDiscount::listFromResponse(obj(json.constData())))
        read.append(b.branchId);
    QCOMPARE(read, ids);
    // True for the first row alone, whose entry has a branch id and no rule. Its rule in force
    // must then equal a default one.
    if (!ids.isEmpty() && json.contains("\"items\":[{\"branchId\"")) {
        const CartValueDiscountRule rule = BranchCartValueDiscount::listFromResponse(obj(json.constData())).first().effective;
        QCOMPARE(rule, CartValueDiscountRule());
    }
}

void CartValueDiscountTest::handlerSendsBodies()
{
    m_backend.on("PUT", kCartDiscount, FakeBackend::json(200, "{}"));
    // Answers 201 where the tenant route answers 200, so both codes have to pass as success.
    m_backend.on("PUT", kCartDiscountBranch, FakeBackend::json(201, "{}"));
    CartValueDiscountApiHandler::RuleValues values;
    values.enabled = true;
    values.minimumCartValue = 1500;
    values.discountPercent = 10;
    // No cap is set yet, and the body says so with an explicit null instead of leaving the key
    // out.
    runTask(CartValueDiscountApiHandler::instance().updateTenantDefault(m_token, values));
    values.maximumDiscount = 300;
    runTask(CartValueDiscountApiHandler::instance().updateBranch(m_token, QStringLiteral("b/1"), values));
    const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
    // Signing in and the reading tests leave no recorded request, so the two updates are the whole
    // list.
    QCOMPARE(sent.size(), 2);
    // Compared byte for byte, so key order and number form count: 1500.0 has a decimal and 10 has
    // none. applyToAllBranches is sent with the tenant default and is absent from the branch body.
    QCOMPARE(sent[0].body,
             QByteArray(R"({"enabled":true,"minimumCartValue":1500.0,"discountPercent":10,"maximumDiscount":null,"applyToAllBranches":true})"));
    QCOMPARE(sent[1].rawTarget, kCartDiscountBranch);
    QCOMPARE(sent[1].body, QByteArray(R"({"enabled":true,"minimumCartValue":1500.0,"discountPercent":10,"maximumDiscount":300.0})"));
}

KORVELIN_TEST(CartValueDiscountTest)

#include "cart_value_discount_test.moc"
