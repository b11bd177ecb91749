#include "UTDurableFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "CUTStringConverter.h"
#include "UTUtilities.h"
#include "tsplatform/FileTrust.h"

namespace {

// A write older than this that left its temporary file behind was killed.
const int kStaleTemporarySeconds = 60;

}  // namespace

bool IsPermissionError(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR ||
           error == ELOOP;
}

DurableWriteResult ReplaceFileDurably(const std::string& folder, const std::string& temporaryPrefix,
                                      const std::string& target, const std::string& bytes, mode_t mode,
                                      int keepMode)
{
    std::u16string guid;
    if (!NewGuidText(guid))
        return DurableWriteResult::Failed;
    const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
    const std::string temporary = folder + separator + temporaryPrefix + UTToUtf8(guid).substr(1);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return IsPermissionError(errno) ? DurableWriteResult::Refused : DurableWriteResult::Failed;
    if (keepMode >= 0)
        fchmod(fd, static_cast<mode_t>(keepMode) & 07777);
    bool ok = tsplatform::WriteAll(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return DurableWriteResult::Failed;
    }
    // The rename itself reaches the disk with the folder.
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return DurableWriteResult::Written;
}

bool IsTemporaryName(const std::string& name, const std::string& prefix)
{
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name.back() == '}';
}

int RemoveStaleTemporaries(const std::string& folder, const std::function<bool(const std::string&)>& isTemporary)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isTemporary(name))
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || now - st.st_mtime < kStaleTemporarySeconds)
            continue;
        if (unlinkat(dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}
