#pragma once

#include "app_export.h"

#include <QWidget>

class AppElevatedButton;

// The settings entry to the catalog transfer page, for owners and managers only; for anyone
// else it takes no space. It reads the permission each time it is shown and when the session
// changes.
class APP_EXPORT CatalogTransfersSettingsCard : public QWidget
{
    Q_OBJECT
public:
    explicit CatalogTransfersSettingsCard(QWidget *parent = nullptr);
    AppElevatedButton *button() const { return m_button; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void followAccess();

    AppElevatedButton *m_button;
};
