/*
 * Starts a private demo back end, points the app's API layer at it, signs in as the owner and
 * drives the transfer and export services over real requests. The slots share one back end, one
 * token and one in-memory preferences store, and Qt Test runs them in the order they are declared,
 * so a later slot sees the data an earlier one changed. The transfer slots therefore read a sync
 * cursor just before they act and compare with the delta after it. The fixture's overrides are
 * global and are undone at the end.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "models/admin_menu_sync.h"
#include "models/catalog_transfer.h"
#include "platform/preferences_store.h"
#include "services/catalog_transfer_service.h"
#include "services/data_export_service.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

// Seed ids (tools/demo_backend/seed/menu.json and brands.json).
const QString kPotBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kLanternBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");
const QString kLanternKarahi = QStringLiteral("b321c5d8-d5a9-5b5f-968b-7c5850856f63");
const QString kMuttonKarahi = QStringLiteral("dd5f9ea9-9b2a-5532-85f1-544fbf9931e0"); // tracks inventory
const QString kMuttonKorma = QStringLiteral("ae7326f0-5f49-57d0-8a9a-3894d29ced2c");

// A free coroutine that takes its token by value, so the string lives in the coroutine frame. A
// lambda that was itself the coroutine would read its captures through the lambda object, which
// may be gone when the body runs.
QCoro::Task<std::optional<QString>> demoTokenOf(QString token)
{
    co_return token;
}

} // namespace

// The services of catalog transfers and data exports against the demo back end: every call
// they make is answered, a repeated transfer or export request is recognised, a transfer
// changes the one menu the menu reads and the delta sync serve, and the export download link
// passes the service's checks.
class TransfersExportsDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The order matters: the back end has to be up before its address is known, and the address
    // and tenant have to be set before the login request goes out.
    void initTestCase()
    {
        const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                            {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
        QVERIFY2(!url.isEmpty(), "the demo back end did not start");
        ApiHandler::setBaseUrlForTesting(QUrl(url));
        ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
        AdminApiService::instance().resetForTesting();
        // The store is handed over as a plain pointer to a member, so it must be taken back in
        // cleanupTestCase before this object is destroyed.
        PreferencesStore::setInstance(&m_prefs);
        StaffLoginRequest login{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        m_token = runTask(AdminApiService::instance().login(std::move(login))).accessToken;
        QVERIFY(!m_token.isEmpty());
    }
    // Undoes the global overrides in the process, so that test classes run later do not inherit
    // this address, tenant or preferences store. The back end is stopped last, once nothing points
    // at it.
    void cleanupTestCase()
    {
        PreferencesStore::setInstance(nullptr);
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    void catalogTransferRoundTrip()
    {
        CatalogTransferService service(
            tokenProvider(), [] { return QStringLiteral("demo:owner"); },
            [] { return true; });
        const QList<bj::object> items = runTask(service.items(kPotBrand));
        QVERIFY(items.size() > 10);
        QVERIFY(!runTask(service.categories(kLanternBrand, true)).isEmpty());

        // The request id is made once and stays in this body. Both calls of execute below send the
        // same id, and that is what lets the second be recognised as a repeat.
        bj::object body;
        body["requestId"] = jstr(newCatalogTransferId());
        body["resourceType"] = "ITEMS";
        body["ids"] = bj::array{jstr(kMuttonKarahi)};
        body["operation"] = "COPY";
        body["sourceBrandId"] = jstr(kPotBrand);
        body["destinationBrandId"] = jstr(kLanternBrand);
        body["destinationCategoryId"] = jstr(kLanternKarahi);
        body["destinationSubcategoryId"] = nullptr;
        // The new name is keyed by the id of the source item, since the copy has no id until the
        // transfer has run.
        body["itemNameOverrides"] = bj::object{{kMuttonKarahi.toStdString(), "Lantern Mutton Karahi"}};
        // The source item tracks inventory, so the copy's trackInventory reading false further
        // down shows that this flag took effect.
        body["resetInventoryTracking"] = true;
        const CatalogTransferRequest request(false, body);
        const CatalogTransferPreview preview = runTask(service.preview(request));
        QVERIFY(preview.canExecute());
        QCOMPARE(preview.items().size(), 1);
        AdminApiService &api = AdminApiService::instance();
        // The cursor has to be read before the transfer runs. Read afterwards, it would already
        // cover the copy and the delta checked below would come back without it.
        const AdminMenuSync before = runTask(api.fetchMenuItemsSync(m_token, {std::nullopt, kLanternBrand}));
        QVERIFY(before.cursor.has_value());

        const CatalogTransferResult first = runTask(service.execute(request));
        QVERIFY(!first.id().isEmpty());
        QCOMPARE(first.mappings("itemMappings").size(), 1);
        // A retry of the same request is answered with the first result.
        const CatalogTransferResult again = runTask(service.execute(request));
        QCOMPARE(again.id(), first.id());
        // The equal id shows that no second transfer was made, and this flag shows that the answer
        // says so itself.
        QCOMPARE(again.data().at("isReplay").as_bool(), true);
        QCOMPARE(runTask(service.result(first.id())).id(), first.id());
        QCOMPARE(runTask(service.recent()), QStringList{first.id()});
        // The mapping links the source item to the item made from it. Its destination id is the
        // one way here to recognise the copy, in the brand's list and in the delta.
        const QString copyId = jsonread::text(first.mappings("itemMappings").first().if_contains("destinationId"));
        bool copied = false;
        for (const bj::object &item : runTask(service.items(kLanternBrand)))
            copied = copied || jsonread::text(item.if_contains("id")) == copyId;
        QVERIFY(copied);

        // The next delta sync carries exactly the copy, placed and named as asked.
        const AdminMenuSync delta = runTask(api.fetchMenuItemsSync(m_token, {std::nullopt, kLanternBrand}, before.cursor));
        QCOMPARE(delta.items.size(), 1);
        const bj::object &copy = delta.items.first();
        QCOMPARE(jsonread::text(copy.if_contains("id")), copyId);
        QCOMPARE(jsonread::text(copy.if_contains("name")), QStringLiteral("Lantern Mutton Karahi"));
        QCOMPARE(jsonread::text(copy.if_contains("categoryId")), kLanternKarahi);
        QCOMPARE(copy.at("trackInventory").as_bool(), false);
        QVERIFY(delta.deletedIds.isEmpty());
    }

    // A move takes the item out of its brand: the source brand's delta reports it deleted and
    // the destination brand's delta carries its copy.
    void movedItemLeavesItsBrandInTheDeltaSync()
    {
        CatalogTransferService service(
            tokenProvider(), [] { return QStringLiteral("demo:owner"); },
            [] { return true; });
        AdminApiService &api = AdminApiService::instance();
        // One cursor per brand, because the move shows up differently in the two scopes. Both are
        // read after the copy made by the slot above, so neither delta repeats that item.
        const AdminMenuSync source = runTask(api.fetchMenuItemsSync(m_token, {std::nullopt, kPotBrand}));
        const AdminMenuSync destination = runTask(api.fetchMenuItemsSync(m_token, {std::nullopt, kLanternBrand}));

        bj::object body;
        body["requestId"] = jstr(newCatalogTransferId());
        body["resourceType"] = "ITEMS";
        body["ids"] = bj::array{jstr(kMuttonKorma)};
        body["operation"] = "MOVE";
        body["sourceBrandId"] = jstr(kPotBrand);
        body["destinationBrandId"] = jstr(kLanternBrand);
        body["destinationCategoryId"] = jstr(kLanternKarahi);
        body["destinationSubcategoryId"] = nullptr;
        const CatalogTransferResult moved = runTask(service.execute(CatalogTransferRequest(false, body)));
        // A move is a copy plus the archiving of the original, so exactly one item has to be
        // counted as archived.
        QCOMPARE(moved.data().at("archivedItemCount").to_number<qint64>(), 1);
        const QString copyId = jsonread::text(moved.mappings("itemMappings").first().if_contains("destinationId"));

        const AdminMenuSync sourceDelta = runTask(api.fetchMenuItemsSync(m_token, {std::nullopt, kPotBrand}, source.cursor));
        QVERIFY(sourceDelta.items.isEmpty());
        // The whole list is compared, so a second id reported as deleted would fail the test as
        // well.
        QCOMPARE(sourceDelta.deletedIds, QStringList{kMuttonKorma});
        const AdminMenuSync destinationDelta = runTask(api.fetchMenuItemsSync(m_token, {std::nullopt, kLanternBrand}, destination.cursor));
        QCOMPARE(destinationDelta.items.size(), 1);
        QCOMPARE(jsonread::text(destinationDelta.items.first().if_contains("id")), copyId);
        for (const bj::object &item : runTask(service.items(kPotBrand)))
            QVERIFY(jsonread::text(item.if_contains("id")) != kMuttonKorma);
    }

    void exportRoundTrip()
    {
        DataExportService service(tokenProvider(), [] { return QStringLiteral("demo:owner"); });
        const DataExportUsage usage = runTask(service.usage());
        QVERIFY(!usage.blockedReason());
        QCOMPARE(usage.maxDays(), 366);

        bj::object filters;
        filters["dataset"] = "MENU";
        filters["includeInactive"] = false;
        const DataExportJob job = runTask(service.submit(filters));
        QCOMPARE(job.status(), QStringLiteral("QUEUED"));
        QCOMPARE(runTask(service.job(job.id())).id(), job.id());
        // The submit was answered, so no request may be left waiting to be sent again.
        QVERIFY(!runTask(service.pendingRequest()));

        // The seeded completed export gives a link that passes the checks.
        QString completed;
        for (const DataExportJob &listed : runTask(service.recentJobs())) {
            if (listed.status() == QLatin1String("COMPLETED"))
                completed = listed.id();
        }
        QVERIFY(!completed.isEmpty());
        const QUrl link = runTask(service.downloadLink(completed));
        QCOMPARE(link.scheme(), QStringLiteral("https"));
        QCOMPARE(link.host(), QStringLiteral("127.0.0.1"));

        // The job submitted above is used again here, after the link check, which needs a
        // completed export and so works on a seeded one.
        const DataExportJob cancelled = runTask(service.cancel(job.id()));
        QCOMPARE(cancelled.status(), QStringLiteral("CANCELLED"));
    }

private:
    // Call it only after the login, because it copies the token as it is at that moment. The copy
    // also keeps the returned function independent of this object.
    CatalogTransferService::TokenProvider tokenProvider()
    {
        const QString token = m_token;
        return [token] { return demoTokenOf(token); };
    }

    DemoBackendProcess m_backend;
    MemoryPreferencesStore m_prefs;
    QString m_token;
};

// The class is declared in a .cpp file, so its moc output has to be included below for the slots
// and the meta-object to be defined.
KORVELIN_TEST(TransfersExportsDemoTest)
#include "transfers_exports_demo_test.moc"
