// Host look-ups in the terms of the Windows DNS API (DnsQuery for an A
// record), answered by getaddrinfo with AF_INET, which reads the hosts file
// first as the Windows resolver does.
#pragma once

#include <cstdint>
#include <string>

namespace tsplatform {

// Status numbers as the DNS API reports them.
enum DnsStatus : int32_t {
    kDnsOk = 0,
    kDnsInvalidName = 123,         // ERROR_INVALID_NAME
    kDnsServerFailure = 9002,      // DNS_ERROR_RCODE_SERVER_FAILURE
    kDnsNameError = 9003,          // DNS_ERROR_RCODE_NAME_ERROR
    kDnsNoRecords = 9501,          // DNS_INFO_NO_RECORDS
};

// True for "invalid" and every name below it (RFC 6761), letter case and a
// final dot ignored. Such names never resolve, so they are refused without
// asking any resolver: an unconfigured build sends no query.
bool IsReservedInvalidName(const std::string& host);

// Looks up an A record of 'host': kDnsOk when it has one, else one of the
// statuses above. The addresses themselves are not returned.
int32_t LookupHostA(const std::string& host);

}  // namespace tsplatform
