#pragma once

#include "app_export.h"

#include <QPlainTextEdit>

#include <functional>

// Kit: the multi-line field with a length limit of its own (QPlainTextEdit has none) that
// reports the user's edits only, never the text it is given. Both the offer and the campaign
// editors wrote it out.
class APP_EXPORT KitPlainEdit : public QPlainTextEdit
{
public:
    KitPlainEdit();

    // Longer text is cut back to this many characters; 0 for no limit.
    qint64 maxLength = 0;
    std::function<void(const QString &)> onEdited;
    // Set while the text is replaced from code: the change is not reported.
    bool applying = false;
};
