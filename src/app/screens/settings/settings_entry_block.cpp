/*
 * Builds the entries that lead from the settings page to other screens, with the business settings
 * card above them when the caller asks for it. A block fills its tile list in rebuild(), at
 * construction and again on each capabilities change, from the role and capabilities of that
 * moment. Tapping a tile runs its stored callback, which starts a detached coroutine that builds
 * the page and pushes it. The card slot works apart from the tiles: it listens to the brand
 * service and swaps its card when the selected brand's key changes.
 */
#include "screens/settings/settings_entry_block.h"

#include "screens/brand_management_screen.h"
#include "screens/brand_type_tags_screen.h"
#include "screens/marketplace_home_sections_screen.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_nav.h"
#include "widgets/kit/kit_accent_icon.h"
#include "screens/settings/business_settings_card.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

AdminRole settingsEntryRole()
{
    // Without a profile the role falls back to customer, which passes none of the role checks in
    // rebuild(), so no tile is shown.
    const auto profile = AdminSession::instance().profile();
    return profile ? profile->role() : AdminRole::customer;
}

bool settingsEntryMarketplaceEnabled()
{
    // Capabilities that are not there yet count as "not enabled"; the homepage tile then appears
    // through the rebuild on currentChanged.
    const std::optional<TenantCapabilities> capabilities = TenantCapabilitiesService::instance().current();
    return capabilities && capabilities->marketplaceEnabled;
}

} // namespace

// ---- Tile ----------------------------------------------------------------------------------------

SettingsEntryTile::SettingsEntryTile(LineIcon icon, const QString &title, const QString &subtitle,
                                     std::function<void()> onOpen, QWidget *parent)
    : KitTapTarget(parent), m_onOpen(std::move(onOpen))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(kitAccentIconView(icon, 26, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    AppTypography::apply(titleLabel, 15, 900);
    auto *subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setWordWrap(true);
    AppTypography::apply(subtitleLabel, 12, 600);
    QPalette pal = subtitleLabel->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    subtitleLabel->setPalette(pal);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    row->addWidget(new LineIconView(LineIcon::chevronRight, QColor::fromRgba(AppColors::textMuted), 20, this));
    contentLayout()->addLayout(row);
}

// Separate from the constructor because addTile() needs a callback that holds a pointer to the
// finished tile.
void SettingsEntryTile::setOnOpen(std::function<void()> onOpen)
{
    m_onOpen = std::move(onOpen);
}

void SettingsEntryTile::open()
{
    // Calling an empty std::function throws, and a tile made by addTile() has none until
    // setOnOpen().
    if (m_onOpen)
        m_onOpen();
}

// ---- Business card slot ---------------------------------------------------------------------------

SettingsBusinessCardSlot::SettingsBusinessCardSlot(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(RestaurantBrandService::instance().brandsStream(), &RestaurantBrandService::brandsPublished, this,
            [this] { rebuild(); });
    rebuild();
}

void SettingsBusinessCardSlot::rebuild()
{
    // Brand "b7" gives "business-settings-b7"; with no brand selected the key is the prefix alone.
    const QString key = QStringLiteral("business-settings-")
        + RestaurantBrandService::instance().selectedBrandIdForApi().value_or(QString());
    // The same brand published again keeps the card and whatever the user has open in it. A card
    // destroyed elsewhere clears m_card, so it is replaced even under an equal key.
    if (m_card && key == m_key)
        return;
    m_key = key;
    if (m_card) {
        // deleteLater() leaves the old card in the layout until the event loop runs; hidden, it
        // takes no room beside the new one.
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = new BusinessSettingsCard;
    m_card->setProperty("businessSettingsKey", key);
    layout()->addWidget(m_card);
}

// ---- Block ---------------------------------------------------------------------------------------

SettingsEntryBlock::SettingsEntryBlock(Contents contents, int gap, QWidget *parent)
    : QWidget(parent), m_contents(contents)
{
    setObjectName(QStringLiteral("settings-entry-block"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The card slot sits outside m_tiles, so rebuilding the tiles never touches it.
    if (contents == Contents::businessCardAndTiles) {
        auto *business = new SettingsBusinessCardSlot(this);
        business->setObjectName(QStringLiteral("settings-business"));
        m_layout->addWidget(business);
    }
    auto *tiles = new QWidget(this);
    m_tiles = new QVBoxLayout(tiles);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(tiles);
    // Comes after both layouts exist, because setGap() writes to both.
    setGap(gap);
    connect(&TenantCapabilitiesService::instance(), &TenantCapabilitiesService::currentChanged, this,
            [this] { rebuild(); });
    rebuild();
}

void SettingsEntryBlock::setGap(int gap)
{
    // With a gap of 12, there are 12 pixels between card and tiles, 12 between tiles and 12 below
    // the last.
    m_layout->setSpacing(gap);
    m_tiles->setSpacing(gap);
    // The last item is followed by the gap as well.
    m_layout->setContentsMargins(0, 0, 0, gap);
}

// A free function with parameters by value: they are copied into the coroutine frame, so a rebuild
// that deletes the tile and its callback cannot pull them away while the page is open. The page is
// built only after the context check, so a vanished tile leaves no page without an owner.
static QCoro::Task<void> settingsEntryOpen(QPointer<QWidget> context, std::function<QWidget *()> page)
{
    if (!context)
        co_return;
    QCoro::Task<std::optional<QVariant>> opened = AppNav::pushWithTransition(context, page());
    co_await std::move(opened);
}

void SettingsEntryBlock::addTile(LineIcon icon, const QString &objectName, const QString &title,
                                 const QString &subtitle, std::function<QWidget *()> page)
{
    auto *tile = new SettingsEntryTile(icon, title, subtitle, nullptr, m_tiles->parentWidget());
    tile->setObjectName(objectName);
    QPointer<QWidget> context(tile);
    tile->setOnOpen([context, page] { runDetached(settingsEntryOpen(context, page), "settings: entry tile"); });
    m_tiles->addWidget(tile);
}

void SettingsEntryBlock::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately.
    while (QLayoutItem *item = m_tiles->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const AdminRole role = settingsEntryRole();
    const bool owner = role == AdminRole::tenantOwner;
    if (owner) {
        addTile(LineIcon::storefront, QStringLiteral("settings-brands"), QStringLiteral("Brands & onboarding"),
                QStringLiteral("Manage brands, display order, access and marketplace visibility."),
                [] { return new BrandManagementScreen; });
    }
    if (m_contents == Contents::businessCardAndTiles) {
        // The one tile that a branch manager gets; the others are for the tenant owner.
        if (owner || role == AdminRole::branchManager) {
            addTile(LineIcon::category, QStringLiteral("settings-business-types"), QStringLiteral("Business types"),
                    QStringLiteral("Shared types for brands and homepage sections."),
                    [] { return new BrandTypeTagsScreen; });
        }
        if (owner && settingsEntryMarketplaceEnabled()) {
            addTile(LineIcon::dashboard, QStringLiteral("settings-homepage-sections"),
                    QStringLiteral("Homepage sections"),
                    QStringLiteral("Group marketplace businesses by type and arrange the customer homepage."),
                    [] { return new MarketplaceHomeSectionsScreen; });
        }
    }
    // With no tiles the container is hidden, so that the block's spacing does not leave an empty
    // strip for it.
    m_tiles->parentWidget()->setVisible(m_tiles->count() > 0);
}

SettingsEntryBlock *buildRestaurantBrandSettingsEntry(int gap, QWidget *parent)
{
    return new SettingsEntryBlock(SettingsEntryBlock::Contents::businessCardAndTiles, gap, parent);
}

SettingsEntryBlock *buildBrandsManagementEntry(QWidget *parent)
{
    // A gap of 0 also removes the bottom margin, leaving the space around the tile to the caller.
    return new SettingsEntryBlock(SettingsEntryBlock::Contents::brandsTileOnly, 0, parent);
}
