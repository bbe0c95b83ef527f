/*
 * Sends real key and mouse events to a sheet opened on a navigator and checks where it sits, what
 * closes it and what leaves it open. Before each row init builds a window with a navigator and a
 * field outside it, after installing the fixture's own store and appearance service as the shared
 * instances; cleanup takes them down again. The sheet is watched through a QPointer, because a
 * dismissed one may already be deleted when the result is read.
 */
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "platform/preferences_store.h"
#include "services/admin_appearance_service.h"
#include "theme/app_motion.h"
#include "widgets/app_bottom_sheet.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// The bottom sheet docks to the window's bottom edge at its share of the height, and is
// dismissed by Escape, a click outside it or dragging it down far enough, but not by a short drag.
class AppBottomSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Positions are compared right after an event further down, which a running transition
        // would upset.
        AppMotion::setAnimationsEnabled(false);
        // The shared instances point at members of this fixture, so they are set before any widget
        // exists and cleared in cleanup before the members go.
        PreferencesStore::setInstance(&m_store);
        AdminAppearanceService::setInstance(&m_appearance);
        m_window = std::make_unique<QWidget>();
        m_window->resize(420, 840);
        m_navigator = new AppNavigator(m_window.get());
        // The navigator is 40 pixels shorter than the window, so the strip below it is free for
        // the field at y 804.
        m_navigator->setGeometry(QRect(0, 0, 420, 800));
        m_navigator->push(new QWidget);
        // A field of the window outside the navigator, as a header's would be.
        m_outside = new QLineEdit(m_window.get());
        m_outside->setGeometry(QRect(0, 804, 420, 32));
        m_window->show();
    }
    void cleanup()
    {
        // Takes the navigator and the field with it as child widgets, while the shared instances
        // are still set.
        m_window.reset();
        AdminAppearanceService::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        AppMotion::setAnimationsEnabled(true);
    }

    void docksAndDismisses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("escape") << QStringLiteral("escape") << true;
        QTest::newRow("outside click") << QStringLiteral("outside") << true;
        QTest::newRow("long drag") << QStringLiteral("drag 300") << true;
        QTest::newRow("short drag") << QStringLiteral("drag 60") << false;
    }
    void docksAndDismisses()
    {
        QFETCH(QString, how);
        QFETCH(bool, dismissed);
        auto *sheet = new AppBottomSheet(0.75);
        sheet->setContent(new QLabel(QStringLiteral("Content")));
        QVERIFY(sheet->open(m_navigator));
        // 0.75 of the navigator's 800 is 600, so the top edge sits at 800 - 600 = 200.
        QTRY_COMPARE(sheet->geometry(), QRect(0, 200, 420, 600));
        QPointer<AppBottomSheet> alive(sheet);
        if (how == u"escape") {
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else if (how == u"outside") {
            QTest::mouseClick(sheet->parentWidget(), Qt::LeftButton, {}, QPoint(200, 100));
        } else {
            const int distance = how.section(u' ', 1).toInt();
            const QPointF handle(210, 8);
            // Taken before the sheet moves, so the global positions below count from the spot
            // first pressed.
            const QPointF global = sheet->mapToGlobal(handle);
            const QPointF down(0, distance);
            QMouseEvent press(QEvent::MouseButtonPress, handle, global, Qt::LeftButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(sheet, &press);
            QMouseEvent move(QEvent::MouseMove, handle + down, global + down, Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(sheet, &move);
            // The sheet follows the pointer one to one: a drag of 60 puts the top at 260.
            QCOMPARE(sheet->dragOffset(), distance);
            QCOMPARE(sheet->geometry().top(), 200 + distance);
            // The local position is the handle again, since the sheet has moved down by as much as
            // the pointer.
            QMouseEvent release(QEvent::MouseButtonRelease, handle, global + down, Qt::LeftButton, Qt::NoButton, {});
            QCoreApplication::sendEvent(sheet, &release);
        }
        if (dismissed) {
            QTRY_VERIFY(!alive || alive->isFinished());
            if (alive)
                QCOMPARE(alive->result(), int(AppDialog::Rejected));
        } else {
            QVERIFY(alive && !alive->isFinished());
            QCOMPARE(alive->geometry().top(), 200);
            alive->reject();
        }
    }

    // Escape closes the top sheet wherever the focus is in its window, but leaves a sheet that
    // a dialog covers, or one that is not dismissible.
    void escapeReachesTheTopSheet_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("dialogAbove");
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("a field in the sheet") << QStringLiteral("inside") << true << false << true;
        QTest::newRow("nothing focused") << QStringLiteral("none") << true << false << true;
        QTest::newRow("a field outside the navigator") << QStringLiteral("outside") << true << false << true;
        QTest::newRow("not dismissible") << QStringLiteral("none") << false << false << false;
        QTest::newRow("under a dialog") << QStringLiteral("none") << true << true << false;
    }
    void escapeReachesTheTopSheet()
    {
        QFETCH(QString, focus);
        QFETCH(bool, dismissible);
        QFETCH(bool, dialogAbove);
        QFETCH(bool, dismissed);
        // Qt reports a focus widget for the active window, so without activation every row would
        // look unfocused.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        auto *sheet = new AppBottomSheet(0.75);
        auto *field = new QLineEdit;
        sheet->setContent(field);
        sheet->setDismissible(dismissible);
        QVERIFY(sheet->open(m_navigator));
        QPointer<AppBottomSheet> alive(sheet);
        QPointer<AppDialog> dialog;
        if (dialogAbove) {
            dialog = new AppDialog;
            dialog->resize(200, 100);
            QVERIFY(dialog->open(m_navigator));
        }
        if (focus == u"inside")
            field->setFocus();
        else if (focus == u"outside")
            m_outside->setFocus();
        else if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        // With no focus widget the key goes to the window itself, so the sheet has to catch it
        // from outside its own widgets.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
        // Guards the set-up: a field that failed to take focus would otherwise turn its row into
        // the unfocused case.
        QCOMPARE(target == m_window.get(), focus == u"none");
        QTest::keyClick(target, Qt::Key_Escape);
        if (dismissed) {
            QTRY_VERIFY(!alive || alive->isFinished());
        } else {
            QVERIFY(alive && !alive->isFinished());
            if (dialog)
                dialog->reject();
            alive->reject();
        }
    }

private:
    MemoryPreferencesStore m_store;
    // Declared after the store whose address it takes, so it is built later and destroyed earlier.
    AdminAppearanceService m_appearance{&m_store};
    std::unique_ptr<QWidget> m_window;
    AppNavigator *m_navigator = nullptr;
    QLineEdit *m_outside = nullptr;
};

KORVELIN_TEST(AppBottomSheetTest)
#include "app_bottom_sheet_test.moc"
