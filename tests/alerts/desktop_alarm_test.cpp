/*
 * Drives the desktop alarm from order listing to notification, sound and click, using the
 * fixture's fake notifier, alarm player, backend and clock. Most tests set the orders first and
 * then switch the alarm on through LiveOrderAlarmService, because enabling already runs the first
 * check. They then read the outcome from the fakes and from DesktopLiveOrderAlarmService, which
 * holds the ringing state, the polling state and the ids already announced. Later checks come from
 * refreshNow() or from advancing the clock.
 */
#include "alerts_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "services/desktop_live_order_alarm_service.h"
#include "services/live_order_alarm_service.h"
#include "navigation/app_navigator.h"

#include <QFile>
#include <QTest>

namespace {

using namespace std::chrono_literals;

DesktopLiveOrderAlarmService &desktop()
{
    return DesktopLiveOrderAlarmService::instance();
}

// Keeps the order in which notifications were shown, so comparisons also check that newer orders
// come first.
QStringList titles(const QList<DesktopNotification> &shown)
{
    QStringList out;
    for (const DesktopNotification &n : shown)
        out.append(n.title);
    return out;
}

// A waiting order created `minute` minutes past nine, numbered and priced.
QByteArray waiting(const QString &id, int minute, const QByteArray &status = "PLACED")
{
    // For "o6" and minute 6 this gives order number "6" and the time 09:06:00Z. The padding to two
    // digits keeps the timestamp valid, and the minute has to stay within 0 to 59.
    return orderJson(id, QString::fromLatin1(status),
                     QStringLiteral(R"("orderNumber":"%1","total":1500,"createdAt":"2024-01-01T09:%2:00Z")")
                         .arg(id.mid(1))
                         .arg(minute, 2, 10, QLatin1Char('0'))
                         .toUtf8());
}

} // namespace

class DesktopAlarmTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void stableNotificationIds_data();
    void stableNotificationIds();
    void announcesFourOrdersAndASummaryThenKeepsRinging();
    void riderIsAlertedAboutReadyOrders();
    void notificationTexts_data();
    void notificationTexts();
    void unshownNotificationsAreRetried_data();
    void unshownNotificationsAreRetried();
    void handledOrderStaysQuietForTwelveHours();
    void checkWhileCheckingIsDropped();
    void turningOffStopsAndForgets();
    void soundThatCannotPlayIsRetried();
    void notificationClickOpensLiveOrders();
    void ringtoneIsPackaged();

private:
    std::unique_ptr<AlertsFixture> m_f;
};

void DesktopAlarmTest::init()
{
    m_f = std::make_unique<AlertsFixture>();
    m_f->signIn(QStringLiteral("BRANCH_MANAGER"));
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg"), {}, QStringLiteral("Tikka")));
}

void DesktopAlarmTest::cleanup()
{
    m_f.reset();
}

// The ids are pinned as numbers, so a change to the hash shows up here. The last key has four code
// units: one each for é and €, two for the emoji.
void DesktopAlarmTest::stableNotificationIds_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<quint32>("id");
    QTest::newRow("abc") << QStringLiteral("abc") << quint32(440920331);
    QTest::newRow("order") << QStringLiteral("korvelin-order-42") << quint32(1434934577);
    QTest::newRow("summary") << QStringLiteral("korvelin-order-summary-1704067200000") << quint32(705503713);
    // UTF-16 code units, each XORed in whole (a surrogate pair is two units).
    QTest::newRow("beyond Latin-1") << QStringLiteral("é€😀") << quint32(207495949);
}

void DesktopAlarmTest::stableNotificationIds()
{
    QFETCH(QString, key);
    QFETCH(quint32, id);
    QCOMPARE(DesktopLiveOrderAlarmService::stableNotificationId(key), id);
}

void DesktopAlarmTest::announcesFourOrdersAndASummaryThenKeepsRinging()
{
    // Seven orders, of which "o7" is already accepted and does not count. Of the six left, the
    // newest four get their own notification, and o2 and o1 are summed up as "2 more".
    m_f->setOrders(kBranchA, rows({waiting("o1", 1), waiting("o2", 2), waiting("o3", 3), waiting("o4", 4), waiting("o5", 5), waiting("o6", 6), waiting("o7", 7, "ACCEPTED")}));
    runTaskVoid(LiveOrderAlarmService::instance().setEnabled(true));

    const QList<DesktopNotification> shown = m_f->notifier.shown();
    QCOMPARE(titles(shown), (QStringList{"New order #6", "New order #5", "New order #4", "New order #3", "2 more new orders"}));
    QCOMPARE(shown.first().body, QStringLiteral("Tikka \u00B7 Gulberg - PKR 1,500 - Open Live Orders to review it."));
    QCOMPARE(shown.first().id, DesktopLiveOrderAlarmService::stableNotificationId(QStringLiteral("korvelin-order-o6")));
    QCOMPARE(shown.first().payload, QStringLiteral("/live-orders"));
    QCOMPARE(shown.last().body, QStringLiteral("Open Live Orders to review pending orders."));
    // The summary id contains the current time in milliseconds. It can be computed here afterwards
    // because the fake clock has not moved since the check.
    QCOMPARE(shown.last().id, DesktopLiveOrderAlarmService::stableNotificationId(QStringLiteral("korvelin-order-summary-") + QString::number(m_f->clock.nowDateTime().toMSecsSinceEpoch())));
    // The two orders that appear only in the summary count as announced too; otherwise the next
    // check would announce them again.
    QCOMPARE(desktop().notifiedOrderIds().size(), 6);
    QVERIFY(desktop().isRinging());
    QCOMPARE(m_f->alarm->calls, (QStringList{"create:desktop_live_order_alarm", "loop:1", "volume:1", "play:ringtone/ring1.wav"}));
    QVERIFY(m_f->backend.requests().last().query.contains("bucket=NEW&time=ALL&page=0&size=200"));

    // The next check: nothing new to announce, and the ringtone is not restarted.
    m_f->clock.advance(60s);
    QTRY_COMPARE(m_f->orderRequests(kBranchA), 2);
    // The request is counted before its answer has been handled. The short real wait lets the
    // check finish, so that finding nothing new means something.
    QTest::qWait(20);
    QCOMPARE(m_f->notifier.shown().size(), 5);
    QVERIFY(desktop().isRinging());
    QCOMPARE(m_f->alarm->calls.size(), 4);
}

void DesktopAlarmTest::riderIsAlertedAboutReadyOrders()
{
    m_f->signIn(QStringLiteral("RIDER"));
    // The fake returns both orders whatever bucket is asked for, so the "PLACED" one must be left
    // out after the reply has arrived.
    m_f->setOrders(kBranchA, rows({waiting("o9", 9, "READY"), waiting("o8", 8, "PLACED")}));
    runTaskVoid(LiveOrderAlarmService::instance().setEnabled(true));

    QVERIFY(m_f->backend.requests().last().query.contains("bucket=READY"));
    QCOMPARE(titles(m_f->notifier.shown()), QStringList{"Ready order #9"});
    QCOMPARE(m_f->notifier.shown().first().body,
             QStringLiteral("Tikka \u00B7 Gulberg - PKR 1,500 - Open Live Orders to dispatch it."));
    QCOMPARE(desktop().notifiedOrderIds(), QSet<QString>{"o9"});
}

void DesktopAlarmTest::notificationTexts_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");

    // A missing number drops the "#", and a missing total drops the whole price part with its
    // separator.
    QTest::newRow("no number, no total")
        << orderJson(QStringLiteral("o1"), QStringLiteral("PLACED")) << QStringLiteral("New order")
        << QStringLiteral("Tikka \u00B7 Gulberg - Open Live Orders to review it.");
    // The status is accepted despite lower case and spaces, and the total is found inside "bill"
    // when there is none at the top level.
    QTest::newRow("snake-case keys, bill total grouped")
        << QByteArray(R"({"order_id":" o2 ","status":" placed ","order_number":"A-7","bill":{"total":125000}})")
        << QStringLiteral("New order #A-7")
        << QStringLiteral("Tikka \u00B7 Gulberg - PKR 125,000 - Open Live Orders to review it.");
}

void DesktopAlarmTest::notificationTexts()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, title);
    QFETCH(QString, body);
    m_f->setOrders(kBranchA, rows({order}));
    runTaskVoid(LiveOrderAlarmService::instance().setEnabled(true));
    QCOMPARE(titles(m_f->notifier.shown()), QStringList{title});
    QCOMPARE(m_f->notifier.shown().first().body, body);
}

void DesktopAlarmTest::unshownNotificationsAreRetried_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::newRow("notifications refused") << QStringLiteral("refused");
    QTest::newRow("no notification service") << QStringLiteral("no service");
    QTest::newRow("set-up fails") << QStringLiteral("set-up");
}

void DesktopAlarmTest::unshownNotificationsAreRetried()
{
    QFETCH(QString, trouble);
    if (trouble == u"refused")
        m_f->notifier.setNotificationsEnabled(false);
    else if (trouble == u"no service")
        m_f->notifier.setServiceAvailable(false);
    else
        m_f->notifier.failNextInitializations(3); // enabling, then both notifications of the first check
    m_f->setOrders(kBranchA, rows({waiting("o1", 1), waiting("o2", 2)}));

    runTaskVoid(LiveOrderAlarmService::instance().setEnabled(true));
    QVERIFY(m_f->notifier.shown().isEmpty());
    // Orders whose notification was not shown must stay out of this set, since an id in it is not
    // announced again.
    QVERIFY(desktop().notifiedOrderIds().isEmpty());
    // The sound does not depend on notifications.
    QVERIFY(desktop().isRinging());

    // Only the first two troubles need undoing; the three set-up failures were used up by the
    // first check.
    m_f->notifier.setNotificationsEnabled(std::nullopt);
    m_f->notifier.setServiceAvailable(true);
    runTaskVoid(LiveOrderAlarmService::instance().refreshNow());
    QCOMPARE(titles(m_f->notifier.shown()), (QStringList{"New order #2", "New order #1"}));
    QCOMPARE(desktop().notifiedOrderIds().size(), 2);
}

void DesktopAlarmTest::handledOrderStaysQuietForTwelveHours()
{
    LiveOrderAlarmService &alarm = LiveOrderAlarmService::instance();
    m_f->setOrders(kBranchA, rows({waiting("o1", 1)}));
    runTaskVoid(alarm.setEnabled(true));
    QVERIFY(desktop().isRinging());

    // Accepted on the board: out of the alarm, and the ringing stops.
    runTaskVoid(alarm.stopIfNoKnownAlertOrders(true, QStringLiteral(" o1 ")));
    QVERIFY(!desktop().isRinging());
    QCOMPARE(m_f->alarm->calls.mid(4), (QStringList{"stop", "release"}));
    QVERIFY(!desktop().notifiedOrderIds().contains(QStringLiteral("o1")));

    // Set back to "PLACED": it rings and is announced again.
    runTaskVoid(alarm.clearHandledOrderAlert(QStringLiteral("o1")));
    QVERIFY(desktop().isRinging());
    // The second notification appears because handling the order also removed it from the
    // announced ids.
    QCOMPARE(m_f->notifier.shown().size(), 2);

    // Handled again: quiet until 12 hours have passed (wall time moved, no poll in between).
    runTaskVoid(alarm.stopIfNoKnownAlertOrders(false, QStringLiteral("o1")));
    QVERIFY(!desktop().isRinging());
    const auto handledAt = m_f->clock.now();
    // 12 hours are 43200 s. One second earlier the order is still quiet, and at exactly 43200 s it
    // rings again, so the limit itself no longer belongs to the quiet time.
    m_f->clock.setNow(handledAt + 43199s);
    runTaskVoid(alarm.refreshNow());
    QVERIFY(!desktop().isRinging());
    m_f->clock.setNow(handledAt + 43200s);
    runTaskVoid(alarm.refreshNow());
    QVERIFY(desktop().isRinging());
}

void DesktopAlarmTest::checkWhileCheckingIsDropped()
{
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"content":)" + rows({waiting("o1", 1)}) + "}");
    // The delay keeps the first check in flight while the second is requested.
    slow.delayMs = 300;
    m_f->setOrdersReply(kBranchA, slow);
    runTaskVoid(LiveOrderAlarmService::instance().setEnabled(true));
    QCOMPARE(m_f->orderRequests(kBranchA), 1);

    QCoro::Task<void> first = desktop().refreshNow();
    // Returns without a request of its own. Enabling made one and the first refresh made one, so
    // the total is 2 and not 3.
    runTaskVoid(desktop().refreshNow());
    runTaskVoid(std::move(first));
    QCOMPARE(m_f->orderRequests(kBranchA), 2);
}

void DesktopAlarmTest::turningOffStopsAndForgets()
{
    LiveOrderAlarmService &alarm = LiveOrderAlarmService::instance();
    m_f->setOrders(kBranchA, rows({waiting("o1", 1), waiting("o2", 2)}));
    runTaskVoid(alarm.setEnabled(true));
    // Marks o2 as handled; the ringing goes on because o1 is still waiting.
    runTaskVoid(alarm.stopIfNoKnownAlertOrders(false, QStringLiteral("o2")));
    QVERIFY(desktop().isRinging());
    QVERIFY(desktop().isPolling());

    // Polls every 60 s while on.
    m_f->clock.advance(59s);
    QTest::qWait(20);
    // Enabling and handling o2 each ran a check, which makes 2. The poll adds the third request
    // only when the full 60 s are reached.
    QCOMPARE(m_f->orderRequests(kBranchA), 2);
    m_f->clock.advance(1s);
    QTRY_COMPARE(m_f->orderRequests(kBranchA), 3);

    runTaskVoid(alarm.setEnabled(false));
    QVERIFY(!desktop().isRinging());
    QVERIFY(!desktop().isPolling());
    QVERIFY(desktop().notifiedOrderIds().isEmpty());
    // Off: no checks, also not on request.
    runTaskVoid(alarm.refreshNow());
    m_f->clock.advance(120s);
    // Real time has to pass here, or a request sent by mistake might not have arrived when the
    // count is read.
    QTest::qWait(20);
    QCOMPARE(m_f->orderRequests(kBranchA), 3);

    // On again: every waiting order is announced again, the handled one too.
    m_f->notifier.clearShown();
    // o2 was handled well under 12 hours ago, so its return shows that switching off also forgets
    // the handled orders.
    runTaskVoid(alarm.setEnabled(true));
    QCOMPARE(titles(m_f->notifier.shown()), (QStringList{"New order #2", "New order #1"}));
}

void DesktopAlarmTest::soundThatCannotPlayIsRetried()
{
    m_f->alarm->failPlay = true;
    m_f->setOrders(kBranchA, rows({waiting("o1", 1)}));
    runTaskVoid(LiveOrderAlarmService::instance().setEnabled(true));
    QVERIFY(!desktop().isRinging());
    // The failing sound does not hold back the notification. Because the alarm does not count as
    // ringing, the next check tries to play again.
    QCOMPARE(m_f->notifier.shown().size(), 1);

    m_f->alarm->failPlay = false;
    runTaskVoid(desktop().refreshNow());
    QVERIFY(desktop().isRinging());
    QCOMPARE(m_f->alarm->playing, 1);

    // A failing branch scope stops the ringing.
    m_f->backend.on("GET", kAccessibleBranchesPath, FakeBackend::json(500, "{}"));
    // Within two minutes the cached branch list would still be served and hide the 500. Moving the
    // clock by 121 s makes it too old, so the check sees the failure.
    m_f->clock.setNow(m_f->clock.now() + 121s);
    runTaskVoid(desktop().refreshNow());
    QVERIFY(!desktop().isRinging());
    QCOMPARE(m_f->alarm->playing, 0);
}

void DesktopAlarmTest::notificationClickOpensLiveOrders()
{
    AppNavigator navigator;
    navigator.resize(800, 600);
    navigator.setRouteFactory([](const RouteSettings &settings) {
        auto *page = new QWidget;
        page->setObjectName(settings.name);
        return page;
    });
    navigator.push(new QWidget, RouteSettings{QStringLiteral("/dashboard"), {}});
    rootNavigatorKey().attach(&navigator);
    // Declared after the navigator, so it runs before the navigator is destroyed, also when a
    // failed check returns early. Otherwise the global key would keep pointing at a dead object.
    const auto detach = qScopeGuard([] { rootNavigatorKey().attach(nullptr); });

    m_f->setOrders(kBranchA, rows({waiting("o1", 1)}));
    runTaskVoid(LiveOrderAlarmService::instance().setEnabled(true));
    m_f->notifier.click(QStringLiteral("/live-orders"));
    // The route is opened some time after the click, so the test polls; the two routes are the
    // dashboard and the live orders page.
    QTRY_COMPARE(navigator.routes().size(), 2);
    QCOMPARE(navigator.currentRoute()->settings().name, QStringLiteral("/live-orders"));

    // Signed out, a click opens nothing.
    m_f->signOut();
    m_f->notifier.click(QStringLiteral("/live-orders"));
    // Gives a wrongly opened page time to appear before the count is compared.
    QTest::qWait(50);
    QCOMPARE(navigator.routes().size(), 2);
}

void DesktopAlarmTest::ringtoneIsPackaged()
{
    // The ":/" path reads from the resources built into the program, so this fails if the ringtone
    // was left out of them.
    QFile ringtone(QStringLiteral(":/") + DesktopLiveOrderAlarmService::ringtoneAsset);
    QVERIFY(ringtone.open(QIODevice::ReadOnly));
    const QByteArray head = ringtone.read(44);
    // A WAV file starts with "RIFF", four bytes of size, then "WAVE" and "fmt ", hence the jump to
    // offset 8. The size check afterwards rules out a file with hardly more than a header.
    QVERIFY(head.startsWith("RIFF") && head.mid(8, 8) == "WAVEfmt ");
    QVERIFY(ringtone.size() > 10000);
}

KORVELIN_TEST(DesktopAlarmTest)
#include "desktop_alarm_test.moc"
