#pragma once

// A tenant's brands, their public links and the users assigned to them; also the public
// profile of a single-brand tenant, which carries the same links.

#include "app_export.h"
#include "models/branch.h"
#include "utils/json/json.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

// A link that may not be saved; the message names the first offending platform.
class APP_EXPORT SocialLinkFormatError : public std::runtime_error
{
public:
    explicit SocialLinkFormatError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The four public links, always in the order facebook, instagram, tiktok, youtube.
// An empty link is stored as absent.
class APP_EXPORT SocialMediaLinks
{
public:
    static const std::array<QString, 4> &keys();

    SocialMediaLinks() = default;

    // Any non-object value gives four absent links.
    static SocialMediaLinks fromMap(const bj::value *value);

    // The stored link of a key, or nothing (also for an unknown key).
    std::optional<QString> value(const QString &key) const;
    // The four keys in order; absent links as null.
    bj::object toMap() const;
    // Throws SocialLinkFormatError for the first present link isSafeUrl refuses.
    void validate() const;
    // An https address with a host and no credentials, at most 2048 characters.
    static bool isSafeUrl(const QString &text);

    bool operator==(const SocialMediaLinks &) const = default;

private:
    std::array<std::optional<QString>, 4> m_values;
};

class APP_EXPORT RestaurantBrand
{
public:
    struct Fields {
        QString id;
        QString name;
        QString slug;
        QString description;
        std::optional<QString> businessType;
        std::optional<QString> ownerName;
        std::optional<QString> ownerContact;
        std::optional<QString> contactNumber;
        SocialMediaLinks socialMediaLinks;
        QString logoUrl;
        bool isActive = true;
        qint64 sortOrder = 0;
        FeaturedContentType featuredContentType;

        bool operator==(const Fields &) const = default;
    };

    RestaurantBrand() = default;
    explicit RestaurantBrand(Fields fields)
        : m_f(std::move(fields)) { }

    static RestaurantBrand fromMap(const bj::object &map);

    // The brand write body (no id, logo or links: those travel separately).
    bj::object toPayload() const;

    const QString &id() const { return m_f.id; }
    const QString &name() const { return m_f.name; }
    const QString &slug() const { return m_f.slug; }
    const QString &description() const { return m_f.description; }
    const std::optional<QString> &businessType() const { return m_f.businessType; }
    const std::optional<QString> &ownerName() const { return m_f.ownerName; }
    const std::optional<QString> &ownerContact() const { return m_f.ownerContact; }
    const std::optional<QString> &contactNumber() const { return m_f.contactNumber; }
    const SocialMediaLinks &socialMediaLinks() const { return m_f.socialMediaLinks; }
    const QString &logoUrl() const { return m_f.logoUrl; }
    bool isActive() const { return m_f.isActive; }
    qint64 sortOrder() const { return m_f.sortOrder; }
    FeaturedContentType featuredContentType() const { return m_f.featuredContentType; }
    const Fields &fields() const { return m_f; }

    bool operator==(const RestaurantBrand &) const = default;

private:
    static qint64 toInt(const bj::value *value);

    Fields m_f;
};

// The order brands are listed in everywhere: sort order, then name ignoring case, then id.
APP_EXPORT bool brandListedBefore(const RestaurantBrand &a, const RestaurantBrand &b);

// One user assigned to a brand; every text trimmed, empty when missing.
struct APP_EXPORT RestaurantBrandAssignment {
    QString userId;
    QString name;
    QString email;
    QString phone;
    QString role;

    static RestaurantBrandAssignment fromMap(const bj::object &map);

    bool operator==(const RestaurantBrandAssignment &) const = default;
};

// The public profile that a tenant with a single brand shows to customers. It lives here
// rather than beside Branch because it holds the brand's SocialMediaLinks.
struct APP_EXPORT BusinessProfile {
    QString name;
    std::optional<QString> contactNumber;
    SocialMediaLinks socialMediaLinks;

    static BusinessProfile fromMap(const bj::object &map);

    bool operator==(const BusinessProfile &) const = default;
};

Q_DECLARE_METATYPE(RestaurantBrand)
