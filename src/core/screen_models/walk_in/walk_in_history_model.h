#pragma once

#include "app_export.h"
#include "utils/helper/checked_count.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace walkin {

// The walk-in history of one branch and one order type, twenty orders a page, with the cancel
// of an order. A fresh load supersedes every earlier load: the late answer of an older load,
// or of a next page of a list a fresh load replaced, is dropped, so one type's orders never
// show under another type's chip.
class APP_EXPORT WalkInHistoryModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    static constexpr std::chrono::milliseconds errorDuration{3600};
    // An order stays editable from the history this long after it was placed.
    static constexpr std::chrono::hours editWindow{1};

    WalkInHistoryModel(QString branchId, std::optional<QString> initialOrderType, QObject *parent = nullptr);
    ~WalkInHistoryModel() override;

    const QString &branchId() const { return m_branchId; }
    const QList<bj::object> &orders() const { return m_orders; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    const std::optional<QString> &error() const { return m_error; }
    int page() const { return m_page; }
    int totalPages() const { return m_totalPages; }
    bool hasMore() const { return checked::hasPageAfter(m_page, m_totalPages); }
    const QString &orderType() const { return m_orderType; }
    const std::optional<QString> &cancellingOrderId() const { return m_cancellingOrderId; }

    // Page 0 afresh (the orders shown stay until the answer), or the next page.
    QCoro::Task<void> load(bool fresh);
    void setOrderType(const QString &value);
    // Cancels the order with the reason; a blank reason or a cancel under way does nothing.
    QCoro::Task<void> cancel(QString orderId, QString reason);
    // Nothing changes and nothing is reported afterwards.
    void close();

    // ---- readers of an order map ----
    static QString normalizeOrderType(const bj::value *value);
    static QString orderTypeLabel(const QString &normalized);
    static QString statusLabel(const QString &upperStatus);
    static QColor statusTone(const QString &upperStatus);
    static QStringList itemNames(const bj::object &order);
    static double asNum(const bj::value *value);
    static std::optional<QDateTime> placedAt(const bj::object &order);
    // A staff walk-in order placed at most an hour before `now` (and not in the future) that can
    // still change: not delivered, cancelled or rejected (the statuses canCancel refuses).
    static bool canEdit(const bj::object &order, std::chrono::system_clock::time_point now);
    static bool canCancel(const bj::object &order);
    static QString orderId(const bj::object &order);

Q_SIGNALS:
    void changed();
    void errorMessage(const QString &text, std::chrono::milliseconds duration);
    void infoMessage(const QString &text);

private:
    void showHistoryError(const QString &text, const QString &prefix = {});

    QString m_branchId;
    QList<bj::object> m_orders;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::optional<QString> m_error;
    int m_page = 0;
    int m_totalPages = 1;
    QString m_orderType;
    std::optional<QString> m_cancellingOrderId;
    // Raised by every fresh load; an answer of an older one is dropped.
    quint64 m_generation = 0;
    bool m_closed = false;
};

} // namespace walkin
