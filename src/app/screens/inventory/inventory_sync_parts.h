#pragma once

// The inventory screen's face of the offline queue and its shared confirmation: the banner
// that counts the tenant's waiting stock writes, the review dialog that lists them, and the
// "Cancel"/"Continue" question every inventory flow asks.

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class InventoryScreenModel;
class QBoxLayout;
class QLabel;
class QVBoxLayout;
class AppElevatedButton;
class AppOutlinedButton;

// Shows a dialog with the title, the message and "Cancel" (false) and "Continue" (true); any
// other way of closing it answers false. False at once when there is no navigator to show it.
APP_EXPORT QCoro::Task<bool> inventoryConfirm(QWidget *context, QString title, QString message);

// The confirmation dialog itself (the buttons are "inventory-confirm-cancel" and
// "inventory-confirm-continue").
class APP_EXPORT InventoryConfirmDialog : public AppDialog
{
    Q_OBJECT
public:
    InventoryConfirmDialog(const QString &title, const QString &message, QWidget *parent = nullptr);
};

// The tinted banner above the tab strip; hidden while the tenant has no waiting write and no
// write on its way out. Icon and text share the row with both buttons from 560 px of width;
// narrower, the buttons go below. The buttons show only while writes wait in the queue.
class APP_EXPORT InventorySyncBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideFrom = 560;

    explicit InventorySyncBanner(InventoryScreenModel *model, QWidget *parent = nullptr);
    void refresh();
    QString text() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(bool below);

    QPointer<InventoryScreenModel> m_model;
    QLabel *m_text = nullptr;
    AppOutlinedButton *m_review = nullptr;
    AppElevatedButton *m_sync = nullptr;
    QBoxLayout *m_row = nullptr;
    QBoxLayout *m_column = nullptr;
    QWidget *m_buttons = nullptr;
    bool m_below = false;
};

// "Offline inventory changes": the tenant's waiting writes in queue order, each with a discard
// button (disabled while a replay runs), "Close" and "Retry all".
class APP_EXPORT InventorySyncQueueDialog : public AppDialog
{
    Q_OBJECT
public:
    explicit InventorySyncQueueDialog(InventoryScreenModel *model, QWidget *parent = nullptr);
    // Builds the list from the queue as it is now.
    void rebuild();
    // Opens the dialog over `context`'s navigator; after "Retry all" runs the user's replay.
    static QCoro::Task<void> present(QWidget *context, InventoryScreenModel *model);

private:
    QCoro::Task<void> discard(QString clientMutationId);

    QPointer<InventoryScreenModel> m_model;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_listHost = nullptr;
    AppElevatedButton *m_retry = nullptr;
};
