#include "journey.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "platform/url_launcher.h"
#include "runner/main_app_window.h"
#include "screen_models/maps/desktop_interactive_map_model.h"
#include "screen_models/maps/map_web_host.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/desktop_interactive_map.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>

#include <cmath>

// A named namespace keeps these helpers apart from other journeys' in a unity build.
namespace deliveries_road {

constexpr int kWait = Journey::wait;

// Seed facts (tools/demo_backend/seed/): Gulberg, the branch both roles open on, has one ready
// delivery order without a rider and three riders: Usman on shift, Hamza on shift and out with
// KD-1008 (cash), Imran off shift.
const QString kReadyOrder = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000006");
const QString kUsman = QStringLiteral("8b3f4c5d-6e7f-4a81-8c9d-300000000004");
const QString kHamza = QStringLiteral("5d6e7f80-9a1b-4c2d-8e3f-500000000001");
const QString kImran = QStringLiteral("5d6e7f80-9a1b-4c2d-8e3f-500000000002");

QString textIn(const QWidget *parent, const QString &labelName)
{
    const auto *label = Journey::shownIn<QLabel>(parent, labelName);
    return label ? label->text() : QString();
}

QStringList textsIn(const QWidget *parent, const QString &labelName)
{
    QStringList texts;
    if (parent) {
        for (const QLabel *label : parent->findChildren<QLabel *>(labelName)) {
            if (label->isVisible())
                texts << label->text();
        }
    }
    return texts;
}

// A placeholder covers it while its list loads: the user cannot read or press it yet.
bool covered(const QWidget *widget)
{
    for (const QWidget *up = widget; up; up = up->parentWidget()) {
        if (const auto *skeleton = qobject_cast<const DeliverySkeleton *>(up); skeleton && skeleton->isPlaceholder())
            return true;
    }
    return false;
}

// The visible card of that name once its list has loaded, or null.
QWidget *loaded(const Journey &j, const QString &card)
{
    QWidget *shown = j.shown(card);
    return shown && !covered(shown) ? shown : nullptr;
}

// Waits for an enabled button of that name inside the visible `container` and clicks it. Cards
// are rebuilt as their lists reload, so both are looked up afresh.
void clickIn(Journey &j, const QString &container, const QString &button)
{
    const auto find = [&]() -> QAbstractButton * {
        auto *found = Journey::shownIn<QAbstractButton>(j.shown(container), button);
        return found && found->isEnabled() && !covered(found) ? found : nullptr;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(find(), qPrintable(container + u' ' + button + QStringLiteral(" is not there and enabled")),
                              kWait);
    j.clickButton(find());
}

// The object name of the visible card whose `labelName` label reads `text`, or empty.
QString cardWith(const Journey &j, const QString &prefix, const QString &labelName, const QString &text)
{
    for (QWidget *widget : j.root()->findChildren<QWidget *>()) {
        // The card itself, not the placeholder frame around it that shares the prefix.
        if (widget->isVisible() && widget->objectName().startsWith(prefix) && !qobject_cast<DeliverySkeleton *>(widget)
            && !covered(widget) && textIn(widget, labelName) == text)
            return widget->objectName();
    }
    return {};
}

// The visible order cards of the queue, without the placeholders shown while it loads.
int queueCards(const Journey &j)
{
    int count = 0;
    for (QWidget *widget : j.root()->findChildren<QWidget *>()) {
        if (widget->isVisible() && widget->objectName().startsWith(QLatin1String("queue-order-card-")) && !covered(widget))
            ++count;
    }
    return count;
}

// Cards of a long list are never squeezed below their buttons once laid out: the page scrolls
// instead.
void checkNotSqueezed(const Journey &j, const QString &cardPrefix)
{
    QStringList squeezed;
    const auto measure = [&] {
        squeezed.clear();
        for (QWidget *card : j.root()->findChildren<QWidget *>()) {
            if (!card->isVisible() || !card->objectName().startsWith(cardPrefix))
                continue;
            for (const QAbstractButton *button : card->findChildren<QAbstractButton *>()) {
                if (button->isVisible() && button->height() < button->sizeHint().height())
                    squeezed << card->objectName() + u' ' + button->text();
            }
        }
        return squeezed.isEmpty();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(measure(), qPrintable(squeezed.join(QStringLiteral(", "))), kWait);
}

// Markers drawn by the map's page.
int mapPins(DesktopInteractiveMap *map)
{
    if (!map || !map->host() || !map->model()->isReady())
        return 0;
    QCoro::Task<QVariant> counting
        = map->host()->evaluate(map->model()->loadGeneration(), QStringLiteral("document.querySelectorAll('.pin').length"));
    return runTask(std::move(counting)).toInt();
}

// Clicks a widget that reacts to a press as a whole (a card, a map pin).
void press(Journey &j, const QString &objectName)
{
    QTRY_VERIFY2_WITH_TIMEOUT(j.shown(objectName), qPrintable(objectName), kWait);
    QTest::mouseClick(j.shown(objectName), Qt::LeftButton);
}

// Clicks the middle of one part of a card (its name, its status), where the pointer lands on
// that part rather than on the card's margin.
void pressOn(Journey &j, const QString &cardName, const QString &partName)
{
    const auto part = [&] { return Journey::shownIn(j.shown(cardName), partName); };
    QTRY_VERIFY2_WITH_TIMEOUT(part(), qPrintable(cardName + u' ' + partName), kWait);
    QTest::mouseClick(part(), Qt::LeftButton, {}, part()->rect().center());
}

// Nothing around `widget` cuts it off: each ancestor up to the window shows it whole.
bool shownWhole(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        const QRect inside(widget->mapTo(up, QPoint(0, 0)), widget->size());
        if (!up->rect().contains(inside))
            return false;
        if (up->isWindow())
            break;
    }
    return true;
}

// The Deliveries page end to end for one role that runs deliveries (see Journey): each tab's
// main task, the rider's day it opens, and back. Each class below drives it as its own user on a
// back end of its own.
class DeliveriesRoad : public QObject
{
    Q_OBJECT
protected:
    DeliveriesRoad(QString user, QString password, QString name)
        : m_user(std::move(user)), m_password(std::move(password)), m_name(std::move(name))
    {
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(m_name)); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(m_user, m_password, QStringLiteral("dashboard-screen")); }

    // Five rider figures over the live map, which shows its page (or says it is unavailable);
    // a rider picked on the pin strip gets a card, whose Map and Route buttons work.
    void overviewShowsFiguresMapAndARiderCard()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-deliveries"), QStringLiteral("delivery-management-screen")));
        for (const QString &figure : {QStringLiteral("Total Riders"), QStringLiteral("Live Riders"),
                                      QStringLiteral("Available Riders"), QStringLiteral("Riders on Delivery"),
                                      QStringLiteral("Pending COD")}) {
            const QString tile = QStringLiteral("delivery-metric-") + figure;
            QTRY_VERIFY2_WITH_TIMEOUT(!textIn(m_j.shown(tile), QStringLiteral("delivery-metric-value")).isEmpty(),
                                      qPrintable(figure), kWait);
        }
        QCOMPARE(textIn(m_j.shown(QStringLiteral("delivery-metric-Total Riders")), QStringLiteral("delivery-metric-value")),
                 QStringLiteral("3"));

        // The map shows its page with the branch and the three riders, or says it cannot.
        const auto map = [this] { return m_j.shown<DesktopInteractiveMap>(QStringLiteral("desktop-interactive-map")); };
        const auto settled = [&] {
            DesktopInteractiveMap *shown = map();
            return shown && (shown->model()->hasError() || mapPins(shown) >= 4);
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kWait);
        if (map()->model()->hasError())
            QVERIFY(m_j.shown(QStringLiteral("desktop-map-error")));
        else
            QVERIFY(map()->host()->view() && map()->host()->view()->isVisible());
        // The page paints what it was given.
        QTest::qWait(300);
        JOURNEY_STEP(m_j.look(QStringLiteral("overview-map")));

        JOURNEY_STEP(press(m_j, QStringLiteral("live-map-pin-") + kHamza));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("rider-map-details-card")));
        QWidget *card = m_j.shown(QStringLiteral("rider-map-details-card"));
        QCOMPARE(textIn(card, QStringLiteral("rider-card-name")), QStringLiteral("Hamza Qureshi"));
        QCOMPARE(textIn(m_j.shown(QStringLiteral("rider-card-assigned")), QStringLiteral("rider-card-metric-value")),
                 QStringLiteral("1"));
        Journey::launcher().opened.clear();
        JOURNEY_STEP(m_j.click(QStringLiteral("app-map-button")));
        QTRY_COMPARE_WITH_TIMEOUT(Journey::launcher().opened.size(), 1, kWait);

        // Route opens the rider's day on its recorded route.
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-card-route")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("rider-detail-screen"), QStringLiteral("rider-day-route")));
        QTRY_COMPARE_WITH_TIMEOUT(textIn(m_j.topRoute(), QStringLiteral("rider-header-name")), QStringLiteral("Hamza Qureshi"),
                                  kWait);
        // The recorded trail on the map page, or the map's own unavailable state.
        const auto routeMap = [this] {
            return m_j.shown<DesktopInteractiveMap>(QStringLiteral("route-map"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(routeMap() && (routeMap()->model()->hasError() || mapPins(routeMap()) > 0), kWait);
        QTest::qWait(300);
        JOURNEY_STEP(m_j.look(QStringLiteral("rider-day-route-loaded")));
        JOURNEY_STEP(m_j.back(QStringLiteral("delivery-management-screen")));
        QVERIFY(m_j.shown(QStringLiteral("delivery-overview-tab")));
    }

    // An unassigned ready order goes to a rider through the picker, to another with a reason,
    // and back without one; its history sheet tells who did each and why.
    void queueAssignsReassignsAndUnassigns()
    {
        const QString card = QStringLiteral("queue-order-card-") + kReadyOrder;
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-QUEUE")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(m_j, card), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("queue-unassigned")));
        m_j.clearRequests();

        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("queue-assign")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("eligible-rider-picker")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("rider-choice-") + kUsman), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("picker")));
        // The rider off shift is listed with the reason and cannot be chosen.
        const QString offShift = QStringLiteral("rider-choice-") + kImran;
        QCOMPARE(textIn(m_j.shown(offShift), QStringLiteral("rider-choice-reason")), QStringLiteral("Off shift"));
        JOURNEY_STEP(press(m_j, offShift));
        QTest::qWait(200);
        QVERIFY(m_j.shown(QStringLiteral("eligible-rider-picker")));
        // A click on the rider's name chooses the rider, as one on any part of the card does.
        JOURNEY_STEP(pressOn(m_j, QStringLiteral("rider-choice-") + kUsman, QStringLiteral("rider-choice-name")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Order assigned.")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(card), kWait);

        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-ASSIGNED")));
        QTRY_COMPARE_WITH_TIMEOUT(textIn(loaded(m_j, card), QStringLiteral("queue-party-rider")), QStringLiteral("Usman Rider"),
                                  kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("queue-assigned")));

        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("queue-reassign")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("eligible-rider-picker")));
        JOURNEY_STEP(pressOn(m_j, QStringLiteral("rider-choice-") + kHamza, QStringLiteral("rider-choice-status")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("delivery-reason-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("delivery-reason-field"), QStringLiteral("Closer to the customer")));
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-reason-done")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Order reassigned.")));
        QTRY_COMPARE_WITH_TIMEOUT(textIn(loaded(m_j, card), QStringLiteral("queue-party-rider")),
                                  QStringLiteral("Hamza Qureshi"), kWait);

        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("queue-unassign")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("delivery-reason-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("delivery-reason-field"), QStringLiteral("Customer will collect")));
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-reason-done")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Order unassigned.")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(card), kWait);

        QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/deliveries/assign")).size(), 1);
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/deliveries/orders/") + kReadyOrder + QStringLiteral("/reassign"))
                     .size(),
                 1);
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/deliveries/orders/") + kReadyOrder + QStringLiteral("/unassign"))
                     .size(),
                 1);

        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-UNASSIGNED")));
        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("queue-history")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("delivery-history-sheet")));
        QWidget *sheet = m_j.shown(QStringLiteral("delivery-history-sheet"));
        QTRY_VERIFY_WITH_TIMEOUT(textsIn(sheet, QStringLiteral("history-event-title")).size() >= 4, kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("history")));
        const QStringList reasons = textsIn(sheet, QStringLiteral("history-reason"));
        QVERIFY2(reasons.contains(QStringLiteral("Closer to the customer")), qPrintable(reasons.join(u'|')));
        QVERIFY2(reasons.contains(QStringLiteral("Customer will collect")), qPrintable(reasons.join(u'|')));
        // This user made every change of this order.
        QStringList actors = textsIn(sheet, QStringLiteral("history-chip-by"));
        actors.removeDuplicates();
        QCOMPARE(actors, QStringList{m_role});
        JOURNEY_STEP(m_j.click(QStringLiteral("history-sheet-close")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("delivery-history-sheet")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("delivery-management-screen"), QStringLiteral("queue-after-history")));
    }

    // The closed views list finished orders by period.
    void closedViewsFilterByPeriod()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-COMPLETED")));
        QList<int> counts;
        for (const QString &period : {QStringLiteral("TODAY"), QStringLiteral("YESTERDAY"), QStringLiteral("THIS_WEEK"),
                                      QStringLiteral("THIS_MONTH"), QStringLiteral("ALL")}) {
            JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-") + period));
            QTRY_VERIFY_WITH_TIMEOUT(queueCards(m_j) > 0 || m_j.shown(QStringLiteral("delivery-empty-card")), kWait);
            counts << queueCards(m_j);
        }
        JOURNEY_STEP(checkNotSqueezed(m_j, QStringLiteral("queue-order-card-")));
        JOURNEY_STEP(m_j.look(QStringLiteral("completed-all")));
        // Gulberg's twelve deliveries of the last five weeks; each period holds those of the shorter.
        QVERIFY2(counts.at(0) <= counts.at(2) && counts.at(2) <= counts.at(3) && counts.at(3) <= counts.at(4),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(counts.at(0)).arg(counts.at(2)).arg(counts.at(3)).arg(counts.at(4))));
        QCOMPARE(counts.at(4), 12);

        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-CANCELLED")));
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-THIS_MONTH")));
        QTRY_VERIFY_WITH_TIMEOUT(queueCards(m_j) > 0 || m_j.shown(QStringLiteral("delivery-empty-card")), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("cancelled")));
    }

    // A rider is created on the branch (the 201 once brought the console down), edited,
    // deactivated after the question and reactivated; a rider who holds an order is refused; a
    // rider of two branches reactivated on one keeps both.
    void ridersAreAddedEditedDeactivatedAndReactivated()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-RIDERS")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(m_j, QStringLiteral("rider-card-") + kHamza), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("riders")));

        JOURNEY_STEP(m_j.click(QStringLiteral("riders-add")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("rider-form-page")));
        QTRY_VERIFY_WITH_TIMEOUT(textIn(m_j.topRoute(), QStringLiteral("rider-quota-text")).startsWith(u"Shared riders: 8"),
                                 kWait);
        JOURNEY_STEP(m_j.type(QStringLiteral("rider-input-fullName"), QStringLiteral("Bilal Ahmed")));
        JOURNEY_STEP(m_j.type(QStringLiteral("rider-input-phone"), QStringLiteral("+92 300 1234567")));
        JOURNEY_STEP(m_j.type(QStringLiteral("rider-input-username"), QStringLiteral("bilal.rider")));
        JOURNEY_STEP(m_j.type(QStringLiteral("rider-input-password"), QStringLiteral("ride-safe-42")));
        JOURNEY_STEP(m_j.look(QStringLiteral("rider-form-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("delivery-management-screen"), QStringLiteral("rider-created")));
        const QList<bj::object> created = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/riders"));
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().at("status").to_number<qint64>(), qint64(201));
        QString card;
        const auto found = [&] {
            card = cardWith(m_j, QStringLiteral("rider-card-"), QStringLiteral("rider-card-name"), QStringLiteral("Bilal Ahmed"));
            return !card.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(found(), kWait);
        QCOMPARE(textIn(loaded(m_j, card), QStringLiteral("rider-card-phone")), QStringLiteral("+92 300 1234567"));

        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("rider-edit")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("rider-form-page"), QStringLiteral("rider-edit")));
        QCOMPARE(m_j.shown<QLineEdit>(QStringLiteral("rider-input-fullName"))->text(), QStringLiteral("Bilal Ahmed"));
        JOURNEY_STEP(m_j.type(QStringLiteral("rider-input-phone"), QStringLiteral("+92 300 7654321")));
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("delivery-management-screen"), QStringLiteral("rider-edited")));
        QTRY_COMPARE_WITH_TIMEOUT(textIn(loaded(m_j, card), QStringLiteral("rider-card-phone")), QStringLiteral("+92 300 7654321"),
                                  kWait);
        const QString riderPath = QStringLiteral("/api/v1/admin/riders/") + card.mid(QStringLiteral("rider-card-").size());
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), riderPath).size(), 1);

        // Hamza is out with an order: the back end refuses and the card stays.
        const QString hamza = QStringLiteral("rider-card-") + kHamza;
        JOURNEY_STEP(clickIn(m_j, hamza, QStringLiteral("rider-deactivate")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("rider-deactivate-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-deactivate-confirm")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Hamza Qureshi still holds order KD-1008.")));
        JOURNEY_STEP(m_j.look(QStringLiteral("deactivation-refused")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(m_j, hamza), kWait);

        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("rider-deactivate")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("rider-deactivate-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-deactivate-confirm")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Rider deactivated.")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(card), kWait);
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-INACTIVE")));
        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("rider-reactivate")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Rider reactivated.")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(card), kWait);
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-ACTIVE")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(m_j, card), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("rider-reactivated")));

        // Imran serves Gulberg and Model Town: brought back on Gulberg, he keeps both.
        const QString imran = QStringLiteral("rider-card-") + kImran;
        const QString both = QStringLiteral("Copper Pot Kitchen - Gulberg, Copper Pot Kitchen - Model Town");
        QTRY_COMPARE_WITH_TIMEOUT(textIn(loaded(m_j, imran), QStringLiteral("rider-card-branches")), both, kWait);
        JOURNEY_STEP(clickIn(m_j, imran, QStringLiteral("rider-deactivate")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("rider-deactivate-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-deactivate-confirm")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(imran), kWait);
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-INACTIVE")));
        JOURNEY_STEP(clickIn(m_j, imran, QStringLiteral("rider-reactivate")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(imran), kWait);
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-ACTIVE")));
        QTRY_COMPARE_WITH_TIMEOUT(textIn(loaded(m_j, imran), QStringLiteral("rider-card-branches")), both, kWait);
    }

    // "Performance" opens the rider's day: today, yesterday and a day typed in the date dialog,
    // then the route with its timeline filtered to one kind of event.
    void riderDayByRangeAndTimeline()
    {
        JOURNEY_STEP(clickIn(m_j, QStringLiteral("rider-card-") + kHamza, QStringLiteral("rider-performance")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("rider-detail-screen"), QStringLiteral("rider-day")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("rider-metric-grid")), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("rider-day-today")));
        const QString riderPath = QStringLiteral("/api/v1/admin/deliveries/riders/") + kHamza;
        const auto asked = [this, riderPath](const QString &path, const QString &query) {
            for (const bj::object &entry : m_j.succeeded(QStringLiteral("GET"), riderPath + path)) {
                if (Journey::textAt(entry, "target").contains(query))
                    return true;
            }
            return false;
        };
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-range-yesterday")));
        QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("/stats"), QStringLiteral("range=YESTERDAY")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("rider-metric-grid")), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("rider-day-yesterday")));

        JOURNEY_STEP(m_j.click(QStringLiteral("rider-range-custom")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("rider-date-picker-surface")));
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-date-picker-mode")));
        const QDate day = QDate::currentDate().addDays(-2);
        JOURNEY_STEP(m_j.type(QStringLiteral("rider-date-picker-field"), day.toString(QStringLiteral("MM/dd/yyyy"))));
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-date-picker-apply")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("rider-date-picker-surface")));
        // The day from the branch's midnight (Asia/Karachi, five hours ahead of UTC).
        const QString from = QStringLiteral("from=") + day.addDays(-1).toString(Qt::ISODate) + QStringLiteral("T19%3A00");
        QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("/stats"), from), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("rider-metric-grid")), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("rider-day-custom")));

        JOURNEY_STEP(m_j.click(QStringLiteral("rider-range-today")));
        QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("/stats"), QStringLiteral("range=TODAY")), kWait);
        JOURNEY_STEP(m_j.click(QStringLiteral("rider-section-route")));
        JOURNEY_STEP(m_j.click(QStringLiteral("activity-filters")));
        JOURNEY_STEP(m_j.click(QStringLiteral("activity-filter-ORDER_DELIVERED")));
        QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("/timeline"), QStringLiteral("ORDER_DELIVERED")), kWait);
        // Today's deliveries, or the timeline's own message when the seed's fell on yesterday.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("activity-count")) || m_j.shown(QStringLiteral("activity-message")),
                                 kWait);
        // As the user scrolls down to it.
        m_j.shown<QScrollArea>(QStringLiteral("rider-detail-scroll"))
            ->ensureWidgetVisible(m_j.shown(QStringLiteral("activity-controls")), 0, 300);
        JOURNEY_STEP(m_j.look(QStringLiteral("rider-day-timeline")));
        JOURNEY_STEP(m_j.back(QStringLiteral("delivery-management-screen")));
        QVERIFY(m_j.shown(QStringLiteral("riders-tab")));

        // "Route" opens the same day on its recorded route.
        JOURNEY_STEP(clickIn(m_j, QStringLiteral("rider-card-") + kHamza, QStringLiteral("rider-route")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("rider-detail-screen"), QStringLiteral("rider-route-from-card")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("rider-route-section")), kWait);
        QVERIFY(!m_j.shown(QStringLiteral("rider-metric-grid")));
        JOURNEY_STEP(m_j.back(QStringLiteral("delivery-management-screen")));
        QVERIFY(m_j.shown(QStringLiteral("riders-tab")));
    }

    // A rider's pending cash is settled in full and shows under Settled with its receipt.
    void cashIsSettled()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-CASH")));
        // Every balance still open, whenever its orders were delivered.
        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-ALL")));
        const QString card = QStringLiteral("cash-card-") + kHamza;
        QTRY_VERIFY_WITH_TIMEOUT(loaded(m_j, card), kWait);
        JOURNEY_STEP(checkNotSqueezed(m_j, QStringLiteral("cash-card-")));
        JOURNEY_STEP(m_j.look(QStringLiteral("cash-pending")));
        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("cash-settle")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("cash-settlement-dialog")));
        // Every order is ticked: the whole balance is handed in.
        QString balance;
        const auto balanceShown = [&] {
            balance = textIn(m_j.shown(QStringLiteral("cash-settlement-dialog")), QStringLiteral("settlement-balance"));
            balance.remove(QRegularExpression(QStringLiteral("[^0-9.]")));
            return !balance.isEmpty() && balance.toDouble() > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(balanceShown(), kWait);
        // More than the balance is refused, and the message stands in full above the buttons
        // in the default window and in a large one.
        JOURNEY_STEP(m_j.type(QStringLiteral("settlement-amount"), QString::number(balance.toDouble() + 1, 'f', 2)));
        JOURNEY_STEP(m_j.click(QStringLiteral("settlement-confirm")));
        const auto refused = [this] {
            const auto *text = Journey::shownIn<QLabel>(m_j.shown(QStringLiteral("settlement-error")), QStringLiteral("onboarding-notice-text"));
            return text && text->text() == u"Amount exceeds the selected remaining balance." && shownWhole(text)
                && text->height() >= text->heightForWidth(text->width());
        };
        for (const QSize size : {QSize(1100, 700), QSize(1440, 960)}) {
            m_j.resize(size);
            QTRY_VERIFY2_WITH_TIMEOUT(refused(), qPrintable(QStringLiteral("the refusal is not shown whole at %1 x %2").arg(size.width()).arg(size.height())),
                                      kWait);
            JOURNEY_STEP(m_j.look(QStringLiteral("settlement-refused-%1").arg(size.width())));
        }
        m_j.resize(QSize(1100, 700));
        JOURNEY_STEP(m_j.type(QStringLiteral("settlement-amount"), balance));
        // The note takes what the user types after clicking into it.
        auto *note = m_j.shown<QPlainTextEdit>(QStringLiteral("settlement-note"));
        QVERIFY(note);
        QTest::mouseClick(note->viewport(), Qt::LeftButton, {}, note->viewport()->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(note->hasFocus(), kWait);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Counted at the counter"));
        QCOMPARE(note->toPlainText(), QStringLiteral("Counted at the counter"));
        JOURNEY_STEP(m_j.look(QStringLiteral("settlement-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("settlement-confirm")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Cash settlement recorded.")));
        const QList<bj::object> settled = m_j.succeeded(
            QStringLiteral("POST"), QStringLiteral("/api/v1/admin/deliveries/cash-collections/") + kHamza + QStringLiteral("/settle"));
        QCOMPARE(settled.size(), 1);
        const std::optional<bj::value> body = parseJson(Journey::textAt(settled.first(), "body").toUtf8());
        QVERIFY(body && body->is_object());
        QCOMPARE(body->at("amountMinor").to_number<qint64>(), qint64(std::llround(balance.toDouble() * 100)));
        QCOMPARE(Journey::textAt(body->as_object(), "note"), QStringLiteral("Counted at the counter"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(card), kWait);

        JOURNEY_STEP(m_j.click(QStringLiteral("delivery-filter-SETTLED")));
        QTRY_VERIFY_WITH_TIMEOUT(textIn(loaded(m_j, card), QStringLiteral("cash-card-receipt")).startsWith(u"Receipt: "), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("settled")));
    }

    void signOut() { m_j.signOut(); }

protected:
    // How the history names this user's role.
    QString m_role;

private:
    QString m_user;
    QString m_password;
    QString m_name;
    Journey m_j;
};

// The Dispatch page for one role that runs deliveries: a ready order is dispatched, then
// marked delivered; each leaves its list at once and shows in the next list when it is read.
class DispatchRoad : public QObject
{
    Q_OBJECT
protected:
    DispatchRoad(QString user, QString password, QString name)
        : m_user(std::move(user)), m_password(std::move(password)), m_name(std::move(name))
    {
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(m_name)); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(m_user, m_password, QStringLiteral("dashboard-screen")); }

    void orderDetailsOpenAndComeBack()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-dispatch"), QStringLiteral("dispatch-screen")));
        const QString card = QStringLiteral("dispatch-order-card-") + kReadyOrder;
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(card), kWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("dispatch-ready")));
        QCOMPARE(textIn(m_j.shown(card), QStringLiteral("dispatch-order-title")), QStringLiteral("Order #KD-1006"));
        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("dispatch-order-details")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("order-details-screen")));
        JOURNEY_STEP(m_j.back(QStringLiteral("dispatch-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(card), kWait);
    }

    void readyOrderIsDispatchedThenDelivered()
    {
        const QString card = QStringLiteral("dispatch-order-card-") + kReadyOrder;
        m_j.clearRequests();
        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("dispatch-order-action")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Dispatch done.")));
        // It leaves "Ready" at once: nothing offers to dispatch it a second time.
        QVERIFY(!m_j.shown(card));

        // Opening the other list reads it at once.
        JOURNEY_STEP(m_j.click(QStringLiteral("dispatch-bucket-dispatched")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(card), kWait);
        QCOMPARE(Journey::shownIn<QAbstractButton>(m_j.shown(card), QStringLiteral("dispatch-order-action"))->text(),
                 QStringLiteral("Mark Delivered"));
        JOURNEY_STEP(m_j.look(QStringLiteral("dispatch-dispatched")));
        JOURNEY_STEP(clickIn(m_j, card, QStringLiteral("dispatch-order-action")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Mark Delivered done.")));

        JOURNEY_STEP(m_j.click(QStringLiteral("dispatch-bucket-ready")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("dispatch-order-card-9c4a5b6d-7e8f-4b92-9dae-400000000007")), kWait);
        QVERIFY(!m_j.shown(card));
        JOURNEY_STEP(m_j.click(QStringLiteral("dispatch-bucket-dispatched")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("dispatch-skeleton-card")), kWait);
        QVERIFY(!m_j.shown(card));
        JOURNEY_STEP(m_j.look(QStringLiteral("dispatch-delivered")));

        QStringList actions;
        for (const bj::object &entry : m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/orders/") + kReadyOrder + QStringLiteral("/status"))) {
            const std::optional<bj::value> body = parseJson(Journey::textAt(entry, "body").toUtf8());
            QVERIFY(body && body->is_object());
            actions << Journey::textAt(body->get_object(), "action");
        }
        QCOMPARE(actions, QStringList({QStringLiteral("DISPATCH"), QStringLiteral("MARK_DELIVERED")}));
    }

    void signOut() { m_j.signOut(); }

private:
    QString m_user;
    QString m_password;
    QString m_name;
    Journey m_j;
};

} // namespace deliveries_road

class DeliveriesOwnerJourney : public deliveries_road::DeliveriesRoad
{
    Q_OBJECT
public:
    DeliveriesOwnerJourney()
        : DeliveriesRoad(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("deliveries-owner"))
    {
        m_role = QStringLiteral("Tenant Owner");
    }
};

class DeliveriesManagerJourney : public deliveries_road::DeliveriesRoad
{
    Q_OBJECT
public:
    DeliveriesManagerJourney()
        : DeliveriesRoad(QStringLiteral("manager"), QStringLiteral("demo-manager"), QStringLiteral("deliveries-manager"))
    {
        m_role = QStringLiteral("Branch Manager");
    }
};

class DispatchOwnerJourney : public deliveries_road::DispatchRoad
{
    Q_OBJECT
public:
    DispatchOwnerJourney()
        : DispatchRoad(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dispatch-owner"))
    {
    }
};

class DispatchManagerJourney : public deliveries_road::DispatchRoad
{
    Q_OBJECT
public:
    DispatchManagerJourney()
        : DispatchRoad(QStringLiteral("manager"), QStringLiteral("demo-manager"), QStringLiteral("dispatch-manager"))
    {
    }
};

// The dispatcher works from the live orders board: the drawer offers neither Deliveries nor
// Dispatch.
class DispatchDispatcherJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("dispatch-dispatcher"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn()
    {
        m_j.signIn(QStringLiteral("dispatcher"), QStringLiteral("demo-dispatcher"), QStringLiteral("live-orders-screen"));
    }

    void theDrawerOffersNeitherPage()
    {
        JOURNEY_STEP(m_j.closePrompts());
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("drawer-item-liveOrders")), Journey::wait);
        QVERIFY(!m_j.shown(QStringLiteral("drawer-item-deliveries")));
        QVERIFY(!m_j.shown(QStringLiteral("drawer-item-dispatch")));
        JOURNEY_STEP(m_j.look(QStringLiteral("dispatcher-drawer")));
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
};

KORVELIN_TEST(DeliveriesOwnerJourney)
KORVELIN_TEST(DeliveriesManagerJourney)
KORVELIN_TEST(DispatchOwnerJourney)
KORVELIN_TEST(DispatchManagerJourney)
KORVELIN_TEST(DispatchDispatcherJourney)
#include "deliveries_journey_test.moc"
