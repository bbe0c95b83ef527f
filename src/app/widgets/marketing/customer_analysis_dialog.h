#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"
#include "screen_models/customer_insights/customer_analysis_model.h"
#include "widgets/kit/kit_next_turn.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class AppIconButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The customer behind an order's phone number: the orders with this business, the platform's
// total, anonymous community reports and system flags, and the business's own private flags,
// which owners and managers add, edit and remove here. A click outside closes it.
class APP_EXPORT CustomerAnalysisDialog : public AppDialog
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 800;
    // Logical widths (divided by the text scale) from which the columns stand side by side and
    // the add button sits beside its heading.
    static constexpr double columnsFromWidth = 600;
    static constexpr double addBesideFromWidth = 560;

    // `port` replaces the real confirmation and editor (tests); none uses them.
    CustomerAnalysisDialog(QString orderId, std::optional<QString> marketplaceOrderId,
                           std::optional<CustomerAnalysisPort> port = std::nullopt, QWidget *parent = nullptr);
    ~CustomerAnalysisDialog() override;

    // Shows the analysis over `context` without waiting for it (the strip's opener).
    static void openFor(QWidget *context, const QString &orderId, const std::optional<QString> &marketplaceOrderId);
    // The removal question: true only for "Remove".
    static QCoro::Task<bool> confirmRemoval(QWidget *context, QString tag);

    // "1 report", "0 reports".
    static QString reportCountText(qint64 count);
    // "2 of 9", with " (22.2%)" when the rate came.
    static QString cancellationText(const CustomerCancellationRisk &risk);

    CustomerAnalysisModel *model() const { return m_model; }
    void done(int result) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void scheduleRender();
    double logicalBodyWidth() const;
    QWidget *buildLoading() const;
    QWidget *buildContent();
    QWidget *buildFlags();

    CustomerAnalysisModel *m_model;
    QLabel *m_subtitle = nullptr;
    AppIconButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_page = nullptr;
    bool m_columns = true;
    bool m_addBeside = true;
    KitNextTurn m_renderNext{this, [this] { render(); }};
};
