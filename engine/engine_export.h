/*
 * Exports engine symbols when VEYRA_ENGINE_BUILD is defined, and imports them otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(VEYRA_ENGINE_BUILD)
#define VEYRA_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define VEYRA_ENGINE_EXPORT Q_DECL_IMPORT
#endif
