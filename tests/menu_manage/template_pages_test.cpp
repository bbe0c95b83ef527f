/*
 * Shows the template list and editor in a real window over a fake backend and drives them with
 * mouse and keyboard, then does the same for the item editor's picture port. TemplatePagesWindow
 * supplies the session, the replies, the window and the navigator; a test pushes a page and waits
 * for named child widgets, because loading and redrawing finish later. The editor swaps its drawn
 * content when options change, so widgets are looked up again after such a step. Animations, form
 * factor and file picker are process-wide switches that the test classes set before pages are
 * built.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "platform/file_picker.h"
#include "screens/edit_menu/edit_menu_item_page_port.h"
#include "screens/edit_template/delete_template_dialog.h"
#include "screens/edit_template/template_option_image_control.h"
#include "screens/edit_template_screen.h"
#include "screens/template_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/square_image_crop_dialog.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

namespace {

const QByteArray kPagesVariations = "/api/v1/menu/variation-templates";
const QByteArray kPagesGroups = "/api/v1/menu/addon-groups";

struct TemplatePagesWindow {
    TemplatePagesWindow()
    {
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        // The templates are not in name order, so the row numbers used later depend on the list's
        // own sorting.
        f.backend.on("GET", kPagesVariations, FakeBackend::json(200, R"({"templates":[
            {"id":"v1","name":"Size","selectionTitle":"Choose your size"},{"id":"v2","name":"Crust","description":"How it is baked"},
            {"id":"v3","name":"Spice level"},{"id":"v4","name":"Drink size","selectionTitle":"Pick one"}]})"));
        f.backend.on("GET", kPagesGroups, FakeBackend::json(200, R"({"groups":[{"id":"g1","name":"Toppings","maxSelect":4},{"id":"g2","name":"Dips","sortOrder":2}]})"));
        window.resize(1320, 860);
        navigator = new AppNavigator(&window);
        // No layout manages the navigator here, so whoever resizes the window has to resize the
        // navigator as well.
        navigator->setGeometry(0, 0, 1320, 860);
        window.show();
    }
    // Declared before the window and therefore destroyed after it, so the services still exist
    // while the window takes its pages down.
    OrderServicesFixture f;
    QWidget window;
    AppNavigator *navigator = nullptr;
};

// Clicks the tile at `row`, on its delete button or on its text.
void clickTile(TemplateScreen *screen, int row, bool onDelete)
{
    // The delegate draws the tile and its delete button, so there is no child widget to click. The
    // point comes from the delegate's own geometry for the row's cell, and the click goes to the
    // viewport because visualRect() uses viewport coordinates.
    QListView *view = screen->tileView();
    auto *delegate = static_cast<TemplateTileDelegate *>(view->itemDelegate());
    const QRect cell = view->visualRect(screen->tiles()->index(row));
    const QPoint at = onDelete ? delegate->deleteRect(cell).center() : delegate->tileRect(cell).topLeft() + QPoint(20, 20);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Polls for up to 3 seconds for a descendant of the window that has this name and is visible.
// Gives null when the time runs out, even if the widget exists but stays hidden, so callers check
// the pointer before using it.
template<class T>
T *shownChild(QWidget &window, const QString &name)
{
    T *found = nullptr;
    (void)QTest::qWaitFor([&] {
        // Looked up afresh at each poll, as the widget may not exist yet when the waiting begins.
        found = window.findChild<T *>(name);
        return found && found->isVisible();
    },
                          3000);
    return found && found->isVisible() ? found : nullptr;
}

} // namespace

class TemplatePagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Both settings are global and would carry over into test classes that run later in the same
    // process; cleanupTestCase() puts them back.
    void initTestCase()
    {
        AppMotion::setAnimationsEnabled(false);
        FormFactorRules::setForced(FormFactor::desktop);
    }
    void cleanupTestCase()
    {
        FormFactorRules::setForced(std::nullopt);
        AppMotion::setAnimationsEnabled(true);
    }

    void listTilesTabsAndTypedDelete()
    {
        TemplatePagesWindow w;
        w.f.backend.on("DELETE", QByteArray(kPagesVariations + "/v4"), FakeBackend::Reply{204, {}, {}});
        auto *screen = new TemplateScreen(0);
        w.navigator->push(screen);
        QTRY_COMPARE(screen->tiles()->rowCount(), 4);
        QVERIFY(!screen->tiles()->isSkeleton());
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/template_list"));
        // Three tiles a row in the desktop grid: the fourth starts the second row.
        const QRect first = screen->tileView()->visualRect(screen->tiles()->index(0));
        const QRect fourth = screen->tileView()->visualRect(screen->tiles()->index(3));
        QCOMPARE(fourth.x(), first.x());
        QVERIFY(fourth.y() > first.y());
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("template-count"))->text(), QStringLiteral("4 templates"));

        // Sorted by name: Crust, Drink size, Size, Spice level. Delete "Drink size" after typing.
        clickTile(screen, 1, true);
        auto *dialog = shownChild<DeleteTemplateDialog>(w.window, QStringLiteral("delete-template-dialog"));
        QVERIFY(dialog);
        QVERIFY(!dialog->deleteButton()->isEnabled());
        QTest::keyClicks(dialog->confirmEdit(), QStringLiteral("Drink"));
        QVERIFY(!dialog->deleteButton()->isEnabled());
        // The keys are added to what is already there, giving "Drink SIZE  ". That matches "Drink
        // size" once case and outer blanks are ignored, while "Drink" alone was not enough.
        QTest::keyClicks(dialog->confirmEdit(), QStringLiteral(" SIZE  "));
        QVERIFY(dialog->deleteButton()->isEnabled());
        QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
        // The registered list reply still holds four templates, so three rows cannot come from a
        // reload: the deleted row is taken out of the list on the page.
        QTRY_COMPARE(screen->tiles()->rowCount(), 3);
        QCOMPARE(w.f.backend.count("DELETE", QByteArray(kPagesVariations + "/v4")), 1);

        // The other tab: add-on templates and its create button; a tile opens its editor.
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("template-tab-1")), Qt::LeftButton);
        // Compared without waiting, so the add-on groups must have been loaded before their tab
        // was opened.
        QCOMPARE(screen->tiles()->rowCount(), 2);
        // Row 1 is Dips, whose JSON has no limits, so the defaults 0 and 1 appear. Toppings, with
        // a maximum of 4, stands before it, which shows that this tab does not sort by name.
        QCOMPARE(screen->tiles()->data(screen->tiles()->index(1), TemplateTileListModel::subtitleRole).toString(), QStringLiteral("Min 0 | Max 1"));
        QCOMPARE(screen->findChild<AppElevatedButton *>(QStringLiteral("template-create"))->text(), QStringLiteral("Create Add-on"));
        // Registered before the click, because opening the tile makes the editor fetch the options
        // of this group.
        w.f.backend.on("GET", QByteArray(kPagesGroups + "/g1/options"), FakeBackend::json(200, R"({"options":[{"id":"o1","name":"Olives","price":60}]})"));
        clickTile(screen, 0, false);
        auto *editor = shownChild<EditTemplatePage>(w.window, QStringLiteral("edit-template-screen"));
        QVERIFY(editor);
        QCOMPARE(editor->title(), QStringLiteral("Edit Add-on Template"));
        // The page is visible before its options have arrived, so the name field has to be waited
        // for, unlike the title.
        QTRY_VERIFY(editor->findChild<QLineEdit *>(QStringLiteral("template-option-name")));
        QCOMPARE(editor->findChild<QLineEdit *>(QStringLiteral("template-option-name"))->text(), QStringLiteral("Olives"));
    }

    void editorOptionCards()
    {
        TemplatePagesWindow w;
        EditTemplateScreen variation;
        variation.kind = TemplateKind::variation;
        auto *page = new EditTemplatePage(variation);
        w.navigator->push(page);
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("template-option-0")));
        const auto deletes = [page] {
            QList<bool> enabled;
            // Only the page as drawn now (a replaced drawing waits for its deletion).
            QWidget *drawn = page->findChild<QScrollArea *>(QStringLiteral("edit-template-scroll"))->widget();
            for (QPushButton *button : drawn->findChildren<QPushButton *>(QStringLiteral("template-option-delete")))
                enabled.append(button->isEnabled());
            return enabled;
        };
        // A new variation starts with one option, the default one, whose price is locked at 0.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("template-option-heading"))->text(), QStringLiteral("Option 1 (Default)"));
        auto *price = page->findChild<QLineEdit *>(QStringLiteral("template-option-price"));
        QVERIFY(price->isReadOnly());
        QCOMPARE(price->text(), QStringLiteral("0"));
        // A variation has to keep at least one option: the delete button is off while the option
        // is alone and on for both cards once there are two, the default one included.
        QCOMPARE(deletes(), QList<bool>{false});
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("template-add-option")), Qt::LeftButton);
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("template-option-1")));
        QTRY_COMPARE(deletes(), (QList<bool>{true, true}));
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("template-add-upgrade-group")), Qt::LeftButton);
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("template-upgrade-group")));
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/template_editor_variation"));

        // An add-on group's only option can go; the section then says so.
        EditTemplateScreen addon;
        addon.kind = TemplateKind::addonGroup;
        auto *addonPage = new EditTemplatePage(addon);
        w.navigator->push(addonPage);
        QTRY_VERIFY(addonPage->findChild<QWidget *>(QStringLiteral("template-option-0")));
        auto *only = addonPage->findChild<QPushButton *>(QStringLiteral("template-option-delete"));
        QVERIFY(only->isEnabled());
        QTest::mouseClick(only, Qt::LeftButton);
        QTRY_VERIFY(addonPage->findChild<QLabel *>(QStringLiteral("template-no-options")));
    }

    // The button label and the remove button follow from what is on show. A new or stored picture
    // gives "Change" and a remove button; no picture, or one marked for removal, gives "Image" and
    // no remove button.
    void optionImageShown_data()
    {
        QTest::addColumn<bool>("newImage");
        QTest::addColumn<QString>("storedUrl");
        QTest::addColumn<bool>("removeMark");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("pickLabel");
        QTest::addColumn<bool>("removeChip");
        const int fresh = int(TemplateOptionImageControl::Shown::newImage);
        const int stored = int(TemplateOptionImageControl::Shown::storedImage);
        QTest::newRow("nothing") << false << QString() << false << int(TemplateOptionImageControl::Shown::none) << "Image" << false;
        QTest::newRow("stored") << false << "http://127.0.0.1:1/a.png" << false << stored << "Change" << true;
        QTest::newRow("stored, marked") << false << "http://127.0.0.1:1/a.png" << true << int(TemplateOptionImageControl::Shown::removed) << "Image" << false;
        // New bytes win over the removal mark, so a picture chosen after removing the stored one
        // is shown although the mark is still set.
        QTest::newRow("new over marked") << true << "http://127.0.0.1:1/a.png" << true << fresh << "Change" << true;
        QTest::newRow("blank url") << false << "  " << false << int(TemplateOptionImageControl::Shown::none) << "Image" << false;
    }
    void optionImageShown()
    {
        QFETCH(bool, newImage);
        QFETCH(QString, storedUrl);
        QFETCH(bool, removeMark);
        EditableTemplateOption option;
        option.imageUrl = storedUrl;
        option.removeImage = removeMark;
        if (newImage)
            option.imageBytes = QByteArray("png");
        // The state is worked out from the option's fields at once, so no server has to stand
        // behind the stored address.
        TemplateOptionImageControl control(option, 52, false, {}, {});
        QFETCH(int, shown);
        QFETCH(QString, pickLabel);
        QFETCH(bool, removeChip);
        QCOMPARE(int(control.shown()), shown);
        QCOMPARE(control.findChild<QPushButton *>(QStringLiteral("template-option-image-pick"))->text(), pickLabel);
        // The remove button must be absent and not just hidden, since findChild() finds hidden
        // widgets too.
        QCOMPARE(control.findChild<QPushButton *>(QStringLiteral("template-option-image-remove")) != nullptr, removeChip);
    }

    // Removing a new picture that replaced a stored one marks the stored one too.
    void clearingMarksTheStoredPicture()
    {
        TemplatePagesWindow w;
        EditTemplateScreen addon;
        auto *page = new EditTemplatePage(addon);
        w.navigator->push(page);
        EditableTemplateOption *option = page->model()->options().first();
        option->imageUrl = QStringLiteral("http://127.0.0.1:1/old.png");
        option->imageBytes = QByteArray("png");
        option->imageFileName = QStringLiteral("option.png");
        page->clearOptionImage(option);
        // The mark is set because the option still has a stored address.
        QVERIFY(!option->imageBytes && !option->imageFileName && option->removeImage);
        // Without a stored picture there is nothing to remove on the server, so the second call
        // has to turn the mark off again, not merely leave it as the first call set it.
        option->imageUrl.clear();
        page->clearOptionImage(option);
        QVERIFY(!option->removeImage);
    }

    // Whether the details stand beside the options depends on the page's width alone: around
    // the two-column width, adding options (until the page scrolls) never changes it.
    void editorColumnsFollowTheWidthOnly()
    {
        TemplatePagesWindow w;
        // Redrawing replaces the scroll area's widget, so the content is fetched for each look; a
        // kept pointer would lead to the old drawing.
        const auto drawn = [](EditTemplatePage *page) {
            return page->findChild<QScrollArea *>(QStringLiteral("edit-template-scroll"))->widget();
        };
        // Lets the pending layouts and the page's queued redrawing run.
        const auto settle = [] {
            // A layout run can queue a redraw, and the redraw posts layout requests of its own, so
            // a single pass might stop halfway.
            for (int pass = 0; pass < 3; ++pass) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
        };
        const auto twoColumns = [&drawn](EditTemplatePage *page) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QWidget *content = drawn(page);
            auto *option = content->findChild<QWidget *>(QStringLiteral("template-option-0"));
            auto *description = content->findChild<QWidget *>(QStringLiteral("template-description"));
            // Side by side means that the first option begins to the right of the description's
            // right edge, both measured in the content's coordinates. When stacked, the option
            // starts further left than that edge.
            return option->mapTo(content, QPoint()).x() > description->mapTo(content, QPoint(description->width(), 0)).x();
        };
        const auto sized = [&w](int width) {
            w.window.resize(width, 1400);
            w.navigator->setGeometry(0, 0, width, 1400);
        };
        // The window width whose unscrolled content is exactly 900 wide.
        sized(1100);
        EditTemplateScreen probeScreen;
        probeScreen.kind = TemplateKind::variation;
        auto *probe = new EditTemplatePage(probeScreen);
        w.navigator->push(probe);
        QTRY_VERIFY(drawn(probe)->findChild<QWidget *>(QStringLiteral("template-option-0")));
        const QMargins padding = AdaptiveAdminScaffold::dashboardMatchedContentPadding(probe);
        auto *scroll = probe->findChild<QScrollArea *>(QStringLiteral("edit-template-scroll"));
        // 1100 minus the scroll area's width is what the surroundings take away; the 900 and the
        // side paddings are added to that. With a scroll area of 1080 and paddings of 24 each, it
        // would be 20 + 900 + 48 = 968.
        const int threshold = 1100 - scroll->width() + 900 + padding.left() + padding.right();
        w.navigator->pop();

        QSet<bool> seen;
        // Tries 13 widths, from 24 below the threshold to 24 above it in steps of 4. Each gets a
        // new page, so the option count starts at one again.
        for (int width = threshold - 24; width <= threshold + 24; width += 4) {
            sized(width);
            EditTemplateScreen screen;
            screen.kind = TemplateKind::variation;
            auto *page = new EditTemplatePage(screen);
            w.navigator->push(page);
            QTRY_VERIFY(drawn(page)->findChild<QWidget *>(QStringLiteral("template-option-0")));
            settle();
            // The arrangement with a single option is the reference for this width; the cards
            // added below must not change it.
            const bool before = twoColumns(page);
            seen.insert(before);
            for (int added = 1; added <= 6; ++added) {
                // The button is taken from the current drawing, as the one clicked in the round
                // before may belong to a replaced drawing.
                QTest::mouseClick(drawn(page)->findChild<QPushButton *>(QStringLiteral("template-add-option")), Qt::LeftButton);
                QTRY_VERIFY(drawn(page)->findChild<QWidget *>(QStringLiteral("template-option-%1").arg(added)));
                QVERIFY2(twoColumns(page) == before, qPrintable(QStringLiteral("window %1 px, %2 options").arg(width).arg(added + 1)));
            }
            // Makes sure that the seven options did overflow. Without a visible scroll bar the
            // loop would not have covered the case where the bar takes width from the content.
            QVERIFY(page->findChild<QScrollArea *>(QStringLiteral("edit-template-scroll"))->verticalScrollBar()->isVisible());
            w.navigator->pop();
        }
        QCOMPARE(seen.size(), 2); // the sweep crossed the two-column width
    }

    void editorArrangement_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<int>("panel"); // 0: stacked
        // The panel is 354 wide at both 900 and 1000 and wider at 1100. At 850 the parts are
        // stacked, and on a phone they are stacked even at 1100.
        QTest::newRow("1100") << 1100.0 << true << 382;
        QTest::newRow("1000") << 1000.0 << true << 354;
        QTest::newRow("900") << 900.0 << true << 354;
        QTest::newRow("850") << 850.0 << true << 0;
        QTest::newRow("phone") << 1100.0 << false << 0;
    }
    void editorArrangement()
    {
        QFETCH(double, width);
        QFETCH(bool, tablet);
        QFETCH(int, panel);
        // An empty result means stacked and becomes 0, as in the table.
        QCOMPARE(EditTemplatePage::sidePanelWidth(width, tablet).value_or(0), panel);
    }
};

KORVELIN_TEST(TemplatePagesTest)

namespace {

// Fixes the delete question to "no", as the test below only picks pictures and needs no dialog for
// it.
class PortUnderTest : public EditMenuItemPagePort
{
public:
    using EditMenuItemPagePort::EditMenuItemPagePort;
    QCoro::Task<bool> confirmDeleteItem(QString) override { co_return false; }
};

// The picture is neither square nor a PNG, so both the cropping and the conversion have something
// to do.
QByteArray portJpeg()
{
    QImage image(900, 600, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

} // namespace

// The item editor's picture port: a cancelled pick gives nothing; a picked file is cropped
// ("Crop option image") and prepared as a 720 × 720 PNG named "option.png".
class EditMenuItemPagePortTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    // The registered picker lives on the test function's stack. Resetting the pointer here, which
    // also happens after a failed check, keeps it from being used by a later test.
    void cleanup() { FilePicker::setInstance(nullptr); }

    void optionPicture()
    {
        TemplatePagesWindow w;
        auto *page = new QWidget;
        w.navigator->push(page);
        FakeFilePicker picker;
        FilePicker::setInstance(&picker);
        PortUnderTest port(page);
        // No file has been set on the picker yet, so the pick counts as cancelled and ends without
        // a crop dialog; that is why it can simply be run to its end.
        QVERIFY(!runTask(port.pickOptionImageFile()).has_value());
        QCOMPARE(picker.calls, 1);

        // The bytes travel with the picked file, so nothing has to exist at this path.
        picker.next = PickedFile{QStringLiteral("/nowhere/pizza.jpg"), portJpeg()};
        // The task stays suspended while the crop dialog is open and the test clicks in it.
        // Running it to its end here, as above, would wait for a click that could not come.
        service_test::Running<std::optional<EditorPickedImage>> running(port.pickOptionImageFile());
        auto *dialog = shownChild<SquareImageCropDialog>(w.window, QStringLiteral("square-image-crop-dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("crop-title"))->text(), QStringLiteral("Crop option image"));
        // The dialog can be visible before its picture is ready for cropping, so the click has to
        // wait for that.
        QTRY_VERIFY(dialog->isReady());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("crop-use")), Qt::LeftButton);
        // Cropping and encoding may take longer than the 5 seconds that QTRY_VERIFY allows by
        // default.
        QTRY_VERIFY_WITH_TIMEOUT(running.done(), 15000);
        QVERIFY(running.value().has_value());
        QCOMPARE(running.value()->fileName, QStringLiteral("option.png"));
        // Naming the format makes bytes of another type give a null image and fail the size check.
        // The largest square in a 900 × 600 picture has sides of 600, so 720 also shows that a
        // smaller crop is enlarged.
        QCOMPARE(QImage::fromData(running.value()->bytes, "PNG").size(), QSize(720, 720));
    }
};

KORVELIN_TEST(EditMenuItemPagePortTest)
#include "template_pages_test.moc"
