#pragma once

#include "app_export.h"
#include "models/promo_admin.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The rules of the banners list, as pure functions.
namespace promotions {

// The banners of an answer in display order: sorted by display order (ties by id) when the
// orders above 0 hold at least two different values, else in the answer's order.
APP_EXPORT QList<PromoAdmin> ordered(const QList<bj::object> &maps);
// Where a drag from `oldIndex` to Qt's drop row `newIndex` puts the banner, counted before it
// is taken out; none when nothing moves or the start is outside the list.
APP_EXPORT std::optional<int> dragTarget(int oldIndex, int newIndex, int length);
// The desired list with each banner replaced by the answer of its id, then the answers whose
// ids it lacks, each id once.
APP_EXPORT QList<PromoAdmin> mergeByDesiredOrder(const QList<PromoAdmin> &desired, const QList<bj::object> &answers);
// "Item", "Category", "Brand menu", else "External URL".
APP_EXPORT QString actionLabel(const QString &actionType);
// "1 promotion", "0 promotions".
APP_EXPORT QString countLabel(qsizetype count);

// The access token, or AdminApiException "Session expired. Please login again.".
APP_EXPORT QCoro::Task<QString> accessToken();
// The selected branch for the API, trimmed; empty is allowed only for a tenant owner when
// `tenantScope` is set. Otherwise AdminApiException "Select a branch first.".
APP_EXPORT QCoro::Task<QString> requireBranchId(bool tenantScope);
APP_EXPORT bool isTenantOwner();

} // namespace promotions

// What the banners page asks of the screen around it.
class APP_EXPORT PromotionsUi
{
public:
    virtual ~PromotionsUi() = default;
    // `sensitive`: a failure's text, cleaned before it is shown.
    virtual void showMessage(const QString &text, bool sensitive) = 0;
};

// The banners page's state: the list of the selected branch (or the tenant's, for an owner
// without a branch), its loading and order-saving flags, and the order save after a drag.
class APP_EXPORT PromotionsModel : public QObject
{
    Q_OBJECT
public:
    explicit PromotionsModel(PromotionsUi *ui, QObject *parent = nullptr);
    ~PromotionsModel() override;
    void dispose();

    const QList<PromoAdmin> &banners() const { return m_banners; }
    bool isLoading() const { return m_loading; }
    bool isSavingOrder() const { return m_savingOrder; }
    bool orderChanged() const { return m_orderChanged; }
    qsizetype activeCount() const;
    // "Create your first promotion", "Saving order..." or "Drag handles to reorder".
    QString hint() const;
    // Branch banners always; tenant-wide ones only for the tenant owner.
    static bool canEdit(const PromoAdmin &banner);

    QCoro::Task<void> load();
    // A finished drag: moves the banner and saves the order.
    void drag(int oldIndex, int newIndex);
    QCoro::Task<void> persistOrder();
    // The editor closed: true saved, false deleted, none left without a change.
    QCoro::Task<void> editorClosed(std::optional<bool> result, std::optional<PromoAdmin> banner);

Q_SIGNALS:
    void changed();

private:
    bool alive() const { return !m_disposed; }

    PromotionsUi *m_ui;
    QList<PromoAdmin> m_banners;
    bool m_loading = true;
    bool m_savingOrder = false;
    bool m_orderChanged = false;
    bool m_disposed = false;
};
