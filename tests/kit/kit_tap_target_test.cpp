/*
 * Crosses three kinds of painted button with seven inputs, 21 rows in all, and compares how often
 * the action ran. Each row puts one button into a shown host window, gives it an action that
 * raises a local counter, and sends the input straight to the button. A second test covers a
 * button without an action, which must leave a key press unaccepted.
 */
#include "support/test_registry.h"

#include "screens/advanced_analytics/advanced_analytics_filters.h"
#include "screens/settings/settings_entry_block.h"
#include "screens/settings/settings_layout_kit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

// The painted buttons built on the tap target: a click, Space, Return and Enter each run their
// action, and other input leaves it alone.
class KitTapTargetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void activation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("taps");
        // These strings select the class in activation() and become the object name there. A
        // string that matches neither of the first two branches ends up as a SettingsEntryTile.
        const QStringList kinds{u"analytics-chip"_s, u"settings-action-icon"_s, u"settings-entry-tile"_s};
        for (const QString &kind : kinds) {
            for (const QString &input : {u"click"_s, u"space"_s, u"return"_s, u"enter"_s})
                QTest::addRow("%s %s", qPrintable(kind), qPrintable(input)) << kind << input << 1;
            QTest::addRow("%s right click", qPrintable(kind)) << kind << u"right click"_s << 0;
            QTest::addRow("%s release outside", qPrintable(kind)) << kind << u"release outside"_s << 0;
            QTest::addRow("%s letter key", qPrintable(kind)) << kind << u"letter"_s << 0;
        }
    }
    void activation()
    {
        QFETCH(QString, kind);
        QWidget host;
        host.resize(420, 200);
        int taps = 0;
        const std::function<void()> count = [&taps] { ++taps; };
        QWidget *target = nullptr;
        if (kind == u"analytics-chip"_s)
            target = new AnalyticsChip(u"Today"_s, std::nullopt, {}, count, &host);
        else if (kind == u"settings-action-icon"_s)
            target = new SettingsActionIconButton(LineIcon::tune, count, std::nullopt, &host);
        else
            target = new SettingsEntryTile(LineIcon::tune, u"Business types"_s, u"Tags"_s, count, &host);
        target->setObjectName(kind);
        // At least 80 x 36 whatever the size hint says, so the point (20, 18) used below lies
        // inside the button.
        target->setGeometry(10, 10, std::max(80, target->sizeHint().width()), std::max(36, target->sizeHint().height()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        target->setFocus();

        QWidget *found = host.findChild<QWidget *>(kind);
        QVERIFY(found);
        const QPoint inside(20, 18);
        QFETCH(QString, input);
        if (input == u"click"_s) {
            QTest::mouseClick(found, Qt::LeftButton, {}, inside);
        } else if (input == u"right click"_s) {
            QTest::mouseClick(found, Qt::RightButton, {}, inside);
        } else if (input == u"release outside"_s) {
            QTest::mousePress(found, Qt::LeftButton, {}, inside);
            // The release lies 40 px past the right edge but goes to the button that got the
            // press, as Qt does with a real drag while the mouse button is held.
            QTest::mouseRelease(found, Qt::LeftButton, {}, QPoint(found->width() + 40, 18));
        } else {
            // The letter row matches no named key and falls through to A, which must not activate
            // anything.
            const Qt::Key key = input == u"space"_s ? Qt::Key_Space
                : input == u"return"_s              ? Qt::Key_Return
                : input == u"enter"_s               ? Qt::Key_Enter
                                                    : Qt::Key_A;
            QTest::keyClick(found, key);
        }
        // The chip queues its action: give it a turn of the loop either way.
        QTest::qWait(20);
        // Rows that expect 0 are read after the same wait, so an action queued by mistake is
        // counted too.
        QTEST(taps, "taps");
    }

    // Without an action the icon button is inert: keys go on to the parent as usual.
    void inertIconPassesKeysOn()
    {
        QWidget host;
        auto *button = new SettingsActionIconButton(LineIcon::tune, nullptr, std::nullopt, &host);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        // A new QKeyEvent starts out accepted, so the button has to ignore it explicitly. The
        // plain host ignores the key as well, which leaves the flag false.
        QVERIFY(!press.isAccepted());
        QVERIFY(button->isInert());
    }
};

KORVELIN_TEST(KitTapTargetTest)
#include "kit_tap_target_test.moc"
