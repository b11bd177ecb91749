#include "CUTLoggerManager.h"

#include <ace/Log_Msg.h>
#include <ace/Log_Priority.h>
#include <ace/Object_Manager.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <list>

#include "CUTStringConverter.h"
#include "UTUtilities.h"

namespace {

struct LevelInfo {
    const char* name;
    ACE_Log_Priority priority;
    u_long mask;
};

const LevelInfo kLevels[] = {
    {"None", LM_SHUTDOWN, 0},
    {"Error", LM_CRITICAL, LM_CRITICAL},
    {"Warning", LM_WARNING, LM_CRITICAL | LM_WARNING},
    {"Info", LM_INFO, LM_CRITICAL | LM_WARNING | LM_INFO},
    {"Dbg", LM_DEBUG, LM_CRITICAL | LM_WARNING | LM_INFO | LM_DEBUG},
    {"Devdbg", LM_EMERGENCY, LM_CRITICAL | LM_WARNING | LM_INFO | LM_DEBUG | LM_EMERGENCY},
};

// The back end cuts a longer record, line end included, so the message is
// kept well below its limit.
const size_t kMaxMessageBytes = ACE_MAXLOGMSGLEN - 256;

void CutUtf8(std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return;
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

// printf-style formatting with the back end's conversions; %W takes a
// const char16_t* and is written as UTF-8. Arguments are taken exactly as
// the conversions name them.
std::string FormatMessage(const char* format, va_list* args)
{
    std::string out;
    char buf[512];
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            const char* next = p;
            while (*next != '\0' && *next != '%') ++next;
            out.append(p, static_cast<size_t>(next - p));
            p = next;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string spec = "%";
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') spec += *p++;
        if (*p == '*') {
            spec += std::to_string(va_arg(*args, int));
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') spec += *p++;
        }
        if (*p == '.') {
            spec += *p++;
            if (*p == '*') {
                spec += std::to_string(va_arg(*args, int));
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') spec += *p++;
            }
        }
        int longs = 0;
        bool shortArg = false;
        bool sizeArg = false;
        while (*p == 'l' || *p == 'h' || *p == 'z' || *p == 'q') {
            if (*p == 'l') ++longs;
            else if (*p == 'q') longs = 2;
            else if (*p == 'h') shortArg = true;
            else sizeArg = true;
            ++p;
        }
        const char conversion = *p;
        if (conversion == '\0') {
            out.append(start);
            break;
        }
        ++p;
        int n = -1;
        switch (conversion) {
        case 'd':
        case 'i':
            if (sizeArg) n = std::snprintf(buf, sizeof buf, (spec + "td").c_str(), va_arg(*args, std::ptrdiff_t));
            else if (longs >= 2) n = std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), va_arg(*args, long long));
            else if (longs == 1) n = std::snprintf(buf, sizeof buf, (spec + "ld").c_str(), va_arg(*args, long));
            else if (shortArg) n = std::snprintf(buf, sizeof buf, (spec + "d").c_str(), static_cast<short>(va_arg(*args, int)));
            else n = std::snprintf(buf, sizeof buf, (spec + "d").c_str(), va_arg(*args, int));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const std::string c(1, conversion);
            if (sizeArg) n = std::snprintf(buf, sizeof buf, (spec + "z" + c).c_str(), va_arg(*args, size_t));
            else if (longs >= 2) n = std::snprintf(buf, sizeof buf, (spec + "ll" + c).c_str(), va_arg(*args, unsigned long long));
            else if (longs == 1) n = std::snprintf(buf, sizeof buf, (spec + "l" + c).c_str(), va_arg(*args, unsigned long));
            else if (shortArg) n = std::snprintf(buf, sizeof buf, (spec + c).c_str(), static_cast<unsigned short>(va_arg(*args, unsigned int)));
            else n = std::snprintf(buf, sizeof buf, (spec + c).c_str(), va_arg(*args, unsigned int));
            break;
        }
        case 'c':
            n = std::snprintf(buf, sizeof buf, (spec + "c").c_str(), va_arg(*args, int));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            n = std::snprintf(buf, sizeof buf, (spec + conversion).c_str(), va_arg(*args, double));
            break;
        case '@':
        case 'p':
            n = std::snprintf(buf, sizeof buf, (spec + "p").c_str(), va_arg(*args, void*));
            break;
        case 's':
        case 'C':
        case 'W': {
            std::string text;
            if (conversion == 'W') {
                const char16_t* wide = va_arg(*args, const char16_t*);
                text = wide != nullptr ? UTToUtf8(wide) : std::string("(null)");
            } else {
                const char* narrow = va_arg(*args, const char*);
                text = narrow != nullptr ? narrow : "(null)";
            }
            if (spec == "%") {
                out += text;
            } else {
                int len = std::snprintf(nullptr, 0, (spec + "s").c_str(), text.c_str());
                if (len > 0) {
                    std::string formatted(static_cast<size_t>(len) + 1, '\0');
                    std::snprintf(&formatted[0], formatted.size(), (spec + "s").c_str(), text.c_str());
                    formatted.resize(static_cast<size_t>(len));
                    out += formatted;
                }
            }
            continue;
        }
        default:
            // Unknown conversion: written as it stands, no argument taken.
            out.append(start, static_cast<size_t>(p - start));
            continue;
        }
        if (n > 0) out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
    }
    return out;
}

bool BackEndUsable()
{
    // Before ACE's object manager exists or after it is gone (static
    // construction or destruction) the back end must not be touched.
    return ACE_Object_Manager::starting_up() == 0 && ACE_Object_Manager::shutting_down() == 0;
}

}  // namespace

struct CUTLoggerManager::Impl {
    std::recursive_mutex lock;
    std::atomic<int32_t> level{0};
    std::u16string filePath;
    std::atomic<bool> configured{false};
    int64_t maxSize = 0;
    int32_t maxCount = 0;
    ACE_Log_Msg* backEnd = nullptr;
    std::ofstream* stream = nullptr;

    void OpenStream()
    {
        // At level 5 the log holds every request field: a new log is the
        // user's alone.
        CreateUserOnlyFileIfMissing(filePath.c_str());
        std::ofstream* file = new std::ofstream(UTPathToNative(filePath.c_str()), std::ios::out | std::ios::app);
        if (!file->is_open()) {
            // Lines are lost until a later rotation manages to open it.
            delete file;
            return;
        }
        stream = file;
        backEnd->msg_ostream(stream, false);
        backEnd->set_flags(ACE_Log_Msg::OSTREAM);
        backEnd->clr_flags(ACE_Log_Msg::STDERR);
    }

    void CloseStream()
    {
        if (backEnd != nullptr) backEnd->msg_ostream(nullptr, false);
        if (stream != nullptr) {
            stream->close();
            delete stream;
            stream = nullptr;
        }
    }
};

CUTLoggerManager::CUTLoggerManager() : mImpl(new Impl) {}

CUTLoggerManager::~CUTLoggerManager()
{
    try {
        std::lock_guard<std::recursive_mutex> guard(mImpl->lock);
        if (mImpl->configured && mImpl->backEnd != nullptr && BackEndUsable()) {
            mImpl->backEnd->priority_mask(0, ACE_Log_Msg::THREAD);
            mImpl->CloseStream();
            mImpl->backEnd->clr_flags(ACE_Log_Msg::OSTREAM);
        } else {
            mImpl->CloseStream();
        }
        mImpl->configured = false;
        if (BackEndUsable()) delete mImpl->backEnd;
        mImpl->backEnd = nullptr;
    } catch (...) {
    }
}

void CUTLoggerManager::Configure(const char16_t* folder, const char16_t* filePath, int64_t maxSize,
                                 int32_t maxCount, int32_t level)
{
    try {
        Impl& m = *mImpl;
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        if (m.configured || folder == nullptr || filePath == nullptr || level < 0 || level > 5 ||
            maxCount < 1 || !BackEndUsable())
            return;
        m.maxSize = maxSize;
        m.maxCount = maxCount;
        if (!FileExists(folder)) CreateDirectoryTree(folder, kUserOnlyFolderMode);
        m.filePath = filePath;
        m.level = level;
        if (m.backEnd == nullptr) m.backEnd = new ACE_Log_Msg;
        // ACE also admits what its process-wide mask allows, so the level
        // check in Log is what actually filters.
        m.backEnd->priority_mask(kLevels[level].mask, ACE_Log_Msg::THREAD);
        if (level != 0) m.OpenStream();
        m.configured = true;
    } catch (...) {
    }
}

void CUTLoggerManager::Log(int32_t level, const char* format, ...)
{
    Impl& m = *mImpl;
    if (!m.configured || level < 0 || level > 5 || level > m.level || format == nullptr) return;
    if (level < 1) return;
    try {
        va_list args;
        va_start(args, format);
        std::string message;
        try {
            message = FormatMessage(format, &args);
        } catch (...) {
            va_end(args);
            return;
        }
        va_end(args);
        CutUtf8(message, kMaxMessageBytes);

        std::lock_guard<std::recursive_mutex> guard(m.lock);
        if (!m.configured || !BackEndUsable()) return;
        const char16_t* path = m.filePath.c_str();
        if (static_cast<int64_t>(GetFileSize(path)) > m.maxSize || !FileExists(path)) Rotate();
        if (m.stream == nullptr) return;
        m.backEnd->log(kLevels[level].priority, "%-6s | %D | pid:%P | tid:%t | %s\n", kLevels[level].name,
                       message.c_str());
    } catch (...) {
        // Logging never raises.
    }
}

void CUTLoggerManager::LogText(int32_t level, const char* text) { Log(level, "%s", text); }

void CUTLoggerManager::LogWide(int32_t level, const char16_t* text) { Log(level, "%W", text); }

bool CUTLoggerManager::IsConfigured() const { return mImpl->configured; }

int32_t CUTLoggerManager::GetLevel() const { return mImpl->level; }

void CUTLoggerManager::Rotate()
{
    Impl& m = *mImpl;
    try {
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        if (!m.configured || m.backEnd == nullptr) return;
        m.CloseStream();
        ArchiveLogFile();
        m.OpenStream();
    } catch (...) {
    }
}

void CUTLoggerManager::ArchiveLogFile()
{
    Impl& m = *mImpl;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    const std::u16string live = m.filePath;
    if (!FileExists(live.c_str())) return;
    size_t slash = live.rfind(u'/');
    if (slash == std::u16string::npos) return;
    std::u16string folder = live.substr(0, slash);
    std::u16string stamp;
    GetUtcStampText(stamp);
    // Two rotations within one second would share a name: the second
    // archive takes the next free number instead of replacing the first.
    const std::u16string base = folder + u"/QUILLET_" + stamp;
    std::u16string archive = base + u".log";
    for (int n = 2; n < 1000; ++n) {
        if (MoveFileNoReplace(live.c_str(), archive.c_str()) || !FileExists(archive.c_str())) break;
        archive = base + u"_" + FormatIntText(n) + u".log";
    }
    PruneArchives(folder);
}

void CUTLoggerManager::PruneArchives(const std::u16string& folder)
{
    Impl& m = *mImpl;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    auto listArchives = [&folder]() {
        std::list<std::u16string> found;
        ListRotatedLogFiles(folder.c_str(), found);
        // Only archive names count: the folder's own path may contain the
        // marker, and the stores and the live log beside them must stay.
        found.remove_if([](const std::u16string& path) {
            std::u16string name = GetFileName(path.c_str(), false);
            return name.compare(0, 8, u"QUILLET_") != 0 || name.size() < 12 ||
                   name.compare(name.size() - 4, 4, u".log") != 0;
        });
        return found;
    };
    std::list<std::u16string> archives = listArchives();
    while (!archives.empty() && static_cast<int64_t>(archives.size()) >= m.maxCount) {
        const std::u16string* oldest = nullptr;
        int32_t oldestTime = 0;
        for (const auto& path : archives) {
            int32_t t = GetLastWriteTime(path.c_str());
            if (oldest == nullptr || t < oldestTime) {
                oldest = &path;
                oldestTime = t;
            }
        }
        // A file that cannot be deleted would otherwise be chosen forever.
        if (!DeleteFileIfExists(oldest->c_str())) break;
        archives = listArchives();
    }
}
