#pragma once

// The start-up probes behind the module state of WDModuleState.h.

#include <atomic>
#include <string>

#include <QString>

// The proxy host found by discovery. Reached through a function because
// the discovery thread may start before the library's static
// initialisation has finished.
std::u16string& gProxyHostText();
// Written and read only on the GUI thread.
extern QString gProxyUserName;
extern QString gProxyPassword;

// Wakes the threads blocked in waitForProxyDiscovery; called after every
// store of gProxyType.
void wakeProxyDiscoveryWaiters();
// Returns once proxy discovery has finished, running no events meanwhile.
void blockUntilProxyDiscovered();

// Library load: starts the two detached start-up threads.
void WDModuleAttach();
// Library unload: frees the proxy host buffer.
void WDModuleDetach();

void dnsProbeThread();
void proxyDiscoveryThread();

// Fills the three out-parameters from the current user's proxy settings;
// the type is stored last, with release order.
void discoverSystemProxy(std::atomic<int>& type, std::u16string& host, int& port);

// The proxy-text rule: "host", "host:port", "[v6]" or "[v6]:port".
void parseProxyText(const std::u16string& text, int& type, std::u16string& host, int& port);

// Makes a NUL-terminated copy of a non-empty host gProxyHostBuffer.
void storeProxyHostBuffer(const std::u16string& host);
