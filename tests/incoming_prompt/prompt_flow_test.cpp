/*
 * Runs the incoming-order prompt against a fake back end and a scripted user, and checks which
 * branches are listed, which order comes up and what an answer sends. A test loads waiting orders,
 * replies and muted branches into a PromptFixture, then makes a PromptBoard and starts a search
 * directly, through start() or by moving the clock. The board records prompts, reviews and
 * messages while the fixture records requests, and the checks compare the two. Searches run
 * asynchronously, so a test waits until no prompt is open and no check is running before it treats
 * a count as final.
 */
#include "prompt_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The two times lie five minutes apart, so picking by creation time has one right answer, and the
// order numbers show which of the two a prompt displays.
const QByteArray kAt1000 = R"("createdAt":"2026-12-16T10:00:00+05:00","orderNumber":"K-100")";
const QByteArray kAt1005 = R"("createdAt":"2026-12-16T10:05:00+05:00","orderNumber":"K-105")";

// Runs one search to its end (and the prompt it starts, which answers at once).
void search(PromptBoard &b)
{
    runTaskVoid(b.prompt.checkAndShowIncomingOrderDialog());
    // The end of the task is not enough, because closing a prompt can bring up the next one; both
    // flags must be clear at the same moment. On failure this macro leaves just this helper, so
    // the calling test still runs on to its own checks.
    QTRY_VERIFY(!b.prompt.isPromptOpen() && !b.prompt.isCheckRunning());
}

} // namespace

class PromptFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void targetBranchesByRole_data();
    void targetBranchesByRole();
    void newestFirstThenTheNextAtOnce();
    void closedOrderStaysPromptedUntilReopened();
    void secondBoardWaitsForTheOpenPrompt();
    void actionOutcomes_data();
    void actionOutcomes();
    void cardReviewTakesTheProofFromDetails();
    void callCustomerNormalisesOrWarns();
};

// In the dispatcher row the profile names C twice, B once and one entry that is no UUID. The
// repeat and the bad entry are dropped and the mute removes B, which leaves C; A joins as the
// selected branch.
void PromptFlowTest::targetBranchesByRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("profileExtra");
    QTest::addColumn<QStringList>("muted");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("owner: every listed branch but the muted") << "TENANT_OWNER" << QByteArray() << QStringList{kBranchB}
                                                              << QStringList{kBranchA, kBranchC};
    QTest::newRow("manager") << "BRANCH_MANAGER" << QByteArray() << QStringList() << QStringList{kBranchA, kBranchB, kBranchC};
    // The profile's branches and the selected one; blanks and repeats dropped, muted excluded.
    QTest::newRow("dispatcher: own branches and the selected one")
        << "DISPATCHER"
        << QByteArray("\"branchId\":\"" + kBranchC.toUtf8() + "\",\"branchIds\":[\"" + kBranchC.toUtf8() + "\",\""
                      + kBranchB.toUtf8() + "\",\"not-a-uuid\"]")
        << QStringList{kBranchB} << QStringList{kBranchC, kBranchA};
    // An empty list here also means no prompt at all, although all three branches have an order
    // waiting.
    QTest::newRow("rider: never prompted") << "RIDER" << QByteArray() << QStringList() << QStringList();
}

void PromptFlowTest::targetBranchesByRole()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, profileExtra);
    QFETCH(QStringList, muted);
    QFETCH(QStringList, listed);
    PromptFixture f(role, profileExtra);
    if (!muted.isEmpty())
        f.muteBranches(muted);
    // Muted and foreign branches get an order too, so a branch listed by mistake would show up as
    // an extra prompt. The order ids are the last two characters of the branch ids, which must
    // differ, because an id already prompted is skipped.
    for (const QString &branch : {kBranchA, kBranchB, kBranchC})
        f.setWaiting(branch, rows({orderJson(branch.right(2), "PLACED")}));
    PromptBoard b;
    // Forgets requests made during set-up, so that listedBranches() reports the search alone.
    f.backend.clearRequests();
    search(b);
    QStringList got = f.listedBranches();
    // Compared as sets: a run with several prompts may list a branch more than once, and the order
    // of the listings does not matter here.
    QCOMPARE(QSet<QString>(got.cbegin(), got.cend()), QSet<QString>(listed.cbegin(), listed.cend()));
    // Each branch has one waiting order: closing one prompt brings the next at once.
    QCOMPARE(b.ui.prompts.size(), listed.size());
}

void PromptFlowTest::newestFirstThenTheNextAtOnce()
{
    PromptFixture f;
    f.setWaiting(kBranchA, rows({orderJson("a1", "PLACED", kAt1000)}));
    f.setWaiting(kBranchB, rows({orderJson("b1", "PLACED", kAt1005)}));
    PromptBoard b;
    b.ui.results = {QString()};
    // The clock is not moved in this test, so the second prompt can come just from closing the
    // first.
    b.prompt.start();
    // The 10:05 order first; once it is closed the 10:00 one follows without the timer.
    QTRY_COMPARE(b.ui.promptedIds(), (QStringList{"b1", "a1"}));
    QCOMPARE(b.ui.prompts.first().branchName, QStringLiteral("DHA"));
    QCOMPARE(b.ui.prompts.first().orderNumber, QStringLiteral("K-105"));
    QCOMPARE(b.ui.prompts.last().branchName, QStringLiteral("Gulberg"));
}

void PromptFlowTest::closedOrderStaysPromptedUntilReopened()
{
    PromptFixture f;
    f.setWaiting(kBranchA, rows({orderJson("a1", "PLACED", kAt1000)}));
    {
        // The block destroys this board before the second one is made. The memory of prompted
        // orders must therefore end with the board for the last check to hold.
        PromptBoard b;
        b.prompt.start();
        QTRY_COMPARE(b.ui.prompts.size(), 1);
        QTRY_VERIFY(!b.prompt.isPromptOpen() && !b.prompt.isCheckRunning());
        const int listings = f.listedBranches().size();
        f.clock.advance(LiveOrdersIncomingPrompt::checkInterval);
        // A further listing proves that the timed check really ran; without it, a count that stays
        // at one would prove nothing.
        QTRY_VERIFY(f.listedBranches().size() > listings);
        QTRY_VERIFY(!b.prompt.isCheckRunning());
        QCOMPARE(b.ui.prompts.size(), 1);
        // Closing the prompt is no answer to the order, so no status request may go out.
        QVERIFY(f.statusRequests("a1").isEmpty());
    }
    PromptBoard reopened;
    search(reopened);
    QCOMPARE(reopened.ui.promptedIds(), QStringList{"a1"});
}

// A second board open over the first (the notice opens one over a board that is the home page)
// puts no prompt over the one already up; it takes its turn once that prompt is closed.
void PromptFlowTest::secondBoardWaitsForTheOpenPrompt()
{
    PromptFixture f;
    f.setWaiting(kBranchA, rows({orderJson("a1", "PLACED", kAt1000)}));
    PromptBoard first;
    // Keeps the first prompt open until release(), so the second board does its checks while it is
    // up.
    first.ui.hold = true;
    first.prompt.start();
    QTRY_COMPARE(first.ui.prompts.size(), 1);
    QVERIFY(first.prompt.isPromptOpen());

    PromptBoard second;
    second.prompt.start();
    f.clock.advance(LiveOrdersIncomingPrompt::checkInterval);
    QTRY_VERIFY(!second.prompt.isCheckRunning());
    QCOMPARE(second.ui.prompts.size(), 0);

    first.ui.release();
    QTRY_VERIFY(!first.prompt.isPromptOpen());
    // The second board gets its turn from a later timed check, so the clock has to move once more
    // after the release.
    f.clock.advance(LiveOrdersIncomingPrompt::checkInterval);
    QTRY_COMPARE(second.ui.promptedIds(), QStringList{"a1"});
    QCOMPARE(first.ui.prompts.size(), 1);
}

// Among these rows just an abandoned or failed rejection brings the order up again. A failed
// accept does not, and neither does a review left without approval.
void PromptFlowTest::actionOutcomes_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("online");
    // The answer given in the payment review; it matters to the REVIEW_PAYMENT rows alone.
    QTest::addColumn<bool>("approve");
    QTest::addColumn<QString>("reason"); // null: the reason dialog is abandoned
    QTest::addColumn<int>("statusCode");
    QTest::addColumn<QString>("sent"); // the action sent, empty when nothing
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("promptedAgain");

    QTest::newRow("accept") << "ACCEPT" << false << false << QString() << 200 << "ACCEPT"
                            << "Order #K-100 accepted." << false;
    QTest::newRow("failed accept is not prompted again")
        << "ACCEPT" << false << false << QString() << 500 << "ACCEPT"
        << "[500] Server busy" << false;
    QTest::newRow("review approved, then accepted")
        << "REVIEW_PAYMENT" << true << true << QString() << 200 << "ACCEPT"
        << "Order #K-100 accepted." << false;
    QTest::newRow("review approved, accept fails: not again")
        << "REVIEW_PAYMENT" << true << true << QString() << 500 << "ACCEPT"
        << "[500] Server busy" << false;
    QTest::newRow("review not approved: nothing sent") << "REVIEW_PAYMENT" << true << false << QString() << 200 << ""
                                                       << "" << false;
    // A rejection goes out as CANCEL with the chosen text as "cancelReason".
    QTest::newRow("reject with reason") << "REJECT" << false << false << "Order items are out of stock" << 200 << "CANCEL"
                                        << "Order #K-100 rejected." << false;
    QTest::newRow("rejection abandoned: prompted again") << "REJECT" << false << false << QString() << 200 << ""
                                                         << ""
                                                         << true;
    QTest::newRow("failed rejection: prompted again") << "REJECT" << false << false << "Custom" << 500 << "CANCEL"
                                                      << "[500] Server busy" << true;
}

void PromptFlowTest::actionOutcomes()
{
    QFETCH(QString, result);
    QFETCH(bool, online);
    QFETCH(bool, approve);
    QFETCH(QString, reason);
    QFETCH(int, statusCode);
    QFETCH(QString, sent);
    QFETCH(QString, message);
    QFETCH(bool, promptedAgain);

    PromptFixture f;
    const QByteArray payment = online ? R"(,"paymentMethod":"online","paymentScreenshotUrl":"https://img.example/p.png")"
                                      : R"(,"paymentMethod":"cash")";
    f.setWaiting(kBranchA, rows({orderJson("a1", "PLACED", kAt1000 + payment)}));
    // With the details gone, the prompt and the review have to work from the listed row, which is
    // where the proof address checked below comes from.
    f.setDetails("a1", FakeBackend::json(404, R"({"message":"gone"})"));
    // A 200 reply says ACCEPTED even in the rejection row, which still expects "rejected" in its
    // message, so that text follows the action and not the replied status. A failure shows the
    // code and the server's words: 500 gives "[500] Server busy".
    f.setStatusReply("a1", statusCode == 200 ? FakeBackend::json(200, R"({"id":"a1","status":"ACCEPTED"})") : FakeBackend::json(statusCode, R"({"message":"Server busy"})"));
    PromptBoard b;
    // The first prompt answers with the result; any later prompt is closed.
    b.ui.results = {result, QString()};
    b.ui.approve = approve;
    // Null and not empty marks an abandoned dialog, so the scripted reason is then left unset.
    if (!reason.isNull())
        b.ui.reason = reason;
    search(b);

    QCOMPARE(b.ui.prompts.first().onlinePayment, online);
    QCOMPARE(b.ui.reviews.size(), result == u"REVIEW_PAYMENT" ? 1 : 0);
    if (!b.ui.reviews.isEmpty())
        QCOMPARE(b.ui.reviews.first().proofUrl, QStringLiteral("https://img.example/p.png"));
    const QList<FakeBackend::RecordedRequest> sentRequests = f.statusRequests("a1");
    // Exactly one request, also in the rows answered with 500: a failed action is not sent a
    // second time by itself.
    QCOMPARE(sentRequests.size(), sent.isEmpty() ? 0 : 1);
    if (!sent.isEmpty()) {
        const bj::object body = obj(sentRequests.first().body);
        QCOMPARE(LiveOrderMaps::text(body, "action"), sent);
        if (sent == u"CANCEL")
            QCOMPARE(LiveOrderMaps::text(body, "cancelReason"), reason);
    }
    if (message.isEmpty())
        QVERIFY(b.messages.isEmpty());
    else
        QTRY_VERIFY2(b.messageTexts().contains(message), qPrintable(b.messageTexts().join(" | ")));

    QTRY_VERIFY(!b.prompt.isPromptOpen() && !b.prompt.isCheckRunning());
    // The fake listing still holds the order as PLACED, so whether it comes up again depends on
    // what this board remembers.
    search(b);
    QCOMPARE(b.ui.prompts.size(), promptedAgain ? 2 : 1);
}

void PromptFlowTest::cardReviewTakesTheProofFromDetails()
{
    PromptFixture f;
    // The row passed in below has total 99 and no proof, while the details have a proof and a bill
    // of 2400. The review must show the details' values and keep K-7, which the row alone carries.
    f.setDetails("c1", FakeBackend::json(200, R"({"id":"c1","status":"PLACED","paymentProofPath":"https://img.example/c1.jpg","bill":{"total":2400}})"));
    f.setStatusReply("c1", FakeBackend::json(200, R"({"id":"c1","status":"ACCEPTED"})"));
    PromptBoard b;
    b.ui.approve = true;
    runTaskVoid(b.prompt.handleOnlinePaymentReviewAccept(
        "PLACED", "c1", obj(R"({"id":"c1","status":"PLACED","orderNumber":"K-7","paymentMethod":"bank","total":99})")));
    QCOMPARE(b.ui.reviews.size(), 1);
    QCOMPARE(b.ui.reviews.first().proofUrl, QStringLiteral("https://img.example/c1.jpg"));
    QCOMPARE(b.ui.reviews.first().total, qint64(2400));
    QCOMPARE(b.ui.reviews.first().orderNumber, QStringLiteral("K-7"));
    QCOMPARE(b.ui.reviews.first().paymentLabel, QStringLiteral("Online Payment"));
    QTRY_COMPARE(f.statusRequests("c1").size(), 1);

    // Back: nothing is sent.
    b.ui.approve = false;
    runTaskVoid(b.prompt.handleOnlinePaymentReviewAccept("PLACED", "c1", obj(R"({"id":"c1","status":"PLACED"})")));
    // The one request is from the approved review above, so an unchanged count means that going
    // back sent nothing.
    QCOMPARE(f.statusRequests("c1").size(), 1);
}

void PromptFlowTest::callCustomerNormalisesOrWarns()
{
    PromptFixture f;
    f.setDetails("d1", FakeBackend::json(200, R"({"id":"d1","customer":{"phone":"+92 (300) 111-2222"}})"));
    f.setDetails("d2", FakeBackend::json(200, R"({"id":"d2"})"));
    PromptBoard b;
    runTaskVoid(b.prompt.handleCallCustomer("d1", obj(R"({"id":"d1"})")));
    // Spaces, brackets and dashes go and the leading plus stays: "+92 (300) 111-2222" becomes
    // +923001112222.
    QCOMPARE(f.launcher.opened, QList<QUrl>{QUrl("tel:+923001112222")});
    runTaskVoid(b.prompt.handleCallCustomer("d2", obj(R"({"id":"d2"})")));
    f.launcher.answer = false;
    // This number comes from the row itself. The launcher now answers false, which must give the
    // dialer message and not the one about a missing phone.
    runTaskVoid(b.prompt.handleCallCustomer("d3", obj(R"({"id":"d3","phone":"0300"})")));
    // Comparing the whole list also proves that the first, successful call showed no message.
    QCOMPARE(b.messageTexts(),
             (QStringList{"Customer phone is not available.", "Unable to open phone dialer."}));
}

KORVELIN_TEST(PromptFlowTest)
#include "prompt_flow_test.moc"
