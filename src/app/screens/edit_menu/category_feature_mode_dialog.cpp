/*
 * Shows a fixed notice with a single button, built from the shared feedback content, and offers a
 * coroutine that finishes once the notice has been closed.
 */
#include "screens/edit_menu/category_feature_mode_dialog.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/feedback_dialog_content.h"
#include "widgets/kit/kit_dialog.h"

CategoryFeatureModeDialog::CategoryFeatureModeDialog(QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("category-feature-mode-dialog"));
    setWidthOptions({460, 420, 440});
    FeedbackDialogContent content;
    content.badgeIcon = LineIcon::category;
    content.badgeIconColor = AppColors::accent();
    content.title = title;
    content.message = message;
    content.buttonText = QStringLiteral("Got it");
    content.buttonObjectName = QStringLiteral("feature-mode-got-it");
    const FeedbackDialogParts parts = buildFeedbackDialogContent(this, content);
    // The content builder only creates the button; closing the dialog has to be wired here.
    parts.button->setOnPressed([this] { accept(); });
}

QCoro::Task<void> showCategoryFeatureModeDialog(QWidget *context)
{
    auto *dialog = new CategoryFeatureModeDialog(context ? context->window() : nullptr);
    QCoro::Task<bool> showing = kitRunDialog(dialog, context);
    // The dialog's answer is dropped, since there is nothing to decide.
    co_await std::move(showing);
}
