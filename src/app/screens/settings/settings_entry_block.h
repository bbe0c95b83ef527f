#pragma once

// The top of the settings page: the business settings card for everyone, then the tiles the
// signed-in role may open ("Brands & onboarding", "Business types", "Homepage sections").

#include "app_export.h"
#include "screens/settings/settings_layout_kit.h"
#include "screens/settings/business_settings_card.h"
#include "widgets/kit/kit_tap_target.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// A list tile in a card frame: icon, heavy title, subtitle and a chevron; a click (or Space
// and Return) opens a page.
class APP_EXPORT SettingsEntryTile : public KitTapTarget<SettingsCardFrame>
{
    Q_OBJECT
public:
    SettingsEntryTile(LineIcon icon, const QString &title, const QString &subtitle, std::function<void()> onOpen,
                      QWidget *parent = nullptr);

    void setOnOpen(std::function<void()> onOpen);
    void open();

protected:
    void tap() override { open(); }

private:
    std::function<void()> m_onOpen;
};

// Holds the business settings card under "business-settings-" + the selected brand, and makes
// a fresh card whenever a published brand list comes with another key.
class APP_EXPORT SettingsBusinessCardSlot : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsBusinessCardSlot(QWidget *parent = nullptr);
    BusinessSettingsCard *card() const { return m_card; }

private:
    void rebuild();

    QString m_key;
    QPointer<BusinessSettingsCard> m_card;
};

// The entry block. The role is read at each rebuild; the homepage tile follows the tenant's
// capabilities as they change.
class APP_EXPORT SettingsEntryBlock : public QWidget
{
    Q_OBJECT
public:
    enum class Contents { businessCardAndTiles,
                          brandsTileOnly };

    SettingsEntryBlock(Contents contents, int gap, QWidget *parent = nullptr);

    void setGap(int gap);
    // Builds the tiles again for the current role and capabilities.
    void rebuild();

private:
    void addTile(LineIcon icon, const QString &objectName, const QString &title, const QString &subtitle,
                 std::function<QWidget *()> page);

    Contents m_contents;
    QVBoxLayout *m_layout;
    QVBoxLayout *m_tiles;
};

// The whole block with `gap` after every item.
APP_EXPORT SettingsEntryBlock *buildRestaurantBrandSettingsEntry(int gap, QWidget *parent = nullptr);
// The "Brands & onboarding" tile alone (nothing for other roles).
APP_EXPORT SettingsEntryBlock *buildBrandsManagementEntry(QWidget *parent = nullptr);
