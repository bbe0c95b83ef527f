/*
 * Exports engine symbols while the engine library is built and imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KORVELIN_ENGINE_LIBRARY)
#define KORVELIN_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define KORVELIN_ENGINE_EXPORT Q_DECL_IMPORT
#endif
