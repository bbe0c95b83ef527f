#pragma once

// What the item editor's model asks of its page, done with the console's own pieces: messages
// through AppFeedback, pictures through the file picker, the square crop dialog and the 720 ×
// 720 preparation, and closing the page's route. The delete confirmation is left to the page.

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
    void closeEditor(bool result) override;

private:
    QPointer<QWidget> m_page;
    bool m_closed = false;
};
