#include "support/test_registry.h"

#include "scope_fixture.h"

#include "models/branch.h"
#include "models/restaurant_brand.h"

#include <QTest>
#include <QTimeZone>

using namespace scope_test;

class BranchModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromApi_data();
    void fromApi();
    void openingReminder();
    void fulfillment_data();
    void fulfillment();
    void featuredContentType_data();
    void featuredContentType();
    void businessProfile();
};

void BranchModelTest::fromApi_data()
{
    QTest::addColumn<QByteArray>("branch");
    QTest::addColumn<QByteArray>("settings"); // empty: none given
    QTest::addColumn<qint64>("radiusMeters");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("brandId");
    QTest::addColumn<QString>("brandKey");
    QTest::addColumn<QString>("reason");

    QTest::newRow("radius from branch") << QByteArray(R"({"deliveryRadiusKm":2.5})") << QByteArray()
                                        << qint64(2500) << true << "-"
                                        << ""
                                        << "";
    QTest::newRow("settings text radius wins")
        << QByteArray(R"({"deliveryRadiusKm":2.5})") << QByteArray(R"({"activeRadiusKm":"3.25"})") << qint64(3250)
        << true << "-"
        << ""
        << "";
    QTest::newRow("settings null radius falls back")
        << QByteArray(R"({"deliveryRadiusKm":"4"})") << QByteArray(R"({"activeRadiusKm":null})") << qint64(4000)
        << true << "-"
        << ""
        << "";
    QTest::newRow("no radius") << QByteArray("{}") << QByteArray() << qint64(0) << true << "-"
                               << ""
                               << "";
    QTest::newRow("half metre rounds away") << QByteArray(R"({"deliveryRadiusKm":0.0005})") << QByteArray()
                                            << qint64(1) << true << "-"
                                            << ""
                                            << "";
    QTest::newRow("under half metre") << QByteArray(R"({"deliveryRadiusKm":0.0004})") << QByteArray()
                                      << qint64(0) << true << "-"
                                      << ""
                                      << "";
    QTest::newRow("unreadable radius") << QByteArray(R"({"deliveryRadiusKm":"far"})") << QByteArray()
                                       << qint64(0) << true << "-"
                                       << ""
                                       << "";
    QTest::newRow("active as text is not true")
        << QByteArray(R"({"active":"true"})") << QByteArray() << qint64(0) << false << "-"
        << ""
        << "";
    QTest::newRow("active as 1 is not true")
        << QByteArray(R"({"active":1,"isActive":true})") << QByteArray() << qint64(0) << false << "-"
        << ""
        << "";
    QTest::newRow("isActive when active absent")
        << QByteArray(R"({"isActive":true})") << QByteArray() << qint64(0) << true << "-"
        << ""
        << "";
    QTest::newRow("settings decide activity last")
        << QByteArray(R"({"active":null})") << QByteArray(R"({"active":false})") << qint64(0) << false << "-"
        << ""
        << "";
    QTest::newRow("blank brand, tenant key trimmed")
        << QByteArray(R"({"brandId":"  ","tenantId":" t-9 "})") << QByteArray() << qint64(0) << true << "-"
        << "t-9"
        << "";
    QTest::newRow("brand id trimmed is the key")
        << QByteArray(R"({"brandId":" b1 ","tenantId":"t-9"})") << QByteArray() << qint64(0) << true << "b1"
        << "b1"
        << "";
    QTest::newRow("closing reason trimmed")
        << QByteArray(R"({"closingReason":"  Renovation "})") << QByteArray() << qint64(0) << true << "-"
        << ""
        << "Renovation";
    QTest::newRow("empty inactive reason wins")
        << QByteArray(R"({"inactiveReason":"","closingReason":"Renovation"})") << QByteArray() << qint64(0) << true
        << "-"
        << ""
        << "";
    QTest::newRow("closure reason last")
        << QByteArray(R"({"inactiveReason":null,"closureReason":"Flood"})") << QByteArray() << qint64(0) << true
        << "-"
        << ""
        << "Flood";
}

void BranchModelTest::fromApi()
{
    QFETCH(QByteArray, branch);
    QFETCH(QByteArray, settings);
    BranchExtras extras;
    if (!settings.isEmpty())
        extras.deliverySettings = objectOf(settings);
    const Branch b = Branch::fromApi(objectOf(branch), extras);
    QTEST(b.deliveryRadiusMeters(), "radiusMeters");
    QTEST(b.isActive(), "active");
    QTEST(opt(b.brandId()), "brandId");
    QTEST(b.brandKey(), "brandKey");
    QTEST(b.inactiveReason(), "reason");
}

void BranchModelTest::openingReminder()
{
    // Numeric id, missing name, coordinates as text, hours passed through.
    const Branch plain = Branch::fromApi(objectOf(R"({"id":42,"latitude":"31.5","longitude":74.3,"address":" X "})"),
                                         BranchExtras{std::nullopt, objectOf(R"({"sun":{"off":true}})")});
    QCOMPARE(plain.id(), QStringLiteral("42"));
    QCOMPARE(plain.name(), QString());
    QCOMPARE(plain.address(), QStringLiteral(" X "));
    QCOMPARE(plain.latitude(), 31.5);
    QCOMPARE(plain.longitude(), 74.3);
    QVERIFY(plain.activeHours().contains("sun"));
    QVERIFY(!plain.branchOpeningReminder());

    const Branch utc = Branch::fromApi(objectOf(R"({"branchOpeningReminder":{"reminderAt":" 2024-05-02T09:00:00Z "}})"));
    QVERIFY(utc.branchOpeningReminder());
    const QDateTime nine(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC);
    QCOMPARE(utc.branchOpeningReminder()->reminderAt, nine);
    QCOMPARE(utc.branchOpeningReminder()->reminderAt.timeSpec(), Qt::UTC);
    QCOMPARE(utc.branchOpeningReminder()->notifyBeforeAt, nine.addSecs(-1800));
    QCOMPARE(utc.branchOpeningReminder()->notifyAfterAt, nine.addSecs(1800));

    // An offset is converted to UTC; no zone at all means local time; given notify times win.
    const BranchOpeningReminder offset = BranchOpeningReminder::fromMap(objectOf(
        R"({"reminderAt":"2024-05-02T14:00:00+05:00","notifyBeforeAt":"2024-05-02T07:00:00.250Z"})"));
    QCOMPARE(offset.reminderAt, nine);
    QCOMPARE(offset.notifyBeforeAt, QDateTime(QDate(2024, 5, 2), QTime(7, 0, 0, 250), Qt::UTC));
    const BranchOpeningReminder local = BranchOpeningReminder::fromMap(objectOf(R"({"reminderAt":"2024-05-02 14:00"})"));
    QCOMPARE(local.reminderAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(local.reminderAt.toUTC(), nine); // TZ=Asia/Karachi

    // Unreadable: the reader fails with its message, the branch simply has no reminder.
    for (const char *bad : {R"({"reminderAt":"soon"})", R"({"reminderAt":"2024-13-02T09:00:00Z"})", "{}"}) {
        try {
            BranchOpeningReminder::fromMap(objectOf(bad));
            QFAIL(bad);
        } catch (const BranchFormatError &e) {
            QCOMPARE(e.message(), QStringLiteral("branchOpeningReminder.reminderAt is missing or invalid."));
        }
    }
    const Branch broken = Branch::fromApi(objectOf(R"({"branchOpeningReminder":{"reminderAt":"soon"}})"));
    QVERIFY(!broken.branchOpeningReminder());
    QVERIFY(!Branch::fromApi(objectOf(R"({"branchOpeningReminder":"2024-05-02T09:00:00Z"})")).branchOpeningReminder());
}

void BranchModelTest::fulfillment_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("delivery");
    QTest::addColumn<bool>("pickup");

    QTest::newRow("nested under data and settings")
        << QByteArray(R"({"data":{"fulfillmentSettings":{"acceptsDelivery":"0","pickupEnabled":"yes"}}})") << false
        << true;
    QTest::newRow("empty reply offers both") << QByteArray("{}") << true << true;
    QTest::newRow("non-zero number") << QByteArray(R"({"deliveryEnabled":2,"pickupEnabled":0})") << true << false;
    QTest::newRow("text false any case") << QByteArray(R"({"deliveryEnabled":" FALSE ","takeawayEnabled":"1"})")
                                         << false << true;
    QTest::newRow("null falls to the next key")
        << QByteArray(R"({"deliveryEnabled":null,"isDeliveryEnabled":false,"acceptsPickup":false})") << false << false;
    QTest::newRow("data not a map") << QByteArray(R"({"data":"x","deliveryEnabled":false})") << false << true;
}

void BranchModelTest::fulfillment()
{
    QFETCH(QByteArray, reply);
    const BranchFulfillmentSettings s = BranchFulfillmentSettings::fromMap(objectOf(reply));
    QTEST(s.deliveryEnabled, "delivery");
    QTEST(s.pickupEnabled, "pickup");
    // A branch object is read the same way.
    QCOMPARE(Branch::fromApi(objectOf(reply)).fulfillmentSettings(), s);
}

void BranchModelTest::featuredContentType_data()
{
    QTest::addColumn<QByteArray>("value"); // empty: missing
    QTest::addColumn<bool>("categories");

    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("categories with blanks") << QByteArray(R"(" categories ")") << true;
    QTest::newRow("upper case") << QByteArray(R"("CATEGORIES")") << true;
    QTest::newRow("items") << QByteArray(R"("ITEMS")") << false;
    QTest::newRow("number") << QByteArray("1") << false;
    QTest::newRow("empty") << QByteArray(R"("")") << false;
}

void BranchModelTest::featuredContentType()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, categories);
    std::optional<bj::value> v;
    if (!value.isEmpty())
        v = parseJson(value);
    const FeaturedContentType type = FeaturedContentType::fromValue(v ? &*v : nullptr);
    QCOMPARE(type == FeaturedContentType::categories, categories);
    QCOMPARE(type.wireValue(), categories ? QStringLiteral("CATEGORIES") : QStringLiteral("ITEMS"));
    QCOMPARE(type.toString(),
             categories ? QStringLiteral("FeaturedContentType.categories") : QStringLiteral("FeaturedContentType.items"));
}

void BranchModelTest::businessProfile()
{
    const BusinessProfile p = BusinessProfile::fromMap(objectOf(
        R"({"businessName":null,"name":" Karahi House ","contactNumber":3001234567,"socialMediaLinks":{"facebook":" https://fb.com/k ","tiktok":"  "}})"));
    QCOMPARE(p.name, QStringLiteral(" Karahi House "));
    QCOMPARE(p.contactNumber, std::optional<QString>(QStringLiteral("3001234567")));
    QCOMPARE(p.socialMediaLinks.value(QStringLiteral("facebook")), std::optional<QString>(QStringLiteral("https://fb.com/k")));
    QCOMPARE(p.socialMediaLinks.value(QStringLiteral("tiktok")), std::nullopt);

    const BusinessProfile bare = BusinessProfile::fromMap(objectOf(R"({"socialMediaLinks":["x"]})"));
    QCOMPARE(bare.name, QString());
    QCOMPARE(bare.contactNumber, std::nullopt);
    QCOMPARE(writeJson(bare.socialMediaLinks.toMap()),
             QByteArray(R"({"facebook":null,"instagram":null,"tiktok":null,"youtube":null})"));
}

class RestaurantBrandModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sortOrder_data();
    void sortOrder();
    void fromMap();
    void toPayload_data();
    void toPayload();
    void isSafeUrl_data();
    void isSafeUrl();
    void validateNamesFirstBadLink();
    void assignment();
};

void RestaurantBrandModelTest::sortOrder_data()
{
    QTest::addColumn<QByteArray>("brand");
    QTest::addColumn<qint64>("sortOrder");

    QTest::newRow("integer") << QByteArray(R"({"sortOrder":7})") << qint64(7);
    QTest::newRow("number truncated") << QByteArray(R"({"sortOrder":2.5})") << qint64(2);
    QTest::newRow("negative truncated toward zero") << QByteArray(R"({"sortOrder":-2.7})") << qint64(-2);
    QTest::newRow("decimal text is no integer") << QByteArray(R"({"sortOrder":"2.5"})") << qint64(0);
    QTest::newRow("integer text") << QByteArray(R"({"sortOrder":" 12 "})") << qint64(12);
    QTest::newRow("signed text") << QByteArray(R"({"sortOrder":"-3"})") << qint64(-3);
    QTest::newRow("bool") << QByteArray(R"({"sortOrder":true})") << qint64(0);
    QTest::newRow("display order fallback") << QByteArray(R"({"sortOrder":null,"displayOrder":"4"})") << qint64(4);
    QTest::newRow("out of range number") << QByteArray(R"({"sortOrder":1e300})") << qint64(0);
    QTest::newRow("missing") << QByteArray("{}") << qint64(0);
}

void RestaurantBrandModelTest::sortOrder()
{
    QFETCH(QByteArray, brand);
    QTEST(RestaurantBrand::fromMap(objectOf(brand)).sortOrder(), "sortOrder");
}

void RestaurantBrandModelTest::fromMap()
{
    const RestaurantBrand b = RestaurantBrand::fromMap(objectOf(
        R"({"brandId":" b-1 ","brandName":" Tikka ","slug":" tikka ","description":null,"businessType":" BBQ ",)"
        R"("ownerName":null,"contactNumber":"","logo":" https://cdn/x.png ","isActive":true,)"
        R"("featuredContentType":"categories","socialMediaLinks":{"instagram":"https://ig.com/t"}})"));
    QCOMPARE(b.id(), QStringLiteral("b-1"));
    QCOMPARE(b.name(), QStringLiteral("Tikka"));
    QCOMPARE(b.slug(), QStringLiteral("tikka"));
    QCOMPARE(b.description(), QString());
    QCOMPARE(b.businessType(), std::optional<QString>(QStringLiteral(" BBQ ")));
    QCOMPARE(b.ownerName(), std::nullopt);
    QCOMPARE(b.ownerContact(), std::nullopt);
    QCOMPARE(b.contactNumber(), std::optional<QString>(QString()));
    QCOMPARE(b.logoUrl(), QStringLiteral("https://cdn/x.png"));
    QVERIFY(b.isActive());
    QCOMPARE(b.featuredContentType(), FeaturedContentType(FeaturedContentType::categories));
    QCOMPARE(b.socialMediaLinks().value(QStringLiteral("instagram")), std::optional<QString>(QStringLiteral("https://ig.com/t")));

    QVERIFY(!RestaurantBrand::fromMap(objectOf(R"({"active":"true","isActive":true})")).isActive());
    QVERIFY(RestaurantBrand::fromMap(objectOf(R"({"active":null})")).isActive());
    QCOMPARE(RestaurantBrand::fromMap(objectOf(R"({"id":"a","brandId":"b"})")).id(), QStringLiteral("a"));
}

void RestaurantBrandModelTest::toPayload_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("sortOrder");
    QTest::addColumn<QString>("ownerName"); // "-": absent
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("new brand without order")
        << QString() << qint64(0) << "-"
        << " "
        << QByteArray(R"({"name":"Tikka","featuredContentType":"ITEMS","isActive":true})");
    QTest::newRow("existing brand keeps order 0")
        << "b-1" << qint64(0) << "-"
        << ""
        << QByteArray(R"({"name":"Tikka","sortOrder":0,"featuredContentType":"ITEMS","isActive":true})");
    QTest::newRow("new brand with order, blank owner kept")
        << QString() << qint64(3) << "   "
        << " tikka "
        << QByteArray(R"({"name":"Tikka","ownerName":"","slug":"tikka","sortOrder":3,"featuredContentType":"ITEMS","isActive":true})");
}

void RestaurantBrandModelTest::toPayload()
{
    QFETCH(QString, id);
    QFETCH(qint64, sortOrder);
    QFETCH(QString, ownerName);
    QFETCH(QString, slug);
    QFETCH(QByteArray, payload);
    RestaurantBrand::Fields f;
    f.id = id;
    f.name = QStringLiteral(" Tikka ");
    f.sortOrder = sortOrder;
    f.ownerName = fromCell(ownerName);
    f.slug = slug;
    f.logoUrl = QStringLiteral("https://cdn/logo.png");
    QCOMPARE(writeJson(RestaurantBrand(f).toPayload()), payload);
}

void RestaurantBrandModelTest::isSafeUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("safe");

    QTest::newRow("https") << "https://instagram.com/tikka" << true;
    QTest::newRow("upper-case scheme, blanks") << "  HTTPS://instagram.com/tikka " << true;
    QTest::newRow("credentials") << "https://user:pass@instagram.com/" << false;
    QTest::newRow("empty user info") << "https://@instagram.com/" << false;
    QTest::newRow("http") << "http://instagram.com/tikka" << false;
    QTest::newRow("bare host") << "instagram.com/tikka" << false;
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    const QString prefix = QStringLiteral("https://example.com/");
    QTest::newRow("2048 characters") << prefix + QString(2048 - prefix.size(), u'a') << true;
    QTest::newRow("2049 characters") << prefix + QString(2049 - prefix.size(), u'a') << false;
}

void RestaurantBrandModelTest::isSafeUrl()
{
    QFETCH(QString, url);
    QTEST(SocialMediaLinks::isSafeUrl(url), "safe");
}

void RestaurantBrandModelTest::validateNamesFirstBadLink()
{
    const bj::value source = *parseJson(
        R"({"youtube":"http://yt.com/x","facebook":"https://fb.com/x","instagram":"ftp://ig.com/x","tiktok":" "})");
    const SocialMediaLinks links = SocialMediaLinks::fromMap(&source);
    const QByteArray expected = R"({"facebook":"https://fb.com/x","instagram":"ftp://ig.com/x","tiktok":null,"youtube":"http://yt.com/x"})";
    QCOMPARE(writeJson(links.toMap()), expected);
    try {
        links.validate();
        QFAIL("unsafe links passed");
    } catch (const SocialLinkFormatError &e) {
        QCOMPARE(e.message(), QStringLiteral("Use an absolute HTTPS URL without credentials for instagram."));
    }
    const bj::value safe = *parseJson(R"({"facebook":"https://fb.com/x"})");
    SocialMediaLinks::fromMap(&safe).validate();
}

void RestaurantBrandModelTest::assignment()
{
    const RestaurantBrandAssignment a = RestaurantBrandAssignment::fromMap(
        objectOf(R"({"id":" u1 ","name":" Ali ","fullName":null,"email":" a@x.pk","assignmentRole":"MANAGER "})"));
    QCOMPARE(a.userId, QStringLiteral("u1"));
    QCOMPARE(a.name, QStringLiteral("Ali"));
    QCOMPARE(a.email, QStringLiteral("a@x.pk"));
    QCOMPARE(a.phone, QString());
    QCOMPARE(a.role, QStringLiteral("MANAGER"));
    QCOMPARE(RestaurantBrandAssignment::fromMap(objectOf(R"({"userId":"u2","id":"u3"})")).userId, QStringLiteral("u2"));
}

KORVELIN_TEST(BranchModelTest)
KORVELIN_TEST(RestaurantBrandModelTest)

#include "scope_models_test.moc"
