#include "tsplatform/System.h"

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace tsplatform {

namespace {

bool HostName(std::string& out)
{
    char buf[HOST_NAME_MAX + 2] = {};
    if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return false;
    out = buf;
    return true;
}

}  // namespace

bool UserName(std::string& out)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || result == nullptr ||
        pw.pw_name == nullptr || *pw.pw_name == '\0')
        return false;
    out = pw.pw_name;
    return true;
}

bool ComputerName(std::string& out)
{
    std::string host;
    if (!HostName(host)) return false;
    out = host.substr(0, host.find('.'));
    return true;
}

bool SamCompatibleName(std::string& out)
{
    std::string computer;
    std::string user;
    if (!ComputerName(computer) || !UserName(user)) return false;
    out = computer + "\\" + user;
    return true;
}

bool PhysicalDnsDomain(std::string& out)
{
    std::string host;
    if (!HostName(host)) return false;
    std::string canonical = host;
    if (host.find('.') == std::string::npos) {
        struct addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_flags = AI_CANONNAME;
        struct addrinfo* info = nullptr;
        // A host name the resolver does not know simply has no domain.
        if (getaddrinfo(host.c_str(), nullptr, &hints, &info) == 0 && info != nullptr) {
            if (info->ai_canonname != nullptr) canonical = info->ai_canonname;
            freeaddrinfo(info);
        }
    }
    size_t dot = canonical.find('.');
    out = dot == std::string::npos ? std::string() : canonical.substr(dot + 1);
    return true;
}

}  // namespace tsplatform
