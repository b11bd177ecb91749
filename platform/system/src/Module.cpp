#include "tsplatform/System.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace tsplatform {

namespace {

bool ProgramPath(std::string& out)
{
    std::vector<char> buf(4096);
    for (int attempt = 0; attempt < 5; ++attempt) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n <= 0) return false;
        if (static_cast<size_t>(n) < buf.size()) {
            out.assign(buf.data(), static_cast<size_t>(n));
            return true;
        }
        buf.resize(buf.size() * 2);
    }
    return false;
}

}  // namespace

bool ModulePathOf(const void* address, std::string& out)
{
    if (address == nullptr) return ProgramPath(out);
    Dl_info info = {};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
    // The program itself is reported by the name it was started with,
    // which may be relative to a folder we have since left.
    if (info.dli_fname[0] != '/') return ProgramPath(out);
    out = info.dli_fname;
    return true;
}

}  // namespace tsplatform
