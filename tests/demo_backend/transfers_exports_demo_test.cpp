#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "models/catalog_transfer.h"
#include "platform/preferences_store.h"
#include "services/catalog_transfer_service.h"
#include "services/data_export_service.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

// Seed ids (tools/demo_backend/seed/catalog.json and brands.json).
const QString kPotBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kLanternBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");
const QString kGrillCategory = QStringLiteral("4d5e6f70-8192-4a3b-9c4d-900000000005");
const QString kMuttonKarahi = QStringLiteral("4d5e6f70-8192-4a3b-9c4d-920000000005");

QCoro::Task<std::optional<QString>> demoTokenOf(QString token)
{
    co_return token;
}

} // namespace

// The services of catalog transfers and data exports against the demo back end: every call
// they make is answered, a repeated transfer or export request is recognised, and the export
// download link passes the service's checks.
class TransfersExportsDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                            {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
        QVERIFY2(!url.isEmpty(), "the demo back end did not start");
        ApiHandler::setBaseUrlForTesting(QUrl(url));
        ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
        AdminApiService::instance().resetForTesting();
        PreferencesStore::setInstance(&m_prefs);
        StaffLoginRequest login{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        m_token = runTask(AdminApiService::instance().login(std::move(login))).accessToken;
        QVERIFY(!m_token.isEmpty());
    }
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

        bj::object body;
        body["requestId"] = jstr(newCatalogTransferId());
        body["resourceType"] = "ITEMS";
        body["ids"] = bj::array{jstr(kMuttonKarahi)};
        body["operation"] = "COPY";
        body["sourceBrandId"] = jstr(kPotBrand);
        body["destinationBrandId"] = jstr(kLanternBrand);
        body["destinationCategoryId"] = jstr(kGrillCategory);
        body["destinationSubcategoryId"] = nullptr;
        body["itemNameOverrides"] = bj::object{{kMuttonKarahi.toStdString(), "Lantern Mutton Karahi"}};
        body["resetInventoryTracking"] = true;
        const CatalogTransferRequest request(false, body);
        const CatalogTransferPreview preview = runTask(service.preview(request));
        QVERIFY(preview.canExecute());
        QCOMPARE(preview.items().size(), 1);

        const CatalogTransferResult first = runTask(service.execute(request));
        QVERIFY(!first.id().isEmpty());
        QCOMPARE(first.mappings("itemMappings").size(), 1);
        // A retry of the same request is answered with the first result.
        const CatalogTransferResult again = runTask(service.execute(request));
        QCOMPARE(again.id(), first.id());
        QCOMPARE(again.data().at("isReplay").as_bool(), true);
        QCOMPARE(runTask(service.result(first.id())).id(), first.id());
        QCOMPARE(runTask(service.recent()), QStringList{first.id()});
        bool copied = false;
        for (const bj::object &item : runTask(service.items(kLanternBrand)))
            copied = copied || jsonread::text(item.if_contains("name")) == QLatin1String("Lantern Mutton Karahi");
        QVERIFY(copied);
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

        const DataExportJob cancelled = runTask(service.cancel(job.id()));
        QCOMPARE(cancelled.status(), QStringLiteral("CANCELLED"));
    }

private:
    CatalogTransferService::TokenProvider tokenProvider()
    {
        const QString token = m_token;
        return [token] { return demoTokenOf(token); };
    }

    DemoBackendProcess m_backend;
    MemoryPreferencesStore m_prefs;
    QString m_token;
};

KORVELIN_TEST(TransfersExportsDemoTest)
#include "transfers_exports_demo_test.moc"
