/*
 * Turns 16 bytes into UUID text; randomUuidV4 draws four 32-bit words and passes their raw bytes
 * to uuidV4FromBytes, which overwrites the six version and variant bits.
 */
#include "utils/helper/random_uuid.h"

#include <QRandomGenerator>

#include <array>

QString uuidV4FromBytes(QByteArray bytes)
{
    // Shorter input is filled with zero bytes and longer input cut, which keeps the indexes below
    // in range.
    bytes.resize(16, '\0');
    bytes[6] = char((quint8(bytes.at(6)) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes.at(8)) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20, 12);
}

QString randomUuidV4()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return uuidV4FromBytes(QByteArray(reinterpret_cast<const char *>(words.data()), 16));
}
