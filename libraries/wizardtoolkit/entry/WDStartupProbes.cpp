/*
 * Finds out in two background threads, started when the library loads, whether DNS answers and
 * which proxy the user's settings name. The DNS thread stores its answer in gInternetState; the
 * proxy thread takes a proxy text from the settings or from automatic configuration and passes it
 * through parseProxyText and publish. Readers go by the atomic type, so host, port and buffer are
 * written before it and the waiters are woken after it. WDModuleDetach frees the buffer only once
 * discovery has ended.
 */
#include "WDStartupProbes.h"

#include <system_error>
#include <thread>

#include "WDDeploymentSettings.h"
#include "WDModuleState.h"
#include "tsplatform/AutoProxy.h"
#include "tsplatform/Dns.h"
#include "tsplatform/InternetSettings.h"

namespace {

std::u16string trimmed(const std::u16string& text)
{
    const char16_t* blanks = u" \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::u16string::npos) return std::u16string();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// An unsigned decimal number; 0 when the text is not one.
int portNumber(const std::u16string& text)
{
    if (text.empty()) return 0;
    unsigned long value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + static_cast<unsigned long>(c - u'0');
        if (value > 0xFFFFFFFFul) return 0;
    }
    return static_cast<int>(value);
}

std::u16string fromQString(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// Publishes one outcome: host, port and buffer before the type.
void publish(std::atomic<int>& type, std::u16string& host, int& port, int newType,
             const std::u16string& newHost, int newPort)
{
    // Host and port are plain variables: the release store of the type below is what makes them
    // visible to a thread that loads it with acquire. Type, host and port belong to the caller,
    // while the buffer and the waiters are module-wide.
    host = newHost;
    port = newPort;
    if (newType == 1) storeProxyHostBuffer(newHost);
    type.store(newType, std::memory_order_release);
    // Must follow the store: a waiter tests the type again when woken and would go back to sleep
    // on the old value.
    wakeProxyDiscoveryWaiters();
}

void startDetached(void (*body)())
{
    // When no thread can be started, the constructor throws std::system_error before detach();
    // WDModuleAttach catches it.
    std::thread(body).detach();
}

}  // namespace

void parseProxyText(const std::u16string& text, int& type, std::u16string& host, int& port)
{
    if (text.empty()) {
        type = 0;
        host.clear();
        port = 0;
        return;
    }
    type = 1;
    size_t colons = 0;
    for (char16_t c : text) colons += c == u':' ? 1 : 0;
    if (colons == 0) {
        host = text;
        port = 80;
    } else if (colons == 1) {
        size_t colon = text.find(u':');
        host = text.substr(0, colon);
        port = portNumber(text.substr(colon + 1));
    } else {
        // The last bracket tells a port's colon from one inside an IPv6 address. In "[::1]" the
        // bracket (4) lies behind the last colon (2), so the whole text is the host and the port
        // is 80; in "[::1]:3128" the colon (5) lies behind the bracket, which gives "[::1]" and
        // 3128.
        size_t lastColon = text.rfind(u':');
        size_t lastBracket = text.rfind(u']');
        if (lastBracket != std::u16string::npos && lastBracket > lastColon) {
            host = text;
            port = 80;
        } else {
            host = text.substr(0, lastColon);
            port = portNumber(text.substr(lastColon + 1));
        }
    }
}

void storeProxyHostBuffer(const std::u16string& host)
{
    if (host.empty()) return;
    char16_t* buffer = new char16_t[host.size() + 1];
    host.copy(buffer, host.size());
    buffer[host.size()] = u'\0';
    // The new copy is complete before the pointer moves to it, and the old one is freed only after
    // that.
    char16_t* previous = gProxyHostBuffer;
    gProxyHostBuffer = buffer;
    delete[] previous;
}

void discoverSystemProxy(std::atomic<int>& type, std::u16string& host, int& port)
{
    int newType = 0;
    std::u16string newHost;
    int newPort = 0;

    tsplatform::RegistryInternetSettings registry;
    // A failed read may leave the structure partly filled, so it is replaced by an empty one,
    // which counts as no proxy and no script.
    if (!tsplatform::ReadRegistryInternetSettings(registry)) registry = tsplatform::RegistryInternetSettings();
    const int proxyEnable = registry.proxyEnable.present ? registry.proxyEnable.value : 0;
    if (proxyEnable == 1) {
        // Windows texts name one proxy per protocol ("http=a:1;https=b:2"):
        // the toolkit's requests take the entry for http.
        const std::u16string server = trimmed(registry.proxyServer.value);
        parseProxyText(tsplatform::ProxyEntryForScheme(server, "http"), newType, newHost, newPort);
        publish(type, host, port, newType, newHost, newPort);
        return;
    }

    std::u16string scriptUrl = registry.autoConfigUrl.value;
    bool autoDetect = false;
    // autoDetect can become true only in here, so without a script URL in the registry no
    // automatic discovery takes place. If the configuration cannot be had, the registry's URL
    // stays in use.
    if (!scriptUrl.empty()) {
        tsplatform::CurrentUserProxyConfig config;
        if (tsplatform::GetCurrentUserProxyConfig(config)) {
            scriptUrl = config.autoConfigUrl;
            autoDetect = config.autoDetect;
        }
    }

    if (autoDetect || !scriptUrl.empty()) {
        tsplatform::AutoProxySession session;
        if (!session.Open()) {
            // Host and port keep their values.
            type.store(0, std::memory_order_release);
            wakeProxyDiscoveryWaiters();
            return;
        }
        tsplatform::AutoProxyOptions options;
        options.autoLogonIfChallenged = true;
        // A script URL wins over automatic detection: with both present only the URL is passed on.
        if (scriptUrl.empty()) {
            options.autoDetect = true;
            options.autoDetectFlags = tsplatform::kAutoDetectDhcp | tsplatform::kAutoDetectDnsA;
        } else {
            options.configUrl = scriptUrl;
        }
        options.caBundle = WDDeploymentSettings::instance().caBundle().toStdString();
        tsplatform::ProxyForUrl info;
        const std::u16string testUrl = fromQString(WDDeploymentSettings::instance().proxyTestUrl());
        if (!session.GetProxyForUrl(testUrl, options, info)) {
            session.Close();
            publish(type, host, port, 0, std::u16string(), 0);
            return;
        }
        session.Close();
        // A list ("a:1;b:2") names its proxies in order of preference.
        parseProxyText(tsplatform::ProxyEntryForScheme(info.proxy, "http"), newType, newHost, newPort);
        publish(type, host, port, newType, newHost, newPort);
        return;
    }

    publish(type, host, port, 0, std::u16string(), 0);
}

void dnsProbeThread()
{
    const WDDeploymentSettings& settings = WDDeploymentSettings::instance();
    // This lookup alone decides between 0 and 1; the second one only delays the store of 1 until
    // it returns.
    if (tsplatform::LookupHostA(settings.dnsProbeHost1().toStdString()) != tsplatform::kDnsOk) {
        gInternetState.store(0, std::memory_order_release);
        return;
    }
    tsplatform::LookupHostA(settings.dnsProbeHost2().toStdString());
    gInternetState.store(1, std::memory_order_release);
}

void proxyDiscoveryThread() { discoverSystemProxy(gProxyType, gProxyHostText(), gProxyPort); }

void WDModuleAttach()
{
    // Has to come before the threads start: set later, -1 could overwrite a finished discovery and
    // leave its waiters asleep.
    gProxyType.store(-1, std::memory_order_release);
    // Reads the environment here, while neither start-up thread exists yet; they then find the
    // object ready.
    WDDeploymentSettings::instance();
    // The library stays loaded for the life of the process (it is linked
    // with nodelete), so the threads never outlive their code.
    try {
        startDetached(dnsProbeThread);
    } catch (const std::system_error&) {
        gInternetState.store(0, std::memory_order_release);
    }
    try {
        startDetached(proxyDiscoveryThread);
    } catch (const std::system_error&) {
        // Nobody would ever end the wait for discovery.
        gProxyType.store(0, std::memory_order_release);
        wakeProxyDiscoveryWaiters();
    }
}

void WDModuleDetach()
{
    // A discovery still running at exit may be writing the buffer; it is
    // left to the process's end then.
    if (gProxyType.load(std::memory_order_acquire) >= 0 && gProxyHostBuffer != nullptr) {
        delete[] gProxyHostBuffer;
        gProxyHostBuffer = nullptr;
    }
}
