#include "support/test_registry.h"

#include "widgets/kit/kit_next_turn.h"

#include <QObject>
#include <QTest>

#include <memory>

class KitNextTurnTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Asked three times in one turn, the rebuild runs once and only after the asking code is
    // done; asked again afterwards, it runs again.
    void coalescesWithinATurn()
    {
        QObject owner;
        int runs = 0;
        KitNextTurn turn(&owner, [&runs] { ++runs; });
        turn.request();
        turn.request();
        turn.request();
        QCOMPARE(runs, 0);
        QVERIFY(turn.pending());
        QTRY_COMPARE(runs, 1);
        QVERIFY(!turn.pending());
        turn.request();
        QTRY_COMPARE(runs, 2);
        QTest::qWait(20);
        QCOMPARE(runs, 2);
    }

    // An owner deleted before the turn comes takes the queued run with it.
    void nothingRunsOnceTheOwnerIsGone()
    {
        auto owner = std::make_unique<QObject>();
        auto runs = std::make_shared<int>(0);
        auto turn = std::make_unique<KitNextTurn>(owner.get(), [runs] { ++*runs; });
        turn->request();
        turn.reset();
        owner.reset();
        QTest::qWait(20);
        QCOMPARE(*runs, 0);
    }
};

KORVELIN_TEST(KitNextTurnTest)
#include "kit_next_turn_test.moc"
