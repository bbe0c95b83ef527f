/*
 * Checks the dialog that asks before an order is manually dispatched or marked delivered, both its
 * wording and the result it finishes with. Each run builds a FrameFixture, opens a dialog on the
 * fixture's navigator and finds labels and buttons by object name, so those names are part of what
 * is tested. The wording test takes constructor arguments and expected texts from its data rows.
 * The result test starts waiting for the end of the dialog, sends one click or key press, and then
 * compares the awaited code.
 */
#include "frame/frame_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "widgets/delivery_progress_confirmation_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

class DeliveryConfirmationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
    void onlyConfirmAccepts_data();
    void onlyConfirmAccepts();
};

void DeliveryConfirmationTest::texts_data()
{
    // The first three columns are the dialog's constructor arguments in order, the rest what it
    // must show. QFETCH looks columns up by these names, so a rename has to be made in both
    // places.
    QTest::addColumn<bool>("dispatch");
    QTest::addColumn<QString>("rider");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("caution");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QString>("confirmKey");

    // Starts with a space because each row puts its own words in front of it.
    const QString tail = QStringLiteral(" this order may disrupt delivery tracking and payment or cash reconciliation. "
                                        "Confirm with the rider before continuing.");
    // The spaces around the name are deliberate: the expected lead holds "Bilal Khan" trimmed.
    QTest::newRow("branch dispatch, named rider")
        << true << QStringLiteral("  Bilal Khan ") << false << QStringLiteral("Dispatch order?")
        << QStringLiteral("This order is already assigned to Bilal Khan.") << (QStringLiteral("Manually dispatching") + tail)
        << QString() << QStringLiteral("confirm-rider-status");
    // A rider of nothing but spaces counts as unnamed, so the lead falls back to "a rider". Of the
    // four rows, this one alone expects a closing line.
    QTest::newRow("branch delivered, blank rider")
        << false << QStringLiteral("   ") << false << QStringLiteral("Mark order delivered?")
        << QStringLiteral("This order is already assigned to a rider.") << (QStringLiteral("Manually completing") + tail)
        << QStringLiteral("Only continue if the customer has received this order.")
        << QStringLiteral("confirm-rider-status");
    // With whole set, the lead speaks of items instead of the rider, and the confirm button has
    // another object name.
    QTest::newRow("whole dispatch")
        << true << QString() << true << QStringLiteral("Dispatch whole order?")
        << QStringLiteral("Dispatch all ready items across the remaining brands. Already dispatched or delivered "
                          "items stay unchanged.")
        << (QStringLiteral("If a rider is assigned, manually dispatching") + tail) << QString()
        << QStringLiteral("confirm-marketplace-status");
    QTest::newRow("whole delivered")
        << false << QString() << true << QStringLiteral("Mark whole order delivered?")
        << QStringLiteral("Confirm the customer received all remaining items. This completes the whole order and "
                          "releases its rider job.")
        << (QStringLiteral("If a rider is assigned, manually completing") + tail) << QString()
        << QStringLiteral("confirm-marketplace-status");
}

void DeliveryConfirmationTest::texts()
{
    QFETCH(bool, dispatch);
    QFETCH(QString, rider);
    QFETCH(bool, whole);
    QFETCH(QString, title);
    QFETCH(QString, lead);
    QFETCH(QString, caution);
    QFETCH(QString, closing);
    QFETCH(QString, confirmKey);
    FrameFixture f;
    auto *dialog = new DeliveryProgressConfirmationDialog(dispatch, rider, whole);
    QVERIFY(dialog->open(f.navigator));
    // A missing label reads as an empty string. Rows with an empty closing therefore pass whether
    // the label is absent or blank, while a missing label with expected text fails the comparison.
    const auto text = [dialog](const char *name) {
        auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    };
    QCOMPARE(text("delivery-progress-title"), title);
    QCOMPARE(text("delivery-progress-lead"), lead);
    QCOMPARE(text("delivery-progress-caution-text"), caution);
    QCOMPARE(text("delivery-progress-closing"), closing);
    auto *confirm = dialog->findChild<QAbstractButton *>(confirmKey);
    // Stops the test here if the button was not found, since the next check dereferences it.
    QVERIFY(confirm);
    QCOMPARE(confirm->text(), dispatch ? QStringLiteral("Dispatch anyway") : QStringLiteral("Mark delivered anyway"));
    QVERIFY(dialog->findChild<QAbstractButton *>(QStringLiteral("cancel-delivery-progress")));
    // The dialog must be visible and pending events handled before the window is captured.
    QTRY_VERIFY(dialog->isVisible());
    QCoreApplication::processEvents();
    // Each run of characters other than a to z becomes one dash, so "branch dispatch, named rider"
    // is saved as "branch-dispatch-named-rider".
    saveScreenshot(f.window.get(), QStringLiteral("riders/confirmation-") + QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-")));
}

void DeliveryConfirmationTest::onlyConfirmAccepts_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("confirm") << QStringLiteral("confirm") << int(AppDialog::Accepted);
    QTest::newRow("cancel") << QStringLiteral("cancel") << int(AppDialog::Rejected);
    QTest::newRow("escape") << QStringLiteral("escape") << int(AppDialog::Rejected);
}

void DeliveryConfirmationTest::onlyConfirmAccepts()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    FrameFixture f;
    // This is the single-order delivered form, which is why the confirm button is looked up as
    // confirm-rider-status below.
    auto *dialog = new DeliveryProgressConfirmationDialog(false, QStringLiteral("Bilal"), false);
    QVERIFY(dialog->open(f.navigator));
    // Taken before any input is sent, so the dialog cannot finish before something waits for it.
    auto finished = dialog->awaitFinished();
    if (how == u"confirm")
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("confirm-rider-status")),
                          Qt::LeftButton);
    else if (how == u"cancel")
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("cancel-delivery-progress")),
                          Qt::LeftButton);
    else
        QTest::keyClick(dialog, Qt::Key_Escape);
    // The task is moved because a QCoro task cannot be copied.
    QCOMPARE(runTask(std::move(finished)), expected);
}

KORVELIN_TEST(DeliveryConfirmationTest)
#include "delivery_confirmation_test.moc"
