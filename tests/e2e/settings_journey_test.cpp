#include "journey.h"

#include "support/test_registry.h"

#include <QLineEdit>

// The tenant owner on the Settings page: each card's page opened, its main task done, and back.
class OwnerSettingsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-settings"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    void openSettings()
    {
        JOURNEY_STEP(m_j.closePrompts());
        m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen"));
    }

    // A charge is added on the taxes page; the page then closes while the Settings page's own
    // button action (which lasts as long as the taxes page) ends.
    void addAChargeAndComeBack()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("settings-manage-taxes")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("tax-add-charge")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("charge-editor-screen")));
        JOURNEY_STEP(m_j.type(QStringLiteral("charge-name"), QStringLiteral("Packing fee")));
        JOURNEY_STEP(m_j.choose(QStringLiteral("charge-kind"), QStringLiteral("Fee")));
        JOURNEY_STEP(m_j.type(QStringLiteral("charge-value-ONLINE"), QStringLiteral("5")));
        JOURNEY_STEP(m_j.look(QStringLiteral("charge-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen"), QStringLiteral("charge-added")));
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/order-charges")).size(), 1);
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
};

KORVELIN_TEST(OwnerSettingsJourney)
#include "settings_journey_test.moc"
