#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QString>

// The brand and account pages ask the same yes/no question before a destructive step: a
// heading, a plain line and Cancel / the action. One class so both look and behave alike.
class APP_EXPORT BrandConfirmDialog : public AppDialog
{
public:
    // Object names the pages' tests look for; an empty `cancel` leaves that button unnamed.
    struct Names {
        QString dialog;
        QString confirm;
        QString cancel;
    };

    BrandConfirmDialog(const Names &names, const QString &title, const QString &text, const QString &confirmLabel);
};
