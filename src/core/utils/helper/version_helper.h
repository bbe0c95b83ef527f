#pragma once

#include "app_export.h"

#include <QList>
#include <QString>

// Compares dotted version texts such as "1.4.2+57": the build part after "+" is ignored,
// missing parts count as 0 (1.3 equals 1.3.0), and each part is read from its leading digits.
class APP_EXPORT VersionHelper
{
public:
    // True when `current` is older than `minimum`.
    static bool isBelowMinimum(const QString &current, const QString &minimum);

private:
    static QList<qint64> parse(const QString &text);
};
