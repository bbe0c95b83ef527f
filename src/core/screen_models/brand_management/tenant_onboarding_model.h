#pragma once

// State and flows of the owner's brand panel (the tenant onboarding card) and of the brand
// management page around it, without widgets.

#include "app_export.h"
#include "models/restaurant_brand.h"
#include "models/tenant_capabilities.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the card and the page open or tell; the page supplies the window's, tests answer directly.
class APP_EXPORT TenantOnboardingUi
{
public:
    virtual ~TenantOnboardingUi();
    // The brand form (none: a new brand); true when a brand was saved.
    virtual QCoro::Task<bool> openBrandForm(std::optional<RestaurantBrand> brand) = 0;
    virtual QCoro::Task<void> openAssignments(RestaurantBrand brand) = 0;
    // The page's deactivation (BrandManagementModel::deactivate); completes when it is done.
    virtual QCoro::Task<void> deactivateBrand(RestaurantBrand brand) = 0;
    // The brand accounts page; completes when it closes.
    virtual QCoro::Task<void> openAccounts(RestaurantBrand brand) = 0;
    // "Deactivate brand?" / "Reactivate brand?"; true only for an explicit yes.
    virtual QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel) = 0;
    virtual void showInfo(QString message) = 0;
    virtual void showError(QString message) = 0;
};

// One entry of a brand's menu.
struct APP_EXPORT BrandMenuEntry {
    QString value; // "details", "users", "assign", "deactivate" or "reactivate"
    QString label;
    bool operator==(const BrandMenuEntry &) const = default;
};

class APP_EXPORT TenantOnboardingCardModel : public QObject
{
    Q_OBJECT
public:
    static const QString capabilitiesUnavailableMessage;
    static const QString signInAgainMessage;
    static const QString orderFailedPrefix;

    explicit TenantOnboardingCardModel(TenantOnboardingUi *ui, QObject *parent = nullptr);

    static bool isOwnerSession();

    const std::optional<TenantCapabilities> &capabilities() const { return m_capabilities; }
    const bj::object &usage() const { return m_usage; }
    const QList<RestaurantBrand> &brands() const { return m_brands; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool isBusy() const { return m_busy; }
    bool loadedOnce() const { return m_loadedOnce; }

    std::optional<qint64> brandsUsed() const;
    std::optional<qint64> brandLimit() const;
    bool canAddBrand() const;
    int inactiveCount() const;
    bool limitReached() const;
    std::optional<QString> defaultBrandId() const;
    // The default brand id when it names an active brand, else empty ("Automatic").
    QString defaultChoice() const;
    QList<RestaurantBrand> activeBrands() const;
    QList<BrandMenuEntry> menuFor(const RestaurantBrand &brand) const;
    // "Mart", "Restaurant", "Pharmacy", else the code with blanks for underscores.
    static QString businessTypeLabel(const QString &code);
    static QString initialOf(const QString &name);

    QCoro::Task<void> load();
    QCoro::Task<void> addBrand();
    QCoro::Task<void> menuAction(RestaurantBrand brand, QString value);
    // Positions as a list reports a drop: `to` counted before the dragged brand was taken out.
    QCoro::Task<void> reorder(int from, int to);
    QCoro::Task<void> setDefaultBrand(std::optional<QString> brandId);
    QCoro::Task<void> reactivate(RestaurantBrand brand);

Q_SIGNALS:
    void changed();

private:
    void setError(std::exception_ptr error);
    // An owner's brand write: busy, a free brand slot first when `needsBrandSlot`, the write with a
    // fresh token, then the card reloaded; a failure is shown.
    QCoro::Task<void> writeAndReload(bool needsBrandSlot, std::function<QCoro::Task<bj::object>(QString token)> write);

    TenantOnboardingUi *m_ui;
    std::optional<TenantCapabilities> m_capabilities;
    bj::object m_usage;
    QList<RestaurantBrand> m_brands;
    std::optional<QString> m_error;
    bool m_busy = true;
    bool m_loadedOnce = false;
    quint64 m_generation = 0;
};

// The page's own brand action: confirmation, the deactivating write and the reloads.
class APP_EXPORT BrandManagementModel : public QObject
{
    Q_OBJECT
public:
    explicit BrandManagementModel(TenantOnboardingUi *ui, QObject *parent = nullptr);
    QCoro::Task<void> deactivate(RestaurantBrand brand);

private:
    TenantOnboardingUi *m_ui;
};
