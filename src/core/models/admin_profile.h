#pragma once

#include "app_export.h"
#include "models/admin_role.h"
#include "utils/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// Who is signed in. A value type: the session keeps it behind a shared pointer to const,
// so a new sign-in is a new object.
class APP_EXPORT AdminProfile
{
public:
    struct Fields {
        QString uid;
        QString email;
        bool isAdmin = true;
        AdminRole role = AdminRole::customer;
        QString restaurantId;
        QString restaurantName;
        std::optional<QString> branchId;
        std::optional<QString> brandId;
        QStringList branchIds;
    };

    AdminProfile() = default;
    explicit AdminProfile(Fields fields);

    const QString &uid() const { return m_fields.uid; }
    const QString &email() const { return m_fields.email; }
    bool isAdmin() const { return m_fields.isAdmin; }
    AdminRole role() const { return m_fields.role; }
    // The tenant id of the profile.
    const QString &restaurantId() const { return m_fields.restaurantId; }
    const QString &restaurantName() const { return m_fields.restaurantName; }
    // The primary branch.
    const std::optional<QString> &branchId() const { return m_fields.branchId; }
    const std::optional<QString> &brandId() const { return m_fields.brandId; }
    // Assigned branches: unique, in order of first appearance, the primary branch first.
    const QStringList &branchIds() const { return m_fields.branchIds; }
    const Fields &fields() const { return m_fields; }

    // From the user object of a login or refresh answer.
    static AdminProfile fromApiUser(const QString &tenantId, const bj::object &user);
    // From the object saved with the session.
    static AdminProfile fromJson(const bj::object &saved);
    // The object saved with the session (members in a fixed order).
    bj::object toJson() const;

    bool operator==(const AdminProfile &other) const;

private:
    Fields m_fields;
};
