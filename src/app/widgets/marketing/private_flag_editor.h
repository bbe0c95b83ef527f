#pragma once

#include "app_export.h"
#include "screen_models/customer_insights/private_flag_editor_model.h"
#include "widgets/onboarding_form_dialog.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class AppDropdownButton;
class OnboardingField;
class QLineEdit;
class QPlainTextEdit;

// Adds a private flag to an order's customer, or changes the type and note of one. A click
// outside never closes it, and nothing closes it while it saves.
class APP_EXPORT PrivateFlagEditor : public OnboardingFormDialog
{
    Q_OBJECT
public:
    PrivateFlagEditor(QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag, QWidget *parent = nullptr);
    ~PrivateFlagEditor() override;
    // True when it saved.
    static QCoro::Task<bool> open(QWidget *context, QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag);

    PrivateFlagEditorModel *model() const { return m_model; }
    void done(int result) override;

private:
    void render();
    QCoro::Task<void> save();
    void limitNote();

    PrivateFlagEditorModel *m_model;
    std::shared_ptr<bool> m_saved = std::make_shared<bool>(false);
    QLineEdit *m_label = nullptr;
    OnboardingField *m_labelField = nullptr;
    AppDropdownButton *m_type = nullptr;
    QPlainTextEdit *m_note = nullptr;
    OnboardingField *m_noteField = nullptr;
    bool m_applying = false;
};
