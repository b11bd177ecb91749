#pragma once

#include <cstdint>
#include <string>

#include "CUTObject.h"

struct ArchiveHandle;

// The send pass's archive: created at construction (no password, level 6),
// complete once the zipper is destroyed.
class CUTZipper : public CUTObject {
public:
    explicit CUTZipper(const std::u16string& archivePath);
    ~CUTZipper() override;
    CUTZipper(const CUTZipper&) = delete;
    CUTZipper& operator=(const CUTZipper&) = delete;

    // Which file a listing found at a path.
    struct SourceIdentity {
        uint64_t device;
        uint64_t inode;
    };

    // Adds the file under its own name; false when it does not exist, is no
    // regular file, is not the file 'expected' names (when given), was not
    // added or there is no archive.
    bool AddFile(const std::u16string& path, const SourceIdentity* expected = nullptr);

private:
    ArchiveHandle* mArchive = nullptr;
};
