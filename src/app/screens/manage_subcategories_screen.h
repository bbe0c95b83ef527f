#pragma once

// The subcategories of one category: list, add, rename, activate and deactivate, delete and
// reorder. The state and flows live in ManageSubcategoriesModel; this page draws them.

#include "app_export.h"
#include "screen_models/edit_menu/manage_subcategories_model.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/onboarding_form_dialog.h"

#include <QCoroTask>

class AppIconButton;
class OnboardingField;
class OnboardingNotice;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class APP_EXPORT SubcategoryEditorDialog : public OnboardingFormDialog
{
    Q_OBJECT
public:
    SubcategoryEditorDialog(std::optional<MenuSubcategory> subcategory, qint64 nextDisplayOrder,
                            QList<MenuSubcategory> subcategories, QWidget *parent = nullptr);

    // The body to save, or none on cancel.
    static QCoro::Task<std::optional<bj::object>> open(QWidget *context, std::optional<MenuSubcategory> subcategory,
                                                       qint64 nextDisplayOrder, QList<MenuSubcategory> subcategories);
    QLineEdit *nameEdit() const { return m_name; }
    std::optional<bj::object> body() const { return m_body; }
    void save();

private:
    std::optional<MenuSubcategory> m_subcategory;
    qint64 m_next;
    QList<MenuSubcategory> m_subcategories;
    QLineEdit *m_name = nullptr;
    OnboardingField *m_field = nullptr;
    std::optional<bj::object> m_body;
};

class APP_EXPORT ManageSubcategoriesScreen : public AdaptiveAdminScaffold, private ManageSubcategoriesUi
{
    Q_OBJECT
public:
    ManageSubcategoriesScreen(QString categoryId, QString categoryName, QWidget *parent = nullptr);

    // Pushes the page; true when something may have changed.
    static QCoro::Task<bool> open(QWidget *context, QString categoryId, QString categoryName);

    ManageSubcategoriesModel *model() const { return m_model; }
    // A close request; ignored while busy, dragging or with a reorder pending.
    void requestClose();

private:
    QCoro::Task<std::optional<bj::object>> openEditor(std::optional<MenuSubcategory> subcategory, qint64 nextDisplayOrder,
                                                      QList<MenuSubcategory> subcategories) override;
    QCoro::Task<bool> confirm(QString title, QString actionLabel) override;
    QString cleanErrorText(const QString &text) const override;

    void rebuild();
    QWidget *buildRow(int index, const MenuSubcategory &subcategory, bool placeholder);

    ManageSubcategoriesModel *m_model = nullptr;
    AppIconButton *m_refresh = nullptr;
    QPushButton *m_add = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_error = nullptr;
    OnboardingNotice *m_notice = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    bool m_closed = false;
};
