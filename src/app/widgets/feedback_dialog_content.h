#pragma once

#include "app_export.h"
#include "widgets/line_icons.h"

#include <QColor>
#include <QString>

class AppDialog;
class AppElevatedButton;
class QLabel;

// The content shared by the console's notice dialogs (service unavailable, no internet): a
// round badge with an icon on the warm tint, a title, a centred message and one full-width
// button, within the adaptive dialog metrics.
struct FeedbackDialogContent {
    LineIcon badgeIcon = LineIcon::info;
    QColor badgeIconColor;
    QString title;
    QString message;
    QString buttonText;
    QString buttonObjectName;
};

struct FeedbackDialogParts {
    QLabel *title = nullptr;
    QLabel *message = nullptr;
    AppElevatedButton *button = nullptr;
};

// Fills `dialog` (which must have no layout yet).
APP_EXPORT FeedbackDialogParts buildFeedbackDialogContent(AppDialog *dialog, const FeedbackDialogContent &content);
