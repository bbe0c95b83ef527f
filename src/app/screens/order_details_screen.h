#pragma once

#include "app_export.h"
#include "screen_models/order_details/order_details_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QScrollArea;

// One branch order in full: summary, order info, delivery address, customer history, items,
// bill, and its receipt; with the whole marketplace order when one is attached.
class APP_EXPORT OrderDetailsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit OrderDetailsScreen(QString orderId, std::optional<QString> marketplaceOrderId = std::nullopt,
                                QWidget *parent = nullptr);
    ~OrderDetailsScreen() override;

    QString orderId() const { return m_model->id(); }
    std::optional<QString> marketplaceOrderId() const { return m_model->givenMarketplaceOrderId(); }
    OrderDetailsModel *model() const { return m_model; }

    // Layout steps of the details list, from the width given to the body.
    static int listMaxWidth(int bodyWidth);

    // The actions; each finishes quietly, telling the user what went wrong.
    QCoro::Task<void> showReceiptPdf();
    QCoro::Task<void> launchPhoneCall(QString phone);
    QCoro::Task<void> launchWhatsApp(QString phone);
    QCoro::Task<void> openGoogleMaps(double latitude, double longitude);
    void showPaymentScreenshotDialog(const QString &reference);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void scheduleRender();
    QWidget *buildBody();
    QWidget *buildDetails(int bodyWidth);
    QString layoutKey() const;

    OrderDetailsModel *m_model = nullptr;
    QScrollArea *m_scroll = nullptr;
    QString m_layoutKey;
    bool m_receiptBusy = false;
};
