#pragma once

// The toolkit's module-wide network state, filled in the background as soon
// as the library is loaded: the DNS probe's answer and the proxy that the
// current user's settings name.

#include <atomic>

#include <QString>

#include "WendmarkExport.h"

// -1 the probe has not finished, 0 no internet, 1 internet.
extern WENDMARK_API std::atomic<int> gInternetState;
// -1 discovery not finished, 0 no proxy, 1 a proxy host and port are known.
// Load it with acquire order before reading gProxyPort and gProxyHostBuffer.
extern WENDMARK_API std::atomic<int> gProxyType;
extern WENDMARK_API int gProxyPort;
// The proxy host, NUL-terminated; null while none was found.
extern WENDMARK_API char16_t* gProxyHostBuffer;

// The answer of the start-up DNS probe (gInternetState); never waits.
extern "C" WENDMARK_API int WDDetectInternet();

// Returns once proxy discovery has finished, processing the calling
// thread's events meanwhile; between them it sleeps rather than polls.
WENDMARK_API void waitForProxyDiscovery();

// The proxy credentials last accepted in the network probe's dialog.
WENDMARK_API void setStoredProxyUserName(const QString& userName);
WENDMARK_API void setStoredProxyPassword(const QString& password);
