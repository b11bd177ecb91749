#pragma once

// Helpers of the send tests (upload, reply frame, transcript manager): one
// log per test process at level 5, a private lock folder, product
// descriptions and settings written into the stores.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "CUTConfigManager.h"
#include "CUTLoggerManager.h"
#include "CUTProductInfo.h"
#include "CUTStaticConfig.h"
#include "CUTStringConverter.h"
#include "CUTUserInfo.h"
#include "TestSupport.h"

namespace uttest {

// The log takes only its first configuration, so it is configured once per
// process, before any configuration manager, into a folder of its own. The
// named mutexes get a lock folder of their own too, inherited by children,
// so that test programs running side by side do not share the sending lock.
class SendTestEnvironment : public ::testing::Environment {
public:
    static SendTestEnvironment*& Current()
    {
        static SendTestEnvironment* current = nullptr;
        return current;
    }

    SendTestEnvironment() : mLocks("XDG_RUNTIME_DIR", (mFolder.path() + "/locks").c_str())
    {
        mkdir((mFolder.path() + "/locks").c_str(), 0700);
        Current() = this;
    }

    void SetUp() override
    {
        std::u16string folder = UTFromUtf8(mFolder.sub("log"));
        mkdir(mFolder.sub("log").c_str(), 0700);
        std::u16string file = folder + u"/QUILLETLog.log";
        CUTLoggerManager::Instance()->Configure(folder.c_str(), file.c_str(), 1LL << 40, 3, 5);
    }

    std::string LogPath() const { return mFolder.sub("log/QUILLETLog.log"); }
    const TempDir& Folder() const { return mFolder; }

private:
    TempDir mFolder;
    ScopedEnv mLocks;
};

inline std::string LogText() { return ReadFile(SendTestEnvironment::Current()->LogPath()); }

// The part of the log written after it was made.
class LogWatch {
public:
    LogWatch() : mStart(LogText().size()) {}
    std::string Text() const
    {
        std::string all = LogText();
        return all.size() > mStart ? all.substr(mStart) : std::string();
    }
    bool Has(const std::string& needle) const { return Text().find(needle) != std::string::npos; }
    int Count(const std::string& needle) const
    {
        std::string text = Text();
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

private:
    size_t mStart;
};

inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

struct ObjectDisposer {
    void operator()(CUTObject* object) const
    {
        if (object) object->Dispose();
    }
};
using ProductHandle = std::unique_ptr<CUTProductInfo, ObjectDisposer>;
using UserHandle = std::unique_ptr<CUTUserInfo, ObjectDisposer>;

// Keeps the texts alive as long as the description that points at them.
struct SendProduct {
    std::u16string serial = u"SN-1", line = u"PL9", release = u"R5", releaseType = u"F",
                   country = u"DE", language = u"de_DE", licenseLine = u"LPL9", licenseRelease = u"LR5",
                   licenseReleaseType = u"F", programType = u"Trial";
};

inline vorqSTRING Record(const std::u16string& text)
{
    return vorqSTRING{text.c_str(), static_cast<int32_t>(text.size())};
}

inline ProductHandle MakeSendProduct(const SendProduct& p)
{
    ProductHandle product(CUTProductInfo::Create());
    product->SetSerialNumber(Record(p.serial));
    product->SetProductLineId(Record(p.line));
    product->SetReleaseId(Record(p.release));
    product->SetReleaseType(Record(p.releaseType));
    product->SetCountryCode(Record(p.country));
    product->SetLanguage(Record(p.language));
    product->SetLicenseProductLineId(Record(p.licenseLine));
    product->SetLicenseReleaseId(Record(p.licenseRelease));
    product->SetLicenseReleaseType(Record(p.licenseReleaseType));
    product->SetProgramType(Record(p.programType));
    return product;
}

inline UserHandle MakeSendUser(const std::u16string& login)
{
    UserHandle user(CUTUserInfo::Create());
    user->SetLogin(Record(login));
    return user;
}

// Writes a setting into its store and saves it.
inline void SetSetting(const std::u16string& key, const std::u16string& value)
{
    CUTConfigManager::Instance()->GetStaticConfig()->SetString(key, value, true);
}

// The usage root folder and a product's transcript folder below APPDATA.
inline std::string RootFolder(const DataFolders& df) { return df.appData() + "/Tessarin/QUILLET"; }
inline std::string ProductTranscripts(const DataFolders& df, const std::string& product)
{
    return RootFolder(df) + "/" + product + "/Transcripts";
}

inline void MakeFolders(const std::string& path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

// A file with the given size and last-write time (seconds since 1970).
inline void MakeFile(const std::string& path, size_t size, long mtime = 0, char fill = 'x')
{
    WriteFile(path, std::string(size, fill));
    if (mtime != 0) {
        struct utimbuf times = {mtime, mtime};
        utime(path.c_str(), &times);
    }
}

}  // namespace uttest
