#pragma once

#include "app_export.h"
#include "screen_models/customer_insights/private_flag_editor_model.h"
#include "widgets/kit/kit_model_form_dialog.h"

#include <QCoroTask>

#include <optional>

class AppDropdownButton;
class OnboardingField;
class QLineEdit;
class QPlainTextEdit;

// Adds a private flag to an order's customer, or changes the type and note of one. A click
// outside never closes it, and nothing closes it while it saves.
class APP_EXPORT PrivateFlagEditor : public KitModelFormDialog
{
    Q_OBJECT
public:
    PrivateFlagEditor(QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag, QWidget *parent = nullptr);
    // True when it saved.
    static QCoro::Task<bool> open(QWidget *context, QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag);

    PrivateFlagEditorModel *model() const { return m_model; }

private:
    void render();
    QCoro::Task<void> save();
    void limitNote();

    PrivateFlagEditorModel *m_model;
    QLineEdit *m_label = nullptr;
    OnboardingField *m_labelField = nullptr;
    AppDropdownButton *m_type = nullptr;
    QPlainTextEdit *m_note = nullptr;
    OnboardingField *m_noteField = nullptr;
    bool m_applying = false;
};
