/*
 * Checks the feedback rating rules, the screen model and the rendered screen against a scripted
 * HTTP backend. Table tests feed review JSON or plain numbers straight to the rule functions.
 * Model tests script replies in a FeedbackFixture, start a FeedbackScreenModel on a
 * RecordingFeedbackUi, and compare the model's state, the recorded calls and the requests the
 * backend saw. The fixture has to exist before the model or screen, because it supplies the
 * session, the branches and the replies they load from. Replies arrive through the event loop, so
 * results are awaited with QTRY macros, and reply delays hold a request open while something else
 * happens.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/feedback/feedback_screen_model.h"
#include "screens/feedback_screen.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "widgets/app_feedback.h"

#include <QLabel>
#include <QTest>

namespace {

// The id goes into the path without percent-encoding, so it must consist of characters that are
// valid in a path segment.
QByteArray reviewsPath(const QString &branchId)
{
    return "/api/v1/admin/reviews/branches/" + branchId.toLatin1();
}

const QByteArray kPublicationPath = "/api/v1/admin/reviews/publication";

// Joins ready-made JSON objects into the content envelope of the reviews endpoint. The elements
// are not checked, so each must already be valid JSON; no elements give an empty content array.
QByteArray reviewList(std::initializer_list<QByteArray> reviews)
{
    return "{\"content\":[" + QByteArrayList(reviews).join(',') + "]}";
}

// Ratings 4 and 5 average to 4.5. The customerName is what the publication test uses to see that a
// merge keeps fields the reply lacks.
const QByteArray kReviewPrivate = R"({"reviewId":"r-1","orderId":"o-1","orderNumber":"KD-1","customerName":"Hina","food":{"rating":4,"text":"Good"},"rider":{"rating":5},"createdAt":"2026-12-01T10:00:00Z","isPublic":false})";
// Has no rider rating, so its overall is 5 / 2 = 2.5. It carries both public flags, and taking it
// off the feed has to clear both.
const QByteArray kReviewPublic = R"({"reviewId":"r-2","orderId":"o-2","food":{"rating":5},"isPublic":true,"public":true})";
// Has neither a reviewId nor an orderId: it cannot be published and has no order to open. Its
// overall is (2 + 3) / 2 = 2.5.
const QByteArray kReviewNoId = R"({"orderNumber":"KD-3","food":{"rating":2},"rider":{"rating":3}})";

// Records what the model asks of its page.
class RecordingFeedbackUi : public FeedbackUi
{
public:
    void showInfo(const QString &text) override { infos.append(text); }
    void showFailure(const QString &text) override { failures.append(text); }
    // The answer steers the model: true for a 502 leaves its errorText empty, false makes it show
    // the generic failure text.
    bool reportLoadFailure(std::exception_ptr failure) override
    {
        const bool unavailable = AppFeedback::isServiceUnavailableError(failure);
        reported.append(unavailable);
        return unavailable;
    }
    void openOrder(const QString &orderId) override { opened.append(orderId); }
    QStringList infos, failures, opened;
    // One entry for each load failure the model reported, holding the answer it was given. An
    // empty list therefore means no load failed.
    QList<bool> reported;
};

// Scripts two named branches, no brands and three reviews for branch A, then signs in an owner. A
// test changes a reply by calling backend.on again for the same path, before the model asks for
// it.
class FeedbackFixture : public OrderServicesFixture
{
public:
    explicit FeedbackFixture(const QString &selected = kBranchA, const QByteArray &branches = defaultBranches())
    {
        backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, branches));
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        backend.on("GET", reviewsPath(kBranchA), FakeBackend::json(200, reviewList({kReviewPrivate, kReviewPublic, kReviewNoId})));
        // Comes after the replies, so a request set off by the restored session already finds its
        // answer.
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, selected);
    }
    // Static because it serves as a default argument of the constructor, which is evaluated before
    // there is an object.
    static QByteArray defaultBranches()
    {
        return "{\"branches\":[{\"id\":\"" + kBranchA.toLatin1() + "\",\"name\":\"Gulberg\"},{\"id\":\"" + kBranchB.toLatin1()
            + "\",\"name\":\"Model Town\"}]}";
    }
};

bj::object reviewOf(const QByteArray &json)
{
    return obj(json);
}

} // namespace

class FeedbackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Keeps screenshots and widget counts in the render test from catching a transition halfway.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    // Runs after each data row as well as each plain test. The forced form factor is process-wide,
    // so without this reset a render row would set the layout of later tests.
    void cleanup()
    {
        FormFactorRules::setForced(std::nullopt);
        AppFeedback::resetForTesting();
    }
    void reviewRules_data();
    void reviewRules();
    void starMatch_data();
    void starMatch();
    void columns_data();
    void columns();
    void fallbackBranchBecomesTheSelection();
    void branchChangeDropsTheOldAnswer();
    void failedLoads_data();
    void failedLoads();
    void publication();
    void publicationFailureKeepsTheReview();
    void render_data();
    void render();
};

// The label is the mean of both ratings with one decimal. A rating that is missing or unreadable
// counts as 0 in that mean, and two zeros give "--" instead of "0.0".
void FeedbackTest::reviewRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("food");
    QTest::addColumn<qint64>("rider");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("isPublic");
    // clang-format off
    QTest::newRow("integers") << QByteArray(R"({"food":{"rating":4},"rider":{"rating":5}})") << qint64(4) << qint64(5) << "4.5" << false;
    // Each rating is cut to a whole number before averaging: 4.9 and 2.2 become 4 and 2, so the
    // label is 3.0 and not 3.5 or 3.6.
    QTest::newRow("reals truncated") << QByteArray(R"({"food":{"rating":4.9},"rider":{"rating":2.2}})") << qint64(4) << qint64(2) << "3.0" << false;
    // Digits in a string are accepted and surrounding spaces ignored: (4 + 3) / 2 = 3.5.
    QTest::newRow("integer texts") << QByteArray(R"({"food":{"rating":"4"},"rider":{"rating":" 3 "}})") << qint64(4) << qint64(3) << "3.5" << false;
    // A boolean is not read as 1; like a word, it gives 0.
    QTest::newRow("unreadable") << QByteArray(R"({"food":{"rating":"four"},"rider":{"rating":true}})") << qint64(0) << qint64(0) << "--" << false;
    // 1e300 does not fit a qint64 and gives 0. A decimal in a string also gives 0, although the
    // same value as a JSON number would be truncated.
    QTest::newRow("out of range") << QByteArray(R"({"food":{"rating":1e300},"rider":{"rating":"4.5"}})") << qint64(0) << qint64(0) << "--" << false;
    // The sum is still divided by two when only one rating exists: (5 + 0) / 2 = 2.5.
    QTest::newRow("rider missing halves") << QByteArray(R"({"food":{"rating":5}})") << qint64(5) << qint64(0) << "2.5" << false;
    // A bare number in place of the food object counts as no rating, leaving (0 + 2) / 2 = 1.0.
    QTest::newRow("food not an object") << QByteArray(R"({"food":5,"rider":{"rating":2}})") << qint64(0) << qint64(2) << "1.0" << false;
    // Only the JSON boolean true makes a review public, so a string or a number cannot publish it
    // by accident.
    QTest::newRow("public text is private") << QByteArray(R"({"isPublic":"true","public":1})") << qint64(0) << qint64(0) << "--" << false;
    // The two flags are combined with or, which is why a change of publication must write both.
    QTest::newRow("either flag true") << QByteArray(R"({"isPublic":false,"public":true})") << qint64(0) << qint64(0) << "--" << true;
    // clang-format on
}

void FeedbackTest::reviewRules()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, food);
    QFETCH(qint64, rider);
    QFETCH(QString, label);
    QFETCH(bool, isPublic);
    const bj::object review = reviewOf(json);
    QCOMPARE(feedback::foodRating(review), food);
    QCOMPARE(feedback::riderRating(review), rider);
    QCOMPARE(feedback::ratingLabel(feedback::overall(review)), label);
    QCOMPARE(feedback::isPublic(review), isPublic);
}

void FeedbackTest::starMatch_data()
{
    QTest::addColumn<double>("overall");
    QTest::addColumn<int>("stars");
    QTest::addColumn<bool>("passes");
    QTest::newRow("2.5 is 3") << 2.5 << 3 << true;
    QTest::newRow("2.5 is not 2") << 2.5 << 2 << false;
    QTest::newRow("4.5 is 5") << 4.5 << 5 << true;
    QTest::newRow("4.5 is not 4") << 4.5 << 4 << false;
    QTest::newRow("4.0 is 4") << 4.0 << 4 << true;
    // A filter of 0 stars lets everything through, even reviews without a rating.
    QTest::newRow("none under all") << 0.0 << 0 << true;
    QTest::newRow("none under 1") << 0.0 << 1 << false;
}

void FeedbackTest::starMatch()
{
    QFETCH(double, overall);
    QFETCH(int, stars);
    QFETCH(bool, passes);
    QCOMPARE(feedback::passesFilter(overall, stars), passes);
}

// Both limits are inclusive: 720 is the first width with two columns and 1120 the first with
// three. A phone stays at one column however wide it is.
void FeedbackTest::columns_data()
{
    QTest::addColumn<bool>("tablet");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("phone wide") << false << 1500.0 << 1;
    QTest::newRow("719") << true << 719.0 << 1;
    QTest::newRow("720") << true << 720.0 << 2;
    QTest::newRow("1119") << true << 1119.0 << 2;
    QTest::newRow("1120") << true << 1120.0 << 3;
}

void FeedbackTest::columns()
{
    QFETCH(bool, tablet);
    QFETCH(double, width);
    QFETCH(int, columns);
    QCOMPARE(feedback::columnCount(tablet, width), columns);
}

void FeedbackTest::fallbackBranchBecomesTheSelection()
{
    // Nothing selected and the branch service's own list empty: the branches endpoint decides.
    FeedbackFixture f(QString(), R"({"branches":[]})");
    // The entry "main" has to be passed over, and the spaces around the second id trimmed before
    // it is used in a path or as the selection.
    f.backend.on("GET", "/api/v1/menu/branches",
                 FakeBackend::json(200, "{\"content\":[{\"id\":\"main\"},{\"id\":\" " + kBranchB.toLatin1() + " \"}]}"));
    f.backend.on("GET", reviewsPath(kBranchB), FakeBackend::json(200, reviewList({kReviewPublic})));
    RecordingFeedbackUi ui;
    FeedbackScreenModel model(&ui);
    model.start();
    QTRY_VERIFY(!model.isLoading());
    QCOMPARE(model.reviews().size(), 1);
    QCOMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranchB));
    QCOMPARE(model.screenBranchId(), kBranchB);
    // Gives a reload set off by the changed selection time to reach the backend; without the wait
    // the count below could be taken too early to notice it.
    QTest::qWait(100);
    // The selection the load wrote itself starts no second load.
    QCOMPARE(f.backend.count("GET", reviewsPath(kBranchB)), 1);
    QVERIFY(ui.reported.isEmpty());
}

void FeedbackTest::branchChangeDropsTheOldAnswer()
{
    FeedbackFixture f;
    FakeBackend::Reply slow = FakeBackend::json(200, reviewList({kReviewPrivate, kReviewPublic}));
    // Keeps branch A's answer under way while the test switches to branch B.
    slow.delayMs = 400;
    f.backend.on("GET", reviewsPath(kBranchA), slow);
    f.backend.on("GET", reviewsPath(kBranchB), FakeBackend::json(200, reviewList({kReviewNoId})));
    RecordingFeedbackUi ui;
    FeedbackScreenModel model(&ui);
    model.start();
    model.setFilter(3);
    QVERIFY(f.backend.waitForRequests(1));
    // The first request seen may belong to another endpoint. Switching before branch A's reviews
    // were asked for would leave no late answer to drop.
    QTRY_COMPARE(f.backend.count("GET", reviewsPath(kBranchA)), 1);
    BranchService::instance().setSelectedBranchId(kBranchB);
    QTRY_COMPARE(model.screenBranchId(), kBranchB);
    QTRY_VERIFY(!model.isLoading());
    QCOMPARE(model.reviews().size(), 1);
    // Longer than the 400 ms delay, so branch A's two reviews have had time to arrive. If the
    // model took them, the size would become 2.
    QTest::qWait(500);
    QCOMPARE(model.reviews().size(), 1);
    // An empty id identifies kReviewNoId, the one review of branch B.
    QCOMPARE(feedback::reviewId(model.reviews().first()), QString());
    QCOMPARE(model.filter(), 3);
    // 2 + 3 halves to 2.5, which rounds to 3 stars.
    QCOMPARE(model.filteredReviews().size(), 1);
}

// The status is that of the reviews endpoint. The last row fails although its status is 200, since
// without a branch there is nothing to load reviews for.
void FeedbackTest::failedLoads_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("unavailable");
    QTest::newRow("502") << 502 << true << true;
    QTest::newRow("500") << 500 << true << false;
    QTest::newRow("no branch anywhere") << 200 << false << false;
}

void FeedbackTest::failedLoads()
{
    QFETCH(int, status);
    QFETCH(bool, selected);
    QFETCH(bool, unavailable);
    FeedbackFixture f(selected ? kBranchA : QString(), selected ? FeedbackFixture::defaultBranches() : R"({"branches":[]})");
    // Offers only "main", which the fallback does not accept, so the row without a selection ends
    // with no branch.
    f.backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, R"({"content":[{"id":"main"}]})"));
    f.backend.on("GET", reviewsPath(kBranchA), FakeBackend::json(status, R"({"message":"Reviews are down"})"));
    RecordingFeedbackUi ui;
    FeedbackScreenModel model(&ui);
    model.start();
    QTRY_VERIFY(!model.isLoading());
    // Compares the whole list, so a failure reported twice would fail the test too.
    QCOMPARE(ui.reported, QList<bool>{unavailable});
    QVERIFY(model.reviews().isEmpty());
    // A 502 leaves the dialog to speak and shows the empty state; others the generic failure.
    QCOMPARE(model.errorText(), unavailable ? std::nullopt : std::optional<QString>(FeedbackScreenModel::loadFailedText));
}

void FeedbackTest::publication()
{
    FeedbackFixture f;
    // The reply puts another review first and says false for r-1. This shows that the merge goes
    // by reviewId, not by position, and that the requested state wins over the returned one.
    FakeBackend::Reply reply = FakeBackend::json(
        200, R"({"reviews":[{"reviewId":"r-9","isPublic":false},{"reviewId":"r-1","moderatedBy":"owner","isPublic":false}]})");
    // Keeps the first change pending while the next two calls are made.
    reply.delayMs = 200;
    f.backend.on("PUT", kPublicationPath, reply);
    RecordingFeedbackUi ui;
    FeedbackScreenModel model(&ui);
    model.start();
    QTRY_COMPARE(model.reviews().size(), 3);

    const bj::object first = model.reviews().first();
    runDetached(model.setPublication(first, true), "test");
    // Holds without a wait because the coroutine marks the review before it first suspends. That
    // mark is what stops the second tap.
    QVERIFY(model.isPending(QStringLiteral("r-1")));
    // A second tap while the first is out sends nothing; a review without an id never sends.
    runDetached(model.setPublication(first, true), "test");
    runDetached(model.setPublication(model.reviews().last(), true), "test");
    QTRY_VERIFY(!model.isPending(QStringLiteral("r-1")));
    QCOMPARE(f.backend.count("PUT", kPublicationPath), 1);
    const FakeBackend::RecordedRequest sent = f.backend.requests().last();
    // Compares parsed values, so key order and spacing in the body do not matter.
    QCOMPARE(bj::value(obj(sent.body)), bj::value(obj(R"({"reviewIds":["r-1"],"isPublic":true})")));
    // The reply's review is merged in and both flags carry the requested state.
    const bj::object merged = model.reviews().first();
    QCOMPARE(qstr(merged.at("moderatedBy").as_string()), QStringLiteral("owner"));
    QCOMPARE(merged.at("isPublic"), bj::value(true));
    QCOMPARE(merged.at("public"), bj::value(true));
    // The reply has no customerName, so this value survives only if the reply is merged into the
    // review instead of replacing it.
    QCOMPARE(qstr(merged.at("customerName").as_string()), QStringLiteral("Hina"));
    QCOMPARE(ui.infos, QStringList{QStringLiteral("Feedback is now visible to customers.")});

    // The backend gives the same reply again, which does not contain r-2. The review must still
    // turn private, with both of its true flags cleared.
    runDetached(model.setPublication(model.reviews().at(1), false), "test");
    QTRY_COMPARE(ui.infos.size(), 2);
    QCOMPARE(ui.infos.last(), QStringLiteral("Feedback was removed from the public feed."));
    QVERIFY(!feedback::isPublic(model.reviews().at(1)));
    QVERIFY(ui.failures.isEmpty());
}

void FeedbackTest::publicationFailureKeepsTheReview()
{
    FeedbackFixture f;
    f.backend.on("PUT", kPublicationPath, FakeBackend::json(500, R"({"message":"Moderation is closed"})"));
    RecordingFeedbackUi ui;
    FeedbackScreenModel model(&ui);
    model.start();
    QTRY_COMPARE(model.reviews().size(), 3);
    const bj::object before = model.reviews().first();
    runDetached(model.setPublication(before, true), "test");
    QTRY_VERIFY(!model.isPending(QStringLiteral("r-1")));
    // The failure text is the status in brackets followed by the message from the reply body.
    QCOMPARE(ui.failures, QStringList{QStringLiteral("[500] Moderation is closed")});
    QVERIFY(ui.infos.isEmpty());
    // Compares the complete object, so neither flag may have been changed ahead of the failed
    // answer.
    QCOMPARE(model.reviews().first(), before);
}

// The form factor travels as an int and is cast back in the test. The tablet row is 1100 wide,
// just under the 1120 needed for a third column.
void FeedbackTest::render_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("columns");
    QTest::newRow("desktop") << int(FormFactor::desktop) << QSize(1900, 1000) << 3;
    QTest::newRow("tablet") << int(FormFactor::tablet) << QSize(1100, 900) << 2;
    QTest::newRow("phone") << int(FormFactor::phone) << QSize(430, 1400) << 1;
}

void FeedbackTest::render()
{
    QFETCH(int, form);
    QFETCH(QSize, size);
    QFETCH(int, columns);
    FeedbackFixture f;
    FakeBackend::Reply slow = FakeBackend::json(
        200, reviewList({kReviewPrivate, kReviewPublic, kReviewNoId, R"({"reviewId":"r-4","orderId":"o-4","orderNumber":"KD-1044","customerName":"Omar Farooq","customerPhone":"+92 321 4000004","food":{"rating":"3","text":"Rice was a little dry, the karahi was fine."},"rider":{"rating":2,"text":"Late by twenty minutes."},"createdAt":"2026-12-14T19:45:00Z"})"}));
    // Leaves time to find and capture the loading state before the cards replace it.
    slow.delayMs = 150;
    f.backend.on("GET", reviewsPath(kBranchA), slow);
    // Set before the screen is built, so the screen is laid out for this form factor from the
    // start.
    FormFactorRules::setForced(FormFactor(form));
    FeedbackScreen screen;
    screen.resize(size);
    screen.show();
    QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("feedback-loading")));
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("feedback/%1-loading").arg(QTest::currentDataTag())).isEmpty());
    QTRY_COMPARE(screen.findChildren<QWidget *>(QStringLiteral("feedback-card")).size(), 4);
    QTRY_COMPARE(screen.columns(), columns);
    // Three chevrons for four cards: kReviewNoId is the only one of the four without an orderId.
    QCOMPARE(screen.findChildren<QWidget *>(QStringLiteral("feedback-chevron")).size(), 3);
    // The name comes from the fixture's branch list, matched by the id of the selected branch.
    QTRY_COMPARE(screen.findChild<QLabel *>(QStringLiteral("feedback-branch"))->text(), QStringLiteral("Gulberg"));
    QVERIFY(!saveScreenshot(&screen, QStringLiteral("feedback/%1").arg(QTest::currentDataTag())).isEmpty());
}

// The moc include that follows is needed because a class with Q_OBJECT is declared in a source
// file, not in a header.
KORVELIN_TEST(FeedbackTest)
#include "feedback_test.moc"
