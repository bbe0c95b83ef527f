/*
 * Calls the catalog transfer and data export services and checks their answers against ids and
 * counts expected in the back end's data. A transfer row builds one request, previews it and
 * executes the same object, so both steps carry the same request id. Export rows submit a job,
 * read it back and cancel it; the resend row also writes a saved request into PreferencesStore, to
 * make submit send a known id twice. Each service is a single object shared by the rows that use
 * it, also when they run with different roles.
 */
#include "contract/contract.h"
#include "support/test_registry.h"

#include "models/catalog_transfer.h"
#include "models/data_export.h"
#include "platform/preferences_store.h"
#include "screen_models/data_exports/data_exports_model.h"
#include "services/catalog_transfer_service.h"
#include "services/data_export_service.h"

#include <QTest>

using namespace contract;

namespace {

// The category is the destination of the item copy. The other three are on the source side: a
// category whose subcategories are counted and the two items to copy.
const QString kLanternKarahiCategory = QStringLiteral("b321c5d8-d5a9-5b5f-968b-7c5850856f63");
const QString kPotCurries = QStringLiteral("97e0bb61-661e-59f7-9f88-590f311fbb60");
const QString kPotMuttonKarahi = QStringLiteral("dd5f9ea9-9b2a-5532-85f1-544fbf9931e0");
const QString kPotButterChicken = QStringLiteral("925e02bd-688a-578b-9a21-713fc26ed097");

// The services as the session builds them: the session's token and account.
CatalogTransferService &transfersContract()
{
    // Built on first use and never deleted, so no destructor runs during static destruction, when
    // the Qt application may already be gone.
    static auto *service = new CatalogTransferService;
    return *service;
}

DataExportService &exportsContract()
{
    static auto *service = new DataExportService;
    return *service;
}

// Builds a copy of one item from one brand into a fixed category of another.
CatalogTransferRequest transfersContractCopy(const QString &itemId)
{
    bj::object body;
    body["requestId"] = jstr(newCatalogTransferId());
    // Made anew on each call, so two requests built here never share an id. Preview and execute
    // must therefore be given the same request object, not two built separately.
    body["resourceType"] = "ITEMS";
    body["ids"] = bj::array{bj::value(jstr(itemId))};
    body["operation"] = "COPY";
    body["sourceBrandId"] = jstr(kPotBrand);
    body["destinationBrandId"] = jstr(kLanternBrand);
    body["destinationCategoryId"] = jstr(kLanternKarahiCategory);
    // nullptr puts an explicit JSON null in the body: the key is sent, with no subcategory chosen.
    body["destinationSubcategoryId"] = nullptr;
    // Empty objects, not null: the item and its category have no replacement names.
    body["itemNameOverrides"] = bj::object();
    body["categoryNameOverrides"] = bj::object();
    body["resetInventoryTracking"] = true;
    // The flag tells the two kinds of request apart: false for a transfer between brands, true for
    // the copy of branch settings below.
    return CatalogTransferRequest(false, body);
}

// Builds a request that names two branches where the item copy names two brands, and it has no
// operation or destination category.
CatalogTransferRequest transfersContractSettingsCopy()
{
    bj::object body;
    body["requestId"] = jstr(newCatalogTransferId());
    body["resourceType"] = "ITEMS";
    body["ids"] = bj::array{bj::value(jstr(kPotButterChicken))};
    body["sourceBranchId"] = jstr(kDemoGulberg);
    body["destinationBranchId"] = jstr(kDemoModelTown);
    body["replaceExisting"] = false;
    return CatalogTransferRequest(true, body);
}

// The expected counts come from the caller because they depend on the role: the owner sees 2
// brands and 3 branches, the manager 1 and 2.
void transfersContractCheckAccess(Probe &p, const CatalogTransferAccess &access, int brands, int branches)
{
    p.check(access.enabled, QStringLiteral("transfers off"));
    p.same(int(access.brands.size()), brands, QStringLiteral("brands to transfer between"));
    p.same(int(access.branches.size()), branches, QStringLiteral("branches in reach"));
    // Only has to be non-empty, as the number isn't fixed by the caller.
    p.some(access.branchBrands, QStringLiteral("brands of those branches"));
    for (const bj::object &brand : access.brands)
        p.text(textAt(brand, "name"), QStringLiteral("brand name"));
    for (const bj::object &branch : access.branches)
        p.text(textAt(branch, "name"), QStringLiteral("branch name"));
}

} // namespace

// Catalog transfers between brands and branch-settings copies, and data exports.
class TransfersExportsContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // Rows that execute or submit change the back end's data. The item copy writes into the other
    // brand, so it doesn't alter the source brand that the category and item counts look at.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("catalog transfer access (owner)"), Role::owner,
             [](Probe &p) { transfersContractCheckAccess(p, p.run(transfersContract().access()), 2, 3); }},
            {QStringLiteral("catalog transfer access (manager)"), Role::manager,
             [](Probe &p) { transfersContractCheckAccess(p, p.run(transfersContract().access()), 1, 2); }},
            {QStringLiteral("catalog transfer categories + subcategories"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> categories = p.run(transfersContract().categories(kPotBrand));
                 // A lower bound, so added categories don't break the row; the failure text gives
                 // the number found.
                 p.check(categories.size() >= 9, QStringLiteral("%1 categories").arg(categories.size()));
                 for (const bj::object &category : categories)
                     p.text(textAt(category, "name"), QStringLiteral("category name"));
                 // The second argument asks for the brand's categories as a destination; the call
                 // above leaves it out for the source side.
                 p.some(p.run(transfersContract().categories(kLanternBrand, true)), QStringLiteral("destination categories"));
                 p.same(int(p.run(transfersContract().subcategories(kPotCurries)).size()), 3, QStringLiteral("subcategories"));
             }},
            {QStringLiteral("catalog transfer items"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> items = p.run(transfersContract().items(kPotBrand));
                 p.check(items.size() >= 100, QStringLiteral("%1 items").arg(items.size()));
                 // The same brand narrowed to one branch. How many items remain depends on the
                 // branch, so the list only has to be non-empty.
                 p.some(p.run(transfersContract().items(kPotBrand, kDemoGulberg)), QStringLiteral("items of a branch"));
             }},
            {QStringLiteral("catalog transfer preview + execute + result"), Role::owner,
             [](Probe &p) {
                 const CatalogTransferRequest request = transfersContractCopy(kPotMuttonKarahi);
                 const CatalogTransferPreview preview = p.run(transfersContract().preview(request));
                 p.check(preview.canExecute(), QStringLiteral("the preview refuses"));
                 // One id was sent, so one item must be previewed, and below one mapping must come
                 // out of the transfer.
                 p.same(int(preview.items().size()), 1, QStringLiteral("previewed items"));
                 const CatalogTransferResult result = p.run(transfersContract().execute(request));
                 p.text(result.id(), QStringLiteral("transfer id"));
                 p.same(int(result.mappings("itemMappings").size()), 1, QStringLiteral("item mappings"));
                 // Fetched again by id, which shows that the transfer can be looked up after the
                 // call that made it.
                 p.same(p.run(transfersContract().result(result.id())).id(), result.id(), QStringLiteral("read back"));
             }},
            {QStringLiteral("branch settings copy preview + execute"), Role::owner,
             [](Probe &p) {
                 const CatalogTransferRequest request = transfersContractSettingsCopy();
                 const CatalogTransferPreview preview = p.run(transfersContract().preview(request));
                 p.check(preview.canExecute(), QStringLiteral("the preview refuses"));
                 const CatalogTransferResult result = p.run(transfersContract().execute(request));
                 p.text(result.id(), QStringLiteral("copy id"));
             }},
            {QStringLiteral("data export usage"), Role::owner,
             [](Probe &p) {
                 const DataExportUsage usage = p.run(exportsContract().usage());
                 p.check(usage.enabled(), QStringLiteral("exports off"));
                 // The failure text is built even when the check passes, so value_or is needed:
                 // the reason is then an empty optional, and reading it directly would be invalid.
                 p.check(!usage.blockedReason(), QStringLiteral("blocked: ") + usage.blockedReason().value_or(QString()));
                 p.check(usage.maxDays() > 0 && usage.retentionDays() > 0, QStringLiteral("no limits"));
             }},
            {QStringLiteral("data export history"), Role::owner,
             [](Probe &p) {
                 const QList<DataExportJob> jobs = p.run(exportsContract().recentJobs());
                 p.some(jobs, QStringLiteral("exports"));
                 for (const DataExportJob &job : jobs) {
                     const QString name = job.label() + QStringLiteral(" export");
                     p.check(job.createdAt().has_value(), name + QStringLiteral(" without a time"));
                     // A label of two zeros tells the reader nothing about what was exported, so a
                     // job that yields it fails even if its other fields are present.
                     p.check(data_exports::scopeLabel(job) != u"0 branches · 0 brands", name + QStringLiteral(" shows \"0 branches · 0 brands\""));
                     // Only finished jobs must have an archive name and files. Others, such as the
                     // ones cancelled by the rows below, are passed over.
                     if (job.status() == u"COMPLETED") {
                         // if_contains returns a null pointer for a missing key, so the pointer is
                         // tested before the value. A missing name and an explicit null both fail.
                         const bj::value *fileName = job.data().if_contains("fileName");
                         p.check(fileName && !fileName->is_null(), name + QStringLiteral(" archive shows \"Name unavailable\""));
                         p.some(job.files(), name + QStringLiteral(" files"));
                     }
                 }
             }},
            {QStringLiteral("data export submit + job + cancel"), Role::owner,
             [](Probe &p) {
                 bj::object filters;
                 filters["dataset"] = "MENU";
                 filters["includeInactive"] = false;
                 const DataExportJob job = p.run(exportsContract().submit(filters));
                 p.text(job.id(), QStringLiteral("export id"));
                 p.same(p.run(exportsContract().job(job.id())).id(), job.id(), QStringLiteral("read back"));
                 // The status is taken from the answer to the cancel call, without a further read
                 // of the job.
                 p.same(p.run(exportsContract().cancel(job.id())).status(), QStringLiteral("CANCELLED"), QStringLiteral("status"));
             }},
            // A submit cut off before its answer is sent again with the same requestId (the
            // saved request): the back end answers the job it already made and makes no second.
            {QStringLiteral("data export resent request: one job"), Role::owner,
             [](Probe &p) {
                 // Read before the first submit, because the check at the end compares against it.
                 const qint64 before = p.run(exportsContract().usage()).remainingRequests();
                 bj::object body;
                 body["dataset"] = "MENU";
                 body["includeInactive"] = false;
                 body["requestId"] = jstr(newExportRequestId());
                 const QString saved = QString::fromUtf8(writeJson(body));
                 // The key comes from the service, so the body is stored in the place where submit
                 // looks for a pending request.
                 const QString key = exportsContract().pendingKey();
                 p.run(PreferencesStore::instance().setString(key, saved));
                 // The filters are empty on purpose: the dataset and the requestId have to come
                 // from the saved body.
                 const DataExportJob first = p.run(exportsContract().submit(bj::object()));
                 // Saved again so that both submits start from the same state, whatever the first
                 // one left under the key.
                 p.run(PreferencesStore::instance().setString(key, saved));
                 const DataExportJob again = p.run(exportsContract().submit(bj::object()));
                 p.text(first.id(), QStringLiteral("export id"));
                 p.same(again.id(), first.id(), QStringLiteral("job of the resent request"));
                 // Two submits may use up only one request: with 10 left before, 9 must remain,
                 // and 8 would mean the resend was counted too.
                 p.same(p.run(exportsContract().usage()).remainingRequests(), before - 1, QStringLiteral("requests left"));
                 // Counts the matches instead of stopping at the first, so a job that isn't listed
                 // (0) and one listed twice (2) both fail.
                 int listed = 0;
                 for (const DataExportJob &job : p.run(exportsContract().history(0)).jobs)
                     listed += job.id() == first.id() ? 1 : 0;
                 p.same(listed, 1, QStringLiteral("jobs listed"));
                 p.run(exportsContract().cancel(first.id()));
             }},
            {QStringLiteral("data export download link"), Role::owner,
             [](Probe &p) {
                 // Takes the first completed job in the list. One must already exist, since the
                 // rows above that submit exports cancel them again.
                 QString completed;
                 for (const DataExportJob &job : p.run(exportsContract().recentJobs())) {
                     if (completed.isEmpty() && job.status() == u"COMPLETED")
                         completed = job.id();
                 }
                 p.text(completed, QStringLiteral("a completed export"));
                 const QUrl link = p.run(exportsContract().downloadLink(completed));
                 // Only the scheme is compared; the link isn't opened and no archive is
                 // downloaded.
                 p.same(link.scheme(), QStringLiteral("https"), QStringLiteral("link scheme"));
             }},
        };
    }
};

// As with any Q_OBJECT class in a source file, the moc include has to follow the class.
KORVELIN_TEST(TransfersExportsContractTest)
#include "transfers_exports_contract_test.moc"
