/*
 * Tests the dialog that lets someone choose a rider for an order, from the parsing of one JSON row
 * to the answer the dialog gives back. The dialog tests put a page in a framed window, fill a
 * shared script with rows and start the picker with a loader that reads that script. They then
 * find widgets by object name, act on them and take the result from the finished task. An empty
 * result means cancelled or dismissed, while a result without a rider id means dispatch without a
 * rider. The script is shared because a test may change it between two loads of the same dialog.
 */
#include "frame/frame_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "navigation/app_dialog.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/eligible_rider_picker.h"
#include "widgets/status_pill.h"

#include <QCoroFuture>
#include <QAbstractButton>
#include <QLabel>
#include <QPromise>
#include <QLineEdit>
#include <QTest>

namespace {

// Answers with the given rows, after failing as often as told; an open `gate` keeps the
// answer back until it finishes.
struct PickerDialogScript {
    // JSON objects as text, parsed again on each load, in the order in which the picker receives
    // them.
    QList<QByteArray> rows;
    // Counts down by one per load: with 1 the first load throws, the second finds 0 and answers.
    int failures = 0;
    // Lets a test see that a load has begun, and that no further one was made.
    int calls = 0;
    // Null means answer at once. Its state is read when a load starts, so it must be set before
    // the action that starts the load.
    std::shared_ptr<QPromise<void>> gate;
};

// The script comes in by value, so the coroutine keeps its own share of it while it is suspended.
QCoro::Task<QList<EligibleRiderChoice>> pickerLoad(std::shared_ptr<PickerDialogScript> script)
{
    // Counted before the gate, so a test can wait for the call to arrive while its answer is still
    // held back.
    ++script->calls;
    // The local copy keeps the promise alive across the wait, even if the script is given another
    // gate meanwhile.
    if (const std::shared_ptr<QPromise<void>> gate = script->gate) {
        QFuture<void> opened = gate->future();
        co_await opened;
    }
    // Checked after the gate, so a held load can still fail once it is let go.
    if (script->failures-- > 0)
        throw AdminApiException(QStringLiteral("Failed to load eligible riders."), 500);
    QList<EligibleRiderChoice> riders;
    for (const QByteArray &row : std::as_const(script->rows))
        riders.append(EligibleRiderChoice::fromMap(parseJson(row)->as_object()));
    co_return riders;
}

template<class T>
T *pickerFind(QWidget *root, const QString &name)
{
    // Starts at the top-level window, because the dialog is not a child of the page. Gives null
    // when nothing matches, so callers wait with QTRY_VERIFY or check before they use the pointer.
    return root->window()->findChild<T *>(name);
}

// The text of the shown label of that name; replaced content may linger hidden until deleted.
QString pickerText(QWidget *root, const char *name)
{
    for (QLabel *label : root->window()->findChildren<QLabel *>(QString::fromLatin1(name))) {
        // Visibility is measured relative to the window, so a label counts as shown unless it or a
        // parent below the window is hidden.
        if (label->isVisibleTo(root->window()))
            return label->text();
    }
    // No visible label gives an empty string, so comparing with QString() is how the tests assert
    // that a count or message is absent.
    return {};
}

// Carries no eligible key at all, yet is expected to be selectable with its AVAILABLE status.
const QByteArray pickerBilal = R"({"riderId":"r1","fullName":"Bilal Khan","phone":"03001234567","username":"bilal.k","availabilityStatus":"AVAILABLE"})";
// Uses the other key spellings, id, name and status, and gives eligibility as text instead of a
// boolean.
const QByteArray pickerSara = R"({"id":"r2","name":"Sara Ali","phone":"03211112222","status":"on_delivery","eligible":"yes"})";
// Eligibility as the number 0; the name is also what the search test types to reach a group with
// no eligible rider.
const QByteArray pickerOff = R"({"id":"r3","fullName":"Usman","eligible":0,"ineligibleReason":"Off shift","riderStatus":"IDLE"})";
// Marked eligible but without an id, so there is nothing to return for it and it is counted as
// unavailable.
const QByteArray pickerNoId = R"({"fullName":"No Id","eligible":true})";

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data, runs the data slot first and then
// repeats the test for each row. Renaming one of a pair means renaming both.
class RiderPickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromMap_data();
    void fromMap();
    void groupsAndMessages_data();
    void groupsAndMessages();
    void searchNarrowsAndFirstTapWins();
    void failureRetriesAndDispatchWorksWhileLoading();
    void dismissedGivesNothing();
    void everyPartOfACardChooses_data();
    void everyPartOfACardChooses();
    void narrowCardsPutTheStatusBelow_data();
    void narrowCardsPutTheStatusBelow();
};

void RiderPickerTest::fromMap_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    // Unsigned, because an opaque colour such as 0xFF16A34A does not fit in a signed int.
    QTest::addColumn<uint>("color");
    QTest::addColumn<bool>("selectable");
    QTest::newRow("available") << pickerBilal << QStringLiteral("Bilal Khan")
                               << QStringLiteral("Available") << 0xFF16A34Au << true;
    QTest::newRow("lower-case status, eligible yes") << pickerSara << QStringLiteral("Sara Ali")
                                                     << QStringLiteral("On Delivery") << 0xFFF59E0Bu << true;
    // A status without an entry of its own still gets a readable label, IDLE becoming "Idle", and
    // the same grey as Offline.
    QTest::newRow("eligible 0, status outside the table") << pickerOff << QStringLiteral("Usman")
                                                          << QStringLiteral("Idle") << 0xFF9CA3AFu << false;
    // Label and colour follow the status while selectability follows the eligible flag: this rider
    // reads Available in green and still cannot be chosen.
    QTest::newRow("eligible false beats AVAILABLE")
        << QByteArray(R"({"id":"r4","fullName":"A","eligible":"no","status":"AVAILABLE"})") << QStringLiteral("A")
        << QStringLiteral("Available")
        << 0xFF16A34Au << false;
    // An id of spaces counts as no id, which outweighs eligible being true. With no name in the
    // row, the phone number takes its place.
    QTest::newRow("blank id") << QByteArray(R"({"id":"  ","phone":"0300","eligible":true,"status":"on_break"})")
                              << QStringLiteral("0300")
                              << QStringLiteral("On Break") << 0xFF4B5563u << false;
    // An empty object must still give something to show: the name falls back to "Rider" and the
    // status to Offline.
    QTest::newRow("nothing usable") << QByteArray("{}") << QStringLiteral("Rider")
                                    << QStringLiteral("Offline") << 0xFF9CA3AFu << false;
}

void RiderPickerTest::fromMap()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(uint, color);
    QFETCH(bool, selectable);
    // The fields are compared one by one, so a failure names the part that went wrong.
    const EligibleRiderChoice choice = EligibleRiderChoice::fromMap(parseJson(row)->as_object());
    QCOMPARE(choice.fullName, name);
    QCOMPARE(choice.statusLabel, label);
    QCOMPARE(choice.statusColor, QRgb(color));
    QCOMPARE(choice.selectable(), selectable);
}

void RiderPickerTest::groupsAndMessages_data()
{
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<QString>("eligibleCount");
    QTest::addColumn<QString>("unavailableCount");
    QTest::addColumn<QString>("message");
    // Bilal and Sara make up the 2 eligible; Usman and the row without an id make up the 2
    // unavailable. The empty message means that no notice is shown.
    QTest::newRow("both groups") << QList<QByteArray>{pickerOff, pickerBilal, pickerNoId, pickerSara} << QStringLiteral("2")
                                 << QStringLiteral("2")
                                 << QString();
    QTest::newRow("none eligible") << QList<QByteArray>{pickerOff} << QString() << QStringLiteral("1")
                                   << QStringLiteral("No eligible riders right now");
    // With no rows there are no group counts, and the notice differs from the one for riders who
    // are all unavailable.
    QTest::newRow("empty answer") << QList<QByteArray>{} << QString() << QString() << QStringLiteral("No riders found");
}

void RiderPickerTest::groupsAndMessages()
{
    QFETCH(QList<QByteArray>, rows);
    QFETCH(QString, eligibleCount);
    QFETCH(QString, unavailableCount);
    QFETCH(QString, message);
    FrameFixture f;
    auto *page = new QWidget(f.navigator);
    auto script = std::make_shared<PickerDialogScript>();
    script->rows = rows;
    auto picking = showEligibleRiderPicker(
        page, [script] { return pickerLoad(script); }, QStringLiteral("#17"));
    // The field exists before the riders arrive and is enabled after a successful load, so waiting
    // for both keeps the checks below from running too early.
    QTRY_VERIFY(pickerFind<QLineEdit>(page, QStringLiteral("rider-picker-search"))
                && pickerFind<QLineEdit>(page, QStringLiteral("rider-picker-search"))->isEnabled());
    QCOMPARE(pickerText(page, "eligible-rider-picker-title"), QStringLiteral("Assign a rider"));
    QCOMPARE(pickerText(page, "eligible-rider-picker-subtitle"), QStringLiteral("Choose a rider for order #17."));
    QTRY_COMPARE(pickerText(page, "rider-picker-eligible-count"), eligibleCount);
    QTRY_COMPARE(pickerText(page, "rider-picker-unavailable-count"), unavailableCount);
    QTRY_COMPARE(pickerText(page, "rider-picker-message-title"), message);
    // This call leaves out the argument that other tests pass as true, and without it there must
    // be no dispatch button.
    QVERIFY(!pickerFind<QWidget>(page, QStringLiteral("eligible-rider-picker-dispatch")));
    pickerFind<AppTextButton>(page, QStringLiteral("eligible-rider-picker-cancel"))->click();
    // Cancel finishes the task with an empty optional, not with a result that lacks a rider id.
    QVERIFY(!runTask(std::move(picking)));
}

void RiderPickerTest::searchNarrowsAndFirstTapWins()
{
    FrameFixture f;
    auto *page = new QWidget(f.navigator);
    auto script = std::make_shared<PickerDialogScript>();
    script->rows = {pickerBilal, pickerSara, pickerOff};
    // An empty order label selects the general subtitle checked below, in place of one naming the
    // order.
    auto picking = showEligibleRiderPicker(
        page, [script] { return pickerLoad(script); }, QString(), true);
    QLineEdit *search = nullptr;
    // The assignment is inside the condition so that each retry looks again; the null check before
    // isEnabled() covers the tries before the field exists.
    QTRY_VERIFY((search = pickerFind<QLineEdit>(page, QStringLiteral("rider-picker-search"))) && search->isEnabled());
    QCOMPARE(pickerText(page, "eligible-rider-picker-subtitle"),
             QStringLiteral("Choose an eligible rider for this delivery."));

    // Only an unavailable rider matches: its group shows, without the "no eligible" message.
    QTest::keyClicks(search, QStringLiteral("usman"));
    QTRY_COMPARE(pickerText(page, "rider-picker-unavailable-count"), QStringLiteral("1"));
    QCOMPARE(pickerText(page, "rider-picker-eligible-count"), QString());
    QCOMPARE(pickerText(page, "rider-picker-message-title"), QString());
    // Replaces the whole text, where keyClicks would have added to "usman".
    search->setText(QStringLiteral("zzzz"));
    QTRY_COMPARE(pickerText(page, "rider-picker-message-title"), QStringLiteral("No matching riders"));
    // A user name found by its exact text.
    search->setText(QStringLiteral("bilal.k"));
    QTRY_COMPARE(pickerText(page, "rider-picker-eligible-count"), QStringLiteral("1"));

    QWidget *card = nullptr;
    QTRY_VERIFY((card = pickerFind<QWidget>(page, QStringLiteral("rider-choice-r1"))) && card->isVisible());
    // Two clicks before the result is taken: the second must neither change nor break the answer
    // the first one gave.
    QTest::mouseClick(card, Qt::LeftButton);
    QTest::mouseClick(card, Qt::LeftButton);
    const std::optional<RiderPickerResult> result = runTask(std::move(picking));
    QVERIFY(result);
    QCOMPARE(result->riderId, std::optional<QString>(QStringLiteral("r1")));
    // Three searches and a choice later there has been a single load, so filtering works on the
    // rows already held.
    QCOMPARE(script->calls, 1);
}

void RiderPickerTest::failureRetriesAndDispatchWorksWhileLoading()
{
    FrameFixture f;
    auto *page = new QWidget(f.navigator);
    auto script = std::make_shared<PickerDialogScript>();
    script->rows = {pickerBilal};
    script->failures = 1;
    auto picking = showEligibleRiderPicker(
        page, [script] { return pickerLoad(script); }, QString(), true,
        QStringLiteral("Assign one rider to all pickups in this marketplace order."));
    // Compared without waiting: the caller's own subtitle must stand in the dialog as soon as the
    // call returns, before the load has ended.
    QCOMPARE(pickerText(page, "eligible-rider-picker-subtitle"),
             QStringLiteral("Assign one rider to all pickups in this marketplace order."));
    QTRY_VERIFY(pickerFind<DeliveryLoadError>(page, QStringLiteral("delivery-load-error")));
    // After a failed load there is nothing to search, so the field stays disabled.
    QVERIFY(!pickerFind<QLineEdit>(page, QStringLiteral("rider-picker-search"))->isEnabled());

    // Installed before the retry is clicked, since the loader looks at the gate when it is called.
    // The second load then stays pending for the rest of the test.
    script->gate = std::make_shared<QPromise<void>>();
    script->gate->start();
    auto *retry = pickerFind<DeliveryLoadError>(page, QStringLiteral("delivery-load-error"))
                      ->findChild<QAbstractButton *>();
    QVERIFY(retry);
    retry->click();
    // The second call has arrived and is waiting at the gate, so the dialog is now in its loading
    // state.
    QTRY_COMPARE(script->calls, 2);
    // Placeholders shimmer and cannot be chosen while the riders load.
    QWidget *placeholder = nullptr;
    QTRY_VERIFY((placeholder = pickerFind<QWidget>(page, QStringLiteral("rider-choice-loading-eligible"))));
    QTest::mouseClick(placeholder, Qt::LeftButton);
    // Pressed while the load is still held. The result without a rider id shows both that dispatch
    // needs no riders and that the click on the placeholder chose nobody.
    pickerFind<AppOutlinedButton>(page, QStringLiteral("eligible-rider-picker-dispatch"))->click();
    const std::optional<RiderPickerResult> result = runTask(std::move(picking));
    QVERIFY(result);
    QVERIFY(!result->riderId);
    // Opened after the result is in. Opening it sooner could let the riders load, and the dispatch
    // would no longer have happened during loading.
    script->gate->finish();
}

void RiderPickerTest::dismissedGivesNothing()
{
    FrameFixture f;
    auto *page = new QWidget(f.navigator);
    auto script = std::make_shared<PickerDialogScript>();
    script->rows = {pickerBilal};
    auto picking = showEligibleRiderPicker(
        page, [script] { return pickerLoad(script); }, QStringLiteral("#17"), true);
    QWidget *close = nullptr;
    QTRY_VERIFY((close = pickerFind<QWidget>(page, QStringLiteral("rider-picker-close"))));
    // The key goes to the dialog itself, so the test does not depend on which widget has the
    // focus. Dispatch is on offer here, yet Escape must not be taken for it.
    QTest::keyClick(close->window()->findChild<AppDialog *>(QStringLiteral("eligible-rider-picker")), Qt::Key_Escape);
    QVERIFY(!runTask(std::move(picking)));
}

void RiderPickerTest::everyPartOfACardChooses_data()
{
    QTest::addColumn<QString>("part");
    QTest::newRow("name") << QStringLiteral("rider-choice-name");
    QTest::newRow("phone") << QStringLiteral("rider-choice-phone");
    QTest::newRow("user name") << QStringLiteral("rider-choice-username");
    QTest::newRow("badge") << QStringLiteral("rider-choice-badge");
    QTest::newRow("status") << QStringLiteral("rider-choice-status");
    QTest::newRow("arrow") << QStringLiteral("rider-choice-arrow");
}

// A click lands on whatever part of the card is under the pointer; each one chooses the rider.
void RiderPickerTest::everyPartOfACardChooses()
{
    QFETCH(QString, part);
    FrameFixture f;
    auto *page = new QWidget(f.navigator);
    auto script = std::make_shared<PickerDialogScript>();
    script->rows = {pickerBilal, pickerOff};
    auto picking = showEligibleRiderPicker(
        page, [script] { return pickerLoad(script); }, QStringLiteral("#17"));
    QWidget *card = nullptr;
    // A placeholder may be visible too, so the wait also asks that the card has left its loading
    // state before its parts are looked up.
    QTRY_VERIFY((card = pickerFind<QWidget>(page, QStringLiteral("rider-choice-r1"))) && card->isVisible()
                && !DeliverySkeleton::isLoading(card));
    QWidget *target = card->findChild<QWidget *>(part);
    QVERIFY2(target && target->isVisible(), qPrintable(part));
    // The click is sent to the child, not to the card, with the position in the child's own
    // coordinates. A part that swallowed it would leave the picker without an answer.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    const std::optional<RiderPickerResult> result = runTask(std::move(picking), 3000);
    QVERIFY(result);
    QCOMPARE(result->riderId, std::optional<QString>(QStringLiteral("r1")));
}

void RiderPickerTest::narrowCardsPutTheStatusBelow_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("below");
    QTest::newRow("wide dialog") << 1100 << false;
    QTest::newRow("narrow window") << 440 << true;
}

void RiderPickerTest::narrowCardsPutTheStatusBelow()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, below);
    FrameFixture f(QSize(windowWidth, 760));
    auto *page = new QWidget(f.navigator);
    auto script = std::make_shared<PickerDialogScript>();
    script->rows = {pickerBilal, pickerSara, pickerOff, pickerNoId};
    auto picking = showEligibleRiderPicker(
        page, [script] { return pickerLoad(script); }, QStringLiteral("#17"), true);
    QWidget *card = nullptr;
    QTRY_VERIFY((card = pickerFind<QWidget>(page, QStringLiteral("rider-choice-r1"))) && card->isVisible());
    auto *pill = card->findChild<StatusPill *>(QStringLiteral("rider-choice-status"));
    // The pill's left edge is taken in card coordinates and its half of the card decides: on a
    // card 400 wide, x = 16 would count as below and x = 300 as beside. Retried, because the
    // layout may settle late.
    QTRY_COMPARE(pill->mapTo(card, QPoint()).x() < card->width() / 2, below);
    // Lets pending layout and paint events run, so the picture shows the final state.
    QCoreApplication::processEvents();
    // One name per data row, so the second picture does not overwrite the first.
    saveScreenshot(f.window.get(), below ? QStringLiteral("riders/picker-narrow") : QStringLiteral("riders/picker-wide"));
    pickerFind<AppTextButton>(page, QStringLiteral("eligible-rider-picker-cancel"))->click();
    QVERIFY(!runTask(std::move(picking)));
}

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file and
// not in a header.
KORVELIN_TEST(RiderPickerTest)
#include "rider_picker_test.moc"
