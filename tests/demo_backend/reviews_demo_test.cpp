/*
 * Checks the review endpoints of a live demo back end through AdminApiService: paging,
 * publication, the order behind a review, and access by role. One test slot logs in as three staff
 * accounts in turn and passes each token explicitly, so the calls do not depend on who logged in
 * last. Calls that may be refused go through reviewsDemoOutcome, which turns success and failure
 * alike into text to compare.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"

#include <QTest>

namespace {

const QString kReviewsDemoGulberg = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
const QString kReviewsDemoClifton = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000003");

// Returns just the access token; a failed login leaves runTask as an exception and so ends the
// calling test.
QString reviewsDemoLogin(const char *user, const char *password)
{
    StaffLoginRequest request{QString::fromUtf8(user), QString::fromUtf8(password), std::nullopt};
    return runTask(AdminApiService::instance().login(std::move(request))).accessToken;
}

// Gives the number of reviews as text, such as 50, or the exception's message, such as one
// beginning with [403]. The task is run inside the try block, so an error raised while it runs is
// caught here.
QString reviewsDemoOutcome(QCoro::Task<QList<bj::object>> task)
{
    try {
        return QString::number(runTask(std::move(task)).size());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Reviews from the demo back end: a branch's first page, publication that sticks, the order
// behind a review, and who may see them.
class ReviewsDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Starts a process for this class alone, so publication changes made here do not reach the
    // other demo tests.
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

    void reviewsPublicationAndOrders()
    {
        AdminApiService &api = AdminApiService::instance();
        const QString owner = reviewsDemoLogin("owner", "demo-owner");
        const QList<bj::object> gulberg = runTask(api.fetchAdminReviews(owner, kReviewsDemoGulberg));
        // One page of 50 out of more, newest first.
        QCOMPARE(gulberg.size(), 50);
        // The timestamps are compared as text, which follows the order of time as long as they
        // share one fixed-width format. The strict comparison also rules out a page with a single
        // moment on it.
        QVERIFY(jsonread::text(gulberg.first().if_contains("createdAt")) > jsonread::text(gulberg.last().if_contains("createdAt")));

        const QString id = jsonread::text(gulberg.first().if_contains("reviewId"));
        // The current value is read and then inverted, so the test sees a real change whichever
        // way the seed set it.
        const bool wasPublic = gulberg.first().at("isPublic").as_bool();
        const bj::object reply = runTask(api.updateReviewPublications(owner, !wasPublic, {id}));
        QCOMPARE(reply.at("reviews").as_array().size(), std::size_t(1));
        const QList<bj::object> again = runTask(api.fetchAdminReviews(owner, kReviewsDemoGulberg));
        // Looks at the first entry again, which relies on a publication change leaving the order
        // of the page as it was.
        QCOMPARE(again.first().at("isPublic").as_bool(), !wasPublic);
        // The answer carries the state under two keys, and both have to follow the change.
        QCOMPARE(again.first().at("public").as_bool(), !wasPublic);

        // Every review's order opens, the older ones the board no longer lists included.
        for (const bj::object &review : {gulberg.first(), gulberg.last()}) {
            // Takes the two ends of the page, its newest and its oldest review, and matches the
            // order number, so an order that opens but belongs to another review fails.
            const bj::object order = runTask(api.fetchAdminOrderDetails(owner, jsonread::text(review.if_contains("orderId"))));
            QCOMPARE(jsonread::text(order.if_contains("orderNumber")), jsonread::text(review.if_contains("orderNumber")));
        }

        // A manager sees only their branches; a dispatcher none.
        const QString manager = reviewsDemoLogin("manager", "demo-manager");
        QCOMPARE(reviewsDemoOutcome(api.fetchAdminReviews(manager, kReviewsDemoGulberg)), QStringLiteral("50"));
        // Checks just the status at the start of the message, which leaves the wording after it
        // free to change.
        QVERIFY(reviewsDemoOutcome(api.fetchAdminReviews(manager, kReviewsDemoClifton)).startsWith(QStringLiteral("[403]")));
        const QString dispatcher = reviewsDemoLogin("dispatcher", "demo-dispatcher");
        QVERIFY(reviewsDemoOutcome(api.fetchAdminReviews(dispatcher, kReviewsDemoGulberg)).startsWith(QStringLiteral("[403]")));
    }

private:
    DemoBackendProcess m_backend;
};

KORVELIN_TEST(ReviewsDemoTest)
#include "reviews_demo_test.moc"
