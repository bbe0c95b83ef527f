#pragma once

#include "app_export.h"
#include "screens/deliveries/delivery_tab_parts.h"

#include <QHash>

class DeliveryInfoChip;
class QLabel;
class QVBoxLayout;
class StatusPill;

// The assignment actions of a queue card; each takes the row and completes when its whole flow
// has ended. An absent action does nothing (the placeholder cards).
struct APP_EXPORT QueueCardActions {
    using Action = std::function<QCoro::Task<void>(bj::object)>;
    Action assign;
    Action reassign;
    Action unassign;
    Action history;
};

// What the Queue tab is given by the screen's state and what it reports back.
struct APP_EXPORT DeliveryQueueInputs {
    QString view;
    QString period; // the effective period
    bool loading = false;
    std::optional<QString> error;
    QList<bj::object> rows;
    QList<bj::object> riderRows;
    std::optional<QString> selectedRiderId;
    int page = 0;
    int pageCount = 0;
    qint64 total = 0;
    bool compact = false;
    QueueCardActions actions;
    std::function<void()> retry;
    std::function<void(const QString &)> onView;
    std::function<void(const QString &)> onPeriod;
    std::function<void(const std::optional<QString> &)> onRider;
    std::function<void(int)> onPage;
};

// One order of the queue as a card: title, status pill, customer and rider, amount, payment
// and time chips.
class APP_EXPORT QueueOrderCard : public DeliveryCardFrame
{
    Q_OBJECT
public:
    QueueOrderCard(const bj::object &row, const QString &view, bool compact, const QueueCardActions &actions,
                   QWidget *parent = nullptr);
    const bj::object &row() const { return m_row; }
    // The card's buttons in order ("Assign", "History", ...).
    QList<DeliverySmallAction *> actionButtons() const { return m_buttons; }
    DeliverySmallAction *actionButton(const QString &label) const;
    // Whether the card can show `row` in its place: the same view and layout, the same buttons,
    // and none of them busy with the order it shows now.
    bool canShow(const bj::object &row, const QString &view, bool compact) const;
    // Shows `row` (canShow holds) with these actions: a page of cards changes in place, since
    // making twenty cards again takes longer than a frame.
    void showRow(const bj::object &row, const QueueCardActions &actions);

private:
    void fill();

    bj::object m_row;
    QString m_view;
    bool m_compact;
    bool m_marketplace;
    QueueCardActions m_actions;
    QList<DeliverySmallAction *> m_buttons;
    QLabel *m_title = nullptr;
    StatusPill *m_pill = nullptr;
    QLabel *m_customer = nullptr;
    QLabel *m_rider = nullptr;
    DeliveryInfoChip *m_amount = nullptr;
    DeliveryInfoChip *m_payment = nullptr;
    DeliveryInfoChip *m_time = nullptr;
};

class APP_EXPORT DeliveryQueueTab : public QWidget
{
    Q_OBJECT
public:
    static const QStringList views;
    static const QStringList periods;

    explicit DeliveryQueueTab(QWidget *parent = nullptr);
    void setInputs(DeliveryQueueInputs inputs);
    const QList<QueueOrderCard *> &cards() const { return m_cards; }
    QWidget *riderFilter() const { return m_riderFilter; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildHeader();
    void rebuildBody();
    void showCards();
    void layoutCards();

    DeliveryQueueInputs m_inputs;
    QVBoxLayout *m_layout;
    QWidget *m_header = nullptr;
    QWidget *m_riderFilter = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_cardArea = nullptr;
    QWidget *m_pagination = nullptr;
    QList<QueueOrderCard *> m_cards;
    int m_gridColumns = -1;
};
