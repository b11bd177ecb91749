#pragma once

// Reads the records of a zip file field by field, for the writer's tests.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace uttest {

inline uint32_t Le16(const std::string& s, size_t at)
{
    if (at + 2 > s.size()) throw std::out_of_range("zip record past the end");
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

inline uint32_t Le32(const std::string& s, size_t at) { return Le16(s, at) | (Le16(s, at + 2) << 16); }

struct ZipLocalHeader {
    uint32_t signature, versionNeeded, flags, method, dosTime, dosDate, crc, compressedSize, uncompressedSize,
        nameLength, extraLength;
    std::string name, extra;
    size_t dataOffset;
};

inline ZipLocalHeader ReadLocalHeader(const std::string& z, size_t at)
{
    ZipLocalHeader h;
    h.signature = Le32(z, at);
    h.versionNeeded = Le16(z, at + 4);
    h.flags = Le16(z, at + 6);
    h.method = Le16(z, at + 8);
    h.dosTime = Le16(z, at + 10);
    h.dosDate = Le16(z, at + 12);
    h.crc = Le32(z, at + 14);
    h.compressedSize = Le32(z, at + 18);
    h.uncompressedSize = Le32(z, at + 22);
    h.nameLength = Le16(z, at + 26);
    h.extraLength = Le16(z, at + 28);
    h.name = z.substr(at + 30, h.nameLength);
    h.extra = z.substr(at + 30 + h.nameLength, h.extraLength);
    h.dataOffset = at + 30 + h.nameLength + h.extraLength;
    return h;
}

struct ZipCentralHeader {
    uint32_t signature, versionMadeBy, versionNeeded, flags, method, dosTime, dosDate, crc, compressedSize,
        uncompressedSize, nameLength, extraLength, commentLength, diskStart, internalAttributes,
        externalAttributes, localOffset;
    std::string name, extra;
};

struct ZipEndRecord {
    uint32_t signature, disk, directoryDisk, entriesOnDisk, entries, directorySize, directoryOffset,
        commentLength;
};

inline ZipEndRecord ReadEndRecord(const std::string& z)
{
    if (z.size() < 22) throw std::out_of_range("no end record");
    const size_t at = z.size() - 22;
    return {Le32(z, at),      Le16(z, at + 4),  Le16(z, at + 6),  Le16(z, at + 8),
            Le16(z, at + 10), Le32(z, at + 12), Le32(z, at + 16), Le16(z, at + 20)};
}

inline std::vector<ZipCentralHeader> ReadCentralDirectory(const std::string& z)
{
    const ZipEndRecord end = ReadEndRecord(z);
    std::vector<ZipCentralHeader> list;
    size_t at = end.directoryOffset;
    for (uint32_t i = 0; i < end.entries; ++i) {
        ZipCentralHeader h;
        h.signature = Le32(z, at);
        h.versionMadeBy = Le16(z, at + 4);
        h.versionNeeded = Le16(z, at + 6);
        h.flags = Le16(z, at + 8);
        h.method = Le16(z, at + 10);
        h.dosTime = Le16(z, at + 12);
        h.dosDate = Le16(z, at + 14);
        h.crc = Le32(z, at + 16);
        h.compressedSize = Le32(z, at + 20);
        h.uncompressedSize = Le32(z, at + 24);
        h.nameLength = Le16(z, at + 28);
        h.extraLength = Le16(z, at + 30);
        h.commentLength = Le16(z, at + 32);
        h.diskStart = Le16(z, at + 34);
        h.internalAttributes = Le16(z, at + 36);
        h.externalAttributes = Le32(z, at + 38);
        h.localOffset = Le32(z, at + 42);
        h.name = z.substr(at + 46, h.nameLength);
        h.extra = z.substr(at + 46 + h.nameLength, h.extraLength);
        list.push_back(h);
        at += 46 + h.nameLength + h.extraLength + h.commentLength;
    }
    return list;
}

}  // namespace uttest
