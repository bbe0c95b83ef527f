/*
 * Derives the version token of an image from the first time stamp its record offers. The JSON type
 * of the stamp decides how it is written as text.
 */
#include "utils/helper/image_version_helper.h"

#include "utils/helper/local_time.h"

#include <cmath>

QString ImageVersionHelper::tokenFromMap(const bj::object &record)
{
    // The lookup works on a JSON value, so the object is wrapped in one; it must outlive stamp,
    // which is read to the end of the function.
    const bj::value holder(record);
    const bj::value *stamp = jsonread::firstPresent(&holder, {"imageUpdatedAt", "updatedAt", "createdAt"});
    if (!stamp)
        return {};
    if (stamp->is_int64())
        return QString::number(stamp->as_int64());
    if (stamp->is_uint64())
        return QString::number(stamp->as_uint64());
    if (stamp->is_double()) {
        // The bound lies just under the qint64 limit of about 9.22e18, since converting a larger
        // double is undefined; 1700000000.9 gives "1700000000".
        const double truncated = std::trunc(stamp->as_double());
        // Only an out-of-range literal gets here without a finite value; it names no version.
        if (!std::isfinite(truncated) || std::fabs(truncated) >= 9.2e18)
            return {};
        return QString::number(qint64(truncated));
    }
    if (stamp->is_string()) {
        const QString text = qstr(stamp->as_string());
        // Spellings of one instant share a token: "2025-03-01T19:00:00Z" and
        // "2025-03-01T20:00:00+01:00" both give 1740855600000.
        if (const std::optional<QDateTime> time = LocalTime::parse(text))
            return QString::number(time->toMSecsSinceEpoch());
        return text.trimmed();
    }
    return {};
}
