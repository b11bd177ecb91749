#pragma once

// File, time and text utilities of the usage library. None of them logs.
// Texts and paths are UTF-16; paths use '/' as their separator.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <list>
#include <locale>
#include <sstream>
#include <string>

// Wide text stream in the classic locale: numbers without grouping, ASCII
// digits. Collects text for the UTF-16 results.
class CUTWStringFormater {
public:
    CUTWStringFormater() { mStream.imbue(std::locale::classic()); }

    template <class T>
    CUTWStringFormater& operator<<(const T& value)
    {
        mStream << value;
        return *this;
    }
    CUTWStringFormater& operator<<(const std::u16string& text);
    CUTWStringFormater& operator<<(const char16_t* text);

    std::u16string str() const;

private:
    std::wostringstream mStream;
};

// ---- numbers and texts (classic locale) ----
std::u16string FormatIntText(int32_t value);
std::u16string FormatInt64Text(int64_t value);
std::u16string FormatBoolText(bool value);
bool ParseIntText(const std::u16string& text, int32_t& out);
bool ParseInt64Text(const std::u16string& text, int64_t& out);
bool ParseBoolText(const std::u16string& text, bool& out);

// ---- GUID, time and module texts ----
bool NewGuidText(std::u16string& out);
// "%3s %3s %2d %04d %02d:%02d:%02d.%06d" of the local time.
void GetLocalTimeText(std::u16string& out);
// Year_month_day_hour_minute_second of the current UTC time, no padding.
void GetUtcStampText(std::u16string& out);
// The same texts for a given moment (local broken-down time with its
// milliseconds, or seconds since 1970 for the UTC stamp).
std::u16string FormatLocalTimeText(const std::tm& local, int milliseconds);
std::u16string FormatUtcStampText(int64_t utcSeconds);
// The UTC calendar fields of seconds since 1970, worked out in 64 bits (a
// 32-bit time_t, as on x86, ends in 2038).
struct UtcFields {
    int64_t year, month, day, hour, minute, second;
};
UtcFields UtcFieldsOf(int64_t utcSeconds);
// Path of the loaded module that contains 'address' (null: the program).
void GetModulePath(const void* address, std::u16string& out);
// Four-part product version of the module; empty on failure. Here the
// version is the library's own, set by the build.
void GetFileVersionText(const void* address, std::u16string& out);
void SetCurrentThreadName(const char* name);

// ---- files and folders ----
bool FileExists(const char16_t* path);
bool IsDirectory(const char16_t* path);
uint32_t GetFileSize(const char16_t* path);
std::u16string GetFileName(const char16_t* path, bool mustExist);
// Throws boost::filesystem::filesystem_error on a file-system error.
int32_t GetLastWriteTime(const char16_t* path);
bool DeleteFileIfExists(const char16_t* path);
bool MoveFileReplacing(const char16_t* source, const char16_t* target);
// Renames source to target unless target exists; false then or on error.
bool MoveFileNoReplace(const char16_t* source, const char16_t* target);
bool CopyFileReplacing(const char16_t* source, const char16_t* target);
// Throws on an error while checking the folder itself.
void ListRotatedLogFiles(const char16_t* folder, std::list<std::u16string>& list);
// Folders it creates get 'mode' (less the umask): the per-user folders
// pass kUserOnlyFolderMode, the machine-wide one keeps the default.
bool CreateDirectoryTree(const char16_t* path, uint32_t mode = 0777);
constexpr uint32_t kUserOnlyFolderMode = 0700;
constexpr uint32_t kUserOnlyFileMode = 0600;
// Never through a symbolic link: a link gives an error.
int32_t ClearReadOnlyAttribute(const char16_t* path);
// Opens the file itself, not a link to it.
bool IsFileWritable(const char16_t* path);
// Creates (or empties) a file of this user only (mode 0600) for binary
// writing; null when it cannot, or when the path is a symbolic link.
std::FILE* CreateUserOnlyFile(const char16_t* path);
// Creates the file with mode 0600 when it is missing; leaves an existing
// one as it is. False when the path is a link or cannot be created.
bool CreateUserOnlyFileIfMissing(const char16_t* path);
bool CanCreateFolderIn(const char16_t* folderText);

// ---- scrambling ----
size_t ScrambleBytes(const unsigned char* input, size_t inputLength, unsigned char* output,
                     size_t outputLength, const char* key);
bool ScrambleFileInPlace(const char16_t* path, const char* key, bool switchOn);

// The library's file key (a deployment setting): 17 bytes, no zero byte.
const char* UTFileKey();

// UTF-8 form of a path for the C library and Boost.
std::string UTPathToNative(const char16_t* path);
