/*
 * Runs the category and subcategory pages, with their dialogs, in a real window over a fake
 * backend. PageWindow supplies the window and the navigator, a test pushes a screen, starts a
 * model action and uses shown() to find the dialog that opens. An action that waits for its dialog
 * is started with runDetached, because waiting for it would block the test that has to answer the
 * dialog. Such a test then closes the dialog and waits until the model is no longer busy before
 * going on. Animations and form factor are process-wide settings, fixed for the whole class and
 * put back at the end.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screens/manage_category_screen.h"
#include "screens/manage_subcategories_screen.h"
#include "services/menu_stock_warmup_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "screens/edit_menu/category_feature_mode_dialog.h"
#include "screens/edit_menu/empty_category_feature_dialog.h"
#include "widgets/menu_category_loading_skeleton.h"
#include "widgets/onboarding_panel.h"
#include "widgets/square_image_crop_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {

const QString kPageCat1 = QStringLiteral("c1000000-0000-4000-8000-000000000001");
const QString kPageCat2 = QStringLiteral("c2000000-0000-4000-8000-000000000002");

// Pizza's discount of 15 is read back from the editor field, and the two-word name "Cold Drinks"
// lets the delete test type just a part of it.
QList<MenuCategory> pageCategories()
{
    QList<bj::object> maps;
    maps.append(service_test::objectOf(QByteArray(R"({"id":")") + kPageCat1.toUtf8() + R"(","name":"Pizza","displayOrder":1,"discountPercent":15})"));
    maps.append(service_test::objectOf(QByteArray(R"({"id":")") + kPageCat2.toUtf8() + R"(","name":"Cold Drinks","displayOrder":2,"isFeatured":true})"));
    return menulib::mergeCategoriesFromApi({}, maps);
}

// The three items belong to Pizza, so it may be featured as far as the item count goes, while Cold
// Drinks is empty.
QList<MenuItemAdmin> pageItems()
{
    QList<MenuItemAdmin> items;
    for (int i = 0; i < 3; ++i) {
        MenuItemAdmin item;
        item.id = QString::number(i);
        item.categoryId = kPageCat1;
        items.append(item);
    }
    return items;
}

// Encodes a plain picture of the given size in memory. The tests look at sizes only, so the
// content does not matter.
QByteArray pageJpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(230, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// The navigator is a child of the window and goes away with it. It has no layout, so its geometry
// is set by hand to the window's size. An empty page is pushed first to give dialogs something to
// open from before a test adds a screen.
struct PageWindow {
    PageWindow()
    {
        window.resize(1320, 900);
        navigator = new AppNavigator(&window);
        navigator->setGeometry(0, 0, 1320, 900);
        page = new QWidget;
        navigator->push(page);
        window.show();
    }
    QWidget window;
    AppNavigator *navigator = nullptr;
    QWidget *page = nullptr; // the context dialogs open from
};

// Waits up to 200 times 10 ms, about two seconds, for a widget of this type and object name to be
// visible. The search is repeated on each pass because the dialog may not have been created yet.
// On timeout it returns null, so callers check the pointer before using it.
template<class T>
T *shown(QWidget &window, const QString &name)
{
    T *found = nullptr;
    for (int i = 0; i < 200 && !(found && found->isVisible()); ++i) {
        found = window.findChild<T *>(name);
        // qWait runs the event loop, which the dialog needs in order to be built and shown.
        if (!(found && found->isVisible()))
            QTest::qWait(10);
    }
    return found && found->isVisible() ? found : nullptr;
}

} // namespace

class ManagePagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this once before the first test and cleanupTestCase once after the last. Without
    // animations a widget is in its final place as soon as it is shown, and the forced form factor
    // makes the layout independent of the machine.
    void initTestCase()
    {
        AppMotion::setAnimationsEnabled(false);
        FormFactorRules::setForced(FormFactor::desktop);
    }
    void cleanupTestCase()
    {
        // Clears the forced value so that test classes run later in the same process get the
        // normal choice again.
        FormFactorRules::setForced(std::nullopt);
        AppMotion::setAnimationsEnabled(true);
    }

    void categoriesPageAndDialogs()
    {
        OrderServicesFixture f;
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        PageWindow w;
        auto *screen = new ManageCategoriesScreen(pageCategories(), pageItems(), FeaturedContentType::categories);
        w.navigator->push(screen);
        // Handles are numbered from 0, so number 1 belongs to the second and last row, and finding
        // it means the list has been built.
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("category-drag-1")));
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/categories"));

        // The editor: a blank name is refused under the field; Cancel gives nothing.
        runDetached(screen->model()->editCategory(kPageCat1), "test: edit");
        auto *editor = shown<CategoryEditorDialog>(w.window, QStringLiteral("category-editor-dialog"));
        QVERIFY(editor);
        QCOMPARE(editor->discountEdit()->text(), QStringLiteral("15"));
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/category_editor"));
        editor->nameEdit()->setText(QStringLiteral("   "));
        // submit() can be waited for here because a refused name ends it without closing the
        // dialog, which the next lines go on using.
        runTaskVoid(editor->submit());
        QCOMPARE(editor->validationMessage().value_or(QString()), QStringLiteral("Category name is required."));
        editor->removeImage();
        QVERIFY(editor->removesImage());
        editor->reject();
        // Rejecting the dialog lets the detached edit task finish. Going on earlier would start
        // the delete while the edit still holds the model busy.
        QTRY_VERIFY(!screen->model()->isBusy());
        // The expected count is zero for everything so far, so showing the page, opening the
        // editor and cancelling it must not send anything.
        QCOMPARE(f.backend.requests().size(), 0);

        // Delete needs the exact name, in any case.
        runDetached(screen->model()->deleteCategory(kPageCat2), "test: delete");
        auto *confirm = shown<ConfirmDeleteCategoryDialog>(w.window, QStringLiteral("confirm-delete-category-dialog"));
        QVERIFY(confirm);
        auto *deleteButton = confirm->findChild<QPushButton *>(QStringLiteral("delete-category-confirm"));
        confirm->confirmEdit()->setText(QStringLiteral("Cold"));
        QVERIFY(!deleteButton->isEnabled());
        confirm->confirmEdit()->setText(QStringLiteral(" cold drinks "));
        QVERIFY(deleteButton->isEnabled());
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/delete_category"));
        // Cancel is clicked while the delete button is enabled, which shows that a matching name
        // alone does not delete.
        QTest::mouseClick(confirm->findChild<QPushButton *>(QStringLiteral("dialog-cancel")), Qt::LeftButton);
        QTRY_VERIFY(!screen->model()->isBusy());
        QCOMPARE(f.backend.requests().size(), 0);

        // Featuring while the brand features items explains and sends nothing.
        auto *itemsMode = new ManageCategoriesScreen(pageCategories(), pageItems(), FeaturedContentType::items);
        w.navigator->push(itemsMode);
        // This task can be waited for, unlike the edit and delete above: it ends while the dialog
        // it opened is still on screen.
        runTaskVoid(itemsMode->model()->toggleFeatured(kPageCat1));
        auto *mode = shown<CategoryFeatureModeDialog>(w.window, QStringLiteral("category-feature-mode-dialog"));
        QVERIFY(mode);
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/feature_mode"));
        mode->accept();
        // The warmup service outlives the test, so it is reset while the fixture's backend still
        // exists.
        MenuStockWarmupService::instance().resetForSessionChange();
    }

    void cropDialogCutsTheFramedSquare()
    {
        // Decoding and encoding run on the thread pool, which a busy machine (or a sanitizer
        // build) can hold up for longer than QTRY's default.
        constexpr int imageWork = 30000;
        PageWindow w;
        // The task stays pending until the dialog is answered. Moving it into Running lets the
        // test look at done() and the value later while it works on the dialog in between.
        QCoro::Task<std::optional<QByteArray>> cropping = showSquareImageCropDialog(w.page, pageJpeg(1000, 800), QStringLiteral("Crop category image"));
        service_test::Running<std::optional<QByteArray>> running(std::move(cropping));
        auto *dialog = shown<SquareImageCropDialog>(w.window, QStringLiteral("square-image-crop-dialog"));
        QVERIFY(dialog);
        auto *use = dialog->findChild<QPushButton *>(QStringLiteral("crop-use"));
        // The use button depends on the decoded picture, so the test waits for isReady() before it
        // looks at the button.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isReady(), imageWork);
        QVERIFY(use->isEnabled());
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/crop"));
        // The frame starts as the largest centred square. For 1000 x 800 the side is 800 and the
        // left edge is (1000 - 800) / 2 = 100.
        QCOMPARE(dialog->cropView()->sourceRect(), QRect(100, 0, 800, 800));
        QTest::mouseClick(use, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(running.done(), imageWork);
        QCOMPARE(running.outcome(), QStringLiteral("ok"));
        QVERIFY(running.value().has_value());
        // The result is decoded again to check its size: the cut keeps the 800 source pixels and
        // is not scaled down.
        QCOMPARE(QImage::fromData(*running.value()).size(), QSize(800, 800));

        // Bytes that are no image still open the dialog. Use stays disabled, and cancelling gives
        // an empty result, not an error.
        QCoro::Task<std::optional<QByteArray>> cancelling = showSquareImageCropDialog(w.page, QByteArray("not an image"), QStringLiteral("Crop"));
        service_test::Running<std::optional<QByteArray>> cancelled(std::move(cancelling));
        auto *second = shown<SquareImageCropDialog>(w.window, QStringLiteral("square-image-crop-dialog"));
        QVERIFY(second);
        QTRY_VERIFY_WITH_TIMEOUT(second->cropView()->hasFailed(), imageWork);
        QVERIFY(!second->findChild<QPushButton *>(QStringLiteral("crop-use"))->isEnabled());
        QTest::mouseClick(second->findChild<QPushButton *>(QStringLiteral("crop-cancel")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(cancelled.done(), imageWork);
        QVERIFY(!cancelled.value().has_value());
    }

    void subcategoriesPageRenders()
    {
        OrderServicesFixture f;
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        // Positions of subcategories start at 0 here, unlike the categories' 1, and the inactive
        // third entry puts a hidden row into the screenshot.
        f.backend.on("GET", "/api/v1/menu/categories/" + kPageCat1.toUtf8() + "/subcategories",
                     FakeBackend::json(200, R"({"subcategories":[{"id":"s1","name":"Vegetarian","displayOrder":0},{"id":"s2","name":"Meat Lovers","displayOrder":1},{"id":"s3","name":"Seasonal","displayOrder":2,"isActive":false}]})"));
        PageWindow w;
        auto *screen = new ManageSubcategoriesScreen(kPageCat1, QStringLiteral("Pizza"));
        w.navigator->push(screen);
        // Loaded and idle are both needed: the list has to be there, and a busy model could hold
        // back the add that follows.
        QTRY_VERIFY(screen->model()->isLoaded() && !screen->model()->isBusy());
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/subcategories"));
        // edit() without an id opens an empty editor for a new subcategory.
        runDetached(screen->model()->edit(std::nullopt), "test: add");
        auto *editor = shown<SubcategoryEditorDialog>(w.window, QStringLiteral("subcategory-editor-dialog"));
        QVERIFY(editor);
        // This equals the existing "Meat Lovers" once the blank is trimmed and case is ignored, so
        // save() has to refuse it and leave the dialog open.
        editor->nameEdit()->setText(QStringLiteral(" meat lovers"));
        editor->save();
        QVERIFY(editor->isVisible());
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/subcategory_editor"));
        editor->reject();
        QTRY_VERIFY(!screen->model()->isBusy());
    }

    // A refused name is said under the field, and the field keeps the keyboard so the name can
    // be corrected at once, whether Save was clicked or Return pressed.
    void subcategoryNameKeepsFocusWhenRefused_data()
    {
        // Clicking moves the focus to the button while Return leaves it in the field, so the two
        // ways can fail separately.
        QTest::addColumn<bool>("byClick");
        QTest::newRow("Save clicked") << true;
        QTest::newRow("Return pressed") << false;
    }
    void subcategoryNameKeepsFocusWhenRefused()
    {
        QFETCH(bool, byClick);
        OrderServicesFixture f;
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        f.backend.on("GET", "/api/v1/menu/categories/" + kPageCat1.toUtf8() + "/subcategories",
                     FakeBackend::json(200, R"({"subcategories":[{"id":"s1","name":"Vegetarian","displayOrder":0}]})"));
        PageWindow w;
        // A widget reports hasFocus() only inside the active window, so without these two lines
        // the focus checks could not pass.
        QApplication::setActiveWindow(&w.window);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        auto *screen = new ManageSubcategoriesScreen(kPageCat1, QStringLiteral("Pizza"));
        w.navigator->push(screen);
        QTRY_VERIFY(screen->model()->isLoaded() && !screen->model()->isBusy());
        runDetached(screen->model()->edit(std::nullopt), "test: add");
        auto *editor = shown<SubcategoryEditorDialog>(w.window, QStringLiteral("subcategory-editor-dialog"));
        QVERIFY(editor);
        QLineEdit *name = editor->nameEdit();
        // Nothing in the test sets this focus; the editor has to put it on the name field when it
        // opens.
        QTRY_VERIFY(name->hasFocus());
        // The name repeats "Vegetarian" in lower case with a trailing blank, which has to count as
        // a duplicate.
        QTest::keyClicks(name, QStringLiteral("vegetarian "));
        if (byClick) {
            auto *save = editor->findChild<QPushButton *>(QStringLiteral("onboarding-form-primary"));
            QVERIFY(save);
            QTest::mouseClick(save, Qt::LeftButton);
        } else {
            QTest::keyClick(name, Qt::Key_Return);
        }
        QVERIFY(editor->isVisible());
        // The error text belongs to the OnboardingField around the line edit, so the loop climbs
        // the parents to the nearest one. It ends with null if there is none, which the check
        // below reports.
        OnboardingField *field = nullptr;
        for (QWidget *up = name->parentWidget(); up && !field; up = up->parentWidget())
            field = qobject_cast<OnboardingField *>(up);
        QVERIFY(field);
        QCOMPARE(field->errorText().isEmpty(), false);
        QTRY_VERIFY(name->hasFocus());
        // Typing goes on in the field.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        // The keys went to whatever widget had the focus, so finding the "2" here proves it was
        // this field. The blank before it shows that refusing the name did not alter the typed
        // text.
        QCOMPARE(name->text(), QStringLiteral("vegetarian 2"));
        editor->reject();
        QTRY_VERIFY(!screen->model()->isBusy());
    }

    // The page's actions wait while a row is dragged and come back when the drag ends, also
    // when the release is lost (it went to another window) or lands where the drag began.
    void subcategoryDragAlwaysEnds_data()
    {
        QTest::addColumn<bool>("releaseLost");
        QTest::newRow("let go where it began") << false;
        QTest::newRow("release lost") << true;
    }
    void subcategoryDragAlwaysEnds()
    {
        QFETCH(bool, releaseLost);
        OrderServicesFixture f;
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        f.backend.on("GET", "/api/v1/menu/categories/" + kPageCat1.toUtf8() + "/subcategories",
                     FakeBackend::json(200, R"({"subcategories":[{"id":"s1","name":"Vegetarian","displayOrder":0},{"id":"s2","name":"Meat Lovers","displayOrder":1},{"id":"s3","name":"Seasonal","displayOrder":2}]})"));
        PageWindow w;
        auto *screen = new ManageSubcategoriesScreen(kPageCat1, QStringLiteral("Pizza"));
        w.navigator->push(screen);
        QTRY_VERIFY(screen->model()->isLoaded() && !screen->model()->isBusy());
        auto *add = screen->findChild<QPushButton *>(QStringLiteral("subcategories-add"));
        auto *refresh = screen->findChild<QPushButton *>(QStringLiteral("subcategories-refresh"));
        QTRY_VERIFY(add->isEnabled() && refresh->isEnabled());
        // A QPointer becomes null when its widget is deleted. That is how the test notices a row
        // list that is rebuilt during the drag and takes the pressed handle with it.
        QPointer<QWidget> handle = screen->findChild<QWidget *>(QStringLiteral("subcategory-drag-2"));
        QVERIFY(handle);

        // The press alone starts the drag; no movement is needed.
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QVERIFY(screen->model()->isDragging());
        QTest::qWait(50); // the user's hand: the event loop runs between press and release
        QVERIFY(!add->isEnabled());
        QVERIFY(!refresh->isEnabled());
        QVERIFY2(handle, "the dragged handle must outlive its own drag");
        if (releaseLost) {
            // A move with no button held is how a widget learns that a release went elsewhere. It
            // is sent straight to the handle, and the drag has to end on it.
            QMouseEvent moved(QEvent::MouseMove, QPointF(handle->rect().center()), handle->mapToGlobal(QPointF(handle->rect().center())),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &moved);
        }
        // In the lost case this release comes after the drag should have ended, and it must
        // neither start anything again nor move the row.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
        QTRY_VERIFY(!screen->model()->isDragging());
        QTRY_VERIFY(add->isEnabled() && refresh->isEnabled());
        // The row's own button is looked up after the drag, so it is found even if the rows were
        // built anew.
        auto *edit = screen->findChild<QPushButton *>(QStringLiteral("subcategory-edit-0"));
        QTRY_VERIFY(edit && edit->isEnabled());
        QCOMPARE(f.backend.requests().size(), 1); // the load only: nothing moved
    }

    // A slow drag by the handle, delivered through the window as a hand's would be: the event
    // loop runs between the press, every move and the release, and the row still lands. A
    // release that went elsewhere ends the drag without a move.
    void categoryHandleDragMovesTheRow_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<int>("below"); // where on the target handle the release lands
        QTest::addColumn<bool>("releaseLost");
        QTest::addColumn<QString>("first");
        // Two rows are enough here: a move in either direction puts Cold Drinks first. The offset
        // of 16 pixels takes the release past the centre of the target handle, down for "below"
        // and up for "above".
        QTest::newRow("down, below the last row") << 0 << 1 << 16 << false << kPageCat2;
        QTest::newRow("up, above the first row") << 1 << 0 << -16 << false << kPageCat2;
        QTest::newRow("back onto its own place") << 0 << 0 << 0 << false << kPageCat1;
        // The same path as the first row, but without a release the order has to stay as it was.
        QTest::newRow("release lost") << 0 << 1 << 16 << true << kPageCat1;
    }
    void categoryHandleDragMovesTheRow()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(int, below);
        QFETCH(bool, releaseLost);
        QFETCH(QString, first);
        OrderServicesFixture f;
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        PageWindow w;
        auto *screen = new ManageCategoriesScreen(pageCategories(), pageItems(), FeaturedContentType::categories);
        w.navigator->push(screen);
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("category-drag-1")));
        // Pending layout work is finished first, since the points below are worked out once and
        // would be wrong if the rows still moved.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Events go to the native window, not to a handle, so Qt itself decides which widget gets
        // them. The window has to be shown for this pointer to exist.
        QWindow *window = w.window.windowHandle();
        // Gives the centre of a handle in window coordinates. A missing handle gives a null point,
        // which the check on start and end turns into a failure.
        const auto centreOf = [&](const QString &name) {
            QWidget *found = screen->findChild<QWidget *>(name);
            return found ? found->mapTo(&w.window, found->rect().center()) : QPoint();
        };
        const QPoint start = centreOf(QStringLiteral("category-drag-%1").arg(from));
        const QPoint end = centreOf(QStringLiteral("category-drag-%1").arg(onto)) + QPoint(0, below);
        QVERIFY(!start.isNull() && !end.isNull());

        // The user's hand: between the steps everything queued runs, deferred deletions too,
        // as the event loop would run it while the pointer moves.
        const auto settle = [] {
            // Deferred deletions are asked for by type, because a plain sendPostedEvents() can
            // leave them queued. A handle deleted in mid-drag would then go unnoticed.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        };
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        QTRY_VERIFY(screen->model()->isDragging());
        for (int step = 1; step <= 6; ++step) {
            settle();
            // Each point is worked out from the start, so rounding does not add up, and step 6
            // lands exactly on the end. For a distance of 60 the moves are at 10, 20 and so on up
            // to 60.
            QTest::mouseMove(window, start + (end - start) * step / 6);
        }
        settle();
        if (releaseLost) {
            // The pressed handle next hears of the pointer with no button held.
            QPointer<QWidget> pressed = screen->findChild<QWidget *>(QStringLiteral("category-drag-%1").arg(from));
            // The handle must still exist after six moves; if the list had been rebuilt under the
            // pointer, nothing would be left to end the drag.
            QVERIFY(pressed);
            QMouseEvent moved(QEvent::MouseMove, QPointF(pressed->rect().center()), pressed->mapToGlobal(QPointF(pressed->rect().center())),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(pressed, &moved);
        } else {
            QTest::mouseRelease(window, Qt::LeftButton, {}, end);
        }
        QTRY_VERIFY(!screen->model()->isDragging());
        // value(0) gives a default row when the list is empty, so that case fails the comparison
        // and does not crash. The order on screen is what counts here; saving it is tested on the
        // model.
        QTRY_COMPARE(screen->model()->rows().value(0).id, first);
        QVERIFY(screen->findChild<QPushButton *>(QStringLiteral("manage-categories-add"))->isEnabled());
    }

    void loadingAndEmptyPlaceholders()
    {
        PageWindow w;
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        // Dialogs open from w.page, so it is pointed at the new page, which will be the one on
        // top.
        w.page = page;
        auto *regular = new MenuCategoryLoadingSkeleton;
        auto *compact = new MenuCategoryLoadingSkeleton(true);
        column->addWidget(regular);
        column->addWidget(compact);
        column->addStretch(1);
        w.navigator->push(page);
        // The constructor argument selects the compact form, with pills 4 units lower than the
        // regular 38. The accessible name is what a screen reader has to go on while there are no
        // rows.
        QCOMPARE(regular->pillHeight(), 38.0);
        QCOMPARE(compact->pillHeight(), 34.0);
        QCOMPARE(regular->accessibleName(), QStringLiteral("Loading categories"));
        // The dialog's task lasts until it is closed, so it runs detached and ends with the
        // accept() below.
        runDetached(showEmptyCategoryFeatureDialog(w.page, QStringLiteral(" Soups ")), "test: empty");
        auto *empty = shown<EmptyCategoryFeatureDialog>(w.window, QStringLiteral("empty-category-feature-dialog"));
        QVERIFY(empty);
        QTest::qWait(30);
        saveScreenshot(&w.window, QStringLiteral("menu_manage/empty_and_skeleton"));
        empty->accept();
    }
};

KORVELIN_TEST(ManagePagesTest)
#include "manage_pages_test.moc"
