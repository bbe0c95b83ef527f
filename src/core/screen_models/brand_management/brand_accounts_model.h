#pragma once

#include "app_export.h"
#include "models/restaurant_brand.h"
#include "models/tenant_capabilities.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class BrandAccountFormModel;

// One removable direct assignment of an account.
struct APP_EXPORT BrandAccountAssignmentRow {
    QString title;
    QString subtitle; // "Brand assignment" or "Branch assignment"
    int position = 0; // 0: the brand; 1 + n: branch n of the brand's branches
};

// What the accounts page asks of the window; tests answer directly.
class APP_EXPORT BrandAccountsUi
{
public:
    virtual ~BrandAccountsUi();
    virtual QCoro::Task<bool> confirmDelete(QString displayName) = 0;
    // The position of the assignment to remove, or nothing.
    virtual QCoro::Task<std::optional<int>> chooseAssignment(QString displayName,
                                                             QList<BrandAccountAssignmentRow> rows)
        = 0;
    // The account form; true when it saved.
    virtual QCoro::Task<bool> openForm(BrandAccountFormModel *form) = 0;
    virtual void showInfo(QString message) = 0;
    virtual void showError(QString message) = 0;
};

// The staff accounts of one brand: quota use, the active/inactive filter, and the owner's
// create, edit, delete and assignment removal.
class APP_EXPORT BrandAccountsModel : public QObject
{
    Q_OBJECT
public:
    struct RoleInfo {
        QString role;
        QString label;
        QString quotaKind;
    };
    static const QList<RoleInfo> &roles();
    static QString roleLabel(const QString &role);
    static QString quotaKindOf(const QString &role);
    static const QString ownerOnlyMessage;

    BrandAccountsModel(RestaurantBrand brand, BrandAccountsUi *ui, QObject *parent = nullptr);

    const RestaurantBrand &brand() const { return m_brand; }
    const QList<bj::object> &users() const { return m_users; }
    const QList<bj::object> &branches() const { return m_branches; }
    const bj::object &usage() const { return m_usage; }
    const std::optional<TenantCapabilities> &capabilities() const { return m_capabilities; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool showsInactive() const { return m_showInactive; }
    void setShowInactive(bool inactive);
    const std::optional<QString> &errorText() const { return m_error; }

    // Indexes into users() of the accounts the filter shows, in load order.
    const QList<int> &visibleRows() const { return m_visible; }
    bool hasRoom(const QString &quotaKind) const;
    bool canCreate() const;
    // The branches of this brand, in list order.
    QList<bj::object> brandBranches() const;
    static bool isActiveAccount(const bj::object &account);
    // "edit", and for active accounts "assign" and "delete"; none for roles outside the table.
    static QStringList actionsFor(const bj::object &account);

    QCoro::Task<void> load();
    QCoro::Task<void> manage(bj::object account, QString action);
    // Opens the form (none: a new account); reloads after a save.
    QCoro::Task<void> edit(std::optional<bj::object> existing);

Q_SIGNALS:
    void changed();
    // The rows of the list changed (a load, a filter switch, a deletion).
    void rowsChanged();
    // Only the Active/Inactive choice changed: the page updates its chips and empty state.
    void filterChanged();

private:
    void rebuildVisible();

    RestaurantBrand m_brand;
    BrandAccountsUi *m_ui;
    QList<bj::object> m_users;
    QList<bj::object> m_branches;
    bj::object m_usage;
    std::optional<TenantCapabilities> m_capabilities;
    bool m_loading = true;
    bool m_showInactive = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    QList<int> m_visible;
    quint64 m_generation = 0;
};

// The create/edit form of one account.
class APP_EXPORT BrandAccountFormModel : public QObject
{
    Q_OBJECT
public:
    static const QString requiredMessage;

    BrandAccountFormModel(BrandAccountsModel *page, std::optional<bj::object> existing, QObject *parent = nullptr);

    bool isEditing() const { return m_existing.has_value(); }
    const RestaurantBrand &brand() const { return m_brand; }
    QString fullName;
    QString email;
    QString phone;
    QString password;
    QString role() const { return m_role; }
    void setRole(const QString &role);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    const QSet<QString> &selectedBranchIds() const { return m_selected; }
    void setBranchSelected(const QString &branchId, bool selected);
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &errorText() const { return m_error; }
    // Save responds: not saving, and a new active account's role has room.
    bool canSave() const;
    QList<bj::object> branchChoices() const;

    // The account body the save sends.
    bj::object body() const;
    // True when stored; the password is forgotten either way once the form closes.
    QCoro::Task<bool> save();
    // Drops the typed password (the form closed).
    void forgetSecrets();

Q_SIGNALS:
    void changed();

private:
    QPointer<BrandAccountsModel> m_page;
    RestaurantBrand m_brand;
    std::optional<bj::object> m_existing;
    QString m_role = QStringLiteral("BRANCH_MANAGER");
    bool m_active = true;
    QSet<QString> m_selected;
    bool m_saving = false;
    std::optional<QString> m_error;
};
