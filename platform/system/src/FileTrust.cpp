#include "tsplatform/FileTrust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tsplatform {

FileTrust CheckUserOwnedFile(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? FileTrust::Missing : FileTrust::Untrusted;
    if (!S_ISREG(info.st_mode)) return FileTrust::Untrusted;
    if (info.st_uid != geteuid()) return FileTrust::Untrusted;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FileTrust::Untrusted;
    return FileTrust::Trusted;
}

}  // namespace tsplatform
