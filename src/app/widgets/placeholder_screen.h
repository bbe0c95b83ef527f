#pragma once

#include "app_export.h"
#include "models/drawer_dest.h"
#include "widgets/adaptive_admin_scaffold.h"

// Stands in for a screen whose feature is not part of this build: the page frame with the
// screen's title and a plain notice, never made-up data. A drawer destination keeps its
// navigation, so the console never strands the user on a page that leads nowhere.
class APP_EXPORT PlaceholderScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    static inline const QString notice = QStringLiteral("This screen is not available in this build.");

    explicit PlaceholderScreen(const QString &title, QWidget *parent = nullptr);
    PlaceholderScreen(const QString &title, DrawerDest destination, QWidget *parent = nullptr);

    QString title() const { return m_title; }

private:
    QString m_title;
};
