#pragma once

#include "app_export.h"
#include "screen_models/rider_tracking/rider_activity_rows.h"

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class FlowLayout;
class QAbstractButton;
class QLabel;
class QToolButton;
class RiderPanelFrame;
class RiderTimelineController;

// Paints the activity rows: day headers, and events with their rail, icon, tinted card,
// badges, time and map action; placeholder events as grey blocks. Row heights follow from the
// row's content and the list's width only, so thousands of rows lay out quickly.
class APP_EXPORT RiderActivityDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RiderActivityDelegate(QObject *parent = nullptr);

    // Where the parts of an event row lie inside its rectangle.
    struct Geometry {
        QRect icon;
        QRect card;
        QRect summary;
        QRect time;
        QRect map; // empty without a location
        QRect link;
    };
    Geometry geometry(const QRect &row, const RiderTimelineEntry &entry, bool linked) const;
    int rowHeight(const RiderActivityListModel::Row &row, const RiderTimelineEntry *entry, int width) const;

    // Row heights the view already measured, answered by sizeHint instead of measuring again
    // (the list lays out every row after each page).
    void setHeightCache(const QList<int> *heights) { m_heights = heights; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    // The map action of the event with that id was pressed.
    void mapRequested(const QString &entryId);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    int summaryHeight(const RiderTimelineEntry &entry) const;
    void paintDay(QPainter *painter, const QRect &rect, const QString &label) const;
    void paintEvent(QPainter *painter, const QRect &rect, const RiderActivityListModel::Row &row,
                    const RiderTimelineEntry &entry, bool placeholder, const QString &zone) const;

    QFont m_titleFont;
    QFont m_badgeFont;
    QFont m_detailFont;
    QFont m_dayFont;
    int m_titleLine = 22;
    int m_detailLine = 18;
    const QList<int> *m_heights = nullptr;
};

// The list of activity rows: as tall as its content (the page scrolls, not the list), and
// painting only the rows in the exposed part.
class APP_EXPORT RiderActivityListView : public QListView
{
    Q_OBJECT
public:
    explicit RiderActivityListView(QWidget *parent = nullptr);
    RiderActivityListModel *rows() const { return m_rows; }
    RiderActivityDelegate *painter() const { return m_delegate; }
    // Sum of the row heights at the current width.
    int contentHeight() const { return m_contentHeight; }
    // The map action's rectangle of the event with that id, in view coordinates (tests).
    QRect mapActionRect(const QString &entryId) const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void remeasure();
    void remeasureFrom(int first, int last);

    RiderActivityListModel *m_rows;
    RiderActivityDelegate *m_delegate;
    QList<int> m_heights;
    int m_contentHeight = 0;
    int m_measuredWidth = -1;
};

// The rider screen's card of everything one rider did in the period: controls (refresh,
// event-type filter, sort), the events grouped by day with their times in the branch's
// zone, map links where a location was captured, messages and "Load more activity". It owns
// its filters, its sort and its controller; the host gives it the rider, branch, zone and
// period, and raises `reloadVersion` to force a reload.
class APP_EXPORT RiderActivityTimeline : public QWidget
{
    Q_OBJECT
public:
    explicit RiderActivityTimeline(RiderActivityTimelineInputs inputs, QWidget *parent = nullptr);
    ~RiderActivityTimeline() override;

    // Reloads when anything differs from the current inputs.
    void setInputs(RiderActivityTimelineInputs inputs);
    const RiderActivityTimelineInputs &inputs() const { return m_inputs; }

    // Where pages come from (tests script it); by default the delivery service.
    static void setFetchOverride(RiderActivityFetch fetch);

    // Null until the card is first shown.
    RiderTimelineController *controller() const { return m_controller; }
    RiderActivityListView *list() const { return m_list; }
    const QStringList &selectedTypes() const { return m_selected; }
    const QString &sort() const { return m_sort; }
    bool filtersOpen() const { return m_filtersOpen; }

    void toggleFilters();
    // Adds or removes one type and reloads.
    void toggleType(const QString &type);
    // No type selected, then a reload (also when none was selected).
    void clearFilters();
    // The other order reloads; the current one does nothing.
    void setSort(const QString &sort);
    // The first page again with the current filters, sort and inputs.
    void reload();
    // "Retry": the same page again when more were expected, else from the start.
    void retry();
    void loadMore();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshControls();
    void refreshFilters();
    void refreshFooter();
    void openMap(const QString &entryId);

    RiderActivityTimelineInputs m_inputs;
    RiderTimelineController *m_controller = nullptr;
    QStringList m_selected;
    QString m_sort = QStringLiteral("desc");
    bool m_filtersOpen = false;

    RiderPanelFrame *m_frame = nullptr;
    QWidget *m_controls = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_zone = nullptr;
    QAbstractButton *m_refresh = nullptr;
    QAbstractButton *m_filterToggle = nullptr;
    QToolButton *m_sortButton = nullptr;
    QWidget *m_filterPanel = nullptr;
    QAbstractButton *m_clearFilters = nullptr;
    QList<QAbstractButton *> m_chips;
    RiderActivityListView *m_list = nullptr;
    QWidget *m_footer = nullptr;
    QPointer<QWidget> m_footerContent;
};
