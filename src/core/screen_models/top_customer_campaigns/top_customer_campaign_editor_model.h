#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "services/marketing/top_customer_campaign_service.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTime>

#include <optional>

// What the campaign editor asks of the page around it: toasts, the two pickers and the move to
// the new campaign's detail. The page implements it; tests script it.
class APP_EXPORT TopCustomerCampaignEditorUi
{
public:
    virtual ~TopCustomerCampaignEditorUi() = default;
    // A failure: its text form, field errors on their own lines; shown cleaned as an error.
    virtual void showError(const QString &text) = 0;
    // A refusal of the form itself ("Select at least one branch.").
    virtual void showToast(const QString &text) = 0;
    virtual QCoro::Task<std::optional<QDate>> pickDay(QDate first, QDate initial, QDate last, QString subtitle) = 0;
    virtual QCoro::Task<std::optional<QTime>> pickTime(QTime initial) = 0;
    // The editor's route gives way to the campaign's detail.
    virtual void openCampaign(const QString &campaignId) = 0;
};

enum class CampaignTextField { name,
                               description,
                               topN,
                               benefitValue,
                               minSubtotal,
                               maxDiscount,
                               priority,
                               codePrefix };
enum class CampaignDateField { rankingFrom,
                               rankingTo,
                               validFrom,
                               validUntil };

// The editor's bottom bar as a function of its state.
struct APP_EXPORT CampaignEditorActionBar {
    enum class Action { none,
                        retryLoading,
                        retrySaved,
                        preview,
                        generate };
    QString title;
    QString subtitle;
    QString label;
    Action action = Action::none;
    bool giftIcon = false; // else the people icon
    bool busy = false;
    bool operator==(const CampaignEditorActionBar &) const = default;
};

// The campaign editor's state without widgets: the form's texts and choices, the preview, and
// the generation that is never sent twice for one intent. A new request is saved (and the
// write awaited) before it is sent; a lost or uncertain answer keeps it and locks the form until
// "Retry saved campaign" sends exactly the saved request again; only a success or a definite
// refusal (400, 401, 403, 404, 422) forgets it. Every change of the form drops the preview.
class APP_EXPORT TopCustomerCampaignEditorModel : public QObject
{
    Q_OBJECT
public:
    static const QString accountChangedMessage;
    static const QString loadFailedMessage;

    TopCustomerCampaignEditorModel(TopCustomerCampaignEditorUi *ui, QObject *parent = nullptr);

    // The editor closed: running work ends without touching it (a success still clears its draft).
    void dispose();
    bool isDisposed() const { return m_disposed; }

    QCoro::Task<void> initialize();
    void restoreForm(const bj::object &request);
    bool canBrand() const;
    bj::object selection() const;
    // Field messages first, then the branch and period checks (as toasts).
    bool validate();
    bool sameAccount();
    QCoro::Task<void> previewCustomers();
    QCoro::Task<void> generate();
    void invalidate();
    QCoro::Task<void> pick(CampaignDateField field);
    // What the action bar offers, run.
    void runAction();

    // Form. Every setter drops the preview.
    QString text(CampaignTextField field) const { return m_texts.value(field); }
    void setText(CampaignTextField field, const QString &value);
    QString rankingMetric() const { return m_rankingMetric; }
    void setRankingMetric(const QString &value);
    QString benefitType() const { return m_benefitType; }
    void setBenefitType(const QString &value);
    QString scopeCode() const { return m_scopeCode; }
    void setScopeCode(const QString &value);
    const std::optional<QString> &brandId() const { return m_brandId; }
    const OrderedSet<QString> &selectedBranchIds() const { return m_selectedBranchIds; }
    void setBranchSelected(const QString &branchId, bool selected);
    std::optional<QDateTime> date(CampaignDateField field) const { return m_dates.value(field); }
    void setDate(CampaignDateField field, std::optional<QDateTime> value);
    // The scopes this user may choose, in order, as (code, label).
    QList<QPair<QString, QString>> scopeOptions() const;
    // Field messages of the last validation (empty text: none).
    QString fieldError(CampaignTextField field) const { return m_fieldErrors.value(field); }

    const QList<Branch> &branches() const { return m_branches; }
    bool isBusy() const { return m_busy; }
    bool isPreviewing() const { return m_previewing; }
    bool isReady() const { return m_ready; }
    bool isRestored() const { return m_restored; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<bj::object> &preview() const { return m_preview; }
    const std::optional<bj::object> &pendingRequest() const { return m_pending; }
    const std::optional<CampaignGenerationDraft> &draft() const { return m_draft; }
    CampaignEditorActionBar actionBar() const;

    // The generation request of the form with this id (field rules of the request).
    bj::object buildRequest(const QString &requestId) const;

    // Trimmed ASCII digits within 64 bits; no sign, no decimals.
    static std::optional<qint64> strictWhole(const QString &text);
    // "Enter <lo>–<hi>." unless the trimmed text is a whole number in range; empty when valid.
    static QString integerError(const QString &text, qint64 lowest, qint64 highest);
    static QString amountError(const QString &text, bool optional, bool positive);
    static QString prefixError(const QString &text);

Q_SIGNALS:
    void changed();

private:
    bool alive(const QPointer<TopCustomerCampaignEditorModel> &self) const { return self && !m_disposed; }
    void settleScope();
    bool isBranchManager() const;

    TopCustomerCampaignEditorUi *m_ui;
    TopCustomerCampaignService m_service;
    std::optional<CampaignGenerationDraft> m_draft;
    QMap<CampaignTextField, QString> m_texts;
    QMap<CampaignTextField, QString> m_fieldErrors;
    QString m_rankingMetric = QStringLiteral("TOTAL_SPEND");
    QString m_benefitType = QStringLiteral("PERCENT");
    QString m_scopeCode = QStringLiteral("BRANCHES");
    std::optional<QString> m_brandId;
    OrderedSet<QString> m_selectedBranchIds;
    QList<Branch> m_branches;
    QMap<CampaignDateField, std::optional<QDateTime>> m_dates;
    std::optional<bj::object> m_preview;
    std::optional<bj::object> m_pending;
    std::optional<QString> m_loadError;
    bool m_busy = true;
    bool m_previewing = false;
    bool m_ready = false;
    bool m_restored = false;
    bool m_disposed = false;
};
