/*
 * Runs a rider form model against a fake backend, with no widgets. The static readers are checked
 * first on small JSON and text samples. Each later scenario registers the backend's replies,
 * builds the model, and for a new rider loads the quota before saving, because creating stays
 * closed until the quota is known. The outcome is then read from three places: the value save()
 * returns, the message signal, and the requests the backend recorded.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "screen_models/deliveries/rider_form_model.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Field = RiderFormModel::Field;

const QByteArray kRiderCapabilitiesPath = "/api/v1/menu/tenant-capabilities";
const QByteArray kRiderUsagePath = "/api/v1/admin/onboarding-usage";
const QByteArray kRidersPath = "/api/v1/admin/riders";

QByteArray riderFormCapabilities(int maxRiders)
{
    return "{\"tenantId\":\"t-1\",\"maxRiders\":" + QByteArray::number(maxRiders) + "}";
}

// The count is spliced in as raw JSON, so a caller can pass 2 for a number or "many" with its
// quotes to get a value that is valid JSON but no count.
QByteArray riderFormUsage(const QByteArray &riders)
{
    return "{\"riders\":" + riders + "}";
}

// Walks the recorded requests from newest to oldest and returns the first body sent with this
// method, whatever its path. With no such request the result is empty, so a comparison with an
// expected body fails.
QByteArray riderFormLastBody(const FakeBackend &backend, const QByteArray &method)
{
    const QList<FakeBackend::RecordedRequest> sent = backend.requests();
    for (auto it = sent.crbegin(); it != sent.crend(); ++it) {
        if (it->method == method)
            return normalisedJson(it->body);
    }
    return {};
}

// The name and the password are both padded with spaces: the create body must hold the name
// trimmed and the password untouched. Fixed commission is left unset, so that body must not
// mention it.
void riderFormFillNew(RiderFormModel &model)
{
    model.setValue(Field::fullName, QStringLiteral(" Bilal Khan "));
    model.setValue(Field::phone, QStringLiteral("0300-1234567"));
    model.setValue(Field::username, QStringLiteral("bilal.k"));
    model.setValue(Field::password, QStringLiteral(" long enough "));
    model.setValue(Field::dailySalary, QStringLiteral("2.5"));
}

// The record mixes forms on purpose: one amount is a number, the other a string of digits, the
// phone is too short for the form's rule, and the user ID has a capital letter for the case-only
// edit.
const QByteArray kRiderFormStored = R"({"id":"rd-1","fullName":"Ali","phone":"12","username":"Ali","branchIds":["b1"],)"
                                    R"("fixedCommissionMinor":5000,"dailySalaryMinor":"100000"})";

} // namespace

class RiderFormModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readers();
    void capacity_data();
    void capacity();
    void createSendsTheBodyInOrder();
    void createRefusalsSendNoCreate_data();
    void createRefusalsSendNoCreate();
    void editSendsOnlyChanges();
};

void RiderFormModelTest::readers()
{
    // Entries may be objects or plain strings. Ids are trimmed, and the one that is blank after
    // trimming is dropped, so three entries give two ids.
    QCOMPARE(RiderFormModel::branchIdsFrom(object(R"({"branches":[{"id":" b1 "},"b2",{"branchId":"  "}]})")),
             (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    // A null list falls back to the single branchId, trimmed as well.
    QCOMPARE(RiderFormModel::branchIdsFrom(object(R"({"branchIds":null,"branchId":" b9 "})")),
             QStringList{QStringLiteral("b9")});
    // An empty list counts as no branch at all, so the second argument is used.
    QCOMPARE(RiderFormModel::initialBranchIds(object(R"({"branchIds":[]})"), QStringLiteral(" b5 ")),
             QStringList{QStringLiteral("b5")});
    // Keys are tried in order: null and "x" are passed over, then 250 minor units become 2.5,
    // without a trailing zero.
    QCOMPARE(RiderFormModel::optionalPkrText(object(R"({"a":null,"b":"x","c":250})"), {"a", "b", "c"}),
             QStringLiteral("2.5"));
    // An amount stored as a string is read too: "100000" / 100 = 1000.
    QCOMPARE(RiderFormModel::optionalPkrText(object(R"({"a":"100000"})"), {"a"}), QStringLiteral("1000"));
    QCOMPARE(RiderFormModel::optionalNumberError(QStringLiteral("-1"), QStringLiteral("Daily salary")),
             std::optional<QString>(QStringLiteral("Daily salary cannot be negative.")));
    QCOMPARE(RiderFormModel::optionalNumberError(QStringLiteral("abc"), QStringLiteral("Daily salary")),
             std::optional<QString>(QStringLiteral("Daily salary must be a number.")));
    QVERIFY(RiderFormModel::isMoneyInput(QStringLiteral("12.50")));
    QVERIFY(!RiderFormModel::isMoneyInput(QStringLiteral("1,200")));
    QVERIFY(!RiderFormModel::isMoneyInput(QStringLiteral("1.234")));
    // U+0661 is an Arabic-Indic digit one. Unicode-aware digit tests accept it, so the rule has to
    // be limited to ASCII digits.
    QVERIFY(!RiderFormModel::isMoneyInput(QStringLiteral("\u0661")));
}

// Creating is allowed just while the count is known and below the limit. An unreadable count or a
// failed request closes it, rather than counting as zero riders.
void RiderFormModelTest::capacity_data()
{
    QTest::addColumn<int>("usageStatus");
    QTest::addColumn<QByteArray>("riders");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("text");
    QTest::newRow("room left") << 200 << QByteArray("2") << true << QStringLiteral("Shared riders: 2 / 5");
    QTest::newRow("limit reached") << 200 << QByteArray("5") << false << QStringLiteral("Shared riders: 5 / 5");
    QTest::newRow("count unreadable") << 200 << QByteArray("\"many\"") << false
                                      << QStringLiteral("Shared riders: — / 5");
    QTest::newRow("usage fails") << 500 << QByteArray() << false << QStringLiteral("[500] Usage unavailable");
}

void RiderFormModelTest::capacity()
{
    QFETCH(int, usageStatus);
    QFETCH(QByteArray, riders);
    QFETCH(bool, allowed);
    QFETCH(QString, text);
    RidersFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    f.backend.on("GET", kRiderCapabilitiesPath, FakeBackend::json(200, riderFormCapabilities(5)));
    f.backend.on("GET", kRiderUsagePath,
                 FakeBackend::json(usageStatus, usageStatus == 200 ? riderFormUsage(riders) : QByteArray("{\"message\":\"Usage unavailable\"}")));
    RiderFormModel model(std::nullopt, kBranchA);
    // Until loadCapacity() has finished the quota is unknown, and that alone blocks saving.
    QCOMPARE(model.capacityText(), QStringLiteral("Checking rider quota…"));
    QVERIFY(!model.canSave());
    runTaskVoid(model.loadCapacity());
    QCOMPARE(model.createAllowed(), allowed);
    // The fields are still empty here, so canSave() follows the quota and does not wait for valid
    // input; save() checks the fields itself.
    QCOMPARE(model.canSave(), allowed);
    QCOMPARE(model.capacityText(), text);
}

void RiderFormModelTest::createSendsTheBodyInOrder()
{
    RidersFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    f.backend.on("GET", kRiderCapabilitiesPath, FakeBackend::json(200, riderFormCapabilities(5)));
    f.backend.on("GET", kRiderUsagePath, FakeBackend::json(200, riderFormUsage("2")));
    f.backend.on("POST", kRidersPath, FakeBackend::json(201, R"({"id":"rd-9","fullName":"Bilal Khan"})"));
    RiderFormModel model(std::nullopt, kBranchA);
    runTaskVoid(model.loadCapacity());
    riderFormFillNew(model);
    const std::optional<bj::object> saved = runTask(model.save());
    QVERIFY(saved);
    QCOMPARE(QString::fromUtf8(writeJson(*saved)), QStringLiteral(R"({"id":"rd-9","fullName":"Bilal Khan"})"));
    // Compared as bytes against keys that are not in alphabetical order, so their order counts.
    // Untouched vehicle fields go out as empty strings, the unset commission is left out, and
    // "2.5" becomes 2.5 * 100 = 250.
    QCOMPARE(riderFormLastBody(f.backend, "POST"),
             QByteArray(R"({"fullName":"Bilal Khan","phone":"0300-1234567","username":"bilal.k","vehicleType":"",)"
                        R"("vehicleNumber":"","dailySalaryMinor":250,"password":" long enough ","branchIds":[")")
                 + kBranchA.toUtf8() + "\"]}");
    // A successful create wipes the password from the model.
    QCOMPARE(model.value(Field::password), QString());
    QVERIFY(!model.isSaving());
}

void RiderFormModelTest::createRefusalsSendNoCreate_data()
{
    QTest::addColumn<bool>("withBranch");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("message");
    // The fields are empty in this row too, so its message also shows that the branch is checked
    // before the fields.
    QTest::newRow("no branch") << false << false
                               << QStringLiteral("Select a branch in Settings before saving this rider.");
    QTest::newRow("invalid fields") << true << false << QStringLiteral("Fill all required rider fields before saving.");
    QTest::newRow("quota reached at save") << true << true << QStringLiteral("[409] The riders limit has been reached.");
}

void RiderFormModelTest::createRefusalsSendNoCreate()
{
    QFETCH(bool, withBranch);
    QFETCH(bool, filled);
    QFETCH(QString, message);
    RidersFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    f.backend.on("GET", kRiderCapabilitiesPath, FakeBackend::json(200, riderFormCapabilities(5)));
    // The quota is read twice. 4 of 5 lets loadCapacity() open the form; save() asks again, gets 5
    // of 5 and refuses with the 409 text before any POST is sent.
    f.backend.onSequence("GET", kRiderUsagePath,
                         {FakeBackend::json(200, riderFormUsage("4")), FakeBackend::json(200, riderFormUsage("5"))});
    f.backend.on("POST", kRidersPath, FakeBackend::json(201, "{}"));
    RiderFormModel model(std::nullopt, withBranch ? std::optional<QString>(kBranchA) : std::nullopt);
    runTaskVoid(model.loadCapacity());
    QVERIFY(model.createAllowed());
    if (filled)
        riderFormFillNew(model);
    // Attached after the quota has loaded, so the count of one covers the messages of save()
    // alone.
    QSignalSpy messages(&model, &RiderFormModel::message);
    QVERIFY(!runTask(model.save()));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), message);
    QCOMPARE(f.backend.count("POST", kRidersPath), 0);
    QVERIFY(!model.isSaving());
    // Unlike a successful create, a refusal keeps the password, so the user can try again without
    // retyping it.
    if (filled)
        QCOMPARE(model.value(Field::password), QStringLiteral(" long enough "));
}

void RiderFormModelTest::editSendsOnlyChanges()
{
    RidersFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // The first save below sends nothing, so the 409 answers the second save and the 200 answers
    // the third.
    f.backend.onSequence("PUT", QByteArray(kRidersPath + "/rd-1"),
                         {FakeBackend::json(409, R"({"message":"User ID already taken"})"),
                          FakeBackend::json(200, R"({"id":"rd-1"})")});
    RiderFormModel model(object(kRiderFormStored), kBranchB);
    // The rider's stored branch wins over the one passed to the constructor.
    QCOMPARE(model.branchIds(), QStringList{QStringLiteral("b1")});
    QCOMPARE(model.value(Field::dailySalary), QStringLiteral("1000"));
    // A stored phone that breaks the rule is accepted while it is not edited.
    QVERIFY(model.isValid());
    QSignalSpy messages(&model, &RiderFormModel::message);

    // "Ali" to "ali" differs in letter case alone, which does not count as a change.
    model.setValue(Field::username, QStringLiteral("ali"));
    QVERIFY(!runTask(model.save()));
    QCOMPARE(messages.takeFirst().first().toString(), QStringLiteral("No changes to save."));
    QCOMPARE(f.backend.count("PUT", QByteArray(kRidersPath + "/rd-1")), 0);

    model.setValue(Field::username, QStringLiteral("ali2"));
    // Emptying a stored amount sends nothing for it: the body checked below holds the user ID
    // alone.
    model.setValue(Field::fixedCommission, QString());
    QVERIFY(!runTask(model.save()));
    QCOMPARE(messages.takeFirst().first().toString(), QStringLiteral("[409] User ID already taken"));
    QCOMPARE(model.value(Field::username), QStringLiteral("ali2"));
    QCOMPARE(riderFormLastBody(f.backend, "PUT"), QByteArray(R"({"username":"ali2"})"));

    // The edit survived the 409, so the same save can be repeated without setting any value again.
    QVERIFY(runTask(model.save()));
}

// The Q_OBJECT class is defined in a source file, so the moc output must be included after it for
// the meta-object code to be built.
KORVELIN_TEST(RiderFormModelTest)
#include "rider_form_model_test.moc"
