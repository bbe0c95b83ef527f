/*
 * Declares what the category manager page draws with: an editor dialog, a delete confirmation, the
 * page itself, and two free helpers, the trash icon and the confirm question, that the subcategory
 * page uses as well. The page implements ManageCategoriesUi, so the model asks for a dialog or a
 * message through that interface, and the answer travels back as the value of an awaited task. The
 * static open functions are coroutines too, so a caller awaits an outcome instead of holding on to
 * the widget.
 */
#pragma once

// The category manager page and its dialogs: the editor (name, image, discount and schedule,
// featured flag) and the typed-name delete confirmation. The state and flows live in
// ManageCategoriesModel; this file draws them.

#include "app_export.h"
#include "models/discount_schedule_controller.h"
#include "screen_models/edit_menu/manage_categories_model.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/onboarding_form_dialog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QIcon>
#include <QPointer>

#include <memory>
#include <optional>

// Just pointers to these are used below, so forward declarations are enough and including this
// header does not pull in their full definitions.
class ActiveTogglePill;
class AppElevatedButton;
class AppOutlinedButton;
class OnboardingField;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SignedCachedImage;

// A bin with a lid, for delete buttons.
APP_EXPORT QIcon menuTrashIcon(const QColor &color, int size = 20);

// Two-button question in the dialog metrics: badge, title, message, Cancel and the action.
// True only for the action.
APP_EXPORT QCoro::Task<bool> showCategoryConfirm(QWidget *context, QString title, QString message,
                                                 QString actionLabel, bool destructive);

// Besides open(), the editor exposes its fields, flags and actions, so code that holds the dialog
// can read its state and run the same steps without going through clicks.
class APP_EXPORT CategoryEditorDialog : public OnboardingFormDialog
{
    Q_OBJECT
public:
    static inline const QString uploadFileName = QStringLiteral("category-image.png");

    explicit CategoryEditorDialog(CategoryEditorRequest request, QWidget *parent = nullptr);
    ~CategoryEditorDialog() override;

    // Shows the editor; the result of a valid save, none on cancel.
    static QCoro::Task<std::optional<CategoryEditorResult>> open(QWidget *context, CategoryEditorRequest request);

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *discountEdit() const { return m_discount; }
    // Null once the controller has been destroyed, because the member behind it is a QPointer.
    // Check it before use.
    DiscountScheduleController *scheduleController() const { return m_schedule; }
    std::optional<QString> validationMessage() const { return m_validation; }
    bool isFeatured() const { return m_featured; }
    bool isOptimizing() const { return m_optimizing; }
    bool removesImage() const { return m_removeImage; }
    std::optional<QByteArray> preparedImage() const { return m_prepared; }
    std::optional<CategoryEditorResult> result() const { return m_result; }

    QCoro::Task<void> pickImage();
    void removeImage();
    void toggleFeatured();
    QCoro::Task<void> submit();

private:
    QWidget *buildBody();
    void refreshImage();

    // Held by value, so the dialog does not depend on the caller's copy staying alive while the
    // editor is open.
    CategoryEditorRequest m_request;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_discount = nullptr;
    OnboardingField *m_nameField = nullptr;
    QPointer<DiscountScheduleController> m_schedule;
    QLabel *m_preview = nullptr;
    SignedCachedImage *m_currentImage = nullptr;
    AppOutlinedButton *m_pickButton = nullptr;
    AppOutlinedButton *m_removeButton = nullptr;
    ActiveTogglePill *m_featuredToggle = nullptr;
    std::optional<QString> m_validation;
    bool m_featured = false;
    bool m_optimizing = false;
    // A flag of its own is needed because an empty m_prepared cannot tell an untouched image from
    // one the user took away.
    bool m_removeImage = false;
    std::optional<QByteArray> m_prepared;
    std::optional<CategoryEditorResult> m_result;
};

class APP_EXPORT ConfirmDeleteCategoryDialog : public AppDialog
{
    Q_OBJECT
public:
    ConfirmDeleteCategoryDialog(QString categoryName, int itemCount, QWidget *parent = nullptr);

    // The name is taken by value: a coroutine can resume after the caller's argument is gone, and
    // a reference would then dangle.
    static QCoro::Task<bool> open(QWidget *context, QString categoryName, int itemCount);
    QLineEdit *confirmEdit() const { return m_confirm; }
    bool canDelete() const;

private:
    QString m_name;
    QLineEdit *m_confirm = nullptr;
    AppElevatedButton *m_delete = nullptr;
};

// The interface is a private base, so outside code cannot treat the screen as a ManageCategoriesUi
// or call its callbacks. The conversion works inside the class, which is where a pointer for the
// model has to be made.
class APP_EXPORT ManageCategoriesScreen : public AdaptiveAdminScaffold, private ManageCategoriesUi
{
    Q_OBJECT
public:
    ManageCategoriesScreen(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                           FeaturedContentType featuredContentType, QWidget *parent = nullptr);
    ~ManageCategoriesScreen() override;

    // Pushes the manager; true when it wrote anything.
    static QCoro::Task<bool> open(QWidget *context, QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                  FeaturedContentType featuredContentType);

    ManageCategoriesModel *model() const { return m_model; }
    // Leaves with the model's changed value (the back action ends here too).
    void leave();

private:
    // These overrides are reached through the ManageCategoriesUi pointer, which is why they can
    // stay private here. The awaited ones own their arguments, while the plain void ones can take
    // references.
    QCoro::Task<std::optional<CategoryEditorResult>> openEditor(CategoryEditorRequest request) override;
    QCoro::Task<bool> confirmDelete(QString categoryName, int itemCount) override;
    void showFeatureModeDialog() override;
    void showEmptyCategoryDialog(const QString &categoryName) override;
    QCoro::Task<bool> openSubcategories(QString categoryId, QString categoryName) override;
    void showMessage(const QString &text, bool failure) override;

    void rebuild();
    QWidget *buildRow(int index, const MenuCategory &category);

    ManageCategoriesModel *m_model = nullptr;
    QWidget *m_toolbar = nullptr;
    QLabel *m_categoryCount = nullptr;
    QLabel *m_itemCount = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_add = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    bool m_closed = false;
};
