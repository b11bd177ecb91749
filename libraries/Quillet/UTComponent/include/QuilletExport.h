#pragma once

// Symbols of the usage library's exported interface.
#if defined(QUILLET_BUILDING)
#define QUILLET_API __attribute__((visibility("default")))
#else
#define QUILLET_API
#endif
