#pragma once

#include "app_export.h"
#include "utils/ordered_map.h"

#include <QDate>
#include <QString>

#include <optional>

// The question every advanced analytics request asks. An immutable value.
class APP_EXPORT AnalyticsFilter
{
public:
    struct Changes {
        std::optional<QString> fromDate;
        std::optional<QString> toDate;
        std::optional<QString> branchId;
        std::optional<QString> brandId;
        std::optional<QString> currency;
        std::optional<QString> orderView;
        std::optional<QString> orderSource;
        bool clearBranch = false;
        bool clearBrand = false;
        bool clearCurrency = false;
    };

    AnalyticsFilter() = default;

    const std::optional<QString> &fromDate() const { return m_fromDate; }
    const std::optional<QString> &toDate() const { return m_toDate; }
    const std::optional<QString> &branchId() const { return m_branchId; }
    const std::optional<QString> &brandId() const { return m_brandId; }
    const std::optional<QString> &currency() const { return m_currency; }
    const QString &orderView() const { return m_orderView; }
    const QString &orderSource() const { return m_orderSource; }

    // A given value replaces its field; the clear flags win over a value given with them.
    AnalyticsFilter copyWith(const Changes &changes) const;

    // The first broken rule's message, or nullopt when the filter may be sent.
    std::optional<QString> validate(bool branchRequired, std::optional<QDate> businessToday) const;

    // Query parameters in the order the back end documents them.
    OrderedMap<QString, QString> toQuery() const;

    bool operator==(const AnalyticsFilter &other) const = default;

    // Display labels of the allowed values, in display order.
    static const QList<std::pair<QString, QString>> &orderViewLabels();
    static const QList<std::pair<QString, QString>> &orderSourceLabels();

private:
    std::optional<QString> m_fromDate;
    std::optional<QString> m_toDate;
    std::optional<QString> m_branchId;
    std::optional<QString> m_brandId;
    std::optional<QString> m_currency;
    QString m_orderView = QStringLiteral("ALL");
    QString m_orderSource = QStringLiteral("ALL");
};

// A "yyyy-MM-dd" calendar date read strictly: no blanks, no roll-over (30 February is refused).
APP_EXPORT std::optional<QDate> analyticsParseDate(const QString &text);

// Today's date in the business time zone, from Clock's wall time. Throws UnknownTimeZoneError
// for a zone the database does not hold.
APP_EXPORT QDate analyticsToday(const QString &zoneName);
