#pragma once

// The face the menu editors' delete questions share, so that deleting an item and deleting a
// template ask the same way.

#include <QString>

#include <functional>

class AppDialog;
class AppElevatedButton;

// Fills `dialog` with the red warning badge, `title`, `message` and a red "Delete" named
// `<name>-confirm`, which it returns unwired and not yet placed.
AppElevatedButton *menuDeleteQuestion(AppDialog *dialog, const QString &title, const QString &message, const QString &name);
// Ends the dialog with "Cancel" (`<name>-cancel`, running `onCancel`) beside "Delete".
void menuDeleteButtons(AppDialog *dialog, AppElevatedButton *deleteButton, const QString &name, std::function<void()> onCancel);
// Red while it can delete, grey while it cannot.
void menuPaintDeleteButton(AppElevatedButton *deleteButton, bool enabled);
