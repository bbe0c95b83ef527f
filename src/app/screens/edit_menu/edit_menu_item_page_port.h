#pragma once

// What the item editor's model asks of its page, done with the console's own pieces: messages
// through AppFeedback, pictures through the file picker, the square crop dialog and the 720 ×
// 720 preparation, the delete question, the picker sheets, the managers and the template list,
// and closing the page's route.

#include "app_export.h"
#include "screen_models/edit_menu/edit_menu_item_model.h"

#include <QPointer>
#include <QWidget>

class APP_EXPORT EditMenuItemPagePort : public EditMenuItemUi
{
public:
    // `page`: the editor page the dialogs open over and whose route closes.
    explicit EditMenuItemPagePort(QWidget *page);

    void showSnack(const QString &message, bool sensitive) override;
    QCoro::Task<std::optional<EditorPickedImage>> pickOptionImageFile() override;
    QCoro::Task<std::optional<QByteArray>> pickImageFile() override;
    QCoro::Task<std::optional<QByteArray>> cropSquareImage(QByteArray bytes, QString title) override;
    QCoro::Task<bool> confirmDeleteItem(QString name) override;
    void closeEditor(bool result) override;
    QCoro::Task<std::optional<QString>> pickCategorySheet(QList<MenuCategory> categories, QString selectedKey) override;
    QCoro::Task<std::optional<QString>> pickVariationTemplateSheet(QList<VariationTemplate> templates) override;
    QCoro::Task<std::optional<QString>> pickAddOnTemplateSheet(QList<AddonGroupDraft> templates) override;
    QCoro::Task<bool> openCategoryManager(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                          FeaturedContentType featured) override;
    QCoro::Task<bool> openSubcategoryManager(QString categoryId, QString categoryName) override;
    QCoro::Task<void> openTemplateScreen(int tab) override;

    // One row of a picker sheet.
    struct SheetRow {
        QString value;
        QString title;
        QString subtitle;
        std::optional<bool> selected; // a check circle when set
    };
    // A picker sheet: heading, rows, then the "Manage …" row answering `manageValue`.
    static QCoro::Task<std::optional<QString>> pickFromSheet(QWidget *context, QString objectName, QString heading,
                                                             QList<SheetRow> rows, QString manageLabel,
                                                             QString manageValue);

private:
    QPointer<QWidget> m_page;
    bool m_closed = false;
};
