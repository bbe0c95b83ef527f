#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "screen_models/dashboard/dashboard_figures.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

class AppTimer;

// The home dashboard's state: the branch and order view that scope the whole page, the
// summary its tiles show, the 20 s reload and the process-wide cache of the last summary per
// branch and order view (never cleared, not even at sign-out: it only fills the tiles before
// an answer and after a failure). Failures are silent; each is reported on loadFailed so the
// page can open the service-unavailable notice.
class APP_EXPORT DashboardModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds refreshInterval{20};
    // How long a cached summary counts as fresh; nothing skips a fetch because of it.
    static constexpr std::chrono::seconds cacheFreshFor{120};

    explicit DashboardModel(QObject *parent = nullptr);
    ~DashboardModel() override;

    // Reads the selected branch, shows its cached figures, follows the branch service and
    // starts the reload timer; the first load runs right after this call returns.
    void start();
    // The page closed: the timer stops and answers still out are dropped.
    void dispose();
    // Another page lies over the dashboard (or it is on top again). The 20 s reload waits while
    // the page is covered; one that fell due meanwhile runs as soon as it is on top again.
    void setCovered(bool covered);
    bool isCovered() const { return m_covered; }

    void selectOrderView(const QString &code);

    QString branchId() const { return m_branchId; }
    std::optional<Branch> selectedBranch() const { return m_selectedBranch; }
    QString orderView() const { return m_orderView; }
    const bj::object &summary() const { return m_summary; }
    bool isLoading() const { return m_loading; }
    // The tiles show placeholders: loading with nothing to show.
    bool tilesLoading() const { return m_loading && m_summary.empty(); }
    QList<DashboardSummary::Tile> tiles() const { return DashboardSummary::tiles(m_summary); }
    bool isSummaryCacheFresh(const QString &key) const;

    static void clearCacheForTesting();

Q_SIGNALS:
    void changed();
    // The branch or order view the cards are given changed.
    void scopeChanged();
    void loadFailed(std::exception_ptr error);

private:
    void followBranches(const QList<Branch> &branches);
    void showCachedOrLoading(const QString &key, bool clearWhenMissing);
    void loadAfterFrame();
    QCoro::Task<void> loadSummary(bool showLoading);
    bool isCurrent(quint64 seq, const QString &branchId, const QString &orderView) const;

    QString m_branchId;
    std::optional<Branch> m_selectedBranch;
    QString m_orderView = QStringLiteral("ALL");
    bj::object m_summary;
    bool m_loading = true;
    bool m_disposed = false;
    quint64 m_summaryRequestSeq = 0;
    QList<Branch> m_branches;
    QPointer<AppTimer> m_refreshTimer;
    bool m_covered = false;
    // When the reload timer last started or fired (Clock::monotonicMs).
    qint64 m_reloadCycleStartMs = 0;
};

// The common road of the three dashboard cards: inputs from the dashboard, a range, a
// loading flag, a loaded-once flag and a generation that makes overtaken answers harmless.
// Each card keeps its own process-wide cache of answers, never cleared.
class APP_EXPORT DashboardCardState : public QObject
{
    Q_OBJECT
public:
    explicit DashboardCardState(QObject *parent = nullptr);

    // The card opened with these inputs: cached value first, then a load.
    void start(std::optional<QString> branchId, const QString &orderView);
    // New inputs from the dashboard; unchanged inputs do nothing.
    void setInputs(std::optional<QString> branchId, const QString &orderView);
    void selectRange(RevenueRange range);

    RevenueRange range() const { return m_range; }
    bool isLoading() const { return m_loading; }
    bool hasLoaded() const { return m_hasLoaded; }
    QString orderView() const { return m_orderView; }
    // The given branch, else the selected one, trimmed; empty when neither is known.
    QString effectiveBranch() const;

Q_SIGNALS:
    void changed();
    void loadFailed(std::exception_ptr error);

protected:
    virtual QString cacheKeyFor(const QString &branch, RevenueRange range) const = 0;
    virtual bool hasCached(const QString &key) const = 0;
    virtual void showCached(const QString &key) = 0;
    virtual void clearValue() = 0;
    virtual void rangeChanging() { }
    virtual void inputsChanging() { }
    virtual QCoro::Task<QList<bj::object>> fetch(QString token, QString branch, QString orderView,
                                                 QString period)
        = 0;
    virtual void storeAndShow(const QString &key, const QList<bj::object> &rows) = 0;

private:
    QCoro::Task<void> load(bool showPlaceholder);

    std::optional<QString> m_branchId;
    QString m_orderView;
    RevenueRange m_range = RevenueRange::today;
    bool m_loading = true;
    bool m_hasLoaded = false;
    quint64 m_generation = 0;
};

class APP_EXPORT RevenueCardState : public DashboardCardState
{
    Q_OBJECT
public:
    using DashboardCardState::DashboardCardState;
    const std::optional<RevenueResult> &result() const { return m_result; }
    static void clearCacheForTesting();

protected:
    QString cacheKeyFor(const QString &branch, RevenueRange range) const override;
    bool hasCached(const QString &key) const override;
    void showCached(const QString &key) override;
    void clearValue() override { m_result.reset(); }
    QCoro::Task<QList<bj::object>> fetch(QString token, QString branch, QString orderView, QString period) override;
    void storeAndShow(const QString &key, const QList<bj::object> &rows) override;

private:
    std::optional<RevenueResult> m_result;
};

class APP_EXPORT SalesByCategoryState : public DashboardCardState
{
    Q_OBJECT
public:
    using DashboardCardState::DashboardCardState;
    const std::optional<SalesByCategoryResult> &result() const { return m_result; }
    int selectedSlice() const { return m_selectedSlice; }
    // −1 for none; an index past the rows counts as none.
    void setSelectedSlice(int index);
    static void clearCacheForTesting();

protected:
    QString cacheKeyFor(const QString &branch, RevenueRange range) const override;
    bool hasCached(const QString &key) const override;
    void showCached(const QString &key) override;
    void clearValue() override { m_result.reset(); }
    void rangeChanging() override { m_selectedSlice = -1; }
    void inputsChanging() override { m_selectedSlice = -1; }
    QCoro::Task<QList<bj::object>> fetch(QString token, QString branch, QString orderView, QString period) override;
    void storeAndShow(const QString &key, const QList<bj::object> &rows) override;

private:
    std::optional<SalesByCategoryResult> m_result;
    int m_selectedSlice = -1;
};

class APP_EXPORT TopSellersState : public DashboardCardState
{
    Q_OBJECT
public:
    using DashboardCardState::DashboardCardState;
    const std::optional<QList<TopSellerRow>> &rows() const { return m_rows; }
    static void clearCacheForTesting();

protected:
    QString cacheKeyFor(const QString &branch, RevenueRange range) const override;
    bool hasCached(const QString &key) const override;
    void showCached(const QString &key) override;
    void clearValue() override { m_rows.reset(); }
    QCoro::Task<QList<bj::object>> fetch(QString token, QString branch, QString orderView, QString period) override;
    void storeAndShow(const QString &key, const QList<bj::object> &rows) override;

private:
    std::optional<QList<TopSellerRow>> m_rows;
};
