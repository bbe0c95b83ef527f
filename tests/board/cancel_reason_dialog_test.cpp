#include "support/coro_test.h"
#include "support/test_registry.h"

#include "platform/preferences_store.h"
#include "screens/live_orders/cancel_reason_dialog.h"
#include "services/admin_appearance_service.h"
#include "theme/app_motion.h"
#include "navigation/app_navigator.h"
#include "widgets/app_loading_buttons.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// A window with one page on a navigator, animations off.
struct DialogHost {
    DialogHost()
    {
        AppMotion::setAnimationsEnabled(false);
        PreferencesStore::setInstance(&store);
        AdminAppearanceService::setInstance(&appearance);
        window.resize(1100, 700);
        navigator = new AppNavigator(&window);
        navigator->setGeometry(QRect(0, 0, 1100, 700));
        navigator->push(new QWidget);
        window.show();
    }
    ~DialogHost()
    {
        AdminAppearanceService::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        AppMotion::setAnimationsEnabled(true);
    }

    CancelReasonDialog *dialog() const { return window.findChild<CancelReasonDialog *>("cancel-reason-dialog"); }
    template<class T>
    T *part(const char *name) const
    {
        return dialog() ? dialog()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    MemoryPreferencesStore store;
    AdminAppearanceService appearance{&store};
    QWidget window;
    AppNavigator *navigator = nullptr;
};

} // namespace

class CancelReasonDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void presetReasonAtOnceAndNoDismissal();
    void customReasonIsTrimmedAndCapped();
    void backGivesNoReason();
};

void CancelReasonDialogTest::presetReasonAtOnceAndNoDismissal()
{
    DialogHost host;
    auto answer = CancelReasonDialog::ask(host.navigator);
    QTRY_VERIFY(host.dialog() && host.dialog()->isVisible());
    // Neither Escape nor a click outside closes it.
    QTest::keyClick(host.dialog(), Qt::Key_Escape);
    QTest::mouseClick(host.dialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(host.dialog()->isOpen());
    QTest::mouseClick(host.part<AppElevatedButton>("cancel-reason-confirm"), Qt::LeftButton);
    QCOMPARE(runTask(std::move(answer)), std::optional<QString>(QStringLiteral("Order items are out of stock")));
}

void CancelReasonDialogTest::customReasonIsTrimmedAndCapped()
{
    DialogHost host;
    auto answer = CancelReasonDialog::ask(host.navigator);
    QTRY_VERIFY(host.dialog());
    auto *confirm = host.part<AppElevatedButton>("cancel-reason-confirm");
    auto *field = host.part<QPlainTextEdit>("cancel-reason-custom");
    QTest::mouseClick(host.part<QPushButton>("cancel-reason-option-3"), Qt::LeftButton);
    QVERIFY(host.dialog()->isCustomReason());
    QVERIFY(!confirm->isEnabled());
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("   "));
    QVERIFY(!confirm->isEnabled());

    // Beyond 40 characters the text is cut; the counter shows the limit.
    QTest::keyClicks(field, QString(45, QLatin1Char('x')));
    QCOMPARE(field->toPlainText().size(), 40);
    QCOMPARE(host.part<QLabel>("cancel-reason-counter")->text(), QStringLiteral("40/40"));

    field->setPlainText(QStringLiteral("  Rider is unavailable  "));
    QVERIFY(confirm->isEnabled());
    // A preset chosen afterwards is returned as it is; the custom text waits in the field.
    QTest::mouseClick(host.part<QPushButton>("cancel-reason-option-1"), Qt::LeftButton);
    QCOMPARE(host.dialog()->resolvedReason(), QStringLiteral("User has not picked the order"));
    QTest::mouseClick(host.part<QPushButton>("cancel-reason-option-3"), Qt::LeftButton);
    QCOMPARE(field->toPlainText(), QStringLiteral("  Rider is unavailable  "));
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(runTask(std::move(answer)), std::optional<QString>(QStringLiteral("Rider is unavailable")));
}

void CancelReasonDialogTest::backGivesNoReason()
{
    DialogHost host;
    auto answer = CancelReasonDialog::ask(host.navigator);
    QTRY_VERIFY(host.dialog());
    QTest::mouseClick(host.part<AppOutlinedButton>("cancel-reason-back"), Qt::LeftButton);
    QCOMPARE(runTask(std::move(answer)), std::optional<QString>());
}

KORVELIN_TEST(CancelReasonDialogTest)
#include "cancel_reason_dialog_test.moc"
