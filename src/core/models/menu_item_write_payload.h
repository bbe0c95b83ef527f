#pragma once

#include "app_export.h"
#include "utils/json/json.h"

// The item map as it is sent: an add-on group linked to a template goes as its template
// reference only ({"templateId", "isTemplateLinked": true}), since the server owns the
// template's options; everything else is copied unchanged.
APP_EXPORT bj::object menuItemWritePayload(const bj::object &item);
