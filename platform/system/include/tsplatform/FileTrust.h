// Whether a file that lies in a folder other users can write may be
// trusted: only a regular file (not a link) that the user owns and that
// nobody else can write.
#pragma once

#include <string>

namespace tsplatform {

enum class FileTrust {
    Missing,      // nothing there
    Trusted,
    Untrusted,    // a link, another user's file, writable by group or others, not a regular file
};

FileTrust CheckUserOwnedFile(const std::string& path);

}  // namespace tsplatform
