/*
 * Drives the console's Settings pages through their widgets, as three Qt Test classes: the owner
 * on the Settings page, the owner on the brand and homepage pages behind it, and a branch manager.
 * Widgets are found by object name, used as a user would use them, and the JSON the back end
 * accepted is compared with what was entered; many steps then reload the page and read the values
 * back. Each class holds one Journey and a SettingsRoad bound to it, so its slots share one
 * signed-in console. Slots run in the order they are declared, and later ones count on what
 * earlier ones saved, added or switched.
 */
#include "journey.h"

#include "support/test_registry.h"

#include "platform/file_picker.h"
// The journey owns the window (journey.h declares it only).
#include "runner/main_app_window.h"
#include "screens/brand_accounts_screen.h"
#include "screens/brand_type_tags_screen.h"
#include "screens/marketplace/brand_membership_screens.h"
#include "screens/settings/settings_layout_kit.h"
#include "screen_models/marketplace_home/section_brand_order_model.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_nav.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTextDocumentFragment>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Seed facts (tools/demo_backend/seed/).
const QString kSettingsCopperPot = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kSettingsLantern = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");
// Forms the exact path of the PUT that editAndDeleteCharges looks for. If the seeded charge had
// another id, sent() would find no such request and the comparison of the fee's values would fail.
const QString kSettingsPackagingFee = QStringLiteral("9e4d2c1b-0a3f-4b5c-8d7e-400000000002");
// The inactive card payment setting of Gulberg and Model Town.
const QString kSettingsCardSetting = QStringLiteral("5c0b8a1e-2f3d-4e5a-9b6c-300000000003");

// Joins the branch id and an endpoint name; the slash between them is added here, so `tail` comes
// without one. For a branch id X and "opening-slots" the result is
// "/api/v1/admin/branches/X/opening-slots". It is a literal path, not a pattern: sent() escapes it
// before matching.
QString settingsBranchPath(const QString &branchId, const char *tail)
{
    return QStringLiteral("/api/v1/admin/branches/") + branchId + u'/' + QLatin1String(tail);
}

// The steps the Settings journeys share over the harness: controls that are no buttons (the
// switches, swatches and painted lists of these pages), pages that scroll, the one Save, and
// what the back end received.
class SettingsRoad
{
public:
    // Keeps a reference to the harness and does not own it, so the Journey has to outlive this
    // object. The test classes see to that by the order of their members.
    explicit SettingsRoad(Journey &journey)
        : m_j(journey)
    {
    }

    // Brings a widget of a scrolling page into view, as the user scrolls to it.
    static void reveal(QWidget *widget)
    {
        // Starts at the parent and goes up to the window, so with nested scroll areas the inner
        // one scrolls first and the outer one then brings the already placed widget into view. The
        // widget is an ancestor's descendant by construction, which ensureWidgetVisible requires.
        // The 24 pixel margins keep it off the edge of the viewport. A null widget is not accepted
        // here; callers check before.
        for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(parent))
                area->ensureWidgetVisible(widget, 24, 24);
        }
        // Runs the event loop for a moment, so that the scrolling and any layout or painting it
        // sets off are done before the caller reads positions or clicks.
        QTest::qWait(30);
    }

    // A wheel turned `notches` up (down when negative) with the pointer over `widget`, delivered as
    // the window system delivers it: to that widget, then up its parents until one takes it.
    static void turnWheel(QWidget *widget, int notches)
    {
        // The pointer is held in two forms: the position on screen, which is the same for every
        // receiver, and `at`, which is local to the widget now receiving the event and is
        // translated on the way up.
        QPointF at = QRectF(widget->rect()).center();
        const QPointF global = widget->mapToGlobal(at);
        for (QWidget *w = widget; w; w = w->parentWidget()) {
            // A fresh event for each receiver, since the local position differs and the accepted
            // flag of the last one must not carry over. Qt counts wheel movement in eighths of a
            // degree, and a usual notch is 15 degrees, so one notch is 120: `notches` of -1 gives
            // a delta of -120 and moves a page down.
            QWheelEvent turn(at, global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &turn);
            // The walk ends where Qt's own propagation would: at the widget that accepts the
            // event, at a window, or at a widget that keeps mouse events from its parent.
            if (turn.isAccepted() || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation))
                break;
            // Translates the position before the loop moves on to the parent. For a widget placed
            // at (10, 5) in its parent, the local point (50, 10) becomes (60, 15) there. Done
            // after the move, it would be translated by the wrong widget's offset.
            at = w->mapToParent(at);
        }
        QTest::qWait(30);
    }

    // The text a control shows: a field's, a label's, a button's or a pill's.
    QString textOf(const QString &name) const
    {
        // A widget that is not shown fails every cast below and yields an empty string, as does a
        // widget of another type. An empty result therefore does not tell "blank" from "not
        // there"; save() makes use of this when it waits for the unsaved notice to go.
        QWidget *widget = m_j.shown(name);
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            return line->text();
        // Takes out the ampersands that mark a button's keyboard shortcut, so a text stored as
        // "&Save" compares as "Save". A doubled ampersand, which Qt draws as one, is removed as
        // well.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            return button->text().remove(u'&');
        if (auto *label = qobject_cast<QLabel *>(widget))
            return label->text();
        if (auto *pill = qobject_cast<SettingsPill *>(widget))
            return pill->text();
        return {};
    }

    // False means either switched off or not on screen. A check that a switch is off has to make
    // sure separately that the switch is there, as instantCards does by asking shown() first.
    bool toggled(const QString &name) const
    {
        auto *toggle = m_j.shown<ActiveTogglePill>(name);
        return toggle && toggle->value();
    }

    // The visible widget of that name once it is there (null after the wait).
    QWidget *waitFor(const QString &name) const
    {
        // The lookup is repeated after the wait, so the pointer handed back is the current widget
        // and not one remembered from inside the polling. It stays valid only as long as the page
        // does not rebuild that widget, so callers use it at once.
        return QTest::qWaitFor([&] { return m_j.shown(name) != nullptr; }, Journey::wait) ? m_j.shown(name) : nullptr;
    }

    // A button scrolled into view, then clicked.
    void press(const QString &name)
    {
        // A failed QVERIFY2 returns from this helper alone, not from the test slot that called it,
        // so a caller with further steps has to look at the outcome itself. The check also guards
        // the lookup below, which reveal() would otherwise follow through a null pointer.
        QVERIFY2(waitFor(name), qPrintable(name));
        reveal(m_j.shown(name));
        m_j.click(name);
    }

    // A click on a widget that is no button, once the page may be left (the console ignores a
    // move within half a second of the last one).
    void tapWidget(QWidget *widget)
    {
        // Null is accepted and turned into a test failure, so callers can pass the result of
        // waitFor() or chargeTile() straight in.
        QVERIFY(widget);
        QTRY_VERIFY_WITH_TIMEOUT(!AppNav::isBusy(), Journey::wait);
        reveal(widget);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // A switch or swatch, once it takes taps.
    void tap(const QString &name)
    {
        // Looks the widget up again at each poll, because the page may replace it while loading. A
        // swatch is no ActiveTogglePill, so for it being shown and enabled is enough; a switch
        // must also accept taps and must not be loading, or the click would be sent while the
        // switch is not ready for it.
        const auto ready = [&] {
            QWidget *widget = m_j.shown(name);
            auto *toggle = qobject_cast<ActiveTogglePill *>(widget);
            return widget && widget->isEnabled() && (!toggle || (toggle->isTapEnabled() && !toggle->isLoading()));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(ready(), qPrintable(name + QStringLiteral(" is not there to tap")), Journey::wait);
        tapWidget(m_j.shown(name));
    }

    // A check box, on its box: the box spans its row, its label does not.
    void check(QAbstractButton *box)
    {
        // The click goes 8 pixels in from the left edge at half the height. With a box 600 wide
        // and 40 high, QTest's default point would be the middle, about (300, 20), beyond a short
        // label, where a check box does not react; this one is (8, 20), on the indicator.
        QVERIFY(box);
        reveal(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    void typeInView(const QString &name, const QString &text)
    {
        // Waits for the field to be enabled as well as shown, since a card can be on screen before
        // its field may be edited. The first half of the condition protects the second from a null
        // widget.
        QTRY_VERIFY2_WITH_TIMEOUT(m_j.shown(name) && m_j.shown(name)->isEnabled(), qPrintable(name), Journey::wait);
        reveal(m_j.shown(name));
        m_j.type(name, text);
    }

    void showAndLook(const QString &name, const QString &shot)
    {
        // Scrolls before looking, because the cards this is used for can lie below the part of the
        // page on screen.
        QVERIFY2(waitFor(name), qPrintable(name));
        reveal(m_j.shown(name));
        m_j.look(shot);
    }

    // The page's one Save: its toast, and nothing left unsaved.
    void save()
    {
        // Forgets the requests recorded so far, so that sent() afterwards can find only what this
        // Save sends. Without it, a body from an earlier save to the same path could satisfy the
        // comparison.
        m_j.clearRequests();
        JOURNEY_STEP(press(QStringLiteral("settings-save")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Settings saved.")));
        // Compares with an empty string, which textOf() returns both for a notice that has gone
        // and for one without text. The wait is needed because the toast and the notice need not
        // change in the same turn of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("settings-unsaved-notice")), QString(), Journey::wait);
    }

    // The Save of a page that writes progression for every branch: it asks first.
    void saveConfirmingEveryBranch()
    {
        // Ends with the confirming click and waits for no toast, because the outcome depends on
        // who saves: the owner's step then expects "Settings saved.", the manager's first attempt
        // a refusal. Requests are cleared first, as in save(), so the bulk write can be read by
        // sent().
        m_j.clearRequests();
        JOURNEY_STEP(press(QStringLiteral("settings-save")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("auto-stage-bulk-dialog")));
        m_j.click(QStringLiteral("confirm-auto-stage-bulk"));
    }

    // The Settings page built anew from the back end: away to the dashboard and back.
    void reload()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-dashboard"), QStringLiteral("dashboard-screen")));
        m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen"));
    }

    // The header's branch switcher, to the branch of that id; the page follows.
    void switchTo(const QString &branchId)
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(tapWidget(m_j.shown(QStringLiteral("branch-header-switcher"))));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("branch-select-screen")));
        JOURNEY_STEP(tapWidget(waitFor(QStringLiteral("branch-card-") + branchId)));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("settings-screen")));
        // The Settings page alone does not show which branch it is on. The minutes field carries
        // the branch id in its object name, so its appearance tells that the page now holds the
        // chosen branch and that what follows will not read the former one.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("auto-stage-minutes-") + branchId), Journey::wait);
    }

    // Signing out from the Settings page leaves no error behind for the next user.
    void signOutQuietly()
    {
        JOURNEY_STEP(m_j.signOut());
        // There is no event to wait for when nothing should happen, so half a second is left for
        // late answers to requests still under way at sign-out to raise their toast.
        QTest::qWait(500);
        // Looks at the beginning of the last toast only. A success message left over from an
        // earlier step, such as "Settings saved.", passes.
        QVERIFY2(!m_j.lastToast().startsWith(QLatin1String("Failed")), qPrintable(m_j.lastToast()));
    }

    // Picks an entry of the pop-up menu on screen.
    void chooseFromMenu(const QString &actionName)
    {
        // Filled in by the wait below: each poll assigns the pop-up cast to QMenu, so a missing
        // pop-up or one of another kind counts as no menu yet, and the pointer is set once the
        // wait succeeds.
        QMenu *menu = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), "no menu opened", Journey::wait);
        // Searches the menu's children by object name, so the action has to be owned by the menu;
        // its visible text plays no part.
        auto *action = menu->findChild<QAction *>(actionName);
        QVERIFY2(action && action->isEnabled(), qPrintable(actionName));
        // Menu entries are painted by the menu and are no widgets of their own, so the click goes
        // to the menu itself, at the centre of the rectangle it gives for the action.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        // An open pop-up takes the mouse and keyboard input of the application, so the helper
        // returns only once it has closed and the next step can reach the page.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), Journey::wait);
    }

    // Picks `text` in the first select field inside `within`, through its pop-up list.
    void chooseInSelect(const QString &within, const QString &text)
    {
        // The container is asked for first in the wait below, so the search inside it does not
        // start from a null widget. Searching inside `within` matters because the select's object
        // name says nothing about which form it belongs to.
        QWidget *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(within) && (field = Journey::shownIn(m_j.shown(within), QStringLiteral("marketing-select-button"))),
                                 Journey::wait);
        QTest::mouseClick(field, Qt::LeftButton);
        QListView *list = nullptr;
        // Sets `list` as a side effect and reports whether it was found. A null pop-up is handled,
        // since the pop-up may not be open at the first polls.
        const auto popupList = [&] {
            QWidget *popup = QApplication::activePopupWidget();
            list = popup ? popup->findChild<QListView *>(QStringLiteral("marketing-select-list")) : nullptr;
            return list != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(popupList(), Journey::wait);
        // Compares the display text of each row exactly, clicks the first match and returns once
        // the pop-up has closed. Reaching the QFAIL after the loop therefore means that no row had
        // the wanted text.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString() == text) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), Journey::wait);
                return;
            }
        }
        QFAIL(qPrintable(text + QStringLiteral(" is not offered")));
    }

    // The texts of the visible labels of that name inside `page`, top to bottom.
    QStringList labelsDown(const QString &page, const QString &name) const
    {
        // Stays empty when the page is not shown, so callers can poll the result while the page
        // loads instead of checking for the page first.
        QStringList texts;
        QWidget *host = m_j.shown(page);
        QList<QLabel *> labels = host ? host->findChildren<QLabel *>(name) : QList<QLabel *>();
        // Hidden labels are dropped before sorting; their positions say nothing about what the
        // user sees and they would shift the indexes callers rely on.
        labels.removeIf([](const QLabel *label) { return !label->isVisible(); });
        // findChildren returns labels in the order of the object tree, which need not be the order
        // on screen. The labels sit in different parents, so their own y values cannot be
        // compared; mapped to the screen they can. brandMenu() and the section checks use the
        // resulting index as the position in the list.
        std::sort(labels.begin(), labels.end(),
                  [](const QLabel *a, const QLabel *b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        for (const QLabel *label : std::as_const(labels))
            texts.append(label->text());
        return texts;
    }

    // The body of the last request of that method and path the back end accepted (null when none).
    bj::value sent(const QString &method, const QString &path) const
    {
        // succeeded() takes a pattern, as the calls with "[^/]+" show, while this helper takes a
        // literal path. Escaping keeps characters such as the dash or a dot from being read as
        // pattern syntax.
        const QList<bj::object> found = m_j.succeeded(method, QRegularExpression::escape(path));
        if (found.isEmpty())
            return nullptr;
        // A body that does not parse as JSON also ends as a null value. The brand form's upload is
        // such a case, which is why brands() reads that body as text instead of going through this
        // helper.
        return parseJson(Journey::textAt(found.last(), "body").toUtf8()).value_or(nullptr);
    }

    // Takes a pointer because jsonread::field() returns one. A missing field gives an empty
    // string, so a comparison fails with an empty actual value and not with a crash.
    static QString jsonText(const bj::value *value) { return value ? QString::fromUtf8(writeJson(*value)) : QString(); }
    // Lets the result of sent() be passed directly; the temporary lives until the call has
    // returned the text.
    static QString jsonText(const bj::value &value) { return jsonText(&value); }

    // Every text the user can see inside `within` stands out from what it is drawn on: the
    // most common colour of its box is its face, the colour farthest from it in brightness
    // (seen a few times at least) its ink, and the two differ by 3:1 or more. Boxes the
    // new-order notice covers, or that are partly scrolled away, are left out.
    void readableTexts(const QString &where, QWidget *within)
    {
        // Measures what was actually painted, not the colours set in a palette or style sheet, so
        // it also covers text over painted backgrounds. Texts are only judged while fully in view,
        // so a long page has to be scrolled and passed to this method screen by screen, as
        // appearance() does.
        QVERIFY(within);
        QWidget *window = m_j.root();
        // One picture of the whole window serves for all texts, so they are judged in the same
        // state. The fixed 32-bit format gives opaque pixel values that can be counted as hash
        // keys.
        const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Widget rectangles are in logical pixels and the picture is in device pixels. At a ratio
        // of 2 the logical point (100, 50) is read at (200, 100).
        const qreal ratio = picture.devicePixelRatio();
        QWidget *notice = m_j.shown(QStringLiteral("new-order-sticky-notice"));
        // Without a notice the rectangle stays null, and a null rectangle intersects nothing, so
        // no text is left out on its account.
        const QRect noticeBox = notice ? QRect(notice->mapTo(window, QPoint(0, 0)), notice->size()) : QRect();
        QList<QWidget *> texts;
        for (QLabel *label : within->findChildren<QLabel *>())
            texts.append(label);
        for (QAbstractButton *button : within->findChildren<QAbstractButton *>())
            texts.append(button);
        QStringList faint;
        for (QWidget *widget : std::as_const(texts)) {
            const QString text = shownText(widget);
            // Disabled controls are left out, as are texts without visible characters.
            // visibleRegion() is smaller than the widget's own rectangle when a parent clips it or
            // a sibling covers it; the pixels found there would belong to something else, so such
            // a widget is passed over.
            if (!widget->isVisible() || !widget->isEnabled() || text.trimmed().isEmpty()
                || widget->visibleRegion() != QRegion(widget->rect()))
                continue;
            const QRect box(widget->mapTo(window, QPoint(0, 0)), widget->size());
            if (!window->rect().contains(box) || box.intersects(noticeBox))
                continue;
            QHash<QRgb, int> counts;
            // Reads one picture pixel per logical pixel. bottom() and right() of a QRect are the
            // last row and column inside it, hence the inclusive comparison.
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x)
                    ++counts[picture.pixel(int(x * ratio), int(y * ratio))];
            }
            QRgb face = 0;
            int most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                // The background usually covers more of a text's box than the letters do, so the
                // commonest colour stands for it. When two colours are equally common, the one met
                // first in the hash wins.
                if (it.value() > most) {
                    most = it.value();
                    face = it.key();
                }
            }
            // 1 is the contrast of a colour with itself. A text drawn in exactly its background
            // colour leaves no second colour to compare, stays at 1.00 and is reported.
            double best = 1;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                // Colours on fewer than three pixels are ignored, so a stray pixel cannot make a
                // faint text pass. Edge pixels of smoothed letters lie between ink and background,
                // so the strongest contrast comes from the ink itself.
                if (it.value() >= 3)
                    best = std::max(best, contrast(face, it.key()));
            }
            // On a white face, ink of #767676 gives about 4.54 and passes, while #999999 gives
            // about 2.85 and is listed. The entry names the first 40 characters of the text, the
            // widget and the ratio.
            if (best < 3.0)
                faint.append(QStringLiteral("\"%1\" (%2) %3:1").arg(text.left(40), widget->objectName()).arg(best, 0, 'f', 2));
        }
        // Fails after the whole screen has been measured, so one run names all the faint texts
        // found on it.
        QVERIFY2(faint.isEmpty(), qPrintable(where + QStringLiteral(": text hard to read: ") + faint.join(QStringLiteral(", "))));
    }

private:
    // Unlike textOf(), this works on a widget already at hand and strips markup: a label holding
    // "<b>Total</b>" yields "Total". A label made of tags alone thus counts as blank and
    // readableTexts() skips it.
    static QString shownText(const QWidget *widget)
    {
        if (auto *label = qobject_cast<const QLabel *>(widget)) {
            const bool rich = label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text());
            return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        }
        if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            return button->text();
        return {};
    }

    // Relative luminance as WCAG defines it, from 0 for black to 1 for white. Screen values are
    // not linear in light, so each channel is converted before the weighted sum; adding raw values
    // would misjudge mid tones.
    static double luminance(QRgb colour)
    {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            // The curve has a straight piece near black. A channel value of 10 gives about 0.0392
            // and takes it, 11 gives about 0.0431 and takes the power curve.
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        // The weights follow the eye's sensitivity, green counting most and blue least, and add up
        // to 1.
        return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
    }

    // The brighter colour goes on top, so the order of the arguments does not matter and the
    // result runs from 1 to 21: white on black is 1.05 / 0.05 = 21. The added 0.05 also keeps the
    // division defined for black.
    static double contrast(QRgb a, QRgb b)
    {
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    Journey &m_j;
};

} // namespace

// The tenant owner on the Settings page: every card changed, saved with the page's one Save (or
// at once where the card writes itself), and read back after a reload; the taxes, printers and
// business profile opened from their cards; the header's switcher moving the page.
class OwnerSettingsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the other slots, and a failure here keeps them from running.
    // The remaining private slots run from top to bottom, so moving one changes what the later
    // ones find.
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-settings"))); }
    // Runs before each slot. The slots continue from one another's state, so after a failed one
    // the following checks would report consequences and not causes.
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    // Runs once after the last slot, also when slots before it have failed.
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    // The branch line is checked for more than its look: the steps below build their request paths
    // from Gulberg's id, so the page has to be on that branch before anything is saved.
    void openSettings()
    {
        JOURNEY_STEP(m_j.closePrompts());
        m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen"));
        // The branch line under the title is the same small grey line as on the other pages.
        QLabel *line = nullptr;
        // The label is assigned inside the condition and looked up afresh at each poll; the null
        // test comes first, so the text is read only from a label that is there.
        QTRY_VERIFY((line = m_j.shown<QLabel>(QStringLiteral("app-header-subtitle")))
                    && line->text() == QStringLiteral("Copper Pot Kitchen - Gulberg"));
    }

    // The appearance changes this device at once: a font from the menu, a larger text size and
    // the "Sky" palette, whose texts stay readable all down the page; "Reset defaults" brings
    // the default back.
    void appearance()
    {
        JOURNEY_STEP(m_s.press(QStringLiteral("admin-font-selector")));
        // The wait below fills this in, as in chooseFromMenu(): a pop-up that is not a QMenu
        // counts as not opened yet.
        QMenu *menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), Journey::wait);
        QAction *sans = menu->findChild<QAction *>(QStringLiteral("admin-font-option-modernSans"));
        QVERIFY(sans);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(sans).center());
        // Only the end of the button's text is compared, so what stands before the font's name
        // does not matter here.
        QTRY_VERIFY_WITH_TIMEOUT(m_s.textOf(QStringLiteral("admin-font-selector")).endsWith(QLatin1String("Modern sans")), Journey::wait);

        auto *size = m_j.shown<QSlider>(QStringLiteral("admin-text-scale"));
        QVERIFY(size);
        // The wheel over the slider scrolls the page while the slider has no focus; a focused
        // slider takes it.
        auto *scroll = m_j.shown<QScrollArea>(QStringLiteral("settings-scroll"));
        // The wheel check holds only for a slider without focus, so that is established first.
        QVERIFY(scroll && !size->hasFocus());
        QScrollBar *bar = scroll->verticalScrollBar();
        // Remembered to show that the page moved and to put it back afterwards. One notch down
        // must raise the scroll value, while the text size must still read 100%.
        const int top = bar->value();
        SettingsRoad::turnWheel(size, -1);
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > top, Journey::wait);
        QCOMPARE(m_s.textOf(QStringLiteral("admin-text-scale-value")), QStringLiteral("100%"));
        bar->setValue(top);
        // Offscreen, the closed font menu stays the active window; on a desktop the console's
        // window is active again, and only then can the slider hold the focus.
        QApplication::setActiveWindow(size->window());
        size->setFocus();
        QVERIFY(size->hasFocus());
        // Two presses take the size from 100% to 110%, so one key step is 5 points.
        QTest::keyClick(size, Qt::Key_Right);
        QTest::keyClick(size, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("admin-text-scale-value")), QStringLiteral("110%"), Journey::wait);
        // With the focus on the slider, one notch is one step too: up from 110% to 115%, then back
        // to 110%. The value is waited for after each turn, so the second turn starts from a
        // settled one.
        SettingsRoad::turnWheel(size, 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("admin-text-scale-value")), QStringLiteral("115%"), Journey::wait);
        SettingsRoad::turnWheel(size, -1);
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("admin-text-scale-value")), QStringLiteral("110%"), Journey::wait);

        JOURNEY_STEP(m_s.tap(QStringLiteral("admin-palette-1")));
        // The reset button is there while the appearance differs from the default; at the end of
        // this step it must be gone again.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("admin-appearance-reset")), Journey::wait);
        JOURNEY_STEP(m_j.look(QStringLiteral("appearance-sky")));
        // `scroll` and `bar` were fetched before the palette changed. If the change had built the
        // page anew, the loop below would be working with widgets that are no longer on screen.
        QVERIFY(m_j.shown<QScrollArea>(QStringLiteral("settings-scroll")) == scroll);
        // Each round judges the screen first and tests for the end afterwards, so the last screen
        // is measured as well, and a page that does not scroll at all is measured once.
        for (int screen = 0;; ++screen) {
            JOURNEY_STEP(m_s.readableTexts(QStringLiteral("sky, screen %1").arg(screen), m_j.shown(QStringLiteral("branch-settings-screen"))));
            if (bar->value() >= bar->maximum())
                break;
            // Moves by a viewport less 40 pixels, so that a line cut off at the bottom edge, which
            // readableTexts() skips, is whole on the next screen. With a viewport of 600 and a
            // maximum of 1000 the stops are 0, 560 and 1000, the last because the scroll bar
            // limits 1120 to its maximum.
            bar->setValue(bar->value() + scroll->viewport()->height() - 40);
            QTest::qWait(50);
        }
        bar->setValue(0);

        JOURNEY_STEP(m_s.press(QStringLiteral("admin-appearance-reset")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Default appearance restored on this device.")));
        // The text size is waited for, and the font and the reset button are checked right after
        // it. The font compared here is the default one, not the "Modern sans" chosen above.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("admin-text-scale-value")), QStringLiteral("100%"), Journey::wait);
        QVERIFY(m_s.textOf(QStringLiteral("admin-font-selector")).endsWith(QLatin1String("Classic serif")));
        QVERIFY(!m_j.shown(QStringLiteral("admin-appearance-reset")));
    }

    // The week (Sunday closed, Monday from 9:30 through the time picker), the radius and the
    // fee rule, written together by the page's one Save.
    void hoursRadiusAndFee()
    {
        JOURNEY_STEP(m_s.tap(QStringLiteral("settings-hours-open-sun")));
        JOURNEY_STEP(m_s.press(QStringLiteral("settings-hours-open-mon-0")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("schedule-time-picker")));
        // The picker may open without its typing fields. The mode button is clicked only in that
        // case, since a click while the fields are there would switch them away.
        if (!m_j.shown(QStringLiteral("schedule-time-hour")))
            JOURNEY_STEP(m_j.click(QStringLiteral("schedule-time-mode")));
        JOURNEY_STEP(m_j.type(QStringLiteral("schedule-time-hour"), QStringLiteral("9")));
        JOURNEY_STEP(m_j.type(QStringLiteral("schedule-time-minute"), QStringLiteral("30")));
        // Chosen explicitly, so the result does not depend on which half of the day the picker
        // started with. Hour 9, minute 30 and AM show as "9:30 AM" and are sent as "09:30".
        JOURNEY_STEP(m_j.click(QStringLiteral("schedule-time-am")));
        JOURNEY_STEP(m_j.click(QStringLiteral("schedule-time-ok")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("schedule-time-picker")));
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-hours-open-mon-0")), QStringLiteral("9:30 AM"), Journey::wait);

        auto *radius = m_j.shown<QSlider>(QStringLiteral("settings-radius-slider"));
        QVERIFY(radius);
        SettingsRoad::reveal(radius);
        // A wheel turned over the unfocused slider scrolls the page and leaves the radius alone.
        {
            auto *scroll = m_j.shown<QScrollArea>(QStringLiteral("settings-scroll"));
            QVERIFY(scroll && !radius->hasFocus());
            QScrollBar *bar = scroll->verticalScrollBar();
            const int at = bar->value();
            const QString reach = m_s.textOf(QStringLiteral("settings-radius-pill"));
            // The page may already be at its end after reveal(), and turning further down would
            // then move nothing. In that case the wheel turns up, so the scroll value can change
            // either way.
            SettingsRoad::turnWheel(radius, at < bar->maximum() ? -1 : 1);
            QTRY_VERIFY_WITH_TIMEOUT(bar->value() != at, Journey::wait);
            // The text taken before the turn is compared, not a fixed number, so this part does
            // not depend on the radius the branch starts with.
            QCOMPARE(m_s.textOf(QStringLiteral("settings-radius-pill")), reach);
            SettingsRoad::reveal(radius);
        }
        // With the focus the arrow keys move the slider. The expected 7 km rests on the seeded
        // radius being two key steps below it.
        radius->setFocus();
        QTest::keyClick(radius, Qt::Key_Right);
        QTest::keyClick(radius, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-radius-pill")), QStringLiteral("7 km"), Journey::wait);
        JOURNEY_STEP(m_j.type(QStringLiteral("settings-fee-initial-rate"), QStringLiteral("180")));
        JOURNEY_STEP(m_j.type(QStringLiteral("settings-fee-rate-per-km"), QStringLiteral("25")));
        // The notice must have appeared before the save; only then does its absence in save() show
        // that something was written and not that nothing had changed.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-unsaved-notice")), QStringLiteral("You have unsaved changes."),
                                  Journey::wait);
        JOURNEY_STEP(m_s.save());
        // Monday opens at 9:30, and Sunday is no longer among the open days.
        const bj::value slots = m_s.sent(QStringLiteral("PUT"), settingsBranchPath(kDemoGulberg, "opening-slots"));
        // The pointer leads into `slots`, which is why the body is kept in a local variable and
        // not used as a temporary. asArray() gives null for a missing field or another type,
        // caught by the check below.
        const bj::array *days = jsonread::asArray(jsonread::field(&slots, "slots"));
        QVERIFY(days);
        // Gulberg has one slot on each open day, so seven days less the closed Sunday make six. A
        // branch with split hours would send more entries than days.
        QCOMPARE(days->size(), 6u);
        // Compared as text, so the order of the keys and the form of the numbers count too. The
        // entry tried is the first, so the week also has to begin with Monday, day 1.
        QCOMPARE(SettingsRoad::jsonText(days->at(0)),
                 QStringLiteral("{\"dayOfWeek\":1,\"opensAt\":\"09:30\",\"closesAt\":\"23:59\",\"isActive\":true}"));
        // Sunday is day 7 in this body. A closed day is left out of the list altogether; an entry
        // for it with isActive false would fail here.
        for (const bj::value &day : *days)
            QVERIFY(SettingsRoad::jsonText(jsonread::field(&day, "dayOfWeek")) != QStringLiteral("7"));
        // Amounts typed in the main currency unit go out in minor units, a hundred times as many:
        // 180 becomes 18000 and 25 becomes 2500. The 3.0 km covered by the fixed fee was not
        // touched in this step, but the body carries the whole rule.
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), settingsBranchPath(kDemoGulberg, "delivery-settings"))),
                 QStringLiteral("{\"activeRadiusKm\":7.0,\"fixedFeeMinor\":18000,\"fixedFeeUptoKm\":3.0,\"extraFeePerKmMinor\":2500,"
                                "\"isActive\":true}"));

        JOURNEY_STEP(m_s.reload());
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-hours-open-mon-0")), QStringLiteral("9:30 AM"), Journey::wait);
        // A closed day has no opening time on the page. The check comes after Monday's time has
        // been waited for, so Sunday's is absent because the loaded week has none, not because
        // nothing has loaded.
        QVERIFY(!m_j.shown(QStringLiteral("settings-hours-open-sun-0")));
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-radius-pill")), QStringLiteral("7 km"), Journey::wait);
        QCOMPARE(m_s.textOf(QStringLiteral("settings-fee-initial-rate")), QStringLiteral("180"));
        QCOMPARE(m_s.textOf(QStringLiteral("settings-fee-rate-per-km")), QStringLiteral("25"));
        JOURNEY_STEP(m_s.showAndLook(QStringLiteral("settings-hours-card"), QStringLiteral("hours-saved")));
    }

    // The branch's order modes, its minimum order and its cart value discount.
    void orderModesMinimumAndCartValue()
    {
        JOURNEY_STEP(m_s.tap(QStringLiteral("settings-fulfillment-pickup")));
        // The pill sums up the two switches, so its text shows that pickup is off while delivery
        // stayed on.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-fulfillment-pill")), QStringLiteral("Delivery only"), Journey::wait);
        JOURNEY_STEP(m_s.typeInView(QStringLiteral("settings-minimum-order-field"), QStringLiteral("650")));
        JOURNEY_STEP(m_s.typeInView(QStringLiteral("cart-value-discount-percent"), QStringLiteral("12")));
        JOURNEY_STEP(m_s.save());
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), settingsBranchPath(kDemoGulberg, "minimum-order-value"))),
                 QStringLiteral("{\"minimumOrderValue\":650.0}"));
        // Only the percentage was edited; the threshold of 1500 and the cap of 300 are the seeded
        // values sent along with it. The percentage is written as a whole number, the amounts with
        // a decimal point, and the text comparison notices the difference.
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), settingsBranchPath(kDemoGulberg, "cart-value-discount"))),
                 QStringLiteral("{\"enabled\":true,\"minimumCartValue\":1500.0,\"discountPercent\":12,\"maximumDiscount\":300.0}"));
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), settingsBranchPath(kDemoGulberg, "fulfillment-settings"))),
                 QStringLiteral("{\"deliveryEnabled\":true,\"pickupEnabled\":false}"));

        JOURNEY_STEP(m_s.reload());
        // The pill is waited for first, so the two switches below it are read once the saved modes
        // have arrived.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-fulfillment-pill")), QStringLiteral("Delivery only"), Journey::wait);
        QVERIFY(m_s.toggled(QStringLiteral("settings-fulfillment-delivery")));
        QVERIFY(!m_s.toggled(QStringLiteral("settings-fulfillment-pickup")));
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-minimum-order-field")), QStringLiteral("650"), Journey::wait);
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("cart-value-discount-percent")), QStringLiteral("12"), Journey::wait);
    }

    // The tenant's loyalty programme and Gulberg's own switch, and progression written for
    // every branch of the brand after the page asks.
    void loyaltyAndProgression()
    {
        JOURNEY_STEP(m_s.typeInView(QStringLiteral("loyalty-input-expiryMonths"), QStringLiteral("9")));
        // The branch's own switch is apart from the programme's settings above it, and it is
        // written to another address: the expiry goes to the tenant's loyalty settings, this one
        // to the branch's.
        JOURNEY_STEP(m_s.tap(QStringLiteral("loyalty-branch-toggle")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_s.toggled(QStringLiteral("loyalty-branch-toggle")), Journey::wait);
        const QString minutes = QStringLiteral("auto-stage-minutes-") + kDemoGulberg;
        JOURNEY_STEP(m_s.typeInView(minutes, QStringLiteral("20")));
        JOURNEY_STEP(m_s.tap(QStringLiteral("auto-stage-apply-all")));
        QTRY_VERIFY_WITH_TIMEOUT(m_s.toggled(QStringLiteral("auto-stage-apply-all")), Journey::wait);
        JOURNEY_STEP(m_s.saveConfirmingEveryBranch());
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Settings saved.")));
        // The owner's write names the brand, which limits "all branches" to the branches of Copper
        // Pot Kitchen. The manager's body for the same address, checked in saveTheManagersCards,
        // carries no brand.
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/orders/auto-stage-settings/bulk"))),
                 QStringLiteral("{\"enabled\":true,\"stageTimeoutMinutes\":20,\"applyToAllBranches\":true,\"brandId\":\"%1\"}")
                     .arg(kSettingsCopperPot));
        // Held in a variable because field() returns a pointer into it. One field is compared
        // here, so the programme's other settings in the body are free to differ.
        const bj::value loyalty = m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/loyalty/settings"));
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&loyalty, "pointsExpiryMonths")), QStringLiteral("9"));
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), settingsBranchPath(kDemoGulberg, "loyalty-settings"))),
                 QStringLiteral("{\"enabled\":false}"));

        JOURNEY_STEP(m_s.reload());
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("loyalty-input-expiryMonths")), QStringLiteral("9"), Journey::wait);
        QVERIFY(!m_s.toggled(QStringLiteral("loyalty-branch-toggle")));
        // These 20 minutes are read again in switchBranch(), on the other branch of the brand, to
        // show that the bulk write reached it.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(minutes), QStringLiteral("20"), Journey::wait);
    }

    // Card payment switched on.
    void paymentMethods()
    {
        JOURNEY_STEP(m_s.tap(QStringLiteral("payment-toggle-CARD")));
        QTRY_VERIFY_WITH_TIMEOUT(m_s.toggled(QStringLiteral("payment-toggle-CARD")), Journey::wait);
        JOURNEY_STEP(m_s.save());
        // The method's setting goes out as a POST to the collection, with no setting id in the
        // path. In the manager's journey the first save of the same switch is a PUT to an existing
        // setting instead.
        const bj::value card = m_s.sent(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/payment-method-settings"));
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&card, "paymentMethod")), QStringLiteral("\"CARD\""));
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&card, "isEnabled")), QStringLiteral("true"));
        JOURNEY_STEP(m_s.reload());
        QTRY_VERIFY_WITH_TIMEOUT(m_s.toggled(QStringLiteral("payment-toggle-CARD")), Journey::wait);
        JOURNEY_STEP(m_s.showAndLook(QStringLiteral("settings-payment-methods"), QStringLiteral("payment-saved")));
    }

    // The cards that write at once: ringing and WhatsApp receipts on this device, the brand's
    // featured content on the back end.
    void instantCards()
    {
        const QString modelTownRings = QStringLiteral("ringing-branch-toggle-") + kDemoModelTown;
        JOURNEY_STEP(m_s.tap(modelTownRings));
        QTRY_VERIFY_WITH_TIMEOUT(!m_s.toggled(modelTownRings), Journey::wait);
        JOURNEY_STEP(m_s.tap(QStringLiteral("settings-whatsapp-toggle")));
        QTRY_VERIFY_WITH_TIMEOUT(m_s.toggled(QStringLiteral("settings-whatsapp-toggle")), Journey::wait);
        // These cards do not go through save(), which would clear the requests, so it is done here
        // right before the click that writes.
        m_j.clearRequests();
        JOURNEY_STEP(m_s.press(QStringLiteral("featured-option-categories")));
        // The request is polled for, because no toast is awaited that would say it has been
        // answered. Until then sent() returns null and the texts differ.
        QTRY_COMPARE_WITH_TIMEOUT(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/menu/home/featured-content"))),
                                  QStringLiteral("{\"brandId\":\"%1\",\"featuredContentType\":\"CATEGORIES\"}").arg(kSettingsCopperPot),
                                  Journey::wait);

        JOURNEY_STEP(m_s.reload());
        // Looks the button up at each poll, since reload() has built the page anew and pointers
        // from before it would be stale. A button not yet there counts as not chosen.
        const auto categoriesChosen = [this] {
            auto *option = m_j.shown<QAbstractButton>(QStringLiteral("featured-option-categories"));
            return option && option->isChecked();
        };
        QTRY_VERIFY_WITH_TIMEOUT(categoriesChosen(), Journey::wait);
        // The switch must be shown as well as off, because toggled() also returns false for a
        // switch that has not appeared yet.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(modelTownRings) && !m_s.toggled(modelTownRings), Journey::wait);
        QTRY_VERIFY_WITH_TIMEOUT(m_s.toggled(QStringLiteral("settings-whatsapp-toggle")), Journey::wait);
        JOURNEY_STEP(m_s.showAndLook(QStringLiteral("settings-featured-content"), QStringLiteral("featured-saved")));
    }

    // The business card: the brand's social links, and a branch added with its "+", which then
    // counts against the limit and shows in the header's switcher.
    void businessProfile()
    {
        JOURNEY_STEP(m_s.press(QStringLiteral("business-settings-edit-links")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("social-links-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("social-links-instagram"), QStringLiteral("https://instagram.com/copperpot")));
        // Cleared after filling in the form and right before submitting, so the body read below is
        // the one this click sends.
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        // The dialog going away is the sign that the write has been answered, so the request is
        // read afterwards without polling. The same pattern serves the branch form below.
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("social-links-dialog")));
        const bj::value links = m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/menu/brands/") + kSettingsCopperPot + QStringLiteral("/social-media-links"));
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&links, "instagram")), QStringLiteral("\"https://instagram.com/copperpot\""));

        JOURNEY_STEP(m_s.press(QStringLiteral("business-settings-add-branch")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("branch-form")));
        JOURNEY_STEP(m_j.type(QStringLiteral("branch-form-name"), QStringLiteral("Copper Pot Kitchen - DHA")));
        JOURNEY_STEP(m_j.type(QStringLiteral("branch-form-phone"), QStringLiteral("+92 42 35700000")));
        JOURNEY_STEP(m_j.type(QStringLiteral("branch-form-email"), QStringLiteral("dha@copperpot.example")));
        JOURNEY_STEP(m_j.type(QStringLiteral("branch-form-address"), QStringLiteral("7 Phase 5, DHA, Lahore")));
        JOURNEY_STEP(m_j.type(QStringLiteral("branch-form-latitude"), QStringLiteral("31.4697")));
        JOURNEY_STEP(m_j.type(QStringLiteral("branch-form-longitude"), QStringLiteral("74.4075")));
        JOURNEY_STEP(m_j.type(QStringLiteral("branch-form-deliveryRadiusKm"), QStringLiteral("6")));
        JOURNEY_STEP(m_j.look(QStringLiteral("branch-form-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("branch-form")));
        const bj::value branch = m_s.sent(QStringLiteral("POST"), QStringLiteral("/api/v1/menu/branches"));
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&branch, "brandId")), QStringLiteral("\"%1\"").arg(kSettingsCopperPot));
        // The radius typed as "6" is sent as a whole number here, while the delivery settings
        // write theirs as 7.0. The comparison is on the JSON text, so the two forms are not
        // interchangeable.
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&branch, "deliveryRadiusKm")), QStringLiteral("6"));
        // The brand starts with two branches, Gulberg and Model Town, and the one just added makes
        // three of the ten allowed.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("business-settings-branch-count")), QStringLiteral("Business branches · 3 / 10"),
                                  Journey::wait);
        JOURNEY_STEP(m_s.showAndLook(QStringLiteral("business-settings-card"), QStringLiteral("branch-added")));
    }

    // A charge is added on the taxes page; the page then closes while the Settings page's own
    // button action (which lasts as long as the taxes page) ends.
    void addAChargeAndComeBack()
    {
        JOURNEY_STEP(m_s.press(QStringLiteral("settings-manage-taxes")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("tax-add-charge")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("charge-editor-screen")));
        // The editor's action bar stands off the window's edges.
        auto *primary = m_j.shown<QAbstractButton>(QStringLiteral("editor-primary-action"));
        QVERIFY(primary);
        // The button's rectangle moved into the window's coordinates, since its own position is
        // relative to the action bar or whatever else contains it.
        const QRect onWindow(primary->mapTo(m_j.root(), QPoint(0, 0)), primary->size());
        // right() and bottom() are the last pixels covered. In a window 1280 wide the button may
        // reach at most pixel 1272.
        QVERIFY2(onWindow.right() <= m_j.root()->width() - 8 && onWindow.bottom() <= m_j.root()->height() - 8,
                 qPrintable(QStringLiteral("the action bar's button ends at %1,%2").arg(onWindow.right()).arg(onWindow.bottom())));
        JOURNEY_STEP(m_j.type(QStringLiteral("charge-name"), QStringLiteral("Packing fee")));
        JOURNEY_STEP(m_j.choose(QStringLiteral("charge-kind"), QStringLiteral("Fee")));
        JOURNEY_STEP(m_j.type(QStringLiteral("charge-value-ONLINE"), QStringLiteral("5")));
        JOURNEY_STEP(m_j.look(QStringLiteral("charge-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen"), QStringLiteral("charge-added")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Charge added.")));
        // Exactly one request since the clearing above, so a click that submitted the form twice
        // would be caught even though the list might look right.
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/order-charges")).size(), 1);
        // The tile is waited for after the toast, as the list may be filled again after the
        // message has appeared. editAndDeleteCharges() needs this charge later on.
        QTRY_VERIFY_WITH_TIMEOUT(chargeTile(QStringLiteral("Packing fee")), Journey::wait);
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    // Gulberg's packaging fee edited, then the charge added before deleted from its editor.
    void editAndDeleteCharges()
    {
        JOURNEY_STEP(m_s.press(QStringLiteral("settings-manage-taxes")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen")));
        // The page can be shown before its charges are, so the tile is waited for and then looked
        // up once more for the click.
        QTRY_VERIFY_WITH_TIMEOUT(chargeTile(QStringLiteral("Packaging Fee")), Journey::wait);
        JOURNEY_STEP(m_s.tapWidget(chargeTile(QStringLiteral("Packaging Fee"))));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("charge-editor-screen"), QStringLiteral("charge-edit")));
        // Makes sure the editor opened on the charge that was clicked before anything in it is
        // changed.
        QCOMPARE(m_s.textOf(QStringLiteral("charge-name")), QStringLiteral("Packaging Fee"));
        JOURNEY_STEP(m_j.type(QStringLiteral("charge-value-CASH"), QStringLiteral("60")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Charge updated.")));
        const bj::value fee = m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/order-charges/") + kSettingsPackagingFee);
        // Only the cash value was edited, from the 50 the others still have to 60, yet the body
        // lists the value for each of the three payment methods. One left out here would show in
        // the text comparison.
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&fee, "paymentMethodValues")),
                 QStringLiteral("[{\"paymentMethod\":\"CASH\",\"value\":60.0},{\"paymentMethod\":\"ONLINE\",\"value\":50.0},"
                                "{\"paymentMethod\":\"CARD\",\"value\":50.0}]"));

        // "Packing fee" is the charge added in the step before, "Packaging Fee" the seeded one.
        // The titles are close, but chargeTile() compares them whole and with case, so the seeded
        // fee is not the one deleted.
        QTRY_VERIFY_WITH_TIMEOUT(chargeTile(QStringLiteral("Packing fee")), Journey::wait);
        JOURNEY_STEP(m_s.tapWidget(chargeTile(QStringLiteral("Packing fee"))));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("charge-editor-screen")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-secondary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen"), QStringLiteral("charge-deleted")));
        // The new charge got its id from the back end and the test does not know it, so the
        // pattern accepts one path segment of any content and the count of one carries the check.
        QCOMPARE(m_j.succeeded(QStringLiteral("DELETE"), QStringLiteral("/api/v1/admin/order-charges/[^/]+")).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!chargeTile(QStringLiteral("Packing fee")), Journey::wait);
        // A charge that has nothing to do with the deletion must still be listed. It shows that
        // the deleted tile is gone from a filled list and not because the list is empty.
        QVERIFY(chargeTile(QStringLiteral("GST")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    // A printer added by its typed system name, set to print accepted orders, renamed and
    // removed; printers live on this device.
    void printers()
    {
        JOURNEY_STEP(m_s.press(QStringLiteral("settings-manage-printers")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("printer-management-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("printer-add")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("printer-form-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("printer-form-short-name"), QStringLiteral("Kitchen")));
        JOURNEY_STEP(m_j.type(QStringLiteral("printer-form-system-name"), QStringLiteral("Kitchen_Thermal_80")));
        JOURNEY_STEP(m_s.tap(QStringLiteral("printer-form-autoprint")));
        QVERIFY(m_s.toggled(QStringLiteral("printer-form-autoprint")));
        JOURNEY_STEP(m_j.look(QStringLiteral("printer-form-filled")));
        JOURNEY_STEP(m_j.click(QStringLiteral("printer-form-save")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("printer-form-dialog")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Printer added.")));
        QString id;
        // The id is made when the printer is stored and can only be read off the tile's object
        // name. The assignment sits in the condition, so `id` holds the value that ended the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!(id = printerId()).isEmpty(), Journey::wait);
        QVERIFY(m_j.shown(QStringLiteral("printer-autoprint-chip")));
        QVERIFY(m_s.toggled(QStringLiteral("printer-autoprint-") + id));

        JOURNEY_STEP(m_j.click(QStringLiteral("printer-edit-") + id));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("printer-form-dialog")));
        // The editor has to show the stored system name, which also shows that renaming below
        // changes the short name of the same printer.
        QCOMPARE(m_s.textOf(QStringLiteral("printer-form-system-name")), QStringLiteral("Kitchen_Thermal_80"));
        JOURNEY_STEP(m_j.type(QStringLiteral("printer-form-short-name"), QStringLiteral("Counter")));
        JOURNEY_STEP(m_j.click(QStringLiteral("printer-form-save")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("printer-form-dialog")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Printer updated.")));
        // Finds the tile again at each poll, as saving may rebuild the list, and accepts any
        // visible label in it with exactly the new name. Without a tile the list of labels is
        // empty and the answer is no.
        const auto renamed = [this] {
            QWidget *tile = m_j.shown(QStringLiteral("printer-tile-") + printerId());
            const QList<QLabel *> labels = tile ? tile->findChildren<QLabel *>() : QList<QLabel *>();
            return std::any_of(labels.cbegin(), labels.cend(),
                               [](const QLabel *label) { return label->isVisible() && label->text() == QLatin1String("Counter"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(renamed(), Journey::wait);
        JOURNEY_STEP(m_j.look(QStringLiteral("printer-renamed")));

        JOURNEY_STEP(m_j.click(QStringLiteral("printer-remove-") + printerId()));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("printer-remove-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("printer-remove-confirm")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("printer-remove-dialog")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Printer removed.")));
        // printerId() is also empty when the page itself is not shown, so the button of the empty
        // list is asked for too.
        QTRY_VERIFY_WITH_TIMEOUT(printerId().isEmpty() && m_j.shown(QStringLiteral("printer-empty-add")), Journey::wait);
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    // The header's switcher moves the whole page to another branch: Model Town has its own
    // hours (split slots, Sunday closed) and loyalty switched off for itself, and holds the
    // progression written for every branch of the brand.
    void switchBranch()
    {
        JOURNEY_STEP(m_s.switchTo(kDemoModelTown));
        QVERIFY(m_j.shown(QStringLiteral("settings-screen")));
        // The branch's name inside the loyalty card tells that this card has followed the switch.
        // The checks below would otherwise be able to read Gulberg's switch, which is off as well
        // after the earlier step.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("loyalty-branch-name")), QStringLiteral("Copper Pot Kitchen - Model Town"),
                                  Journey::wait);
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("loyalty-branch-toggle")), Journey::wait);
        QVERIFY(!m_s.toggled(QStringLiteral("loyalty-branch-toggle")));
        // Slots are numbered from 0, so a field ending in 1 is Monday's second slot and exists
        // only for split hours.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("settings-hours-open-mon-1")), Journey::wait);
        QVERIFY(!m_s.toggled(QStringLiteral("settings-hours-open-sun")));
        // Written by loyaltyAndProgression() from Gulberg's page, for the branches of the brand;
        // that step has to come before this one.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("auto-stage-minutes-") + kDemoModelTown), QStringLiteral("20"), Journey::wait);
        // Once the loaded week has faded in.
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("settings-hours-fading")), Journey::wait);
        JOURNEY_STEP(m_s.showAndLook(QStringLiteral("settings-hours-card"), QStringLiteral("model-town-hours")));
    }

    void signOut() { m_s.signOutQuietly(); }

private:
    // The id of the one printer listed, or empty.
    QString printerId() const
    {
        // Goes through the page's descendants and takes the first visible one whose name has the
        // tile prefix, so it is meant for a list of one printer. When the page is not shown the
        // loop runs over an empty list.
        QWidget *page = m_j.shown(QStringLiteral("printer-management-screen"));
        for (QWidget *tile : page ? page->findChildren<QWidget *>() : QList<QWidget *>()) {
            // The prefix has 13 characters; what follows is the id, so "printer-tile-ab12" gives
            // "ab12".
            if (tile->isVisible() && tile->objectName().startsWith(QLatin1String("printer-tile-")))
                return tile->objectName().mid(int(qstrlen("printer-tile-")));
        }
        return {};
    }

    // The charge rule tile titled `title` on the taxes page, or null.
    QWidget *chargeTile(const QString &title) const
    {
        // Works from the title inwards to outwards: first a visible title label with exactly this
        // text, then the tile around it. When the page is not shown the result is null, so the
        // method can be polled.
        QWidget *page = m_j.shown(QStringLiteral("tax-management-screen"));
        for (QLabel *label : page ? page->findChildren<QLabel *>(QStringLiteral("tax-rule-title")) : QList<QLabel *>()) {
            if (!label->isVisible() || label->text() != title)
                continue;
            // The walk has to start at the parent, because the label's own name, "tax-rule-title",
            // begins with the same prefix as the tiles and would be returned itself.
            for (QWidget *tile = label->parentWidget(); tile; tile = tile->parentWidget()) {
                if (tile->objectName().startsWith(QLatin1String("tax-rule-")))
                    return tile;
            }
        }
        return nullptr;
    }

    // Declared before m_s, which is initialised with a reference to it. Members are built in the
    // order of their declaration and destroyed in reverse, so the harness exists for as long as
    // m_s does.
    Journey m_j;
    SettingsRoad m_s{m_j};
};

KORVELIN_TEST(OwnerSettingsJourney)

// The tenant owner's pages behind the Settings tiles: business types and a type's brands,
// "Brands & onboarding" with a brand's accounts, and the marketplace homepage sections with
// the default sections; then the dispatcher account created on the way signs in.
class OwnerBrandsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-brands"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    void openSettings()
    {
        JOURNEY_STEP(m_j.closePrompts());
        m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen"));
    }

    // The counts of the brands and sections using each type; a type added, renamed and deleted
    // through its card's menu; the restaurants' brands in the global order.
    void businessTypes()
    {
        JOURNEY_STEP(m_s.tapWidget(m_s.waitFor(QStringLiteral("settings-business-types"))));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("brand-type-tags-screen")));
        auto *page = m_j.shown<BrandTypeTagsScreen>(QStringLiteral("brand-type-tags-screen"));
        // Loaded and no load running: the counts below are read from the model at once, without
        // polling, so it has to be settled first.
        QTRY_VERIFY_WITH_TIMEOUT(page->model()->isLoaded() && !page->model()->isLoading(), Journey::wait);
        // Returns a copy, or nothing when no type has this name, so the result stays usable when
        // the catalog is loaded again. The page is captured by pointer and each call reads the
        // model's present catalog.
        const auto tagNamed = [page](const QString &name) -> std::optional<BrandTypeTag> {
            for (const BrandTypeTag &tag : page->model()->catalog().tags()) {
                if (tag.name() == name)
                    return tag;
            }
            return std::nullopt;
        };
        // Both active brands are restaurants; two homepage sections show restaurants, one groceries.
        QCOMPARE(tagNamed(QStringLiteral("Restaurants"))->totalBrandCount(), 2);
        QCOMPARE(tagNamed(QStringLiteral("Restaurants"))->sectionCount(), 2);
        QCOMPARE(tagNamed(QStringLiteral("Groceries"))->sectionCount(), 1);
        // The cards fit the list: nothing scrolls sideways or hides under the scroll bar.
        QVERIFY(!page->listView()->horizontalScrollBar()->isVisible());

        JOURNEY_STEP(m_j.click(QStringLiteral("brand-types-add")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("brand-type-editor")));
        JOURNEY_STEP(m_j.type(QStringLiteral("brand-type-name"), QStringLiteral("Fast food")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Business type created.")));
        QTRY_VERIFY_WITH_TIMEOUT(tagNamed(QStringLiteral("Fast food")) && !page->model()->isLoading(), Journey::wait);
        // The code is made from the name, "Fast food" giving FAST_FOOD. The rename that follows is
        // checked by name only.
        QCOMPARE(tagNamed(QStringLiteral("Fast food"))->code(), QStringLiteral("FAST_FOOD"));

        JOURNEY_STEP(typeMenu(page, QStringLiteral("Fast food"), QStringLiteral("brand-type-menu-edit")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("brand-type-editor")));
        JOURNEY_STEP(m_j.type(QStringLiteral("brand-type-name"), QStringLiteral("Quick bites")));
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Business type saved.")));
        QTRY_VERIFY_WITH_TIMEOUT(tagNamed(QStringLiteral("Quick bites")) && !page->model()->isLoading(), Journey::wait);

        JOURNEY_STEP(typeMenu(page, QStringLiteral("Quick bites"), QStringLiteral("brand-type-menu-delete")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("brand-type-confirm-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("brand-type-confirm-ok")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Business type deleted.")));
        QTRY_VERIFY_WITH_TIMEOUT(!tagNamed(QStringLiteral("Quick bites")) && !page->model()->isLoading(), Journey::wait);
        // The three types there were at the start: the one added above has been renamed and
        // deleted again. The manager's journey expects the same number.
        QCOMPARE(page->model()->catalog().tags().size(), 3);

        JOURNEY_STEP(tapTypeCard(page, QStringLiteral("Restaurants"), false));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tag-brands-screen")));
        // Reads the list's model by its roles and joins name and subtitle, as the rows are painted
        // and hold no labels to look for. The null test is part of the loop condition, so a list
        // not yet shown gives no lines.
        const auto rows = [this] {
            QStringList lines;
            auto *list = m_j.shown<QListView>(QStringLiteral("tag-brands-list"));
            for (int row = 0; list && row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                lines.append(index.data(SectionBrandOrderModel::nameRole).toString() + QStringLiteral(": ")
                             + index.data(SectionBrandOrderModel::subtitleRole).toString());
            }
            return lines;
        };
        QTRY_COMPARE_WITH_TIMEOUT(rows(),
                                  QStringList({QStringLiteral("Copper Pot Kitchen: Global position 1 · Active"),
                                               QStringLiteral("Lantern Tandoor: Global position 2 · Active")}),
                                  Journey::wait);
        JOURNEY_STEP(m_j.look(QStringLiteral("tag-brands")));
        // Both restaurant brands are active, so this filter leaves nothing and the page must show
        // its empty state.
        JOURNEY_STEP(m_j.click(QStringLiteral("tag-brands-chip-inactive")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("tag-brands-empty")), Journey::wait);
        JOURNEY_STEP(m_j.back(QStringLiteral("brand-type-tags-screen")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    // A brand added with its square logo and type, its details edited, the order customers see
    // changed from a card's menu, and a dispatcher account created for a brand's branch.
    void brands()
    {
        JOURNEY_STEP(m_s.tapWidget(m_s.waitFor(QStringLiteral("settings-brands"))));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("brand-management-screen")));
        // Three brands are listed although only two are active, so the inactive one has its place
        // among the positions used by brandMenu().
        QTRY_COMPARE_WITH_TIMEOUT(brandNames().size(), 3, Journey::wait);
        QCOMPARE(brandNames().first(), QStringLiteral("Copper Pot Kitchen"));

        QImage logo(256, 256, QImage::Format_RGB32);
        logo.fill(QColor(0xC2, 0x41, 0x0C));
        QByteArray png;
        // Writes into `png`, which is declared before it and so outlives it. The image is encoded
        // in memory, and no file is needed on disk.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        // Hands the picker its next answer, a name and the bytes, so it has to be set before the
        // button that asks for a logo is clicked. The bytes are complete by now, since save() has
        // written them to the buffer.
        Journey::filePicker().next = PickedFile{QStringLiteral("ember-grill.png"), png};
        JOURNEY_STEP(m_j.click(QStringLiteral("brands-add")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("restaurant-brand-form")));
        JOURNEY_STEP(m_j.click(QStringLiteral("restaurant-brand-pick-logo")));
        // The button to remove the logo appears once the form has taken the image, so the form is
        // not submitted without it.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("restaurant-brand-remove-logo")), Journey::wait);
        JOURNEY_STEP(m_j.type(QStringLiteral("restaurant-brand-name"), QStringLiteral("Ember Grill")));
        JOURNEY_STEP(m_s.chooseInSelect(QStringLiteral("restaurant-brand-form"), QStringLiteral("Restaurants")));
        JOURNEY_STEP(m_j.type(QStringLiteral("restaurant-brand-owner-contact"), QStringLiteral("+92 300 5550000")));
        JOURNEY_STEP(m_j.look(QStringLiteral("brand-form-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("restaurant-brand-form")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Restaurant created.")));
        QTRY_VERIFY_WITH_TIMEOUT(brandNames().contains(QStringLiteral("Ember Grill")), Journey::wait);
        // The brand went out with its logo as a file part.
        const QList<bj::object> created = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/menu/brands"));
        QCOMPARE(created.size(), 1);
        // The file part is named by the console and not after the picked file, which was
        // "ember-grill.png". The body is a form with parts and not one JSON text, so both checks
        // look for pieces of it.
        QVERIFY(Journey::textAt(created.first(), "body").contains(QLatin1String("filename=\"brand-logo.png\"")));
        QVERIFY(Journey::textAt(created.first(), "body").contains(QLatin1String("\"businessType\":\"RESTAURANT\"")));

        JOURNEY_STEP(brandMenu(QStringLiteral("Ember Grill"), QStringLiteral("brand-action-details")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("restaurant-brand-form")));
        JOURNEY_STEP(m_j.type(QStringLiteral("restaurant-brand-description"), QStringLiteral("Charcoal grills, late into the night.")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("restaurant-brand-form")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Restaurant updated.")));
        // The test does not know the new brand's id, hence a pattern for one path segment.
        // Requests were cleared before the form was submitted, so the one found belongs to this
        // edit.
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/menu/brands/[^/]+")).size(), 1);

        // Lantern Tandoor, second, moves up to the first place.
        m_j.clearRequests();
        // Waits until the list shows the starting order again. value() gives an empty string for
        // an index that does not exist, so this can be polled while the list is being rebuilt.
        QTRY_COMPARE_WITH_TIMEOUT(brandNames().value(1), QStringLiteral("Lantern Tandoor"), Journey::wait);
        JOURNEY_STEP(brandMenu(QStringLiteral("Lantern Tandoor"), QStringLiteral("brand-action-up")));
        QTRY_COMPARE_WITH_TIMEOUT(brandNames().value(0), QStringLiteral("Lantern Tandoor"), Journey::wait);
        // One move takes two writes, since the brands trade places: Lantern Tandoor gets 0 and
        // Copper Pot Kitchen 1. Both are polled for, as the list can show the new order before the
        // requests have been answered.
        QTRY_COMPARE_WITH_TIMEOUT(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/menu/brands/") + kSettingsLantern)),
                                  QStringLiteral("{\"sortOrder\":0}"), Journey::wait);
        QTRY_COMPARE_WITH_TIMEOUT(
            SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/menu/brands/") + kSettingsCopperPot)),
            QStringLiteral("{\"sortOrder\":1}"), Journey::wait);

        JOURNEY_STEP(brandMenu(QStringLiteral("Copper Pot Kitchen"), QStringLiteral("brand-action-users")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("brand-accounts-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("brand-accounts-create")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("account-form")));
        JOURNEY_STEP(m_j.choose(QStringLiteral("account-form-role"), QStringLiteral("Dispatcher")));
        JOURNEY_STEP(m_j.type(QStringLiteral("account-form-name"), QStringLiteral("Bilal Dispatcher")));
        JOURNEY_STEP(m_j.type(QStringLiteral("account-form-email"), QStringLiteral("bilal@copperpot.example")));
        // The e-mail typed above and the password below are used again by
        // theNewDispatcherSignsIn(); a change here has to be made there too.
        JOURNEY_STEP(m_j.type(QStringLiteral("account-form-phone"), QStringLiteral("+92 300 1234000")));
        JOURNEY_STEP(m_j.type(QStringLiteral("account-form-password"), QStringLiteral("bilal-secret-1")));
        auto *gulberg = m_j.shown<QAbstractButton>(QStringLiteral("account-form-branch-") + kDemoGulberg);
        // The box must start unchecked, since the click toggles it and would otherwise take the
        // branch away.
        QVERIFY(gulberg && !gulberg->isChecked());
        JOURNEY_STEP(m_s.check(gulberg));
        QVERIFY(gulberg->isChecked());
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("account-form")));
        const bj::value account = m_s.sent(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/brands/") + kSettingsCopperPot + QStringLiteral("/users"));
        // The whole array is compared, so the account has to get this branch and no other one of
        // the brand.
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&account, "branchIds")), QStringLiteral("[\"%1\"]").arg(kDemoGulberg));
        const bj::value *user = jsonread::field(&account, "user");
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(user, "role")), QStringLiteral("\"DISPATCHER\""));
        auto *accounts = m_j.shown<BrandAccountsScreen>(QStringLiteral("brand-accounts-screen"));
        // Three accounts were listed before; the new one makes four. The count is polled because
        // the list is loaded again after the form has closed.
        QTRY_COMPARE_WITH_TIMEOUT(accounts->listView()->model()->rowCount(), 4, Journey::wait);
        QVERIFY(!accounts->listView()->horizontalScrollBar()->isVisible());
        JOURNEY_STEP(m_j.look(QStringLiteral("account-created")));
        JOURNEY_STEP(m_j.back(QStringLiteral("brand-management-screen")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    // A section added over a business type, dragged by its handle to the top, another hidden
    // from its menu; then the default sections: one hidden, one renamed with a brand limit.
    void homepageSections()
    {
        JOURNEY_STEP(m_s.tapWidget(m_s.waitFor(QStringLiteral("settings-homepage-sections"))));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("marketplace-home-sections-screen")));
        const QString page = QStringLiteral("marketplace-home-sections-screen");
        // The three sections there are at the start. Their number gives the new section its index
        // 3 below.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.labelsDown(page, QStringLiteral("section-title")).size(), 3, Journey::wait);

        JOURNEY_STEP(m_j.click(QStringLiteral("home-sections-add")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("section-editor")));
        JOURNEY_STEP(m_j.type(QStringLiteral("section-heading"), QStringLiteral("Late night")));
        JOURNEY_STEP(m_j.click(QStringLiteral("brand-type-choose")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("brand-type-choices")));
        auto *choices = m_j.shown<QListView>(QStringLiteral("brand-type-choice-list"));
        QVERIFY(choices);
        // Stays -1 when no row matches, which the check after the loop catches. Rows are matched
        // by part of their text, because a row may show more than the type's name.
        int restaurants = -1;
        for (int row = 0; row < choices->model()->rowCount(); ++row) {
            if (choices->model()->index(row, 0).data().toString().contains(QLatin1String("Restaurants")))
                restaurants = row;
        }
        QVERIFY(restaurants >= 0);
        QTest::mouseClick(choices->viewport(), Qt::LeftButton, {}, choices->visualRect(choices->model()->index(restaurants, 0)).center());
        // The section editor below this dialog has a primary button of the same object name, so
        // the search is limited to the dialog of choices.
        JOURNEY_STEP(m_j.clickButton(Journey::shownIn<QAbstractButton>(m_j.shown(QStringLiteral("brand-type-choices")),
                                                                       QStringLiteral("onboarding-form-primary"))));
        // Has to be over before the editor is submitted: with both dialogs there, the shared
        // button name could lead to the wrong one.
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("brand-type-choices")));
        // The chosen type shows as a chip under the field.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("brand-type-chips")), Journey::wait);
        JOURNEY_STEP(m_j.look(QStringLiteral("section-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Section created.")));
        // A new section is added at the end, index 3 after the seeded three; value() returns an
        // empty string while the fourth is not there yet.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.labelsDown(page, QStringLiteral("section-title")).value(3), QStringLiteral("Late night"), Journey::wait);
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/marketplace/home-sections"))),
                 QStringLiteral("{\"title\":\"Late night\",\"businessTypes\":[\"RESTAURANT\"],\"isActive\":true}"));

        // Taken from the page after the new title has appeared, then filtered and sorted by place
        // on screen as labelsDown() does, so the last handle belongs to "Late night" and the first
        // marks the place to drop it.
        QList<QWidget *> handles = m_j.shown(page)->findChildren<QWidget *>(QStringLiteral("section-handle"));
        handles.removeIf([](const QWidget *handle) { return !handle->isVisible(); });
        std::sort(handles.begin(), handles.end(),
                  [](const QWidget *a, const QWidget *b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        QCOMPARE(handles.size(), 4);
        QWidget *handle = handles.last();
        const QPoint start = handle->rect().center();
        // Both points are in the dragged handle's own coordinates, so a place higher up is
        // negative. With rows 80 apart and handles 24 high, the first handle's top lies at -240
        // and the drop point at -260, a little above it. From the start at 11 the halfway point is
        // then -124.
        const QPoint top(start.x(), handle->mapFromGlobal(handles.first()->mapToGlobal(QPoint(0, 0))).y() - 20);
        m_j.clearRequests();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // Goes through a point halfway first, so the page sees the pointer travel in more than one
        // move before the button is released, as in a drag by hand.
        QTest::mouseMove(handle, QPoint(start.x(), (start.y() + top.y()) / 2));
        QTest::mouseMove(handle, top);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, top);
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Section order saved.")));
        QTRY_COMPARE_WITH_TIMEOUT(m_s.labelsDown(page, QStringLiteral("section-title")).value(0), QStringLiteral("Late night"), Journey::wait);
        // One drag is written as one request for the whole order and not as a write for each
        // section passed on the way.
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/marketplace/home-sections/order")).size(), 1);

        JOURNEY_STEP(sectionMenu(QStringLiteral("Fresh groceries"), QStringLiteral("section-action-visibility")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Section visibility updated.")));
        JOURNEY_STEP(m_j.look(QStringLiteral("sections-changed")));

        JOURNEY_STEP(m_j.click(QStringLiteral("home-sections-defaults")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("marketplace-default-sections-screen")));
        JOURNEY_STEP(m_s.tap(QStringLiteral("toggle-NEW_BRANDS")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Default sections saved.")));
        JOURNEY_STEP(m_j.click(QStringLiteral("edit-TOP_BRANDS")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("default-section-editor")));
        JOURNEY_STEP(m_j.type(QStringLiteral("default-section-heading"), QStringLiteral("Customer favourites")));
        JOURNEY_STEP(m_j.type(QStringLiteral("default-section-limit"), QStringLiteral("12")));
        // The switch tapped above has already saved on its own, so the record is emptied for the
        // body compared below to be the one from this form.
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("onboarding-form-primary")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Section saved.")));
        // Only the section that was edited is in the list, with its code, so the others, among
        // them the one just hidden, are left as they are. The limit typed as text is sent as a
        // number.
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/marketplace/home-sections/default-settings"))),
                 QStringLiteral("{\"sections\":[{\"code\":\"TOP_BRANDS\",\"isActive\":true,\"title\":\"Customer favourites\",\"brandLimit\":12}]}"));
        JOURNEY_STEP(m_j.look(QStringLiteral("default-sections-changed")));
        JOURNEY_STEP(m_j.back(QStringLiteral("marketplace-home-sections-screen")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    // The dispatcher account created above signs in with its e-mail; a dispatcher is offered
    // no Settings.
    void theNewDispatcherSignsIn()
    {
        JOURNEY_STEP(m_s.signOutQuietly());
        JOURNEY_STEP(m_j.signIn(QStringLiteral("bilal@copperpot.example"), QStringLiteral("bilal-secret-1"),
                                QStringLiteral("live-orders-screen")));
        JOURNEY_STEP(m_j.closePrompts());
        QVERIFY(!m_j.shown(QStringLiteral("drawer-item-settings")));
        // The drawer may be folded behind a button, so the entry is looked for before and after
        // opening it. Without such a button the first check is the one that counts.
        if (auto *menu = m_j.shown<QAbstractButton>(QStringLiteral("admin-drawer-button"))) {
            QTest::mouseClick(menu, Qt::LeftButton);
            // An entry that should not be there cannot be waited for, so the drawer gets a fixed
            // time to open before it is searched.
            QTest::qWait(300);
            QVERIFY(!m_j.shown(QStringLiteral("drawer-item-settings")));
        }
        JOURNEY_STEP(m_j.look(QStringLiteral("dispatcher-drawer")));
        JOURNEY_STEP(m_j.signOut());
    }

private:
    QStringList brandNames() const { return m_s.labelsDown(QStringLiteral("brand-management-screen"), QStringLiteral("brand-name")); }

    // A brand's card menu. The list is built anew whenever the brands change (a save, a move,
    // a logo that arrives), and a new card shows only on the next turn of the event loop: the
    // card's place and its menu button are read in the same look, once both are there.
    void brandMenu(const QString &brand, const QString &actionName)
    {
        // Keeps the button's object name and not its pointer, since the card may be replaced
        // between the look and the click.
        QString button;
        const auto ready = [&] {
            // The position among the visible names is also the number in the menu button's name:
            // the second brand from the top has "brand-menu-1". A brand not listed gives -1, which
            // is handled before the name is formed.
            const int position = brandNames().indexOf(brand);
            auto *menu = position < 0 ? nullptr : m_j.shown<QAbstractButton>(QStringLiteral("brand-menu-%1").arg(position));
            button = menu && menu->isEnabled() ? menu->objectName() : QString();
            return !button.isEmpty();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(ready(), qPrintable(brand + QStringLiteral(" offers no menu")), Journey::wait);
        JOURNEY_STEP(m_j.click(button));
        m_s.chooseFromMenu(actionName);
    }

    // A business type's card, painted in the list: its menu button, or its "View brands".
    void tapTypeCard(BrandTypeTagsScreen *page, const QString &name, bool menu)
    {
        QListView *list = page->listView();
        const QList<BrandTypeTag> tags = page->model()->catalog().tags();
        int row = -1;
        // Runs through the whole catalog and would keep the last of two types with the same name.
        // The index is then used as the list's row, so the list has to show the types in the
        // catalog's order.
        for (int i = 0; i < tags.size(); ++i)
            row = tags.at(i).name() == name ? i : row;
        QVERIFY2(row >= 0, qPrintable(name));
        const QModelIndex index = list->model()->index(row, 0);
        // Must come before visualRect() is read, because scrolling changes where the card lies in
        // the viewport.
        list->scrollTo(index);
        QTRY_VERIFY_WITH_TIMEOUT(!AppNav::isBusy(), Journey::wait);
        // The card is painted a little smaller than its row. A row of 600 by 160 at the origin
        // leaves a card whose right edge is 597, top 6 and bottom 153.
        const QRect card = list->visualRect(index).adjusted(2, 6, -2, -6);
        // The buttons are painted and have no widgets to ask for, so their places are counted from
        // the card's corners. In that example the menu is clicked at (565, 40) and "View brands"
        // at (537, 119). A change to the card's layout has to be followed here.
        const QPoint at = menu ? QPoint(card.right() - 32, card.top() + 34) : QPoint(card.right() - 60, card.bottom() - 34);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    void typeMenu(BrandTypeTagsScreen *page, const QString &name, const QString &actionName)
    {
        JOURNEY_STEP(tapTypeCard(page, name, true));
        m_s.chooseFromMenu(actionName);
    }

    // A homepage section's menu, by the section's title.
    void sectionMenu(const QString &title, const QString &actionName)
    {
        // Finds the title first and then the button inside the same parent, as the buttons of the
        // different sections share one object name. It looks everything up at each call, so after
        // the list is rebuilt it returns the present button.
        const auto button = [&]() -> QAbstractButton * {
            QWidget *page = m_j.shown(QStringLiteral("marketplace-home-sections-screen"));
            for (QLabel *label : page ? page->findChildren<QLabel *>(QStringLiteral("section-title")) : QList<QLabel *>()) {
                if (label->isVisible() && label->text() == title)
                    return label->parentWidget()->findChild<QAbstractButton *>(QStringLiteral("section-actions"));
            }
            return nullptr;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(button() && button()->isEnabled(), qPrintable(title), Journey::wait);
        JOURNEY_STEP(m_j.clickButton(button()));
        m_s.chooseFromMenu(actionName);
    }

    Journey m_j;
    SettingsRoad m_s{m_j};
};

KORVELIN_TEST(OwnerBrandsJourney)

// The branch manager (Gulberg and Model Town of Copper Pot Kitchen) on the Settings page: the
// cards a manager edits, saved and read back; what is the owner's is absent, read-only or
// refused with its reason.
class ManagerSettingsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("manager-settings"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("manager"), QStringLiteral("demo-manager"), QStringLiteral("dashboard-screen")); }

    // Business types is the manager's only tile; the business card offers the brand's links
    // but no branch writes.
    void openSettings()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-settings"), QStringLiteral("settings-screen")));
        // These two are waited for before the checks for absent controls, which would pass on a
        // page that has not filled yet.
        QVERIFY(m_s.waitFor(QStringLiteral("settings-business-types")));
        QVERIFY(m_s.waitFor(QStringLiteral("business-settings-edit-links")));
        QVERIFY(!m_j.shown(QStringLiteral("settings-brands")));
        QVERIFY(!m_j.shown(QStringLiteral("settings-homepage-sections")));
        QVERIFY(!m_j.shown(QStringLiteral("business-settings-add-branch")));
        QVERIFY(!m_j.shown(QStringLiteral("business-settings-edit-branch-0")));
    }

    // Saturday closed, pickup off, progression for every branch managed, the tenant's loyalty
    // expiry and card payment go out with the one Save. The default minimum order for every
    // branch is the owner's: that write is refused with its reason, the Save stops there and
    // keeps the changes. The branch's own minimum and card payment for the manager's branch
    // alone (for every branch is the owner's too) then go through and are there after a reload.
    void saveTheManagersCards()
    {
        JOURNEY_STEP(m_s.tap(QStringLiteral("settings-hours-open-sat")));
        JOURNEY_STEP(m_s.tap(QStringLiteral("settings-fulfillment-pickup")));
        JOURNEY_STEP(m_s.typeInView(QStringLiteral("settings-minimum-order-field"), QStringLiteral("700")));
        // This box turns the manager's minimum into the default for every branch, the one write of
        // the set the back end refuses here. It is ticked again further down to clear it.
        JOURNEY_STEP(m_s.tap(QStringLiteral("settings-minimum-order-apply-all")));
        JOURNEY_STEP(m_s.typeInView(QStringLiteral("auto-stage-minutes-") + kDemoGulberg, QStringLiteral("25")));
        JOURNEY_STEP(m_s.tap(QStringLiteral("auto-stage-apply-all")));
        JOURNEY_STEP(m_s.typeInView(QStringLiteral("loyalty-input-expiryMonths"), QStringLiteral("12")));
        JOURNEY_STEP(m_s.tap(QStringLiteral("payment-toggle-CARD")));
        JOURNEY_STEP(m_s.saveConfirmingEveryBranch());
        // The toast is the page's own beginning followed by the back end's reason, and both are
        // part of the expected text.
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Failed to save minimum order value: Only the owner changes the default minimum order.")));
        QCOMPARE(m_s.textOf(QStringLiteral("settings-unsaved-notice")), QStringLiteral("You have unsaved changes."));
        // The progression write was accepted before the refusal, so the Save works through its
        // writes one after another and does not undo earlier ones. Unlike the owner's, this body
        // names no brand.
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/orders/auto-stage-settings/bulk"))),
                 QStringLiteral("{\"enabled\":true,\"stageTimeoutMinutes\":25,\"applyToAllBranches\":true}"));
        // The loyalty change was made as well but was not sent: it comes after the refused write,
        // and the Save had stopped by then.
        QVERIFY(m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/loyalty/settings")).isEmpty());

        JOURNEY_STEP(m_s.tap(QStringLiteral("settings-minimum-order-apply-all")));
        auto *cardForAll = m_j.shown<QAbstractButton>(QStringLiteral("payment-all-branches-CARD"));
        // The box must start ticked, since the click below is meant to clear it and bring up the
        // chips for single branches.
        QVERIFY(cardForAll && cardForAll->isChecked());
        JOURNEY_STEP(m_s.check(cardForAll));
        // Gulberg's chip shows that the card now applies to chosen branches, with the current one
        // offered among them.
        QVERIFY(m_s.waitFor(QStringLiteral("payment-branch-chip-CARD-") + kDemoGulberg));
        JOURNEY_STEP(m_s.save());
        QCOMPARE(SettingsRoad::jsonText(m_s.sent(QStringLiteral("PUT"), settingsBranchPath(kDemoGulberg, "minimum-order-value"))),
                 QStringLiteral("{\"minimumOrderValue\":700.0}"));
        // The method already has an inactive setting for the manager's two branches, so switching
        // it on changes that one by its id and creates no new one.
        const bj::value card = m_s.sent(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/payment-method-settings/") + kSettingsCardSetting);
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&card, "applyToAllBranches")), QStringLiteral("false"));
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&card, "branchId")), QStringLiteral("\"%1\"").arg(kDemoGulberg));

        JOURNEY_STEP(m_s.reload());
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-fulfillment-pill")), QStringLiteral("Delivery only"), Journey::wait);
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("settings-minimum-order-field")), QStringLiteral("700"), Journey::wait);
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("auto-stage-minutes-") + kDemoGulberg), QStringLiteral("25"), Journey::wait);
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("loyalty-input-expiryMonths")), QStringLiteral("12"), Journey::wait);
        QTRY_VERIFY_WITH_TIMEOUT(m_s.toggled(QStringLiteral("payment-toggle-CARD")), Journey::wait);
        // Monday's time is waited for so that the week is there; Saturday's switch is read after
        // it and must be off.
        QVERIFY(m_s.waitFor(QStringLiteral("settings-hours-open-mon-0")));
        QVERIFY(!m_s.toggled(QStringLiteral("settings-hours-open-sat")));

        // A manager's "all branches" are the manager's own two, written as such: no tenant-wide
        // setting, which the back end keeps for the owner.
        auto *allAgain = m_j.shown<QAbstractButton>(QStringLiteral("payment-all-branches-CARD"));
        // After the reload the box shows what was saved, card payment for one branch, and ticking
        // it again tries the other case.
        QVERIFY(allAgain && !allAgain->isChecked());
        JOURNEY_STEP(m_s.check(allAgain));
        QTRY_VERIFY_WITH_TIMEOUT(allAgain->isChecked(), Journey::wait);
        JOURNEY_STEP(m_s.save());
        const bj::value both = m_s.sent(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/payment-method-settings"));
        QCOMPARE(SettingsRoad::jsonText(jsonread::field(&both, "applyToAllBranches")), QStringLiteral("false"));
        const QString sentIds = SettingsRoad::jsonText(jsonread::field(&both, "branchIds"));
        // Looks for both ids without regard to their order in the array. Together with
        // applyToAllBranches being false, it shows the two branches written by name.
        QVERIFY2(sentIds.contains(kDemoGulberg) && sentIds.contains(kDemoModelTown), qPrintable(sentIds));
    }

    // Gulberg's charges are the manager's to add to; Model Town's the owner keeps.
    void taxes()
    {
        JOURNEY_STEP(m_s.press(QStringLiteral("settings-manage-taxes")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("tax-add-charge")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("charge-editor-screen")));
        JOURNEY_STEP(m_j.type(QStringLiteral("charge-name"), QStringLiteral("Service charge")));
        JOURNEY_STEP(m_j.type(QStringLiteral("charge-value-CASH"), QStringLiteral("3")));
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Charge added.")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));

        // The page stays on Model Town for the rest of this class, so a step added after this one
        // that needs Gulberg has to switch back.
        JOURNEY_STEP(m_s.switchTo(kDemoModelTown));
        JOURNEY_STEP(m_s.press(QStringLiteral("settings-manage-taxes")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("tax-management-screen")));
        // The taxes page itself opens, and the refusal shows in the place of the list, so this
        // waits for the error's title and not for a toast.
        QTRY_COMPARE_WITH_TIMEOUT(m_s.textOf(QStringLiteral("tax-load-error-title")), QStringLiteral("Access not available"), Journey::wait);
        JOURNEY_STEP(m_j.look(QStringLiteral("model-town-taxes")));
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    // The catalog of business types, read-only: no adding, no card menus.
    void businessTypesReadOnly()
    {
        JOURNEY_STEP(m_s.tapWidget(m_s.waitFor(QStringLiteral("settings-business-types"))));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("brand-type-tags-screen")));
        auto *page = m_j.shown<BrandTypeTagsScreen>(QStringLiteral("brand-type-tags-screen"));
        QTRY_VERIFY_WITH_TIMEOUT(page->model()->isLoaded() && !page->model()->isLoading(), Journey::wait);
        // The manager sees the same three types as the owner; what is missing is the button to add
        // one, and the model itself reports that nothing here may be changed.
        QCOMPARE(page->model()->catalog().tags().size(), 3);
        QVERIFY(!m_j.shown(QStringLiteral("brand-types-add")));
        QVERIFY(!page->model()->canManage());
        JOURNEY_STEP(m_j.back(QStringLiteral("settings-screen")));
    }

    void signOut() { m_s.signOutQuietly(); }

private:
    // Comes before m_s for the same reason as in the other classes: m_s is built from a reference
    // to it.
    Journey m_j;
    SettingsRoad m_s{m_j};
};

KORVELIN_TEST(ManagerSettingsJourney)
#include "settings_journey_test.moc"
