// The prompt and the payment review as the open board runs them: nothing scripted between the
// screen and the dialogs, only the back end.
#include "prompt_fixture.h"

#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screens/live_orders/incoming_order_dialog.h"
#include "screens/live_orders/live_order_card.h"
#include "screen_models/live_orders/live_order_maps.h"
#include "screens/live_orders/online_payment_review_dialog.h"
#include "screens/live_orders_screen.h"
#include "services/admin_appearance_service.h"
#include "theme/app_motion.h"
#include "navigation/app_navigator.h"

#include <QPushButton>
#include <QTest>

namespace {

// The board as a page of a window's navigator, where its dialogs open.
struct BoardWindow {
    explicit BoardWindow(PromptFixture &f)
        : appearance(&f.prefs)
    {
        AdminAppearanceService::setInstance(&appearance);
        window.resize(1400, 900);
        navigator = new AppNavigator(&window);
        navigator->setGeometry(QRect(0, 0, 1400, 900));
        screen = new LiveOrdersScreen;
        navigator->push(screen);
        window.show();
    }
    ~BoardWindow()
    {
        delete navigator;
        AdminAppearanceService::setInstance(nullptr);
    }

    template<class T>
    T *find(const char *name) const
    {
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    AdminAppearanceService appearance;
    QWidget window;
    AppNavigator *navigator = nullptr;
    LiveOrdersScreen *screen = nullptr;
};

QString sentAction(const PromptFixture &f, const QString &orderId)
{
    const QList<FakeBackend::RecordedRequest> sent = f.statusRequests(orderId);
    return sent.size() == 1 ? LiveOrderMaps::text(obj(sent.first().body), "action") : QString();
}

} // namespace

class PromptOnBoardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void cleanupTestCase() { AppMotion::setAnimationsEnabled(true); }

    // Opening the board puts the waiting order in front of the user; "Accept" sends it.
    void openBoardPromptsAndAccepts()
    {
        PromptFixture f;
        f.setWaiting(kBranchA, rows({orderJson("p1", "PLACED", "\"orderNumber\":\"K-7\",\"total\":1200")}));
        f.setStatusReply("p1", FakeBackend::json(200, orderJson("p1", "ACCEPTED")));
        BoardWindow w(f);
        QTRY_VERIFY_WITH_TIMEOUT(w.find<IncomingOrderDialog>("incoming-order-dialog"), 10000);
        auto *dialog = w.find<IncomingOrderDialog>("incoming-order-dialog");
        QCOMPARE(dialog->view().orderId, QStringLiteral("p1"));
        QCOMPARE(dialog->primaryText(), QStringLiteral("Accept"));
        // The picture only: let the dialog's first layout pass settle.
        QTest::qWait(100);
        saveScreenshot(&w.window, QStringLiteral("incoming_prompt/board_prompt"));
        QTest::mouseClick(w.find<QPushButton>("incoming-order-primary"), Qt::LeftButton);
        QTRY_COMPARE(sentAction(f, "p1"), QStringLiteral("ACCEPT"));
        QTRY_VERIFY(!w.find<IncomingOrderDialog>("incoming-order-dialog"));
        QTRY_COMPARE(w.screen->grid()->card("p1") ? w.screen->grid()->card("p1")->data().status : QString(),
                     QStringLiteral("ACCEPTED"));
    }

    // A card's "Review Payment" shows the proof; accepting it accepts the order.
    void cardReviewAcceptsThePayment()
    {
        PromptFixture f;
        // Alerts off for the branch: no prompt, only the card.
        f.muteBranches({kBranchA});
        f.setWaiting(kBranchA, rows({orderJson("q1", "PLACED", "\"orderNumber\":\"K-8\",\"paymentMethod\":\"online\","
                                                               "\"paymentScreenshotUrl\":\"https://host.invalid/p.png\"")}));
        f.setStatusReply("q1", FakeBackend::json(200, orderJson("q1", "ACCEPTED")));
        BoardWindow w(f);
        QTRY_VERIFY(w.screen->grid()->card("q1"));
        auto *primary = w.screen->grid()->card("q1")->findChild<QPushButton *>(QStringLiteral("order-card-primary"));
        QCOMPARE(primary->text(), QStringLiteral("Review Payment"));
        QTest::mouseClick(primary, Qt::LeftButton);
        QTRY_VERIFY(w.find<QPushButton>("payment-review-accept"));
        QVERIFY(!w.find<IncomingOrderDialog>("incoming-order-dialog"));
        QVERIFY(f.statusRequests("q1").isEmpty());
        QTest::mouseClick(w.find<QPushButton>("payment-review-accept"), Qt::LeftButton);
        QTRY_COMPARE(sentAction(f, "q1"), QStringLiteral("ACCEPT"));
    }
};

KORVELIN_TEST(PromptOnBoardTest)
#include "prompt_on_board_test.moc"
