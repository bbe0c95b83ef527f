/*
 * Maps each toast kind to a fixed text; a value outside the four enumerators falls past the switch
 * and gives a null string.
 */
#include "utils/app_toast_type.h"

using namespace Qt::StringLiterals;

QString appToastTypeText(AppToastType type)
{
    switch (type) {
    case AppToastType::info:
        return u"AppToastType.info"_s;
    case AppToastType::success:
        return u"AppToastType.success"_s;
    case AppToastType::warning:
        return u"AppToastType.warning"_s;
    case AppToastType::error:
        return u"AppToastType.error"_s;
    }
    return {};
}
