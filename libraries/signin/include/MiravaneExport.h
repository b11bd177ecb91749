#pragma once

// Symbols of the sign-in library's exported interface.
#if defined(MIRAVANE_BUILDING)
#define MIRAVANE_EXPORT __attribute__((visibility("default")))
#else
#define MIRAVANE_EXPORT
#endif
