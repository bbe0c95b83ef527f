#pragma once

#include "app_export.h"
#include "screens/deliveries/delivery_card_tab.h"
#include "screens/deliveries/delivery_tab_parts.h"

// What the Cash tab is given by the screen's state and what it reports back.
struct APP_EXPORT CashTabInputs : DeliveryCardTabInputs {
    QList<bj::object> rows;
    QList<bj::object> riderRows; // for the rider filter
    QString status = QStringLiteral("PENDING");
    QString period = QStringLiteral("TODAY");
    std::optional<QString> riderId;
    std::function<void(const QString &)> onStatus;
    std::function<void(const QString &)> onPeriod;
    std::function<void(const std::optional<QString> &)> onRider;
    std::function<QCoro::Task<void>(bj::object)> settle;
};

// One collection record: a rider's pending balance (when the tab shows "PENDING") with its
// "Settle" action, or a settled receipt with its id and note.
class APP_EXPORT CashCollectionCard : public DeliveryCardFrame
{
    Q_OBJECT
public:
    CashCollectionCard(const bj::object &row, const QString &statusFilter, bool compact,
                       std::function<QCoro::Task<void>(bj::object)> settle, QWidget *parent = nullptr);
    const bj::object &row() const { return m_row; }
    // "Settle", or none in the settled form.
    DeliverySmallAction *settleButton() const { return m_settle; }

private:
    bj::object m_row;
    DeliverySmallAction *m_settle = nullptr;
};

class APP_EXPORT CashTab : public DeliveryCardTab
{
    Q_OBJECT
public:
    static const QStringList statuses;
    static const QStringList periods;

    explicit CashTab(QWidget *parent = nullptr);
    void setInputs(CashTabInputs inputs);
    const CashTabInputs &inputs() const { return m_inputs; }
    const QList<CashCollectionCard *> &cards() const { return m_cards; }
    QWidget *riderFilter() const { return m_riderFilter; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild() override;
    void sizeRiderFilter();

    CashTabInputs m_inputs;
    QWidget *m_riderFilter = nullptr;
    QList<CashCollectionCard *> m_cards;
};
