#include "tsplatform/Dns.h"

#include <netdb.h>
#include <sys/socket.h>

namespace tsplatform {

bool IsReservedInvalidName(const std::string& host)
{
    std::string name = host;
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (!name.empty() && name.back() == '.') name.pop_back();
    static const std::string kSuffix = ".invalid";
    return name == "invalid" ||
           (name.size() > kSuffix.size() &&
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0);
}

int32_t LookupHostA(const std::string& host)
{
    if (host.empty()) return kDnsInvalidName;
    if (IsReservedInvalidName(host)) return kDnsNameError;
    struct addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* info = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &info);
    if (info != nullptr) freeaddrinfo(info);
    switch (rc) {
    case 0:
        return kDnsOk;
    case EAI_NONAME:
        return kDnsNameError;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return kDnsNoRecords;
    default:
        return kDnsServerFailure;
    }
}

}  // namespace tsplatform
