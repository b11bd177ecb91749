#include "UTUtilities.h"

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

#include "CUTStringConverter.h"
#include "QuilletSettings.h"
#include "tsplatform/System.h"

namespace fs = boost::filesystem;

namespace {

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

fs::path ToPath(const char16_t* path) { return fs::path(UTPathToNative(path)); }

std::u16string FromPath(const fs::path& path) { return UTFromUtf8(path.string()); }

// Wide stream over the text for the number parsers. Only ASCII matters to
// them; anything else simply ends the number.
std::wistringstream ParseStream(const std::u16string& text)
{
    std::wstring wide(text.begin(), text.end());
    std::wistringstream in(wide);
    in.imbue(std::locale::classic());
    return in;
}

template <class T>
bool ParseNumber(const std::u16string& text, T& out)
{
    try {
        std::wistringstream in = ParseStream(text);
        T value = 0;
        in >> value;
        if (in.fail()) return false;
        out = value;
        return true;
    } catch (...) {
        return false;
    }
}

// Copying or moving a file onto itself would first remove the only copy.
bool SameFile(const fs::path& a, const fs::path& b)
{
    boost::system::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

// ---- CUTWStringFormater ----

CUTWStringFormater& CUTWStringFormater::operator<<(const std::u16string& text)
{
    mStream << std::wstring(text.begin(), text.end());
    return *this;
}

CUTWStringFormater& CUTWStringFormater::operator<<(const char16_t* text)
{
    if (text != nullptr) *this << std::u16string(text);
    return *this;
}

std::u16string CUTWStringFormater::str() const
{
    // Only ASCII reaches the stream from numbers; texts come from UTF-16
    // and go back unchanged.
    std::wstring wide = mStream.str();
    return std::u16string(wide.begin(), wide.end());
}

// ---- numbers and texts ----

std::u16string FormatIntText(int32_t value)
{
    CUTWStringFormater f;
    f << value;
    return f.str();
}

std::u16string FormatInt64Text(int64_t value)
{
    CUTWStringFormater f;
    f << static_cast<long long>(value);
    return f.str();
}

std::u16string FormatBoolText(bool value) { return value ? u"1" : u"0"; }

bool ParseIntText(const std::u16string& text, int32_t& out) { return ParseNumber(text, out); }

bool ParseInt64Text(const std::u16string& text, int64_t& out)
{
    long long value = 0;
    if (!ParseNumber(text, value)) return false;
    out = static_cast<int64_t>(value);
    return true;
}

bool ParseBoolText(const std::u16string& text, bool& out)
{
    int32_t value = 0;
    if (!ParseNumber(text, value) || (value != 0 && value != 1)) return false;
    out = value == 1;
    return true;
}

// ---- GUID, time and module texts ----

bool NewGuidText(std::u16string& out)
{
    std::string text;
    if (!tsplatform::NewGuidText(text)) return false;
    out = Widen(text);
    return true;
}

std::u16string FormatLocalTimeText(const std::tm& local, int milliseconds)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* day = local.tm_wday >= 0 && local.tm_wday < 7 ? kDays[local.tm_wday] : "???";
    const char* month = local.tm_mon >= 0 && local.tm_mon < 12 ? kMonths[local.tm_mon] : "???";
    char text[80];
    std::snprintf(text, sizeof text, "%3s %3s %2d %04d %02d:%02d:%02d.%06d", day, month, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, milliseconds * 1000);
    return Widen(text);
}

void GetLocalTimeText(std::u16string& out)
{
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local = {};
    if (localtime_r(&seconds, &local) == nullptr) return;
    out = FormatLocalTimeText(local, static_cast<int>(ms % 1000));
}

UtcFields UtcFieldsOf(int64_t utcSeconds)
{
    int64_t days = utcSeconds / 86400;
    int64_t secondOfDay = utcSeconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Civil date of a day count, in 400-year eras starting on 1 March.
    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    UtcFields fields;
    fields.day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    fields.month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    fields.year = yearOfEra + era * 400 + (fields.month <= 2 ? 1 : 0);
    fields.hour = secondOfDay / 3600;
    fields.minute = secondOfDay / 60 % 60;
    fields.second = secondOfDay % 60;
    return fields;
}

std::u16string FormatUtcStampText(int64_t utcSeconds)
{
    const UtcFields f = UtcFieldsOf(utcSeconds);
    char text[80];
    std::snprintf(text, sizeof text, "%lld_%lld_%lld_%lld_%lld_%lld", static_cast<long long>(f.year),
                  static_cast<long long>(f.month), static_cast<long long>(f.day), static_cast<long long>(f.hour),
                  static_cast<long long>(f.minute), static_cast<long long>(f.second));
    return Widen(text);
}

void GetUtcStampText(std::u16string& out) { out = FormatUtcStampText(std::time(nullptr)); }

void GetModulePath(const void* address, std::u16string& out)
{
    std::string path;
    if (tsplatform::ModulePathOf(address, path)) out = UTFromUtf8(path);
}

void GetFileVersionText(const void* address, std::u16string& out)
{
    out.clear();
    std::u16string path;
    GetModulePath(address, path);
    if (path.empty()) return;
    // The version block of the module is the library's own version here.
    out = Widen(QUILLET_SETTING_VERSION_TEXT);
}

void SetCurrentThreadName(const char* /*name*/) {}

// ---- files and folders ----

std::string UTPathToNative(const char16_t* path)
{
    return path == nullptr ? std::string() : UTToUtf8(path);
}

bool FileExists(const char16_t* path)
{
    if (path == nullptr) return false;
    try {
        boost::system::error_code ec;
        bool exists = fs::exists(ToPath(path), ec);
        return exists && !ec;
    } catch (...) {
        return false;
    }
}

bool IsDirectory(const char16_t* path)
{
    if (path == nullptr) return false;
    try {
        boost::system::error_code ec;
        bool isDir = fs::is_directory(ToPath(path), ec);
        return isDir && !ec;
    } catch (...) {
        return false;
    }
}

uint32_t GetFileSize(const char16_t* path)
{
    if (path == nullptr) return 0;
    try {
        boost::system::error_code ec;
        fs::path p = ToPath(path);
        if (!fs::is_regular_file(p, ec) || ec) return 0;
        boost::uintmax_t size = fs::file_size(p, ec);
        if (ec) return 0;
        return static_cast<uint32_t>(size & 0xFFFFFFFFu);
    } catch (...) {
        return 0;
    }
}

std::u16string GetFileName(const char16_t* path, bool mustExist)
{
    if (path == nullptr) return std::u16string();
    try {
        if (mustExist && !FileExists(path)) return std::u16string();
        return FromPath(ToPath(path).filename());
    } catch (...) {
        return std::u16string();
    }
}

int32_t GetLastWriteTime(const char16_t* path)
{
    if (path == nullptr) return -1;
    fs::path p = ToPath(path);
    if (!fs::exists(p)) return -1;
    return static_cast<int32_t>(fs::last_write_time(p));
}

bool DeleteFileIfExists(const char16_t* path)
{
    if (path == nullptr) return false;
    try {
        boost::system::error_code ec;
        fs::path p = ToPath(path);
        if (!fs::exists(p, ec) || ec) return false;
        bool removed = fs::remove(p, ec);
        return removed && !ec;
    } catch (...) {
        return false;
    }
}

bool CopyFileReplacing(const char16_t* source, const char16_t* target)
{
    if (source == nullptr || target == nullptr) return false;
    try {
        boost::system::error_code ec;
        fs::path from = ToPath(source);
        fs::path to = ToPath(target);
        if (SameFile(from, to)) return true;
        if (fs::exists(to, ec)) {
            fs::remove(to, ec);
            if (ec) return false;
        }
        fs::copy_file(from, to, ec);
        return !ec;
    } catch (...) {
        return false;
    }
}

bool MoveFileReplacing(const char16_t* source, const char16_t* target)
{
    if (source == nullptr || target == nullptr) return false;
    try {
        boost::system::error_code ec;
        fs::path from = ToPath(source);
        fs::path to = ToPath(target);
        if (SameFile(from, to)) return true;
        if (!CopyFileReplacing(source, target)) return false;
        fs::remove(from, ec);
        return !ec;
    } catch (...) {
        return false;
    }
}

bool MoveFileNoReplace(const char16_t* source, const char16_t* target)
{
    if (source == nullptr || target == nullptr) return false;
    const std::string from = UTPathToNative(source);
    const std::string to = UTPathToNative(target);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing
    // target just the same.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

void ListRotatedLogFiles(const char16_t* folder, std::list<std::u16string>& list)
{
    if (folder == nullptr) return;
    fs::path p = ToPath(folder);
    if (!fs::is_directory(p)) return;
    try {
        boost::system::error_code ec;
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
            boost::system::error_code statusError;
            fs::file_status status = it->status(statusError);
            if (statusError || fs::is_directory(status)) continue;
            std::string full = it->path().string();
            if (full.find("QUILLET_") != std::string::npos) list.push_back(UTFromUtf8(full));
        }
    } catch (...) {
        // What was listed so far stays in the list.
    }
}

bool CreateDirectoryTree(const char16_t* path, uint32_t mode)
{
    if (path == nullptr || *path == u'\0') return false;
    try {
        fs::path p = ToPath(path);
        boost::system::error_code ec;
        if (fs::exists(p, ec)) {
            if (fs::is_directory(p, ec)) return true;
            fs::create_directory(p, ec);
            return false;
        }
        fs::path parent = p.parent_path();
        if (!parent.empty() && !fs::exists(parent, ec)) {
            std::u16string parentText = FromPath(parent);
            CreateDirectoryTree(parentText.c_str(), mode);
        }
        if (mkdir(p.c_str(), static_cast<mode_t>(mode)) == 0) ClearReadOnlyAttribute(path);
        bool exists = fs::exists(p, ec);
        return exists && !ec;
    } catch (...) {
        return false;
    }
}

int32_t ClearReadOnlyAttribute(const char16_t* path)
{
    if (path == nullptr) return 22;
    // Only the owner's read and write bits are added: replacing the mode
    // would take the search bit from folders. A link is refused, so that
    // no mode is ever changed on what it points to.
    const std::string native = UTPathToNative(path);
    struct stat st;
    if (lstat(native.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    const mode_t wanted = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
    if (wanted == (st.st_mode & 07777)) return 0;
    if (fchmodat(AT_FDCWD, native.c_str(), wanted, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
}

bool IsFileWritable(const char16_t* path)
{
    if (path == nullptr) return false;
    const int fd = open(UTPathToNative(path).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::FILE* CreateUserOnlyFile(const char16_t* path)
{
    if (path == nullptr) return nullptr;
    const int fd = open(UTPathToNative(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(kUserOnlyFileMode));
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

bool CreateUserOnlyFileIfMissing(const char16_t* path)
{
    if (path == nullptr) return false;
    const int fd = open(UTPathToNative(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(kUserOnlyFileMode));
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool CanCreateFolderIn(const char16_t* folderText)
{
    if (folderText == nullptr) return false;
    try {
        std::u16string guid;
        if (!NewGuidText(guid)) return false;
        fs::path probe = ToPath((std::u16string(folderText) + guid).c_str());
        boost::system::error_code ec;
        if (!fs::create_directory(probe, ec) || ec) return false;
        fs::remove(probe, ec);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- scrambling ----

size_t ScrambleBytes(const unsigned char* input, size_t inputLength, unsigned char* output,
                     size_t outputLength, const char* key)
{
    if (input == nullptr || output == nullptr || key == nullptr || *key == '\0') return 0;
    const size_t keyLength = std::char_traits<char>::length(key);
    const size_t count = inputLength < outputLength ? inputLength : outputLength;
    for (size_t i = 0; i < count; ++i)
        output[i] = static_cast<unsigned char>(input[i] ^ static_cast<unsigned char>(key[i % keyLength]));
    return count;
}

bool ScrambleFileInPlace(const char16_t* path, const char* key, bool switchOn)
{
    if (!switchOn) return true;
    if (path == nullptr) return false;
    std::FILE* f = std::fopen(UTPathToNative(path).c_str(), "r+b");
    if (f == nullptr) return false;
    bool ok = false;
    try {
        uint32_t size = GetFileSize(path);
        if (size > 0) {
            std::vector<unsigned char> plain(size);
            std::vector<unsigned char> scrambled(size);
            if (std::fread(plain.data(), 1, size, f) == size) {
                size_t count = ScrambleBytes(plain.data(), size, scrambled.data(), size, key);
                if (std::fseek(f, 0, SEEK_SET) == 0 && count == size)
                    ok = std::fwrite(scrambled.data(), 1, size, f) == size;
            }
        }
    } catch (...) {
        ok = false;
    }
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

const char* UTFileKey() { return QUILLET_SETTING_FILE_KEY; }
