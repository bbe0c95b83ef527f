#pragma once

// The state and flow of accepting a marketplace order for some of its brands: a selection
// step (nothing ticked at first, at most 100 brands), a review step, and one request whose
// unconfirmed outcome (a time-out, a lost connection, a server error) keeps the exact brand
// list for a safe retry. Refusals reload the order; a lost right or another account ends it.

#include "app_export.h"
#include "models/admin_marketplace_order.h"
#include "models/admin_profile.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MarketplaceOrderMonitoringService;

class APP_EXPORT MarketplaceBrandAcceptanceModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxBrands = 100;
    using OrderChanged = std::function<void(const AdminMarketplaceOrder &)>;
    using Unavailable = std::function<void()>;

    MarketplaceBrandAcceptanceModel(AdminMarketplaceOrder order, MarketplaceOrderMonitoringService *service,
                                    OrderChanged onOrderChanged, Unavailable onUnavailable, QObject *parent = nullptr);

    const AdminMarketplaceOrder &order() const { return m_order; }
    const QStringList &selected() const { return m_selected; }
    const std::optional<QStringList> &unconfirmed() const { return m_unconfirmed; }
    bool isReviewing() const { return m_reviewing; }
    bool isSubmitting() const { return m_submitting; }
    bool isFinished() const { return m_finished; }
    const std::optional<QString> &notice() const { return m_notice; }
    bool isLocked() const { return m_submitting || m_finished || m_unconfirmed.has_value(); }
    bool sameSession() const;

    QList<MarketplaceMonitoringBrand> pendingBrands() const { return m_order.pendingBrands(); }
    bool offersSelectAll() const;
    bool allPendingSelected() const;
    void setAllPendingSelected(bool selected);
    bool isSelected(const QString &brandId) const { return m_selected.contains(brandId); }
    bool canTick(const MarketplaceMonitoringBrand &brand) const;
    void setSelected(const QString &brandId, bool selected);

    // Texts of the step shown.
    QString headline() const;
    QString leftLabel() const;
    QString rightLabel() const; // empty when finished
    bool rightEnabled() const;
    // The left and right buttons.
    void pressLeft();
    QCoro::Task<void> pressRight();

    // The brand cards shown now, in the order's brand order.
    QList<MarketplaceMonitoringBrand> shownBrands() const;
    // "PKR 1,250": whole units, thousands separators.
    QString money(double amount) const;
    // The summary's lines: order, counts, address, instructions (empty ones left out).
    QStringList summaryLines() const;

Q_SIGNALS:
    void changed();
    void scrollToTop();
    // The dialog closes with the acceptance (success) or nothing.
    void closeRequested(std::optional<MarketplaceBrandAcceptance> result);

private:
    QCoro::Task<void> submit();
    QCoro::Task<std::optional<AdminMarketplaceOrder>> reload();

    AdminMarketplaceOrder m_order;
    MarketplaceOrderMonitoringService *m_service;
    OrderChanged m_onOrderChanged;
    Unavailable m_onUnavailable;
    std::shared_ptr<const AdminProfile> m_profile;
    QStringList m_selected;
    std::optional<QStringList> m_unconfirmed;
    bool m_reviewing = false;
    bool m_submitting = false;
    bool m_finished = false;
    std::optional<QString> m_notice;
};
