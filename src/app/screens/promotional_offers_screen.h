/*
 * Declares the scaffold widget behind the offers page, which also implements PromotionalOffersUi,
 * so code holding that interface can ask for a message, a confirmation, the editor or the
 * campaigns without knowing the widget. Three of these requests return QCoro tasks, which the
 * caller awaits before going on. The widgets inside are held as pointers to forward-declared
 * classes, so including this header does not pull in theirs.
 */
#pragma once

#include "app_export.h"
#include "screen_models/promotional_offers/promotional_offers_model.h"
#include "screens/promotional_offers/promotional_offer_editor.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QPointer>

class KitStateFilterBar;
class MarketingLoadError;
class MarketingRefreshProgress;
class OfferGridView;
class OfferListModel;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The tenant's promo codes and automatic discounts for the selected brand: a summary, a filter
// by active state, the offer grid and the actions of each offer.
class APP_EXPORT PromotionalOffersScreen : public AdaptiveAdminScaffold, public PromotionalOffersUi
{
    Q_OBJECT
public:
    explicit PromotionalOffersScreen(QWidget *parent = nullptr);
    ~PromotionalOffersScreen() override;

    PromotionalOffersModel *model() const { return m_model; }
    OfferGridView *grid() const { return m_grid; }
    // Cleaned text of the last load failure, or "Unable to load promotional offers.".
    QString errorText() const;

    // PromotionalOffersUi
    void showMessage(const QString &text, bool error) override;
    // The offer comes by value, as do the arguments of the two tasks below: a coroutine keeps its
    // own copy, so the caller's objects may go away while it is suspended.
    QCoro::Task<bool> confirmRemove(PromotionalOffer offer) override;
    QCoro::Task<bool> openEditor(std::optional<PromotionalOffer> offer, PromotionalOfferMetadata metadata,
                                 QList<Branch> branches) override;
    QCoro::Task<void> openCampaigns(std::optional<QString> campaignId) override;

    void showUsage(const PromotionalOffer &offer);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBody();
    void refresh();

    // Unlike the pointers below, these two have no default value, so the constructor has to set
    // both before anything reads them.
    PromotionalOffersModel *m_model;
    OfferListModel *m_offers;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorPageText = nullptr;
    QScrollArea *m_scroll = nullptr;
    QBoxLayout *m_summaryLayout = nullptr;
    QList<QLabel *> m_metrics;
    KitStateFilterBar *m_filterBar = nullptr;
    QWidget *m_createButton = nullptr;
    QWidget *m_rewardsButton = nullptr;
    MarketingRefreshProgress *m_progress = nullptr;
    MarketingLoadError *m_updateError = nullptr;
    QWidget *m_filterLoading = nullptr;
    OfferGridView *m_grid = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_showAll = nullptr;
};
