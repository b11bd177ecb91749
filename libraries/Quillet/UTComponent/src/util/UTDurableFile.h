#pragma once

// Files replaced so that a kill or a full disk at any moment leaves either
// the old file or the new one, whole: the stores and the transcripts.

#include <sys/types.h>

#include <functional>
#include <string>

enum class DurableWriteResult { Written, Refused, Failed };

// Whether an open or a write failed for lack of rights (or of the path)
// rather than, say, a full disk.
bool IsPermissionError(int error);

// Puts 'bytes' in place of 'target' (a path in 'folder'): they go into a new
// file in 'folder' named 'temporaryPrefix' and a GUID's text without its
// opening brace (so the name ends in '}'), created with 'mode' or, when
// 'keepMode' is not negative, given those permission bits; it reaches the
// disk, is renamed over 'target', and the folder is synced so the rename
// does too. Refused: the temporary file could not be created for lack of
// rights; Failed: any other error. Unless Written, 'target' is as it was
// and no temporary file is left.
DurableWriteResult ReplaceFileDurably(const std::string& folder, const std::string& temporaryPrefix,
                                      const std::string& target, const std::string& bytes, mode_t mode,
                                      int keepMode = -1);

// Whether 'name' is one that ReplaceFileDurably gives a temporary file of
// this prefix.
bool IsTemporaryName(const std::string& name, const std::string& prefix);

// Removes the temporary files in 'folder' (names that 'isTemporary' accepts)
// that writes which were killed left behind: this user's regular files old
// enough that no living write can still own them. Returns how many.
int RemoveStaleTemporaries(const std::string& folder, const std::function<bool(const std::string&)>& isTemporary);
