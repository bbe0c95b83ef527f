/*
 * Drives the menu and inventory pages end to end through Qt Test classes, each holding one Journey
 * that carries session, page and request log from slot to slot. A step acts on widgets found by
 * object name, polls until a model or label shows the result, then often checks the logged HTTP
 * requests and their JSON bodies. Qt Test runs the slots in declaration order, and later ones
 * build on the page, data and row positions left by earlier ones, so their order matters. Clearing
 * the request log just before a write makes the count that follows cover that write alone.
 */
#include "journey.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "platform/file_picker.h"
#include "runner/main_app_window.h"
#include "screen_models/edit_menu/edit_menu_screen_model.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "screen_models/edit_menu/menu_list_model.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "screens/edit_menu/menu_list_view.h"
#include "screens/inventory/inventory_activity_tab.h"
#include "screens/inventory_screen.h"
#include "screens/template_screen.h"
#include "services/branch_service.h"
#include "widgets/app_nav.h"
#include "screens/inventory/inventory_view_kit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QUrlQuery>

#include <cmath>

namespace {

// Seed facts (tools/demo_backend/seed/menu.json): Copper Pot Kitchen, Gulberg's brand.
const QString kChickenKarahi = QStringLiteral("fbeb05bc-7673-5bb1-9796-f7bb72edfb3f");

// These ids are compared as text with request paths and bodies, so they must equal what the seed
// data assigns. The tests find the same categories on screen by name or position, which does not
// depend on the ids.
const QString kCurries = QStringLiteral("97e0bb61-661e-59f7-9f88-590f311fbb60");
const QString kStarters = QStringLiteral("efc71f2e-dd8e-5b3c-ab8d-bd9d7b3a35fd");

// Limit for the QTRY waits below. They poll and go on as soon as their condition holds, so a
// larger value slows down only runs that fail.
constexpr int kMenuWait = Journey::wait;

// Builds a picture in memory, so no image file is needed on disk: a plain fill with a white
// rectangle of half the size in the middle. For 640x480 the rectangle starts at (160, 120) and
// measures 320x240, which leaves a quarter of the width and height free on each side.
QByteArray menuPng(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2), Qt::white);
    // The painter lives until the function returns, so it has to be ended by hand to let go of the
    // image before the image is saved.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every visible text on the page under `root`, joined by "|".
QString menuTextsIn(const QWidget *root)
{
    QStringList texts;
    // isVisible() is also false when a parent is hidden, so labels on a hidden page or tab under
    // `root` add nothing. `root` is dereferenced unchecked; callers wait for their page first.
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible())
            texts << label->text();
    }
    // The separator keeps neighbouring labels apart for contains(): "Sea" and "food" in two labels
    // give "Sea|food", which does not match "Seafood".
    return texts.join(u'|');
}

// Finds the list anew on each call, so a check made after a page change never works on an old
// pointer. The result is null when no such list is shown; a row of 0 or more from menuRowNamed
// implies that it was found.
MenuListView *menuListOf(const Journey &j)
{
    return j.shown<MenuListView>(QStringLiteral("edit-menu-list"));
}

// The list row of the item shown under that name, or -1.
int menuRowNamed(const Journey &j, const QString &name)
{
    MenuListView *list = menuListOf(j);
    if (!list)
        return -1;
    const MenuListModel *model = list->listModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        // The model mixes items with category and subcategory headings, so a row may have no item.
        // If two items share a name, the first row wins.
        const MenuItemAdmin *item = model->itemAt(row);
        if (item && item->name == name)
            return row;
    }
    return -1;
}

// A user looks at a page before tapping on; the console ignores a move to another page within
// half a second of the last one. Taps on painted list rows bypass Journey::click, which waits.
void menuWaitForNavigationGuard()
{
    QTRY_VERIFY_WITH_TIMEOUT(!AppNav::isBusy(), kMenuWait);
}

// Clicks one part of an item's row, as a finger on the tile would.
void menuTapRow(const Journey &j, int row, menutile::TilePart part)
{
    // Callers pass the result of menuRowNamed straight on, so an item missing from the list
    // arrives as -1 and fails here.
    MenuListView *list = menuListOf(j);
    QVERIFY(list && row >= 0);
    // The click below uses viewport coordinates, so the row must be inside the visible part of the
    // list before its areas are read.
    list->scrollTo(list->model()->index(row, 0));
    // Lets the event loop handle the pending layout and paint after the scroll, so that the areas
    // belong to the row's final place.
    QTest::qWait(50);
    const menutile::TileAreas areas = list->areasOf(row);
    QRect target;
    switch (part) {
    case menutile::TilePart::check:
        target = areas.check;
        break;
    case menutile::TilePart::edit:
        target = areas.edit;
        break;
    case menutile::TilePart::availability:
        target = areas.availability;
        break;
    // TilePart::card comes here and uses the details area. Callers tap it to open an item's editor
    // and, while items are being selected, to select the item.
    default:
        target = areas.details;
        break;
    }
    // Even an empty rectangle has a centre point, so without this check the click would land on
    // some other spot of the list.
    QVERIFY2(!target.isEmpty(), "the tile shows no such part");
    JOURNEY_STEP(menuWaitForNavigationGuard());
    // Tiles are painted rather than being widgets, so the click goes to the viewport, which
    // receives the mouse input of an item view.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
}

// The button of a form dialog's footer that is not "Cancel".
QAbstractButton *menuDialogPrimary(const QWidget *dialog)
{
    // Without a footer of that name the whole dialog is searched. In both cases the first match in
    // child order is returned, and null means that there is none.
    const QWidget *footer = Journey::shownIn(dialog, QStringLiteral("onboarding-form-footer"));
    for (QAbstractButton *button : (footer ? footer : dialog)->findChildren<QAbstractButton *>()) {
        // Buttons that show just an icon have an empty text and are passed over.
        if (button->isVisible() && !button->text().isEmpty() && button->text() != u"Cancel")
            return button;
    }
    return nullptr;
}

// Presses the primary button of the dialog of that name once it is enabled.
void menuConfirmDialog(Journey &j, const QString &dialogName)
{
    // The dialog and its button are looked up on each poll, and once more for the click, because
    // the wait runs the event loop and the form may change meanwhile. A missing button counts as
    // not ready, just like a disabled one.
    const auto ready = [&] {
        QAbstractButton *button = menuDialogPrimary(j.shown(dialogName));
        return button && button->isEnabled();
    };
    // On a timeout the message is the dialog's name, which tells which confirmation got stuck.
    QTRY_VERIFY2_WITH_TIMEOUT(ready(), qPrintable(dialogName), kMenuWait);
    JOURNEY_STEP(j.clickButton(menuDialogPrimary(j.shown(dialogName))));
}

// Seed facts (tools/demo_backend/seed/branches.json, inventory.json).
const QString kGulberg = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
// Shares Gulberg's brand and is the manager's other branch. Its rice balance differs from
// Gulberg's, which lets the branch switch be checked by the quantity shown.
const QString kModelTown = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000002");
// Belongs to the other brand; used to check that the manager's switcher leaves it out.
const QString kClifton = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000003");
// The first stock card of every branch, which a new movement starts with.
const QString kBasmatiRice = QStringLiteral("c1d2e3f4-0a1b-4c2d-9e3f-400000000002");

// Goes from the visible screen to its model, so tests can compare exact quantities and ids instead
// of reading them out of formatted labels. Null when no inventory screen is shown.
InventoryScreenModel *inventoryModelOf(const Journey &j)
{
    auto *screen = j.shown<InventoryScreen>(QStringLiteral("inventory-screen"));
    return screen ? screen->model() : nullptr;
}

// The page shows that branch's tabs, with no write running.
bool inventoryReadyFor(const Journey &j, const QString &branchId)
{
    const InventoryScreenModel *model = inventoryModelOf(j);
    // The branch id alone is not enough, since the model can already carry the new branch while
    // its data is still loading. A load error counts as not ready, so a failed load ends in the
    // caller's timeout.
    return model && model->branchId() == branchId && !model->loading() && model->error().isEmpty() && !model->busy();
}

// The on-hand quantity the page holds for an ingredient, or -1.
double inventoryOnHand(const Journey &j, const QString &ingredientId)
{
    const InventoryScreenModel *model = inventoryModelOf(j);
    // Without a model the loop runs over an empty list and the result is -1, the same as for an
    // ingredient with no balance; a real balance of 0 stays distinct from both. The temporary list
    // lives until the loop ends.
    for (const InventoryStockBalance &balance : model ? model->stock() : QList<InventoryStockBalance>()) {
        if (balance.ingredientId == ingredientId)
            return balance.onHandQuantity;
    }
    return -1;
}

// Sums and differences of doubles need not match the expected value bit for bit: 0.1 + 0.2 is not
// exactly 0.3, but lies well within the millionth allowed here. The tolerance is absolute and does
// not grow with the quantity.
bool inventoryNear(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// How stock writes fare on the wire: "drop", "stall" or "up".
void inventorySetNetwork(const Journey &j, const char *mode)
{
    // Changes how the demo backend behaves and leaves the app alone, so the app meets the failure
    // on its ordinary request path. `mode` goes into the query as it is, so it must not need
    // escaping.
    const QUrl url(j.baseUrl() + QStringLiteral("/__demo/inventory?network=") + QLatin1String(mode));
    // Checking the status here makes sure that the mode was accepted before the next step relies
    // on it.
    QCOMPARE(runTask(ApiHandler().request(QStringLiteral("POST"), url, HttpHeaders())).statusCode, 200);
}

// Picks `text` in the pop-up menu that is open now.
void menuPickFromPopup(const QString &text)
{
    QMenu *menu = nullptr;
    // The menu may open only after some turns of the event loop, so the assignment is part of the
    // polled condition. A popup that is not a QMenu casts to null and keeps the wait going.
    QTRY_VERIFY2_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), "no menu opened", kMenuWait);
    QAction *chosen = nullptr;
    // The text must match exactly; when nothing matches, the check after the loop fails and prints
    // the wanted text. With two equal texts the last one would be taken.
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            chosen = action;
    }
    QVERIFY2(chosen, qPrintable(text));
    // Clicks the place of the action instead of triggering it in code, so the menu's own mouse
    // handling runs and closes the popup.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    // An open popup takes the mouse input meant for the page, so the next click has to wait until
    // it is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), kMenuWait);
}

// The JSON body of a logged request.
bj::object menuBodyOf(const bj::object &entry)
{
    // The log keeps the body as text, so it is parsed here. Text that does not parse, or JSON that
    // is not an object, gives an empty object, and the problem then shows at the key the caller
    // looks up.
    const std::optional<bj::value> parsed = parseJson(Journey::textAt(entry, "body").toUtf8());
    return parsed && parsed->is_object() ? parsed->get_object() : bj::object();
}

// Pictures the page once the tab content's cross-fade is over.
void inventoryLook(Journey &j, const QString &shotName)
{
    // The fade is a graphics effect on the tab content, so a null graphicsEffect() is the sign
    // that it is over. A picture taken earlier could catch the content half faded. A missing
    // screen or content counts as not still.
    const auto still = [&j] {
        auto *screen = j.shown<InventoryScreen>(QStringLiteral("inventory-screen"));
        return screen && screen->tabContent() && !screen->tabContent()->graphicsEffect();
    };
    QTRY_VERIFY_WITH_TIMEOUT(still(), kMenuWait);
    j.look(shotName);
}

// The ledger rows the Activity tab draws.
int inventoryLedgerRows(const Journey &j)
{
    auto *tab = j.shown<InventoryActivityTab>(QStringLiteral("inventory-activity-tab"));
    // -1 stands for a tab that is not shown and cannot be mistaken for an empty ledger, so a wait
    // for a row count simply goes on.
    return tab ? tab->ledgerModel()->rowCount() : -1;
}

// Presses a row's drag handle and lets go over the top edge of the row now at `target` (rows
// named `rowName`, top to bottom), as a mouse would.
void menuDragByHandle(const Journey &j, const QString &handleName, const QString &rowName, int target)
{
    QWidget *handle = j.shown(handleName);
    // Reports a missing or disabled handle by name; otherwise it would only show later, as a drag
    // without effect.
    QVERIFY2(handle && handle->isEnabled(), qPrintable(handleName));
    QList<QWidget *> rows;
    // Searches the handle's whole window, because the other rows are not children of the handle.
    // Hidden rows of the same name are left out, as they would shift the positions that `target`
    // counts.
    for (QWidget *row : handle->window()->findChildren<QWidget *>(rowName)) {
        if (row->isVisible())
            rows.append(row);
    }
    // findChildren follows the object tree, which need not match the order on screen once rows
    // have been moved. The global y position gives the order a user sees.
    std::sort(rows.begin(), rows.end(), [](const QWidget *a, const QWidget *b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    QVERIFY(target >= 0 && target < rows.size());
    // A point halfway across the target row and 2 pixels below its top: inside the row, yet close
    // enough to the edge to mean "above this row". In a row 600 pixels wide that is (300, 2),
    // mapped to the screen.
    const QPoint over = rows.at(target)->mapToGlobal(QPoint(rows.at(target)->width() / 2, 2));
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // A pressed widget keeps the mouse until the button is released, so the release goes to the
    // handle, with the drop point translated into its coordinates. No move event is sent in
    // between, so the drop has to be decided from the release position.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(over));
}

// The titles of the menu list's category headers, or of its subcategory headings, in order.
QStringList menuHeadings(const Journey &j, menulist::MenuRow::Kind kind)
{
    QStringList titles;
    MenuListView *list = menuListOf(j);
    // Without a list the model stays null, the loop is skipped and the result is empty.
    const MenuListModel *model = list ? list->listModel() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        // Subcategory headings of all categories end up in one flat list in row order, so a caller
        // interested in one category looks for a run of titles within it.
        if (model->rowAt(row).kind == kind)
            titles.append(model->rowAt(row).title);
    }
    return titles;
}

// The texts of the visible labels of that object name pattern (`prefix` + 0, 1, ...).
QStringList menuNumberedTexts(const Journey &j, const QString &prefix)
{
    QStringList texts;
    // The number of labels is not known beforehand; counting ends at the first number without a
    // visible label. With labels 0 to 3 shown, the lookup of number 4 returns the four texts. A
    // gap in the numbering would cut off what follows it.
    for (int i = 0;; ++i) {
        auto *label = j.shown<QLabel>(prefix + QString::number(i));
        if (!label)
            return texts;
        texts.append(label->text());
    }
}

} // namespace

// The tenant owner's menu: the item list of Gulberg, a new item with a picture, an item's options
// edited and saved, items moved in bulk, categories and subcategories managed, and an option
// template created and deleted.
class OwnerMenuJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the other slots and runs none of the test slots if it fails.
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-menu"))); }
    // Called before each test slot. The slots build on each other's page and data, so after one
    // failure the later ones have no valid starting point.
    void init() { m_j.skipAfterFailure(); }
    // Called after each test slot, including one that returned early from a failed check.
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    // The last argument is the page expected after signing in; the drawer leads from there to the
    // other pages.
    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    void openTheMenu()
    {
        // Prompts left open over the page would take the clicks meant for it, so they are closed
        // before the drawer is used.
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-editMenu"), QStringLiteral("edit-menu-screen")));
        // An open page does not yet mean a loaded list, so a seeded item serves as the sign that
        // the items are there.
        QTRY_VERIFY_WITH_TIMEOUT(menuRowNamed(m_j, QStringLiteral("Chicken Karahi")) >= 0, kMenuWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("edit-menu-list")));
    }

    // The picture is cropped to a square before the item is created; the new item then shows in
    // the list the page reloads.
    void addAnItemWithAPicture()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("edit-menu-add-item")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("edit-menu-item-screen"), QStringLiteral("new-item")));
        JOURNEY_STEP(m_j.type(QStringLiteral("item-name"), QStringLiteral("Lemon Chicken")));
        JOURNEY_STEP(m_j.type(QStringLiteral("item-price"), QStringLiteral("990")));
        // The picker hands out `next` when the page asks for a file, so it has to be set before
        // the pick button is clicked. The picture is 640x480, not square, which gives the crop
        // dialog something to cut.
        Journey::filePicker().next = PickedFile{QStringLiteral("/photos/lemon-chicken.png"), menuPng(QSize(640, 480), QColor(230, 180, 40))};
        JOURNEY_STEP(m_j.click(QStringLiteral("item-image-pick")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("square-image-crop-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("crop-use")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("square-image-crop-dialog")));
        // The cropped picture is prepared in the background, then shown.
        const auto pictureShown = [this] {
            // The button's text tells whether the form already holds a picture. Saving before it
            // changes could create the item without one.
            auto *pick = m_j.shown<QAbstractButton>(QStringLiteral("item-image-pick"));
            return pick && pick->text() == u"Change Image";
        };
        QTRY_VERIFY_WITH_TIMEOUT(pictureShown(), kMenuWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("new-item-filled")));
        // Drops the traffic of the page and form so far, so that the count below covers just this
        // save.
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("edit-menu-screen"), QStringLiteral("item-added")));
        // The page can be back before its list has reloaded, so the new row is awaited before
        // anything is read from the model.
        QTRY_VERIFY_WITH_TIMEOUT(menuRowNamed(m_j, QStringLiteral("Lemon Chicken")) >= 0, kMenuWait);
        const QList<bj::object> created = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/menu/items"));
        QCOMPARE(created.size(), 1);
        // 201 means that something was created; a check for mere success would also accept a 200.
        QCOMPARE(created.first().at("status").to_number<qint64>(), qint64(201));
        const MenuListModel *list = menuListOf(m_j)->listModel();
        const MenuItemAdmin *added = list->itemAt(menuRowNamed(m_j, QStringLiteral("Lemon Chicken")));
        QVERIFY(added);
        // The address must point to the server's stored menu images, which shows that the picture
        // was uploaded with the item and that the local path is not what was saved.
        QVERIFY2(added->imageUrl.contains(QLatin1String("/files/menu-images/")), qPrintable(added->imageUrl));
    }

    // Both option groups of the seeded karahi open with their options, and the item saves.
    void editAnItemsOptions()
    {
        // The tap lands on the tile's details area and, with no selection going on, opens the
        // item's editor.
        JOURNEY_STEP(menuTapRow(m_j, menuRowNamed(m_j, QStringLiteral("Chicken Karahi")), menutile::TilePart::card));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("edit-menu-item-screen"), QStringLiteral("karahi-editor")));
        const auto groupsShown = [this] {
            // Each group lists its options in one text, separated by commas, so finding both texts
            // proves that both groups are present with their options.
            const QString texts = menuTextsIn(m_j.shown(QStringLiteral("edit-menu-item-screen")));
            return texts.contains(QLatin1String("Half, Full")) && texts.contains(QLatin1String("Mild, Extra hot"));
        };
        // When the wait runs out, the message prints the texts the page did show, which tells a
        // missing group from a changed option name.
        QTRY_VERIFY2_WITH_TIMEOUT(groupsShown(), qPrintable(menuTextsIn(m_j.shown(QStringLiteral("edit-menu-item-screen")))), kMenuWait);
        auto *editorScroll = m_j.shown<QScrollArea>(QStringLiteral("edit-menu-item-scroll"));
        QWidget *variations = m_j.shown(QStringLiteral("item-variations-card"));
        QVERIFY(editorScroll && variations);
        // Brings the options into view for the picture; the zero margins ask for no extra space
        // around the card.
        editorScroll->ensureWidgetVisible(variations, 0, 0);
        JOURNEY_STEP(m_j.look(QStringLiteral("karahi-options")));
        m_j.clearRequests();
        // Nothing was edited, so this also covers that saving an unchanged item sends exactly one
        // override.
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("edit-menu-screen"), QStringLiteral("karahi-saved")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Item updated.")));
        // Saved for the selected branch.
        const QString path = QStringLiteral("/api/v1/menu/branches/[^/]+/items/") + kChickenKarahi + QStringLiteral("/override");
        // The pattern [^/]+ stands for one path segment, here the branch id, which this test does
        // not fix. The item id in the path is exact.
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), path).size(), 1);
    }

    // Two items of Curries move to Rice Bowls; the list then shows them there.
    void moveItemsInBulk()
    {
        // Changes what a tap on a tile means: the same tap that opened the editor before now
        // selects the item.
        JOURNEY_STEP(m_j.click(QStringLiteral("edit-menu-select-items")));
        // This item was created by addAnItemWithAPicture, so that slot has to run before this one.
        JOURNEY_STEP(menuTapRow(m_j, menuRowNamed(m_j, QStringLiteral("Lemon Chicken")), menutile::TilePart::card));
        JOURNEY_STEP(menuTapRow(m_j, menuRowNamed(m_j, QStringLiteral("Chana Masala")), menutile::TilePart::card));
        auto *count = m_j.shown<QLabel>(QStringLiteral("menu-selection-count"));
        QVERIFY(count);
        // Looks only for the digit, so the rest of the label's wording is free to change.
        QTRY_VERIFY2_WITH_TIMEOUT(count->text().contains(u'2'), qPrintable(count->text()), kMenuWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("items-selected")));
        JOURNEY_STEP(m_j.click(QStringLiteral("menu-selection-move")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("bulk-item-move-dialog")));
        // The category has to be chosen first, because the subcategories on offer depend on it.
        JOURNEY_STEP(m_j.choose(QStringLiteral("bulk-move-category"), QStringLiteral("Rice Bowls")));
        // Rice Bowls has subcategories: the destination is complete with one of them.
        JOURNEY_STEP(m_j.choose(QStringLiteral("bulk-move-subcategory"), QStringLiteral("Pulao")));
        JOURNEY_STEP(m_j.look(QStringLiteral("move-chosen")));
        m_j.clearRequests();
        JOURNEY_STEP(menuConfirmDialog(m_j, QStringLiteral("bulk-item-move-dialog")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("bulk-item-move-dialog")));
        // Polls the log, since the dialog may be gone before the answer to its request has been
        // logged.
        QTRY_COMPARE_WITH_TIMEOUT(m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/menu/items/bulk-move")).size(), 1,
                                  kMenuWait);
        const auto movedTo = [this](const QString &name) {
            // Goes from name to row to item on each call, as rows shift when the list reloads. An
            // item that is not listed gives an empty id, which keeps the wait below going.
            const int row = menuRowNamed(m_j, name);
            const MenuItemAdmin *item = row >= 0 ? menuListOf(m_j)->listModel()->itemAt(row) : nullptr;
            return item ? item->categoryId : QString();
        };
        // The id is the one expected for Rice Bowls. A single request moved both items, so once
        // the first shows its new category the second is compared without another wait.
        QTRY_VERIFY_WITH_TIMEOUT(movedTo(QStringLiteral("Chana Masala")) == u"0c3e792e-6bbd-56da-b085-4e7cb995827c", kMenuWait);
        QCOMPARE(movedTo(QStringLiteral("Lemon Chicken")), QStringLiteral("0c3e792e-6bbd-56da-b085-4e7cb995827c"));
        JOURNEY_STEP(m_j.look(QStringLiteral("items-moved")));
    }

    // A category is added; a subcategory of Curries is added and the list refreshed.
    void manageCategoriesAndSubcategories()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("edit-menu-manage-categories")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("manage-categories-screen")));
        // Rows are named by position; Curries comes first.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown<QLabel>(QStringLiteral("category-name-0")), kMenuWait);
        // The position is part of the object names, so this check ties "category-subcategories-0",
        // clicked further down, to Curries.
        QCOMPARE(m_j.shown<QLabel>(QStringLiteral("category-name-0"))->text(), QStringLiteral("Curries"));
        JOURNEY_STEP(m_j.click(QStringLiteral("manage-categories-add")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("category-editor-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("category-name"), QStringLiteral("Grill Specials")));
        m_j.clearRequests();
        JOURNEY_STEP(menuConfirmDialog(m_j, QStringLiteral("category-editor-dialog")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("category-editor-dialog")));
        // Exactly one request is expected: a confirmation that was sent twice would show here as
        // 2.
        QTRY_COMPARE_WITH_TIMEOUT(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/menu/categories")).size(), 1, kMenuWait);
        const auto listed = [this](const QString &name) {
            // Reads the names off the page, so the category counts as listed only when a user
            // could see it.
            return menuTextsIn(m_j.shown(QStringLiteral("manage-categories-screen"))).contains(name);
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(QStringLiteral("Grill Specials")), kMenuWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("category-added")));

        // Still relies on Curries being in position 0 after the new category was added. If it had
        // moved, the path check below, which contains the id of Curries, would fail.
        JOURNEY_STEP(m_j.click(QStringLiteral("category-subcategories-0")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("manage-subcategories-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("subcategories-add")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("subcategory-editor-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("subcategory-name"), QStringLiteral("Seafood")));
        m_j.clearRequests();
        JOURNEY_STEP(menuConfirmDialog(m_j, QStringLiteral("subcategory-editor-dialog")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("subcategory-editor-dialog")));
        QTRY_VERIFY_WITH_TIMEOUT(menuTextsIn(m_j.shown(QStringLiteral("manage-subcategories-screen"))).contains(QLatin1String("Seafood")),
                                 kMenuWait);
        // The parent category is part of the path, so this proves that the subcategory was added
        // under Curries and not under some other category.
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/menu/categories/") + kCurries + QStringLiteral("/subcategories"))
                     .size(),
                 1);
        JOURNEY_STEP(m_j.click(QStringLiteral("subcategories-refresh")));
        // The rows stay visible during the reload, so finding the name here does not mean that the
        // reload is over; idle() waits for that.
        QTRY_VERIFY_WITH_TIMEOUT(menuTextsIn(m_j.shown(QStringLiteral("manage-subcategories-screen"))).contains(QLatin1String("Seafood")),
                                 kMenuWait);
        // The page stays while it reloads; its add button comes back when the reload is done.
        const auto idle = [this] {
            auto *add = m_j.shown<QAbstractButton>(QStringLiteral("subcategories-add"));
            return add && add->isEnabled();
        };
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kMenuWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("subcategory-added")));
        // Goes back one level at a time, each call naming the page that should appear: first the
        // categories, then the menu.
        JOURNEY_STEP(m_j.back(QStringLiteral("manage-categories-screen")));
        JOURNEY_STEP(m_j.back(QStringLiteral("edit-menu-screen")));
    }

    // A variation template is created, deleted after its name is typed, and the page left.
    void createAndDeleteATemplate()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("edit-menu-manage-templates")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("template-screen")));
        JOURNEY_STEP(m_j.click(QStringLiteral("template-create")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("edit-template-screen")));
        JOURNEY_STEP(m_j.type(QStringLiteral("template-name"), QStringLiteral("Portion")));
        JOURNEY_STEP(m_j.type(QStringLiteral("template-option-name"), QStringLiteral("Regular")));
        JOURNEY_STEP(m_j.look(QStringLiteral("template-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("template-screen"), QStringLiteral("template-created")));
        // Shows that the template was created by a single request, before the list of templates is
        // searched for it.
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/menu/variation-templates")).size(), 1);

        auto *tiles = m_j.shown<QListView>(QStringLiteral("template-tiles"));
        QVERIFY(tiles);
        // Captures the view's pointer, so it may be used only while the template page lives; its
        // last use comes before the page is left. The result is -1 when the title is not found or
        // the view has a model of another type.
        const auto rowOf = [tiles](const QString &title) {
            const auto *model = qobject_cast<const TemplateTileListModel *>(tiles->model());
            for (int row = 0; model && row < model->rowCount(); ++row) {
                if (model->tileAt(row) && model->tileAt(row)->title == title)
                    return row;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(QStringLiteral("Portion")) >= 0, kMenuWait);
        // Taken after the wait, when the row exists, and used before the list changes again. A
        // plain QModelIndex does not follow its row through changes of the model.
        const QModelIndex index = tiles->model()->index(rowOf(QStringLiteral("Portion")), 0);
        tiles->scrollTo(index);
        QTest::qWait(50);
        // The tile's delete button is painted by the delegate and cannot be found by object name.
        // The delegate therefore has to say where, within the tile's rectangle, the button lies.
        const auto *delegate = qobject_cast<TemplateTileDelegate *>(tiles->itemDelegate());
        QVERIFY(delegate);
        // The click below goes through QTest directly and not through Journey::click, so the wait
        // has to be made here.
        JOURNEY_STEP(menuWaitForNavigationGuard());
        QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, delegate->deleteRect(tiles->visualRect(index)).center());
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("delete-template-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("delete-template-field"), QStringLiteral("Portion")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("delete-template-confirm")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("delete-template-dialog")));
        // The deletion counts as done only when the tile is gone from the list, not when the
        // dialog has closed.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(QStringLiteral("Portion")) < 0, kMenuWait);
        // The template got its id when it was created and the test does not know it, so the
        // pattern accepts any single segment in its place.
        QCOMPARE(m_j.succeeded(QStringLiteral("DELETE"), QStringLiteral("/api/v1/menu/variation-templates/[^/]+")).size(), 1);
        JOURNEY_STEP(m_j.look(QStringLiteral("template-deleted")));
        JOURNEY_STEP(m_j.back(QStringLiteral("edit-menu-screen")));
        // Makes sure that the menu list is filled again after the visit to the templates, before
        // the next slot signs out.
        QTRY_VERIFY_WITH_TIMEOUT(menuRowNamed(m_j, QStringLiteral("Chicken Karahi")) >= 0, kMenuWait);
    }

    void signOut() { m_j.signOut(); }

private:
    // One object for the whole class, because sign-in, current page and request log have to carry
    // over from slot to slot.
    Journey m_j;
};

// The owner's recipes in Inventory: the seeded recipes sit under their menu categories, and a
// recipe is created for a menu item that has none yet.
class OwnerRecipesJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-recipes"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    void recipesSitUnderTheirCategories()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-inventory"), QStringLiteral("inventory-screen")));
        // The tabs are named by position: 0 is the stock, 1 the ingredients, 2 the recipes and 3
        // the activity.
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-tab-2")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("inventory-recipe-list")), kMenuWait);
        auto *recipes = m_j.shown<QAbstractItemView>(QStringLiteral("inventory-recipe-list"));
        QVERIFY(recipes);
        // The list widget can be on screen while its model is still empty, so the rows are awaited
        // apart from the widget.
        QTRY_VERIFY_WITH_TIMEOUT(recipes->model()->rowCount() > 0, kMenuWait);
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("recipes")));
    }

    // Goes from the recipe tab through the item search to the editor and back, adding one
    // component on the way. The chosen item shows up again in the single PUT that saves its
    // recipe.
    void createARecipe()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-recipe-create")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("recipe-item-selection-screen")));
        JOURNEY_STEP(m_j.type(QStringLiteral("recipe-item-search"), QStringLiteral("Plain Naan")));
        auto *list = m_j.shown<QListView>(QStringLiteral("recipe-item-list"));
        QVERIFY(list);
        // The result is expected to have at least two rows, the last of them being the item's
        // card. With exactly two, the row with index 1 is clicked.
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount() >= 2, kMenuWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("recipe-item-found")));
        const QModelIndex card = list->model()->index(list->model()->rowCount() - 1, 0);
        list->scrollTo(card);
        // Lets the view settle after the scroll, so that visualRect() below gives the card's final
        // place.
        QTest::qWait(50);
        JOURNEY_STEP(menuWaitForNavigationGuard());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(card).center());
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("recipe-editor-screen")));
        // The editor ends up either ready to save or with a load error. Waiting for both lets a
        // failed load be reported at once, along with the page's texts, and not only after the
        // full timeout.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("recipe-editor-save")) || m_j.shown(QStringLiteral("recipe-editor-load-error")),
                                 kMenuWait);
        QVERIFY2(!m_j.shown(QStringLiteral("recipe-editor-load-error")),
                 qPrintable(menuTextsIn(m_j.shown(QStringLiteral("recipe-editor-screen")))));
        JOURNEY_STEP(m_j.look(QStringLiteral("recipe-editor")));
        JOURNEY_STEP(m_j.click(QStringLiteral("recipe-scope-add")));
        // Only the quantity is entered; the ingredient stays whatever the composer starts with.
        JOURNEY_STEP(m_j.type(QStringLiteral("recipe-composer-quantity"), QStringLiteral("120")));
        JOURNEY_STEP(m_j.click(QStringLiteral("recipe-composer-add")));
        // The row shows that the entry has become part of the recipe. Saving before that could
        // send the recipe without it.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("recipe-component-row")), kMenuWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("recipe-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("recipe-editor-save")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("inventory-screen"), QStringLiteral("recipe-saved")));
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/admin/inventory/recipes/items/[^/]+")).size(), 1);
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
};

// The owner's inventory: Gulberg's activity (the ledger's second page, another usage period), a
// stock movement, a count and a new ingredient; then Model Town through the header's switcher,
// where a movement made while the network is down waits in the queue and is replayed once.
class OwnerInventoryJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-inventory"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    void openInventory()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-inventory"), QStringLiteral("inventory-screen")));
        // Gulberg has to be the selected branch at the start, since the later slots build their
        // request paths from its id.
        QTRY_VERIFY_WITH_TIMEOUT(inventoryReadyFor(m_j, kGulberg), kMenuWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("inventory-stock-grid")), kMenuWait);
        QCOMPARE(m_j.shown<InventoryScreen>(QStringLiteral("inventory-screen"))->branchLine(),
                 QStringLiteral("Copper Pot Kitchen - Gulberg"));
        QVERIFY(m_j.shown(QStringLiteral("inventory-stock-transfer"))); // Model Town shares the brand
        // The movement dialog starts with the first stock card, and the later slots never choose
        // an ingredient, so they depend on rice being first.
        QCOMPARE(inventoryModelOf(m_j)->stock().first().ingredientId, kBasmatiRice);
        // The behaviour card's summary reads in full.
        const QList<InventorySummaryChip *> chips = m_j.shown(QStringLiteral("inventory-settings-card"))->findChildren<InventorySummaryChip *>();
        QCOMPARE(chips.size(), 4);
        // Compares what each chip paints with its full text, so a label that was shortened for
        // lack of room fails.
        for (const InventorySummaryChip *chip : chips)
            QCOMPARE(chip->shownText(), chip->text());
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("inventory-stock")));
    }

    // Gulberg's 60 ledger entries come as two pages; the usage panel changes to 7 days.
    void readTheActivity()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-tab-3")));
        // The first page holds 50 of the 60 entries, which leaves 10 for the button that loads
        // more.
        QTRY_COMPARE_WITH_TIMEOUT(inventoryLedgerRows(m_j), 50, kMenuWait);
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("inventory-activity")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-ledger-load-more")));
        QTRY_COMPARE_WITH_TIMEOUT(inventoryLedgerRows(m_j), 60, kMenuWait);
        // With all 60 entries loaded there is no further page, so the button has to disappear.
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("inventory-ledger-load-more")), kMenuWait);
        // The set drops duplicates: if the second page repeated entries of the first, 60 rows
        // would give fewer than 60 ids.
        QSet<QString> ids;
        for (const InventoryLedgerEntry &entry : inventoryModelOf(m_j)->ledger())
            ids.insert(entry.id);
        QCOMPARE(ids.size(), 60);
        const QString ledgerPath = QStringLiteral("/api/v1/admin/inventory/branches/") + kGulberg + QStringLiteral("/ledger");
        const QList<bj::object> pages = m_j.succeeded(QStringLiteral("GET"), ledgerPath);
        QCOMPARE(pages.size(), 1);
        // Pages are counted from 0, so the second page is requested with page=1.
        QVERIFY2(Journey::textAt(pages.first(), "query").contains(QLatin1String("page=1")),
                 qPrintable(Journey::textAt(pages.first(), "query")));
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("inventory-ledger-second-page")));

        auto *period = m_j.shown(QStringLiteral("inventory-usage-period"));
        QVERIFY(period);
        m_j.clearRequests();
        // This call has to return before the popup can be used, so the test depends on the menu
        // opening without blocking.
        QTest::mouseClick(period, Qt::LeftButton);
        JOURNEY_STEP(menuPickFromPopup(QStringLiteral("Last 7 days")));
        // Waits for both the new period and the end of its loading. The caption is awaited
        // separately, because it shows that the view has followed the model.
        QTRY_VERIFY_WITH_TIMEOUT(inventoryModelOf(m_j)->usageDays() == 7 && !inventoryModelOf(m_j)->usageLoading(), kMenuWait);
        QTRY_VERIFY_WITH_TIMEOUT(menuTextsIn(m_j.shown(QStringLiteral("inventory-activity-tab"))).contains(QLatin1String("7-day usage")),
                                 kMenuWait);
        const QList<bj::object> usage = m_j.succeeded(
            QStringLiteral("GET"), QStringLiteral("/api/v1/admin/inventory/branches/") + kGulberg + QStringLiteral("/usage"));
        QCOMPARE(usage.size(), 1);
        const QUrlQuery window(Journey::textAt(usage.first(), "query"));
        // Time stamps in a query may be percent-encoded, with %3A for a colon; they have to be
        // fully decoded before they can be parsed as ISO dates.
        const QDateTime from = QDateTime::fromString(window.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(window.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded), Qt::ISODateWithMs);
        QVERIFY2(from.isValid() && to.isValid(), qPrintable(Journey::textAt(usage.first(), "query")));
        // Seven days are 7 x 24 x 3600 = 604800 seconds, and the window is expected to be one
        // second longer, 604801.
        QCOMPARE(from.secsTo(to), qint64(7 * 24 * 3600 + 1));
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("inventory-usage-7-days")));
    }

    // A receipt of rice with its cost: the stock card shows the new balance.
    void recordAStockMovement()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-tab-0")));
        // Read before the write, so the result can be checked as a difference: from 1000 on hand,
        // a receipt of 250 would have to lead to 1250.
        const double before = inventoryOnHand(m_j, kBasmatiRice);
        // Also rules out the -1 that stands for a missing balance, which would make the later
        // comparison meaningless.
        QVERIFY(before > 0);
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-stock-adjust")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("inventory-movement-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-line-quantity"), QStringLiteral("250")));
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-line-cost"), QStringLiteral("1.5")));
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-stock-reason"), QStringLiteral("Morning delivery")));
        // A click on a disabled button does nothing, so the form first has to accept the input and
        // enable its save button.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown<QAbstractButton>(QStringLiteral("inventory-form-save"))->isEnabled(), kMenuWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("movement-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-form-save")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("inventory-movement-dialog")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Stock movement saved.")));
        // The toast may come before the reloaded balance does, so the quantity is polled.
        QTRY_VERIFY_WITH_TIMEOUT(inventoryNear(inventoryOnHand(m_j, kBasmatiRice), before + 250), kMenuWait);
        const QList<bj::object> posted = m_j.succeeded(
            QStringLiteral("POST"), QStringLiteral("/api/v1/admin/inventory/branches/") + kGulberg + QStringLiteral("/movements"));
        QCOMPARE(posted.size(), 1);
        const bj::object body = menuBodyOf(posted.first());
        // The test never touched the type picker, so this also checks that the dialog starts with
        // a receipt.
        QCOMPARE(Journey::textAt(body, "movementType"), QStringLiteral("RECEIPT"));
        const bj::object &line = body.at("lines").as_array().at(0).as_object();
        // The cost is typed in major units and sent in minor ones: 1.5 x 100 = 150.
        QCOMPARE(line.at("unitCostMinor").to_number<double>(), 150.0);
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("movement-saved")));
    }

    // "Stock count" in the movement dialog opens the count, prefilled with the balance; after the
    // confirmation the counted quantity replaces it.
    void countTheStock()
    {
        const double onHand = inventoryOnHand(m_j, kBasmatiRice);
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-stock-adjust")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("inventory-movement-dialog")));
        JOURNEY_STEP(m_j.choose(QStringLiteral("movement-type-picker"), QStringLiteral("Stock count")));
        // Both dialogs call their save button "inventory-form-save", so the first one has to be
        // gone before that name is used again.
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("inventory-movement-dialog")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("inventory-count-dialog")));
        auto *counted = m_j.shown<QLineEdit>(QStringLiteral("inventory-line-counted"));
        QVERIFY(counted);
        // QCOMPARE allows a small relative difference between doubles, which covers the way of the
        // balance through the field's text.
        QCOMPARE(counted->text().toDouble(), onHand);
        // A count sets the balance while a movement changes it, so 27000 itself is expected
        // afterwards, whatever was on hand before.
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-line-counted"), QStringLiteral("27000")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-form-save")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("inventory-confirm-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-confirm-continue")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Stock count saved.")));
        QTRY_VERIFY_WITH_TIMEOUT(inventoryNear(inventoryOnHand(m_j, kBasmatiRice), 27000), kMenuWait);
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"),
                               QStringLiteral("/api/v1/admin/inventory/branches/") + kGulberg + QStringLiteral("/stock-counts"))
                     .size(),
                 1);
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("count-saved")));
    }

    // Bought by the kilogram, counted in grams: the factor follows the units.
    void createAnIngredient()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-tab-1")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("inventory-ingredient-list")), kMenuWait);
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("inventory-ingredients")));
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-ingredient-new")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("inventory-ingredient-dialog")));
        QVERIFY(m_j.shown(QStringLiteral("inventory-ingredient-base-caption")));
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-ingredient-name"), QStringLiteral("Saffron")));
        JOURNEY_STEP(m_j.choose(QStringLiteral("inventory-ingredient-base-unit"), QStringLiteral("Gram")));
        JOURNEY_STEP(m_j.choose(QStringLiteral("inventory-ingredient-purchase-unit"), QStringLiteral("Kilogram")));
        auto *factor = m_j.shown<QLineEdit>(QStringLiteral("inventory-ingredient-factor"));
        QVERIFY(factor);
        // One kilogram is 1000 grams, so the dialog works the factor out itself once both units
        // are chosen, and keeps the field read-only.
        QTRY_COMPARE_WITH_TIMEOUT(factor->text(), QStringLiteral("1000"), kMenuWait);
        QVERIFY(factor->isReadOnly());
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-ingredient-threshold"), QStringLiteral("50")));
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-ingredient-cost"), QStringLiteral("2.5")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown<QAbstractButton>(QStringLiteral("inventory-form-save"))->isEnabled(), kMenuWait);
        JOURNEY_STEP(m_j.look(QStringLiteral("ingredient-filled")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-form-save")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("inventory-ingredient-dialog")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Ingredient created.")));
        // Asks the model instead of the list widget, so the new ingredient need not be scrolled
        // into view to be found.
        const auto listed = [this] {
            for (const InventoryIngredient &ingredient : inventoryModelOf(m_j)->ingredients()) {
                if (ingredient.name == u"Saffron")
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), kMenuWait);
        const QList<bj::object> created = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/inventory/ingredients"));
        QCOMPARE(created.size(), 1);
        const bj::object body = menuBodyOf(created.first());
        // The picker's "Gram" and "Kilogram" are sent as upper-case codes.
        QCOMPARE(Journey::textAt(body, "baseUnit"), QStringLiteral("GRAM"));
        QCOMPARE(Journey::textAt(body, "purchaseUnit"), QStringLiteral("KILOGRAM"));
        QCOMPARE(body.at("purchaseToBaseFactor").to_number<double>(), 1000.0);
        // 2.5 x 100 = 250 minor units per base unit. The cost therefore counts per gram, and the
        // factor of 1000 plays no part in it.
        QCOMPARE(body.at("costPerBaseUnitMinor").to_number<double>(), 250.0);
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("ingredient-created")));
    }

    // The header's switcher: the whole page waits for Model Town, then shows its stock.
    void switchToAnotherBranch()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-tab-0")));
        InventoryScreenModel *model = inventoryModelOf(m_j);
        QVERIFY(model);
        // The placeholder may be up so briefly that a polling wait misses it, so it is recorded
        // from the model's signal while the new branch loads. The flag is judged only once the
        // branch is ready.
        bool placeholderShown = false;
        const QMetaObject::Connection watching = connect(model, &InventoryScreenModel::changed, this, [&] {
            if (model->loading() && model->branchId() == kModelTown && m_j.shown(QStringLiteral("inventory-loading-skeleton")))
                placeholderShown = true;
        });
        // The lambda refers to local variables of this slot, while the model lives on. The guard
        // ends the connection on every way out, including the early return of a failed check, so
        // no later signal reaches variables that are gone.
        const auto stopWatching = qScopeGuard([&] { disconnect(watching); });
        QWidget *switcher = m_j.shown(QStringLiteral("branch-header-switcher"));
        QVERIFY(switcher);
        // The accessible name is the sign used here that the header offers a change of branch, so
        // the click waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(switcher->accessibleName().startsWith(QLatin1String("Change branch.")), kMenuWait);
        JOURNEY_STEP(menuWaitForNavigationGuard());
        QTest::mouseClick(switcher, Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("branch-select-screen")));
        // The cards carry the branch id in their names, so the choice does not depend on their
        // order or captions.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("branch-card-") + kModelTown), kMenuWait);
        JOURNEY_STEP(menuWaitForNavigationGuard());
        QTest::mouseClick(m_j.shown(QStringLiteral("branch-card-") + kModelTown), Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("inventory-screen"), QStringLiteral("model-town-opened")));
        QTRY_VERIFY_WITH_TIMEOUT(inventoryReadyFor(m_j, kModelTown), kMenuWait);
        // Checked after the branch is ready, when no further loading signal is expected that could
        // still set the flag.
        QVERIFY2(placeholderShown, "the page never showed its placeholder while Model Town loaded");
        QCOMPARE(m_j.shown<InventoryScreen>(QStringLiteral("inventory-screen"))->branchLine(),
                 QStringLiteral("Copper Pot Kitchen - Model Town"));
        QVERIFY(inventoryNear(inventoryOnHand(m_j, kBasmatiRice), 15584.3)); // Model Town's own, not Gulberg's
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("model-town-stock")));
    }

    // Saved with the network down: the write waits in the queue; "Sync now" sends it once the
    // network is back, and the ledger holds it once.
    void queueAMovementOffline()
    {
        const double before = inventoryOnHand(m_j, kBasmatiRice);
        // Only stock writes are affected, so the page can still read its data; the later wait for
        // a page without an error counts on that.
        JOURNEY_STEP(inventorySetNetwork(m_j, "drop"));
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-stock-adjust")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("inventory-movement-dialog")));
        JOURNEY_STEP(m_j.choose(QStringLiteral("movement-type-picker"), QStringLiteral("Waste")));
        // The amount is typed as a positive number; the type "Waste" makes it count against the
        // balance.
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-line-quantity"), QStringLiteral("40")));
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-stock-reason"), QStringLiteral("Spoiled in the cooler")));
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-form-save")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("inventory-movement-dialog")));
        // The toast is the same as for a save that reached the server. Only the banner tells that
        // the write is still waiting.
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Stock movement saved.")));
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("inventory-sync-banner")), kMenuWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_j.shown<QLabel>(QStringLiteral("inventory-sync-banner-text"))->text(),
                                  QStringLiteral("1 offline inventory change is waiting to sync."), kMenuWait);
        QTRY_VERIFY_WITH_TIMEOUT(inventoryReadyFor(m_j, kModelTown), kMenuWait);
        // A queued movement is not yet part of the balance shown: the quantity stays as it was
        // until the server has booked the write.
        QVERIFY(inventoryNear(inventoryOnHand(m_j, kBasmatiRice), before));
        // Kept as a copy, because the id in it is compared with the replayed request after the
        // queue has been emptied.
        const QList<InventoryQueuedMutation> queued = inventoryModelOf(m_j)->queuedWrites();
        QCOMPARE(queued.size(), 1);
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("movement-queued")));

        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-sync-review")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("inventory-sync-queue-dialog")));
        // The dialog has to list the same single write that the model reports.
        QCOMPARE(m_j.shown(QStringLiteral("inventory-sync-queue-dialog"))->findChildren<QWidget *>(QStringLiteral("inventory-queue-row")).size(), 1);
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-sync-queue-close")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("inventory-sync-queue-dialog")));

        // The network has to be up before "Sync now" is pressed, or the replay would be dropped
        // like the first attempt.
        JOURNEY_STEP(inventorySetNetwork(m_j, "up"));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-sync-now")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("1 changes synced.")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_j.shown(QStringLiteral("inventory-sync-banner")), kMenuWait);
        // From 15584.3 one replay leaves 15544.3; booked twice, it would leave 15504.3 and fail
        // here.
        QTRY_VERIFY_WITH_TIMEOUT(inventoryNear(inventoryOnHand(m_j, kBasmatiRice), before - 40), kMenuWait);
        const QList<bj::object> replays = m_j.succeeded(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/inventory/sync/mutations"));
        QCOMPARE(replays.size(), 1);
        const bj::object replayed = menuBodyOf(replays.first());
        const bj::array &sent = replayed.at("mutations").as_array();
        QCOMPARE(sent.size(), size_t(1));
        // The replay has to carry the id that the write had in the queue. The same id on each
        // attempt is what lets a server recognise a repeated write.
        QCOMPARE(Journey::textAt(sent.at(0).as_object(), "clientMutationId"), queued.first().clientMutationId());
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("movement-replayed")));

        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-tab-3")));
        QTRY_VERIFY_WITH_TIMEOUT(inventoryLedgerRows(m_j) > 0, kMenuWait);
        // Counts the entries instead of stopping at the first, since a second one with this reason
        // would mean that the movement was booked twice. The reason is typed nowhere else in this
        // journey, so it identifies the movement.
        int entries = 0;
        for (const InventoryLedgerEntry &entry : inventoryModelOf(m_j)->ledger())
            entries += entry.reason == u"Spoiled in the cooler" ? 1 : 0;
        QCOMPARE(entries, 1);
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("model-town-ledger")));
    }

    // Leaves the inventory through the drawer, so the sign-out that follows starts from the
    // dashboard.
    void leaveForTheDashboard()
    {
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-dashboard"), QStringLiteral("dashboard-screen")));
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
};

// The owner's categories and subcategories of Copper Pot Kitchen: featuring a category while the
// brand features items, a category renamed and dragged to the top, a subcategory renamed and
// dragged to the top; the menu list then shows both orders.
class OwnerCategoriesJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("owner-categories"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn() { m_j.signIn(QStringLiteral("owner"), QStringLiteral("demo-owner"), QStringLiteral("dashboard-screen")); }

    void openTheCategories()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-editMenu"), QStringLiteral("edit-menu-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(menuRowNamed(m_j, QStringLiteral("Chicken Karahi")) >= 0, kMenuWait);
        JOURNEY_STEP(m_j.click(QStringLiteral("edit-menu-manage-categories")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("manage-categories-screen")));
        // Only the first four names are compared, so further categories do not matter. Their
        // positions are the numbers in the object names below: 2 is Starters, 3 is Breads. The
        // parentheses around the list are needed because the macro would take its commas as
        // separators between arguments.
        QTRY_COMPARE_WITH_TIMEOUT(menuNumberedTexts(m_j, QStringLiteral("category-name-")).mid(0, 4),
                                  (QStringList{QStringLiteral("Curries"), QStringLiteral("Rice Bowls"), QStringLiteral("Starters"),
                                               QStringLiteral("Breads")}),
                                  kMenuWait);
    }

    // Copper Pot Kitchen features items: the star explains where to change that, and sends nothing.
    void featureWhileTheBrandFeaturesItems()
    {
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("category-featured-3")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("category-feature-mode-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("feature-mode-got-it")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("category-feature-mode-dialog")));
        // There is nothing to wait for when no request is expected, so a fixed pause gives an
        // unwanted write time to reach the log.
        QTest::qWait(200);
        // The page may still read data, so GET requests pass; any other method fails and prints
        // its target.
        for (const bj::object &entry : m_j.requests())
            QVERIFY2(Journey::textAt(entry, "method") == u"GET", qPrintable(Journey::textAt(entry, "target")));
    }

    // A category with items asks before its discount replaces theirs; the row shows the new name.
    void renameACategory()
    {
        JOURNEY_STEP(m_j.click(QStringLiteral("category-edit-2")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("category-editor-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("category-name"), QStringLiteral("Starters & Snacks")));
        m_j.clearRequests();
        // The confirmation opens while the editor is still there, so the editor is expected to
        // close only after the second dialog has been answered.
        JOURNEY_STEP(menuConfirmDialog(m_j, QStringLiteral("category-editor-dialog")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("category-confirm-dialog")));
        JOURNEY_STEP(m_j.click(QStringLiteral("dialog-confirm")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("category-editor-dialog")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Category updated.")));
        // value(2) gives an empty string when fewer than three names are shown, so the wait
        // survives a moment in which the list is being rebuilt.
        QTRY_COMPARE_WITH_TIMEOUT(menuNumberedTexts(m_j, QStringLiteral("category-name-")).value(2), QStringLiteral("Starters & Snacks"),
                                  kMenuWait);
        // The id in the path shows that the category in position 2 really was Starters.
        const QList<bj::object> updated = m_j.succeeded(QStringLiteral("PUT"), QStringLiteral("/api/v1/menu/categories/") + kStarters);
        QCOMPARE(updated.size(), 1);
        JOURNEY_STEP(m_j.look(QStringLiteral("category-renamed")));
    }

    // Dragged by its handle to the top: one order save with every id, in the new order.
    void dragACategoryToTheTop()
    {
        m_j.clearRequests();
        JOURNEY_STEP(menuDragByHandle(m_j, QStringLiteral("category-drag-2"), QStringLiteral("category-row"), 0));
        // Moving the third row to position 0 pushes the two rows above it down by one: Curries
        // goes from 0 to 1 and Rice Bowls from 1 to 2.
        QTRY_COMPARE_WITH_TIMEOUT(menuNumberedTexts(m_j, QStringLiteral("category-name-")).mid(0, 3),
                                  (QStringList{QStringLiteral("Starters & Snacks"), QStringLiteral("Curries"), QStringLiteral("Rice Bowls")}),
                                  kMenuWait);
        const QString bulk = QStringLiteral("/api/v1/menu/categories/display-order/bulk");
        // The rows may change on screen before the save has been answered, so the request is
        // awaited separately and its body read only afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(m_j.succeeded(QStringLiteral("PATCH"), bulk).size(), 1, kMenuWait);
        const bj::object order = menuBodyOf(m_j.succeeded(QStringLiteral("PATCH"), bulk).first());
        // Refers into `order`, which therefore has to be a named object that lives as long as the
        // ids are read.
        const bj::array &ids = order.at("categoryIds").as_array();
        QCOMPARE(QString::fromStdString(std::string(ids.at(0).as_string())), kStarters);
        QCOMPARE(QString::fromStdString(std::string(ids.at(1).as_string())), kCurries);
        JOURNEY_STEP(m_j.look(QStringLiteral("category-moved")));
    }

    // Curries' vegetable group renamed, then dragged above the others; the page is left once its
    // controls are back.
    void renameAndReorderSubcategories()
    {
        // Curries is in position 1 now, because the slot before this one dragged another category
        // above it.
        JOURNEY_STEP(m_j.click(QStringLiteral("category-subcategories-1")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("manage-subcategories-screen")));
        // Awaited before the list is first read, after the rename and after the drag, so that no
        // step begins while the page is still busy with the last one.
        const auto idle = [this] {
            auto *add = m_j.shown<QAbstractButton>(QStringLiteral("subcategories-add"));
            return add && add->isEnabled();
        };
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kMenuWait);
        // Compares the whole list, so an additional subcategory would fail here; the numbers used
        // below depend on exactly these three rows.
        QCOMPARE(menuNumberedTexts(m_j, QStringLiteral("subcategory-name-")),
                 (QStringList{QStringLiteral("Chicken"), QStringLiteral("Mutton"), QStringLiteral("Vegetable")}));
        JOURNEY_STEP(m_j.click(QStringLiteral("subcategory-edit-2")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("subcategory-editor-dialog")));
        JOURNEY_STEP(m_j.type(QStringLiteral("subcategory-name"), QStringLiteral("Vegetarian")));
        m_j.clearRequests();
        JOURNEY_STEP(menuConfirmDialog(m_j, QStringLiteral("subcategory-editor-dialog")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("subcategory-editor-dialog")));
        QTRY_COMPARE_WITH_TIMEOUT(menuNumberedTexts(m_j, QStringLiteral("subcategory-name-")),
                                  (QStringList{QStringLiteral("Chicken"), QStringLiteral("Mutton"), QStringLiteral("Vegetarian")}),
                                  kMenuWait);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kMenuWait);
        // Matches any subcategory under Curries. The rename and the change of order both use it.
        const QString subcategories = QStringLiteral("/api/v1/menu/categories/") + kCurries + QStringLiteral("/subcategories/[^/]+");
        QCOMPARE(m_j.succeeded(QStringLiteral("PUT"), subcategories).size(), 1);

        // The rename used the same method and path as the save of the new order, so without an
        // empty log it would be counted below as well.
        m_j.clearRequests();
        JOURNEY_STEP(menuDragByHandle(m_j, QStringLiteral("subcategory-drag-2"), QStringLiteral("subcategory-row"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(menuNumberedTexts(m_j, QStringLiteral("subcategory-name-")),
                                  (QStringList{QStringLiteral("Vegetarian"), QStringLiteral("Chicken"), QStringLiteral("Mutton")}),
                                  kMenuWait);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kMenuWait);
        // A failed save could leave the new order on screen, so the error message is checked as
        // well as the rows.
        QVERIFY(!m_j.shown(QStringLiteral("subcategories-error")));
        // Seeded at 1, 2 and 3, the rows take positions 0, 1 and 2: only the moved row's changes.
        const QList<bj::object> orders = m_j.succeeded(QStringLiteral("PUT"), subcategories);
        // Vegetarian goes from 3 to 0 while Chicken keeps 1 and Mutton keeps 2, so a single
        // request is enough.
        QCOMPARE(orders.size(), 1);
        // Compared as text, which also rules out any further field in the body.
        QCOMPARE(Journey::textAt(orders.first(), "body"), QStringLiteral("{\"displayOrder\":0}"));
        JOURNEY_STEP(m_j.look(QStringLiteral("subcategories-reordered")));
        JOURNEY_STEP(m_j.back(QStringLiteral("manage-categories-screen")));
        JOURNEY_STEP(m_j.back(QStringLiteral("edit-menu-screen")));
    }

    // The menu reloads with the categories and Curries' groups in their new order.
    void theMenuFollows()
    {
        using Kind = menulist::MenuRow::Kind;
        // The menu reloads after the return to its page, so the first heading is polled; the other
        // headings are then compared without waiting.
        QTRY_VERIFY2_WITH_TIMEOUT(menuHeadings(m_j, Kind::categoryHeader).value(0) == u"Starters & Snacks",
                                  qPrintable(menuHeadings(m_j, Kind::categoryHeader).join(u',')), kMenuWait);
        QCOMPARE(menuHeadings(m_j, Kind::categoryHeader).value(1), QStringLiteral("Curries"));
        // Joining the headings checks the order and also that nothing lies between the three,
        // wherever in the menu they begin.
        QVERIFY2(menuHeadings(m_j, Kind::subcategoryHeading).join(u',').contains(QLatin1String("Vegetarian,Chicken,Mutton")),
                 qPrintable(menuHeadings(m_j, Kind::subcategoryHeading).join(u',')));
        JOURNEY_STEP(m_j.look(QStringLiteral("menu-reordered")));
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
};

// The branch manager: the menu of the manager's branch, an item's price and availability changed
// for that branch only (no scope to choose), and a stock movement in the branch's inventory,
// whose switcher offers only the manager's branches.
class ManagerMenuJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_j.start(QStringLiteral("manager-menu"))); }
    void init() { m_j.skipAfterFailure(); }
    void cleanup() { m_j.afterStep(); }
    void cleanupTestCase() { m_j.stop(); }

    void signIn()
    {
        m_j.signIn(QStringLiteral("manager"), QStringLiteral("demo-manager"), QStringLiteral("dashboard-screen"));
    }

    void openTheMenu()
    {
        JOURNEY_STEP(m_j.closePrompts());
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-editMenu"), QStringLiteral("edit-menu-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(menuRowNamed(m_j, QStringLiteral("Chicken Karahi")) >= 0, kMenuWait);
        // Either of the manager's branches may be selected at the start, so the id is kept for the
        // paths and checks of the later slots. Without a selection it becomes an empty string,
        // which the next check rejects.
        m_branch = BranchService::instance().selectedBranchIdForApi().value_or(QString());
        QVERIFY2(m_branch == kGulberg || m_branch == kModelTown, qPrintable(m_branch));
        JOURNEY_STEP(m_j.look(QStringLiteral("manager-menu")));
    }

    // The editor offers no scope: the new price is the branch's own.
    void changeAPriceForTheBranch()
    {
        JOURNEY_STEP(menuTapRow(m_j, menuRowNamed(m_j, QStringLiteral("Chicken Karahi")), menutile::TilePart::card));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("edit-menu-item-screen"), QStringLiteral("manager-karahi")));
        // The form has to be there first: that the scope card is absent means nothing while the
        // editor is still loading.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("item-price")), kMenuWait);
        QVERIFY(!m_j.shown(QStringLiteral("item-scope-card")));
        JOURNEY_STEP(m_j.type(QStringLiteral("item-price"), QStringLiteral("1450")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("editor-primary-action")));
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("edit-menu-screen"), QStringLiteral("manager-karahi-saved")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Item updated.")));
        const QString path = QStringLiteral("/api/v1/menu/branches/") + m_branch + QStringLiteral("/items/") + kChickenKarahi
            + QStringLiteral("/override");
        // The path names the selected branch exactly, so a price saved for another branch would
        // not be counted.
        const QList<bj::object> saved = m_j.succeeded(QStringLiteral("PUT"), path);
        QCOMPARE(saved.size(), 1);
        const bj::object body = menuBodyOf(saved.first());
        // Checked before at(), which throws on a missing key; this way the failure prints the body
        // that was sent.
        QVERIFY2(body.contains("priceOverride"), qPrintable(Journey::textAt(saved.first(), "body")));
        // The price is sent as typed, 1450, and not multiplied by 100 like the costs in the
        // inventory.
        QCOMPARE(body.at("priceOverride").to_number<double>(), 1450.0);
        const auto price = [this] {
            const int row = menuRowNamed(m_j, QStringLiteral("Chicken Karahi"));
            const MenuItemAdmin *item = row >= 0 ? menuListOf(m_j)->listModel()->itemAt(row) : nullptr;
            // -1 stands for an item that is not listed and can never equal the expected price, so
            // the wait goes on while the list reloads.
            return item ? item->price : qint64(-1);
        };
        QTRY_COMPARE_WITH_TIMEOUT(price(), qint64(1450), kMenuWait);
    }

    // The dome takes the item off this branch's menu.
    void switchAnItemOff()
    {
        const auto available = [this] {
            const int row = menuRowNamed(m_j, QStringLiteral("Chicken Karahi"));
            const MenuItemAdmin *item = row >= 0 ? menuListOf(m_j)->listModel()->itemAt(row) : nullptr;
            // An item that is not in the list counts as not available, too.
            return item && item->isActive;
        };
        // The tap switches the state over, so the item has to be on beforehand for the tap to turn
        // it off.
        QVERIFY(available());
        m_j.clearRequests();
        // The availability area is a target of its own on the tile; a tap on the card would open
        // the editor.
        JOURNEY_STEP(menuTapRow(m_j, menuRowNamed(m_j, QStringLiteral("Chicken Karahi")), menutile::TilePart::availability));
        QTRY_VERIFY_WITH_TIMEOUT(!available(), kMenuWait);
        const QString path = QStringLiteral("/api/v1/menu/items/") + kChickenKarahi + QStringLiteral("/availability");
        QTRY_COMPARE_WITH_TIMEOUT(m_j.succeeded(QStringLiteral("PUT"), path).size(), 1, kMenuWait);
        const bj::object body = menuBodyOf(m_j.succeeded(QStringLiteral("PUT"), path).first());
        // The path of this request names only the item. The branch travels in the body, so it is
        // checked there.
        QCOMPARE(Journey::textAt(body, "branchId"), m_branch);
        JOURNEY_STEP(m_j.look(QStringLiteral("manager-karahi-off")));
    }

    void recordAMovement()
    {
        JOURNEY_STEP(m_j.openFromDrawer(QStringLiteral("drawer-item-inventory"), QStringLiteral("inventory-screen")));
        // The inventory has to open on the branch that was selected in the menu, without being
        // chosen again.
        QTRY_VERIFY_WITH_TIMEOUT(inventoryReadyFor(m_j, m_branch), kMenuWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("inventory-stock-grid")), kMenuWait);
        // The balance depends on which branch is selected, so only the difference of 500 is
        // checked, not a fixed quantity.
        const double before = inventoryOnHand(m_j, kBasmatiRice);
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-stock-adjust")));
        JOURNEY_STEP(m_j.waitForDialog(QStringLiteral("inventory-movement-dialog")));
        // No cost is entered this time, so this also covers a receipt saved without one. The
        // ingredient and the type are left as the dialog starts with them.
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-line-quantity"), QStringLiteral("500")));
        JOURNEY_STEP(m_j.type(QStringLiteral("inventory-stock-reason"), QStringLiteral("Weekly delivery")));
        m_j.clearRequests();
        JOURNEY_STEP(m_j.click(QStringLiteral("inventory-form-save")));
        JOURNEY_STEP(m_j.waitUntilGone(QStringLiteral("inventory-movement-dialog")));
        JOURNEY_STEP(m_j.waitForToast(QStringLiteral("Stock movement saved.")));
        QTRY_VERIFY_WITH_TIMEOUT(inventoryNear(inventoryOnHand(m_j, kBasmatiRice), before + 500), kMenuWait);
        QCOMPARE(m_j.succeeded(QStringLiteral("POST"),
                               QStringLiteral("/api/v1/admin/inventory/branches/") + m_branch + QStringLiteral("/movements"))
                     .size(),
                 1);
        JOURNEY_STEP(inventoryLook(m_j, QStringLiteral("manager-movement-saved")));
    }

    // The header's switcher lists the manager's two branches, not Clifton of the other brand.
    void onlyTheManagersBranches()
    {
        QWidget *switcher = m_j.shown(QStringLiteral("branch-header-switcher"));
        QVERIFY(switcher);
        QTRY_VERIFY_WITH_TIMEOUT(switcher->accessibleName().startsWith(QLatin1String("Change branch.")), kMenuWait);
        JOURNEY_STEP(menuWaitForNavigationGuard());
        QTest::mouseClick(switcher, Qt::LeftButton);
        JOURNEY_STEP(m_j.waitForPage(QStringLiteral("branch-select-screen")));
        // One card is awaited first, because a card that is absent proves nothing while the page
        // is still empty. The other two are then checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(m_j.shown(QStringLiteral("branch-card-") + kGulberg), kMenuWait);
        QVERIFY(m_j.shown(QStringLiteral("branch-card-") + kModelTown));
        QVERIFY(!m_j.shown(QStringLiteral("branch-card-") + kClifton));
        // Leaves without choosing a card, so the inventory must still show the branch it had
        // before.
        JOURNEY_STEP(m_j.back(QStringLiteral("inventory-screen")));
        QTRY_VERIFY_WITH_TIMEOUT(inventoryReadyFor(m_j, m_branch), kMenuWait);
    }

    void signOut() { m_j.signOut(); }

private:
    Journey m_j;
    // Set by openTheMenu and read by the slots after it; empty until then.
    QString m_branch;
};

// The classes are defined in a .cpp file, so the code that moc generates for their Q_OBJECT macros
// is included at the end, after the definitions it refers to.
KORVELIN_TEST(OwnerMenuJourney)
KORVELIN_TEST(OwnerRecipesJourney)
KORVELIN_TEST(OwnerInventoryJourney)
KORVELIN_TEST(OwnerCategoriesJourney)
KORVELIN_TEST(ManagerMenuJourney)
#include "menu_journey_test.moc"
