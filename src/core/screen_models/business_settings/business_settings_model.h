#pragma once

// State and flows of the "Business profile & branches" card, its social links dialog and its
// branch form, without widgets: the card draws them, tests drive them directly.

#include "app_export.h"
#include "models/restaurant_brand.h"
#include "models/tenant_capabilities.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <optional>

// What the card hands to the branch form it opens.
struct APP_EXPORT BranchFormParams {
    std::optional<bj::object> branch; // none: a new branch
    std::optional<QString> brandId;   // the brand of new branches
    bool brandRequired = false;
};

class SocialLinksFormModel;

// The dialogs the card opens; the card widget supplies the window's, tests answer directly.
class APP_EXPORT BusinessSettingsUi
{
public:
    virtual ~BusinessSettingsUi();
    // True when the branch list should be reloaded.
    virtual QCoro::Task<bool> openBranchForm(BranchFormParams params) = 0;
    // True when the links were saved.
    virtual QCoro::Task<bool> openSocialLinks(SocialLinksFormModel *form) = 0;
};

// The card: the profile of the scope (the selected brand, or the tenant's business profile),
// and for the owner the branches of the scope with their count against the limit.
class APP_EXPORT BusinessSettingsCardModel : public QObject
{
    Q_OBJECT
public:
    static const QString signInAgainMessage;
    static const QString loadFailedMessage;

    explicit BusinessSettingsCardModel(BusinessSettingsUi *ui, QObject *parent = nullptr);

    // Owners and branch managers see the card; it is empty for everyone else.
    static bool isShownToSession();
    static bool isOwnerSession();

    const std::optional<TenantCapabilities> &capabilities() const { return m_capabilities; }
    const std::optional<BusinessProfile> &profile() const { return m_profile; }
    const QList<bj::object> &branches() const { return m_branches; }
    const bj::object &usage() const { return m_usage; }
    const std::optional<QString> &brandScope() const { return m_brandScope; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }

    bool canEditSocials() const;
    // The usage's "branches" as a whole number, by the rule the capacity check uses.
    std::optional<qint64> branchesUsed() const;
    std::optional<qint64> branchLimit() const;
    bool canAddBranch() const;

    QCoro::Task<void> load();
    // Owner only: checks the room first, then opens the form; reloads after a true result.
    QCoro::Task<void> addBranch();
    QCoro::Task<void> editBranch(bj::object branch);
    // Opens the links dialog when the links may be edited; reloads after a save.
    QCoro::Task<void> editSocialLinks();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> openBranchForm(std::optional<bj::object> branch);

    BusinessSettingsUi *m_ui;
    std::optional<TenantCapabilities> m_capabilities;
    std::optional<BusinessProfile> m_profile;
    QList<bj::object> m_branches;
    bj::object m_usage;
    std::optional<QString> m_brandScope;
    bool m_loading = true;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
};

// The social links dialog: four fields, validation and the save.
class APP_EXPORT SocialLinksFormModel : public QObject
{
    Q_OBJECT
public:
    SocialLinksFormModel(BusinessProfile profile, std::optional<QString> brandScope, QObject *parent = nullptr);

    // "Facebook", "Instagram", "TikTok", "YouTube".
    static QString labelFor(const QString &key);

    const BusinessProfile &profile() const { return m_profile; }
    const std::optional<QString> &brandScope() const { return m_brandScope; }
    QString text(const QString &key) const;
    void setText(const QString &key, const QString &text);
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &errorText() const { return m_error; }

    // True when the links were stored.
    QCoro::Task<bool> save();

Q_SIGNALS:
    void changed();

private:
    BusinessProfile m_profile;
    std::optional<QString> m_brandScope;
    std::array<QString, 4> m_texts;
    bool m_saving = false;
    std::optional<QString> m_error;
};

// The branch form: eight texts, three switches, the save and the close result.
class APP_EXPORT BranchFormModel : public QObject
{
    Q_OBJECT
public:
    static const QStringList &fieldKeys();
    static const QString uncertainMessage;

    explicit BranchFormModel(BranchFormParams params, QObject *parent = nullptr);

    const BranchFormParams &params() const { return m_params; }
    bool isNew() const { return !m_params.branch.has_value(); }
    QString text(const QString &key) const;
    void setText(const QString &key, const QString &text);
    bool deliveryEnabled() const { return m_delivery; }
    bool pickupEnabled() const { return m_pickup; }
    bool isActive() const { return m_active; }
    void setDeliveryEnabled(bool on);
    void setPickupEnabled(bool on);
    void setActive(bool on);
    bool isSaving() const { return m_saving; }
    bool isResultUncertain() const { return m_uncertain; }
    bool requestSent() const { return m_requestSent; }
    const std::optional<QString> &errorText() const { return m_error; }
    // Inputs and the save respond.
    bool isEditable() const { return !m_saving && !m_uncertain; }

    // The draft as typed, before validation.
    bj::object draft() const;
    // True when the branch was stored and the form may close with true.
    QCoro::Task<bool> save();
    // The result of closing without a successful save.
    bool closeResult() const { return m_uncertain || m_requestSent; }

    // A failed save may still have created the branch.
    static bool isUncertainFailure(std::exception_ptr error, bool requestStarted, bool adding);

Q_SIGNALS:
    void changed();

private:
    BranchFormParams m_params;
    QStringList m_texts;
    bool m_delivery = true;
    bool m_pickup = true;
    bool m_active = true;
    bool m_saving = false;
    bool m_uncertain = false;
    bool m_requestSent = false;
    std::optional<QString> m_error;
};
