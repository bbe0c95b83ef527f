#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QString>

// A random version-4 UUID in lower-case 8-4-4-4-12 form, drawn from the system's
// cryptographically secure generator. Used where a retried request must be recognisable.
APP_EXPORT QString randomUuidV4();

// The same text for 16 given bytes (the version and variant bits are set here).
APP_EXPORT QString uuidV4FromBytes(QByteArray bytes);
