#pragma once

#include "app_export.h"
#include "services/marketing/top_customer_campaign_service.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// A failure as the campaign pages show it: an API error's text form followed by its field
// errors, one a line; any other error's own text.
APP_EXPORT QString campaignErrorText(std::exception_ptr error);

// The campaign list's state: every campaign of the last good load in server order, filtered by
// active state and paged 20 at a time on the client. One load at a time; a failed load keeps
// the rows it had.
class APP_EXPORT TopCustomerCampaignsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int pageSize = 20;

    explicit TopCustomerCampaignsModel(QObject *parent = nullptr);

    // Dropped while a load runs. Unless `resetPage`, the page stays where it was, clamped to
    // the pages there are now.
    QCoro::Task<void> load(bool resetPage = false);
    // Ignored while loading or unchanged; goes to the first page.
    void setFilter(std::optional<bool> filter);
    void nextPage();
    void previousPage();

    bool isLoading() const { return m_loading; }
    bool hasLoaded() const { return m_loadedOnce; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<bool> filter() const { return m_filter; }
    int page() const { return m_page; }
    const QList<bj::object> &rows() const { return m_rows; }

    QList<bj::object> filtered() const;
    int pages() const;
    QList<bj::object> visible() const;

Q_SIGNALS:
    void changed();

private:
    TopCustomerCampaignService m_service;
    QList<bj::object> m_rows;
    bool m_loading = false;
    bool m_loadedOnce = false;
    std::optional<QString> m_error;
    std::optional<bool> m_filter;
    int m_page = 0;
};

// The recipients of one campaign that pass the search and the redeemed-only switch, in server
// order. The lower-case search text of every row is made once per campaign, so a keystroke
// only compares.
class APP_EXPORT CampaignRecipientListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit CampaignRecipientListModel(QObject *parent = nullptr);

    void setRows(const QList<bj::object> &rows);
    void setFilter(const QString &search, bool redeemedOnly);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The row's object; an empty one outside the list.
    const bj::object &rowAt(int row) const;
    // The listed rows (tests).
    int sourceIndex(int row) const { return m_shown.value(row, -1); }

    static bool isRedeemed(const bj::object &row);
    static QString searchText(const bj::object &row);

private:
    void refilter();

    QList<bj::object> m_rows;
    QList<QString> m_searchTexts;
    QList<bool> m_redeemed;
    QList<int> m_shown;
    QString m_search;
    bool m_redeemedOnly = false;
};

// One campaign with its recipients: load, search, redeemed only, and the on/off switch. Only
// one server call at a time; a failure keeps what is shown.
class APP_EXPORT TopCustomerCampaignDetailModel : public QObject
{
    Q_OBJECT
public:
    TopCustomerCampaignDetailModel(QString campaignId, QObject *parent = nullptr);

    QCoro::Task<void> load();
    QCoro::Task<void> toggle();
    void setSearch(const QString &text);
    void setRedeemedOnly(bool on);

    const QString &campaignId() const { return m_campaignId; }
    const std::optional<TopCustomerCampaign> &campaign() const { return m_campaign; }
    bool isLoading() const { return m_loading; }
    bool isToggling() const { return m_toggling; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &search() const { return m_search; }
    bool redeemedOnly() const { return m_redeemedOnly; }
    CampaignRecipientListModel *recipients() const { return m_recipients; }

Q_SIGNALS:
    void changed();
    // A switch that failed, as campaignErrorText gives it; the page shows it.
    void failed(const QString &text);

private:
    // Load and switch both end on the campaign the server answers; the failure's text otherwise
    // (none either way once the page is gone).
    QCoro::Task<std::optional<QString>> adoptAnswer(std::function<QCoro::Task<TopCustomerCampaign>()> request);

    QString m_campaignId;
    TopCustomerCampaignService m_service;
    std::optional<TopCustomerCampaign> m_campaign;
    bool m_loading = false;
    bool m_toggling = false;
    std::optional<QString> m_error;
    QString m_search;
    bool m_redeemedOnly = false;
    CampaignRecipientListModel *m_recipients;
};
