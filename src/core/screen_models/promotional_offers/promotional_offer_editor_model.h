#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "models/promotional_offer.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

// What the offer editor asks of the page around it. The page implements it; tests record it.
class APP_EXPORT PromotionalOfferEditorUi
{
public:
    virtual ~PromotionalOfferEditorUi() = default;
    // A cross-field check failed (shown as a warning).
    virtual void showWarning(const QString &text) = 0;
    // A save failed: the failure's text, to be cleaned and shown as an error.
    virtual void showSaveError(const QString &text) = 0;
    // The save succeeded: the page closes with true.
    virtual void closeSaved() = 0;
};

// The promotional offer editor's state without widgets: the nine texts as typed, the choices,
// the scope with its ticked branches, the dates, the save. Validation runs only on save.
class APP_EXPORT PromotionalOfferEditorModel : public QObject
{
    Q_OBJECT
public:
    enum class Field { name,
                       description,
                       promoCode,
                       priority,
                       triggerValue,
                       usageLimit,
                       benefitValue,
                       minSubtotal,
                       maxDiscount };
    using Option = QPair<QString, QString>; // value, label

    PromotionalOfferEditorModel(std::optional<PromotionalOffer> offer, PromotionalOfferMetadata metadata,
                                QList<Branch> branches, PromotionalOfferEditorUi *ui, QObject *parent = nullptr);
    ~PromotionalOfferEditorModel() override;

    // Follows the brand and branch lists (each event runs the scope sync).
    void start();
    // The page closed: list events and a running save no longer touch anything.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    bool isNew() const { return !m_offer.has_value(); }
    const PromotionalOfferMetadata &metadata() const { return m_metadata; }

    QString text(Field field) const { return m_texts.value(field); }
    // Unchanged text: nothing. Only the fields the preview shows announce a change while typing.
    void setText(Field field, const QString &text);
    static bool refreshesPreview(Field field);

    QString triggerType() const { return m_triggerType; }
    QString benefitType() const { return m_benefitType; }
    bool isActive() const { return m_isActive; }
    bool isAutoApply() const { return m_isAutoApply; }
    bool isStackable() const { return m_stackable; }
    QString scopeType() const { return m_scopeType; }
    std::optional<QString> brandId() const { return m_brandId; }
    QList<QString> branchIds() const { return m_branchIds.values(); }
    bool isBranchSelected(const QString &id) const { return m_branchIds.contains(id); }
    const QList<Branch> &branches() const { return m_branches; }
    std::optional<QDateTime> startsAt() const { return m_startsAt; }
    std::optional<QDateTime> endsAt() const { return m_endsAt; }
    bool isSaving() const { return m_saving; }

    // Every choice stores and announces a change; choosing a benefit type (even the same one)
    // empties the value.
    void setBenefitType(const QString &type);
    void setTriggerType(const QString &type);
    void setActive(bool on);
    void setAutoApply(bool on);
    void setStackable(bool on);
    void setScopeType(const QString &scope);
    void toggleBranch(const QString &id);
    void setStartsAt(std::optional<QDateTime> value);
    void setEndsAt(std::optional<QDateTime> value);

    bool isManager() const;
    // Options of the three selects, in order, with their labels.
    QList<Option> benefitOptions() const;
    QList<Option> triggerOptions() const;
    QList<Option> scopeOptions() const;
    // The note under the scope select, and the two extra ones (empty when not shown).
    QString scopeNote() const;
    QString managerBrandNote() const;
    QString retainedNote() const;
    bool showsValueField() const { return m_benefitType != u"FREE_DELIVERY"; }
    bool showsMaxDiscount() const { return m_benefitType != u"FREE_DELIVERY"; }
    bool showsTriggerValue() const { return m_triggerType == u"ORDER_SEQUENCE"; }

    // Field messages of the last save attempt; a new attempt replaces them.
    const QHash<Field, QString> &fieldErrors() const { return m_errors; }
    // The body, or none after showing why (field messages, or the first cross-field warning).
    std::optional<bj::object> payload();
    QCoro::Task<void> save();

    // The scope sync of a list event.
    void syncSelectedBrandScope();

    // Validators and readers, without state.
    static std::optional<QString> required(const QString &text);
    static std::optional<QString> nonNegativeInt(const QString &text);
    static std::optional<QString> positiveInt(const QString &text);
    static std::optional<QString> money(const QString &text);
    static std::optional<QString> minimumSubtotal(const QString &text);
    // Trimmed `^[0-9]+$` within 64 bits.
    static std::optional<qint64> wholeNumber(const QString &text);
    static QString defaultText(const bj::object &defaults, std::string_view key, const QString &fallback);
    static qint64 defaultInt(const bj::object &defaults, std::string_view key, qint64 fallback);
    static bool defaultBool(const bj::object &defaults, std::string_view key, bool fallback);

Q_SIGNALS:
    // Anything shown changed (the page refreshes what it shows).
    void changed();

private:
    void announce();

    PromotionalOfferEditorUi *m_ui;
    std::optional<PromotionalOffer> m_offer;
    PromotionalOfferMetadata m_metadata;
    QHash<Field, QString> m_texts;
    QString m_triggerType;
    QString m_benefitType;
    bool m_isActive = true;
    bool m_isAutoApply = false;
    bool m_stackable = false;
    QString m_scopeType;
    std::optional<QString> m_brandId;
    OrderedSet<QString> m_branchIds;
    QList<Branch> m_branches;
    QList<Branch> m_inputBranches;
    std::optional<QDateTime> m_startsAt;
    std::optional<QDateTime> m_endsAt;
    bool m_saving = false;
    bool m_disposed = false;
    bool m_started = false;
    QHash<Field, QString> m_errors;
};
