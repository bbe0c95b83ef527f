#pragma once

#include "app_export.h"
#include "screen_models/customer_notifications/customer_notifications_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

class AppIconButton;
class AppOutlinedButton;
class OnboardingNotice;
class QLabel;

// Paints one sent notification as a card: bell, title and time, message, delivery badges,
// audience, push error and the "Resend" button, which is a hit area of the card. Heights are
// kept per record and width, so a new page or a polled record measures only itself.
class APP_EXPORT BroadcastCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int gap = 12;
    static constexpr int padding = 16;
    static constexpr int wideFrom = 480;

    explicit BroadcastCardDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The "Resend" button of a card drawn in `card` (the row's rect less the gap).
    QRect resendRect(const QRect &card, const bj::object &record, const QWidget *context) const;
    int cardHeight(const bj::object &record, int width, const QWidget *context) const;
    void forget(const QString &key);
    void forgetAll();

private:
    struct Measure {
        int width = 0;
        int height = 0;
    };
    mutable QHash<QString, Measure> m_heights;
};

// The sent notifications as painted cards in a list that scrolls itself.
class APP_EXPORT BroadcastListView : public QListView
{
    Q_OBJECT
public:
    BroadcastListView(BroadcastHistoryModel *model, std::function<void(const bj::object &)> onResend,
                      QWidget *parent = nullptr);
    BroadcastCardDelegate *cardDelegate() const { return m_delegate; }
    QRect resendButtonRect(int row) const;
    void doItemsLayout() override;

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &from, const QModelIndex &to, const QList<int> &roles = QList<int>()) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    BroadcastHistoryModel *m_model;
    BroadcastCardDelegate *m_delegate;
    std::function<void(const bj::object &)> m_onResend;
    int m_measuredWidth = -1;

    // A page appended below the cards on screen leaves them where they were: the rows shown
    // when it arrived, with their rectangles, let the layout that follows paint only the new
    // cards that come into view instead of the whole list.
    struct ShownRow {
        int row;
        QRect rect;
    };
    QList<ShownRow> m_shownBeforeAppend;
    int m_appendedFrom = -1;
    bool m_appendOnly = false;
    int m_offsetBeforeAppend = 0;
    int m_widthBeforeAppend = 0;
};

// "Customer notifications": the tenant's sent notifications with their delivery results, 20 at
// a time, the composer for a new one or a resend, and the way to the saved presets.
class APP_EXPORT CustomerNotificationsScreen : public AdaptiveAdminScaffold, public CustomerNotificationsUi
{
    Q_OBJECT
public:
    explicit CustomerNotificationsScreen(QWidget *parent = nullptr);
    ~CustomerNotificationsScreen() override;

    CustomerNotificationsModel *model() const { return m_model; }
    BroadcastListView *list() const { return m_list; }

    // CustomerNotificationsUi
    QCoro::Task<void> openComposer(std::optional<bj::object> pending, std::optional<bj::object> notification) override;
    void showPendingNotice(std::function<void()> review) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void reload();

    CustomerNotificationsModel *m_model;
    AppIconButton *m_refreshButton = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_signedOut = nullptr;
    OnboardingNotice *m_error = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr;
    BroadcastListView *m_list = nullptr;
    AppOutlinedButton *m_loadMore = nullptr;
};
