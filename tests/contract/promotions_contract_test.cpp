/*
 * Checks the promotions calls against a running backend by sending requests through the app's own
 * handlers and service and reading the answers with the app's own models. A table of rows drives
 * it: a row's lambda gets a Probe, which supplies the token, runs the call and hands back the
 * answer for checking. Read rows depend on data that is already there, while the offer and banner
 * write rows first make their own record through the helpers. The lambdas capture nothing, so a
 * row that needs an id has to fetch or create it itself.
 */
#include "contract/contract.h"
#include "support/test_registry.h"

#include "api/promotion_api_handler.h"
#include "api/promotional_offer_api_handler.h"
#include "models/marketing/top_customer_campaign.h"
#include "models/promo_admin.h"
#include "models/promotional_offer.h"
#include "services/marketing/top_customer_campaign_service.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QUuid>

using namespace contract;

namespace {

// Turns one of the JSON literals below into a request body the caller may change. Text that does
// not parse, or that parses to something other than an object, gives an empty object, so a typo in
// a literal shows up as a rejected or odd request rather than as a crash here.
bj::object promotionsContractObject(const char *text)
{
    const std::optional<bj::value> parsed = parseJson(QByteArray(text));
    return parsed && parsed->is_object() ? parsed->get_object() : bj::object();
}

// Both users overwrite promoCode before sending, so the code written here is only a placeholder.
// The scope covers all branches, which is why brandId is null and branchIds is empty. The benefit
// of 20 matters to the replace row, which changes it to 25.
const char *const kPromotionsOfferBody = R"({"name":"Contract lunch","description":null,"promoCode":"CONTRACT20","isActive":true,
    "isAutoApply":false,"startsAt":null,"endsAt":null,"priority":0,"triggerType":"NONE","triggerValue":null,
    "minSubtotalMinor":150000,"benefitType":"PERCENT","benefitValue":20,"maxDiscountMinor":null,
    "usageLimitPerCustomer":1,"stackable":false,"scope":{"applyToAllBranches":true,"brandId":null,"branchIds":[]}})";

// Shared by the preview and generate rows. The generate row expects exactly five recipients, so
// topN and that check must change together.
const char *const kPromotionsSelection = R"({"topN":5,"rankingMetric":"ORDER_COUNT","currency":"PKR","from":null,"to":null,
    "scope":{"applyToAllBranches":true,"brandId":null,"branchIds":[]}})";

// Creates an active offer and returns its id for the caller to replace, switch off or delete.
// Nothing here removes the offer again.
QString promotionsContractNewOffer(Probe &p)
{
    bj::object body = promotionsContractObject(kPromotionsOfferBody);
    // Id128 prints the UUID without braces or hyphens, so the first eight characters are plain hex
    // digits. The result is nine characters, such as C3F2A91B0, and repeated runs do not collide
    // on one fixed code.
    body["promoCode"] = jstr(QStringLiteral("C") + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper());
    const PromotionalOffer created = PromotionalOffer::fromMap(p.run(PromotionalOfferApiHandler::instance().create(p.token(), body)));
    p.text(created.id, QStringLiteral("new offer id"));
    return created.id;
}

// Builds a single-colour picture of the given size in memory, so the upload rows need no image
// files on disk.
QByteArray promotionsContractPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A QImage made from a size starts with uninitialised pixels, so it has to be filled before it
    // is encoded.
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    // The buffer writes straight into bytes through this pointer, so bytes must be declared first
    // and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The text fields of a banner upload, shared by create and update so that the two requests differ
// only in their title. With the action type NONE, the target and the URL are sent as null.
bj::object promotionsContractBannerFields(const QString &title)
{
    bj::object fields;
    fields["title"] = jstr(title);
    fields["subtitle"] = "Made by the contract test";
    fields["displayOrder"] = 5;
    fields["active"] = true;
    fields["actionType"] = "NONE";
    fields["actionTargetId"] = nullptr;
    fields["actionUrl"] = nullptr;
    fields["bannerType"] = "STANDARD";
    return fields;
}

// Creates a banner for Gulberg with two generated pictures, one 3:2 (1536 by 1024) and one wider
// (1400 by 500), and returns its id. The caller is responsible for deleting it.
QString promotionsContractNewBanner(Probe &p, const QString &title)
{
    const bj::object created = p.run(PromotionApiHandler::instance().createBranchBannerMultipart(
        p.token(), kDemoGulberg, promotionsContractBannerFields(title), promotionsContractPng(1536, 1024), promotionsContractPng(1400, 500)));
    const PromoAdmin banner = PromoAdmin::fromApi(created);
    p.text(banner.id, QStringLiteral("new banner id"));
    return banner.id;
}

} // namespace

// Promotional offers, top-customer campaigns and home-screen banners.
class PromotionsContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // A row's name joins with a plus sign the operations it covers, followed by the role it runs
    // under. Steps inside a row depend on each other and keep their order, but no row hands a
    // value to another.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("fetchPromotionalOffers"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> rows = p.run(PromotionalOfferApiHandler::instance().list(p.token(), std::nullopt, std::nullopt));
                 p.some(rows, QStringLiteral("offers"));
                 for (const bj::object &row : rows) {
                     const PromotionalOffer offer = PromotionalOffer::fromMap(row);
                     p.text(offer.id, QStringLiteral("offer id"));
                     p.text(offer.name, QStringLiteral("offer name"));
                     // Free delivery is the one benefit that may carry no value. A PERCENT offer
                     // of 20 passes, and one of 0 fails.
                     p.check(offer.benefitValue > 0 || offer.benefitType == u"FREE_DELIVERY", offer.name + QStringLiteral(" gives nothing"));
                     // One of the three scopes is enough: all branches, a brand, or a list of
                     // branches.
                     p.check(offer.applyToAllBranches || offer.brandId || !offer.branches.isEmpty(), offer.name + QStringLiteral(" has no scope"));
                 }
             }},
            {QStringLiteral("fetchPromotionalOfferMetadata"), Role::owner,
             [](Probe &p) {
                 const PromotionalOfferMetadata metadata = PromotionalOfferMetadata::fromMap(p.run(PromotionalOfferApiHandler::instance().metadata(p.token())));
                 p.some(metadata.triggerTypes, QStringLiteral("trigger types"));
                 p.some(metadata.benefitTypes, QStringLiteral("benefit types"));
             }},
            {QStringLiteral("fetchPromotionalOffer + fetchPromotionalOfferUsage"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> rows = p.run(PromotionalOfferApiHandler::instance().list(p.token(), std::nullopt, std::nullopt));
                 p.some(rows, QStringLiteral("offers"));
                 // Calling first() on an empty list is undefined, so the row stops here when there
                 // is no offer to look up.
                 if (rows.isEmpty())
                     return;
                 // The id comes from the list, so the detail and usage calls below work on an
                 // offer known to exist.
                 const QString id = PromotionalOffer::fromMap(rows.first()).id;
                 const PromotionalOffer offer = PromotionalOffer::fromMap(p.run(PromotionalOfferApiHandler::instance().get(p.token(), id)));
                 p.same(offer.id, id, QStringLiteral("offer"));
                 const bj::object usage = p.run(PromotionalOfferApiHandler::instance().usage(p.token(), id));
                 p.check(!usage.empty(), QStringLiteral("no usage"));
             }},
            {QStringLiteral("createPromotionalOffer + replacePromotionalOffer"), Role::owner,
             [](Probe &p) {
                 const QString id = promotionsContractNewOffer(p);
                 bj::object body = promotionsContractObject(kPromotionsOfferBody);
                 // The R prefix keeps the new code different from the C code the helper gave this
                 // offer, so the replacement really changes it.
                 body["promoCode"] = jstr(QStringLiteral("R") + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper());
                 // It must differ from the 20 the offer was created with, or the check below would
                 // also pass if nothing had been replaced.
                 body["benefitValue"] = 25;
                 const PromotionalOffer replaced = PromotionalOffer::fromMap(p.run(PromotionalOfferApiHandler::instance().replace(p.token(), id, body)));
                 p.same(replaced.benefitValue, qint64(25), QStringLiteral("benefit"));
             }},
            {QStringLiteral("setPromotionalOfferActive + deletePromotionalOffer"), Role::owner,
             [](Probe &p) {
                 const QString id = promotionsContractNewOffer(p);
                 // The offer was created with isActive true, so reading it back as inactive shows
                 // that the call changed it.
                 const PromotionalOffer off = PromotionalOffer::fromMap(p.run(PromotionalOfferApiHandler::instance().setActive(p.token(), id, false)));
                 p.check(!off.isActive, QStringLiteral("still active"));
                 p.run(PromotionalOfferApiHandler::instance().remove(p.token(), id));
             }},
            {QStringLiteral("fetchTopCustomerCampaigns"), Role::owner,
             [](Probe &p) {
                 // Unlike the handlers, the service is not passed the probe's token in its calls.
                 TopCustomerCampaignService service;
                 const QList<bj::object> rows = p.run(service.listAll());
                 p.some(rows, QStringLiteral("campaigns"));
                 for (const bj::object &row : rows) {
                     p.text(textAt(row, "id"), QStringLiteral("campaign id"));
                     p.text(textAt(row, "name"), QStringLiteral("campaign name"));
                 }
             }},
            {QStringLiteral("fetchTopCustomerCampaign"), Role::owner,
             [](Probe &p) {
                 TopCustomerCampaignService service;
                 const QList<bj::object> rows = p.run(service.listAll());
                 p.some(rows, QStringLiteral("campaigns"));
                 if (rows.isEmpty())
                     return;
                 // The list supplies only the id; the recipients are read from the campaign
                 // fetched on its own.
                 const TopCustomerCampaign campaign = p.run(service.get(textAt(rows.first(), "id")));
                 // This name counts as a missing one, so a campaign really called "Customer
                 // rewards" would fail here too.
                 p.check(campaign.name() != u"Customer rewards", QStringLiteral("no campaign name"));
                 p.some(campaign.recipients(), QStringLiteral("recipients"));
                 for (const bj::object &row : campaign.recipients())
                     p.text(textAt(row, "promoCode"), QStringLiteral("recipient code"));
             }},
            {QStringLiteral("previewTopCustomers"), Role::owner,
             [](Probe &p) {
                 TopCustomerCampaignService service;
                 const bj::object answer = p.run(service.preview(promotionsContractObject(kPromotionsSelection)));
                 QList<bj::object> customers = objectsAt(answer, "customers");
                 // The ranked customers are accepted under either key. "recipients" is read only
                 // when "customers" yields nothing.
                 if (customers.isEmpty())
                     customers = objectsAt(answer, "recipients");
                 p.some(customers, QStringLiteral("top customers"));
             }},
            {QStringLiteral("generateTopCustomerCampaign + setTopCustomerCampaignActive"), Role::owner,
             [](Probe &p) {
                 TopCustomerCampaignService service;
                 bj::object request;
                 // A fresh id for each run marks this as a new request and not a repeat of an
                 // earlier one.
                 request["requestId"] = jstr(QUuid::createUuid().toString(QUuid::WithoutBraces));
                 request["name"] = "Contract VIP";
                 request["description"] = nullptr;
                 request["selection"] = promotionsContractObject(kPromotionsSelection);
                 request["benefitType"] = "PERCENT";
                 request["benefitValue"] = 15;
                 request["minSubtotalMinor"] = 0;
                 request["maxDiscountMinor"] = nullptr;
                 request["startsAt"] = nullptr;
                 request["endsAt"] = nullptr;
                 request["priority"] = 0;
                 request["codePrefix"] = "CTR";
                 const TopCustomerCampaign campaign = p.run(service.generate(request));
                 p.text(campaign.id(), QStringLiteral("campaign id"));
                 // Five is the topN of the shared selection, so the data must hold at least five
                 // customers who can be ranked.
                 p.same(int(campaign.recipients().size()), 5, QStringLiteral("recipients"));
                 // The campaign stays in place after the row, but switched off.
                 const TopCustomerCampaign off = p.run(service.setActive(campaign.id(), false));
                 p.check(!off.isActive(), QStringLiteral("still active"));
             }},
            {QStringLiteral("fetchManageBranchBanners"), Role::manager,
             [](Probe &p) {
                 const QList<bj::object> rows = p.run(PromotionApiHandler::instance().fetchManageBranchBanners(p.token(), kDemoGulberg));
                 p.some(rows, QStringLiteral("banners"));
                 for (const bj::object &row : rows) {
                     const PromoAdmin banner = PromoAdmin::fromApi(row);
                     p.text(banner.id, QStringLiteral("banner id"));
                     p.text(banner.title, QStringLiteral("banner title"));
                     // The banner's title goes into the message so that a failure tells which
                     // banner has no picture.
                     p.text(banner.imageUrl, banner.title + QStringLiteral(" picture"));
                 }
             }},
            {QStringLiteral("createBranchBannerMultipart + updateBranchBannerMultipart + deleteBranchBanner"), Role::manager,
             [](Probe &p) {
                 const QString id = promotionsContractNewBanner(p, QStringLiteral("Contract banner"));
                 // Only the title differs from what was sent on creation, so the title is what
                 // shows that the update was applied.
                 const bj::object updated = p.run(PromotionApiHandler::instance().updateBranchBannerMultipart(
                     p.token(), id, kDemoGulberg, promotionsContractBannerFields(QStringLiteral("Contract banner 2")), false, {}));
                 p.same(PromoAdmin::fromApi(updated).title, QStringLiteral("Contract banner 2"), QStringLiteral("title"));
                 p.run(PromotionApiHandler::instance().deleteBranchBanner(p.token(), id, kDemoGulberg));
             }},
            {QStringLiteral("bulkUpdateBranchBannerDisplayOrder"), Role::manager,
             [](Probe &p) {
                 QStringList ids;
                 for (const bj::object &row : p.run(PromotionApiHandler::instance().fetchManageBranchBanners(p.token(), kDemoGulberg))) {
                     const PromoAdmin banner = PromoAdmin::fromApi(row);
                     // Tenant-wide banners are left out because the order is saved for Gulberg
                     // alone.
                     if (!banner.tenantWide)
                         ids.append(banner.id);
                 }
                 p.some(ids, QStringLiteral("Gulberg's own banners"));
                 // The ids go back in the order they were read, so the row asks for the same
                 // relative order and does not shuffle the banners.
                 p.run(PromotionApiHandler::instance().bulkUpdateBranchBannerDisplayOrder(p.token(), ids, kDemoGulberg));
             }},
        };
    }
};

// The class has Q_OBJECT but is declared in a .cpp file, so the .moc file has to be included after
// it.
KORVELIN_TEST(PromotionsContractTest)
#include "promotions_contract_test.moc"
