/*
 * Reads the answer holding a section's brand order into typed fields. Every check ends in the same
 * exception with the same message, so a caller learns that the answer is invalid but not which
 * member was at fault. Nothing is returned until the last brand has been read.
 */
#include "models/section_brand_order.h"

namespace {

// Marked as not returning so the compiler knows that pointers tested before a call to it are valid
// afterwards.
[[noreturn]] void brandOrderFail()
{
    throw MarketplaceHomeFormatError(QStringLiteral("Invalid section brand order."));
}

QString brandOrderString(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || !value->is_string())
        brandOrderFail();
    return qstr(value->get_string());
}

} // namespace

SectionBrandOrder SectionBrandOrder::fromMap(const bj::object &map)
{
    SectionBrandOrder order;
    order.sectionId = brandOrderString(map, "sectionId");
    order.title = brandOrderString(map, "title");
    order.updatedAt = brandOrderString(map, "updatedAt");

    const bj::value *types = map.if_contains("businessTypes");
    if (!types || !types->is_array())
        brandOrderFail();
    // One code that is not text fails the whole order; an empty list passes.
    for (const bj::value &code : types->get_array()) {
        if (!code.is_string())
            brandOrderFail();
        order.businessTypes.append(qstr(code.get_string()));
    }

    // The only optional member: missing and null both leave it absent, while a number or an object
    // fails.
    const bj::value *type = map.if_contains("businessType");
    if (type && !(type->is_string() || type->is_null()))
        brandOrderFail();
    if (type && type->is_string())
        order.businessType = qstr(type->get_string());

    const bj::value *custom = map.if_contains("hasCustomOrder");
    if (!custom || !custom->is_bool())
        brandOrderFail();
    order.hasCustomOrder = custom->get_bool();

    const bj::value *brands = map.if_contains("brands");
    if (!brands || !brands->is_array())
        brandOrderFail();
    for (const bj::value &entry : brands->get_array()) {
        if (!entry.is_object())
            brandOrderFail();
        const bj::object &fields = entry.get_object();
        const bj::value *brand = fields.if_contains("brand");
        const bj::value *position = fields.if_contains("sectionSortOrder");
        // Positions must be JSON integers, so 2.0 is refused. The list keeps the order of the
        // answer and is not sorted by position.
        if (!brand || !brand->is_object() || !position || !(position->is_int64() || position->is_uint64()))
            brandOrderFail();
        SectionBrandEntry read;
        read.brand = RestaurantBrand::fromMap(brand->get_object());
        read.sectionSortOrder = position->is_int64() ? position->get_int64() : qint64(position->get_uint64());
        order.brands.append(std::move(read));
    }
    return order;
}
