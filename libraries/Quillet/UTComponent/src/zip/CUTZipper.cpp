#include "CUTZipper.h"

#include "CUTZipWriter.h"

CUTZipper::CUTZipper(const std::u16string& archivePath)
    : mArchive(CreateArchiveFile(archivePath.c_str(), nullptr, 6))
{
}

CUTZipper::~CUTZipper()
{
    if (mArchive != nullptr) CloseArchive(mArchive);
}

bool CUTZipper::AddFile(const std::u16string& path, const ArchiveSourceIdentity* expected)
{
    // The writer opens the file itself and tells a missing one apart.
    if (mArchive == nullptr) return false;
    const size_t slash = path.rfind(u'/');
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    return (expected == nullptr ? AddArchiveEntry(mArchive, name.c_str(), path.c_str())
                                : AddArchiveEntry(mArchive, name.c_str(), path.c_str(), *expected)) == kArchiveOk;
}
