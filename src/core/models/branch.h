#pragma once

// Branch values as every picker, the header switcher, the alert scope and the branch service
// hand them around. Read leniently from the server's maps and never written back.

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>
#include <stdexcept>

// Whether a branch takes delivery and pickup orders. Unknown settings allow both.
struct APP_EXPORT BranchFulfillmentSettings {
    bool deliveryEnabled = true;
    bool pickupEnabled = true;

    // From a fulfillment-settings reply (optionally under "data" and "fulfillmentSettings")
    // or from a branch object.
    static BranchFulfillmentSettings fromMap(const bj::object &map);

    bool operator==(const BranchFulfillmentSettings &) const = default;
};

// A reminder that was not readable; the branch reader leaves the reminder out instead.
class APP_EXPORT BranchFormatError : public std::runtime_error
{
public:
    explicit BranchFormatError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// When an inactive branch is due to reopen, and when to remind around that time.
struct APP_EXPORT BranchOpeningReminder {
    QDateTime reminderAt;
    QDateTime notifyBeforeAt;
    QDateTime notifyAfterAt;

    // Throws BranchFormatError when "reminderAt" is missing or not a date-time.
    static BranchOpeningReminder fromMap(const bj::object &map);

    bool operator==(const BranchOpeningReminder &) const = default;
};

// What a brand's customer home screen features.
class APP_EXPORT FeaturedContentType
{
public:
    enum Member { items,
                  categories };

    constexpr FeaturedContentType(Member member = items)
        : m_member(member) { }

    // Missing or anything but "CATEGORIES" (any case, blanks around) is items.
    static FeaturedContentType fromValue(const bj::value *value);

    constexpr Member member() const { return m_member; }
    // "ITEMS" / "CATEGORIES"
    QString wireValue() const;
    // "FeaturedContentType.items" / "FeaturedContentType.categories"
    QString toString() const;

    constexpr bool operator==(const FeaturedContentType &) const = default;

private:
    Member m_member;
};

// Extra replies the branch reader folds in when the caller has them.
struct APP_EXPORT BranchExtras {
    std::optional<bj::object> deliverySettings;
    std::optional<bj::object> activeHours;
};

class APP_EXPORT Branch
{
public:
    Branch() = default;

    static Branch fromApi(const bj::object &map, const BranchExtras &extras = {});

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    const std::optional<QString> &brandId() const { return m_brandId; }
    // The brand id, else the branch's tenant id: matched against brand ids and slugs.
    const QString &brandKey() const { return m_brandKey; }
    const QString &address() const { return m_address; }
    bool isActive() const { return m_isActive; }
    qint64 deliveryRadiusMeters() const { return m_deliveryRadiusMeters; }
    // Weekly active-hours map ("sun".."sat"); empty when the hours have not been loaded.
    const bj::object &activeHours() const { return m_activeHours; }
    const QString &inactiveReason() const { return m_inactiveReason; }
    const std::optional<BranchOpeningReminder> &branchOpeningReminder() const { return m_branchOpeningReminder; }
    const BranchFulfillmentSettings &fulfillmentSettings() const { return m_fulfillmentSettings; }
    // The business's time zone as the row names it ("timeZone", else "timezone"), as written;
    // empty when it names none.
    const QString &timeZone() const { return m_timeZone; }

    bool operator==(const Branch &) const = default;

private:
    QString m_id;
    QString m_name;
    double m_latitude = 0;
    double m_longitude = 0;
    std::optional<QString> m_brandId;
    QString m_brandKey;
    QString m_address;
    bool m_isActive = true;
    qint64 m_deliveryRadiusMeters = 0;
    bj::object m_activeHours;
    QString m_inactiveReason;
    std::optional<BranchOpeningReminder> m_branchOpeningReminder;
    BranchFulfillmentSettings m_fulfillmentSettings;
    QString m_timeZone;
};

Q_DECLARE_METATYPE(Branch)
