#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"
#include "screen_models/deliveries/delivery_assignment.h"

#include <QPointer>

class QLineEdit;

// The reason asked for before a reassignment or an unassignment: one "Reason" field, focused
// at once, "Cancel" and "Done". Done gives the trimmed text, empty included.
class APP_EXPORT DeliveryReasonDialog : public AppDialog
{
    Q_OBJECT
public:
    explicit DeliveryReasonDialog(const QString &title, QWidget *parent = nullptr);
    QString reason() const;
    QLineEdit *field() const { return m_field; }

    // The entered reason; none when cancelled, dismissed or not shown.
    static QCoro::Task<std::optional<QString>> ask(QWidget *context, QString title);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_field;
};

// One event of an order's assignment history as a timeline entry: the event's badge with a
// faint connector down to the next entry (none after the last), and a card with the event,
// its time, rider and actor chips, the status change and the reason.
class APP_EXPORT DeliveryAssignmentHistoryCard : public QWidget
{
    Q_OBJECT
public:
    DeliveryAssignmentHistoryCard(const bj::object &event, const QString &riderLabel, bool isLast,
                                  QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb m_color;
    bool m_isLast;
};

// The assignment history of one order as a bottom sheet: at most 920 wide, 82 % of the height
// when narrow (draggable between 58 % and 94 %), else 70 % (48 % to 94 %). Its events load
// when it opens; three placeholder events shimmer meanwhile.
class APP_EXPORT DeliveryHistorySheet : public AppDialog
{
    Q_OBJECT
public:
    static constexpr int narrowBelowWidth = 600;
    static constexpr int maxSheetWidth = 920;

    DeliveryHistorySheet(DeliveryAssignmentPort::HistorySheet sheet, bool narrow, QWidget *parent = nullptr);
    // The count line as shown ("3 events", "—"); empty while it shimmers.
    QString countText() const;
    bool isLoading() const;
    QWidget *content() const;

    static QCoro::Task<void> present(QWidget *context, DeliveryAssignmentPort::HistorySheet sheet);

private:
    QWidget *build(const QList<bj::object> &events, bool loading, bool failed, std::function<void()> retry);

    DeliveryAssignmentPort::HistorySheet m_sheet;
    QWidget *m_data = nullptr;
    QString m_countText;
    bool m_loading = true;
};

// The deliveries screen's pages, dialogs and feedback for its flows.
class APP_EXPORT DeliveryScreenAssignmentPort : public DeliveryAssignmentPort
{
public:
    explicit DeliveryScreenAssignmentPort(QWidget *screen);

    QCoro::Task<std::optional<QString>> pickRider(RowsLoader loader, QString orderLabel) override;
    QCoro::Task<std::optional<QString>> promptReason(QString title) override;
    QCoro::Task<void> openMarketplaceOrder(QString marketplaceOrderId) override;
    QCoro::Task<void> showHistory(HistorySheet sheet) override;
    QCoro::Task<void> openRiderDay(RiderDay day) override;
    QCoro::Task<bool> confirmDeactivation(QString text) override;
    QCoro::Task<std::optional<bj::object>> openRiderForm(std::optional<bj::object> rider,
                                                         std::optional<QString> branchId) override;
    QCoro::Task<bool> settleCash(CashSettlementSheet sheet) override;
    void showToast(const QString &text, AppToastType type) override;
    void showSensitiveSnackBar(const QString &text) override;

private:
    QPointer<QWidget> m_screen;
};
