/*
 * Starts a demo back end, points the API layer at it and takes one category's discount schedule
 * through two saves. The controller is filled from a fetched category and turns edits into a
 * payload; the helpers send that payload and fetch the category again. The checks after each save
 * read this fresh copy, so they show what the back end stored, not what the controller still
 * holds. The base URL, tenant and service instance are shared by the whole process, so cleanup
 * undoes the overrides.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "models/discount_schedule_controller.h"

#include <QTest>

namespace {

const QString kScheduleBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");

QString scheduleDemoLogin()
{
    StaffLoginRequest request{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request))).accessToken;
}

// Searches the brand's list by name and returns the first match. An unknown name gives an empty
// object, which a caller has to rule out before reading fields with at().
bj::object scheduleDemoCategory(const QString &token, const QString &name)
{
    const QList<bj::object> categories = runTask(AdminApiService::instance().fetchCategories(token, kScheduleBrand, std::nullopt));
    for (const bj::object &category : categories)
        if (jsonread::text(category.if_contains("name")) == name)
            return category;
    return {};
}

// Scope and percentage are the same in each save, so the schedule fields are all that differs
// between two calls. Callers ignore the reply and fetch the category again.
bj::object scheduleDemoSave(const QString &token, const bj::object &category, const bj::object &schedule)
{
    AdminApiService::CategoryDiscountInput input;
    input.categoryId = jsonread::text(category.if_contains("id"));
    input.scope = QStringLiteral("BRAND");
    input.discountPercent = 15;
    input.discountFields = schedule;
    return runTask(AdminApiService::instance().updateCategoryDiscount(token, std::move(input)));
}

} // namespace

// A schedule edited on the controller and saved as a category discount, read back from the
// demo back end: the seeded lunch window, a change-mode save, and the clear flags.
class DiscountScheduleDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void savesSchedules();

private:
    DemoBackendProcess m_backend;
};

void DiscountScheduleDemoTest::initTestCase()
{
    const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                        {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
    // A failed check returns from here at once, so the API layer is not pointed at an empty URL,
    // and Qt Test then skips the test functions.
    QVERIFY2(!url.isEmpty(), "the demo back end did not start");
    ApiHandler::setBaseUrlForTesting(QUrl(url));
    ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
    AdminApiService::instance().resetForTesting();
}

void DiscountScheduleDemoTest::cleanupTestCase()
{
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    m_backend.stop();
}

void DiscountScheduleDemoTest::savesSchedules()
{
    const QString owner = scheduleDemoLogin();
    bj::object lunch = scheduleDemoCategory(owner, QStringLiteral("Rice Bowls"));
    QVERIFY(!lunch.empty());

    DiscountScheduleController controller;
    controller.hydrate(lunch);
    // first() needs a non-empty rule list, so this relies on the seeded category having a
    // recurrence.
    QCOMPARE(controller.recurrence()->rules.first().startTime, std::optional<QString>(QStringLiteral("12:00")));
    QCOMPARE(controller.startText(), QString());

    // Change mode: only the picked dates travel; the stored window stays.
    controller.pick(DiscountDateBound::start, QStringLiteral("2026-01-01T07:00:00.000Z"));
    scheduleDemoSave(owner, lunch, controller.payload());
    lunch = scheduleDemoCategory(owner, QStringLiteral("Rice Bowls"));
    QCOMPARE(jsonread::text(lunch.if_contains("discountStartsAt")), QStringLiteral("2026-01-01T07:00:00.000Z"));
    // The end was never picked, so it is still null after the save that set the start.
    QVERIFY(lunch.at("discountEndsAt").is_null());
    QVERIFY(lunch.at("discountRecurrence").is_object());

    // Clearing both the dates and the window nulls the stored values.
    controller.hydrate(lunch);
    controller.clear();
    controller.setRecurrence(std::nullopt);
    // The comparison is byte for byte, so key order counts, and a leftover date or recurrence key
    // next to the two flags would fail it.
    QCOMPARE(writeJson(controller.payload()), QByteArray(R"({"clearDiscountSchedule":true,"clearDiscountRecurrence":true})"));
    scheduleDemoSave(owner, lunch, controller.payload());
    lunch = scheduleDemoCategory(owner, QStringLiteral("Rice Bowls"));
    for (const char *key : {"discountStartsAt", "discountEndsAt", "discountRecurrence"})
        QVERIFY2(lunch.at(key).is_null(), key);
}

KORVELIN_TEST(DiscountScheduleDemoTest)
#include "discount_schedule_demo_test.moc"
