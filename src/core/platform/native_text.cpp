#include "platform/native_text.h"

#include <QTextDocument>

QString NativeText::capped(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    if (limit <= 0)
        return {};
    qsizetype keep = limit - 1; // room for the ellipsis
    // Never leave half of a surrogate pair behind.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString NativeText::plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(capped(text, toolTipLimit), Qt::WhiteSpaceNormal);
}
