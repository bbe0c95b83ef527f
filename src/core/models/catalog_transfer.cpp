/*
 * Keeps a catalog transfer request as fixed JSON text, checks it against the sending rules, and
 * reads the replies to it leniently. A request comes either from a fresh body or through
 * restore(), which takes the object that stored() produces; both paths end in the same kind of
 * serialized text. Accessors decode that text again on each call, so changing a returned body
 * never alters what is sent. validate() reports a broken rule as a message, while restore() throws
 * for a saved request it cannot use.
 */
#include "models/catalog_transfer.h"

#include "utils/helper/random_uuid.h"
#include "utils/helper/uuid_helper.h"

#include <QSet>

#include <cmath>

CatalogTransferFormatError::CatalogTransferFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

CatalogTransferFormatError::~CatalogTransferFormatError() = default;

namespace {

QString transferText(const bj::object &body, std::string_view key)
{
    return jsonread::text(body.if_contains(key));
}

// A null pointer counts as "not a UUID", so callers can pass the result of if_contains() straight
// in.
bool transferIsUuidText(const bj::value *value)
{
    return value && value->is_string() && UuidHelper::isUuid(QStringView(qstr(value->get_string())));
}

} // namespace

CatalogTransferRequest::CatalogTransferRequest(bool branchSettings, const bj::object &body)
    : m_branchSettings(branchSettings), m_json(writeJson(body))
{
}

CatalogTransferRequest::CatalogTransferRequest(bool branchSettings, QByteArray json)
    : m_branchSettings(branchSettings), m_json(std::move(json))
{
}

// A missing or non-boolean flag reads as false, so {"body": {...}} alone comes back as a brand
// transfer. Only the body is mandatory.
CatalogTransferRequest CatalogTransferRequest::restore(const bj::object &stored)
{
    const bj::value *flag = stored.if_contains("branchSettings");
    const bj::value *body = stored.if_contains("body");
    if (!body || !body->is_object())
        throw CatalogTransferFormatError(QStringLiteral("The saved transfer request has no body."));
    // A body that JSON cannot hold (a non-finite number put there by code) is as unreadable as
    // one that is missing: the reader's own error, never the writer's.
    try {
        return CatalogTransferRequest(flag && flag->is_bool() && flag->get_bool(), writeJson(*body));
    } catch (const JsonWriteError &) {
        throw CatalogTransferFormatError(QStringLiteral("The saved transfer request could not be read."));
    }
}

// Text that does not parse to an object yields an empty object instead of an error. Each call
// parses the whole text, so code that reads several fields should take the body once, as
// validate() does.
bj::object CatalogTransferRequest::body() const
{
    std::optional<bj::value> parsed = parseJson(m_json);
    return parsed && parsed->is_object() ? std::move(parsed->get_object()) : bj::object();
}

bj::object CatalogTransferRequest::stored() const
{
    bj::object out;
    out["branchSettings"] = m_branchSettings;
    out["body"] = body();
    return out;
}

QByteArray CatalogTransferRequest::storedText() const
{
    return writeJson(stored());
}

QString CatalogTransferRequest::requestId() const
{
    return transferText(body(), "requestId");
}

// For branch settings the body's own "operation" is ignored here; validate() lets it be absent or
// "COPY".
QString CatalogTransferRequest::operation() const
{
    return m_branchSettings ? QStringLiteral("COPY_SETTINGS") : transferText(body(), "operation");
}

// Rules run in a fixed order and the first failure wins. The order also matters to the code: the
// id set filled early on is what the rename check at the end looks names up in.
std::optional<QString> CatalogTransferRequest::validate() const
{
    const bj::object b = body();
    if (!UuidHelper::isUuid(QStringView(transferText(b, "requestId"))))
        return QStringLiteral("A valid request ID is required.");
    const QString resource = transferText(b, "resourceType");
    const bool items = resource == QLatin1String("ITEMS");
    if (!items && resource != QLatin1String("CATEGORIES"))
        return QStringLiteral("Choose items or categories.");

    const int limit = items ? 1000 : 100;
    QSet<QString> ids;
    bool idsValid = false;
    if (const bj::value *list = b.if_contains("ids"); list && list->is_array()) {
        const bj::array &array = list->get_array();
        // The flag starts out false, so a missing or non-array "ids" is refused as well. Testing
        // the size first makes the loop stop at once on an oversized list.
        idsValid = !array.empty() && array.size() <= std::size_t(limit);
        for (const bj::value &id : array) {
            if (!idsValid)
                break;
            if (!transferIsUuidText(&id)) {
                idsValid = false;
            } else {
                const QString text = qstr(id.get_string());
                // The lookup has to come before the insert, or each id would look like its own
                // duplicate. Ids are compared as exact text, so letter case counts.
                idsValid = !ids.contains(text);
                ids.insert(text);
            }
        }
    }
    if (!idsValid)
        return QStringLiteral("Select between 1 and %1 unique %2.").arg(limit).arg(resource.toLower());

    const bj::value *source = b.if_contains(m_branchSettings ? "sourceBranchId" : "sourceBrandId");
    const bj::value *destination = b.if_contains(m_branchSettings ? "destinationBranchId" : "destinationBrandId");
    // The UUID tests come first because they also prove both pointers are non-null strings, which
    // the get_string() calls after them rely on.
    if (!transferIsUuidText(source) || !transferIsUuidText(destination) || source->get_string() == destination->get_string())
        return QStringLiteral("Choose different source and destination %1.")
            .arg(m_branchSettings ? QStringLiteral("branches") : QStringLiteral("brands"));

    if (m_branchSettings) {
        const bj::value *op = b.if_contains("operation");
        // An absent "operation" is accepted, but a JSON null is present without being a string, so
        // it fails.
        if (op && !(op->is_string() && op->get_string() == "COPY"))
            return QStringLiteral("Branch settings support Copy only.");
        return std::nullopt;
    }
    const QString op = operation();
    if (op != QLatin1String("COPY") && op != QLatin1String("MOVE"))
        return QStringLiteral("Choose Copy or Move.");
    if (items) {
        if (!transferIsUuidText(b.if_contains("destinationCategoryId")))
            return QStringLiteral("Select a destination category.");
        const bj::value *sub = b.if_contains("destinationSubcategoryId");
        // The subcategory is optional: absent and null both mean none, and any other value has to
        // be a UUID.
        if (sub && !sub->is_null() && !transferIsUuidText(sub))
            return QStringLiteral("Select a valid subcategory.");
    } else if (b.contains("destinationCategoryId") || b.contains("destinationSubcategoryId")) {
        // Mere presence of either key is refused, even with a null value, unlike the item case
        // above.
        return QStringLiteral("Category transfers create their own destination categories.");
    }

    for (const std::string_view key : {std::string_view("itemNameOverrides"), std::string_view("categoryNameOverrides")}) {
        const bj::value *overrides = b.if_contains(key);
        if (!overrides || overrides->is_null())
            continue;
        if (!overrides->is_object())
            return QStringLiteral("Invalid name overrides.");
        const bj::object &map = overrides->get_object();
        const bool categoryKey = key == "categoryNameOverrides";
        // An empty "categoryNameOverrides" object is tolerated in an item transfer, as it renames
        // nothing.
        if (categoryKey && items && !map.empty())
            return QStringLiteral("Category names can only change in a category transfer.");
        // In a category transfer "ids" holds category ids, so item renames cannot be matched
        // against it and are exempt. Item renames in an item transfer and category renames in a
        // category transfer must both name selected records.
        const bool onlySelected = categoryKey || items;
        for (const auto &entry : map) {
            const QString id = qstr(entry.key());
            const QString name = entry.value().is_string() ? qstr(entry.value().get_string()).trimmed() : QString();
            // Length is measured after trimming, in UTF-16 units: a name of spaces fails, and 255
            // letters with a space on each side pass.
            if (!UuidHelper::isUuid(QStringView(id.trimmed())) || !entry.value().is_string() || name.isEmpty() || name.size() > 255)
                return QStringLiteral("Destination names must contain 1–255 characters.");
            if (onlySelected && !ids.contains(id))
                return QStringLiteral("Rename only selected records.");
        }
    }
    return std::nullopt;
}

QList<bj::object> catalogRows(const bj::value *value)
{
    return jsonread::objects(value);
}

QString newCatalogTransferId()
{
    return randomUuidV4();
}

QStringList CatalogTransferReply::warnings() const
{
    QStringList out;
    const bj::value *list = m_data.if_contains("warnings");
    if (!list || !list->is_array())
        return out;
    for (const bj::value &warning : list->get_array())
        out.append(jsonread::text(&warning));
    return out;
}

qint64 CatalogTransferReply::count(std::string_view key) const
{
    const bj::value *value = m_data.if_contains(key);
    if (!value)
        return 0;
    if (value->is_int64())
        return value->get_int64();
    // A value above the signed range reads as 0; a plain cast could turn it into a negative count.
    if (value->is_uint64())
        return value->get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(value->get_uint64());
    if (value->is_double()) {
        const double d = std::trunc(value->get_double());
        // The bound lies just under 2^63 (about 9.223e18), so the cast below cannot overflow; NaN
        // and infinities give 0. Ordinary values truncate: 2.9 becomes 2 and -2.9 becomes -2.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return 0;
        return qint64(d);
    }
    return 0;
}

bool CatalogTransferPreview::inventoryLinked() const
{
    const bj::value *list = m_data.if_contains("inventoryLinkedItemIds");
    return list && list->is_array() && !list->get_array().empty();
}

// Only a JSON true allows execution; an absent flag, a number or the text "true" all read as
// false.
bool CatalogTransferPreview::canExecute() const
{
    const bj::value *flag = m_data.if_contains("canExecute");
    return flag && flag->is_bool() && flag->get_bool();
}

QString CatalogTransferResult::id() const
{
    return jsonread::text(m_data.if_contains("transferId"));
}

QString CatalogTransferResult::operation() const
{
    return jsonread::text(m_data.if_contains("operation"));
}
