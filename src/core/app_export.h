/*
 * Exports marked symbols when building the library and imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KORVELIN_APP_LIBRARY)
#define APP_EXPORT Q_DECL_EXPORT
#else
#define APP_EXPORT Q_DECL_IMPORT
#endif
