#include "tsplatform/FileTimes.h"

#include <sys/stat.h>

namespace tsplatform {

namespace {

void FactsOf(const struct stat& st, const std::string& path, FileFacts& out)
{
    FileFacts facts;
    facts.modifiedUtc = static_cast<int64_t>(st.st_mtime);
    facts.accessedUtc = static_cast<int64_t>(st.st_atime);
    facts.createdUtc = static_cast<int64_t>(st.st_ctime);
    facts.size = static_cast<uint64_t>(st.st_size);
    facts.isDirectory = S_ISDIR(st.st_mode);
    facts.readOnly = (st.st_mode & S_IWUSR) == 0;
    facts.executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    facts.mode = static_cast<uint32_t>(st.st_mode);

    size_t end = path.find_last_not_of('/');
    std::string name;
    if (end != std::string::npos) {
        size_t slash = path.rfind('/', end);
        name = path.substr(slash == std::string::npos ? 0 : slash + 1,
                           end - (slash == std::string::npos ? 0 : slash + 1) + 1);
    }
    facts.hidden = !name.empty() && name[0] == '.' && name != "." && name != "..";
    out = facts;
}

}  // namespace

bool GetFileFacts(const std::string& path, FileFacts& out)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    FactsOf(st, path, out);
    return true;
}

bool GetOpenFileFacts(int fd, const std::string& path, FileFacts& out)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    FactsOf(st, path, out);
    return true;
}

}  // namespace tsplatform
