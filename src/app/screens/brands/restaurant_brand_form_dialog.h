#pragma once

#include "app_export.h"
#include "screen_models/brand_management/brand_form_model.h"
#include "widgets/onboarding_form_dialog.h"

class BrandTypePicker;
class OnboardingField;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The add/edit form of a brand ("business"): the logo (required), details, public contact
// and advanced settings. The model holds the form; this view lays it out, refuses a save
// without a logo and shows the part that needs attention.
class APP_EXPORT RestaurantBrandFormDialog : public OnboardingFormDialog
{
    Q_OBJECT
public:
    RestaurantBrandFormDialog(std::optional<RestaurantBrand> brand, BrandFormFeedback *feedback);

    BrandFormModel *model() const { return m_model; }
    BrandTypePicker *picker() const { return m_picker; }
    bool logoRequired() const { return m_logoRequired; }

private:
    QCoro::Task<void> save();
    void render();
    void reveal(QWidget *part);

    BrandFormModel *m_model;
    BrandTypePicker *m_picker = nullptr;
    QList<QLineEdit *> m_edits;
    QPlainTextEdit *m_description = nullptr;
    OnboardingField *m_nameField = nullptr;
    QWidget *m_logoBox = nullptr;
    QLabel *m_logoPreview = nullptr;
    QLabel *m_logoStatus = nullptr;
    QLabel *m_logoProblem = nullptr;
    AppTextButton *m_pickButton = nullptr;
    AppIconButton *m_removeButton = nullptr;
    QWidget *m_advanced = nullptr;
    bool m_logoRequired = false;
    std::optional<QString> m_shownLogoError;
    std::optional<QString> m_shownFormError;
};
