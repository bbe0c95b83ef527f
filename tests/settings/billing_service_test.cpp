/*
 * Checks what the billing settings service sends for payment settings and charge rules, and when
 * it refuses to send at all. The fixture scripts the create and update replies and signs an owner
 * in; a test fills a request from its data row, runs the service call to its end and then compares
 * the single recorded write, method, path and body, with the expected text. Bodies are compared as
 * JSON text, so key order and number form count too. Refusals are recognised by the exception and
 * by an unchanged number of requests at the back end.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "services/admin_session.h"
#include "services/billing_settings_service.h"

#include <QTest>

#include <limits>

namespace {

using PaymentRequest = BillingSettingsService::PaymentSettingRequest;
using ChargeRequest = BillingSettingsService::ChargeRuleRequest;

const QByteArray kBillingPaymentPath = "/api/v1/admin/payment-method-settings";
const QByteArray kBillingChargePath = "/api/v1/admin/order-charges";

class BillingFixture : public OrderServicesFixture
{
public:
    // Creates and updates get different paths and ids, so a wrong choice between POST and PUT
    // shows in the recorded call. The session is restored here because the service refuses with
    // 401 when nobody is signed in, and no request would be recorded.
    BillingFixture()
    {
        backend.on("POST", kBillingPaymentPath, FakeBackend::json(201, R"({"id":"new-setting"})"));
        backend.on("PUT", kBillingPaymentPath + "/s-1", FakeBackend::json(200, R"({"id":"s-1"})"));
        backend.on("POST", kBillingChargePath, FakeBackend::json(201, R"({"id":"new-rule"})"));
        backend.on("PUT", kBillingChargePath + "/r-1", FakeBackend::json(200, R"({"id":"r-1"})"));
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    }

    // The one write sent, as "METHOD path" and its body as compact JSON text.
    QPair<QString, QString> onlyWrite() const
    {
        // GET requests are left out, so a lookup made along the way does not disturb the count of
        // writes.
        QList<FakeBackend::RecordedRequest> writes;
        for (const auto &request : backend.requests()) {
            if (request.method != "GET")
                writes.append(request);
        }
        // With no write or several, the count takes the place of the call, so the failed
        // comparison reads "0 writes" or "2 writes" next to the expected path.
        if (writes.size() != 1)
            return {QStringLiteral("%1 writes").arg(writes.size()), QString()};
        const std::optional<bj::value> body = parseJson(writes.first().body);
        return {QString::fromUtf8(writes.first().method + ' ' + writes.first().path),
                body ? QString::fromUtf8(writeJson(*body)) : QStringLiteral("unreadable")};
    }
};

// Lets the rows write JSON with single quotes instead of escaped double ones. Every apostrophe is
// replaced, so an expected text cannot contain a literal one.
QString billingQuoted(QString text)
{
    return text.replace(u'\'', u'"');
}

} // namespace

class BillingServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesPaymentSettings_data();
    void writesPaymentSettings();
    void writesChargeRules_data();
    void writesChargeRules();
    void refusesBeforeSending_data();
    void refusesBeforeSending();
    void deletesAndLists();
};

void BillingServiceTest::writesPaymentSettings_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("iban");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("body"); // ' for "
    const QString post = QStringLiteral("POST ") + kBillingPaymentPath;
    const QString put = QStringLiteral("PUT ") + kBillingPaymentPath + QStringLiteral("/s-1");
    // Tail of an online body. %1 takes either null or a value with its own quotes, and the closing
    // brace is part of the tail, so the rows that append it leave theirs out.
    const QString online = QStringLiteral(",'accountMethodName':'Bank','accountTitle':'Foods','accountNumber':'0123','bankName':'HBL','iban':%1}");
    // clang-format off
    QTest::newRow("all branches, id known: update")
        << "CARD" << true << "b1" << QStringList{"b2"} << "" << " s-1 " << put
        << "{'paymentMethod':'CARD','isEnabled':true,'applyToAllBranches':true,'branchId':null}";
    QTest::newRow("all branches, no id: create")
        << "CARD" << true << "b1" << QStringList{} << "" << "" << post
        << "{'paymentMethod':'CARD','isEnabled':true,'applyToAllBranches':true,'branchId':null}";
    // " b1 ", "b1" and the blank entry come down to one branch. A single branch goes into
    // branchId, without a branchIds key, and the known id is used for an update.
    QTest::newRow("one branch: branchId, update")
        << "CARD" << false << " b1 " << QStringList{"b1", " "} << "" << "s-1" << put
        << "{'paymentMethod':'CARD','isEnabled':true,'applyToAllBranches':false,'branchId':'b1'}";
    // With two branches the id s-1 is ignored and a new setting is created. The chosen branch
    // comes first and the own branch is appended, which gives b2, b1.
    QTest::newRow("two branches: create despite id, own last")
        << "CARD" << false << "b1" << QStringList{"b2"} << "" << "s-1" << post
        << "{'paymentMethod':'CARD','isEnabled':true,'applyToAllBranches':false,'branchId':null,'branchIds':['b2','b1']}";
    // No usable branch is not refused here: the body carries an empty branchIds list and a null
    // branchId.
    QTest::newRow("no branch at all: empty list")
        << "CARD" << false << " " << QStringList{} << "" << "" << post
        << "{'paymentMethod':'CARD','isEnabled':true,'applyToAllBranches':false,'branchId':null,'branchIds':[]}";
    // The id is blank but not empty, so the test does pass it on; the service has to treat it as
    // no id and create.
    QTest::newRow("online in lower case, blank IBAN null")
        << "online" << false << "b1" << QStringList{} << "  " << "   " << post
        << "{'paymentMethod':'ONLINE','isEnabled':true,'applyToAllBranches':false,'branchId':'b1'" + online.arg("null");
    QTest::newRow("online with IBAN trimmed")
        << "ONLINE" << false << "b1" << QStringList{} << " PK36 " << "s-1" << put
        << "{'paymentMethod':'ONLINE','isEnabled':true,'applyToAllBranches':false,'branchId':'b1'" + online.arg("'PK36'");
    // The test fills in the account fields for every method, so their absence from this body shows
    // that they are left out for cash.
    QTest::newRow("cash carries no account keys")
        << " cash" << false << "b1" << QStringList{} << "PK36" << "" << post
        << "{'paymentMethod':'CASH','isEnabled':true,'applyToAllBranches':false,'branchId':'b1'}";
    // clang-format on
}

void BillingServiceTest::writesPaymentSettings()
{
    QFETCH(QString, method);
    QFETCH(bool, all);
    QFETCH(QString, own);
    QFETCH(QStringList, chosen);
    QFETCH(QString, iban);
    QFETCH(QString, id);
    QFETCH(QString, call);
    QFETCH(QString, body);
    BillingFixture f;
    PaymentRequest request;
    request.paymentMethod = method;
    request.enabled = true;
    request.applyToAllBranches = all;
    request.ownBranchId = own;
    request.branchIds = chosen;
    // The blanks here and after the account number must be gone in the online rows, which expect
    // 'Bank' and '0123'. The number travels as text, so its leading zero survives.
    request.accountMethodName = QStringLiteral(" Bank ");
    request.accountTitle = QStringLiteral("Foods");
    request.accountNumber = QStringLiteral("0123 ");
    request.bankName = QStringLiteral("HBL");
    request.iban = iban;
    // An empty id leaves the optional field unset, while a blank one such as "   " is set and
    // reaches the service.
    if (!id.isEmpty())
        request.settingId = id;
    const bj::object saved = runTask(BillingSettingsService::instance().savePaymentSetting(request));
    // The returned object is the back end's answer; both scripted replies carry an id.
    QVERIFY(saved.contains("id"));
    const auto [sent, sentBody] = f.onlyWrite();
    QCOMPARE(sent, call);
    QCOMPARE(sentBody, billingQuoted(body));
}

void BillingServiceTest::writesChargeRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("values"); // CODE=value
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("body");
    const QString post = QStringLiteral("POST ") + kBillingChargePath;
    const QString put = QStringLiteral("PUT ") + kBillingChargePath + QStringLiteral("/r-1");
    // clang-format off
    QTest::newRow("fee upper-cased, negative cash is 0, blank name generated")
        << "fee" << "fixed_price" << "  " << QStringList{"CASH=-2", "CARD=4"} << "" << post
        << "{'name':'Fee (Cash, Card)','chargeKind':'FEE','deductionType':'FIXED_PRICE','branchIds':['b1','b2'],"
           "'paymentMethodValues':[{'paymentMethod':'CASH','value':0.0},{'paymentMethod':'CARD','value':4.0}],"
           "'description':'Fee for Cash, Card orders','isActive':true}";
    // ALL=16 is spread over cash, online and card and beats CASH=5, while the unknown code TIP is
    // dropped. An unknown kind falls back to TAX and an unknown type to PERCENTAGE.
    QTest::newRow("unknown kind is a tax, ALL fills the three, update")
        << "VAT" << "ratio" << " GST " << QStringList{"ALL=16", "CASH=5", "TIP=3"} << "r-1" << put
        << "{'name':'GST','chargeKind':'TAX','deductionType':'PERCENTAGE','branchIds':['b1','b2'],"
           "'paymentMethodValues':[{'paymentMethod':'CASH','value':16.0},{'paymentMethod':'ONLINE','value':16.0},{'paymentMethod':'CARD','value':16.0}],"
           "'description':'Tax for all payment methods orders','isActive':true}";
    // The value is not a number, but the method still counts as chosen and is sent with 0.0. The
    // blank id means a create.
    QTest::newRow("one method, not a number is 0")
        << "deduction" << "PERCENTAGE" << "" << QStringList{"ONLINE=nan"} << "  " << post
        << "{'name':'Deduction (Online)','chargeKind':'DEDUCTION','deductionType':'PERCENTAGE','branchIds':['b1','b2'],"
           "'paymentMethodValues':[{'paymentMethod':'ONLINE','value':0.0}],"
           "'description':'Deduction for Online orders','isActive':true}";
    // clang-format on
}

void BillingServiceTest::writesChargeRules()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QStringList, values);
    QFETCH(QString, id);
    QFETCH(QString, call);
    QFETCH(QString, body);
    BillingFixture f;
    ChargeRequest request;
    // Shared by all rows, which expect ['b1','b2']: " b1" is trimmed, the second b1 is a duplicate
    // and the blank entry is dropped.
    request.branchIds = {QStringLiteral(" b1"), QStringLiteral("b2"), QStringLiteral("b1"), QStringLiteral(" ")};
    request.chargeKind = kind;
    request.deductionType = type;
    request.name = name;
    // Splits at the first equals sign: "CARD=4" gives the code CARD and the value 4.0. The text
    // nan stands for a real NaN.
    for (const QString &pair : values) {
        const QString text = pair.section(u'=', 1);
        request.paymentMethodValues.insert(pair.section(u'=', 0, 0),
                                           text == u"nan" ? std::numeric_limits<double>::quiet_NaN() : text.toDouble());
    }
    if (!id.isEmpty())
        request.ruleId = id;
    runTask(BillingSettingsService::instance().saveChargeRule(request));
    const auto [sent, sentBody] = f.onlyWrite();
    QCOMPARE(sent, call);
    QCOMPARE(sentBody, billingQuoted(body));
}

void BillingServiceTest::refusesBeforeSending_data()
{
    QTest::addColumn<bool>("values");
    QTest::addColumn<QStringList>("branches");
    QTest::addColumn<QString>("refusal");
    // Both inputs are missing here, so the message shows that the methods are checked before the
    // branches.
    QTest::newRow("no method value first") << false << QStringList{} << "Select at least one payment method.";
    // The list has two entries, but both are blank, which counts as no branch.
    QTest::newRow("blank branches") << true << QStringList{"  ", ""} << "Select at least one branch.";
}

void BillingServiceTest::refusesBeforeSending()
{
    QFETCH(bool, values);
    QFETCH(QStringList, branches);
    QFETCH(QString, refusal);
    BillingFixture f;
    ChargeRequest request;
    request.branchIds = branches;
    if (values)
        request.paymentMethodValues.insert(QStringLiteral("CASH"), 5);
    try {
        runTask(BillingSettingsService::instance().saveChargeRule(request));
        // Reached only if nothing was thrown; without it a save that went through would pass
        // unnoticed up to the request count.
        QFAIL("saved");
    } catch (const AdminApiException &error) {
        QCOMPARE(error.message(), refusal);
        // No status code marks a refusal made by the service itself, as opposed to an answer from
        // the back end.
        QCOMPARE(error.statusCode(), std::nullopt);
    }
    QCOMPARE(f.backend.requests().size(), 0);
}

void BillingServiceTest::deletesAndLists()
{
    BillingFixture f;
    // The id " r/1 " is trimmed and its slash is sent as %2F; a plain slash would split the id
    // into two path segments. The empty 204 body must count as success.
    f.backend.on("DELETE", kBillingChargePath + "/r%2F1", FakeBackend::json(204, ""));
    f.backend.on("GET", kBillingChargePath + "?branchId=b1", FakeBackend::json(200, R"([{"id":"r-1"},{"id":"r-2"}])"));
    runTaskVoid(BillingSettingsService::instance().deleteTaxRule(QStringLiteral(" r/1 ")));
    QCOMPARE(f.backend.count("DELETE", QByteArray(kBillingChargePath + "/r%2F1")), 1);
    QCOMPARE(runTask(BillingSettingsService::instance().fetchChargeRules(QStringLiteral("b1"))).size(), 2);

    // A refusal by the back end has to surface as an exception that carries its status, here 409.
    f.backend.on("DELETE", kBillingChargePath + "/r-9", FakeBackend::json(409, "{}"));
    try {
        runTaskVoid(BillingSettingsService::instance().deleteTaxRule(QStringLiteral("r-9")));
        QFAIL("deleted");
    } catch (const AdminApiException &error) {
        QCOMPARE(error.statusCode(), std::optional<int>(409));
    }

    // Signed out: refused with 401 before any request.
    f.secrets.seed(AdminSession::accessTokenKey, QString());
    AdminSession::instance().resetForTesting();
    // Earlier steps already sent requests, so the count is compared with this value and not with
    // zero.
    const int asked = f.backend.requests().size();
    try {
        runTask(BillingSettingsService::instance().fetchChargeRules(QStringLiteral("b1")));
        QFAIL("listed");
    } catch (const AdminApiException &error) {
        QCOMPARE(error.toString(), QStringLiteral("[401] Please sign in again."));
    }
    QCOMPARE(f.backend.requests().size(), asked);
}

KORVELIN_TEST(BillingServiceTest)
#include "billing_service_test.moc"
