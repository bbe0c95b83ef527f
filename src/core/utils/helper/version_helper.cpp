/*
 * Compares dotted versions as numbers, part by part. parse turns a text into a list, and
 * isBelowMinimum pads both lists with zeros to one length and lets the first difference decide.
 */
#include "utils/helper/version_helper.h"

#include <algorithm>
#include <limits>

QList<qint64> VersionHelper::parse(const QString &text)
{
    const QString core = text.section(u'+', 0, 0);
    QList<qint64> numbers;
    for (const QString &rawPart : core.split(u'.')) {
        const QString part = rawPart.trimmed();
        qint64 value = 0;
        for (const QChar c : part) {
            // Reading stops at the first other character: "2-beta" counts as 2, and "beta" or an
            // empty part as 0.
            if (c < u'0' || c > u'9')
                break;
            // A part too long for 64 bits stays at the largest value instead of wrapping.
            if (value > (std::numeric_limits<qint64>::max() - 9) / 10) {
                value = std::numeric_limits<qint64>::max();
                continue;
            }
            value = value * 10 + (c.unicode() - u'0');
        }
        numbers.append(value);
    }
    return numbers;
}

bool VersionHelper::isBelowMinimum(const QString &current, const QString &minimum)
{
    QList<qint64> a = parse(current);
    QList<qint64> b = parse(minimum);
    const qsizetype length = std::max(a.size(), b.size());
    a.resize(length, 0);
    b.resize(length, 0);
    for (qsizetype i = 0; i < length; ++i) {
        // Numeric, so 1.10 is not below 1.9 although it sorts first as text.
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}
