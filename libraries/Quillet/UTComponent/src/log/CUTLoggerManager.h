#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CUTSingleton.h"

class ACE_Log_Msg;

// Levels of the usage log.
enum UTLogLevel : int32_t {
    UT_LOG_NONE = 0,
    UT_LOG_ERROR = 1,
    UT_LOG_WARNING = 2,
    UT_LOG_INFO = 3,
    UT_LOG_DBG = 4,
    UT_LOG_DEVDBG = 5,
};

// The library's log, written through ACE's logging back end into
// "QUILLETLog.log" in the root folder and rotated by size. Silent until
// Configure; configured at most once per process.
//
// Message formats take the back end's conversions: %s narrow (UTF-8) text,
// %W wide text (const char16_t*), %d / %i / %u integers (with l / ll),
// %x hexadecimal, %@ pointer, %c character, %% percent.
class CUTLoggerManager : public CUTSingleton<CUTLoggerManager> {
    friend class CUTSingleton<CUTLoggerManager>;

public:
    virtual ~CUTLoggerManager();

    void Configure(const char16_t* folder, const char16_t* filePath, int64_t maxSize,
                   int32_t maxCount, int32_t level);
    void Log(int32_t level, const char* format, ...);
    void LogText(int32_t level, const char* text);
    void LogWide(int32_t level, const char16_t* text);

    bool IsConfigured() const;
    int32_t GetLevel() const;

    // Rotation steps; public for the tests.
    void Rotate();
    void ArchiveLogFile();
    void PruneArchives(const std::u16string& folder);

    struct Impl;

private:
    CUTLoggerManager();
    std::unique_ptr<Impl> mImpl;
};

#define UTLOG(level, ...) CUTSingleton<CUTLoggerManager>::Instance()->Log((level), __VA_ARGS__)
