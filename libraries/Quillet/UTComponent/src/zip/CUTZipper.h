#pragma once

#include <string>

#include "CUTObject.h"

struct ArchiveHandle;
struct ArchiveSourceIdentity;

// The send pass's archive: created at construction (no password, level 6),
// complete once the zipper is destroyed.
class CUTZipper : public CUTObject {
public:
    explicit CUTZipper(const std::u16string& archivePath);
    ~CUTZipper() override;
    CUTZipper(const CUTZipper&) = delete;
    CUTZipper& operator=(const CUTZipper&) = delete;

    // Adds the file under its own name; false when it does not exist, is no
    // regular file, is not the file 'expected' names (when given), was not
    // added or there is no archive.
    bool AddFile(const std::u16string& path, const ArchiveSourceIdentity* expected = nullptr);

private:
    ArchiveHandle* mArchive = nullptr;
};
