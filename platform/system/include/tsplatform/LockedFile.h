// A file opened for reading and writing under an exclusive lock that other
// processes respect (flock), held until Close. The lock is always on the
// file that the path names once it is granted: when the file was renamed
// or replaced while the caller waited, the new one is opened and locked.
#pragma once

#include <cstdint>
#include <string>

namespace tsplatform {

class LockedFile {
public:
    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Opens (creating with mode 0666 less the umask) and locks, waiting
    // without a time limit. False with errno's number in 'error' otherwise.
    bool Open(const std::string& path, int& error);
    void Close();
    bool IsOpen() const { return mFd >= 0; }

    // -1 when the size cannot be read.
    int64_t Size() const;
    // Reads up to 'count' bytes at 'offset' into 'out'.
    bool ReadAt(int64_t offset, size_t count, std::string& out) const;
    // Writes all of 'data' at 'offset' and cuts the file after it.
    bool WriteAtAndTruncate(int64_t offset, const std::string& data);

private:
    int mFd = -1;
};

}  // namespace tsplatform
