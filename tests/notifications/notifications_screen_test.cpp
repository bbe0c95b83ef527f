/*
 * Drives the notifications screen and the broadcast composer as live widgets against a fake HTTP
 * backend, checking what they show, request and paint. A test registers its routes before the
 * widgets that call them go to work, then polls with the QTRY macros, because replies arrive
 * through the event loop. The backend serves the whole class and has its routes and requests
 * cleared before each test. The session is built anew for each test and carries the sign-in, the
 * stored preferences and a clock that the tests move by hand.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "notifications_fixture.h"

#include "navigation/app_navigator.h"
#include "platform/app_lifecycle.h"
#include "screens/customer_notifications/broadcast_composer.h"
#include "screens/customer_notifications_screen.h"
#include "theme/app_motion.h"
#include "widgets/app_toast.h"
#include "widgets/marketing/notification_delivery_controls.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QTest>

using namespace notifications_test;

namespace {

// Three records that need different cards: one still sending, one failed push with an error text,
// and one inbox-only record whose createdAt is not a date. The final "true" makes the load-more
// button appear; loadMoreAndSignedOut answers with a page built without it and the button goes
// away.
QByteArray notificationsScreenPage()
{
    return broadcastPage({broadcastJson("a", "SENDING", R"("title":"Weekend feast: family platters are 15% off all weekend long")"),
                          broadcastJson("b", "FAILED",
                                        R"("deliveryMode":"PUSH_ONLY","failure":"118","pushError":"The push provider refused the batch: the sender key has expired.")"),
                          broadcastJson("c", "UNAVAILABLE", R"("deliveryMode":"INBOX_ONLY","createdAt":"soon")")},
                         "true");
}

// Collects what the list's viewport paints.
class NotificationsPaintedArea : public QObject
{
public:
    // Grows with each paint event and is never emptied, so one probe serves one measurement.
    QRegion painted;

protected:
    // Returning false lets the viewport handle the event as usual, so watching does not change
    // what is painted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

class NotificationsScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Without animations, visibility checks and screenshots do not meet a widget halfway
        // through a transition.
        AppMotion::setAnimationsEnabled(false);
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    void init()
    {
        // The backend outlives the test, so routes and recorded requests of the test before would
        // otherwise leak into this one's counts.
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<ServiceSession>();
        m_session->signIn();
        AppLifecycle::instance().resetForTesting();
    }
    // Qt Test runs this after a failed test too, so the next init() starts with no session left
    // over.
    void cleanup() { m_session.reset(); }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void resendWhilePendingOffersTheReviewThenRetries()
    {
        m_backend.on("GET", kBroadcastsPath, FakeBackend::json(200, notificationsScreenPage()));
        // Seeded before the screen exists. The composer later opens from this stored request and
        // must send it again under the same requestId, r1.
        m_session->prefs.seed(kIntentKey,
                              QStringLiteral(R"({"title":"Stored","text":"Stored text","deliveryMode":"PUSH_ONLY","requestId":"r1"})"));
        QWidget window;
        window.resize(1200, 900);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(window.rect());
        auto *screen = new CustomerNotificationsScreen;
        navigator->push(screen);
        window.show();
        QTRY_COMPARE(screen->model()->history()->rowCount(), 3);
        QTRY_VERIFY(screen->list()->isVisible());

        // "Resend" is a painted hit area of the card.
        const QRect resend = screen->list()->resendButtonRect(1);
        // Row 1 is record "b", the failed one. An empty rectangle has no useful centre to click,
        // so it is ruled out first.
        QVERIFY(!resend.isEmpty());
        QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, resend.center());
        // The bar appears some time after the click, so each poll looks it up again; the && keeps
        // isVisible() from being called on null.
        AppSnackBar *bar = nullptr;
        QTRY_VERIFY((bar = window.findChild<AppSnackBar *>()) && bar->isVisible());
        QCOMPARE(bar->message(), CustomerNotificationsModel::pendingNoticeText);
        // It stays until its action is taken.
        m_session->clock.advance(std::chrono::seconds(30));
        QVERIFY(bar->isVisible());
        QTest::mouseClick(bar->findChild<QAbstractButton *>(QStringLiteral("app-snack-bar-action")), Qt::LeftButton);

        BroadcastComposer *composer = nullptr;
        QTRY_VERIFY((composer = window.findChild<BroadcastComposer *>()) && composer->isVisible());
        QVERIFY(composer->model()->isRetry());
        auto *title = composer->findChild<QLineEdit *>(QStringLiteral("composer-title"));
        QCOMPARE(title->text(), QStringLiteral("Stored"));
        // A retry repeats a stored request, so its title is shown but cannot be edited.
        QVERIFY(!title->isEnabled());
        QVERIFY(composer->findChild<QAbstractButton *>(QStringLiteral("delivery-mode-push_only"))->isChecked());
        QVERIFY(!composer->isBarrierDismissible());

        // "Retry send" re-sends the stored body; the result replaces the form.
        m_backend.on("POST", kBroadcastPath, FakeBackend::json(201, broadcastJson("n9", "SENT")));
        // The send is started without waiting for its end, so the test can poll for the result
        // while the event loop delivers the reply.
        Running<void> retrying(composer->model()->send());
        QTRY_VERIFY(composer->model()->result().has_value());
        // Compared byte for byte: a new requestId, a changed text or another key order would fail
        // here.
        QCOMPARE(m_backend.requests().constLast().body,
                 QByteArray(R"({"title":"Stored","text":"Stored text","deliveryMode":"PUSH_ONLY","requestId":"r1"})"));
        QTRY_VERIFY(composer->findChild<NotificationDeliveryResult *>(QStringLiteral("composer-result"))->isVisible());
        QVERIFY(!saveScreenshot(composer, QStringLiteral("notifications/composer-sent")).isEmpty());
        // Drops the first history load from the record, so the count of 1 below can come only from
        // the reload.
        m_backend.clearRequests();
        composer->done(AppDialog::Accepted);
        // Closing reloads the history.
        QTRY_COMPARE(m_backend.count("GET", kBroadcastsPath), 1);
    }

    void closingTheComposerEndsTheWatchOfARunningPush()
    {
        // With neither argument given, the composer starts an ordinary new notification.
        BroadcastComposer composer(std::nullopt, std::nullopt);
        composer.model()->setTitle(QStringLiteral("Match night"));
        composer.model()->setMessage(QStringLiteral("Fries on us"));
        m_backend.on("POST", kBroadcastPath, FakeBackend::json(201, broadcastJson("n5", "SENDING")));
        Running<void> sending(composer.model()->send());
        QTRY_VERIFY(composer.model()->result().has_value());
        // The reply said SENDING, so the delivery is unfinished and the composer goes on watching
        // it.
        QVERIFY(composer.model()->isWatching());
        composer.done(AppDialog::Rejected);
        QVERIFY(!composer.model()->isWatching());
        // No status fetch follows the close.
        m_backend.clearRequests();
        // Five minutes on the session's clock would fire a status timer that was still set; the
        // short real wait then gives its request time to reach the backend.
        m_session->clock.advance(std::chrono::minutes(5));
        QTest::qWait(50);
        QCOMPARE(m_backend.requests().size(), 0);
    }

    void loadMoreAndSignedOut()
    {
        m_backend.on("GET", kBroadcastsPath, FakeBackend::json(200, notificationsScreenPage()));
        CustomerNotificationsScreen screen;
        screen.resize(1100, 800);
        screen.show();
        auto *more = screen.findChild<QAbstractButton *>(QStringLiteral("notifications-load-more"));
        QTRY_VERIFY(more->isVisible() && more->isEnabled());
        // The click asks for page=1, so the following page gets its own route beside the one that
        // served the first.
        m_backend.on("GET", kBroadcastsPath + "?page=1&size=20",
                     FakeBackend::json(200, broadcastPage({broadcastJson("d"), broadcastJson("a", "SENT")})));
        QTest::mouseClick(more, Qt::LeftButton);
        // Three rows plus two records make 4, not 5, because "a" is already listed and is not
        // added twice.
        QTRY_COMPARE(screen.model()->history()->rowCount(), 4);
        QTRY_VERIFY(!more->isVisible());

        // Signing in as a RIDER while the screen is open must switch it to the signed-out view
        // without building it again.
        m_session->signIn(QStringLiteral("RIDER"), QStringLiteral("t-1"), QStringLiteral("u1"));
        QTRY_VERIFY(screen.findChild<QLabel *>(QStringLiteral("notifications-signed-out"))->isVisible());
        QVERIFY(!screen.list()->isVisible());
    }

    // A page appended below the cards on screen paints only the new cards; one that moves a
    // card already listed (its record listed again) paints the cards that moved.
    void appendedPagePaintsWhatChanged_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QList<int>>("repainted");
        // The list holds a, b, c in rows 0 to 2. Appending "d" fills row 3; appending "a" again
        // moves it to the end, so b, c and a now fill rows 0, 1 and 2 and all three need painting.
        QTest::newRow("new card in view") << QByteArray("d") << QList<int>{3};
        QTest::newRow("listed card moves") << QByteArray("a") << QList<int>{0, 1, 2};
    }
    void appendedPagePaintsWhatChanged()
    {
        QFETCH(QByteArray, id);
        QFETCH(QList<int>, repainted);
        m_backend.on("GET", kBroadcastsPath, FakeBackend::json(200, notificationsScreenPage()));
        CustomerNotificationsScreen screen;
        // High enough for a fourth card: a row outside the viewport would get no paint event.
        screen.resize(1100, 1400);
        screen.show();
        BroadcastHistoryModel *history = screen.model()->history();
        QTRY_COMPARE(history->rowCount(), 3);
        // Lets the first painting finish before the probe is installed; otherwise it would cover
        // every card and prove nothing.
        QTest::qWait(60);
        NotificationsPaintedArea probe;
        screen.list()->viewport()->installEventFilter(&probe);
        history->append({boost::json::parse(broadcastJson(id, "SENT").toStdString()).as_object()});
        QTest::qWait(60);
        for (int row : repainted) {
            const QRect card = screen.list()->visualRect(history->index(row));
            // Taking the painted region away from the card leaves nothing only if the whole card
            // was painted. The first check matters because an empty card would pass that test
            // trivially.
            QVERIFY2(!card.isEmpty() && QRegion(card).subtracted(probe.painted).isEmpty(), qPrintable(QStringLiteral("row %1").arg(row)));
        }
    }

    void render_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1400, 1100);
        QTest::newRow("narrow") << QSize(1100, 900);
    }
    void render()
    {
        QFETCH(QSize, size);
        m_backend.on("GET", kBroadcastsPath, FakeBackend::json(200, notificationsScreenPage()));
        QWidget window;
        window.resize(size);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(window.rect());
        auto *screen = new CustomerNotificationsScreen;
        navigator->push(screen);
        window.show();
        QTRY_COMPARE(screen->model()->history()->rowCount(), 3);
        QTest::qWait(60);
        // The data tag goes into the name, giving page-wide and page-narrow, so the two runs do
        // not share a picture.
        QVERIFY(!saveScreenshot(&window, QStringLiteral("notifications/page-%1").arg(QTest::currentDataTag())).isEmpty());

        // The composer for a new notification, with a message typed.
        QTest::mouseClick(screen->findChild<QAbstractButton *>(QStringLiteral("notifications-new")), Qt::LeftButton);
        BroadcastComposer *composer = nullptr;
        QTRY_VERIFY((composer = window.findChild<BroadcastComposer *>()) && composer->isVisible());
        QVERIFY(!composer->model()->isRetry());
        auto *message = composer->findChild<QPlainTextEdit *>(QStringLiteral("composer-message"));
        const QString typed = QStringLiteral("Two zinger burgers, fries and drinks for PKR 1,899 during the match.");
        // Real key events are used, so this also covers the path from the text field to the model.
        QTest::keyClicks(message, typed);
        QCOMPARE(composer->model()->message(), typed);
        // The typed text has 68 characters, so the counter reads 68/2000.
        QCOMPARE(composer->findChild<QLabel *>(QStringLiteral("composer-message-counter"))->text(),
                 QStringLiteral("%1/2000").arg(typed.size()));
        QTest::qWait(60);
        QVERIFY(!saveScreenshot(&window, QStringLiteral("notifications/composer-%1").arg(QTest::currentDataTag())).isEmpty());
        composer->done(AppDialog::Rejected);
    }

private:
    FakeBackend m_backend;
    // Held by pointer so that each test can end one session and start another.
    std::unique_ptr<ServiceSession> m_session;
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// below it.
KORVELIN_TEST(NotificationsScreenTest)
#include "notifications_screen_test.moc"
