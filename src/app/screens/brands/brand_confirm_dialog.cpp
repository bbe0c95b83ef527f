/*
 * Lays out the question and ties its two buttons to the dialog's result: Cancel ends it through
 * reject(), the action button through accept(). Nothing destructive happens here; the caller acts
 * on the result.
 */
#include "screens/brands/brand_confirm_dialog.h"

#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"

#include <QBoxLayout>
#include <QLabel>

BrandConfirmDialog::BrandConfirmDialog(const Names &names, const QString &title, const QString &text,
                                       const QString &confirmLabel)
{
    setObjectName(names.dialog);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, this);
    AppTypography::apply(heading, 18, 900);
    layout->addWidget(heading);
    auto *line = new QLabel(text, this);
    // Plain text keeps markup characters literal, so a name such as "<b>A</b>" inside the question
    // is shown as typed.
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    layout->addWidget(line);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"), this);
    if (!names.cancel.isEmpty())
        cancel->setObjectName(names.cancel);
    cancel->setOnPressed([this] { reject(); });
    auto *confirm = new AppElevatedButton(confirmLabel, this);
    confirm->setObjectName(names.confirm);
    confirm->setOnPressed([this] { accept(); });
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);
}
