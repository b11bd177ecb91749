// Numbers of the WinHTTP interface that the request objects keep: error
// numbers, access types, request flags, secure protocols and
// authentication schemes and targets.
#pragma once

#include <cstdint>

namespace tsplatform {

enum WinHttpError : uint32_t {
    kWinHttpOk = 0,
    kWinHttpNotEnoughMemory = 8,          // ERROR_NOT_ENOUGH_MEMORY
    kWinHttpInvalidParameter = 87,        // ERROR_INVALID_PARAMETER
    kWinHttpTimeout = 12002,              // ERROR_WINHTTP_TIMEOUT
    kWinHttpInternalError = 12004,        // ERROR_WINHTTP_INTERNAL_ERROR
    kWinHttpInvalidUrl = 12005,           // ERROR_WINHTTP_INVALID_URL
    kWinHttpUnrecognizedScheme = 12006,   // ERROR_WINHTTP_UNRECOGNIZED_SCHEME
    kWinHttpNameNotResolved = 12007,      // ERROR_WINHTTP_NAME_NOT_RESOLVED
    kWinHttpIncorrectHandleState = 12019, // ERROR_WINHTTP_INCORRECT_HANDLE_STATE
    kWinHttpCannotConnect = 12029,        // ERROR_WINHTTP_CANNOT_CONNECT
    kWinHttpConnectionError = 12030,      // ERROR_WINHTTP_CONNECTION_ERROR
    kWinHttpHeaderNotFound = 12150,       // ERROR_WINHTTP_HEADER_NOT_FOUND
    kWinHttpInvalidServerResponse = 12152,  // ERROR_WINHTTP_INVALID_SERVER_RESPONSE
    kWinHttpRedirectFailed = 12156,       // ERROR_WINHTTP_REDIRECT_FAILED
    kWinHttpSecureFailure = 12175,        // ERROR_WINHTTP_SECURE_FAILURE
};

// Access types of WinHttpOpen.
enum WinHttpAccessType : uint32_t {
    kWinHttpAccessDefaultProxy = 0,   // the machine's WinHTTP default
    kWinHttpAccessNoProxy = 1,
    kWinHttpAccessNamedProxy = 3,
};

// WinHttpOpenRequest flag for TLS.
constexpr uint32_t kWinHttpFlagSecure = 0x00800000;

// WINHTTP_OPTION_SECURE_PROTOCOLS flags.
enum WinHttpSecureProtocol : uint32_t {
    kWinHttpProtocolSsl2 = 0x008,
    kWinHttpProtocolSsl3 = 0x020,
    kWinHttpProtocolTls1 = 0x080,
    kWinHttpProtocolTls1_1 = 0x200,
    kWinHttpProtocolTls1_2 = 0x800,
    kWinHttpProtocolTls1_3 = 0x2000,
};

enum WinHttpAuthScheme : uint32_t {
    kWinHttpAuthBasic = 0x01,
    kWinHttpAuthNtlm = 0x02,
    kWinHttpAuthPassport = 0x04,
    kWinHttpAuthDigest = 0x08,
    kWinHttpAuthNegotiate = 0x10,
};

enum WinHttpAuthTarget : uint32_t {
    kWinHttpAuthTargetServer = 0,
    kWinHttpAuthTargetProxy = 1,
};

}  // namespace tsplatform
