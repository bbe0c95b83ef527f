/*
 * Keeps the state behind the campaign list, the recipient list and one campaign's detail. Each
 * server call follows the same path: set a busy flag, announce it, await the service, check
 * through a QPointer that the model still exists, then store the result and announce again.
 * Exceptions from the service are caught and held until after that check, then become text through
 * campaignErrorText. In the detail model, load and switch share adoptAnswer, which stores the
 * campaign and passes its rows to the recipient model, where search and the redeemed-only switch
 * are applied.
 */
#include "screen_models/top_customer_campaigns/top_customer_campaigns_model.h"

#include "api/admin_api_core.h"

#include <QPointer>

#include <algorithm>

// An exception_ptr cannot be inspected directly, so it is rethrown and sorted by the catch
// clauses, the most specific first because the first match wins.
QString campaignErrorText(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined, so no error gives an empty text.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        QString text = e.toString();
        // Only the second half of each pair is added, each on a new line; the first half is not
        // shown.
        for (const auto &field : e.fieldErrors())
            text += u'\n' + field.second;
        return text;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Request failed.");
    }
}

// ---- List ----------------------------------------------------------------------------------

TopCustomerCampaignsModel::TopCustomerCampaignsModel(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<void> TopCustomerCampaignsModel::load(bool resetPage)
{
    if (m_loading)
        co_return;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    // The model can be destroyed while the coroutine is suspended; the QPointer then turns null
    // and no member may be touched.
    QPointer<TopCustomerCampaignsModel> self(this);
    std::exception_ptr failure;
    QList<bj::object> rows;
    try {
        QCoro::Task<QList<bj::object>> fetch = m_service.listAll();
        rows = co_await std::move(fetch);
    } catch (...) {
        // The exception is only kept here, because writing m_error has to wait for the check that
        // the model is still there.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = campaignErrorText(failure);
    } else {
        m_rows = std::move(rows);
        m_loadedOnce = true;
        // pages() counts the filtered rows, so it must run after m_rows has been replaced.
        const int count = pages();
        // On page index 4, a reload that leaves 45 matching rows gives 3 pages and moves to index
        // 2. The check for at least one page also keeps std::clamp from getting an upper bound of
        // -1, which is undefined.
        m_page = !resetPage && count >= 1 ? std::clamp(m_page, 0, count - 1) : 0;
    }
    m_loading = false;
    Q_EMIT changed();
}

void TopCustomerCampaignsModel::setFilter(std::optional<bool> filter)
{
    if (m_loading || filter == m_filter)
        return;
    m_filter = filter;
    m_page = 0;
    Q_EMIT changed();
}

void TopCustomerCampaignsModel::nextPage()
{
    // With no rows pages() is 0, so the page stays at 0.
    if (m_loading || m_page + 1 >= pages())
        return;
    ++m_page;
    Q_EMIT changed();
}

void TopCustomerCampaignsModel::previousPage()
{
    if (m_loading || m_page == 0)
        return;
    --m_page;
    Q_EMIT changed();
}

// An unset filter passes every row; true or false keeps the campaigns whose active state equals
// it.
QList<bj::object> TopCustomerCampaignsModel::filtered() const
{
    if (!m_filter)
        return m_rows;
    QList<bj::object> out;
    for (const bj::object &row : m_rows) {
        if (TopCustomerCampaign(row, {}).isActive() == *m_filter)
            out.append(row);
    }
    return out;
}

int TopCustomerCampaignsModel::pages() const
{
    const qsizetype count = filtered().size();
    // Rounds up: 41 rows give (41 + 19) / 20 = 3 pages, and 0 rows give 0.
    return int((count + pageSize - 1) / pageSize);
}

QList<bj::object> TopCustomerCampaignsModel::visible() const
{
    // Page index 2 starts at row 40; mid() shortens the last page and returns an empty list past
    // the end.
    return filtered().mid(qsizetype(m_page) * pageSize, pageSize);
}

// ---- Recipients ----------------------------------------------------------------------------

CampaignRecipientListModel::CampaignRecipientListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

bool CampaignRecipientListModel::isRedeemed(const bj::object &row)
{
    return campaignInt(row.if_contains("redemptionCount")) >= 1;
}

QString CampaignRecipientListModel::searchText(const bj::object &row)
{
    QStringList parts;
    // A missing or null field still adds an empty part. Name "Ana", phone "0917", no email and
    // code "VIP1" give "ana 0917  vip1" with two spaces, and a search may span neighbouring
    // fields, such as "ana 0917".
    for (const char *key : {"fullName", "phone", "email", "promoCode"}) {
        const bj::value *v = row.if_contains(key);
        parts.append(v && !v->is_null() ? jsonread::text(v) : QString());
    }
    return parts.join(u' ').toLower();
}

// The search texts and redeemed flags are looked up by position in m_rows, so all three lists must
// keep the same length and order. refilter() comes last because m_shown still holds positions in
// the previous rows; the current search and switch stay in force.
void CampaignRecipientListModel::setRows(const QList<bj::object> &rows)
{
    m_rows = rows;
    m_searchTexts.clear();
    m_redeemed.clear();
    m_searchTexts.reserve(rows.size());
    m_redeemed.reserve(rows.size());
    for (const bj::object &row : rows) {
        m_searchTexts.append(searchText(row));
        m_redeemed.append(isRedeemed(row));
    }
    refilter();
}

void CampaignRecipientListModel::setFilter(const QString &search, bool redeemedOnly)
{
    const QString lowered = search.toLower();
    // Compared after lowering, so going from "ana" to "ANA" does not reset the model, which would
    // cost attached views their selection.
    if (lowered == m_search && redeemedOnly == m_redeemedOnly)
        return;
    m_search = lowered;
    m_redeemedOnly = redeemedOnly;
    refilter();
}

// m_shown holds positions in m_rows rather than copies, in ascending order, which preserves the
// server's order. A row must pass both conditions.
void CampaignRecipientListModel::refilter()
{
    QList<int> shown;
    shown.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_redeemedOnly && !m_redeemed.at(i))
            continue;
        if (!m_search.isEmpty() && !m_searchTexts.at(i).contains(m_search))
            continue;
        shown.append(i);
    }
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

int CampaignRecipientListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

const bj::object &CampaignRecipientListModel::rowAt(int row) const
{
    // Static because the function returns a reference, which must outlive the call.
    static const bj::object empty;
    if (row < 0 || row >= m_shown.size())
        return empty;
    return m_rows.at(m_shown.at(row));
}

QVariant CampaignRecipientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const bj::object &row = rowAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const QString name = jsonread::text(row.if_contains("fullName")).trimmed();
        const QString code = jsonread::text(row.if_contains("promoCode"));
        // Rank 3, name "Ana" and code "VIP1" read "#3 Ana, code VIP1"; a blank name becomes
        // "Customer".
        QString text = QStringLiteral("#") + QString::number(campaignInt(row.if_contains("rank"))) + u' '
            + (name.isEmpty() ? QStringLiteral("Customer") : name);
        if (!code.isEmpty())
            text += QStringLiteral(", code ") + code;
        return text;
    }
    // Gives the position in the filtered list, which is what rowAt() expects.
    if (role == RowRole)
        return index.row();
    return {};
}

// ---- Detail --------------------------------------------------------------------------------

TopCustomerCampaignDetailModel::TopCustomerCampaignDetailModel(QString campaignId, QObject *parent)
    : QObject(parent), m_campaignId(std::move(campaignId)), m_recipients(new CampaignRecipientListModel(this))
{
}

QCoro::Task<void> TopCustomerCampaignDetailModel::load()
{
    // A switch in progress also blocks loading, since both answers would replace m_campaign.
    if (m_loading || m_toggling)
        co_return;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<TopCustomerCampaignDetailModel> self(this);
    const auto fetch = [this] { return m_service.get(m_campaignId); };
    QCoro::Task<std::optional<QString>> fetching = adoptAnswer(fetch);
    const std::optional<QString> failure = co_await std::move(fetching);
    if (!self)
        co_return;
    if (failure)
        m_error = *failure;
    m_loading = false;
    Q_EMIT changed();
}

// No value means either success or a destroyed model, so callers must check their own QPointer
// before reading it as success. The campaign and recipients are replaced only on success.
QCoro::Task<std::optional<QString>> TopCustomerCampaignDetailModel::adoptAnswer(
    std::function<QCoro::Task<TopCustomerCampaign>()> request)
{
    QPointer<TopCustomerCampaignDetailModel> self(this);
    std::exception_ptr failure;
    std::optional<TopCustomerCampaign> answered;
    try {
        QCoro::Task<TopCustomerCampaign> asking = request();
        answered = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (failure)
        co_return campaignErrorText(failure);
    m_campaign = std::move(answered);
    m_recipients->setRows(m_campaign->recipients());
    co_return std::nullopt;
}

QCoro::Task<void> TopCustomerCampaignDetailModel::toggle()
{
    if (m_loading || m_toggling || !m_campaign)
        co_return;
    // The wanted state and the id are fixed before the wait; the state shown afterwards is
    // whatever the server answers, not this value.
    const bool next = !m_campaign->isActive();
    const QString id = m_campaign->id();
    m_toggling = true;
    Q_EMIT changed();
    QPointer<TopCustomerCampaignDetailModel> self(this);
    const auto send = [this, id, next] { return m_service.setActive(id, next); };
    QCoro::Task<std::optional<QString>> sending = adoptAnswer(send);
    const std::optional<QString> failure = co_await std::move(sending);
    if (!self)
        co_return;
    // Sent as a signal instead of being stored in m_error, which belongs to loading. A directly
    // connected slot runs while isToggling() is still true.
    if (failure)
        Q_EMIT failed(*failure);
    m_toggling = false;
    Q_EMIT changed();
}

void TopCustomerCampaignDetailModel::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    // setFilter() replaces both conditions at once, so the unchanged one is passed along too.
    m_recipients->setFilter(m_search, m_redeemedOnly);
    Q_EMIT changed();
}

void TopCustomerCampaignDetailModel::setRedeemedOnly(bool on)
{
    if (on == m_redeemedOnly)
        return;
    m_redeemedOnly = on;
    m_recipients->setFilter(m_search, m_redeemedOnly);
    Q_EMIT changed();
}
