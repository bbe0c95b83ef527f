/*
 * Reads the demo server's answers through the application's own models and services and compares
 * them with the ids and counts of the demo data. Reading rows expect fixed figures. Writing rows
 * mostly create an account, type, branch or brand of their own, or send back what they have just
 * read with little or nothing changed, so that the figures other rows expect are disturbed as
 * little as possible. Several writes are confirmed by fetching the list again instead of by the
 * answer to the write.
 */
#include "contract/contract.h"
#include "support/test_registry.h"

#include "models/branch.h"
#include "models/brand_type_tag.h"
#include "models/business_branch_draft.h"
#include "models/marketplace_home_section.h"
#include "models/restaurant_brand.h"
#include "models/tenant_capabilities.h"
#include "screen_models/brand_management/brand_accounts_model.h"
#include "services/branch_service.h"
#include "services/brand_type_tags_service.h"
#include "services/marketplace_home_sections_service.h"
#include "services/tenant_capabilities_service.h"

#include <QTest>
#include <QUuid>

using namespace contract;

namespace {

// Id of the business type whose code the rows below expect to be RESTAURANT.
const QString kRestaurantType = QStringLiteral("9c4d5e6f-7a8b-4c9d-8e0f-500000000001");

// The branches as the pickers and the header switcher read them.
void branchesContractCheck(Probe &p, const QList<bj::object> &maps, int expected)
{
    // The count is checked separately from the contents, so an empty list is caught here although
    // the loop would have nothing to look at.
    p.same(int(maps.size()), expected, QStringLiteral("branches"));
    for (const bj::object &map : maps) {
        const Branch branch = Branch::fromApi(map);
        p.text(branch.id(), QStringLiteral("branch id"));
        p.text(branch.name(), QStringLiteral("branch name"));
        p.text(branch.address(), branch.name() + QStringLiteral(" address"));
        p.check(branch.brandId().has_value(), branch.name() + QStringLiteral(" has no brand"));
        // A coordinate of exactly 0 is taken as a missing one, which holds as long as no demo
        // branch lies on the equator or the prime meridian.
        p.check(branch.latitude() != 0 && branch.longitude() != 0, branch.name() + QStringLiteral(" has no position"));
        p.check(branch.deliveryRadiusMeters() > 0, branch.name() + QStringLiteral(" has no delivery radius"));
    }
}

// A new staff account of the first brand, assigned to Gulberg: the id.
QString branchesContractNewAccount(Probe &p, const QString &role)
{
    bj::object account;
    // Id128 writes the UUID as bare hex digits, of which eight are kept. Name, e-mail and phone
    // all derive from this tag, so each call makes a different account and several rows can use
    // the helper.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    account["fullName"] = jstr(QStringLiteral("Contract ") + tag);
    account["email"] = jstr(QStringLiteral("contract-%1@demo.example").arg(tag));
    // The remainder has at most seven digits and is padded with zeros on the left, so the number
    // always has eleven: 42 becomes 0000042 and then 03000000042.
    account["phone"] = jstr(QStringLiteral("0300%1").arg(QString::number(qHash(tag) % 10000000).rightJustified(7, u'0')));
    account["password"] = "contract-password";
    account["role"] = jstr(role);
    account["isActive"] = true;
    // The nullopt in the place of the account id makes this a creation; the saveBrandUser row
    // passes an id there to edit.
    const bj::object answer = p.run(p.api().saveBrandUser(p.token(), {kDemoGulberg}, kPotBrand, account, std::nullopt));
    bj::object user = answer;
    // The account may stand under "user" or be the answer itself. The pointer leads into answer
    // and not into the copy, so the assignment does not overwrite what it reads from.
    if (const bj::object *nested = objectAt(answer, "user"))
        user = *nested;
    const QString id = textAt(user, "id");
    p.text(id, QStringLiteral("new account id"));
    return id;
}

RestaurantBrand branchesContractBrand(Probe &p, const QString &id)
{
    // The listing gives either the active or the inactive brands, never both, so both are asked
    // until the id turns up. An active brand is found with one request.
    for (bool active : {true, false}) {
        for (const bj::object &map : p.run(p.api().fetchRestaurantBrands(p.token(), active))) {
            if (textAt(map, "id") == id)
                return RestaurantBrand::fromMap(map);
        }
    }
    // The caller still gets a brand, an empty one, so the reported problem is what tells a missing
    // brand from a found one.
    p.problem(QStringLiteral("brand %1 not listed").arg(id));
    return {};
}

} // namespace

// Tenant, brands, branches, brand staff accounts and business types.
class BranchesContractTest : public ContractTest
{
    Q_OBJECT
protected:
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("fetchAccessibleBranches"), Role::manager,
             [](Probe &p) { branchesContractCheck(p, p.run(p.api().fetchAccessibleBranches(p.token(), kPotBrand)), 2); }},
            {QStringLiteral("fetchBranches"), Role::owner,
             [](Probe &p) {
                 // With a brand the list is narrowed to its branches, without one it covers the
                 // tenant: two of the three belong to this brand. The figures are those of the
                 // demo data without the branch that the saveBusinessBranch row adds to the same
                 // brand.
                 branchesContractCheck(p, p.run(p.api().fetchBranches(p.token(), kPotBrand)), 2);
                 branchesContractCheck(p, p.run(p.api().fetchBranches(p.token(), std::nullopt)), 3);
             }},
            {QStringLiteral("BranchService delivery settings"), Role::owner,
             [](Probe &p) {
                 // Goes through the shared service instance, not through p.api(), so the service's
                 // own reading of the settings is covered as well.
                 const bj::object settings = p.run(BranchService::instance().getBranchDeliverySettings(kDemoGulberg));
                 p.same(numberAt(settings, "activeRadiusKm"), 6.0, QStringLiteral("radius"));
                 p.same(integerAt(settings, "fixedFeeMinor"), qint64(15000), QStringLiteral("fixed fee"));
                 p.same(integerAt(settings, "extraFeePerKmMinor"), qint64(2000), QStringLiteral("fee per km"));
             }},
            {QStringLiteral("saveBusinessBranch"), Role::owner,
             [](Probe &p) {
                 bj::object draft;
                 draft["name"] = "Copper Pot Kitchen - Contract";
                 draft["address"] = "1 Test Street, Lahore";
                 draft["phone"] = "+92 42 35000000";
                 draft["email"] = "contract@copperpot.example";
                 // Position and radius are given as text, the way a form holds them; validate()
                 // makes the request body from this draft.
                 draft["latitude"] = "31.5";
                 draft["longitude"] = "74.3";
                 draft["deliveryRadiusKm"] = "4";
                 draft["minimumOrderValueOverride"] = nullptr;
                 draft["brandId"] = jstr(kPotBrand);
                 draft["deliveryEnabled"] = true;
                 draft["pickupEnabled"] = true;
                 draft["active"] = true;
                 const bj::object body = BusinessBranchDraft::validate(draft, true);
                 // No id means a new branch. The second save below passes the id it got from here
                 // and so changes that branch.
                 const bj::object created = p.run(p.api().saveBusinessBranch(p.token(), std::nullopt, body));
                 const Branch branch = Branch::fromApi(created);
                 p.text(branch.id(), QStringLiteral("new branch id"));
                 // The draft gives the radius in kilometres and the model reads metres, so "4" has
                 // to come back as 4000.
                 p.same(branch.deliveryRadiusMeters(), qint64(4000), QStringLiteral("radius"));
                 // Starts from the complete validated body, so the update repeats the other fields
                 // unchanged and differs in the name alone.
                 bj::object changed = body;
                 changed["name"] = "Copper Pot Kitchen - Contract 2";
                 const bj::object updated = p.run(p.api().saveBusinessBranch(p.token(), branch.id(), changed));
                 p.same(Branch::fromApi(updated).name(), QStringLiteral("Copper Pot Kitchen - Contract 2"), QStringLiteral("name"));
             }},
            {QStringLiteral("fetchBranchAssignments"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> list = p.run(p.api().fetchBranchAssignments(p.token(), kDemoGulberg));
                 p.some(list, QStringLiteral("Gulberg's assignments"));
                 // The manager may stand anywhere in the list, so the flag collects over all
                 // entries and is judged once after the loop. The comparison also fixes the key:
                 // an id under another name than "userId" would not be found.
                 bool manager = false;
                 for (const bj::object &entry : list)
                     manager = manager || textAt(entry, "userId") == kManagerId;
                 p.check(manager, QStringLiteral("the manager is not listed by \"userId\""));
             }},
            {QStringLiteral("removeBranchAssignment"), Role::owner,
             [](Probe &p) {
                 // The helper assigns the new account to Gulberg, so there is an assignment to
                 // remove and the demo staff keep theirs.
                 const QString id = branchesContractNewAccount(p, QStringLiteral("DISPATCHER"));
                 p.run(p.api().removeBranchAssignment(p.token(), kDemoGulberg, id));
                 // The list is fetched again, and no entry may carry the id; an empty list
                 // satisfies this too.
                 for (const bj::object &entry : p.run(p.api().fetchBranchAssignments(p.token(), kDemoGulberg)))
                     p.check(textAt(entry, "userId") != id, QStringLiteral("still assigned"));
             }},
            {QStringLiteral("fetchRestaurantBrands"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> maps = p.run(p.api().fetchRestaurantBrands(p.token(), true));
                 p.same(int(maps.size()), 2, QStringLiteral("active brands"));
                 // Positions count from 0, so the first one reads like an absent one: they are
                 // checked to tell the brands apart instead.
                 QSet<qint64> positions;
                 // Fields common to both brands are checked for each, while the featured content
                 // and the links are checked just on the brand whose demo data has them.
                 for (const bj::object &map : maps) {
                     const RestaurantBrand brand = RestaurantBrand::fromMap(map);
                     p.text(brand.id(), QStringLiteral("brand id"));
                     p.text(brand.name(), QStringLiteral("brand name"));
                     p.text(brand.slug(), brand.name() + QStringLiteral(" slug"));
                     p.check(map.contains("sortOrder"), brand.name() + QStringLiteral(" sort order"));
                     positions.insert(brand.sortOrder());
                     if (brand.id() == kLanternBrand)
                         p.check(brand.featuredContentType() == FeaturedContentType::categories, QStringLiteral("featured content"));
                     if (brand.id() == kPotBrand)
                         p.check(brand.socialMediaLinks().value(QStringLiteral("facebook")).has_value(), QStringLiteral("links"));
                 }
                 // The set drops duplicates, so equal sizes mean distinct positions: 0 and 1 give
                 // two entries, while two absent values would both read as 0 and give one.
                 p.same(int(positions.size()), int(maps.size()), QStringLiteral("distinct sort orders"));
                 // Passing false lists the inactive brands alone and does not add them to the
                 // active ones.
                 p.same(int(p.run(p.api().fetchRestaurantBrands(p.token(), false)).size()), 1, QStringLiteral("inactive brands"));
             }},
            {QStringLiteral("createRestaurantBrand"), Role::owner,
             [](Probe &p) {
                 RestaurantBrand::Fields fields;
                 fields.name = QStringLiteral("Contract Grill");
                 fields.slug = QStringLiteral("contract-grill");
                 fields.description = QStringLiteral("Made by the contract test.");
                 fields.businessType = QStringLiteral("RESTAURANT");
                 fields.contactNumber = QStringLiteral("+92 300 4444444");
                 // An inactive brand leaves the counts of active brands as they are, such as the
                 // two that the business type rows expect.
                 fields.isActive = false;
                 // The body comes from the model's toPayload(), so this also checks that the
                 // server accepts what the model writes.
                 const bj::object answer = p.run(p.api().createRestaurantBrand(p.token(), RestaurantBrand(fields).toPayload()));
                 const RestaurantBrand brand = RestaurantBrand::fromMap(answer);
                 p.text(brand.id(), QStringLiteral("new brand id"));
                 p.same(brand.name(), fields.name, QStringLiteral("name"));
             }},
            {QStringLiteral("updateRestaurantBrand"), Role::owner,
             [](Probe &p) {
                 // The current fields are read first because the payload is built from the whole
                 // brand; starting from empty fields would send blanks for everything but the
                 // description.
                 RestaurantBrand::Fields fields = branchesContractBrand(p, kSaffronBrand).fields();
                 fields.description = QStringLiteral("Street food, back soon.");
                 const bj::object answer = p.run(p.api().updateRestaurantBrand(p.token(), kSaffronBrand, RestaurantBrand(fields).toPayload()));
                 p.same(RestaurantBrand::fromMap(answer).description(), fields.description, QStringLiteral("description"));
             }},
            {QStringLiteral("setDefaultBrand"), Role::owner,
             [](Probe &p) {
                 // This is the brand that the fetchTenantCapabilities row expects as the default,
                 // so the write does not upset it. The effect is read back from the capabilities.
                 p.run(p.api().setDefaultBrand(p.token(), kPotBrand));
                 const TenantCapabilities caps = TenantCapabilities::fromMap(p.run(p.api().fetchTenantCapabilities(p.token())));
                 p.same(caps.defaultBrandId, std::optional<QString>(kPotBrand), QStringLiteral("default brand"));
             }},
            {QStringLiteral("replaceSocialMediaLinks"), Role::owner,
             [](Probe &p) {
                 // The links are written back exactly as they were read, first for the tenant,
                 // where the brand is nullopt, and then for one brand. This tries the replacement
                 // without changing the demo data.
                 const BusinessProfile profile = BusinessProfile::fromMap(p.run(p.api().fetchBusinessProfile(p.token())));
                 p.run(p.api().replaceSocialMediaLinks(p.token(), std::nullopt, profile.socialMediaLinks.toMap()));
                 const SocialMediaLinks links = branchesContractBrand(p, kPotBrand).socialMediaLinks();
                 p.run(p.api().replaceSocialMediaLinks(p.token(), kPotBrand, links.toMap()));
                 // Fetches the brand once more: a link that toMap() or the server dropped on the
                 // way would make the two sets differ.
                 p.check(branchesContractBrand(p, kPotBrand).socialMediaLinks() == links, QStringLiteral("brand links changed"));
             }},
            {QStringLiteral("fetchBusinessProfile"), Role::owner,
             [](Probe &p) {
                 const BusinessProfile profile = BusinessProfile::fromMap(p.run(p.api().fetchBusinessProfile(p.token())));
                 p.same(profile.name, QStringLiteral("Korvelin Demo Foods"), QStringLiteral("name"));
                 p.check(profile.contactNumber.has_value(), QStringLiteral("no contact number"));
                 // The links are looked up by platform name and may be absent, so the check is for
                 // a value and not for a certain address.
                 p.check(profile.socialMediaLinks.value(QStringLiteral("facebook")).has_value(), QStringLiteral("no facebook link"));
             }},
            {QStringLiteral("fetchBrandUsers"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> users = p.run(p.api().fetchBrandUsers(p.token(), kPotBrand));
                 p.some(users, QStringLiteral("the brand's accounts"));
                 bool manager = false;
                 for (const bj::object &user : users) {
                     p.text(textAt(user, "id"), QStringLiteral("account id"));
                     p.text(textAt(user, "fullName"), QStringLiteral("account name"));
                     // The role is checked through the accounts model's mapping to a quota kind,
                     // not by its spelling, because that mapping is what the model works with.
                     p.text(BrandAccountsModel::quotaKindOf(textAt(user, "role")), QStringLiteral("role of ") + textAt(user, "fullName"));
                     // Id and active state must hold for the same account; another active account
                     // in the list does not count.
                     manager = manager || (textAt(user, "id") == kManagerId && BrandAccountsModel::isActiveAccount(user));
                 }
                 p.check(manager, QStringLiteral("the manager is not an active account of the brand"));
             }},
            {QStringLiteral("saveBrandUser"), Role::owner,
             [](Probe &p) {
                 const QString id = branchesContractNewAccount(p, QStringLiteral("RIDER"));
                 // The edit carries neither password nor role, unlike the creation in the helper.
                 bj::object edit;
                 edit["fullName"] = "Contract Rider Renamed";
                 edit["email"] = "contract-renamed@demo.example";
                 edit["phone"] = "03001112233";
                 edit["isActive"] = true;
                 // The id at the end selects the account to change, and the branch list is left
                 // empty here.
                 p.run(p.api().saveBrandUser(p.token(), {}, kPotBrand, edit, id));
                 bool renamed = false;
                 // The new name must be found on the account with this id, so a second account
                 // created by mistake would not pass.
                 for (const bj::object &user : p.run(p.api().fetchBrandUsers(p.token(), kPotBrand)))
                     renamed = renamed || (textAt(user, "id") == id && textAt(user, "fullName") == u"Contract Rider Renamed");
                 p.check(renamed, QStringLiteral("the edit is not listed"));
             }},
            {QStringLiteral("deleteBrandUser"), Role::owner,
             [](Probe &p) {
                 // Deletes an account made just for this row; removing a demo account such as the
                 // manager would break the rows that look for it.
                 const QString id = branchesContractNewAccount(p, QStringLiteral("DISPATCHER"));
                 p.run(p.api().deleteBrandUser(p.token(), kPotBrand, id));
             }},
            {QStringLiteral("fetchRestaurantBrandAssignments"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> list = p.run(p.api().fetchRestaurantBrandAssignments(p.token(), kPotBrand));
                 p.some(list, QStringLiteral("the brand's assignments"));
                 for (const bj::object &map : list) {
                     // Read through the model so that the three fields are checked under the names
                     // the model expects.
                     const RestaurantBrandAssignment a = RestaurantBrandAssignment::fromMap(map);
                     p.text(a.userId, QStringLiteral("assigned user id"));
                     p.text(a.name, QStringLiteral("assigned user name"));
                     p.text(a.role, QStringLiteral("assignment role"));
                 }
             }},
            {QStringLiteral("assignRestaurantBrandUsers"), Role::owner,
             [](Probe &p) {
                 const QString id = branchesContractNewAccount(p, QStringLiteral("BRANCH_MANAGER"));
                 // The assignment has a role of its own, written in lower case here, next to the
                 // account's role BRANCH_MANAGER given at creation.
                 p.run(p.api().assignRestaurantBrandUsers(p.token(), kPotBrand, QStringLiteral("manager"), {id}));
                 bool listed = false;
                 for (const bj::object &map : p.run(p.api().fetchRestaurantBrandAssignments(p.token(), kPotBrand)))
                     listed = listed || RestaurantBrandAssignment::fromMap(map).userId == id;
                 p.check(listed, QStringLiteral("the assignment is not listed"));
             }},
            {QStringLiteral("removeRestaurantBrandAssignment"), Role::owner,
             [](Probe &p) {
                 const QString id = branchesContractNewAccount(p, QStringLiteral("BRANCH_MANAGER"));
                 // A new account is assigned explicitly before the removal, so the row has an
                 // assignment to take away whatever the rows before it did.
                 p.run(p.api().assignRestaurantBrandUsers(p.token(), kPotBrand, QStringLiteral("staff"), {id}));
                 p.run(p.api().removeRestaurantBrandAssignment(p.token(), kPotBrand, id));
             }},
            {QStringLiteral("fetchBrandTypeTags (BrandTypeTagsService)"), Role::owner,
             [](Probe &p) {
                 BrandTypeTagsService service;
                 const BrandTypeCatalog catalog = p.run(service.list());
                 p.same(int(catalog.tags().size()), 3, QStringLiteral("types"));
                 // find() may come back empty, so both checks test the optional before they look
                 // into it, and a missing type is reported instead of being dereferenced.
                 const std::optional<BrandTypeTag> restaurants = catalog.find(QStringLiteral("RESTAURANT"));
                 p.check(restaurants && restaurants->isActive(), QStringLiteral("restaurants not active"));
                 p.check(restaurants && restaurants->activeBrandCount() == 2, QStringLiteral("restaurant brands not counted"));
                 // The argument false selects the inactive types, which are listed apart from the
                 // three above.
                 p.same(int(p.run(service.list(false)).tags().size()), 1, QStringLiteral("inactive types"));
             }},
            {QStringLiteral("fetchBrandTypeTag (BrandTypeTagsService)"), Role::owner,
             [](Probe &p) {
                 BrandTypeTagsService service;
                 const BrandTypeTag tag = p.run(service.get(kRestaurantType));
                 p.same(tag.code(), QStringLiteral("RESTAURANT"), QStringLiteral("code"));
                 // As many as the marketplace home page lists for the type.
                 qint64 sections = 0;
                 // The expected number is counted from the sections themselves, so it follows the
                 // demo data: a section adds 1 if its business types include RESTAURANT, however
                 // many others it names. The service can be a temporary, as run() has returned the
                 // list before the loop starts.
                 for (const MarketplaceHomeSection &section : p.run(MarketplaceHomeSectionsService().list()))
                     sections += section.businessTypes.contains(QStringLiteral("RESTAURANT")) ? 1 : 0;
                 p.same(tag.sectionCount(), sections, QStringLiteral("sections"));
             }},
            {QStringLiteral("saveBrandTypeTag (BrandTypeTagsService)"), Role::owner,
             [](Probe &p) {
                 BrandTypeTagsService service;
                 BrandTypeTagSave create;
                 create.name = QStringLiteral("Cafes");
                 create.code = QStringLiteral("CAFE");
                 const BrandTypeTag created = p.run(service.save(create));
                 p.text(created.id(), QStringLiteral("new type id"));
                 // Only the id and the new name are set. The id taken from the first save makes
                 // this a change of that type instead of a second one.
                 BrandTypeTagSave rename;
                 rename.id = created.id();
                 rename.name = QStringLiteral("Cafés");
                 // The accented letter also checks that text beyond ASCII survives the way to the
                 // server and back.
                 p.same(p.run(service.save(rename)).name(), QStringLiteral("Cafés"), QStringLiteral("name"));
             }},
            {QStringLiteral("deleteBrandTypeTag (BrandTypeTagsService)"), Role::owner,
             [](Probe &p) {
                 BrandTypeTagsService service;
                 BrandTypeTagSave create;
                 // Uses another code than the type created in the row above, so the two rows do
                 // not compete for one code.
                 create.name = QStringLiteral("Juice bars");
                 create.code = QStringLiteral("JUICE");
                 const BrandTypeTag created = p.run(service.save(create));
                 p.run(service.deleteTag(created.id()));
             }},
            {QStringLiteral("fetchTagBrands (BrandTypeTagsService)"), Role::owner,
             [](Probe &p) {
                 BrandTypeTagsService service;
                 const QList<RestaurantBrand> brands = p.run(service.brands(kRestaurantType, true));
                 // Agrees with the count of 2 that the type list gives as this type's active
                 // brands.
                 p.same(int(brands.size()), 2, QStringLiteral("restaurant brands"));
                 for (const RestaurantBrand &brand : brands)
                     p.text(brand.name(), QStringLiteral("brand name"));
             }},
            {QStringLiteral("fetchTenantCapabilities"), Role::owner,
             [](Probe &p) {
                 const TenantCapabilities caps = TenantCapabilities::fromMap(p.run(p.api().fetchTenantCapabilities(p.token())));
                 p.same(caps.tenantId, kDemoTenant, QStringLiteral("tenant"));
                 p.check(caps.marketplaceEnabled, QStringLiteral("marketplace off"));
                 p.check(caps.brandOnboardingEnabled, QStringLiteral("brand onboarding off"));
                 p.check(caps.brandRequired, QStringLiteral("brand not required"));
                 p.check(caps.marketplaceVisibilitySupported, QStringLiteral("visibility not supported"));
                 p.same(caps.defaultBrandId, std::optional<QString>(kPotBrand), QStringLiteral("default brand"));
                 // Limits are kept by quota kind, and value() gives 0 for a kind that is absent,
                 // so a missing limit cannot pass for 10.
                 p.same(caps.quotaLimits.value(QStringLiteral("branches")), qint64(10), QStringLiteral("branch quota"));
                 p.same(caps.quotaLimits.value(QStringLiteral("riders")), qint64(20), QStringLiteral("rider quota"));
             }},
            {QStringLiteral("fetchOnboardingUsage"), Role::owner,
             [](Probe &p) {
                 const bj::object usage = p.run(TenantCapabilitiesService::instance().usage(kPotBrand));
                 // The kinds come from the model's own list, so a kind added there is checked here
                 // without a change. A count of 0 passes, as just a value that cannot be read as a
                 // number is reported.
                 for (const QString &kind : TenantCapabilities::quotaKinds())
                     p.check(parseQuotaInteger(jsonread::text(usage.if_contains(kind.toStdString()))).has_value(), kind + QStringLiteral(" not counted"));
                 // At least two and not exactly two, since the saveBusinessBranch row may have
                 // added a branch to this brand. An unreadable count becomes 0 and fails.
                 p.same(parseQuotaInteger(textAt(usage, "branches")).value_or(0) >= 2, true, QStringLiteral("branches counted"));
                 // There is no result to compare, so the row depends on the task ending without an
                 // error.
                 p.run(TenantCapabilitiesService::instance().requireCapacity(QStringLiteral("riders"), kPotBrand));
             }},
        };
    }
};

KORVELIN_TEST(BranchesContractTest)
#include "branches_contract_test.moc"
