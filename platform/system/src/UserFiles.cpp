#include "tsplatform/UserFiles.h"
#include "tsplatform/System.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace tsplatform {

std::string EscapedFileName(const std::string& name, size_t maxLength, const std::string& alsoKept)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            (c != '\0' && alsoKept.find(static_cast<char>(c)) != std::string::npos)) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        }
    }
    const size_t kHashLength = 17;  // '#' and 16 hex digits
    if (escaped.size() > maxLength && maxLength > kHashLength) {
        uint64_t hash = 1469598103934665603ull;  // FNV-1a, stable between processes
        for (unsigned char c : name) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "#%016llx", static_cast<unsigned long long>(hash));
        escaped = escaped.substr(0, maxLength - kHashLength) + suffix;
    }
    return escaped;
}

namespace {

bool UsersOwnFolder(const std::string& path, struct stat& st)
{
    // lstat: a link planted in /tmp must not redirect our files.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

bool IsUsersOwnFolder(const std::string& path)
{
    struct stat st;
    return UsersOwnFolder(path, st);
}

bool MakeUserOnlyFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (!UsersOwnFolder(path, st)) return false;
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

bool UserDataFallbackFolder(const std::string& name, bool create, std::string& out)
{
    std::string data;
    if (!UserAppDataFolder(data) || data.empty() || data[0] != '/') return false;
    const std::string folder = data + "/Tessarin/" + name;
    if (create) {
        // The missing folders of the path, each with mode 0700.
        const std::string parent = data + "/Tessarin";
        for (size_t slash = parent.find('/', 1);; slash = parent.find('/', slash + 1)) {
            mkdir(parent.substr(0, slash).c_str(), 0700);
            if (slash == std::string::npos) break;
        }
        if (!MakeUserOnlyFolder(folder)) return false;
    } else if (!IsUsersOwnFolder(folder)) {
        return false;
    }
    out = folder;
    return true;
}

}  // namespace tsplatform
