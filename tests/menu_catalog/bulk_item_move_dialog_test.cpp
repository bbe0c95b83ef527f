/*
 * Shows the bulk move dialog over a page in a desktop-sized window and takes it from loading to a
 * complete destination, with a screenshot before and after the choices. Fixed lists come in
 * through the model's callbacks, and the test then works the model directly and reads the widgets.
 * Loading and layout may need the event loop, so those steps are waited for with the QTRY macros
 * before the next choice is made.
 */
#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "screens/edit_menu/bulk_item_move_dialog.h"

#include <QLabel>
#include <QTest>

namespace {

// The value is a by-value parameter and so is kept in the coroutine frame; a temporary list passed
// by a callback stays valid until the task is awaited.
template<class T>
QCoro::Task<T> dialogAnswer(T value)
{
    co_return value;
}

} // namespace

// The dialog over a page, with a category that has subcategories chosen: looked at, not compared.
class BulkItemMoveDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rendersAChosenDestination()
    {
        // Both settings are static and outlast the widgets, which is why the end of the slot sets
        // them again.
        AppMotion::setAnimationsEnabled(false);
        FormFactorRules::setForced(FormFactor::desktop);
        QWidget window;
        window.resize(1280, 800);
        // The window is the navigator's Qt parent and deletes it when the slot ends.
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(0, 0, 1280, 800);
        auto *page = new QWidget;
        navigator->push(page);
        window.show();

        BulkItemMoveDialogModel::Callbacks callbacks;
        callbacks.loadDestinations = [] {
            return dialogAnswer(QList<ItemMoveCategory>{{QStringLiteral("c1000000-0000-4000-8000-000000000001"), QStringLiteral("Curries")},
                                                        {QStringLiteral("c2000000-0000-4000-8000-000000000002"), QStringLiteral("Rice Bowls")}});
        };
        callbacks.loadSubcategories = [](QString) {
            MenuSubcategory chicken;
            chicken.id = QStringLiteral("5b000000-0000-4000-8000-000000000001");
            chicken.name = QStringLiteral("Chicken");
            return dialogAnswer(QList<MenuSubcategory>{chicken});
        };
        const QStringList ids{QStringLiteral("11111111-1111-4111-8111-111111111111"),
                              QStringLiteral("22222222-2222-4222-8222-222222222222"),
                              QStringLiteral("33333333-3333-4333-8333-333333333333")};
        // The task is started without being awaited, so the slot can go on and work the dialog
        // that it opens.
        runDetached(BulkItemMoveDialog::present(page, ids, callbacks), "test: move dialog");
        BulkItemMoveDialog *dialog = nullptr;
        // No pointer comes back from the call above, so the dialog is looked up by object name.
        // The assignment runs again on each try until the lookup finds it.
        QTRY_VERIFY((dialog = window.findChild<BulkItemMoveDialog *>(QStringLiteral("bulk-item-move-dialog"))));
        QTRY_VERIFY(dialog->isVisible());
        QTRY_VERIFY(!dialog->model()->isLoadingCategories());
        saveScreenshot(&window, QStringLiteral("menu/move-dialog-empty"));
        // Choosing a category loads its subcategories, so the wait below has to come before the
        // choice of "Chicken".
        dialog->model()->chooseCategory(QStringLiteral("c1000000-0000-4000-8000-000000000001"));
        QTRY_VERIFY(!dialog->model()->isLoadingSubcategories());
        dialog->model()->chooseSubcategory(QStringLiteral("5b000000-0000-4000-8000-000000000001"));
        QVERIFY(dialog->model()->canSave());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("bulk-move-preview-category"))->text(), QStringLiteral("Curries"));
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("bulk-move-subcategory"))->isVisible());
        // The subcategory field makes the form taller; the dialog grows to hold it once the
        // posted layout requests have run.
        const int before = dialog->height();
        QTRY_VERIFY(dialog->height() > before);
        // The final height must be exactly what the content needs at the current width, neither
        // clipped nor with room to spare.
        QTRY_COMPARE(dialog->height(), dialog->heightForWidth(dialog->width()));
        saveScreenshot(&window, QStringLiteral("menu/move-dialog"));
        dialog->reject();
        FormFactorRules::setForced(std::nullopt);
        AppMotion::setAnimationsEnabled(true);
    }
};

KORVELIN_TEST(BulkItemMoveDialogTest)
#include "bulk_item_move_dialog_test.moc"
