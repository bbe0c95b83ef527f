#pragma once

#include "app_export.h"
#include "screen_models/bulk_item_move/bulk_item_move_dialog_model.h"
#include "widgets/onboarding_form_dialog.h"

#include <QCoroTask>

#include <optional>

class AppDropdownButton;
class AppTextButton;
class OnboardingField;
class QLabel;
class QProgressBar;

// Where the selected menu items go: a destination category and, when it has active
// subcategories, one of them. Closes with the server's confirmation after a move.
class APP_EXPORT BulkItemMoveDialog : public OnboardingFormDialog
{
    Q_OBJECT
public:
    BulkItemMoveDialog(QStringList itemIds, BulkItemMoveDialogModel::Callbacks callbacks, QWidget *parent = nullptr);

    BulkItemMoveDialogModel *model() const { return m_model; }
    std::optional<BulkItemMoveResult> result() const { return m_result; }

    // Opens the dialog over `context`'s navigator without blocking and waits for it: the
    // confirmation after a move, nothing when cancelled.
    static QCoro::Task<std::optional<BulkItemMoveResult>> present(QWidget *context, QStringList itemIds,
                                                                  BulkItemMoveDialogModel::Callbacks callbacks);

protected:
    void done(int result) override;

private:
    void render();

    BulkItemMoveDialogModel *m_model;
    std::optional<BulkItemMoveResult> m_result;
    AppTextButton *m_refresh = nullptr;
    QWidget *m_loadingPage = nullptr; // a spinner in place of the fields while categories load
    QWidget *m_contentPage = nullptr;
    AppDropdownButton *m_category = nullptr;
    AppDropdownButton *m_subcategory = nullptr;
    OnboardingField *m_subcategoryField = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_help = nullptr;
    QWidget *m_preview = nullptr; // painted card, tinted while a destination is chosen
    QWidget *m_moveIcon = nullptr;
    QWidget *m_tapIcon = nullptr;
    QLabel *m_previewTitle = nullptr;
    QLabel *m_previewCategory = nullptr;
    QLabel *m_previewDetail = nullptr;
};
