/*
 * Disposes the model on closing and on destruction, so dispose() must bear running twice.
 */
#include "widgets/kit/kit_model_form_dialog.h"

KitModelFormDialog::~KitModelFormDialog()
{
    if (m_dispose)
        m_dispose();
}

void KitModelFormDialog::done(int result)
{
    if (m_dispose)
        m_dispose();
    OnboardingFormDialog::done(result);
}
