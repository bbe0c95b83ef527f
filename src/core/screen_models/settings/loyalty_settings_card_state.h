#pragma once

// The "Loyalty Points" card of the settings page without widgets: the tenant's programme and
// the selected branch's switch read into the form, the lenient readers of those records, and
// the fingerprint by which the card knows it holds unsaved changes. The card draws it.

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class APP_EXPORT LoyaltySettingsCardState : public QObject
{
    Q_OBJECT
public:
    // What the page hands over.
    struct Config {
        std::optional<QString> branchId;
        QString branchName;
        bool mayEdit = false;
    };
    // The five texts, in the order of the form.
    enum class Field { spendAmount,
                       earnPoints,
                       discountPoints,
                       discountValue,
                       expiryMonths };

    static inline const QString sessionExpiredMessage = QStringLiteral("Session expired. Please login again.");
    static inline const QString loadFailurePrefix = QStringLiteral("Failed to load loyalty settings: ");
    static inline const QString saveFailurePrefix = QStringLiteral("Failed to save loyalty settings: ");
    static inline const QString earningRuleMessage = QStringLiteral("Enter a valid earning rule.");
    static inline const QString discountRuleMessage = QStringLiteral("Enter a valid points discount rule.");
    static inline const QString redemptionModeMessage = QStringLiteral("Choose at least one redemption mode.");
    static inline const QString expiryMessage = QStringLiteral("Enter expiry months above 0.");

    explicit LoyaltySettingsCardState(QObject *parent = nullptr);
    ~LoyaltySettingsCardState() override;

    // After start(), another branch id loads again.
    void setConfig(Config config);
    const Config &config() const { return m_config; }
    void start();
    void dispose();
    bool isShown() const { return m_started && !m_disposed; }

    // Never fails. Of two overlapping loads the later one applies; an overtaken one applies
    // nothing.
    QCoro::Task<void> load();
    void applyTenantSettings(const bj::object &settings);
    void applyBranchSettings(const std::optional<bj::object> &settings);

    // ---- Readers -----------------------------------------------------------------------------
    // Booleans; numbers not 0; "true"/"1"/"yes" and "false"/"0"/"no"; else the fallback.
    static bool asBool(const bj::value *value, bool fallback = false);
    // Integers; other numbers truncated; text as an integer; else the fallback.
    static qint64 asInt(const bj::value *value, qint64 fallback);
    // A major amount as text (whole numbers bare, else two decimals), else a minor amount
    // divided by 100 with at most two decimals, else the fallback.
    static QString moneyText(const bj::value *major, const QString &fallback, const bj::value *minor);

    // ---- The form ------------------------------------------------------------------------------
    QString text(Field field) const;
    // A keystroke: the dirty state is reported when it flips.
    void editText(Field field, const QString &typed);
    bool enabled() const { return m_enabled; }
    bool pointsDiscount() const { return m_pointsDiscount; }
    bool rewardItems() const { return m_rewardItems; }
    const std::optional<bool> &branchEnabled() const { return m_branchEnabled; }
    const QString &branchSource() const { return m_branchSource; }
    const QString &baselineFingerprint() const { return m_baselineFingerprint; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }

    // The switches and chips; each reports the dirty state when it flips. Ignored unless the
    // user may edit.
    void setEnabled(bool enabled);
    void setPointsDiscount(bool on);
    void setRewardItems(bool on);
    // The branch tile's switch; unset, it shows the tenant's value.
    void setBranchEnabled(bool enabled);
    bool shownBranchEnabled() const { return m_branchEnabled.value_or(m_enabled); }

    // What a money field keeps of the typed text: its longest leading run of digits, one point
    // and two decimals. A whole-number field keeps the digits only.
    static QString trimMoneyText(const QString &typed);
    static QString trimWholeText(const QString &typed);
    // The trimmed text as a number, 0 when it does not read as one.
    qint64 pointsValue(Field field) const;
    double moneyValue(Field field) const;
    // The tenant write's body as the save sends it (before nulls are dropped).
    bj::object settingsBody() const;

    // Checks the form, writes the tenant's programme, then the branch's switch, and loads
    // again. False (with its own message) when refused, invalid, failed or closed meanwhile.
    // A programme with no redemption mode or no expiry is refused: the server's record would
    // hold an empty mode list or no expiry, which every reader takes for both modes and six
    // months, so the card would report saved what it then shows the other way round.
    QCoro::Task<bool> save();

    QString currentFingerprint() const;
    bool isDirty() const;
    void notifyDirtyChanged(bool force = false);

Q_SIGNALS:
    void changed();
    // The host's unsaved-changes callback.
    void dirtyChanged(bool dirty);
    // A passing message for the user; a sensitive one comes from a failure and is cleaned.
    void message(const QString &text, bool sensitive);

private:
    void update(const std::function<void()> &change);

    Config m_config;
    QString m_texts[5];
    bool m_loading = true;
    bool m_saving = false;
    bool m_enabled = false;
    bool m_pointsDiscount = true;
    bool m_rewardItems = true;
    std::optional<bool> m_branchEnabled;
    QString m_branchSource;
    QString m_baselineFingerprint;
    std::optional<bool> m_reportedDirty;
    quint64 m_generation = 0;
    bool m_started = false;
    bool m_disposed = false;
};
