// The current user's Internet settings (what Windows keeps under
// "Internet Settings" of the user's registry) and the two ways the
// libraries read them: the registry view and the WinHTTP view.
//
// The store is the INI file Tessarin/InternetSettings.ini below
// $XDG_CONFIG_HOME (else $HOME/.config), section [Internet Settings]. Without
// that file it is derived from the proxy environment variables.
#pragma once

#include <cstdint>
#include <string>

namespace tsplatform {

// One value of the store; 'present' is false when the key is missing.
template <class T>
struct SettingValue {
    bool present = false;
    T value{};
};

struct InternetSettings {
    SettingValue<int32_t> proxyEnable;          // "ProxyEnable"
    SettingValue<std::string> proxyServer;      // "ProxyServer", Windows syntax
    SettingValue<std::string> proxyOverride;    // "ProxyOverride", ';'-separated
    SettingValue<std::string> autoConfigUrl;    // "AutoConfigURL"
    SettingValue<int32_t> autoDetect;           // "AutoDetect"
};

// Path of the per-user store file (whether or not it exists).
bool UserInternetSettingsPath(std::string& out);
// Path of the machine-wide file that holds the WinHTTP default proxy.
bool MachineInternetSettingsPath(std::string& out);

// Reads the INI file at 'path'. False when the file is missing or cannot
// be read; 'out' is then left empty.
bool ReadInternetSettingsFile(const std::string& path, InternetSettings& out);
// Derives the settings from http_proxy, https_proxy (or HTTPS_PROXY) and
// no_proxy (or NO_PROXY). Credentials written into a proxy URL are dropped:
// the store has no place for secrets.
InternetSettings InternetSettingsFromEnvironment();

// The proxy text without the user name and password that a proxy URL may
// carry ("http://user:secret@host:port/" -> "http://host:port/"), for
// whatever is logged or shown.
std::string ProxyWithoutCredentials(const std::string& proxy);

// The user's settings: the store file when it exists, else the
// environment. False only when the file exists but cannot be read.
bool LoadUserInternetSettings(InternetSettings& out);

// Registry view: the values as a registry read would return them. Texts
// are UTF-16; a missing key reads as not present.
struct RegistryInternetSettings {
    SettingValue<int32_t> proxyEnable;
    SettingValue<std::u16string> proxyServer;
    SettingValue<std::u16string> autoConfigUrl;
};
bool ReadRegistryInternetSettings(RegistryInternetSettings& out);

// WinHTTP view of the current user's configuration
// (WinHttpGetIEProxyConfigForCurrentUser). Empty texts stand for the null
// strings WinHTTP returns; the manual proxy and its bypass list are given
// only while the manual proxy is enabled (ProxyEnable not 0).
struct CurrentUserProxyConfig {
    bool autoDetect = false;
    std::u16string autoConfigUrl;
    std::u16string proxy;
    std::u16string proxyBypass;
};
bool GetCurrentUserProxyConfig(CurrentUserProxyConfig& out);

// Access types as WinHTTP numbers them.
enum ProxyAccessType : uint32_t {
    kProxyAccessDefault = 0,
    kProxyAccessNoProxy = 1,
    kProxyAccessNamedProxy = 3,
};

// The machine's WinHTTP default (WinHttpGetDefaultProxyConfiguration):
// "ProxyServer" of the machine-wide file, none when it is absent or empty.
struct DefaultProxyConfig {
    uint32_t accessType = kProxyAccessNoProxy;
    std::u16string proxy;
    std::u16string proxyBypass;
};
bool GetDefaultProxyConfig(DefaultProxyConfig& out);

// One proxy out of a Windows proxy text, which may hold a list ("a:1;b:2",
// as automatic configuration answers) or one proxy per protocol
// ("http=a:1;https=b:2"; entries separated by ';' or blanks). The entry
// for 'scheme' (letter case ignored) wins, else the first entry without a
// protocol; a text that names only other protocols gives none.
std::u16string ProxyEntryForScheme(const std::u16string& text, const char* scheme);

}  // namespace tsplatform
