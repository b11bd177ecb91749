#include "tsplatform/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tsplatform {

LockedFile::~LockedFile() { Close(); }

bool LockedFile::Open(const std::string& path, int& error)
{
    Close();
    for (;;) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            error = errno;
            return false;
        }
        int rc;
        do {
            rc = flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            error = errno;
            close(fd);
            return false;
        }
        struct stat opened, named;
        if (fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            mFd = fd;
            return true;
        }
        // Renamed or replaced while we waited: lock the file now there.
        close(fd);
    }
}

void LockedFile::Close()
{
    if (mFd >= 0) {
        close(mFd);  // releases the lock
        mFd = -1;
    }
}

int64_t LockedFile::Size() const
{
    struct stat st;
    if (mFd < 0 || fstat(mFd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool LockedFile::ReadAt(int64_t offset, size_t count, std::string& out) const
{
    out.assign(count, '\0');
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(mFd, &out[done], count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return true;
}

bool LockedFile::WriteAtAndTruncate(int64_t offset, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = pwrite(mFd, data.data() + done, data.size() - done,
                           static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return ftruncate(mFd, static_cast<off_t>(offset + static_cast<int64_t>(data.size()))) == 0;
}

}  // namespace tsplatform
