/*
 * Exports engine symbols while the engine is built; on Windows, users import them.
 */
#pragma once

#if defined(_WIN32)
#if defined(VELQ_ENGINE_BUILDING)
#define VELQ_ENGINE_EXPORT __declspec(dllexport)
#else
#define VELQ_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define VELQ_ENGINE_EXPORT __attribute__((visibility("default")))
#endif
