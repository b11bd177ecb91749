#pragma once

// The usage library's zip archive writer: entries written one after the
// other (local header, deflated or stored data), then the central
// directory and its end record. The collection service reads these
// archives with its own reader, so every header field is fixed.

#include <cstddef>
#include <cstdint>
#include <string>

// Result codes of the writer's operations and their text table.
enum ArchiveResult : uint32_t {
    kArchiveOk = 0,
    kArchiveRecent = 1,  // ArchiveResultText: the most recent result
    kArchiveDuplicateHandle = 0x100,
    kArchiveCannotOpen = 0x200,
    kArchiveNoMemory = 0x300,
    kArchiveWriteError = 0x400,
    kArchiveNotFound = 0x500,
    kArchiveMoreData = 0x600,
    kArchiveCorrupt = 0x700,
    kArchiveReadError = 0x800,
    kArchiveBadArguments = 0x10000,
    kArchiveNotMemoryArchive = 0x20000,
    kArchiveMemorySize = 0x30000,
    kArchivePreviousError = 0x40000,
    kArchiveEnded = 0x50000,
    kArchiveWrongSize = 0x60000,
    kArchivePartlyUnzipped = 0x70000,
    kArchiveMixedUse = 0x80000,
    kArchiveNotInitialised = 0x1000000,
    kArchiveCannotSeek = 0x2000000,
    kArchiveNoChange = 0x4000000,
    kArchiveFlateError = 0x5000000,
};

class CUTZipWriter;

// What callers hold; the kind marker is checked before every use.
struct ArchiveHandle {
    uint32_t kind;
    CUTZipWriter* archive;
};

constexpr uint32_t kArchiveKindCreating = 2;

// Creates (or replaces) the archive file. 'password' null or empty: no
// encryption. Null on failure; the most recent result tells why.
ArchiveHandle* CreateArchiveFile(const char16_t* archivePath, const char* password, int32_t level);
// Adds the file at 'sourcePath' under 'entryName'. Only a regular file is
// read, and never through a symbolic link (kArchiveCannotOpen otherwise).
uint32_t AddArchiveEntry(ArchiveHandle* handle, const char16_t* entryName, const char16_t* sourcePath);
// The same, when the file opened must be the one a listing found: another
// file (device, inode) at the path gives kArchiveCannotOpen.
struct ArchiveSourceIdentity {
    uint64_t device;
    uint64_t inode;
};
uint32_t AddArchiveEntry(ArchiveHandle* handle, const char16_t* entryName, const char16_t* sourcePath,
                         const ArchiveSourceIdentity& expected);
// Writes the central directory and closes the file; frees a valid handle.
uint32_t CloseArchive(ArchiveHandle* handle);
// Length of the code's text in characters; copies as much as fits into
// 'buffer' (with a terminating zero) when 'size' is at least 1.
uint32_t ArchiveResultText(uint32_t code, char16_t* buffer, uint32_t size);

// ---- the layout rules, also used by the tests ----

// File attributes as the archive records them.
struct ZipSourceAttributes {
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
    bool directory = false;
    bool archive = false;
    bool executable = false;
};

// External attributes: DOS attributes in the low byte, Unix mode bits in
// the upper 16 bits.
uint32_t ZipExternalAttributes(const ZipSourceAttributes& attributes);
// DOS date (upper half) and time (lower half) of a UTC moment.
uint32_t ZipDosTimestamp(int64_t unixSeconds);
// Names whose extension marks already compressed data are stored.
bool ZipIsStoredName(const std::u16string& name);
// CRC-32 of APPNOTE, continued from 'crc' (0 to start).
uint32_t ZipCrc32(uint32_t crc, const unsigned char* data, size_t length);
