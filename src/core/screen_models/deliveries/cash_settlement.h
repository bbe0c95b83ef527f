#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

// A pending balance or a typed amount that cannot be used; its message is shown as written.
class APP_EXPORT CashSettlementFormatError : public std::exception
{
public:
    explicit CashSettlementFormatError(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// One pending order of a rider's cash balance.
class APP_EXPORT CashSettlementOrder
{
public:
    // The pending orders of one balance row, in their order; throws CashSettlementFormatError
    // when "orders" is missing, an entry is no object, or an entry has no id, a repeated id or
    // no positive whole COD amount ("codAmountMinor" as an integer literal or integer text), or
    // the amounts add up beyond 64 bits.
    static QList<CashSettlementOrder> fromRow(const bj::object &row);

    const QString &orderId() const { return m_orderId; }
    const QString &orderNumber() const { return m_orderNumber; }
    qint64 codAmountMinor() const { return m_codAmountMinor; }

private:
    CashSettlementOrder(QString orderId, QString orderNumber, qint64 codAmountMinor);

    QString m_orderId;
    QString m_orderNumber;
    qint64 m_codAmountMinor;
};

// What a settlement sends: the ticked orders in list order, the amount and the trimmed note.
struct APP_EXPORT CashSettlementRequest {
    QStringList orderIds;
    qint64 amountMinor = 0;
    QString note;

    // Minor units of a typed amount: digits with an optional point and one or two decimals,
    // trimmed; none for anything else or a whole part of 90071992547410 or more.
    static std::optional<qint64> parseMinor(const QString &text);
};

namespace delivery::cash {

// The text a settlement dialog shows for a failure: "[status] message" for an API error with a
// status, else the message as written.
APP_EXPORT QString failureText(std::exception_ptr error);
// Reads the one pending balance of the rider at the branch for `period` and gives its orders;
// an empty list when there is none; CashSettlementFormatError for more than one balance or an
// unfinished page.
APP_EXPORT QCoro::Task<QList<CashSettlementOrder>> loadPendingOrders(QString branchId, QString period,
                                                                     QString riderId);

} // namespace delivery::cash

// The settlement dialog's state: the rider's pending orders, which are ticked, the typed amount
// and note, and the load and send. The amount field follows the ticked balance until a
// settlement has been tried; from then on a fresh read leaves it empty, so the amount is typed
// again after checking the balances.
class APP_EXPORT CashSettlementModel : public QObject
{
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<QList<CashSettlementOrder>>()>;
    using Submit = std::function<QCoro::Task<void>(CashSettlementRequest)>;

    static const QString refreshAdvice;

    CashSettlementModel(Loader loader, Submit submit, QObject *parent = nullptr);

    const QList<CashSettlementOrder> &orders() const { return m_orders; }
    bool isSelected(const QString &orderId) const { return m_selected.contains(orderId); }
    qsizetype selectedCount() const { return m_selected.size(); }
    qint64 balance() const;
    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }
    bool isBlocked() const { return m_blocked; }
    bool wasAttempted() const { return m_attempted; }
    const std::optional<QString> &errorText() const { return m_error; }
    const QString &amountText() const { return m_amountText; }
    const QString &noteText() const { return m_noteText; }
    // Whether the fields and boxes take input.
    bool isEditable() const { return !m_loading && !m_submitting && !m_blocked; }
    bool canConfirm() const { return isEditable() && !m_orders.isEmpty(); }

    // Reads the orders (at set-up and by "Refresh balances").
    QCoro::Task<void> load();
    void setSelected(const QString &orderId, bool selected);
    // What the user typed; the model does not announce these back.
    void setAmountText(const QString &text);
    void setNoteText(const QString &text);
    // True when the settlement was recorded.
    QCoro::Task<bool> submit();
    // Nothing is applied or announced afterwards.
    void close();

Q_SIGNALS:
    void changed();
    // The amount field must show this text (the model replaced it).
    void amountReplaced(const QString &text);

private:
    void fillBalance();
    void announce();

    Loader m_loader;
    Submit m_submit;
    QList<CashSettlementOrder> m_orders;
    QSet<QString> m_selected;
    QString m_amountText;
    QString m_noteText;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_submitting = false;
    bool m_blocked = false;
    bool m_attempted = false;
    bool m_open = true;
};
