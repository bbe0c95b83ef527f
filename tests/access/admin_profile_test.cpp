/*
 * Checks how an admin profile is read from the API's user object and from its saved form, and how
 * it is written back. Rows hold JSON text that objectOf parses, and the tests compare the
 * resulting profile getter by getter. The API reader collects branch ids from many keys while the
 * saved reader stops at the first list present, so each has its own table. The remaining tests pin
 * the exact bytes of the saved form and confirm that writing and reading again gives an equal
 * profile.
 */
#include "support/test_registry.h"

#include "models/admin_profile.h"
#include "utils/json/json.h"
#include "support/test_metatypes.h"

#include <QTest>

namespace {

// Broken fixture text is a mistake in the test itself, so it ends the run. QFAIL would not fit,
// since it returns without a value.
bj::object objectOf(const char *text)
{
    std::optional<bj::value> v = parseJson(QByteArray(text));
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", text);
    return v->get_object();
}

using OptText = std::optional<QString>;

} // namespace

class AdminProfileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsApiUser_data();
    void readsApiUser();
    void readsSavedProfile_data();
    void readsSavedProfile();
    void writesSavedProfileInOrder();
    void roundTripKeepsEveryField();
};

void AdminProfileTest::readsApiUser_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QStringList>("branchIds");
    QTest::addColumn<OptText>("branchId");
    QTest::addColumn<QString>("restaurantName");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<AdminRole>("role");
    QTest::addColumn<OptText>("brandId");

    // The list names b1 before b2, yet the result is b2, b1: the primary branchId goes first and
    // its repeat in the list is dropped. "  b1 " is trimmed and the null is skipped.
    QTest::newRow("primary first, objects, texts, nulls")
        << QByteArray(R"({"id":"u1","branchId":"b2","branches":[{"id":"  b1 "},"b2",null],"role":"BRANCH_MANAGER"})")
        << QStringList{"b2", "b1"} << OptText("b2") << ""
        << "u1" << AdminRole::branchManager << OptText();
    QTest::newRow("no branch member")
        << QByteArray(R"({"uid":"u9","role":"RIDER"})")
        << QStringList{} << OptText() << ""
        << "u9" << AdminRole::rider << OptText();
    // The primary b0 comes from branch_id. The lists then add their ids in turn: the nested list
    // gives b2, the single text under branchIDs gives b3, and the number 7 becomes "7". The b0
    // under assignedBranchIds is a repeat and is dropped. In the last object id is null, so
    // branchId supplies b6.
    QTest::newRow("every list member, nested lists, alternate id keys, duplicates")
        << QByteArray(R"({"branch_id":" b0 ","branchIds":["b1",["b2"]],"branchIDs":"b3","branch_ids":[7],)"
                      R"("assignedBranchIds":[{"branchId":"b4"},{"branch_id":"b0"}],"assignedBranches":[{"branchID":"b5"},{"id":null,"branchId":"b6"}]})")
        << QStringList{"b0", "b1", "b2", "b3", "7", "b4", "b5", "b6"} << OptText("b0") << ""
        << "" << AdminRole::customer << OptText();
    // With a null branchId there is no primary, so b8 takes that place. The role comes from
    // userRole even though role is present too.
    QTest::newRow("no primary: first collected becomes primary")
        << QByteArray(R"({"branchId":null,"branches":[{"id":"b8"}],"userRole":"dispatcher","role":"TENANT_OWNER"})")
        << QStringList{"b8"} << OptText("b8") << ""
        << "" << AdminRole::dispatcher << OptText();
    // The null tenantName is passed over, and restaurant_name wins over the name inside tenant.
    QTest::newRow("tenant name from restaurant_name")
        << QByteArray(R"({"tenantName":null,"restaurant_name":"  Karahi House ","tenant":{"name":"Other"}})")
        << QStringList{} << OptText() << "Karahi House"
        << "" << AdminRole::customer << OptText();
    // Inside tenant the null name gives way to tenantName. The numeric id 42 is read as the text
    // "42".
    QTest::newRow("tenant name from nested tenant")
        << QByteArray(R"({"tenant":{"name":null,"tenantName":"Nested"},"brandId":"br1","id":42})")
        << QStringList{} << OptText() << "Nested"
        << "42" << AdminRole::customer << OptText("br1");
    QTest::newRow("tenant not an object")
        << QByteArray(R"({"tenant":"Plain"})")
        << QStringList{} << OptText() << ""
        << "" << AdminRole::customer << OptText();
}

void AdminProfileTest::readsApiUser()
{
    QFETCH(QByteArray, user);
    QFETCH(QStringList, branchIds);
    QFETCH(OptText, branchId);
    QFETCH(QString, restaurantName);
    QFETCH(QString, uid);
    QFETCH(AdminRole, role);
    QFETCH(OptText, brandId);

    // The tenant id is passed separately from the user object, with padding, and must come out as
    // "t-1" in every row.
    const AdminProfile p = AdminProfile::fromApiUser(QStringLiteral("  t-1 "), objectOf(user.constData()));
    QCOMPARE(p.branchIds(), branchIds);
    QCOMPARE(p.branchId(), branchId);
    QCOMPARE(p.restaurantName(), restaurantName);
    QCOMPARE(p.uid(), uid);
    QCOMPARE(p.role(), role);
    QCOMPARE(p.brandId(), brandId);
    QCOMPARE(p.restaurantId(), QStringLiteral("t-1"));
    // No row has an isAdmin member, so a profile read from the API counts as admin whatever its
    // role, customer included.
    QVERIFY(p.isAdmin());
}

void AdminProfileTest::readsSavedProfile_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<bool>("isAdmin");
    QTest::addColumn<OptText>("branchId");
    QTest::addColumn<QStringList>("branchIds");
    QTest::addColumn<AdminRole>("role");

    // A missing isAdmin means true, but a present one must be the JSON boolean: the text "true" in
    // the next row gives false.
    QTest::newRow("isAdmin missing reads as admin")
        << QByteArray(R"({"role":"TENANT_OWNER"})") << true << OptText() << QStringList{} << AdminRole::tenantOwner;
    QTest::newRow("isAdmin text true is not admin")
        << QByteArray(R"({"isAdmin":"true"})") << false << OptText() << QStringList{} << AdminRole::customer;
    QTest::newRow("isAdmin false")
        << QByteArray(R"({"isAdmin":false})") << false << OptText() << QStringList{} << AdminRole::customer;
    // An empty branchId text counts as none, so b3, the first listed id, becomes the primary.
    QTest::newRow("empty branchId takes first listed")
        << QByteArray(R"({"isAdmin":true,"branchId":"","branchIds":["b3","b4"],"role":"dispatcher"})")
        << true << OptText("b3") << QStringList{"b3", "b4"} << AdminRole::dispatcher;
    // The null branchIds does not count as present, so branchIDs is the list that is read and b9
    // under branches is ignored. The primary b1 moves to the front and its repeat goes.
    QTest::newRow("only the first present list is read")
        << QByteArray(R"({"branchId":" b1 ","branchIds":null,"branchIDs":["b2","b1"],"branches":["b9"]})")
        << true << OptText("b1") << QStringList{"b1", "b2"} << AdminRole::customer;
}

void AdminProfileTest::readsSavedProfile()
{
    QFETCH(QByteArray, saved);
    QFETCH(bool, isAdmin);
    QFETCH(OptText, branchId);
    QFETCH(QStringList, branchIds);
    QFETCH(AdminRole, role);

    const AdminProfile p = AdminProfile::fromJson(objectOf(saved.constData()));
    QCOMPARE(p.isAdmin(), isAdmin);
    QCOMPARE(p.branchId(), branchId);
    QCOMPARE(p.branchIds(), branchIds);
    QCOMPARE(p.role(), role);
}

void AdminProfileTest::writesSavedProfileInOrder()
{
    AdminProfile::Fields f;
    f.uid = QStringLiteral("u1");
    f.email = QStringLiteral("a@b.pk");
    f.isAdmin = true;
    f.role = AdminRole::branchManager;
    f.restaurantId = QStringLiteral("t1");
    f.restaurantName = QStringLiteral("Karahi");
    f.branchId = QStringLiteral("b1");
    // The written list is cleaned: " b2 " is trimmed, the empty text is dropped, the primary b1
    // comes first and the second b2 is a repeat, which leaves b1, b2.
    f.branchIds = {QStringLiteral(" b2 "), QStringLiteral(""), QStringLiteral("b1"), QStringLiteral("b2")};
    QCOMPARE(writeJson(AdminProfile(f).toJson()),
             QByteArray(R"({"uid":"u1","email":"a@b.pk","isAdmin":true,"role":"BRANCH_MANAGER",)"
                        R"("restaurantId":"t1","restaurantName":"Karahi","branchId":"b1","branchIds":["b1","b2"]})"));

    // No branch: an empty text; a brand id appears only when there is one.
    f.branchId.reset();
    // An empty list is still written as [], unlike a missing brand id, which leaves no key behind.
    f.branchIds.clear();
    f.brandId = QStringLiteral("br");
    f.role = AdminRole::customer;
    QCOMPARE(writeJson(AdminProfile(f).toJson()),
             QByteArray(R"({"uid":"u1","email":"a@b.pk","isAdmin":true,"role":"CUSTOMER",)"
                        R"("restaurantId":"t1","restaurantName":"Karahi","branchId":"","brandId":"br","branchIds":[]})"));
}

void AdminProfileTest::roundTripKeepsEveryField()
{
    // The API keys differ from the saved ones, for instance userRole against role and tenantName
    // against restaurantName, so this also shows that toJson writes keys that fromJson reads.
    const AdminProfile fromApi = AdminProfile::fromApiUser(
        QStringLiteral("tenant-7"),
        objectOf(R"({"id":"u5","email":"r@x.pk","userRole":"RIDER","tenantName":"Tikka","brandId":"br2",)"
                 R"("branchId":"b1","assignedBranches":[{"id":"b2"}]})"));
    const AdminProfile reread = AdminProfile::fromJson(fromApi.toJson());
    QCOMPARE(reread, fromApi);
    // Equality would also hold if both profiles had lost b2, so the ids are checked against fixed
    // values too.
    QCOMPARE(reread.branchIds(), (QStringList{"b1", "b2"}));

    // Profiles from the API are admins, so the case of a non-admin without a brand is built from
    // the fields.
    AdminProfile::Fields f = fromApi.fields();
    f.isAdmin = false;
    f.brandId.reset();
    const AdminProfile notAdmin(f);
    QCOMPARE(AdminProfile::fromJson(notAdmin.toJson()), notAdmin);
}

KORVELIN_TEST(AdminProfileTest)

#include "admin_profile_test.moc"
