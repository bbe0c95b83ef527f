#pragma once

#include "app_export.h"
#include "models/inventory.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class InventoryScreenModel;
class QBoxLayout;
class QVBoxLayout;

// The stock ledger's rows. A list that extends the one shown (a further page) is appended;
// anything else replaces it.
class APP_EXPORT InventoryLedgerListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { titleRole = Qt::UserRole + 1,
                subtitleRole,
                amountRole,
                incomingRole };

    using QAbstractListModel::QAbstractListModel;
    void setEntries(const QList<InventoryLedgerEntry> &entries);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The texts of a row (also what assistive technology reads).
    static QString subtitleOf(const InventoryLedgerEntry &entry);
    static QString amountOf(const InventoryLedgerEntry &entry);

private:
    QList<InventoryLedgerEntry> m_entries;
};

// Paints a ledger row: the +/− badge, name, two-line subtitle and the signed amount.
class APP_EXPORT InventoryLedgerDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 66;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A list that is as tall as all its rows, so the page scrolls it with everything else; only
// the rows inside the window are painted.
class APP_EXPORT InventoryFullHeightList : public QListView
{
    Q_OBJECT
public:
    explicit InventoryFullHeightList(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void fitRows();
};

// The activity tab: open low-stock alerts and the usage report (side by side from 820 px),
// then the stock ledger with "Load more".
class APP_EXPORT InventoryActivityTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sideBySideFrom = 820;

    explicit InventoryActivityTab(InventoryScreenModel *model, QWidget *parent = nullptr);
    void refresh();
    InventoryLedgerListModel *ledgerModel() const { return m_ledgerModel; }
    InventoryFullHeightList *ledgerView() const { return m_ledgerView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *alertsPanel();
    QWidget *usagePanel();
    void rebuildTop();
    void refreshLedger();

    QPointer<InventoryScreenModel> m_model;
    QBoxLayout *m_top = nullptr;
    QWidget *m_alerts = nullptr;
    QWidget *m_usage = nullptr;
    QVBoxLayout *m_ledgerBody = nullptr;
    QBoxLayout *m_ledgerHeader = nullptr;
    QWidget *m_loadMore = nullptr;
    QWidget *m_ledgerEmpty = nullptr;
    InventoryLedgerListModel *m_ledgerModel = nullptr;
    InventoryFullHeightList *m_ledgerView = nullptr;
    bool m_sideBySide = true;

    // What the top panels show, to rebuild them only when it changed.
    QList<InventoryAlert> m_shownAlerts;
    std::optional<InventoryUsageReport> m_shownUsage;
    int m_shownDays = -1;
    bool m_shownUsageLoading = false;
    bool m_shownFailures[3] = {false, false, false};
    bool m_topBuilt = false;
    bool m_shownLoadingMore = false;
};
