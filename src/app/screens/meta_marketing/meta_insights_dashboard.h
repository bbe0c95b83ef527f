#pragma once

#include "app_export.h"
#include "screen_models/meta_marketing/meta_marketing_model.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// The daily table's rows, made when asked: one per day of the list, with that day's reply row.
class APP_EXPORT MetaDailyTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit MetaDailyTableModel(QObject *parent = nullptr);
    void setDays(QList<QDate> days, const QList<bj::object> &rows);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<QDate> m_days;
    QHash<QString, std::pair<double, double>> m_byDate;
};

// The platform's own traction over a range of whole UTC days: header with the date button,
// metric tiles, a note and the actions, order value, daily and campaign sections. It holds no
// data source; the page passes everything in.
class APP_EXPORT MetaInsightsDashboard : public QWidget
{
    Q_OBJECT
public:
    using PickRange = std::function<void()>;

    explicit MetaInsightsDashboard(QWidget *parent = nullptr);
    void setData(std::optional<bj::object> insights, meta_marketing::DayRange range, bool loading, PickRange onPickRange);

    QTableView *dailyTable() const { return m_daily; }
    MetaDailyTableModel *dailyModel() const { return m_dailyModel; }
    int tilesPerRow() const { return m_tilesPerRow; }
    bool sideBySide() const { return m_sideBySide; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    // The daily table's columns at 3 : 2 : 2 of its viewport.
    void fitDailyColumns();
    QWidget *buildHeader();
    QWidget *buildTiles(const bj::object &insights);
    QWidget *buildNote(const bj::object &insights);
    QWidget *buildActions(const bj::object &insights);
    QWidget *buildValues(const bj::object &insights);
    QWidget *buildDaily(const bj::object &insights);
    QWidget *buildCampaigns(const QList<bj::object> &campaigns);

    std::optional<bj::object> m_insights;
    meta_marketing::DayRange m_range;
    bool m_loading = false;
    PickRange m_onPickRange;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QPointer<QTableView> m_daily;
    bool m_fittingColumns = false;
    MetaDailyTableModel *m_dailyModel;
    int m_tilesPerRow = -1;
    bool m_sideBySide = false;
    bool m_headerBeside = false;
};
