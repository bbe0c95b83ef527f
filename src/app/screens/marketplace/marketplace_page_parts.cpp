/*
 * Builds a confirmation dialog whose answer is its dialog result: the cancel button rejects it and
 * the action button accepts it.
 */
#include "screens/marketplace/marketplace_page_parts.h"

#include "navigation/app_dialog.h"
#include "theme/app_theme.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_text.h"

#include <QBoxLayout>
#include <QLabel>

// Only builds the dialog and returns it, so the caller has to open it and read the result. The
// prefix goes in front of both button names: "remove" gives "remove-cancel" and "remove-ok".
AppDialog *marketplaceQuestion(const QString &objectName, const QString &title, const QString &message,
                               const QString &actionLabel, const QString &buttonPrefix)
{
    auto *dialog = new AppDialog;
    dialog->setObjectName(objectName);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(kitWrappedText(title, 18, 900, QColor::fromRgba(AppColors::textDark)));
    layout->addWidget(kitWrappedText(message, 14, 500, QColor::fromRgba(AppColors::textSecondary)));
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(buttonPrefix + QStringLiteral("-cancel"));
    // The handlers can hold the plain pointer because both buttons are children of the dialog and
    // are destroyed with it.
    cancel->setOnPressed([dialog] { dialog->reject(); });
    auto *confirm = new AppElevatedButton(actionLabel, dialog);
    confirm->setObjectName(buttonPrefix + QStringLiteral("-ok"));
    confirm->setOnPressed([dialog] { dialog->accept(); });
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);
    return dialog;
}
