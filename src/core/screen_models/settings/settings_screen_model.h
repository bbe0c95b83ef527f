#pragma once

// The settings page's state without widgets: what the page loads when it opens (ringing,
// WhatsApp receipts, battery status, minimum order, featured home content), and the drafts of
// the delivery radius and fee rule, the fulfillment modes and the minimum order, read from the
// server without overwriting what the user has changed. The page draws it; tests drive it.

#include "app_export.h"
#include "models/branch.h"
#include "models/restaurant_brand.h"
#include "screen_models/settings/opening_hours.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

// One record of the branch list of minimum orders, amounts in major units.
struct APP_EXPORT BranchMinimumOrderValue {
    QString branchId;
    std::optional<double> branchOverride;
    double effectiveValue = 0;
    QString source = QStringLiteral("TENANT_DEFAULT");

    static BranchMinimumOrderValue fromMap(const bj::object &map);
    // The minor reading when it gives a value, else the major value, else 0.
    static double majorAmount(const bj::value *major, const bj::value *minor);
    // Absent or unreadable: nothing; else the number (or its text) divided by 100.
    static std::optional<double> minorToMajor(const bj::value *minor);
    // A present minor value decides alone (even when unreadable); else a blank or absent major
    // value is nothing.
    static std::optional<double> nullableMajorAmount(const bj::value *major, const bj::value *minor);
};

// ---- The single Save ---------------------------------------------------------------------------

// Which of the seven parts had unsaved changes when a save started.
struct APP_EXPORT SettingsDirtySnapshot {
    bool autoStage = false;
    bool hours = false; // hours, radius or fee
    bool minimumOrder = false;
    bool cartValue = false;
    bool fulfillment = false;
    bool loyalty = false;
    bool payment = false;

    bool any() const { return autoStage || hours || minimumOrder || cartValue || fulfillment || loyalty || payment; }
};

// The seven save steps in their fixed order; each answers whether the page may go on. A step
// that is not set answers true.
struct APP_EXPORT SettingsSaveSteps {
    using Step = std::function<QCoro::Task<bool>()>;
    Step autoStage;
    Step hours;
    Step minimumOrder;
    Step cartValue;
    Step fulfillment;
    Step loyalty;
    Step payment;
};

// Runs the steps of the parts that were dirty, in order, and stops at the first that answers
// false. The answer is the last step's (true when nothing ran).
class APP_EXPORT SettingsSaveRun
{
public:
    static QCoro::Task<bool> run(SettingsDirtySnapshot snapshot, SettingsSaveSteps steps);
};

// ---- Arrangement of the page ------------------------------------------------------------------

enum class SettingsCardId {
    appearance,
    engagement,
    entries,
    radius,
    fee,
    radiusAndFee, // the two side by side
    fulfillment,
    autoStage,
    minimumOrder,
    cartValue,
    loyalty,
    featured,
    hours,
    payment,
    ringing,
    catalogTransfers,
    dataExports,
    printers,
    whatsApp,
    taxes,
    promotions,
    promotionalOffers,
    notifications,
    noBranchNotice,
    radiusSkeleton,
    feeSkeleton,
    radiusAndFeeSkeleton,
    minimumOrderSkeleton,
    hoursSkeleton,
};

enum class SettingsPageState { loading,
                               noBranch,
                               loaded };

struct APP_EXPORT SettingsLayoutInput {
    int contentWidth = 0;
    int windowWidth = 0;
    bool maySelectBranch = false;
    bool mayManageRinging = false;
    SettingsPageState state = SettingsPageState::loading;
};

struct APP_EXPORT SettingsLayoutPlan {
    // One list (one column) or two (main, side).
    QList<QList<SettingsCardId>> columns;
    int gap = 14;
    bool saveBar = false;
    bool saveBarSkeleton = false;
};

// Columns from a content width of 1040, the delivery cards side by side from 780; the gap
// steps down with the window width (14, 12 from 720, 10 from 1120).
APP_EXPORT SettingsLayoutPlan settingsLayoutPlan(const SettingsLayoutInput &input);

// What decides whether the Save button may be pressed.
struct APP_EXPORT SettingsSaveBarInput {
    bool savingAll = false;
    bool loading = false;    // hours, minimum order or fulfillment
    bool hostedBusy = false; // a hosted card loads, saves or applies
    bool branchSelected = false;
    bool unsaved = false;
};
APP_EXPORT bool settingsSaveEnabled(const SettingsSaveBarInput &input);

class APP_EXPORT SettingsScreenModel : public QObject
{
    Q_OBJECT
public:
    // The page's four texts; the model owns them and the fields show them.
    enum class TextField { deliveryFeeCtrl,
                           initialKmCtrl,
                           ratePerKmCtrl,
                           minimumOrderCtrl };

    struct FeaturedLoadOptions {
        std::optional<QString> brandId;
        std::optional<QString> branchId;
        bool showError = true;
    };

    static constexpr double minimumRadiusKm = 3;
    static constexpr double maximumRadiusKm = 15;
    // The distance the fixed fee covers, as the branch service stores and the load reads it.
    static constexpr double minimumFeeDistanceKm = 0.1;
    static constexpr double maximumFeeDistanceKm = 1000;

    explicit SettingsScreenModel(QObject *parent = nullptr);
    ~SettingsScreenModel() override;

    // The page has opened: reads the selected branch, sets the texts' start values and starts
    // the four small loads and the minimum order without waiting for them.
    void start();
    // The page has closed: running loads end without writing back.
    void dispose();
    bool isShown() const { return !m_disposed; }

    // ---- Loads (never fail; results land in the fields, one changed() each) ----------------
    QCoro::Task<void> loadFeaturedContentSetting(FeaturedLoadOptions options);
    QCoro::Task<void> loadWhatsAppReceiptSettings();
    QCoro::Task<void> loadRingingSettings();
    QCoro::Task<void> refreshBatteryOptimizationStatus();
    QCoro::Task<void> loadFulfillmentSettings(QString branchId);
    QCoro::Task<void> loadMinimumOrderValues(std::optional<QString> branchId);

    // ---- Drafts -----------------------------------------------------------------------------
    void applyDeliverySettings(const bj::object &settings);
    void syncFeeDirty();
    void setMinimumOrderText(double amount);

    // Clamp to 3..15 km, round to the nearest half kilometre (halves away from zero), clamp.
    static double normalizeKm(double km);
    // Whole numbers without a point, else at most two decimals without trailing zeros.
    static QString formatDecimal(double value);
    // A number as it is, else its text read as a finite real, else the fallback.
    static double toDouble(const bj::value *value, double fallback);
    // The fee fields' integer reading: integers as they are, other numbers truncated, text
    // read as an integer, else 0.
    static qint64 toInteger(const bj::value *value);

    QString text(TextField field) const;
    // The user's typing: kept as typed, no signal back to the field.
    void editText(TextField field, const QString &typed);
    // A programmatic rewrite: textChanged(field) tells the field to show it.
    void setText(TextField field, const QString &value);

    // ---- Page scope ---------------------------------------------------------------------------
    const std::optional<QString> &selectedBranchId() const { return m_selectedBranchId; }
    void setSelectedBranchId(std::optional<QString> branchId);
    // The selected branch's record from the branch service's list, if listed.
    std::optional<Branch> selectedBranch() const;

    // ---- Start-up loads -----------------------------------------------------------------------
    bool ringingLoaded() const { return m_ringingLoaded; }
    bool ringingEnabled() const { return m_ringingEnabled; }
    const QSet<QString> &mutedBranchIds() const { return m_mutedBranchIds; }
    bool whatsAppLoaded() const { return m_whatsAppLoaded; }
    bool whatsAppAutoSend() const { return m_whatsAppAutoSend; }
    bool batteryOptimizationIgnored() const { return m_batteryOptimizationIgnored; }
    bool featuredLoading() const { return m_featuredLoading; }
    bool featuredLoaded() const { return m_featuredLoaded; }
    bool featuredSaving() const { return m_featuredSaving; }
    int featuredGeneration() const { return m_featuredGeneration; }
    FeaturedContentType featuredContentType() const { return m_featuredContentType; }
    const QString &featuredScope() const { return m_featuredScope; }
    std::optional<FeaturedContentType> featuredTypeBeingSaved() const { return m_featuredTypeBeingSaved; }

    // ---- Cards that write at once ---------------------------------------------------------------
    // One ringing change at a time (the master switch or a branch); the switch moves at once
    // and moves back when a write fails.
    bool ringingBusy() const { return m_ringingBusy; }
    QCoro::Task<void> setRingingEnabled(bool enabled);
    QCoro::Task<void> setBranchRingingEnabled(QString branchId, bool enabled);
    // The ringing card's branches: by trimmed id (blank ids dropped), each id once at its first
    // place, holding the last record with that id.
    static QList<Branch> ringingBranches(const QList<Branch> &branches);
    int ringingEnabledCount(const QList<Branch> &listed) const;
    static QString ringingStatusLine(int listed, int enabled);

    bool whatsAppBusy() const { return m_whatsAppBusy; }
    bool shownWhatsAppReceipts() const { return m_whatsAppLoaded && m_whatsAppAutoSend; }
    QCoro::Task<void> setWhatsAppReceiptEnabled(bool enabled);

    // What the featured content card shows and for which brand it stores.
    struct FeaturedCardInput {
        QList<RestaurantBrand> brands;
        std::optional<QString> selectedBrandIdForApi;
        std::optional<QString> branchBrandId; // the selected branch's brand
        bool maySelectBranch = false;
        bool loading = false;
        bool loaded = false;
        QString scope;
    };
    struct FeaturedCardView {
        std::optional<RestaurantBrand> cardBrand;
        std::optional<QString> settingBrandId;
        bool missingBrand = false;
        bool optionsEnabled = false;
        QString pill;
    };
    static FeaturedCardView featuredCardViewOf(const FeaturedCardInput &input);
    FeaturedCardView featuredCardView(bool maySelectBranch) const;
    FeaturedContentType shownFeaturedContentType() const { return m_featuredTypeBeingSaved.value_or(m_featuredContentType); }
    // Stores the type for the brand (none: the tenant) unless it is the stored one or a save runs.
    QCoro::Task<void> setFeaturedContentType(std::optional<QString> brandId, FeaturedContentType type);

    // ---- Delivery radius and fee --------------------------------------------------------------
    double deliveryRadiusKm() const { return m_deliveryRadiusKm; }
    void setDeliveryRadiusKm(double km) { m_deliveryRadiusKm = km; }
    bool radiusDirty() const { return m_radiusDirty; }
    void setRadiusDirty(bool dirty) { m_radiusDirty = dirty; }
    double fixedFee() const { return m_fixedFee; }
    double feeDistanceKm() const { return m_feeDistanceKm; }
    double extraFeePerKm() const { return m_extraFeePerKm; }
    void setFeeDrafts(double fixedFee, double feeDistanceKm, double extraFeePerKm);
    double serverFixedFee() const { return m_serverFixedFee; }
    double serverFeeDistanceKm() const { return m_serverFeeDistanceKm; }
    double serverExtraFeePerKm() const { return m_serverExtraFeePerKm; }
    bool feeDirty() const { return m_feeDirty; }

    // ---- Fulfillment --------------------------------------------------------------------------
    bool deliveryEnabled() const { return m_deliveryEnabled; }
    bool pickupEnabled() const { return m_pickupEnabled; }
    bool loadedDeliveryEnabled() const { return m_loadedDeliveryEnabled; }
    bool loadedPickupEnabled() const { return m_loadedPickupEnabled; }
    bool fulfillmentLoading() const { return m_fulfillmentLoading; }
    bool fulfillmentDirty() const { return m_fulfillmentDirty; }
    void setFulfillmentDrafts(bool deliveryEnabled, bool pickupEnabled, bool dirty);

    // ---- Minimum order ------------------------------------------------------------------------
    bool minimumOrderLoading() const { return m_minimumOrderLoading; }
    double tenantDefault() const { return m_tenantDefault; }
    double loadedTenantDefault() const { return m_loadedTenantDefault; }
    bool tenantDefaultDirty() const { return m_tenantDefaultDirty; }
    void setTenantDefaultDirty(bool dirty) { m_tenantDefaultDirty = dirty; }
    std::optional<double> branchOverride() const { return m_branchOverride; }
    std::optional<double> loadedBranchOverride() const { return m_loadedBranchOverride; }
    bool branchOverrideDirty() const { return m_branchOverrideDirty; }
    void setBranchOverrideDirty(bool dirty) { m_branchOverrideDirty = dirty; }
    bool applyToAllBranches() const { return m_applyToAllBranches; }
    void setApplyToAllBranches(bool apply) { m_applyToAllBranches = apply; }
    double effectiveMinimumOrder() const { return m_effectiveMinimumOrder; }
    const QString &minimumOrderSource() const { return m_minimumOrderSource; }

    // ---- Editing (the cards' inputs) ----------------------------------------------------------
    // Digits and points only, read as a real; unreadable or negative text gives 0.
    static double parseDeliveryFee(const QString &text);
    // The same, and a non-finite reading gives 0.
    static double parseKmValue(const QString &text);
    static qint64 kmToMeters(double km);
    // A slider movement: always a change, even back to the loaded value.
    void moveRadius(double km);
    // Typing in a fee field: the draft follows the text.
    void editFeeText(TextField field, const QString &typed);
    // Editing finished: the text is rewritten in its canonical form.
    void completeFeeText(TextField field);
    // False (with a message) when both modes would end up off.
    bool setFulfillmentMode(std::optional<bool> delivery, std::optional<bool> pickup);
    bool fulfillmentApplyToAll() const { return m_fulfillmentApplyToAll; }
    void setFulfillmentApplyToAll(bool apply);
    void editMinimumOrderText(const QString &typed);
    void completeMinimumOrderText();
    void setMinimumOrderApplyAllBranches(bool apply);
    void syncMinimumOrderDirtyForInput(double amount);

    // ---- Saving ---------------------------------------------------------------------------------
    bool hoursDirty() const { return m_hoursDirty; }
    void setHoursDirty(bool dirty) { m_hoursDirty = dirty; }
    QCoro::Task<bool> saveHours();
    QCoro::Task<bool> saveMinimumOrderValue();
    QCoro::Task<bool> saveFulfillmentSettings();

    // ---- The page frame -------------------------------------------------------------------------
    // Which branch the page edits, from the selected brand's branches. `tellService` is set when
    // the page picked the branch itself and the branch service must hear of it.
    struct BranchResolution {
        bool tellService = false;
        std::optional<QString> branchId;
    };
    BranchResolution resolveBranch(const QList<Branch> &branches);
    // A branch's stored radius in km on the slider's grid (3 km when none is stored).
    static double branchRadiusKm(const Branch &branch);
    // A newly chosen branch: its week and delivery settings, and (started, not awaited) its
    // minimum order and fulfillment modes. Only the newest load writes.
    QCoro::Task<void> loadHoursForBranch(QString branchId);
    bool hoursLoading() const { return m_hoursLoading; }

    // ---- Opening hours --------------------------------------------------------------------------
    // Asks the user for a time (none: cancelled); the page shows the schedule time picker.
    using TimePicker = std::function<QCoro::Task<std::optional<QTime>>(QString title, QTime initial)>;
    void setTimePicker(TimePicker picker) { m_timePicker = std::move(picker); }
    const WeekHours &hours() const { return m_hours; }
    DayHours day(const QString &key) const { return m_hours.value(key); }
    const QSet<QString> &dirtyDays() const { return m_dirtyDays; }
    bool showAllDays() const { return m_showAllDays; }
    void setShowAllDays(bool show);
    int hoursGeneration() const { return m_hoursGeneration; }
    void toggleOff(const QString &dayKey, bool closed);
    void addSlot(const QString &dayKey);
    void removeSlot(const QString &dayKey, int index);
    QCoro::Task<void> pickSlotTime(QString dayKey, int index, bool openingTime);
    void applyHoursToAllDays(const DayDef &day);

    enum class HostedCard { payment,
                            loyalty,
                            cartValue,
                            autoStage };
    // True when the stored flag changed.
    bool setHostedDirty(HostedCard card, bool dirty);
    bool hostedDirty(HostedCard card) const;
    bool hasUnsavedChanges() const;
    SettingsDirtySnapshot dirtySnapshot() const;
    bool savingAll() const { return m_savingAll; }
    // The single Save: the page's own steps plus the hosted cards' steps given here. Answers
    // true only when something was saved and every step run succeeded.
    QCoro::Task<bool> saveAllSettings(SettingsSaveSteps hostedSteps);

Q_SIGNALS:
    // One per applied result or flag change; the page rebuilds.
    void changed();
    // A programmatic rewrite of one text; the field shows it with the cursor at its end.
    void textChanged(SettingsScreenModel::TextField field);
    // A passing message for the user; a sensitive one comes from a failure and is cleaned.
    void feedback(const QString &text, bool sensitive);

private:
    bool isCurrentBranch(const QString &branchId) const;
    void syncFulfillmentDirty();
    void markDayEdited(const QString &dayKey);
    // The instant cards write optimistically: the new value shows at once, `restore` brings the
    // old one back on a failure; `busy` (the card's flag) clears at the end.
    QCoro::Task<void> writeInstantly(bool SettingsScreenModel::*busy, std::function<QCoro::Task<void>()> write,
                                     std::function<void()> restore, QString doneText);

    bool m_started = false;
    bool m_disposed = false;
    std::optional<QString> m_selectedBranchId;
    std::optional<Branch> m_selectedBranch;
    bool m_hoursDirty = false;
    WeekHours m_hours = openinghours::buildDefaultHours();
    QSet<QString> m_dirtyDays;
    bool m_showAllDays = false;
    int m_hoursGeneration = 0;
    TimePicker m_timePicker;
    bool m_hoursLoading = false;
    bool m_savingAll = false;
    bool m_paymentDirty = false;
    bool m_loyaltyDirty = false;
    bool m_cartValueDirty = false;
    bool m_autoStageDirty = false;
    bool m_fulfillmentApplyToAll = false;

    QString m_deliveryFeeText = QStringLiteral("0");
    QString m_initialKmText = QStringLiteral("3");
    QString m_ratePerKmText = QStringLiteral("0");
    QString m_minimumOrderText = QStringLiteral("0");

    bool m_ringingLoaded = false;
    bool m_ringingEnabled = true;
    QSet<QString> m_mutedBranchIds;
    bool m_ringingBusy = false;
    bool m_whatsAppBusy = false;
    bool m_whatsAppLoaded = false;
    bool m_whatsAppAutoSend = false;
    bool m_batteryOptimizationIgnored = false;
    bool m_featuredLoading = true;
    bool m_featuredLoaded = false;
    bool m_featuredSaving = false;
    int m_featuredGeneration = 0;
    FeaturedContentType m_featuredContentType = FeaturedContentType::items;
    QString m_featuredScope;
    std::optional<FeaturedContentType> m_featuredTypeBeingSaved;

    double m_deliveryRadiusKm = 3;
    bool m_radiusDirty = false;
    double m_fixedFee = 0;
    double m_feeDistanceKm = 3;
    double m_extraFeePerKm = 0;
    double m_serverFixedFee = 0;
    double m_serverFeeDistanceKm = 3;
    double m_serverExtraFeePerKm = 0;
    bool m_feeDirty = false;

    bool m_deliveryEnabled = true;
    bool m_pickupEnabled = true;
    bool m_loadedDeliveryEnabled = true;
    bool m_loadedPickupEnabled = true;
    bool m_fulfillmentLoading = false;
    bool m_fulfillmentDirty = false;

    bool m_minimumOrderLoading = false;
    quint64 m_minimumOrderGeneration = 0;
    double m_tenantDefault = 0;
    double m_loadedTenantDefault = 0;
    bool m_tenantDefaultDirty = false;
    std::optional<double> m_branchOverride;
    std::optional<double> m_loadedBranchOverride;
    bool m_branchOverrideDirty = false;
    bool m_applyToAllBranches = false;
    double m_effectiveMinimumOrder = 0;
    QString m_minimumOrderSource = QStringLiteral("TENANT_DEFAULT");
};
