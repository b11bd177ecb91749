#include "tsplatform/WindowsVersion.h"

#include "tsplatform/System.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tsplatform {

namespace {

uint16_t ArchitectureOf(const char* machine)
{
    if (std::strcmp(machine, "x86_64") == 0) return kArchitectureAmd64;
    if (std::strcmp(machine, "ia64") == 0) return kArchitectureIa64;
    if (machine[0] == 'i' && std::strcmp(machine + 2, "86") == 0) return kArchitectureIntel;
    return kArchitectureUnknown;
}

}  // namespace

bool QueryWindowsVersion(WindowsVersionInfo& out)
{
    struct utsname names;
    if (uname(&names) != 0) return false;
    WindowsVersionInfo info;
    // "6.1.0-18-amd64": major, minor and the third number as the build.
    const char* at = names.release;
    uint32_t* parts[] = {&info.majorVersion, &info.minorVersion, &info.buildNumber};
    for (uint32_t* part : parts) {
        char* end = nullptr;
        unsigned long value = std::strtoul(at, &end, 10);
        if (end == at) break;
        *part = static_cast<uint32_t>(value);
        if (*end != '.') break;
        at = end + 1;
    }
    info.processorArchitecture = ArchitectureOf(names.machine);
    const OsFacts facts = QueryOsFacts();
    info.systemName = facts.haveName && !facts.name.empty() ? facts.name : std::string("Linux");
    out = info;
    return true;
}

bool Cpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx)
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid(leaf, a, b, c, d);
    eax = a;
    ebx = b;
    ecx = c;
    edx = d;
    return true;
#else
    (void)leaf;
    eax = ebx = ecx = edx = 0;
    return false;
#endif
}

}  // namespace tsplatform
