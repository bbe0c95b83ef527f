/*
 * Copies a menu item and shrinks its template-linked add-on groups to references, leaving the
 * caller's item untouched.
 */
#include "models/menu_item_write_payload.h"

bj::object menuItemWritePayload(const bj::object &item)
{
    bj::object payload = item;
    bj::value *groups = payload.if_contains("addOnGroups");
    if (!groups || !groups->is_array())
        return payload;
    for (bj::value &group : groups->as_array()) {
        if (!group.is_object())
            continue;
        const bj::value *linked = group.as_object().if_contains("isTemplateLinked");
        // Only a JSON true counts as linked; a group with the text "true" is sent in full.
        if (!linked || !linked->is_bool() || !linked->as_bool())
            continue;
        const bj::value *templateId = group.as_object().if_contains("templateId");
        bj::object reference;
        // The id is copied before the group is overwritten below, since the pointer leads into
        // that group.
        reference["templateId"] = templateId ? *templateId : bj::value(nullptr);
        reference["isTemplateLinked"] = true;
        group = std::move(reference);
    }
    return payload;
}
