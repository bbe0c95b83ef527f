#pragma once

// Kit: a form dialog backed by a screen model that must hear nothing more once the form has
// closed; each such form used to override done() and its destructor for it.

#include "app_export.h"
#include "widgets/onboarding_form_dialog.h"

#include <functional>

class APP_EXPORT KitModelFormDialog : public OnboardingFormDialog
{
    Q_OBJECT
public:
    using OnboardingFormDialog::OnboardingFormDialog;
    ~KitModelFormDialog() override;
    // Disposes the model before the dialog closes.
    void done(int result) override;

protected:
    // `model` (a child of the dialog, so alive until the dialog's last destructor) is disposed
    // when the dialog closes and again when it goes.
    template<class Model>
    void disposeOnClose(Model *model)
    {
        m_dispose = [model] { model->dispose(); };
    }

private:
    std::function<void()> m_dispose;
};
