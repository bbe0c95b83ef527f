/*
 * Builds a delete question in two steps, between which the caller may add widgets of its own and
 * must wire the button. The first step fills the dialog and hands back the Delete button outside
 * the layout; the second appends it beside Cancel as the last row.
 */
#include "screens/edit_menu/menu_delete_question.h"

#include "navigation/app_dialog.h"
#include "theme/app_theme.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/feedback_dialog_content.h"

#include <QBoxLayout>

AppElevatedButton *menuDeleteQuestion(AppDialog *dialog, const QString &title, const QString &message, const QString &name)
{
    FeedbackDialogContent content;
    content.badgeIcon = LineIcon::warning;
    content.badgeIconColor = AppColors::of(AppColors::danger);
    content.title = title;
    content.message = message;
    content.buttonText = QStringLiteral("Delete");
    content.buttonObjectName = name + QStringLiteral("-confirm");
    const FeedbackDialogParts parts = buildFeedbackDialogContent(dialog, content);
    menuPaintDeleteButton(parts.button, true);
    // Only the layout lets go: the button keeps its parent but has no managed place until
    // menuDeleteButtons adds it again. Both steps need the dialog's layout to be a QVBoxLayout.
    qobject_cast<QVBoxLayout *>(dialog->layout())->removeWidget(parts.button);
    return parts.button;
}

void menuDeleteButtons(AppDialog *dialog, AppElevatedButton *deleteButton, const QString &name, std::function<void()> onCancel)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(name + QStringLiteral("-cancel"));
    cancel->setMinimumHeight(deleteButton->minimumHeight());
    cancel->setOnPressed(std::move(onCancel));
    row->addWidget(cancel, 1);
    row->addWidget(deleteButton, 1);
    qobject_cast<QVBoxLayout *>(dialog->layout())->addLayout(row);
}

void menuPaintDeleteButton(AppElevatedButton *deleteButton, bool enabled)
{
    // Changes colours only; whether a press does anything depends on the action the button holds.
    deleteButton->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:12px;font-weight:700;}")
            .arg(enabled ? AppColors::css(AppColors::danger) : AppColors::css(AppColors::borderLight),
                 enabled ? QStringLiteral("white") : AppColors::css(AppColors::textSubtle)));
}
