#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>

// Featuring a category needs the brand's featured content set to categories: says so, with
// "Got it".
class APP_EXPORT CategoryFeatureModeDialog : public AppDialog
{
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Select Categories in Settings");
    static inline const QString message = QStringLiteral(
        "Your customer home is currently set to feature items. Before featuring a category, open Settings, "
        "find Featured Content, and select Categories.");

    explicit CategoryFeatureModeDialog(QWidget *parent = nullptr);
};

APP_EXPORT QCoro::Task<void> showCategoryFeatureModeDialog(QWidget *context);
