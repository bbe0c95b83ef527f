/*
 * Tests the notification history page, the composer and the delivery badges against a fake HTTP
 * backend and a clock moved by hand. init() gives a test empty routes, an empty request log and a
 * new signed-in session; the test then sets routes, starts a model, advances m_session->clock and
 * waits with the QTRY macros for answers that arrive through the event loop. Polling and time-outs
 * hang on that clock, so the wait for one answer has to end before the next advance. Results are
 * read from the model, from the request log or from a UI class that records its calls.
 */
#include "support/test_registry.h"

#include "notifications_fixture.h"

#include "platform/app_lifecycle.h"
#include "screen_models/customer_notifications/broadcast_composer_model.h"
#include "screen_models/customer_notifications/customer_notifications_model.h"
#include "screen_models/customer_notifications/notification_delivery.h"

#include <QTest>

using namespace notifications_test;

namespace {

// Records what the page asked of its widgets; the composer "closes" at once.
class RecordingNotificationsUi : public CustomerNotificationsUi
{
public:
    struct Opened {
        std::optional<bj::object> pending;
        std::optional<bj::object> notification;
    };
    QList<Opened> opened;
    // Holds the action of the last notice and is empty until one was shown; a test calls it in
    // place of the user.
    std::function<void()> review;

    // Finishes without waiting, so compose() goes straight on to what follows a closed composer,
    // such as the reload of the list.
    QCoro::Task<void> openComposer(std::optional<bj::object> pending, std::optional<bj::object> notification) override
    {
        opened.append({std::move(pending), std::move(notification)});
        co_return;
    }
    void showPendingNotice(std::function<void()> action) override { review = std::move(action); }
};

QStringList listedIds(const CustomerNotificationsModel &model)
{
    QStringList ids;
    for (const bj::object &record : model.history()->records())
        ids.append(jsonread::text(record.if_contains("notificationId")));
    return ids;
}

QByteArray byIdPath(const QByteArray &id)
{
    return kBroadcastsPath + "/" + id;
}

} // namespace

class NotificationsModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The backend has to run before its base URL is read. The override lasts for the whole class,
    // until cleanupTestCase() takes it away.
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    // The backend is shared by the tests, so routes and requests are emptied here; otherwise
    // counts would include those of an earlier test. The lifecycle is a singleton that a test may
    // leave paused or inactive, so it is reset both here and in cleanup().
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<ServiceSession>();
        m_session->signIn();
        AppLifecycle::instance().resetForTesting();
    }
    void cleanup()
    {
        AppLifecycle::instance().resetForTesting();
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void pagesAreDedupedAndLoadMoreRetriesItsPage()
    {
        m_backend.on("GET", kBroadcastsPath + "?page=0&size=20",
                     FakeBackend::json(200, broadcastPage({broadcastJson("a"), broadcastJson("b"), broadcastJson("c")}, "true")));
        RecordingNotificationsUi ui;
        CustomerNotificationsModel model(&ui);
        model.start();
        QTRY_COMPARE(listedIds(model), QStringList({"a", "b", "c"}));
        QVERIFY(model.hasNext());

        // A failed "Load more" keeps the page, so the next one asks for page 1 again.
        m_backend.on("GET", kBroadcastsPath + "?page=1&size=20", FakeBackend::json(500, R"({"message":"down"})"));
        runTask(model.load(true));
        QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("[500] down")));
        QCOMPARE(model.page(), 0);
        QCOMPARE(listedIds(model).size(), 3);

        // A record seen again moves to its later place; a page that says nothing of a next one ends paging.
        m_backend.on("GET", kBroadcastsPath + "?page=1&size=20",
                     FakeBackend::json(200, R"({"broadcasts":[)" + broadcastJson("b") + R"(,7,)" + broadcastJson("d") + "]}"));
        // The answer holds b, the number 7 and d. The 7 is no record and is skipped, and b leaves
        // its old place for the end, so a, b, c becomes a, c, b, d.
        runTask(model.load(true));
        // Two requests for page 1: the failed one and the retry. Had the failure moved the page
        // on, the second would have asked for page 2.
        QCOMPARE(m_backend.count("GET", QByteArray(kBroadcastsPath + "?page=1&size=20")), 2);
        QCOMPARE(model.error(), std::nullopt);
        QCOMPARE(listedIds(model), QStringList({"a", "c", "b", "d"}));
        QCOMPARE(model.page(), 1);
        QVERIFY(!model.hasNext());

        // The first page again replaces the list.
        runTask(model.load());
        QCOMPARE(listedIds(model), QStringList({"a", "b", "c"}));
        model.dispose();
    }

    // Only the JSON value true allows another page; the text "true", the number 1 and null all
    // count as no further page.
    void hasNextIsStrict_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("hasNext");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("text") << QByteArray("\"true\"") << false;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    void hasNextIsStrict()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, hasNext);
        m_backend.on("GET", kBroadcastsPath, FakeBackend::json(200, broadcastPage({broadcastJson("a")}, value)));
        RecordingNotificationsUi ui;
        CustomerNotificationsModel model(&ui);
        model.start();
        QTRY_VERIFY(!model.isLoading() && model.history()->rowCount() == 1);
        QCOMPARE(model.hasNext(), hasNext);
    }

    void pollsOnlyRunningPushesInTheForeground()
    {
        // a (SENDING) and c (PENDING) count as running, b (SENT) is final. The routes by id decide
        // what the next tick brings: a becomes SENT, while c moves to SENDING and stays running.
        m_backend.on("GET", kBroadcastsPath,
                     FakeBackend::json(200, broadcastPage({broadcastJson("a", "SENDING"), broadcastJson("b", "SENT"), broadcastJson("c", "PENDING")})));
        m_backend.on("GET", byIdPath("a"), FakeBackend::json(200, broadcastJson("a", "SENT", R"("failure":"2")")));
        m_backend.on("GET", byIdPath("c"), FakeBackend::json(200, broadcastJson("c", "SENDING")));
        RecordingNotificationsUi ui;
        CustomerNotificationsModel model(&ui);
        model.start();
        QTRY_COMPARE(model.history()->rowCount(), 3);

        // In the background nothing is fetched, however long.
        AppLifecycle::instance().setState(AppLifecycle::State::paused);
        m_session->clock.advance(std::chrono::seconds(45));
        flush();
        QCOMPARE(m_backend.count("GET", byIdPath("a")) + m_backend.count("GET", byIdPath("c")), 0);

        // Back in front: the resume reloads the list; a tick fetches the running ones, one after the other.
        m_backend.clearRequests();
        AppLifecycle::instance().setState(AppLifecycle::State::resumed);
        // The log was emptied just before, so this is the one reload caused by the resume. Loading
        // has to end before the clock moves, so that the tick works on the refreshed records.
        QTRY_COMPARE(m_backend.count("GET", kBroadcastsPath), 1);
        QTRY_VERIFY(!model.isLoading());
        // Focus loss still counts as the foreground.
        AppLifecycle::instance().setState(AppLifecycle::State::inactive);
        m_session->clock.advance(CustomerNotificationsModel::pollInterval);
        // The ids are fetched in list order, so a request for c means that the one for a came
        // first; waiting for isPolling() to end makes sure that c's answer was handled too.
        QTRY_VERIFY(m_backend.count("GET", byIdPath("c")) == 1 && !model.isPolling());
        QCOMPARE(m_backend.count("GET", byIdPath("a")), 1);
        QCOMPARE(m_backend.count("GET", byIdPath("b")), 0);
        QCOMPARE(jsonread::text(model.history()->recordAt(0).if_contains("pushStatus")), QStringLiteral("SENT"));
        QCOMPARE(listedIds(model), QStringList({"a", "b", "c"}));

        // Only "c" still runs.
        m_backend.on("GET", byIdPath("c"), FakeBackend::json(200, broadcastJson("c", "FAILED")));
        m_session->clock.advance(CustomerNotificationsModel::pollInterval);
        // c is now at two fetches and a still at one, because a became final on the first tick.
        // With c FAILED no record is running.
        QTRY_VERIFY(m_backend.count("GET", byIdPath("c")) == 2 && !model.isPolling());
        QCOMPARE(m_backend.count("GET", byIdPath("a")), 1);
        // Nothing runs any more: the timer fires without a request.
        m_session->clock.advance(CustomerNotificationsModel::pollInterval * 2);
        flush();
        QCOMPARE(m_backend.count("GET", byIdPath("c")), 2);
        model.dispose();
    }

    // One row changes the user, the other keeps u1 but takes a role that may not use the page.
    // Both must turn isAllowed() false on a model that is already started.
    void anotherAccountStopsThePage_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("uid");
        QTest::newRow("other profile") << QStringLiteral("TENANT_OWNER") << QStringLiteral("u2");
        QTest::newRow("dispatcher") << QStringLiteral("DISPATCHER") << QStringLiteral("u1");
    }
    void anotherAccountStopsThePage()
    {
        QFETCH(QString, role);
        QFETCH(QString, uid);
        m_backend.on("GET", kBroadcastsPath, FakeBackend::json(200, broadcastPage({broadcastJson("a", "SENDING")})));
        RecordingNotificationsUi ui;
        CustomerNotificationsModel model(&ui);
        model.start();
        QTRY_COMPARE(model.history()->rowCount(), 1);
        m_session->signIn(role, QStringLiteral("t-1"), uid);
        QVERIFY(!model.isAllowed());
        // Emptied after the switch, so the zero below covers just load(), a poll tick and
        // compose() under the new account. Record a is SENDING, so a tick that ignored the switch
        // would have something to fetch.
        m_backend.clearRequests();
        runTask(model.load());
        m_session->clock.advance(CustomerNotificationsModel::pollInterval);
        runTask(model.compose());
        flush();
        QCOMPARE(m_backend.requests().size(), 0);
        QVERIFY(ui.opened.isEmpty());
    }

    void composeFollowsThePendingIntent()
    {
        m_backend.on("GET", kBroadcastsPath, FakeBackend::json(200, broadcastPage({broadcastJson("a")})));
        RecordingNotificationsUi ui;
        CustomerNotificationsModel model(&ui);
        model.start();
        QTRY_COMPARE(model.history()->rowCount(), 1);
        // A copy, since the reload inside compose() replaces the model's records.
        const bj::object earlier = model.history()->recordAt(0);

        // Nothing pending: a resend opens on the record, and the list reloads after.
        m_backend.clearRequests();
        runTask(model.compose(earlier));
        QCOMPARE(ui.opened.size(), 1);
        QVERIFY(!ui.opened.at(0).pending && ui.opened.at(0).notification == earlier);
        QCOMPARE(m_backend.count("GET", kBroadcastsPath), 1);

        // Pending: a resend gives the notice instead; its action opens the pending intent.
        m_session->prefs.seed(kIntentKey, QStringLiteral(R"({"title":"Hi","text":"Msg","deliveryMode":"PUSH_ONLY","requestId":"r1"})"));
        runTask(model.compose(earlier));
        QCOMPARE(ui.opened.size(), 1);
        QVERIFY(ui.review);
        // The action returns void and gives no task to wait on, hence the QTRY on the next line.
        ui.review();
        QTRY_COMPARE(ui.opened.size(), 2);
        QCOMPARE(jsonread::text(ui.opened.at(1).pending->if_contains("requestId")), QStringLiteral("r1"));
        QVERIFY(!ui.opened.at(1).notification);

        // "New notification" while pending opens it too.
        runTask(model.compose());
        QCOMPARE(ui.opened.size(), 3);
        QVERIFY(ui.opened.at(2).pending && !ui.opened.at(2).notification);
        model.dispose();
    }

    // ---- Composer ----

    void composerSendsAndWatchesUntilFinal()
    {
        // PENDING is not a final status, so the composer starts to watch n1. The sequence below
        // then answers the three checks with a 500, SENDING and SENT.
        m_backend.on("POST", kBroadcastPath, FakeBackend::json(201, broadcastJson("n1", "PENDING")));
        m_backend.onSequence("GET", byIdPath("n1"),
                             {FakeBackend::json(500, R"({"message":"busy"})"), FakeBackend::json(200, broadcastJson("n1", "SENDING")),
                              FakeBackend::json(200, broadcastJson("n1", "SENT"))});
        BroadcastComposerModel composer(std::nullopt, std::nullopt);
        QCOMPARE(composer.heading(), QStringLiteral("New notification"));
        composer.setTitle(QStringLiteral(" Eid deals "));
        composer.setMessage(QStringLiteral("20% off"));
        composer.setMode(QStringLiteral("PUSH_ONLY"));
        runTask(composer.send());
        QCOMPARE(composer.heading(), QStringLiteral("Notification published"));
        QVERIFY(composer.isWatching());
        QVERIFY(!composer.isEditable());
        // Kept in a variable because begin() and end() below must belong to the same list, and
        // post points into it afterwards.
        const QList<FakeBackend::RecordedRequest> requests = m_backend.requests();
        const auto post = std::find_if(requests.begin(), requests.end(), [](const auto &r) { return r.method == "POST"; });
        QVERIFY(post != requests.end());
        const bj::object body = objectOf(post->body);
        QCOMPARE(jsonread::text(body.if_contains("deliveryMode")), QStringLiteral("PUSH_ONLY"));

        // Every 3 s while it runs; a failed fetch is tried again after the same wait. Between a
        // fetch and its answer nothing is armed, so the last check waits for the answer itself.
        for (int fetches = 1; fetches <= 2; ++fetches) {
            // The first round meets the 500, the second SENDING. Both leave the watch on, so
            // isWatching() being true again shows that the answer was handled and the next wait is
            // armed.
            m_session->clock.advance(BroadcastComposerModel::watchInterval);
            QTRY_COMPARE(m_backend.count("GET", byIdPath("n1")), fetches);
            QTRY_VERIFY(composer.isWatching());
        }
        m_session->clock.advance(BroadcastComposerModel::watchInterval);
        QTRY_COMPARE(jsonread::text(composer.result()->if_contains("pushStatus")), QStringLiteral("SENT"));
        QVERIFY(!composer.isWatching());
        // Three more intervals without a fourth request show that SENT ended the watch.
        m_session->clock.advance(BroadcastComposerModel::watchInterval * 3);
        flush();
        QCOMPARE(m_backend.count("GET", byIdPath("n1")), 3);
    }

    // The backend would answer SENDING for good, so a watch left running would fetch within the
    // two intervals. dispose() comes before the clock moves, hence zero requests.
    void closingStopsTheWatch()
    {
        m_backend.on("POST", kBroadcastPath, FakeBackend::json(201, broadcastJson("n1", "SENDING")));
        m_backend.on("GET", byIdPath("n1"), FakeBackend::json(200, broadcastJson("n1", "SENDING")));
        BroadcastComposerModel composer(std::nullopt, std::nullopt);
        composer.setTitle(QStringLiteral("Hi"));
        composer.setMessage(QStringLiteral("Msg"));
        runTask(composer.send());
        composer.dispose();
        m_session->clock.advance(BroadcastComposerModel::watchInterval * 2);
        flush();
        QCOMPARE(m_backend.count("GET", byIdPath("n1")), 0);
    }

    // The status column doubles as a switch: 0 makes the backend stall, -1 makes the test choose
    // an invalid mode, and other values are the HTTP status. An empty error means that some error
    // must be there, whatever its text.
    void composerFailures_data()
    {
        QTest::addColumn<int>("status"); // 0: time-out
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("error");
        QTest::newRow("time-out") << 0 << true << QString();
        QTest::newRow("409") << 409 << true << QStringLiteral("[409] no");
        QTest::newRow("422") << 422 << false << QStringLiteral("[422] no");
        QTest::newRow("format") << -1 << false << QStringLiteral("Choose a delivery channel.");
    }
    void composerFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, retry);
        QFETCH(QString, error);
        // Turns 0 and -1 into a usable 200, while 409 and 422 pass through.
        FakeBackend::Reply reply = FakeBackend::json(std::max(status, 200), R"({"message":"no"})");
        reply.stall = status == 0;
        m_backend.on("POST", kBroadcastPath, reply);
        BroadcastComposerModel composer(std::nullopt, bj::object{{"title", "Old"}, {"text", "Old text"}});
        QCOMPARE(composer.heading(), QStringLiteral("Resend notification"));
        composer.setTitle(QStringLiteral("Hi"));
        composer.setMessage(QStringLiteral("Msg"));
        // Lower case "both" is no known mode, so send() ends in a format error and the composer
        // stays editable.
        if (status < 0)
            composer.setMode(QStringLiteral("both"));
        // Held as a running task, because send() cannot finish by itself while the backend stalls;
        // waiting for it here would keep the clock from being moved.
        Running<void> sending(composer.send());
        if (status == 0) {
            // The request must have arrived before the clock moves 30 s, or the time-out might not
            // be armed yet and the advance would be lost.
            QVERIFY(m_backend.waitForRequests(1));
            m_session->clock.advance(std::chrono::seconds(30));
        }
        QTRY_VERIFY(sending.done());
        // After a time-out or a 409 the composer is in the retry state and its fields are locked,
        // so the later title "Changed" is ignored. A 422 and the format error leave the fields
        // open.
        QCOMPARE(composer.isRetry(), retry);
        QCOMPARE(composer.isEditable(), !retry);
        QVERIFY(!composer.isSending());
        if (!error.isEmpty())
            QCOMPARE(composer.error(), std::optional<QString>(error));
        else
            QVERIFY(composer.error().has_value());
        // Locked fields keep the stored message.
        composer.setTitle(QStringLiteral("Changed"));
        QCOMPARE(composer.title(), retry ? QStringLiteral("Hi") : QStringLiteral("Changed"));
    }

    void composerOpensOnThePendingIntent()
    {
        const bj::object pending{{"title", "Stored"}, {"text", "Stored text"}, {"deliveryMode", "INBOX_ONLY"}, {"requestId", "r1"}};
        // A pending intent puts the composer in the retry state from the start, with the stored
        // fields and the heading of a new notification, not of a resend.
        BroadcastComposerModel composer(pending, std::nullopt);
        QVERIFY(composer.isRetry());
        QCOMPARE(composer.heading(), QStringLiteral("New notification"));
        QCOMPARE(composer.title(), QStringLiteral("Stored"));
        QCOMPARE(composer.mode(), QStringLiteral("INBOX_ONLY"));
        // Another account's composer sends nothing.
        m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-2"), QStringLiteral("u1"));
        runTask(composer.send());
        QCOMPARE(m_backend.count("POST", kBroadcastPath), 0);
    }

    // ---- Delivery badges ----

    void deliveryBadges_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("badges");
        QTest::addColumn<QList<int>>("tones");
        QTest::addColumn<QString>("audience");
        QTest::addColumn<QString>("pushError");
        // Tones travel through the data table as int, which Qt Test can store and compare without
        // knowing the enum.
        const int mode = int(NotificationDeliveryBadge::Tone::mode);
        const int grey = int(NotificationDeliveryBadge::Tone::grey);
        const int red = int(NotificationDeliveryBadge::Tone::red);
        QTest::newRow("both, fine") << QByteArray(R"({"deliveryMode":"BOTH","pushStatus":"SENT","inboxRecipientCount":118,"audienceCount":120,"failure":0})")
                                    << QStringList{"Push & inbox", "Inbox: 118 recipients", "Push: sent"}
                                    << QList<int>{mode, grey, grey} << "Audience: 120 customers" << QString();
        // PUSH_ONLY has no inbox badge, so there are two labels and two tones. The missing
        // audienceCount reads as 0.
        QTest::newRow("failure as text") << QByteArray(R"({"deliveryMode":"PUSH_ONLY","pushStatus":"PARTLY_SENT","failure":"2"})")
                                         << QStringList{"Push only", "Push: partly sent"} << QList<int>{mode, red}
                                         << "Audience: 0 customers" << QString();
        // INBOX_ONLY drops the push badge, even with a push status in the record.
        QTest::newRow("inbox only") << QByteArray(R"({"deliveryMode":"INBOX_ONLY","pushStatus":"UNAVAILABLE"})")
                                    << QStringList{"Inbox only", "Inbox: 0 recipients"} << QList<int>{mode, grey}
                                    << "Audience: 0 customers" << QString();
        QTest::newRow("failed with error") << QByteArray(R"({"pushStatus":"FAILED","failure":"x","pushError":"Key expired"})")
                                           << QStringList{"Push & inbox", "Inbox: 0 recipients", "Push: failed"}
                                           << QList<int>{mode, grey, red} << "Audience: 0 customers"
                                           << "Key expired";
        // SMS falls back to push and inbox, as a missing mode does in the row above, and a missing
        // pushStatus reads as unknown. The failure of 1.5 does not turn the badge red.
        QTest::newRow("unknown mode, no status") << QByteArray(R"({"deliveryMode":"SMS","failure":1.5})")
                                                 << QStringList{"Push & inbox", "Inbox: 0 recipients", "Push: unknown"}
                                                 << QList<int>{mode, grey, grey} << "Audience: 0 customers" << QString();
    }
    void deliveryBadges()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, badges);
        QFETCH(QList<int>, tones);
        QFETCH(QString, audience);
        QFETCH(QString, pushError);
        const NotificationDeliverySummary summary = notificationDeliverySummary(objectOf(record));
        QStringList labels;
        QList<int> shownTones;
        for (const NotificationDeliveryBadge &badge : summary.badges) {
            labels.append(badge.label);
            shownTones.append(int(badge.tone));
        }
        QCOMPARE(labels, badges);
        QCOMPARE(shownTones, tones);
        QCOMPARE(summary.audience, audience);
        QCOMPARE(summary.pushError.value_or(QString()), pushError);
    }

    void createdText()
    {
        const bj::value at = jval(QStringLiteral("2026-12-01T10:05:00Z"));
        // The expected text lies five hours ahead of UTC: 10:05Z becomes 15:05, written as 3:05
        // PM. Text that is no date, and a null pointer, give an empty string.
        QCOMPARE(broadcastCreatedText(&at), QStringLiteral("1 Dec 2026 · 3:05 PM"));
        const bj::value bad = jval(QStringLiteral("yesterday"));
        QCOMPARE(broadcastCreatedText(&bad), QString());
        QCOMPARE(broadcastCreatedText(nullptr), QString());
    }

private:
    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

KORVELIN_TEST(NotificationsModelTest)
#include "notifications_model_test.moc"
