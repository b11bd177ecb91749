// Whether a file that lies in a folder other users can write may be
// trusted: only a regular file (not a link) that the user owns and that
// nobody else can write. Reading, replacing and appending here decide on
// the file actually opened and never go through a link.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tsplatform {

enum class FileTrust {
    Missing,      // nothing there
    Trusted,
    Untrusted,    // a link, another user's file, writable by group or others, not a regular file
};

FileTrust CheckUserOwnedFile(const std::string& path);

// Opens the file without following a link and checks what was opened as
// CheckUserOwnedFile does; only then are its bytes (at most 'maxBytes', a
// longer file is Untrusted) read into 'out'. Missing only when nothing at
// all is there (a dangling link is Untrusted).
FileTrust ReadUserOwnedFile(const std::string& path, size_t maxBytes, std::string& out);

// Replaces the file by 'bytes': a new file beside it (the old file's mode, or
// 0644 less the umask; never writable by group or others) reaches the disk
// and is renamed over it, so a link or a file of someone else is never written through.
// False, leaving everything as it was, when what is there is not Missing or
// Trusted, or when any step fails.
bool ReplaceUserOwnedFile(const std::string& path, const std::string& bytes);

// Opens a regular file for appending (created with 0666 less the umask),
// never through a link, never a file with a second name (a hard link), a
// device or a pipe. The descriptor, or -1 with errno's number in 'error'.
int OpenRegularFileForAppend(const std::string& path, int& error);
// Closes a descriptor of OpenRegularFileForAppend that was not handed on.
void CloseFile(int fd);

// Writes all of 'bytes' to the open file, going on after an interrupted
// write; false on an error.
bool WriteAll(int fd, const std::string& bytes);

}  // namespace tsplatform
