#pragma once

#include "app_export.h"
#include "screen_models/feedback/feedback_screen_model.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/kit/kit_next_turn.h"

class CenteredTabStrip;
class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The customer reviews of the branch selected in the header: a star filter, the review cards
// with their publication switches, and a tap on a card opening its order.
class APP_EXPORT FeedbackScreen : public AdaptiveAdminScaffold, public FeedbackUi
{
    Q_OBJECT
public:
    explicit FeedbackScreen(QWidget *parent = nullptr);
    ~FeedbackScreen() override;

    FeedbackScreenModel *model() const { return m_model; }
    // Columns of the review grid as last laid out.
    int columns() const { return m_columns; }

    // FeedbackUi
    void showInfo(const QString &text) override;
    void showFailure(const QString &text) override;
    bool reportLoadFailure(std::exception_ptr failure) override;
    void openOrder(const QString &orderId) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTitle();
    void refreshTitle();
    void refreshFilter();
    void refreshBody();
    int wantedColumns() const;
    void refresh();

    FeedbackScreenModel *m_model;
    QLabel *m_branchLabel = nullptr;
    QWidget *m_filterCard = nullptr;
    CenteredTabStrip *m_strip = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    int m_columns = 0;
    bool m_builtTablet = false;
    KitNextTurn m_bodyRefresh{this, [this] { refreshBody(); }};
};
