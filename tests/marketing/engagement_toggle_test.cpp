/*
 * Checks that the toggle row leaves the decision to its caller: a tap reports the opposite of the
 * shown value, and the pill keeps its value until the caller sets another. Without a callback, the
 * row is disabled both for taps and for assistive tools.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "theme/app_motion.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/marketing/customer_engagement_card.h"

#include <QAccessible>
#include <QTest>

class EngagementToggleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tapReportsTheOppositeAndShowsTheGivenValue()
    {
        QList<bool> reported;
        // The callback writes to the list by reference, so the list has to be declared before the
        // row.
        EngagementToggle row(QStringLiteral("Show WhatsApp button"), true, [&reported](bool v) { reported.append(v); });
        row.resize(360, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // The track is 62 × 30; the pill keeps room for its shadow around it.
        const QSize room = row.pill()->size() - QSize(62, 30);
        // Equal extra width and height mean that the shadow takes the same room in both
        // directions.
        QVERIFY(room.width() >= 0 && room.width() == room.height());
        QTest::mouseClick(row.pill(), Qt::LeftButton);
        QCOMPARE(reported, QList<bool>{false});
        // Nothing changes until the caller shows the new value.
        QVERIFY(row.pill()->value());
        // The row itself, not the pill, is queried as the check box, with its label as the name.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Show WhatsApp button"));
        QVERIFY(a->state().checked);
        QVERIFY(!a->state().disabled);
        saveScreenshot(&row, QStringLiteral("marketing/engagement_toggle_on"));
    }

    void withoutCallbackIsDisabled()
    {
        // The null callback is what disables the row; no separate flag is passed.
        EngagementToggle row(QStringLiteral("Accept reviews"), false, nullptr);
        row.resize(360, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!row.pill()->isTapEnabled());
        QTest::mouseClick(row.pill(), Qt::LeftButton);
        QVERIFY(!row.pill()->value());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(a->state().disabled);
        QVERIFY(!a->state().checked);
        saveScreenshot(&row, QStringLiteral("marketing/engagement_toggle_disabled"));
    }
};

KORVELIN_TEST(EngagementToggleTest)
#include "engagement_toggle_test.moc"
