#pragma once

// Value types that the data-driven tests put in QTest columns, declared in one place: a
// unity build compiles several test files as one unit, where a second declaration of the
// same type would be a redefinition.

#include "engine/method_channel.h"
#include "models/admin_role.h"
#include "widgets/app_feedback.h"
#include "widgets/line_icons.h"

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(AdminRole)
Q_DECLARE_METATYPE(AppToastType)
Q_DECLARE_METATYPE(MethodResponse::Kind)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(LineIcon)
