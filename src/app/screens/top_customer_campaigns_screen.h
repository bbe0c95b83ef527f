#pragma once

#include "app_export.h"
#include "utils/json/json.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "screen_models/top_customer_campaigns/top_customer_campaign_editor_model.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class ActiveTogglePill;
class KitStateFilterBar;
class AdminEditorActionBar;
class CampaignRecipientListModel;
class OnboardingField;
class MarketingCampaignGrid;
class MarketingLoadError;
class MarketingRefreshProgress;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class TopCustomerCampaignDetailModel;
class TopCustomerCampaignsModel;
class AppOutlinedButton;
class AppIconButton;
namespace CampaignParts {
class Panel;
class RecipientListView;
} // namespace CampaignParts

// "Top customer rewards": every reward campaign, filtered by state and paged 20 to a screen.
// With a campaign id it opens that campaign's detail right after its first frame.
class APP_EXPORT TopCustomerCampaignsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit TopCustomerCampaignsScreen(std::optional<QString> campaignId = std::nullopt, QWidget *parent = nullptr);
    const std::optional<QString> &campaignId() const { return m_campaignId; }
    TopCustomerCampaignsModel *model() const { return m_model; }
    MarketingCampaignGrid *grid() const { return m_grid; }

    // Opens a campaign's detail and reloads (page kept) when it closes.
    QCoro::Task<void> open(QString campaignId, bool guarded = true);
    // Opens the editor and reloads from the first page when it closes.
    QCoro::Task<void> create();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void reload(bool resetPage = false);

    std::optional<QString> m_campaignId;
    bool m_openedFirst = false;
    TopCustomerCampaignsModel *m_model;
    AppIconButton *m_refreshButton = nullptr;
    KitStateFilterBar *m_filterBar = nullptr;
    MarketingRefreshProgress *m_progress = nullptr;
    MarketingLoadError *m_updateError = nullptr;
    QWidget *m_loading = nullptr;
    MarketingLoadError *m_firstError = nullptr;
    QWidget *m_listArea = nullptr;
    MarketingCampaignGrid *m_grid = nullptr;
    QList<bj::object> m_shownRows;
    QLabel *m_pageText = nullptr;
    AppIconButton *m_previous = nullptr;
    AppIconButton *m_next = nullptr;
    CampaignParts::Panel *m_empty = nullptr;
    QVBoxLayout *m_emptySlot = nullptr;
    std::optional<bool> m_emptyFor;
    bool m_emptyBuilt = false;
};

// "Campaign details": one campaign, its figures, its on/off switch and its recipients with
// their codes, searchable and narrowed to redeemed codes on request.
class APP_EXPORT TopCustomerCampaignDetailScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit TopCustomerCampaignDetailScreen(QString campaignId, QWidget *parent = nullptr);
    TopCustomerCampaignDetailModel *model() const { return m_model; }
    CampaignParts::RecipientListView *recipientList() const { return m_list; }
    ActiveTogglePill *activePill() const { return m_pill; }

private:
    void refresh();
    void reload();
    void rebuildCampaignPanel();

    TopCustomerCampaignDetailModel *m_model;
    AppIconButton *m_refreshButton = nullptr;
    QWidget *m_before = nullptr;
    QWidget *m_beforeLoading = nullptr;
    MarketingLoadError *m_beforeError = nullptr;
    QScrollArea *m_scroll = nullptr;
    MarketingRefreshProgress *m_progress = nullptr;
    MarketingLoadError *m_updateError = nullptr;
    QVBoxLayout *m_campaignSlot = nullptr;
    QPointer<QWidget> m_campaignPanel;
    std::optional<bj::object> m_panelFor;
    QPointer<ActiveTogglePill> m_pill;
    QPointer<QLabel> m_stateText;
    QLineEdit *m_search = nullptr;
    AppOutlinedButton *m_redeemedOnly = nullptr;
    QLabel *m_noMatch = nullptr;
    CampaignParts::RecipientListView *m_list = nullptr;
};

// "Create customer rewards": the selection of top customers, their preview and the generation
// of their codes. A request left unsettled by an earlier attempt is restored and locks the form
// until it is sent again; success replaces this page with the campaign's detail.
class APP_EXPORT TopCustomerCampaignEditor : public AdaptiveAdminScaffold, public TopCustomerCampaignEditorUi
{
    Q_OBJECT
public:
    explicit TopCustomerCampaignEditor(QWidget *parent = nullptr);
    ~TopCustomerCampaignEditor() override;

    TopCustomerCampaignEditorModel *model() const { return m_model; }
    AdminEditorActionBar *actionBar() const { return m_actionBar; }

    // TopCustomerCampaignEditorUi
    void showError(const QString &text) override;
    void showToast(const QString &text) override;
    QCoro::Task<std::optional<QDate>> pickDay(QDate first, QDate initial, QDate last, QString subtitle) override;
    QCoro::Task<std::optional<QTime>> pickTime(QTime initial) override;
    void openCampaign(const QString &campaignId) override;

private:
    QWidget *buildForm();
    QWidget *field(CampaignTextField which, const QString &label, int maxLength, bool number = false, int lines = 1);
    QWidget *select(const QString &objectName, const QString &label, std::function<QString()> value,
                    std::function<QList<QPair<QString, QString>>()> options, std::function<void(QString)> onChange);
    QWidget *dateField(CampaignDateField which, const QString &label);
    static QWidget *pair(QWidget *first, QWidget *second);
    void refresh();
    void syncForm();
    void rebuildPending();
    void rebuildPreview();
    void rebuildBranches();

    TopCustomerCampaignEditorModel *m_model;
    AdminEditorActionBar *m_actionBar = nullptr;
    QWidget *m_loading = nullptr;
    MarketingLoadError *m_loadError = nullptr;
    QVBoxLayout *m_pendingSlot = nullptr;
    QPointer<QWidget> m_pendingPanel;
    QWidget *m_form = nullptr;
    QVBoxLayout *m_formSlot = nullptr;
    QWidget *m_previewLoading = nullptr;
    MarketingRefreshProgress *m_previewProgress = nullptr;
    QVBoxLayout *m_previewSlot = nullptr;
    QPointer<QWidget> m_previewPanel;
    std::optional<bj::object> m_previewFor;
    CampaignRecipientListModel *m_previewRows = nullptr;
    QHash<int, QWidget *> m_textEditors;
    QHash<int, OnboardingField *> m_textFields;
    QList<std::function<void()>> m_syncers;
    QWidget *m_benefitPair = nullptr;
    QWidget *m_benefitHolder = nullptr;
    OnboardingField *m_benefitField = nullptr;
    QWidget *m_freeDeliveryNote = nullptr;
    QWidget *m_branchBox = nullptr;
    QLabel *m_noBranches = nullptr;
    QVBoxLayout *m_branchList = nullptr;
    QString m_branchSignature;
};
