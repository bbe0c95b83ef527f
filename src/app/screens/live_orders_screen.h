#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "screens/live_orders/live_orders_grid.h"
#include "services/order_service.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QHash>
#include <QPointer>

#include <exception>
#include <memory>

class CenteredTabStrip;
class LiveOrderActions;
class LiveOrderBoardNeighbours;
class LiveOrdersBoardModel;
class LiveOrdersWidgetUi;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// What the stage content shows, decided from the board state alone.
struct APP_EXPORT LiveOrdersContentState {
    bool waiting = false;
    // The message box's text; empty for none.
    QString message;
    bool showRows = false;
    bool loadingMore = false;
    bool retryLoadMore = false;

    bool operator==(const LiveOrdersContentState &) const = default;
};

// The live orders board at "/live-orders": the orders of the selected branch by stage, with
// the stage tabs and their counts, the Today/Week/All window of the delivered and cancelled
// stages, and the order cards in a grid. The board's data lives in LiveOrdersBoardModel; this
// page draws it and passes the user's choices back.
class APP_EXPORT LiveOrdersScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    static constexpr double tabletContentWidth = 1060;
    static constexpr double desktopContentWidth = 1280;
    static inline const QString stageTabsStorageKey = QStringLiteral("live_orders_stage_tabs");

    // `neighbours` (not owned) answers the rider, payment review, marketplace acceptance and
    // customer strip questions of the cards; null: the board's own, which also runs the
    // incoming-order prompt.
    explicit LiveOrdersScreen(QWidget *parent = nullptr, LiveOrderBoardNeighbours *neighbours = nullptr);
    ~LiveOrdersScreen() override;

    LiveOrdersBoardModel *board() const { return m_board; }
    LiveOrderActions *actions() const { return m_actions; }
    LiveOrdersGrid *grid() const { return m_grid; }
    LiveOrdersContentState contentState() const { return m_contentState; }
    QString subtitle() const { return m_subtitle; }
    // How many cards the last redraw of the stage built or rebuilt.
    int lastCardBuilds() const { return m_lastCardBuilds; }

    static LiveOrdersContentState contentStateFor(AdminOrderBucket bucket, bool waiting, std::exception_ptr error,
                                                  bool hasRows, bool loadingMore, bool canRetryLoadMore);
    // The count a stage chip shows.
    static int chipCount(AdminOrderBucket bucket, AdminOrderBucket selected, std::optional<int> stored,
                         int selectedCount);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildBody();
    QWidget *buildTitle();
    void followBranch(const QList<Branch> &branches, bool delivered);
    void startBoardWork();
    void refreshTitle();
    void refreshStageTabs();
    void refreshFilters();
    void refreshContent();
    void refreshCards();
    void refreshForm();
    void selectStage(AdminOrderBucket bucket);
    void restoreStageTabsOffset();
    void keepSelectedStageInView();
    void scheduleRiderRefresh();
    void fadeInStageContent();
    void runStageFade();
    void endStageFade();
    static void fadeIn(QWidget *widget, int durationMs);
    void onCardCommand(LiveOrderCardCommand command, const LiveOrderCardData &data);
    LiveOrderCardContext contextFor(const bj::object &source) const;
    void showMessage(const QString &text, bool sensitive, int type);

    LiveOrdersBoardModel *m_board;
    std::unique_ptr<LiveOrdersWidgetUi> m_ui;
    LiveOrderActions *m_actions;
    QPointer<LiveOrderBoardNeighbours> m_neighbours;
    LiveOrderBoardNeighbours *m_ownNeighbours = nullptr;

    QLabel *m_subtitleLabel = nullptr;
    QString m_subtitle;
    bool m_branchesDelivered = false;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_stagePanel = nullptr;
    CenteredTabStrip *m_strip = nullptr;
    QList<AdminOrderBucket> m_chipBuckets;
    double m_rememberedStripOffset = 0;
    // The stage whose tab was last scrolled into view.
    std::optional<AdminOrderBucket> m_stageInView;
    QWidget *m_filters = nullptr;
    QList<QPushButton *> m_filterPills;
    // The stage the filter row was last shown for; none while hidden.
    std::optional<AdminOrderBucket> m_filtersShownFor;
    QWidget *m_stageContent = nullptr;
    // The picture of the stage content while it fades in.
    QPointer<QWidget> m_stageFade;
    QString m_contentKey;
    QWidget *m_skeleton = nullptr;
    QLabel *m_messageBox = nullptr;
    LiveOrdersGrid *m_grid = nullptr;
    QWidget *m_loadingMore = nullptr;
    QPushButton *m_retryMore = nullptr;
    LiveOrdersContentState m_contentState;
    std::exception_ptr m_reportedError;
    int m_lastCardBuilds = 0;
    std::optional<bool> m_builtPhone;
};
