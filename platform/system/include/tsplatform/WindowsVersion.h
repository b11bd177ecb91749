// What the Windows version query (GetVersionEx with the extended record,
// GetNativeSystemInfo, GetSystemMetrics, GetProductInfo) reports, and the
// processor's CPUID leaves. On Linux the version numbers are the kernel's,
// there is no product information, and the system names itself through
// 'systemName' (PRETTY_NAME of /etc/os-release).
#pragma once

#include <cstdint>
#include <string>

namespace tsplatform {

// Processor architectures as GetNativeSystemInfo numbers them.
enum ProcessorArchitecture : uint16_t {
    kArchitectureIntel = 0,
    kArchitectureIa64 = 6,
    kArchitectureAmd64 = 9,
    kArchitectureIa32OnWin64 = 10,
    kArchitectureUnknown = 0xFFFF,
};

struct WindowsVersionInfo {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    std::string servicePack;         // szCSDVersion, UTF-8
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint16_t suiteMask = 0;
    uint8_t productType = 0;         // 1 workstation, 2 domain controller, 3 server; 0 none
    uint16_t processorArchitecture = kArchitectureUnknown;
    bool serverR2 = false;           // system metric 89 (SM_SERVERR2) not 0
    bool haveProductInfo = false;    // kernel32 offers GetProductInfo
    uint32_t productInfoType = 0;    // its answer for this version and service pack
    std::string systemName;          // when not empty, the system's own name (not Windows)
};

// False when the version cannot be read; 'out' is then unchanged.
bool QueryWindowsVersion(WindowsVersionInfo& out);

// One CPUID leaf; false on a processor without CPUID.
bool Cpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx);

}  // namespace tsplatform
