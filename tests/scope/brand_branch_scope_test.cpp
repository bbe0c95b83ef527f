/*
 * Checks the pure rules that assign a branch to a brand and filter branch lists by brand, both for
 * raw JSON maps and for parsed Branch values. Two tables drive the map rules, with brand lists
 * picked by name and "-" standing for no value. The last two tests cover the Branch side and the
 * signature that identifies a set of branches. Nothing here needs a backend or a fixture.
 */
#include "support/test_registry.h"

#include "scope_fixture.h"

#include "models/brand_branch_scope.h"

#include <QTest>

using namespace scope_test;

namespace {

// The name repeats the id because these rules look at id and slug only.
RestaurantBrand brand(const QString &id, const QString &slug = {})
{
    RestaurantBrand::Fields f;
    f.id = id;
    f.slug = slug;
    f.name = id;
    return RestaurantBrand(f);
}

// Brand lists by name, so table rows stay readable.
QList<RestaurantBrand> brandsNamed(const QString &name)
{
    if (name == u"none")
        return {};
    if (name == u"single")
        return {brand(kBrandA, QStringLiteral("tikka"))};
    // The second id differs by a leading blank alone, so the two must count as one brand after
    // trimming.
    if (name == u"same id twice")
        return {brand(kBrandA), brand(QStringLiteral(" ") + kBrandA)};
    // Any other name ends up here, "two" as well as a misspelt one. The blanks around "tikka"
    // check that slugs are trimmed before they are compared.
    return {brand(kBrandA, QStringLiteral(" tikka ")), brand(kBrandB, QStringLiteral("karahi"))};
}

QStringList idsOf(const QList<bj::object> &maps)
{
    QStringList ids;
    for (const bj::object &m : maps)
        ids.append(jsonread::text(m.if_contains("id")));
    return ids;
}

} // namespace

class BrandBranchScopeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void branchMapBrandId_data();
    void branchMapBrandId();
    void filter_data();
    void filter();
    void branchValues();
    void signature();
};

void BrandBranchScopeTest::branchMapBrandId_data()
{
    QTest::addColumn<QByteArray>("branch");
    QTest::addColumn<QString>("brandId"); // "-": none

    QTest::newRow("direct id trimmed") << QByteArray(R"({"brandId":" X "})") << "X";
    QTest::newRow("restaurant brand id") << QByteArray(R"({"restaurantBrandId":"Y","brand":{"id":"Z"}})") << "Y";
    // Inside the nested object a null id is passed over and brandId is used, trimmed to "Z".
    QTest::newRow("nested object") << QByteArray(R"({"brand":{"id":null,"brandId":" Z "}})") << "Z";
    // An empty string is not the same as null: it rules out the nested "Z", and the search goes on
    // with brandKey, where "karahi" is the slug of brand B.
    QTest::newRow("empty direct id skips nested, uses key")
        << QByteArray(R"({"brandId":"","brand":{"id":"Z"},"brandKey":"karahi"})") << kBrandB;
    QTest::newRow("null direct id uses nested") << QByteArray(R"({"brandId":null,"brand":{"id":"Z"}})") << "Z";
    QTest::newRow("key is a slug with blanks") << QByteArray(R"({"brandKey":"  tikka"})") << kBrandA;
    QTest::newRow("key is a brand id") << QByteArray(R"({"brandKey":")" + kBrandB.toUtf8() + R"("})") << kBrandB;
    QTest::newRow("unknown slug is its own id") << QByteArray(R"({"brandSlug":" nihari "})") << "nihari";
    // A brand that is plain text instead of an object gives no id.
    QTest::newRow("nothing") << QByteArray(R"({"brand":"x"})") << "-";
}

void BrandBranchScopeTest::branchMapBrandId()
{
    QFETCH(QByteArray, branch);
    QTEST(opt(BrandBranchScope::branchMapBrandId(objectOf(branch), brandsNamed(QStringLiteral("two")))), "brandId");
}

void BrandBranchScopeTest::filter_data()
{
    QTest::addColumn<QString>("brands");
    QTest::addColumn<QString>("brandId");  // "-": none
    QTest::addColumn<QString>("expected"); // ids joined with '|'

    QTest::newRow("single brand, no filter: all") << "single"
                                                  << "-"
                                                  << "1|2|3|4";
    QTest::newRow("no brands, no filter: all") << "none"
                                               << "  "
                                               << "1|2|3|4";
    QTest::newRow("same id twice is single-brand") << "same id twice"
                                                   << "-"
                                                   << "1|2|3|4";
    // With several brands and no filter the result is empty, so branches of different brands are
    // never shown mixed.
    QTest::newRow("two brands, no filter: none") << "two"
                                                 << "-"
                                                 << "";
    QTest::newRow("brand A, blanks trimmed") << "two" << QStringLiteral(" %1 ").arg(kBrandA) << "1|3";
    QTest::newRow("brand B") << "two" << kBrandB << "2";
    // Map 4 has a slug that no brand knows. The slug then serves as its brand id, and the same
    // text as filter finds it.
    QTest::newRow("unknown key as filter") << "two"
                                           << "nihari"
                                           << "4";
}

void BrandBranchScopeTest::filter()
{
    QFETCH(QString, brands);
    QFETCH(QString, brandId);
    QFETCH(QString, expected);
    // Each map names its brand in another way: direct id, key, nested object and slug. They
    // resolve to A, B, A and "nihari".
    const QList<bj::object> maps{
        objectOf(R"({"id":"1","brandId":")" + kBrandA.toUtf8() + R"("})"),
        objectOf(R"({"id":"2","brandKey":"karahi"})"),
        objectOf(R"({"id":"3","brand":{"id":")" + kBrandA.toUtf8() + R"("}})"),
        objectOf(R"({"id":"4","brandSlug":"nihari"})"),
    };
    QList<bj::object> input = maps;
    const QList<bj::object> kept = BrandBranchScope::filterBranchMaps(input, brandsNamed(brands), fromCell(brandId));
    QCOMPARE(idsOf(kept).join(u'|'), expected);
    // The result is a copy: changing the input afterwards leaves it alone.
    input.clear();
    QCOMPARE(idsOf(kept).join(u'|'), expected);
}

void BrandBranchScopeTest::branchValues()
{
    // Brand B gets the slug "t-9" so that a branch known only by that tenant id can be matched to
    // it.
    const QList<RestaurantBrand> brands{brand(kBrandA), brand(kBrandB, QStringLiteral("t-9"))};
    const Branch own = Branch::fromApi(objectOf(R"({"id":"1","brandId":" )" + kBrandA.toUtf8() + R"( "})"));
    // No brand id: the tenant id is the key, which belongs to a brand only by id or slug.
    const Branch tenantKeyed = Branch::fromApi(objectOf(R"({"id":"2","tenantId":"t-9"})"));
    const Branch unmatched = Branch::fromApi(objectOf(R"({"id":"3","tenantId":"t-7"})"));
    QCOMPARE(opt(BrandBranchScope::branchBrandId(own, brands)), kBrandA);
    QCOMPARE(opt(BrandBranchScope::branchBrandId(tenantKeyed, brands)), kBrandB);
    // No brand has this id or slug, so the tenant id itself is returned instead of nothing.
    QCOMPARE(opt(BrandBranchScope::branchBrandId(unmatched, brands)), QStringLiteral("t-7"));
    const QList<Branch> all{own, tenantKeyed, unmatched};
    QCOMPARE(BrandBranchScope::filterBranches(all, brands, kBrandB), QList<Branch>{tenantKeyed});
    QVERIFY(BrandBranchScope::filterBranches(all, brands, std::nullopt).isEmpty());
    // With a single brand and no filter everything is kept, even the branches that resolve to
    // another brand.
    QCOMPARE(BrandBranchScope::filterBranches(all, {brand(kBrandA)}, std::nullopt), all);
    QVERIFY(BrandBranchScope::isMultiBrand(brands));
    // A brand without an id does not count, which leaves one.
    QVERIFY(!BrandBranchScope::isMultiBrand({brand(kBrandA), brand(QString())}));
}

void BrandBranchScopeTest::signature()
{
    QList<Branch> branches;
    for (const char *id : {"b2", " a1 ", "", "b2", "  "})
        branches.append(Branch::fromApi(objectOf(QByteArray(R"({"id":")") + id + R"("})")));
    // Five entries shrink to two: ids are trimmed, blank ones dropped and the second "b2" skipped,
    // in the order of first appearance.
    QCOMPARE(BrandBranchScope::branchIds(branches), (QStringList{QStringLiteral("b2"), QStringLiteral("a1")}));
    // The signature sorts the ids, so "b2", "a1" becomes "a1|b2" and the reversed list below gives
    // the same text.
    QCOMPARE(BrandBranchScope::signature(branches), QStringLiteral("a1|b2"));
    std::reverse(branches.begin(), branches.end());
    QCOMPARE(BrandBranchScope::signature(branches), QStringLiteral("a1|b2"));
    QCOMPARE(BrandBranchScope::signature({}), QString());
}

KORVELIN_TEST(BrandBranchScopeTest)

#include "brand_branch_scope_test.moc"
