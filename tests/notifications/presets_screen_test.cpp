/*
 * Drives the notification presets page through real widgets against a fake HTTP backend: cards,
 * editor, save request, delivery history, and on its own the send dialog. Routes and the signed-in
 * session are rebuilt before each test, so a test registers its replies first and creates widgets
 * afterwards. Data then flows from those replies into the cards and dialogs, and back out as a
 * recorded PUT whose body is checked. The base URL and the time picker override are static state
 * that the cleanup slots have to undo.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "notifications_fixture.h"

#include "navigation/app_navigator.h"
#include "platform/app_lifecycle.h"
#include "screens/notification_presets/preset_dialogs.h"
#include "screens/notification_presets_screen.h"
#include "theme/app_motion.h"
#include "widgets/marketing/notification_delivery_controls.h"
#include "widgets/schedule_time_picker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace notifications_test;

namespace {

// Each preset stands for a different card state: p1 runs weekly and was sent, p2 is paused with a
// reason, and p3 has neither schedule nor delivery mode and a queued last delivery. The send
// button checks rely on p3 being the queued one.
const QByteArray kPresetsList = R"({"presets":[
  {"id":"p1","name":"Friday lunch","title":"Jummah lunch is ready","text":"Chicken karahi and fresh naan, delivered hot before 2 PM.",
   "deliveryMode":"BOTH","schedule":{"frequency":"WEEKLY","time":"11:30","daysOfWeek":["FRIDAY"],"enabled":true},
   "nextRunAt":"2026-12-18T06:30:00Z","lastDelivery":{"id":"d1","status":"SENT"}},
  {"id":"p2","name":"Evening chai","title":"Chai time","text":"Doodh patti and samosas, 20% off from 5 to 7 PM.",
   "deliveryMode":"PUSH_ONLY","schedule":{"frequency":"DAILY","time":"16:45","daysOfWeek":[],"timezone":"Asia/Karachi","enabled":false},
   "schedulePauseReason":"Paused after three sends failed in a row. Check the push settings, then resume."},
  {"id":"p3","name":"New branch","title":"We are open in DHA","text":"Visit us for 10% off this week.","lastDelivery":{"id":"d9","status":"QUEUED"}}],
  "maxPresets":10})";

// Replaces the picker dialog with an immediate answer. 9:05 has a one-digit hour, so it shows
// whether padding is right in both forms: "9:05 AM" on the button and "09:05" in the request.
QCoro::Task<std::optional<QTime>> presetsPickedTime(QWidget *, QString, QTime, ScheduleTimeEntryMode)
{
    co_return QTime(9, 5);
}

} // namespace

class PresetsScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppMotion::setAnimationsEnabled(false);
        // The address is read on the next line, so the server is started first. If this check
        // fails, Qt Test runs none of the test functions.
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    void init()
    {
        // The backend outlives the single test, so old routes and recorded requests would
        // otherwise leak into the next one and spoil its counts.
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<ServiceSession>();
        m_session->signIn();
        AppLifecycle::instance().resetForTesting();
    }
    void cleanup()
    {
        // Qt Test calls this after a failed test too. A failed check returns early from the test
        // body, so resetting the picker at the end of the test would not be reliable.
        setScheduleTimePickerOverride({});
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void pageEditorAndHistory()
    {
        m_backend.on("GET", kPresetsPath, FakeBackend::json(200, kPresetsList));
        // This copy differs from the list on purpose: the list says DAILY without days, this one
        // SELECTED_DAYS with Monday and Friday. A checked Friday button therefore proves that the
        // editor was filled from this reply.
        m_backend.on("GET", kPresetsPath + "/p2",
                     FakeBackend::json(200, R"({"id":"p2","name":"Evening chai","title":"Chai time","text":"Doodh patti.","deliveryMode":"PUSH_ONLY",
                                               "schedule":{"frequency":"SELECTED_DAYS","time":"16:45","daysOfWeek":["MONDAY","FRIDAY"],"enabled":false}})"));
        m_backend.on("GET", kPresetsPath + "/p1/deliveries?limit=20",
                     FakeBackend::json(200, R"([{"id":"d1","status":"SENT","createdAt":"2026-12-11T06:30:00Z","title":"Jummah lunch is ready",
                       "result":{"deliveryMode":"BOTH","pushStatus":"SENT","audienceCount":1843,"inboxRecipientCount":1843,"failure":4}},
                       {"id":"d0","status":"FAILED","createdAt":"2026-12-04T06:30:00Z","title":"Jummah lunch is ready","error":"Push provider unavailable."}])"));
        QWidget window;
        window.resize(1300, 1000);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(window.rect());
        auto *screen = new NotificationPresetsScreen;
        navigator->push(screen);
        window.show();
        // The list arrives asynchronously, so the cards can't be looked up before this wait
        // succeeds.
        QTRY_VERIFY(screen->card(QStringLiteral("p3")));
        // A queued last send blocks "Send now" on its card only.
        QVERIFY(!screen->card(QStringLiteral("p3"))->findChild<QAbstractButton *>(QStringLiteral("preset-send"))->isEnabled());
        QVERIFY(screen->card(QStringLiteral("p1"))->findChild<QAbstractButton *>(QStringLiteral("preset-send"))->isEnabled());
        QVERIFY(screen->findChild<QAbstractButton *>(QStringLiteral("presets-create"))->isEnabled());
        QTest::qWait(60);
        QVERIFY(!saveScreenshot(&window, QStringLiteral("presets/page")).isEmpty());

        // The editor on the server's copy: selected days, a picked time, weekly keeps the first day.
        setScheduleTimePickerOverride(presetsPickedTime);
        QTest::mouseClick(screen->card(QStringLiteral("p2"))->findChild<QAbstractButton *>(QStringLiteral("preset-edit")),
                          Qt::LeftButton);
        PresetEditorDialog *editor = nullptr;
        // The macro evaluates its expression again on every try, so the pointer is assigned inside
        // it. It stays null until the dialog exists, and the && keeps isVisible() from being
        // called on null.
        QTRY_VERIFY((editor = window.findChild<PresetEditorDialog *>()) && editor->isVisible());
        QVERIFY(editor->findChild<QAbstractButton *>(QStringLiteral("preset-day-friday"))->isChecked());
        QTest::mouseClick(editor->findChild<QAbstractButton *>(QStringLiteral("preset-time")), Qt::LeftButton);
        QTRY_COMPARE(editor->model()->time(), QTime(9, 5));
        QCOMPARE(editor->findChild<QAbstractButton *>(QStringLiteral("preset-time"))->text(), QStringLiteral("Time: 9:05 AM"));
        QTest::qWait(60);
        QVERIFY(!saveScreenshot(&window, QStringLiteral("presets/editor")).isEmpty());
        auto *frequency = editor->findChild<QComboBox *>(QStringLiteral("preset-frequency"));
        // Setting the index from code doesn't emit activated(), which Qt reserves for a choice by
        // the user, so the next line emits it by hand. Index 1 is the weekly entry, as the saved
        // body shows.
        frequency->setCurrentIndex(1);
        Q_EMIT frequency->activated(1);
        QCOMPARE(editor->model()->days(), QStringList{QStringLiteral("MONDAY")});
        QVERIFY(!editor->findChild<QAbstractButton *>(QStringLiteral("preset-day-friday"))->isChecked());
        m_backend.on("PUT", kPresetsPath + "/p2", FakeBackend::json(200, "{}"));
        // Empties the log so that the first recorded request after this point is the PUT, which is
        // what constFirst() below reads.
        m_backend.clearRequests();
        editor->model()->setName(QStringLiteral("Evening chai 2"));
        Running<bool> saving(editor->model()->save());
        QTRY_VERIFY(m_backend.count("PUT", QByteArray(kPresetsPath + "/p2")) == 1);
        const bj::object body = objectOf(m_backend.requests().constFirst().body);
        // Compared as text, so key order counts as well. The time comes from the picker, the
        // single day from the switch to weekly, and enabled=false from the server's copy.
        QCOMPARE(writeJson(body.at("schedule")),
                 QByteArray(R"({"frequency":"WEEKLY","time":"09:05","daysOfWeek":["MONDAY"],"enabled":false})"));
        editor->done(AppDialog::Rejected);

        // The delivery history from the card's menu.
        auto *more = screen->card(QStringLiteral("p1"))->findChild<QToolButton *>(QStringLiteral("preset-more"));
        QAction *history = more->menu()->findChild<QAction *>(QStringLiteral("preset-history"));
        QVERIFY(history);
        QTRY_VERIFY(!screen->model()->isBusy(QStringLiteral("p2")));
        // Looked up again after the wait: if the finished save rebuilt the cards, the action found
        // earlier would be a dangling pointer.
        history = screen->card(QStringLiteral("p1"))->findChild<QToolButton *>(QStringLiteral("preset-more"))->menu()->findChild<QAction *>(QStringLiteral("preset-history"));
        history->trigger();
        DeliveryHistoryDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<DeliveryHistoryDialog *>()) && dialog->isVisible());
        // A visible dialog doesn't mean its data has arrived, so the two deliveries get a wait of
        // their own.
        QTRY_COMPARE(dialog->model()->deliveries().size(), 2);
        QVERIFY(dialog->isBarrierDismissible());
        QTest::qWait(60);
        QVERIFY(!saveScreenshot(&window, QStringLiteral("presets/history")).isEmpty());
        dialog->done(AppDialog::Rejected);
    }

    // Needs no routes, as the dialog takes its preset and starting mode as arguments. The chips
    // must act as a single choice: checking BOTH has to uncheck INBOX_ONLY.
    void sendDialogStartsOnTheGivenMode()
    {
        PresetSendDialog dialog(objectOf(R"({"title":"Chai time"})"), QStringLiteral("INBOX_ONLY"));
        QVERIFY(dialog.controls()->chip(QStringLiteral("INBOX_ONLY"))->isChecked());
        QTest::mouseClick(dialog.controls()->chip(QStringLiteral("BOTH")), Qt::LeftButton);
        QCOMPARE(dialog.controls()->mode(), QStringLiteral("BOTH"));
        QVERIFY(dialog.controls()->chip(QStringLiteral("BOTH"))->isChecked());
        QVERIFY(!dialog.controls()->chip(QStringLiteral("INBOX_ONLY"))->isChecked());
    }

private:
    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

// The .moc include has to come after the class, because the meta-object code for a Q_OBJECT class
// in a .cpp file needs the full definition.
KORVELIN_TEST(PresetsScreenTest)
#include "presets_screen_test.moc"
