/*
 * Reads typed values out of the variant behind a codec value, and compares and prints them.
 * Accessors test which alternative is held and return a default instead of throwing, and lookup
 * and printing build on them. The type is the variant's index cast to the enum, so the enum and
 * the variant's alternatives must stay in the same order.
 */
#include "encodable_value.h"

#include <QStringList>

namespace {
// toList and toMap return references, so their fallback must outlive the call; a local one would
// dangle.
const EncodableList emptyList;
const EncodableMap emptyMap;
} // namespace

bool EncodableValue::toBool() const
{
    const auto *v = std::get_if<bool>(&m_value);
    return v ? *v : false;
}

qint32 EncodableValue::toInt32() const
{
    const auto *v = std::get_if<qint32>(&m_value);
    return v ? *v : 0;
}

qint64 EncodableValue::toInt64() const
{
    // Widening goes one way: an int32 5 reads as 5 here, while toInt32 on an int64 5 gives 0.
    if (const auto *v = std::get_if<qint64>(&m_value))
        return *v;
    if (const auto *v = std::get_if<qint32>(&m_value))
        return *v;
    return 0;
}

double EncodableValue::toDouble() const
{
    const auto *v = std::get_if<double>(&m_value);
    return v ? *v : 0.0;
}

QString EncodableValue::toString() const
{
    const auto *v = std::get_if<QString>(&m_value);
    return v ? *v : QString();
}

QByteArray EncodableValue::toBytes() const
{
    const auto *v = std::get_if<QByteArray>(&m_value);
    return v ? *v : QByteArray();
}

const EncodableList &EncodableValue::toList() const
{
    const auto *v = std::get_if<EncodableList>(&m_value);
    // Both branches are const lvalues of one type, so no copy is made; the reference lasts no
    // longer than this value's content.
    return v ? *v : emptyList;
}

const EncodableMap &EncodableValue::toMap() const
{
    const auto *v = std::get_if<EncodableMap>(&m_value);
    return v ? *v : emptyMap;
}

const EncodableValue *EncodableValue::find(const EncodableValue &key) const
{
    // A value that is not a map gives the empty map, so the search ends at once with nullptr. Keys
    // must match in type too: an int32 1 does not find an int64 1.
    for (const auto &entry : toMap()) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

bool EncodableValue::operator==(const EncodableValue &other) const
{
    // Variants are equal when they hold the same alternative with equal content. Maps compare as
    // sequences, so the same pairs in another order are different.
    return m_value == other.m_value;
}

QString debugText(const EncodableValue &value)
{
    using Type = EncodableValue::Type;
    switch (value.type()) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int32:
        return QString::number(value.toInt32());
    case Type::Int64:
        // The suffix keeps types apart in the text: int32 5 prints as 5, int64 5 as 5L and double
        // 5.0 as 5d.
        return QString::number(value.toInt64()) + u'L';
    case Type::Double:
        // 17 significant digits tell any two different finite doubles apart; 0.1 prints as
        // 0.10000000000000001d.
        return QString::number(value.toDouble(), 'g', 17) + u'd';
    case Type::String:
        return u'"' + value.toString() + u'"';
    case Type::Bytes:
        return QStringLiteral("bytes(") + QString::fromLatin1(value.toBytes().toHex()) + u')';
    case Type::List: {
        QStringList parts;
        for (const auto &item : value.toList())
            parts << debugText(item);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case Type::Map: {
        QStringList parts;
        for (const auto &[key, item] : value.toMap())
            parts << debugText(key) + QStringLiteral(": ") + debugText(item);
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    }
    return {};
}
