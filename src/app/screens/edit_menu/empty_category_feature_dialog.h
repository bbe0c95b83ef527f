#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>

// A category without items cannot be featured: says so, with "Got it".
class APP_EXPORT EmptyCategoryFeatureDialog : public AppDialog
{
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Add an item first");

    explicit EmptyCategoryFeatureDialog(const QString &categoryName, QWidget *parent = nullptr);
};

APP_EXPORT QCoro::Task<void> showEmptyCategoryFeatureDialog(QWidget *context, QString categoryName);
