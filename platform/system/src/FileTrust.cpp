#include "tsplatform/FileTrust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace tsplatform {

namespace {

bool OwnedAndUnshared(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

FileTrust CheckUserOwnedFile(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? FileTrust::Missing : FileTrust::Untrusted;
    return OwnedAndUnshared(info) ? FileTrust::Trusted : FileTrust::Untrusted;
}

FileTrust ReadUserOwnedFile(const std::string& path, size_t maxBytes, std::string& out)
{
    out.clear();
    // Non-blocking, so that a pipe planted under the name cannot hold us.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FileTrust::Missing : FileTrust::Untrusted;
    struct stat info {};
    FileTrust trust = FileTrust::Untrusted;
    if (fstat(fd, &info) == 0 && OwnedAndUnshared(info) && static_cast<size_t>(info.st_size) <= maxBytes) {
        // std::string rather than a vector: no template of our own to end
        // up among the exported names of a library that links this layer.
        std::string buffer(64 * 1024, '\0');
        trust = FileTrust::Trusted;
        for (;;) {
            const ssize_t n = read(fd, &buffer[0], buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || out.size() + static_cast<size_t>(n) > maxBytes) {
                trust = FileTrust::Untrusted;
                break;
            }
            if (n == 0) break;
            out.append(buffer.data(), static_cast<size_t>(n));
        }
    }
    close(fd);
    if (trust != FileTrust::Trusted) out.clear();
    return trust;
}

bool ReplaceUserOwnedFile(const std::string& path, const std::string& bytes)
{
    struct stat old {};
    bool existed = false;
    if (lstat(path.c_str(), &old) == 0) {
        if (!OwnedAndUnshared(old)) return false;
        existed = true;
    } else if (errno != ENOENT) {
        return false;
    }
    // A new name beside the file, made by us alone (O_EXCL); a new file
    // gets 0644 less the umask, as any file the user makes.
    std::random_device random;
    std::string name;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = path + "." + std::to_string(getpid()) + "-" + std::to_string(random());
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    struct stat made {};
    bool ok = fstat(fd, &made) == 0;
    // Nobody else may write it, or it would not be trusted when read again.
    const mode_t mode = (existed ? old.st_mode : made.st_mode) & 0755;
    ok = ok && fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // What is there now decides once more: the rename replaces the name
    // itself, but a file that has become a link or someone else's stays.
    struct stat now {};
    if (ok) {
        if (lstat(path.c_str(), &now) == 0)
            ok = OwnedAndUnshared(now);
        else
            ok = errno == ENOENT;
    }
    ok = ok && rename(name.c_str(), path.c_str()) == 0;
    if (!ok) unlink(name.c_str());
    return ok;
}

int OpenRegularFileForAppend(const std::string& path, int& error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        0666);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    error = 0;
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if (info.st_nlink != 1)
        error = EMLINK;
    if (error != 0) {
        close(fd);
        return -1;
    }
    // Writes block as they do for any file.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

void CloseFile(int fd)
{
    if (fd >= 0) close(fd);
}

}  // namespace tsplatform
