#pragma once

// The buttons the item editor and the template editor share, so that a bin or an add button
// looks and behaves the same in both.

#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"

#include <QIcon>
#include <QString>

#include <functional>

// The kit's buttons are enabled exactly while they have an action: a disabled one gets none.
template<class Button>
Button *menuEditorAction(Button *button, bool enabled, std::function<void()> action)
{
    if (enabled)
        button->setOnPressed(std::move(action));
    return button;
}

// The editors' icons, painted once per look: every option row carries a few, and painting each
// anew costs more than the rest of its button.
QIcon menuEditorIcon(LineIcon icon, const QColor &color, int size);
QIcon menuEditorTrashIcon(const QColor &color, int size);

// The red bin that removes a group or an option.
AppIconButton *menuEditorBinButton(const QString &tooltip, const QString &objectName, bool enabled, std::function<void()> action);
// An outlined button led by a dark line icon ("Add Option", "Create Variation"…).
AppOutlinedButton *menuEditorOutlinedButton(const QString &text, LineIcon icon, const QString &objectName, bool enabled,
                                            std::function<void()> action);
