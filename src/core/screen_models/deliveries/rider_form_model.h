#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The state of the rider account form: the typed values, the rider quota line, the saving flag
// and the save itself. The page draws it; the model decides what is sent. A typed password
// lives only in its value here and is dropped after a successful save.
class APP_EXPORT RiderFormModel : public QObject
{
    Q_OBJECT
public:
    enum class Field { fullName,
                       phone,
                       username,
                       password,
                       vehicleType,
                       vehicleNumber,
                       fixedCommission,
                       distanceCommission,
                       dailySalary };
    enum class MessageKind { info,
                             error };

    // `rider`: the row to edit, or none to create a rider with the branch `branchId`.
    RiderFormModel(std::optional<bj::object> rider, std::optional<QString> branchId, QObject *parent = nullptr);

    bool isEdit() const { return m_rider.has_value(); }
    QString value(Field field) const { return m_values.at(int(field)); }
    void setValue(Field field, const QString &text);
    // The branches a new rider is created with.
    QStringList branchIds() const { return m_branchIds; }

    // Profile values in their fixed key order; money in minor units or null when blank.
    bj::object profileValues() const;
    const bj::object &initialValues() const { return m_initialValues; }
    // The field's message, or none; an unchanged identity value is accepted as stored in edit mode.
    std::optional<QString> fieldError(Field field) const;
    bool isValid() const;

    bool createAllowed() const { return m_createAllowed; }
    QString capacityText() const { return m_capacityText; }
    bool isSaving() const { return m_saving; }
    // A save went through: the form is done and only waits to close. Its emptied password is
    // not a mistake of the user's, and nothing is saved a second time.
    bool isSaved() const { return m_saved; }
    bool canSave() const { return !m_saving && !m_saved && (isEdit() || m_createAllowed); }

    // Reads the tenant's rider quota and usage into the create flag and the capacity text.
    QCoro::Task<void> loadCapacity();
    // The saved rider as the server returned it, or none when nothing was saved (the reason
    // went out through `message`).
    QCoro::Task<std::optional<bj::object>> save();

    // Pure readers shared with the tests.
    static QStringList branchIdsFrom(const bj::object &row);
    static QStringList initialBranchIds(const std::optional<bj::object> &rider, const std::optional<QString> &branchId);
    static QString optionalPkrText(const bj::object &row, std::initializer_list<std::string_view> keys);
    static std::optional<QString> optionalNumberError(const QString &text, const QString &label);
    // Digits, at most one point and two decimals: what a money field lets through.
    static bool isMoneyInput(const QString &text);

Q_SIGNALS:
    void changed();
    void message(const QString &text, RiderFormModel::MessageKind kind);

private:
    void setSaving(bool saving);

    std::optional<bj::object> m_rider;
    QStringList m_values;
    QStringList m_branchIds;
    bj::object m_initialValues;
    bool m_createAllowed = false;
    QString m_capacityText = QStringLiteral("Checking rider quota…");
    bool m_saving = false;
    bool m_saved = false;
};
