#pragma once

#include "app_export.h"
#include "models/marketing/customer_order_insights.h"
#include "services/marketing/customer_insights_service.h"
#include "utils/json/json.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QEnterEvent;
class QEvent;
class QFocusEvent;
class QMouseEvent;
class QResizeEvent;
class QPaintEvent;
class QPushButton;
class QVBoxLayout;

// What a customer history strip shows for one history and error, in both forms, as values:
// the strip compares them and rebuilds only when they differ.
struct APP_EXPORT CustomerStripBadge {
    enum class Tone { accent,
                      green,
                      red };
    QString text;
    Tone tone = Tone::accent;
    QString tooltip;
    bool operator==(const CustomerStripBadge &) const = default;
};

struct APP_EXPORT CustomerStripContent {
    bool loading = false;     // the small placeholder instead of a summary
    bool unavailable = false; // "History unavailable"
    // Full form: the badges in order (the unavailable badge included).
    QList<CustomerStripBadge> badges;
    // Compact form's summary.
    std::optional<QString> vipTooltip;
    std::optional<QString> countText;
    QString countTooltip;
    std::optional<QString> ordinalText;
    // Compact form's second line.
    QList<CustomerStripBadge> secondLine;
    bool operator==(const CustomerStripContent &) const = default;

    static CustomerStripContent of(const std::shared_ptr<const CustomerOrderInsights> &history,
                                   const std::optional<QString> &error, bool compact);
};

// The customer's history with the business on an order view: counts, the order's ordinal, VIP
// and private flags, system flags, and the "Customer analysis" button. It attaches its order to
// the insights service after its first frame, takes no space without the read right or an order
// id, and redraws only when the service's value or error for its own order changes.
class APP_EXPORT CustomerInsightsStrip : public QWidget
{
    Q_OBJECT
public:
    struct Fields {
        QString orderId;
        // The host's "customerInsights" value as received, or a history it already read.
        std::optional<bj::value> seed;
        std::shared_ptr<const CustomerOrderInsights> seedInsights;
        std::optional<QString> marketplaceOrderId;
        bool compact = false;
    };
    // Opens the customer analysis for an order (set by the feature that owns the dialog).
    using AnalysisOpener = std::function<void(QWidget *context, const QString &orderId,
                                              const std::optional<QString> &marketplaceOrderId)>;

    explicit CustomerInsightsStrip(Fields fields, QWidget *parent = nullptr);
    ~CustomerInsightsStrip() override;

    const Fields &fields() const { return m_fields; }
    // A host reusing the strip: another order or scope attaches again after the frame; a new
    // seed for the same order is offered to the service once.
    void setFields(Fields fields);
    const CustomerStripContent &content() const { return m_content; }
    bool isAttached() const { return m_attachment.isAttached(); }
    // How often the children were built (tests and the benchmark).
    int buildCount() const { return m_builds; }

    static void setAnalysisOpener(AnalysisOpener opener);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The compact form sits on every order card of a busy board, so it paints its summary and
    // flags instead of holding a widget for each; only the button (and the placeholder's
    // shimmer while loading) are real widgets.
    struct CompactItem {
        enum class Kind { badge,
                          text,
                          divider };
        Kind kind = Kind::text;
        QString text;
        QColor color;
        QFont font;
        QString tooltip;
        QSize size;
        QRect rect; // placed by placeCompact()
    };
    void rebuildCompact(QPushButton *button);
    void rebuildFull(QPushButton *button);
    void ensureButton();
    void refreshCompactMetrics();
    // Positions for `width`; returns the height they take.
    int placeCompact(int width);
    int compactHeight(int width) const;
    int compactFirstLineHeight() const;
    int compactNaturalWidth() const;
    QSize compactButtonSize() const;
    void materialiseButton();

    void scheduleAttach();
    void attachNow();
    void onServiceChanged();
    void rebuild();
    void setPresent(bool present);
    std::shared_ptr<const CustomerOrderInsights> seedHistory() const;

    Fields m_fields;
    CustomerInsightsService::Attachment m_attachment;
    QString m_scope;
    bool m_attachQueued = false;
    std::shared_ptr<const CustomerOrderInsights> m_shownValue;
    std::optional<QString> m_shownError;
    bool m_hasShown = false;
    CustomerStripContent m_content;
    QWidget *m_body = nullptr;
    QPushButton *m_button = nullptr;
    QWidget *m_placeholder = nullptr;
    QList<CompactItem> m_line;
    QList<CompactItem> m_badges;
    bool m_compactBuilt = false;
    int m_placedWidth = -1;
    QRect m_buttonRect;
    int m_builds = 0;
    bool m_selfHidden = false;
};
