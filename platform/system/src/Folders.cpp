#include "tsplatform/System.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tsplatform {

namespace {

bool NonEmptyEnv(const char* name, std::string& out)
{
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') return false;
    out = value;
    return true;
}

bool HomeFolder(std::string& out)
{
    if (NonEmptyEnv("HOME", out)) return true;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || result == nullptr ||
        pw.pw_dir == nullptr || *pw.pw_dir == '\0')
        return false;
    out = pw.pw_dir;
    return true;
}

}  // namespace

bool UserHomeFolder(std::string& out) { return HomeFolder(out); }

// A relative folder in these variables is invalid and ignored, as the XDG
// base directory rules say of XDG_DATA_HOME.
bool AbsoluteEnv(const char* name, std::string& out)
{
    return NonEmptyEnv(name, out) && out[0] == '/';
}

bool UserAppDataFolder(std::string& out)
{
    std::string value;
    if (AbsoluteEnv("APPDATA", value) || AbsoluteEnv("XDG_DATA_HOME", value)) {
        out = value;
        return true;
    }
    if (!HomeFolder(value)) return false;
    out = value + "/.local/share";
    return true;
}

bool CommonAppDataFolder(std::string& out)
{
    std::string value;
    if (!NonEmptyEnv("PROGRAMDATA", value)) value = "/var/lib";
    out = value;
    return true;
}

std::string TempFolder()
{
    std::string value;
    if (NonEmptyEnv("TMPDIR", value)) return value;
    return "/tmp";
}

bool CommonProgramFilesFolder(std::string& out)
{
    std::string value;
    if (!NonEmptyEnv("CommonProgramFiles", value)) value = "/usr/share";
    out = value;
    return true;
}

bool CreateNewPrivateFolder(const std::string& path, int& error)
{
    // mkdir is exclusive: EEXIST for anything already there, links included.
    if (mkdir(path.c_str(), 0700) != 0) {
        error = errno;
        return false;
    }
    error = 0;
    return true;
}

}  // namespace tsplatform
