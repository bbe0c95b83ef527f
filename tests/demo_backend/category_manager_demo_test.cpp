/*
 * Drives the demo back end's category and subcategory writes over HTTP through AdminApiService,
 * signed in as the owner. One process serves the whole class, and ApiHandler's static base URL and
 * tenant point at it until the cleanup clears them. The single test is one long sequence: later
 * steps reuse the ids, the sync cursor and the category list read at its start, so they can't be
 * reordered freely. It ends by deleting the category it made and comparing the category count with
 * the first one.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "models/admin_menu_sync.h"
#include "utils/json/json.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kCategoryDemoBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");

QString categoryDemoText(const bj::object &object, const char *key)
{
    return jsonread::text(object.if_contains(key));
}

// Puts status and message into one string, so a refusal is compared whole, as in "[409] An active
// subcategory already has this name." Only AdminApiException is caught; another exception type
// leaves the helper and fails the test.
QString categoryDemoFailure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AdminApiException &e) {
        return e.toString();
    }
    return QStringLiteral("ok");
}

// Encoded in memory once; the caller keeps these bytes and compares the download with them, so the
// back end must store the upload unchanged.
QByteArray categoryDemoPng()
{
    QImage image(720, 720, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The demo back end's category manager writes: categories with a stored picture, featured,
// order, delete; subcategories with their name rule; the delta carrying what changed.
class CategoryManagerDemoTest : public QObject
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
    }

    void cleanupTestCase()
    {
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    void ownerManagesCategoriesAndSubcategories()
    {
        AdminApiService &api = AdminApiService::instance();
        StaffLoginRequest login{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        const QString token = runTask(api.login(std::move(login))).accessToken;
        // Read before the first write: its cursor is the starting point of the delta fetched after
        // the rename.
        const AdminMenuSync first = runTask(api.fetchMenuItemsSync(token, {std::nullopt, kCategoryDemoBrand}));
        const QList<bj::object> before = runTask(api.fetchCategories(token, kCategoryDemoBrand, true));
        // The two index reads below need this check first.
        QVERIFY(before.size() >= 3);
        const QString firstId = categoryDemoText(before[0], "id");
        const QString secondId = categoryDemoText(before[1], "id");
        QTest::qWait(5);

        // Create with a picture: stored and served.
        AdminApiService::CategoryCreateInput create;
        create.brandId = kCategoryDemoBrand;
        create.name = QStringLiteral("Soups");
        create.displayOrder = 99;
        create.imageBytes = categoryDemoPng();
        const bj::object created = runTask(api.createCategory(token, create));
        const QString newId = categoryDemoText(created, "id");
        const QString imageUrl = categoryDemoText(created, "imageUrl");
        QVERIFY(imageUrl.contains(newId));
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(imageUrl)));
        // The spy is attached before an event loop runs again, so the finished signal can't be
        // missed.
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        // The request carried no token, so the stored picture has to be served without one.
        QCOMPARE(reply->readAll(), *create.imageBytes);
        reply->deleteLater();

        // Rename an existing one: its items come with the next delta under the new name.
        AdminApiService::CategoryUpdateInput rename;
        rename.categoryId = firstId;
        rename.name = QStringLiteral("Renamed");
        rename.displayOrder = 1;
        runTask(api.updateCategory(token, rename));
        const AdminMenuSync delta = runTask(api.fetchMenuItemsSync(token, {std::nullopt, kCategoryDemoBrand}, first.cursor));
        // An empty delta would let the loop below pass without comparing anything.
        QVERIFY(!delta.items.isEmpty());
        for (const bj::object &item : delta.items)
            QCOMPARE(categoryDemoText(item, "categoryName"), QStringLiteral("Renamed"));

        runTask(api.setCategoryFeatured(token, newId, true));
        // Positions follow the order of the ids and start at 1, so the new category goes from 99
        // to 1. The answer holds just the three categories named.
        const QList<bj::object> ordered = runTask(api.bulkUpdateCategoryDisplayOrder(token, kCategoryDemoBrand, {newId, secondId, firstId}));
        QCOMPARE(ordered.size(), 3);
        QCOMPARE(categoryDemoText(ordered[0], "displayOrder"), QStringLiteral("1"));
        QCOMPARE(categoryDemoText(ordered[0], "isFeatured"), QStringLiteral("true"));

        // Subcategories: 201 on create, the active-name rule, 204 on delete.
        bj::object sub{{"name", "Clear"}, {"displayOrder", 0}, {"isActive", true}};
        const bj::object added = runTask(api.saveSubcategory(token, newId, sub, std::nullopt));
        const QString subId = categoryDemoText(added, "id");
        // The same body a second time, with no id, is another create and meets the name rule.
        QCOMPARE(categoryDemoFailure([&] { runTask(api.saveSubcategory(token, newId, sub, std::nullopt)); }),
                 QStringLiteral("[409] An active subcategory already has this name."));
        // Only the flag is sent; with an id the call edits that subcategory.
        bj::object off{{"isActive", false}};
        runTask(api.saveSubcategory(token, newId, off, subId));
        runTask(api.saveSubcategory(token, newId, sub, std::nullopt)); // an inactive name is free
        // Both are counted, the inactive "Clear" and the active one.
        QCOMPARE(runTask(api.fetchSubcategories(token, newId, true)).size(), 2);
        runTaskVoid(api.deleteSubcategory(token, newId, subId));
        QCOMPARE(runTask(api.fetchSubcategories(token, newId, true)).size(), 1);

        // One subcategory is still there, and the delete has to succeed all the same.
        runTaskVoid(api.deleteCategory(token, newId));
        const QList<bj::object> after = runTask(api.fetchCategories(token, kCategoryDemoBrand, true));
        QCOMPARE(after.size(), before.size());
    }

private:
    DemoBackendProcess m_backend;
};

KORVELIN_TEST(CategoryManagerDemoTest)
#include "category_manager_demo_test.moc"
