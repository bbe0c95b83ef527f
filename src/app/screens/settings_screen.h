#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

class SettingsEntryBlock;
class SettingsScreenModel;

// Not part of this build yet beyond the parts that are: the page state with its start-up
// loads, the entry block (business profile & branches card and the role's tiles), the cart
// value discount card (with a plain Save until the page has its save bar), the printers card
// and "Promotional Offers", above a notice for the rest.
class APP_EXPORT SettingsScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);
    ~SettingsScreen() override;

    SettingsScreenModel *model() const { return m_model; }
    SettingsEntryBlock *entries() const { return m_entries; }

private:
    SettingsScreenModel *m_model = nullptr;
    SettingsEntryBlock *m_entries = nullptr;
};
