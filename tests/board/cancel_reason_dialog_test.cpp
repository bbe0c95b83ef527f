/*
 * Drives the cancel reason dialog in a real window with clicks and key presses, then checks the
 * reason its task returns. Each test builds a DialogHost, calls ask() on its navigator, waits
 * until the dialog can be found, and works its parts by object name. The task is kept in a
 * variable and only run to its result after the click that closes the dialog, as waiting any
 * earlier would block with nothing left to press a button.
 */
#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "platform/preferences_store.h"
#include "screens/live_orders/cancel_reason_dialog.h"
#include "services/admin_appearance_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "navigation/app_navigator.h"
#include "widgets/app_loading_buttons.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

// A window with one page on a navigator, animations off.
struct DialogHost {
    // Settings and appearance are installed as process-wide instances, so only one host may live
    // at a time: the destructor of a second would clear them for the first.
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
    // Runs before the members are destroyed, so the global pointers are cleared while store and
    // appearance still exist.
    ~DialogHost()
    {
        AdminAppearanceService::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        AppMotion::setAnimationsEnabled(true);
    }

    // Searched anew on each call and null until the dialog exists, which is why tests poll it
    // before touching any part.
    CancelReasonDialog *dialog() const { return window.findChild<CancelReasonDialog *>("cancel-reason-dialog"); }
    template<class T>
    T *part(const char *name) const
    {
        return dialog() ? dialog()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    // Declaration order matters: appearance takes the address of store, and window, declared after
    // both, is destroyed before them.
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
    void chosenReasonReadsInEveryPreset_data();
    void chosenReasonReadsInEveryPreset();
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
    // No option was clicked, so confirming returns the preselected first reason.
    QTest::mouseClick(host.part<AppElevatedButton>("cancel-reason-confirm"), Qt::LeftButton);
    QCOMPARE(runTask(std::move(answer)), std::optional<QString>(QStringLiteral("Order items are out of stock")));
}

void CancelReasonDialogTest::customReasonIsTrimmedAndCapped()
{
    DialogHost host;
    host.window.setStyleSheet(buildAppTheme(AdminAppearanceSettings()).styleSheet); // as the application has it
    auto answer = CancelReasonDialog::ask(host.navigator);
    QTRY_VERIFY(host.dialog());
    auto *confirm = host.part<AppElevatedButton>("cancel-reason-confirm");
    auto *field = host.part<QPlainTextEdit>("cancel-reason-custom");
    QTest::mouseClick(host.part<QPushButton>("cancel-reason-option-3"), Qt::LeftButton);
    QVERIFY(host.dialog()->isCustomReason());
    QVERIFY(!confirm->isEnabled());
    // Red only once it can be pressed: the fill beside the label, clear of the rounded corners.
    const auto fill = [confirm] { return confirm->grab().toImage().pixelColor(8, confirm->height() / 2); };
    QVERIFY(fill() != AppColors::of(AppColors::danger));
    field->setFocus();
    // Spaces alone count as no reason, so confirm must stay disabled.
    QTest::keyClicks(field, QStringLiteral("   "));
    QVERIFY(!confirm->isEnabled());

    // Beyond 40 characters the text is cut; the counter shows the limit.
    QTest::keyClicks(field, QString(45, QLatin1Char('x')));
    // The three spaces typed before are still there, so 48 characters went in. The limit applies
    // to the raw text, not the trimmed one.
    QCOMPARE(field->toPlainText().size(), 40);
    QCOMPARE(host.part<QLabel>("cancel-reason-counter")->text(), QStringLiteral("40/40"));

    field->setPlainText(QStringLiteral("  Rider is unavailable  "));
    QVERIFY(confirm->isEnabled());
    QTRY_COMPARE(fill(), AppColors::of(AppColors::danger));
    // A preset chosen afterwards is returned as it is; the custom text waits in the field.
    QTest::mouseClick(host.part<QPushButton>("cancel-reason-option-1"), Qt::LeftButton);
    QCOMPARE(host.dialog()->resolvedReason(), QStringLiteral("User has not picked the order"));
    QTest::mouseClick(host.part<QPushButton>("cancel-reason-option-3"), Qt::LeftButton);
    // Trimming touches only the returned reason; the field keeps its outer spaces.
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
    // Going back yields an empty optional, which differs from an optional holding an empty string.
    QCOMPARE(runTask(std::move(answer)), std::optional<QString>());
}

void CancelReasonDialogTest::chosenReasonReadsInEveryPreset_data()
{
    // Column types must match the QFETCH types in the test, and the palette name becomes the row's
    // tag.
    QTest::addColumn<quint32>("primary");
    QTest::addColumn<quint32>("accent");
    for (const AdminAppearancePalette &preset : adminAppearancePalettes())
        QTest::newRow(qPrintable(preset.name)) << preset.primaryColorValue << preset.accentColorValue;
}

// The preselected reason as drawn: its text against the fill beside it must reach 4.5:1.
void CancelReasonDialogTest::chosenReasonReadsInEveryPreset()
{
    QFETCH(quint32, primary);
    QFETCH(quint32, accent);
    DialogHost host;
    // The palette is applied and waited for before ask(), so the dialog is built under the new
    // colours.
    runTaskVoid(host.appearance.update({{}, qint64(primary), qint64(accent), {}}));
    auto answer = CancelReasonDialog::ask(host.navigator);
    QTRY_VERIFY(host.dialog() && host.dialog()->isVisible());
    auto *chosen = host.part<QPushButton>("cancel-reason-option-0");
    QVERIFY(chosen->isChecked());
    const QImage shot = chosen->grab().toImage();
    // The text is left-aligned: the right end of the row is the fill.
    const QColor fill = shot.pixelColor(shot.width() - 16, shot.height() / 2);
    // Relative luminance as WCAG defines it, with the 0.05 of the contrast formula already added,
    // so two results divide directly: white on black gives 1.05 / 0.05 = 21.
    const auto luminance = [](const QColor &c) {
        const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF()) + 0.05;
    };
    double best = 1;
    // Scans the left half, where the text lies, inset to keep clear of the row's edges. The
    // highest ratio counts because antialiased pixels blend text with fill and read lower than the
    // solid strokes.
    for (int y = 4; y < shot.height() - 4; ++y) {
        for (int x = 12; x < shot.width() / 2; ++x) {
            const double a = luminance(shot.pixelColor(x, y));
            const double b = luminance(fill);
            // Larger over smaller, so light text on a dark fill and the reverse are both measured.
            best = std::max(best, std::max(a, b) / std::min(a, b));
        }
    }
    QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("text on %1 reaches only %2:1").arg(fill.name()).arg(best, 0, 'f', 2)));
    // Taken while the dialog is still open; the row's tag keeps the presets' images apart.
    saveScreenshot(&host.window, QStringLiteral("board/cancel_reason_") + QString::fromLatin1(QTest::currentDataTag()).toLower());
    QTest::mouseClick(host.part<AppOutlinedButton>("cancel-reason-back"), Qt::LeftButton);
    QCOMPARE(runTask(std::move(answer)), std::optional<QString>());
}

KORVELIN_TEST(CancelReasonDialogTest)
#include "cancel_reason_dialog_test.moc"
