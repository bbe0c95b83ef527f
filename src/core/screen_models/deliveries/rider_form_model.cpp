/*
 * Holds the typed values of a rider form, checks them, and turns them into a create or an update
 * request. The constructor fills the values from an existing row and snapshots them through
 * profileValues; fieldError and save later compare against that snapshot, so an edit judges and
 * sends changes relative to the starting point. loadCapacity sets the flag that canSave needs for
 * a new rider, while save asks for capacity again itself. Both coroutines guard against the model
 * being destroyed while they wait, and state changes are announced through changed.
 */
#include "screen_models/deliveries/rider_form_model.h"

#include "api/admin_api_core.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "services/delivery_management_service.h"
#include "services/tenant_capabilities_service.h"
#include "utils/helper/pkr_money.h"
#include "utils/rider_account_form.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace {

// Has to match the number of Field enumerators: it sizes m_values and bounds the loop in isValid.
// With a tenth field and this still at 9, value() would index past the list for the last one.
constexpr int riderFormFieldCount = 9;

// Text the parser does not accept becomes null, just as a blank does; save leaves such nulls out
// of a create request.
bj::value riderFormMoney(const QString &text)
{
    const std::optional<qint64> minor = PkrMoney::tryParseMinor(text, true);
    return minor ? bj::value(*minor) : bj::value(nullptr);
}

} // namespace

RiderFormModel::RiderFormModel(std::optional<bj::object> rider, std::optional<QString> branchId, QObject *parent)
    : QObject(parent), m_rider(std::move(rider))
{
    // The slots must exist before the indexed writes below. When creating, they stay empty; when
    // editing, the password slot does, since no stored password is read.
    for (int i = 0; i < riderFormFieldCount; ++i)
        m_values.append(QString());
    if (m_rider) {
        using delivery::rows::text;
        const bj::object &row = *m_rider;
        m_values[int(Field::fullName)] = text(row, {"fullName", "name"});
        m_values[int(Field::phone)] = text(row, {"phone", "phoneNumber"});
        m_values[int(Field::username)] = RiderAccountForm::usernameFrom(row);
        m_values[int(Field::vehicleType)] = text(row, {"vehicleType"});
        m_values[int(Field::vehicleNumber)] = text(row, {"vehicleNumber"});
        m_values[int(Field::fixedCommission)] = optionalPkrText(row, {"fixedCommissionMinor"});
        m_values[int(Field::distanceCommission)] = optionalPkrText(row, {"distanceCommissionMinorPerKm"});
        m_values[int(Field::dailySalary)] = optionalPkrText(row, {"dailySalaryMinor"});
    }
    m_branchIds = initialBranchIds(m_rider, branchId);
    // Taken after the fields are filled and with the same builder save uses, so trimming and money
    // conversion apply equally to both sides of the comparison.
    m_initialValues = profileValues();
}

void RiderFormModel::setValue(Field field, const QString &text)
{
    // Input is ignored during a save, so the fields stay as they were when the request was built.
    // Setting the same text again emits nothing, which keeps a view that writes back on changed
    // from looping.
    if (m_saving || m_values.at(int(field)) == text)
        return;
    m_values[int(field)] = text;
    Q_EMIT changed();
}

bj::object RiderFormModel::profileValues() const
{
    bj::object values;
    values["fullName"] = jstr(value(Field::fullName).trimmed());
    values["phone"] = jstr(value(Field::phone).trimmed());
    values["username"] = jstr(value(Field::username).trimmed());
    values["vehicleType"] = jstr(value(Field::vehicleType).trimmed());
    values["vehicleNumber"] = jstr(value(Field::vehicleNumber).trimmed());
    values["fixedCommissionMinor"] = riderFormMoney(value(Field::fixedCommission));
    values["distanceCommissionMinorPerKm"] = riderFormMoney(value(Field::distanceCommission));
    values["dailySalaryMinor"] = riderFormMoney(value(Field::dailySalary));
    return values;
}

std::optional<QString> RiderFormModel::fieldError(Field field) const
{
    // Applies a rule to the trimmed text, but in edit mode only if the value differs from the
    // snapshot. A stored phone number that the rule would refuse therefore does not block an edit
    // of the vehicle.
    const auto profileCheck = [this](std::string_view key, const QString &text,
                                     const std::function<std::optional<QString>(const QString &)> &rule)
        -> std::optional<QString> {
        const QString trimmed = text.trimmed();
        if (isEdit()) {
            const auto initial = m_initialValues.find(key);
            const bj::value *before = initial == m_initialValues.end() ? nullptr : &initial->value();
            if (!RiderAccountForm::fieldChanged(key, before, jval(trimmed)))
                return std::nullopt;
        }
        return rule(trimmed);
    };
    // Every enumerator is handled without a default; the return after the switch covers an integer
    // cast to Field that matches none of them.
    switch (field) {
    case Field::fullName:
        return profileCheck("fullName", value(field), [](const QString &text) -> std::optional<QString> {
            if (text.trimmed().isEmpty())
                return QStringLiteral("Full name is required.");
            return std::nullopt;
        });
    case Field::phone:
        return profileCheck("phone", value(field), &RiderAccountForm::phoneError);
    case Field::username:
        return profileCheck("username", value(field), &RiderAccountForm::usernameError);
    case Field::password:
        return RiderAccountForm::passwordError(value(field), !isEdit());
    case Field::fixedCommission:
        return optionalNumberError(value(field), QStringLiteral("Fixed commission"));
    case Field::distanceCommission:
        return optionalNumberError(value(field), QStringLiteral("Distance commission / km"));
    case Field::dailySalary:
        return optionalNumberError(value(field), QStringLiteral("Daily salary"));
    case Field::vehicleType:
    case Field::vehicleNumber:
        return std::nullopt;
    }
    return std::nullopt;
}

bool RiderFormModel::isValid() const
{
    for (int i = 0; i < riderFormFieldCount; ++i) {
        // The cast relies on the enumerators running from 0 without gaps.
        if (fieldError(Field(i)))
            return false;
    }
    return true;
}

void RiderFormModel::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT changed();
}

QCoro::Task<void> RiderFormModel::loadCapacity()
{
    // The model may be destroyed while a request is pending, so members are touched after each
    // wait only once this pointer has been checked.
    QPointer<RiderFormModel> self(this);
    try {
        QCoro::Task<std::optional<TenantCapabilities>> refreshing = TenantCapabilitiesService::instance().refresh();
        const std::optional<TenantCapabilities> capabilities = co_await std::move(refreshing);
        if (!self)
            co_return;
        QCoro::Task<bj::object> reading = TenantCapabilitiesService::instance().usage();
        const bj::object usage = co_await std::move(reading);
        if (!self)
            co_return;
        const auto riders = usage.find("riders");
        // Stays empty when the usage has no "riders" entry or its text is no quota integer; the
        // line then shows a dash and creating is not allowed.
        std::optional<qint64> count;
        if (riders != usage.end())
            count = parseQuotaInteger(jsonread::text(&riders->value()).trimmed());
        QString limit = QStringLiteral("—");
        // Three outcomes: no capabilities leave the dash, capabilities without a "riders" limit
        // read "Unlimited", and otherwise the limit itself is shown, as in "Shared riders: 3 /
        // 10".
        if (capabilities) {
            const auto it = capabilities->quotaLimits.constFind(QStringLiteral("riders"));
            limit = it == capabilities->quotaLimits.constEnd() ? QStringLiteral("Unlimited") : QString::number(*it);
        }
        // Creating needs both the capabilities and a count; if either is unknown the answer is no.
        m_createAllowed = capabilities && count
            && !capabilities->quotaReached(QStringLiteral("riders"), {{QStringLiteral("riders"), *count}});
        m_capacityText = QStringLiteral("Shared riders: ") + (count ? QString::number(*count) : QStringLiteral("—"))
            + QStringLiteral(" / ") + limit;
        Q_EMIT changed();
    } catch (...) {
        // The failure may also arrive after the model is gone, and then there is nobody to tell.
        if (!self)
            co_return;
        m_createAllowed = false;
        m_capacityText = exceptionText(std::current_exception());
        Q_EMIT changed();
    }
}

QCoro::Task<std::optional<bj::object>> RiderFormModel::save()
{
    // A call during a save or after a successful one ends here without a message.
    if (m_saving || m_saved)
        co_return std::nullopt;
    QPointer<RiderFormModel> self(this);
    // Applies to new riders only, as the update request is built without the branch list.
    if (!isEdit() && m_branchIds.isEmpty()) {
        Q_EMIT message(QStringLiteral("Select a branch in Settings before saving this rider."), MessageKind::error);
        co_return std::nullopt;
    }
    if (!isValid()) {
        Q_EMIT message(QStringLiteral("Fill all required rider fields before saving."), MessageKind::error);
        co_return std::nullopt;
    }
    // Set before the first wait, so a second save call or a keystroke during the request is turned
    // away.
    setSaving(true);
    bj::object body;
    const QString password = value(Field::password);
    if (isEdit()) {
        body = RiderAccountForm::updatePayload(profileValues(), m_initialValues, password);
    } else {
        // Null money values are left out, while blank texts are sent: an empty vehicle type goes
        // as "", an empty daily salary not at all.
        for (const auto &entry : profileValues()) {
            if (!entry.value().is_null())
                body[entry.key()] = entry.value();
        }
        body["password"] = jstr(password);
        bj::array branches;
        for (const QString &id : std::as_const(m_branchIds))
            branches.push_back(jval(id));
        body["branchIds"] = std::move(branches);
    }
    // Can be true only for an edit, since a create body has just received its password and branch
    // ids.
    if (body.empty()) {
        Q_EMIT message(QStringLiteral("No changes to save."), MessageKind::info);
        setSaving(false);
        co_return std::nullopt;
    }
    std::optional<bj::object> saved;
    try {
        if (isEdit()) {
            const QString riderId = delivery::rows::text(*m_rider, {"riderId", "id"});
            QCoro::Task<bj::object> updating = DeliveryManagementService::instance().updateRider(riderId, body);
            saved = co_await std::move(updating);
        } else {
            // Asked again right before creating, because the usage shown by loadCapacity may have
            // changed since. If this throws, the handler below reports it and createRider is not
            // reached.
            QCoro::Task<void> checking = TenantCapabilitiesService::instance().requireCapacity(QStringLiteral("riders"));
            co_await std::move(checking);
            if (!self)
                co_return std::nullopt;
            QCoro::Task<bj::object> creating = DeliveryManagementService::instance().createRider(body);
            saved = co_await std::move(creating);
        }
    } catch (...) {
        if (!self)
            co_return std::nullopt;
        Q_EMIT message(exceptionText(std::current_exception()), MessageKind::error);
        setSaving(false);
        co_return std::nullopt;
    }
    // With the model gone the caller gets none, even though the request itself succeeded.
    if (!self)
        co_return std::nullopt;
    // The saved flag and the cleared password come before setSaving(false), whose signal makes
    // listeners read the state: they must find canSave already false. The password is cleared
    // directly because setValue refuses input while saving.
    m_saved = true;
    m_values[int(Field::password)].clear();
    setSaving(false);
    co_return saved;
}

QStringList RiderFormModel::branchIdsFrom(const bj::object &row)
{
    const bj::value *list = row.if_contains("branchIds");
    // A missing or null "branchIds" falls back to "branches"; an empty array does not.
    if (!list || list->is_null())
        list = row.if_contains("branches");
    QStringList ids;
    if (list && list->is_array()) {
        for (const bj::value &entry : list->get_array()) {
            const QString id = entry.is_object() ? delivery::rows::text(entry.get_object(), {"id", "branchId"})
                                                 : jsonread::text(&entry).trimmed();
            if (!id.isEmpty())
                ids.append(id);
        }
        // Returned even when empty, so "branchId" is consulted only if the row has no array at
        // all.
        return ids;
    }
    const bj::value *single = row.if_contains("branchId");
    const QString id = single ? jsonread::text(single).trimmed() : QString();
    if (!id.isEmpty())
        ids.append(id);
    return ids;
}

QStringList RiderFormModel::initialBranchIds(const std::optional<bj::object> &rider,
                                             const std::optional<QString> &branchId)
{
    if (rider) {
        QStringList ids = branchIdsFrom(*rider);
        ids.removeDuplicates();
        // A rider row that names no branch falls through to the branch passed in, as a new rider
        // does.
        if (!ids.isEmpty())
            return ids;
    }
    const QString id = branchId.value_or(QString()).trimmed();
    return id.isEmpty() ? QStringList() : QStringList{id};
}

QString RiderFormModel::optionalPkrText(const bj::object &row, std::initializer_list<std::string_view> keys)
{
    // The first key that yields a number wins; null, unreadable and non-finite texts move on to
    // the next key.
    for (std::string_view key : keys) {
        const bj::value *value = row.if_contains(key);
        if (!value || value->is_null())
            continue;
        std::optional<double> number;
        if (value->is_number()) {
            number = jsonread::number(value);
        } else {
            const QString text = jsonread::text(value).trimmed();
            bool ok = false;
            const double parsed = text.toDouble(&ok);
            if (ok && std::isfinite(parsed))
                number = parsed;
        }
        // Fractions of a minor unit are rounded with halves away from zero, so 1250.5 is formatted
        // as 1251 minor units.
        if (number)
            return PkrMoney::minorToMajorText(qint64(std::llround(*number)), 2);
    }
    return {};
}

std::optional<QString> RiderFormModel::optionalNumberError(const QString &text, const QString &label)
{
    const QString trimmed = text.trimmed();
    // Blank is valid because these amounts are optional.
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return label + QStringLiteral(" must be a number.");
    if (number < 0)
        return label + QStringLiteral(" cannot be negative.");
    return std::nullopt;
}

bool RiderFormModel::isMoneyInput(const QString &text)
{
    // Lets half-typed input through: "", ".", "12." and ".5" match, while "12.345", "-1" and
    // "1,000" do not. The anchors make the whole text count, including a trailing line break.
    static const QRegularExpression money(QStringLiteral("\\A[0-9]*\\.?[0-9]{0,2}\\z"));
    return money.match(text).hasMatch();
}
