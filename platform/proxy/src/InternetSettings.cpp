#include "tsplatform/InternetSettings.h"

#include "tsplatform/CodePage.h"
#include "tsplatform/System.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tsplatform {

namespace {

const char kStoreRelative[] = "/Tessarin/InternetSettings.ini";
const char kSection[] = "Internet Settings";

bool NonEmptyEnv(const char* name, std::string& out)
{
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') return false;
    out = value;
    return true;
}

// 'text' without the given blanks at either end.
template <class Char>
std::basic_string<Char> TrimBlanks(const std::basic_string<Char>& text, const Char* blanks)
{
    size_t first = text.find_first_not_of(blanks);
    if (first == std::basic_string<Char>::npos) return std::basic_string<Char>();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string Trim(const std::string& text) { return TrimBlanks(text, " \t\r\n"); }

// True when 'a' spells the plain ASCII 'b', letter case ignored.
template <class Char>
bool EqualsNoCase(const std::basic_string<Char>& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        Char x = a[i];
        Char y = static_cast<Char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<Char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<Char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// A DWORD read the way a registry reader converts text: decimal, with an
// optional sign; anything else reads as 0.
int32_t ParseInteger(const std::string& text)
{
    std::string t = Trim(text);
    if (t.empty()) return 0;
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(t.c_str(), &end, 10);
    if (errno != 0 || end == t.c_str() || *end != '\0') return 0;
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    return static_cast<int32_t>(v);
}

std::string Unquote(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// "http://user:secret@host:port/" -> "host:port".
std::string ProxyFromUrl(const std::string& url)
{
    std::string t = ProxyWithoutCredentials(Trim(url));
    size_t scheme = t.find("://");
    if (scheme != std::string::npos) t = t.substr(scheme + 3);
    size_t slash = t.find('/');
    if (slash != std::string::npos) t = t.substr(0, slash);
    return t;
}

std::string ListFromNoProxy(const std::string& value)
{
    std::string out;
    std::stringstream in(value);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = Trim(item);
        if (item.empty()) continue;
        if (!out.empty()) out += ';';
        out += item;
    }
    return out;
}

std::u16string Wide(const std::string& utf8)
{
    std::u16string out;
    Utf8ToUtf16(utf8, out);
    return out;
}

}  // namespace

std::string ProxyWithoutCredentials(const std::string& proxy)
{
    size_t scheme = proxy.find("://");
    size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    size_t slash = proxy.find('/', host);
    size_t at = proxy.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    if (at == std::string::npos || at < host) return proxy;
    return proxy.substr(0, host) + proxy.substr(at + 1);
}

bool UserInternetSettingsPath(std::string& out)
{
    std::string base;
    if (!NonEmptyEnv("XDG_CONFIG_HOME", base)) {
        if (!UserHomeFolder(base)) return false;
        base += "/.config";
    }
    out = base + kStoreRelative;
    return true;
}

bool MachineInternetSettingsPath(std::string& out)
{
    std::string base;
    if (!CommonAppDataFolder(base)) return false;
    out = base + kStoreRelative;
    return true;
}

bool ReadInternetSettingsFile(const std::string& path, InternetSettings& out)
{
    out = InternetSettings();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;

    bool inSection = false;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            // A UTF-8 byte order mark, as Windows editors write it.
            if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
            first = false;
        }
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            inSection = close != std::string::npos && EqualsNoCase(Trim(t.substr(1, close - 1)), kSection);
            continue;
        }
        if (!inSection) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(t.substr(0, eq));
        std::string value = Unquote(Trim(t.substr(eq + 1)));
        // Registry value names ignore letter case.
        if (EqualsNoCase(key, "ProxyEnable")) {
            out.proxyEnable = {true, ParseInteger(value)};
        } else if (EqualsNoCase(key, "ProxyServer")) {
            out.proxyServer = {true, value};
        } else if (EqualsNoCase(key, "ProxyOverride")) {
            out.proxyOverride = {true, value};
        } else if (EqualsNoCase(key, "AutoConfigURL")) {
            out.autoConfigUrl = {true, value};
        } else if (EqualsNoCase(key, "AutoDetect")) {
            out.autoDetect = {true, ParseInteger(value)};
        }
    }
    if (in.bad()) {
        out = InternetSettings();
        return false;
    }
    return true;
}

InternetSettings InternetSettingsFromEnvironment()
{
    InternetSettings out;
    std::string http, https, noProxy;
    // Like libcurl, only the lower-case http_proxy counts: HTTP_PROXY can be
    // set by a web server's request headers.
    bool haveHttp = NonEmptyEnv("http_proxy", http);
    bool haveHttps = NonEmptyEnv("https_proxy", https) || NonEmptyEnv("HTTPS_PROXY", https);
    if (haveHttp) http = ProxyFromUrl(http);
    if (haveHttps) https = ProxyFromUrl(https);
    haveHttp = haveHttp && !http.empty();
    haveHttps = haveHttps && !https.empty();

    std::string server;
    if (haveHttp && haveHttps) {
        server = http == https ? http : "http=" + http + ";https=" + https;
    } else if (haveHttp) {
        server = "http=" + http;
    } else if (haveHttps) {
        server = "https=" + https;
    }
    if (!server.empty()) {
        out.proxyEnable = {true, 1};
        out.proxyServer = {true, server};
    }
    if (NonEmptyEnv("no_proxy", noProxy) || NonEmptyEnv("NO_PROXY", noProxy)) {
        std::string list = ListFromNoProxy(noProxy);
        if (!list.empty()) out.proxyOverride = {true, list};
    }
    return out;
}

bool LoadUserInternetSettings(InternetSettings& out)
{
    std::string path;
    if (UserInternetSettingsPath(path)) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) return ReadInternetSettingsFile(path, out);
    }
    out = InternetSettingsFromEnvironment();
    return true;
}

bool ReadRegistryInternetSettings(RegistryInternetSettings& out)
{
    InternetSettings s;
    if (!LoadUserInternetSettings(s)) return false;
    RegistryInternetSettings r;
    r.proxyEnable = s.proxyEnable;
    if (s.proxyServer.present) r.proxyServer = {true, Wide(s.proxyServer.value)};
    if (s.autoConfigUrl.present) r.autoConfigUrl = {true, Wide(s.autoConfigUrl.value)};
    out = r;
    return true;
}

bool GetCurrentUserProxyConfig(CurrentUserProxyConfig& out)
{
    InternetSettings s;
    if (!LoadUserInternetSettings(s)) return false;
    CurrentUserProxyConfig c;
    c.autoDetect = s.autoDetect.present && s.autoDetect.value != 0;
    c.autoConfigUrl = Wide(Trim(s.autoConfigUrl.value));
    if (s.proxyEnable.present && s.proxyEnable.value != 0) {
        c.proxy = Wide(Trim(s.proxyServer.value));
        c.proxyBypass = Wide(Trim(s.proxyOverride.value));
    }
    out = c;
    return true;
}

bool GetDefaultProxyConfig(DefaultProxyConfig& out)
{
    DefaultProxyConfig c;
    std::string path;
    InternetSettings s;
    if (MachineInternetSettingsPath(path) && ReadInternetSettingsFile(path, s)) {
        std::string server = Trim(s.proxyServer.value);
        if (!server.empty()) {
            c.accessType = kProxyAccessNamedProxy;
            c.proxy = Wide(server);
            c.proxyBypass = Wide(Trim(s.proxyOverride.value));
        }
    }
    out = c;
    return true;
}

std::u16string ProxyEntryForScheme(const std::u16string& text, const char* scheme)
{
    std::u16string bare;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"; ", start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string entry = TrimBlanks(text.substr(start, end - start), u" \t");
        start = end + 1;
        if (entry.empty()) continue;
        size_t eq = entry.find(u'=');
        if (eq == std::u16string::npos) {
            if (bare.empty()) bare = entry;
        } else if (EqualsNoCase(entry.substr(0, eq), scheme)) {
            return TrimBlanks(entry.substr(eq + 1), u" \t");
        }
    }
    return bare;
}

}  // namespace tsplatform
