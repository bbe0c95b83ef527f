#pragma once

#include <QString>
#include <QtGlobal>

#include <variant>

// Every key the console keeps on the user's disk, one row each: the preferences store's keys
// and the window geometry's QSettings key. The texts are on users' disks as they are: never
// change one (a changed key forgets what was saved); a new format gets a new key.

// The type stored under a key; the store reads strictly by it (another type reads as absent).
enum class PreferenceType {
    string,
    boolean,
    integer,
    decimal,
    stringList,
    // QSettings' own value (the window geometry).
    settingsValue,
};

// What a reader assumes while the key is absent; monostate where "absent" is itself the
// answer (nothing saved) or the owner of the value holds its default.
using PreferenceFallback = std::variant<std::monostate, bool, qint64, double>;

struct PreferenceKey {
    // The stored key, or for a family of keys the prefix its parts follow.
    const char *name;
    PreferenceType type;
    PreferenceFallback fallback{};

    QString key() const { return QString::fromLatin1(name); }
    constexpr bool flagFallback() const { return std::get<bool>(fallback); }
};

namespace PreferenceKeys {

// -- the signed-in session (cleared at sign-out, as the session lists them); the two tokens
// are the keyring's keys (secure store), never the preferences store's --
inline constexpr PreferenceKey accessToken{"admin_api_access_token", PreferenceType::string};
inline constexpr PreferenceKey refreshToken{"admin_api_refresh_token", PreferenceType::string};
inline constexpr PreferenceKey tenantId{"admin_api_tenant_id", PreferenceType::string};
inline constexpr PreferenceKey expiresAt{"admin_api_expires_at_epoch_ms", PreferenceType::integer};
inline constexpr PreferenceKey profileJson{"admin_api_profile_json", PreferenceType::string};
inline constexpr PreferenceKey restaurantName{"admin_restaurant_name", PreferenceType::string};
inline constexpr PreferenceKey signedOutMarker{"admin_signed_out_marker", PreferenceType::boolean, false};
inline constexpr PreferenceKey selectedBranchId{"admin_selected_branch_id", PreferenceType::string};
inline constexpr PreferenceKey selectedApiBranchId{"admin_selected_api_branch_id", PreferenceType::string};
inline constexpr PreferenceKey selectedBranchTenantId{"admin_selected_branch_tenant_id", PreferenceType::string};
inline constexpr PreferenceKey selectedBrandId{"admin_selected_restaurant_brand_id", PreferenceType::string};
inline constexpr PreferenceKey selectedBrandTenantId{"admin_selected_restaurant_brand_tenant_id",
                                                     PreferenceType::string};

// -- order alerts --
inline constexpr PreferenceKey orderAlertsEnabled{"admin_order_alerts_enabled", PreferenceType::boolean};
inline constexpr PreferenceKey userRingingEnabled{"admin_order_alerts_user_enabled", PreferenceType::boolean, true};
// A JSON array of branch ids, as text.
inline constexpr PreferenceKey mutedAlertBranchIds{"admin_muted_order_alert_branch_ids_json", PreferenceType::string};

// -- this device --
// The appearance's defaults are the appearance settings' own.
inline constexpr PreferenceKey appearanceFont{"admin_appearance_font_v1", PreferenceType::string};
inline constexpr PreferenceKey appearancePrimaryColor{"admin_appearance_primary_color_v1", PreferenceType::integer};
inline constexpr PreferenceKey appearanceAccentColor{"admin_appearance_accent_color_v1", PreferenceType::integer};
inline constexpr PreferenceKey appearanceTextScale{"admin_appearance_text_scale_v1", PreferenceType::decimal};
inline constexpr PreferenceKey printers{"admin_printers_v1", PreferenceType::string};
inline constexpr PreferenceKey autoSendWhatsAppReceipts{"admin_auto_send_whatsapp_receipts_v1",
                                                        PreferenceType::boolean, false};
inline constexpr PreferenceKey windowGeometry{"mainWindow/geometry", PreferenceType::settingsValue};

// -- queues that outlive a crash --
inline constexpr PreferenceKey pendingWalkInOrders{"pending_dine_in_orders_v1", PreferenceType::string};
inline constexpr PreferenceKey inventoryMutationQueue{"admin_inventory_mutation_queue_v1", PreferenceType::string};
inline constexpr PreferenceKey inventoryDeviceId{"admin_inventory_device_id_v1", PreferenceType::string};

// -- families: the prefix, then the parts that tell the keys apart --
// + ":" + tenant + ":" + branch
inline constexpr PreferenceKey inventorySyncCursor{"admin_inventory_sync_cursor_v1", PreferenceType::string};
// + API base URL + ":" + account
inline constexpr PreferenceKey catalogTransferPending{"catalog-transfer-pending-v1:", PreferenceType::string};
inline constexpr PreferenceKey catalogTransferRecent{"catalog-transfer-recent-v1:", PreferenceType::stringList};
inline constexpr PreferenceKey dataExportPending{"data-export-v1:", PreferenceType::string};
// + the storage reference's cache key
inline constexpr PreferenceKey storageUrl{"storage_url::", PreferenceType::string};
// + tenant + ":" + uid + ":" + preset; the same key + ":mode" holds the send's mode
inline constexpr PreferenceKey notificationSend{"notification-send-v1:", PreferenceType::string};
// + tenant
inline constexpr PreferenceKey headlinePresets{"headline-presets-v1:", PreferenceType::stringList};
// + tenant + ":" + uid
inline constexpr PreferenceKey broadcastIntent{"broadcast-intent-v1:", PreferenceType::string};
// + API base URL + ":" + tenant + ":" + uid
inline constexpr PreferenceKey topCustomerGeneration{"top_customer_generation:", PreferenceType::string};

} // namespace PreferenceKeys
