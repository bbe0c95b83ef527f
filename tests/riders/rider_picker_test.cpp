#include "frame/frame_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "widgets/eligible_rider_picker.h"
#include "api/admin_api_service.h"
#include "widgets/app_loading_buttons.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace {

// Fails as often as told, then lists a selectable and a refused rider.
struct ScriptedLoader {
    int failures = 0;
    int calls = 0;
};

QCoro::Task<QList<EligibleRiderChoice>> loadRiders(std::shared_ptr<ScriptedLoader> script)
{
    ++script->calls;
    if (script->failures-- > 0)
        throw AdminApiException(QStringLiteral("Failed to load eligible riders."), 500);
    QList<EligibleRiderChoice> riders;
    bj::object first;
    first["id"] = "r2";
    first["fullName"] = "Bilal";
    first["phone"] = "0300 1234567";
    riders.append(EligibleRiderChoice::fromMap(first));
    bj::object second;
    second["riderId"] = "r3";
    second["eligible"] = false;
    second["reason"] = "On another delivery";
    riders.append(EligibleRiderChoice::fromMap(second));
    co_return riders;
}

template<class T>
T *findIn(QWidget *root, const char *name)
{
    return root->window()->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

class RiderPickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void picksOnlySelectableRiders();
    void showsLoadFailureInsideAndRetries();
    void dismissedGivesNothing();
};

void RiderPickerTest::picksOnlySelectableRiders()
{
    FrameFixture f;
    auto *page = new QWidget(f.navigator);
    auto script = std::make_shared<ScriptedLoader>();
    auto picking = showEligibleRiderPicker(
        page, [script] { return loadRiders(script); }, QStringLiteral("#17"), false);

    QListWidget *list = nullptr;
    QTRY_VERIFY((list = findIn<QListWidget>(page, "eligible-rider-picker-list")) && list->count() == 2);
    QVERIFY(!findIn<QWidget>(page, "eligible-rider-picker-dispatch"));
    QCOMPARE(findIn<QLabel>(page, "eligible-rider-picker-title")->text(), QStringLiteral("#17"));
    QVERIFY(!(list->item(1)->flags() & Qt::ItemIsEnabled));
    auto *assign = findIn<AppElevatedButton>(page, "eligible-rider-picker-assign");
    QVERIFY(!assign->isEnabled());
    list->setCurrentRow(0);
    QVERIFY(assign->isEnabled());
    assign->click();

    const std::optional<RiderPickerResult> result = runTask(std::move(picking));
    QVERIFY(result);
    QCOMPARE(result->riderId, std::optional<QString>(QStringLiteral("r2")));
    QCOMPARE(script->calls, 1);
}

void RiderPickerTest::showsLoadFailureInsideAndRetries()
{
    FrameFixture f;
    auto *page = new QWidget(f.navigator);
    auto script = std::make_shared<ScriptedLoader>();
    script->failures = 1;
    auto picking = showEligibleRiderPicker(
        page, [script] { return loadRiders(script); }, QString(), true,
        QStringLiteral("Assign one rider to all pickups in this marketplace order."));

    QLabel *status = nullptr;
    QTRY_VERIFY((status = findIn<QLabel>(page, "eligible-rider-picker-status"))
                && status->text() == QStringLiteral("[500] Failed to load eligible riders."));
    auto *retry = findIn<AppTextButton>(page, "eligible-rider-picker-retry");
    QVERIFY(retry->isVisible());
    retry->click();
    QTRY_COMPARE(findIn<QListWidget>(page, "eligible-rider-picker-list")->count(), 2);
    QCOMPARE(script->calls, 2);

    findIn<AppOutlinedButton>(page, "eligible-rider-picker-dispatch")->click();
    const std::optional<RiderPickerResult> result = runTask(std::move(picking));
    QVERIFY(result);
    QVERIFY(!result->riderId);
}

void RiderPickerTest::dismissedGivesNothing()
{
    FrameFixture f;
    auto *page = new QWidget(f.navigator);
    auto script = std::make_shared<ScriptedLoader>();
    auto picking = showEligibleRiderPicker(
        page, [script] { return loadRiders(script); }, QStringLiteral("#17"), true);
    AppTextButton *cancel = nullptr;
    QTRY_VERIFY((cancel = findIn<AppTextButton>(page, "eligible-rider-picker-cancel")));
    cancel->click();
    QVERIFY(!runTask(std::move(picking)));
}

KORVELIN_TEST(RiderPickerTest)
#include "rider_picker_test.moc"
