#pragma once

#include "app_export.h"
#include "utils/json/json.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QPointer>

class DispatchModel;
class QScrollArea;
class QVBoxLayout;
class AppOutlinedButton;

// The hand-over desk of one branch ("/dispatch"): its ready orders, each to be dispatched, and
// its dispatched orders, each to be marked delivered. Orders come from the order stream of
// the chosen (branch, bucket); the state lives in DispatchModel.
class APP_EXPORT DispatchScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    static constexpr double tabletContentWidth = 900;
    static constexpr double desktopContentWidth = 1040;

    // Without a model the screen makes its own and starts it.
    explicit DispatchScreen(QWidget *parent = nullptr);
    DispatchScreen(DispatchModel *model, QWidget *parent);
    ~DispatchScreen() override;

    DispatchModel *model() const { return m_model; }
    QWidget *list() const { return m_list; }

private:
    static QCoro::Task<void> runAction(QPointer<DispatchScreen> self, QPointer<DispatchModel> model, QString orderId,
                                       QString action, QString label);
    void build();
    void refresh();
    QWidget *orderCard(const bj::object &order);

    DispatchModel *m_model;
    QVBoxLayout *m_column = nullptr;
    AppOutlinedButton *m_readyButton = nullptr;
    AppOutlinedButton *m_dispatchedButton = nullptr;
    QWidget *m_list = nullptr;
};
