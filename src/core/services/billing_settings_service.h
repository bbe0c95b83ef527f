#pragma once

// The one client of the back end's payment-method settings and order charge rules. It keeps
// no state between calls: every operation asks the session for a token first and then hands
// one request to its endpoint method.

#include "app_export.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class APP_EXPORT BillingSettingsService
{
public:
    static inline const QString signInAgainMessage = QStringLiteral("Please sign in again.");

    // One payment-method setting to write.
    struct PaymentSettingRequest {
        QString paymentMethod;
        bool enabled = false;
        bool applyToAllBranches = false;
        // The settings page's branch, added to the chosen ones when missing.
        QString ownBranchId;
        QStringList branchIds;
        QString accountMethodName;
        QString accountTitle;
        QString accountNumber;
        QString bankName;
        QString iban;
        std::optional<QString> settingId;
    };

    // One charge rule to write.
    struct ChargeRuleRequest {
        QStringList branchIds;
        QString chargeKind;
        QString deductionType;
        bool active = true;
        QString name;
        // Method code ("CASH", "ONLINE", "CARD" or "ALL") → percentage or rupee amount.
        OrderedMap<QString, double> paymentMethodValues;
        std::optional<QString> ruleId;
    };

    static BillingSettingsService &instance();

    // The session's valid token, trimmed; none or blank fails with "Please sign in again."
    // (status 401).
    QCoro::Task<QString> accessToken();
    // The payment-method settings stored for the branch (all when the id is blank).
    QCoro::Task<QList<bj::object>> fetchPaymentSettings(QString branchId);
    // Updates the setting with the given id, or creates one: a setting for two or more chosen
    // branches is always created anew. Answers the saved setting.
    QCoro::Task<bj::object> savePaymentSetting(PaymentSettingRequest request);
    QCoro::Task<QList<bj::object>> fetchChargeRules(QString branchId);
    // Refuses no method value and no branch before sending; updates with an id, else creates.
    QCoro::Task<bj::object> saveChargeRule(ChargeRuleRequest request);
    QCoro::Task<void> deleteTaxRule(QString ruleId);

    // ---- Request bodies ---------------------------------------------------------------------
    // The target branches: none when applying to all, else the chosen ones then the own branch,
    // trimmed, blanks and repeats dropped.
    static QStringList normalizePaymentBranchIds(bool applyToAll, const QString &ownBranchId, const QStringList &chosen);
    static bj::object paymentSettingBody(const PaymentSettingRequest &request);
    // Whether a payment write updates (true) or creates.
    static bool updatesPaymentSetting(const PaymentSettingRequest &request);
    // CASH, ONLINE, CARD in this order; "ALL" then sets all three; negative or non-finite
    // values become 0, other keys are dropped.
    static OrderedMap<QString, double> normalizePaymentMethodValues(const OrderedMap<QString, double> &values);
    // "selected methods", one label, "all payment methods", or two labels joined with ", ".
    static QString paymentSummary(const QStringList &methods);
    static QString methodLabel(const QString &code);
    // The body, or the refusal ("Select at least one payment method.", "Select at least one
    // branch.") as an AdminApiException without status.
    static bj::object chargeRuleBody(const ChargeRuleRequest &request);

private:
    BillingSettingsService() = default;
};
