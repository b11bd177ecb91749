// File times and attributes in the terms the libraries use. Linux has no
// creation time: the change time (st_ctime) stands in for it.
#pragma once

#include <cstdint>
#include <string>

namespace tsplatform {

struct FileFacts {
    int64_t modifiedUtc = 0;   // seconds since 1970, UTC
    int64_t accessedUtc = 0;
    int64_t createdUtc = 0;    // change time on Linux
    uint64_t size = 0;
    bool isDirectory = false;
    bool readOnly = false;     // no write permission for the owner
    bool hidden = false;       // name begins with '.'
    bool executable = false;   // any execute permission bit
    uint32_t mode = 0;         // st_mode
};

bool GetFileFacts(const std::string& path, FileFacts& out);
// The same of a file already open as 'fd' ('path' gives only its name).
bool GetOpenFileFacts(int fd, const std::string& path, FileFacts& out);

}  // namespace tsplatform
