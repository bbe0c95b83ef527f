/*
 * Tells the user that an empty category cannot be featured, with a single button to close the
 * message. The constructor fills the dialog through the shared feedback layout, and the coroutine
 * below creates it, runs it and finishes when the dialog has ended.
 */
#include "screens/edit_menu/empty_category_feature_dialog.h"

#include "navigation/app_navigator.h"
#include "screen_models/edit_menu/category_editor_rules.h"
#include "theme/app_theme.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/feedback_dialog_content.h"
#include "widgets/kit/kit_dialog.h"

EmptyCategoryFeatureDialog::EmptyCategoryFeatureDialog(const QString &categoryName, QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("empty-category-feature-dialog"));
    setWidthOptions({460, 420, 440});
    FeedbackDialogContent content;
    content.badgeIcon = LineIcon::inventory;
    content.badgeIconColor = AppColors::accent();
    content.title = title;
    content.message = categoryeditor::emptyCategoryMessage(categoryName);
    content.buttonText = QStringLiteral("Got it");
    content.buttonObjectName = QStringLiteral("empty-category-got-it");
    const FeedbackDialogParts parts = buildFeedbackDialogContent(this, content);
    parts.button->setOnPressed([this] { accept(); });
}

QCoro::Task<void> showEmptyCategoryFeatureDialog(QWidget *context, QString categoryName)
{
    // Parented to the top-level window rather than to the widget that asked; a null context gives
    // a dialog without a parent.
    auto *dialog = new EmptyCategoryFeatureDialog(categoryName, context ? context->window() : nullptr);
    QCoro::Task<bool> showing = kitRunDialog(dialog, context);
    // The bool answer is dropped, so a caller can only wait for the end.
    co_await std::move(showing);
}
