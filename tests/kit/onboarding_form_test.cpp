/*
 * Tests a modal form dialog and the small badge and field widgets used with it. The size rules are
 * checked as a static function over a table of window sizes and text scales. The dialog tests
 * share a host that owns a window, a navigator and one page; they open a dialog on it, find its
 * parts by object name and drive it with clicks, keys and window resizes. Opening, new layouts and
 * closing may need further turns of the event loop, so those results are polled with QTRY_VERIFY.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "theme/app_motion.h"
#include "theme/appearance_source.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/onboarding_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with one page on a navigator, animations off.
struct FormHost {
    explicit FormHost(QSize size = QSize(1100, 700))
    {
        AppMotion::setAnimationsEnabled(false);
        window.resize(size);
        navigator = new AppNavigator(&window);
        navigator->setGeometry(QRect(QPoint(0, 0), size));
        navigator->push(new QWidget);
        window.show();
    }
    // Switches animations on whatever they were before, so two hosts should not be alive at the
    // same time.
    ~FormHost() { AppMotion::setAnimationsEnabled(true); }

    // No layout ties the navigator to the window, so both sizes have to be set together; resizing
    // the window alone would leave the navigator and its dialog at the old size.
    void resize(QSize size)
    {
        window.resize(size);
        navigator->setGeometry(QRect(QPoint(0, 0), size));
    }

    // A dialog with a two-field body, open on the navigator.
    OnboardingFormDialog *open(OnboardingFormDialogOptions options = {})
    {
        // An empty title asks for the defaults and overwrites the subtitle and primary label as
        // well. A test that wants its own values for those has to set a title too.
        if (options.title.isEmpty()) {
            options.title = QStringLiteral("Add business type");
            options.subtitle = QStringLiteral("Use a clear name for the shared catalog.");
            options.primaryLabel = QStringLiteral("Add type");
        }
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->addWidget(new OnboardingField(onboardingInputDecoration(QStringLiteral("Display name"), LineIcon::label),
                                              new QLineEdit));
        column->addWidget(new OnboardingField(
            onboardingInputDecoration(QStringLiteral("Code (optional)"), LineIcon::tag,
                                      {QStringLiteral("Leave blank to generate from the name."),
                                       QStringLiteral("e.g. RESTAURANT")}),
            new QLineEdit));
        auto *dialog = new OnboardingFormDialog(options, body);
        dialog->open(navigator);
        return dialog;
    }

    // Gives null when no child has both this object name and type T, so renaming a part or
    // changing its class in the dialog breaks the tests here.
    template<class T>
    static T *part(QWidget *dialog, const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }

    QWidget window;
    AppNavigator *navigator = nullptr;
};

} // namespace

class OnboardingFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layoutAtThresholds_data();
    void layoutAtThresholds();
    void followsWindowResize();
    void savingBlocksButtonsEscapeAndScrim();
    void noPrimaryActionAndErrorArea();
    void badgeFollowsAccentAndFieldErrorReplacesHelper();
};

void OnboardingFormTest::layoutAtThresholds_data()
{
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<double>("textScale");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("sideInset");
    QTest::addColumn<bool>("condensed");
    QTest::addColumn<double>("maxHeight");
    QTest::addColumn<double>("maxErrorHeight");

    // 1600-wide windows of these heights are tablets: 12 + 12 of vertical inset.
    QTest::newRow("599 wide: narrow inset") << QSizeF(599, 1400) << 1.0 << false << 16 << false << 820.0 << 275.2;
    QTest::newRow("600 wide: wide inset") << QSizeF(600, 1400) << 1.0 << false << 24 << false << 820.0 << 275.2;
    QTest::newRow("compact: narrow on any width") << QSizeF(1600, 900) << 1.0 << true << 16 << false << 820.0 << 175.2;
    // The heading condenses when the room is below 420: 443 - 24 = 419 does, 444 - 24 = 420 does
    // not.
    QTest::newRow("available 419: condensed") << QSizeF(1600, 443) << 1.0 << false << 24 << true << 419.0 << 83.8;
    QTest::newRow("available 420: fixed heading") << QSizeF(1600, 444) << 1.0 << false << 24 << false << 420.0 << 84.0;
    // The text scale limit is inclusive: 1.375 still keeps the fixed heading, and the next row
    // goes just past it with the same window.
    QTest::newRow("scale 1.375 keeps the heading") << QSizeF(1600, 900) << 1.375 << false << 24 << false << 820.0 << 175.2;
    QTest::newRow("any larger scale condenses") << QSizeF(1600, 900) << 1.376 << false << 24 << true << 820.0 << 175.2;
    // 10 - 24 is negative, so both heights must stop at 0.
    QTest::newRow("no room at all") << QSizeF(1600, 10) << 1.0 << false << 24 << true << 0.0 << 0.0;
}

void OnboardingFormTest::layoutAtThresholds()
{
    QFETCH(QSizeF, window);
    QFETCH(double, textScale);
    QFETCH(bool, compact);
    const OnboardingFormLayout layout = OnboardingFormDialog::layoutFor(window, textScale, compact);
    QTEST(layout.sideInset, "sideInset");
    QTEST(layout.condensed, "condensed");
    QTEST(layout.maxHeight, "maxHeight");
    QFETCH(double, maxErrorHeight);
    // An absolute tolerance absorbs the rounding of the division by five and also works for the
    // row that expects 0, where a relative comparison would allow no difference.
    QVERIFY2(qAbs(layout.maxErrorHeight - maxErrorHeight) < 1e-9, qPrintable(QString::number(layout.maxErrorHeight)));
}

void OnboardingFormTest::followsWindowResize()
{
    FormHost host;
    OnboardingFormDialog *dialog = host.open();
    QTRY_VERIFY(dialog->isVisible());
    auto *heading = FormHost::part<QWidget>(dialog, "onboarding-form-heading");
    auto *body = FormHost::part<QScrollArea>(dialog, "onboarding-form-body");
    QCOMPARE(FormHost::part<QWidget>(dialog, "onboarding-form-footer")->layout()->contentsMargins().left(), 24);
    // The heading starts outside the scrolling widget, so it stays in place while the fields
    // scroll: 700 - 24 = 676 is enough room.
    QVERIFY(!body->widget()->isAncestorOf(heading));
    QVERIFY(FormHost::part<QWidget>(dialog, "onboarding-form-divider")->isVisible());
    QVERIFY(dialog->height() <= 820);
    saveScreenshot(&host.window, QStringLiteral("onboarding/form_dialog"));

    // A short window puts the heading into the scrolling body and drops the divider.
    host.resize(QSize(1600, 400));
    // 400 - 24 = 376 is below 420. The pointer found before the resize is checked here, so the
    // dialog has to move the same heading widget and not build a new one. The divider is then read
    // without waiting, so it has to change in the same pass.
    QTRY_VERIFY(body->widget()->isAncestorOf(heading));
    QVERIFY(!FormHost::part<QWidget>(dialog, "onboarding-form-divider")->isVisible());
    QVERIFY(dialog->height() <= 400);
    host.resize(QSize(1600, 900));
    QTRY_VERIFY(!body->widget()->isAncestorOf(heading));
}

void OnboardingFormTest::savingBlocksButtonsEscapeAndScrim()
{
    FormHost host;
    OnboardingFormDialog *dialog = host.open();
    int primary = 0;
    int secondary = 0;
    dialog->setOnPrimary(AppButtonCallback([&primary] { ++primary; }));
    dialog->setOnSecondary([&secondary] { ++secondary; });
    QTRY_VERIFY(dialog->isVisible());
    dialog->setSaving(true);

    for (const char *name : {"onboarding-form-primary", "onboarding-form-secondary", "onboarding-form-close"}) {
        auto *button = FormHost::part<AppLoadingButton>(dialog, name);
        QVERIFY2(!button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(primary, 0);
    QCOMPARE(secondary, 0);
    QVERIFY(FormHost::part<QWidget>(dialog, "onboarding-form-saving")->isVisible());
    QVERIFY(FormHost::part<AppLoadingButton>(dialog, "onboarding-form-primary")->text().isEmpty());
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The dialog's parent is the scrim. The point (3, 3) lies within the 24 px side and 12 px top
    // insets, so it cannot hit the dialog itself.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(dialog->isOpen());

    // Saving over: the buttons work again and Escape closes.
    dialog->setSaving(false);
    QTest::mouseClick(FormHost::part<AppLoadingButton>(dialog, "onboarding-form-primary"), Qt::LeftButton);
    // With a secondary callback set, the close button runs that callback and the dialog stays
    // open; the lines below still use it and close it with Escape.
    QTest::mouseClick(FormHost::part<AppLoadingButton>(dialog, "onboarding-form-close"), Qt::LeftButton);
    QCOMPARE(primary, 1);
    QCOMPARE(secondary, 1);
    QCOMPARE(FormHost::part<AppLoadingButton>(dialog, "onboarding-form-primary")->text(), QStringLiteral("Add type"));
    // Closing may delete the dialog, and a plain pointer would then dangle. QPointer turns null,
    // so deleted and merely closed both pass.
    QPointer<OnboardingFormDialog> alive(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!alive || !alive->isOpen());
}

void OnboardingFormTest::noPrimaryActionAndErrorArea()
{
    FormHost host;
    OnboardingFormDialogOptions options;
    // A title keeps open() from filling in its defaults, so the subtitle stays empty. No primary
    // callback is set, which leaves the primary button disabled although it has a label.
    options.title = QStringLiteral("Choose business types");
    options.primaryLabel = QStringLiteral("Done");
    options.compact = true;
    OnboardingFormDialog *dialog = host.open(options);
    dialog->setBarrierDismissible(false);
    QTRY_VERIFY(dialog->isVisible());
    // No subtitle: the title stands alone.
    QVERIFY(!dialog->findChild<QLabel *>(QStringLiteral("onboarding-heading-subtitle")));
    QCOMPARE(FormHost::part<QWidget>(dialog, "onboarding-form-footer")->layout()->contentsMargins().left(), 16);
    QVERIFY(!FormHost::part<AppLoadingButton>(dialog, "onboarding-form-primary")->isEnabled());

    // A body filled after the dialog was built still sizes the dialog.
    const int before = dialog->height();
    auto *late = new QLabel(QStringLiteral("Added later"));
    late->setMinimumHeight(160);
    dialog->body()->layout()->addWidget(late);
    // The label is at least 160 high; asking for 150 leaves a little slack for the layout.
    QTRY_VERIFY(dialog->height() >= before + 150);

    // An empty error text still shows the area; a long one scrolls within a fifth of the room.
    auto *area = FormHost::part<QWidget>(dialog, "onboarding-form-error-area");
    QVERIFY(!area->isVisible());
    // The call itself brings up the area, even with no text, so callers cannot use an empty string
    // to hide it.
    dialog->setErrorText(QString());
    QTRY_VERIFY(area->isVisible());
    dialog->setErrorText(QStringList(40, QStringLiteral("A long failure message that wraps.")).join(u'\n'));
    QTRY_VERIFY(area->height() > 0);
    // In this 1100 x 700 window the limit is (700 - 24) / 5 = 135.2, far less than 40 lines need.
    QVERIFY(area->findChild<QScrollArea *>()->height() <= dialog->currentLayout().maxErrorHeight);
    QCOMPARE(FormHost::part<OnboardingNotice>(dialog, "onboarding-form-error")->isError(), true);

    // The scrim was switched off by the opener; the close button still closes.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(dialog->isOpen());
    QPointer<OnboardingFormDialog> alive(dialog);
    // No secondary callback is set here, so the close button closes the dialog itself.
    QTest::mouseClick(FormHost::part<AppLoadingButton>(dialog, "onboarding-form-close"), Qt::LeftButton);
    QTRY_VERIFY(!alive || !alive->isOpen());
}

void OnboardingFormTest::badgeFollowsAccentAndFieldErrorReplacesHelper()
{
    OnboardingBadge plain(QStringLiteral("12 total"));
    OnboardingBadge green(QStringLiteral("3 active"), QColor(Qt::green));
    const QColor before = plain.toneColor();
    // The badge already exists when the source changes, so toneColor() has to look up the accent
    // when called and not keep the one from construction.
    setAppearanceSource([] {
        return AdminAppearanceSettings().copyWith({.accentColorValue = qint64(0xFF123456)});
    });
    const QColor after = plain.toneColor();
    // Reset before the checks: a failing QCOMPARE returns at once and would leave the test accent
    // in place for later tests.
    setAppearanceSource(nullptr);
    // The accent value is ARGB, so 0xFF is the alpha and 12, 34, 56 are red, green and blue in
    // hex.
    QCOMPARE(after, QColor(0x12, 0x34, 0x56));
    QVERIFY(before != after);
    QCOMPARE(green.toneColor(), QColor(Qt::green));

    auto *edit = new QLineEdit;
    OnboardingField field(onboardingInputDecoration(QStringLiteral("Code (optional)"), LineIcon::tag,
                                                    {QStringLiteral("Leave blank to generate from the name."),
                                                     QStringLiteral("e.g. RESTAURANT")}),
                          edit);
    auto *support = field.findChild<QLabel *>(QStringLiteral("onboarding-field-support"));
    // Of the two strings in braces, the first is the helper under the field and the second the
    // placeholder inside it.
    QCOMPARE(edit->placeholderText(), QStringLiteral("e.g. RESTAURANT"));
    QCOMPARE(support->text(), QStringLiteral("Leave blank to generate from the name."));
    field.setErrorText(QStringLiteral("Use letters, numbers and single underscores."));
    QCOMPARE(support->text(), QStringLiteral("Use letters, numbers and single underscores."));
    // For a field an empty error means no error and brings the helper back in the same label,
    // unlike the dialog's setErrorText, where it still shows the area.
    field.setErrorText(QString());
    QCOMPARE(support->text(), QStringLiteral("Leave blank to generate from the name."));
}

#include "onboarding_form_test.moc"
KORVELIN_TEST(OnboardingFormTest)
