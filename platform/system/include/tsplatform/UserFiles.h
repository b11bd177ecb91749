// Names and folders of files that belong to the user alone: the named
// mutex's lock files and the dialog server's pipe sockets.
#pragma once

#include <cstddef>
#include <string>

namespace tsplatform {

// 'name' as one file name: letters, digits, '-' and '_' (and the characters
// of 'alsoKept') stay, every other byte is written as %XX, so that no name
// reaches outside its folder and two names never give the same file name.
// An escaped name longer than maxLength keeps its first maxLength - 17
// characters followed by '#' and 16 hex digits of a hash of the whole name.
std::string EscapedFileName(const std::string& name, size_t maxLength, const std::string& alsoKept = std::string());

// True when 'path' is a real folder (not a link) owned by the effective user.
bool IsUsersOwnFolder(const std::string& path);

// Creates 'path' with mode 0700, or accepts an existing one: it must be a
// real folder (not a link) owned by the effective user; wider permissions
// are narrowed to 0700. False when the folder is not safe to use.
bool MakeUserOnlyFolder(const std::string& path);

// The folder 'name' in Tessarin below the user's data folder, where the
// user's lock files and sockets go when their folder in /tmp is taken by
// someone else: the data folder cannot be taken that way, and every process
// of the user that finds the name taken meets the others there. With
// 'create' the folders are made (mode 0700) when missing. False when it is
// missing (without 'create'), not the user's own, or there is no data folder.
bool UserDataFallbackFolder(const std::string& name, bool create, std::string& out);

}  // namespace tsplatform
