#pragma once

#include "app_export.h"
#include "models/admin_marketplace_order.h"
#include "widgets/customer_insights_strip.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "screens/marketplace_orders/order_history_loading.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The card frame of the marketplace order screens.
class APP_EXPORT MonitoringPanel : public OrderHistoryCardSurface
{
    Q_OBJECT
public:
    explicit MonitoringPanel(QWidget *child = nullptr, QWidget *parent = nullptr);
};

// A small pill in `color`, or in the appearance accent colour without one.
class APP_EXPORT MonitoringBadge : public OnboardingBadge
{
    Q_OBJECT
public:
    explicit MonitoringBadge(const QString &text, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
};

// A grey icon followed by wrapping grey text.
class APP_EXPORT MonitoringMeta : public QWidget
{
    Q_OBJECT
public:
    MonitoringMeta(LineIcon icon, const QString &text, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *m_text;
};

// One marketplace order as a read-only card: header with id, time, counts, status and total;
// address and notes; the customer's history; a tile per brand with its branch orders and
// lines; the order's bill. `detailed` adds the full id, the scope notice and every branch
// order's bill; `onOpen`, when set, gives the header an open button.
//
// The layout follows the width the card gets (OrderHistoryCardLayout): a width that crosses a
// threshold rebuilds the content after the current event, never while painting.
class APP_EXPORT MarketplaceMonitoringOrderCard : public QWidget
{
    Q_OBJECT
public:
    using InsightsStripFactory = std::function<QWidget *(const CustomerInsightsStrip::Fields &fields)>;

    // `layoutWidth`: the width to lay the content out for first (the card's own width later).
    MarketplaceMonitoringOrderCard(AdminMarketplaceOrder order, bool detailed, bool showInsights,
                                   std::function<void()> onOpen = {}, QWidget *parent = nullptr, int layoutWidth = 640);

    const AdminMarketplaceOrder &order() const { return m_order; }
    bool detailed() const { return m_detailed; }
    bool showInsights() const { return m_showInsights; }
    // Lays the content out for `width` now, before the card is shown at that width.
    void prepareForWidth(int width);

    // Display forms.
    // The currency, a blank and "#,##0.##" (en_US grouping, rounded half away from zero on
    // the decimal text); zero, negative zero included, as "0".
    static QString money(const QString &currency, double amount);
    // "0.##".
    static QString quantity(double value);
    // "Order " and the id: its first 8 characters upper-cased when longer than 8.
    static QString title(const AdminMarketplaceOrder &order);
    // "dd MMM yyyy, h:mm AP · N item(s) · M pickup(s)", lines and branch orders counted.
    static QString subtitle(const AdminMarketplaceOrder &order);
    // Underscores as blanks, case kept.
    static QString statusText(const QString &status);
    // Red for exactly "CANCELLED"/"REJECTED", green for "DELIVERED"/"COMPLETED", else none
    // (the accent colour).
    static std::optional<QColor> statusColor(const QString &status);
    // The line's name and one "Group: values" line per chosen option group.
    static QString itemDescription(const MarketplaceMonitoringItem &item);
    // Whether cards of `a` and `b` show the same: every value a card reads is equal (the
    // customer history is read by the card's strip itself, not from the order).
    static bool showsSame(const AdminMarketplaceOrder &a, const AdminMarketplaceOrder &b);

    // Builds every customer history strip (tests put a stub in); empty restores the real one.
    static void setInsightsStripFactory(InsightsStripFactory factory);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString layoutKey(int width) const;
    void rebuild(int width);
    QWidget *insightsStrip(const CustomerInsightsStrip::Fields &fields) const;
    QWidget *header(int width);
    QWidget *brandTile(const MarketplaceMonitoringBrand &brand, double tileWidth);
    QWidget *billRows(const MarketplaceMonitoringBill &bill, bool branchTotal) const;

    AdminMarketplaceOrder m_order;
    bool m_detailed;
    bool m_showInsights;
    std::function<void()> m_onOpen;
    MonitoringPanel *m_panel;
    QString m_key;
    bool m_rebuildQueued = false;
};
