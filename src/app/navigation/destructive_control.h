#pragma once

#include <QPushButton>
#include <QVariant>
#include <QWidget>

// A dialog control whose press cannot be taken back (reject an order, cancel it, send it out
// without a rider). Such a control never takes the focus when its dialog opens, so a key press
// meant for something else cannot trigger it, and it is never a default button.
namespace DestructiveControl {

inline constexpr const char *property = "destructiveControl";

inline void mark(QWidget *control)
{
    if (!control)
        return;
    control->setProperty(property, true);
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

inline bool isMarked(const QWidget *control)
{
    return control && control->property(property).toBool();
}

} // namespace DestructiveControl
