#pragma once

#include "engine_export.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

class EncodableValue;

// Lists keep their order; maps keep insertion order and accept any value as a key
// (text, numbers, even lists), which is why a map is a sequence of pairs rather than
// a hash: the codec must hand back exactly what it was given.
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;

// One value of the standard message codec. Integers keep their width: an int32 and an
// int64 holding the same number are different values, and so are 1 and 1.0.
class KORVELIN_ENGINE_EXPORT EncodableValue
{
public:
    enum class Type { Null,
                      Bool,
                      Int32,
                      Int64,
                      Double,
                      String,
                      Bytes,
                      List,
                      Map };

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) { }
    EncodableValue(bool value)
        : m_value(value) { }
    EncodableValue(qint32 value)
        : m_value(value) { }
    EncodableValue(qint64 value)
        : m_value(value) { }
    EncodableValue(double value)
        : m_value(value) { }
    EncodableValue(const QString &value)
        : m_value(value) { }
    EncodableValue(const char16_t *value)
        : m_value(QString::fromUtf16(value)) { }
    EncodableValue(const QByteArray &value)
        : m_value(value) { }
    EncodableValue(EncodableList value)
        : m_value(std::move(value)) { }
    EncodableValue(EncodableMap value)
        : m_value(std::move(value)) { }
    // Plain C strings are ambiguous (text or bytes?) and would silently become bool.
    EncodableValue(const char *) = delete;

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt32() const { return type() == Type::Int32; }
    bool isInt64() const { return type() == Type::Int64; }
    bool isDouble() const { return type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    // Accessors of the wrong type return an empty value of the asked type.
    bool toBool() const;
    qint32 toInt32() const;
    qint64 toInt64() const; // also widens an int32
    double toDouble() const;
    QString toString() const;
    QByteArray toBytes() const;
    const EncodableList &toList() const;
    const EncodableMap &toMap() const;

    // The value stored under `key` in a map (first match), or nullptr.
    const EncodableValue *find(const EncodableValue &key) const;

    bool operator==(const EncodableValue &other) const;
    bool operator!=(const EncodableValue &other) const { return !(*this == other); }

private:
    std::variant<std::monostate, bool, qint32, qint64, double, QString, QByteArray, EncodableList,
                 EncodableMap>
        m_value;
};

// Readable form for test failures and diagnostics, e.g. {"title": "x", 1: [true, null]}.
KORVELIN_ENGINE_EXPORT QString debugText(const EncodableValue &value);

Q_DECLARE_METATYPE(EncodableValue)
