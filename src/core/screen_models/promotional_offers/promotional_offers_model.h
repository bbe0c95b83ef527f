#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "models/promotional_offer.h"
#include "models/restaurant_brand.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

// What the offers page asks of the screen around it: messages, the remove confirmation and the
// pages it opens. The page implements it; tests record it.
class APP_EXPORT PromotionalOffersUi
{
public:
    virtual ~PromotionalOffersUi() = default;
    // A failure's text, cleaned (error), or a success message.
    virtual void showMessage(const QString &text, bool error) = 0;
    virtual QCoro::Task<bool> confirmRemove(PromotionalOffer offer) = 0;
    // True when the editor saved.
    virtual QCoro::Task<bool> openEditor(std::optional<PromotionalOffer> offer, PromotionalOfferMetadata metadata,
                                         QList<Branch> branches)
        = 0;
    virtual QCoro::Task<void> openCampaigns(std::optional<QString> campaignId) = 0;
};

// The promotional offers page's state: the offers of the selected brand, filtered by the back
// end by active state, their metadata, and the flows that change them. Every change ends with
// a full load; a newer load makes an older one's answer or failure harmless.
class APP_EXPORT PromotionalOffersModel : public QObject
{
    Q_OBJECT
public:
    PromotionalOffersModel(PromotionalOffersUi *ui, QObject *parent = nullptr);
    ~PromotionalOffersModel() override;

    // Follows the branch list and starts the first load.
    void start();
    // The page closed: running work finishes without touching it.
    void dispose();

    QCoro::Task<void> load();
    // Refused while a load runs or when unchanged.
    void setFilter(std::optional<bool> filter);
    QCoro::Task<void> setActive(PromotionalOffer offer, bool active);
    QCoro::Task<void> remove(PromotionalOffer offer);
    QCoro::Task<void> openEditor(std::optional<PromotionalOffer> offer);
    QCoro::Task<void> openCampaigns(std::optional<QString> campaignId);
    // The usage dialog's loader.
    QCoro::Task<bj::object> loadUsage(QString offerId);

    bool isLoading() const { return m_loading; }
    std::optional<bool> filter() const { return m_filter; }
    std::optional<bool> loadedFilter() const { return m_loadedFilter; }
    const std::optional<QString> &errorMessage() const { return m_error; }
    const std::optional<PromotionalOfferMetadata> &metadata() const { return m_metadata; }
    const QList<PromotionalOffer> &offers() const { return m_offers; }
    const QList<Branch> &branches() const { return m_branches; }
    bool isChanging(const QString &offerId) const { return m_changing.contains(offerId); }
    // A load of another filter than the one on screen runs.
    bool isLoadingFilter() const { return m_loading && m_filter != m_loadedFilter; }
    int activeCount() const;
    int liveCount() const;

    // Rules of the list, the cards and the filter, without state.
    static bool concernsScope(const PromotionalOffer &offer, const std::optional<QString> &brandId,
                              const QStringList &scopeBranchIds);
    static void sortOffers(QList<PromotionalOffer> &offers);
    static QString scopeLabel(const PromotionalOffer &offer, const QList<RestaurantBrand> &brands);
    static QString benefitText(const PromotionalOffer &offer);
    static QString minimumText(const PromotionalOffer &offer);
    static QString timingText(const PromotionalOffer &offer);
    enum class Status { inactive,
                        effectiveNow,
                        scheduled };
    static Status status(const PromotionalOffer &offer);
    static QString statusLabel(Status status);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<QString> token();
    void followBranches();

    PromotionalOffersUi *m_ui;
    bool m_loading = true;
    bool m_disposed = false;
    std::optional<bool> m_filter;
    std::optional<QString> m_error;
    std::optional<PromotionalOfferMetadata> m_metadata;
    QList<PromotionalOffer> m_offers;
    QList<Branch> m_branches;
    std::optional<QString> m_loadedScope;
    std::optional<QString> m_loadingScope;
    std::optional<bool> m_loadedFilter;
    quint64 m_generation = 0;
    QSet<QString> m_changing;
};
