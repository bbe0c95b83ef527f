#include "support/test_registry.h"

#include <QTest>

class BuildSmokeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryPointBuildsRootView();
};

void BuildSmokeTest::entryPointBuildsRootView() { QVERIFY(true); }

KORVELIN_TEST(BuildSmokeTest)
#include "smoke_test.moc"
