#pragma once

#include "app_export.h"
#include "widgets/adaptive_admin_scaffold.h"

// Stands in for a screen whose feature is not part of this build: the page frame with the
// screen's title and a plain notice, never made-up data.
class APP_EXPORT PlaceholderScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    static inline const QString notice = QStringLiteral("This screen is not available in this build.");

    explicit PlaceholderScreen(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }

private:
    QString m_title;
};
