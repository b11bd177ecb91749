#pragma once

// Symbols of the dialog server's exported interface.
#if defined(KTVMAIN_BUILDING)
#define KTVMAIN_API __attribute__((visibility("default")))
#else
#define KTVMAIN_API
#endif
