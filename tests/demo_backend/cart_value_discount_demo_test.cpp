/*
 * Reads and changes cart value discount rules through their API handler on a demo back end
 * process. A tenant has a default rule, and a branch may override it; the branch list also gives
 * the effective rule, which is the override if there is one and the default otherwise. The single
 * test checks the seeded rules, writes a new default and one override, then reads everything back.
 * Its checks build on the earlier writes, so their order matters.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/cart_value_discount_api_handler.h"
#include "models/cart_value_discount.h"

#include <QTest>

namespace {

// First in the branch list and seeded without an override, so the test can give it one.
const QString kDiscountGulberg = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
// Third in the branch list, with a seeded rule of its own.
const QString kDiscountClifton = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000003");

CartValueDiscountApiHandler &cartDiscounts()
{
    return CartValueDiscountApiHandler::instance();
}

// Logs in and returns the token that each handler call needs.
QString cartDiscountLogin(const char *user, const char *password)
{
    StaffLoginRequest request{QString::fromUtf8(user), QString::fromUtf8(password), std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request))).accessToken;
}

} // namespace

// The cart value discount through its handler against the demo back end: the seeded default and
// override, writes that stick, and the branch list's rule in force following them.
class CartValueDiscountDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void readsAndWritesRules();

private:
    DemoBackendProcess m_backend;
};

// Settings are changed only once the process is known to run: a failed start gives an empty URL
// and returns here.
void CartValueDiscountDemoTest::initTestCase()
{
    const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                        {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
    QVERIFY2(!url.isEmpty(), "the demo back end did not start");
    ApiHandler::setBaseUrlForTesting(QUrl(url));
    ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
    AdminApiService::instance().resetForTesting();
}

// Clears the static API settings so that nothing points at the process once it has stopped.
void CartValueDiscountDemoTest::cleanupTestCase()
{
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    m_backend.stop();
}

void CartValueDiscountDemoTest::readsAndWritesRules()
{
    const QString owner = cartDiscountLogin("owner", "demo-owner");
    const CartValueDiscountRule seeded = CartValueDiscountRule::fromMap(runTask(cartDiscounts().getTenantDefault(owner)));
    QVERIFY(seeded.enabled);
    QCOMPARE(seeded.minimumCartValue, 1500.0);
    QCOMPARE(seeded.discountPercent, qint64(10));
    // At 10 percent the cap of 300 is reached from a cart of 3000 on.
    QCOMPARE(seeded.maximumDiscount, std::optional<double>(300));

    QList<BranchCartValueDiscount> branches = BranchCartValueDiscount::listFromResponse(runTask(cartDiscounts().listBranches(owner)));
    QCOMPARE(branches.size(), 3);
    QVERIFY(!branches[0].override);
    QCOMPARE(branches[2].branchId, kDiscountClifton);
    // The override's 15 percent wins over the default's 10.
    QCOMPARE(branches[2].effective.discountPercent, qint64(15));

    // One object serves all the writes below, so a field that is not set again carries over to the
    // next one.
    CartValueDiscountApiHandler::RuleValues values;
    values.enabled = true;
    values.minimumCartValue = 2000;
    values.discountPercent = 12;
    // No maximum is set yet, so this write also removes the seeded cap of 300 instead of leaving
    // it.
    runTask(cartDiscounts().updateTenantDefault(owner, values));
    values.discountPercent = 20;
    values.maximumDiscount = 450.5;
    // Only the percent and the cap differ from the default just written; the minimum of 2000
    // carries over and is checked below.
    runTask(cartDiscounts().updateBranch(owner, kDiscountGulberg, values));

    branches = BranchCartValueDiscount::listFromResponse(runTask(cartDiscounts().listBranches(owner)));
    QCOMPARE(branches[0].effective.discountPercent, qint64(20));
    QCOMPARE(branches[0].effective.maximumDiscount, std::optional<double>(450.5));
    // This branch has no override in force, so it follows the default from 10 to 12 percent and
    // loses the cap with it.
    QCOMPARE(branches[1].effective.discountPercent, qint64(12));
    QCOMPARE(branches[1].effective.maximumDiscount, std::nullopt);
    const BranchCartValueDiscount gulberg = BranchCartValueDiscount::fromMap(runTask(cartDiscounts().getBranch(owner, kDiscountGulberg)));
    QVERIFY(gulberg.override);
    QCOMPARE(gulberg.override->minimumCartValue, 2000.0);

    // A bad percent is refused and nothing changes.
    values.discountPercent = 0;
    QVERIFY_THROWS_EXCEPTION(AdminApiException, runTask(cartDiscounts().updateTenantDefault(owner, values)));
    // Still the 12 percent of the first write, read back from the back end.
    QCOMPARE(CartValueDiscountRule::fromMap(runTask(cartDiscounts().getTenantDefault(owner))).discountPercent, qint64(12));
}

KORVELIN_TEST(CartValueDiscountDemoTest)

#include "cart_value_discount_demo_test.moc"
