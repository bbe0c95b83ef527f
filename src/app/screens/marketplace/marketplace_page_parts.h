#pragma once

// The plain yes/no question the marketplace pages (homepage sections, brand order) ask.

#include <QString>

class AppDialog;

// A heading, its message and "Cancel" beside the action at the right; the buttons are named
// `<buttonPrefix>-cancel` and `<buttonPrefix>-ok`. Not yet open.
AppDialog *marketplaceQuestion(const QString &objectName, const QString &title, const QString &message,
                               const QString &actionLabel, const QString &buttonPrefix);
