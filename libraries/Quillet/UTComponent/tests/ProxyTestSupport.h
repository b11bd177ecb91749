#pragma once

// Fixtures of the proxy tests: the user's Internet settings in a private
// folder, the test prompt program in place of the real one, a tinyproxy
// started on 127.0.0.1, and the usage log.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "CUTConfigCommon.h"
#include "CUTConfigManager.h"
#include "CUTLoggerManager.h"
#include "CUTStringConverter.h"
#include "CUTTranscriptManager.h"
#include "EntryTestSupport.h"
#include "ProxyPeers.h"
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "UTLifecycle.h"

namespace uttest {

// Writes a file, making its folders first.
inline void WriteTextFile(const std::string& path, const std::string& text)
{
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    WriteFile(path, text);
    if (!PathExists(path)) throw std::runtime_error("cannot write " + path);
}

inline std::string TestPromptProgram() { return std::string(QUILLET_TEST_SOURCE_DIR) + "/proxy_test_prompt.py"; }

// The log takes only its first configuration: it is set up once per test
// program, at level 5, in a folder of its own; the named mutexes get a lock
// folder of their own as well.
class ProxyTestEnvironment : public ::testing::Environment {
public:
    ProxyTestEnvironment() : mLocks("XDG_RUNTIME_DIR", mFolder.sub("locks").c_str())
    {
        boost::filesystem::create_directories(mFolder.sub("locks"));
        boost::filesystem::permissions(mFolder.sub("locks"), boost::filesystem::owner_all);
        Current() = this;
    }
    void SetUp() override
    {
        CUTLoggerManager::Instance()->Configure(UTFromUtf8(mFolder.path()).c_str(),
                                                UTFromUtf8(LogPath()).c_str(), 1LL << 40, 3, 5);
    }
    static ProxyTestEnvironment*& Current()
    {
        static ProxyTestEnvironment* current = nullptr;
        return current;
    }
    std::string LogPath() const { return mFolder.sub("QUILLETLog.log"); }
    std::string LogText() const { return PathExists(LogPath()) ? ReadFile(LogPath()) : std::string(); }

private:
    TempDir mFolder;
    ScopedEnv mLocks;
};

// Everything a proxy test needs around the library: data folders, its own
// Internet settings (none by default, no proxy variables), the test prompt,
// and the part of the usage log written since.
class ProxyWorld {
public:
    explicit ProxyWorld(const std::string& language = "en_US")
        : mConfig("XDG_CONFIG_HOME", mData.root().sub("config").c_str()),
          mPrompt("QUILLET_PROXY_PROMPT", TestPromptProgram().c_str()),
          mRecord("PROXY_TEST_PROMPT_RECORD", mData.root().sub("prompt").c_str()),
          mLogStart(ProxyTestEnvironment::Current()->LogText().size())
    {
        UTSetShuttingDown(false);
        CUTConfigCommon::Instance();
        ProductFields fields;
        fields.language = language;
        ProductPtr product = MakeProduct(fields);
        CUTConfigManager::Instance()->InitProductInfo(product.get(), nullptr);
        CUTTranscriptManager::Instance();
    }

    ~ProxyWorld()
    {
        CUTTranscriptManager::Destroy();
        CUTConfigManager::Destroy();
        UTSetShuttingDown(false);
    }

    std::string Log() const
    {
        std::string all = ProxyTestEnvironment::Current()->LogText();
        return all.size() > mLogStart ? all.substr(mLogStart) : std::string();
    }
    size_t LogCount(const std::string& text) const
    {
        std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    // The user's Internet Settings file, [Internet Settings] section.
    void SetInternetSettings(const std::string& lines) const
    {
        WriteTextFile(mData.root().sub("config/Tessarin/InternetSettings.ini"), "[Internet Settings]\n" + lines);
    }
    // The machine's WinHTTP default proxy.
    void SetMachineProxy(const std::string& server) const
    {
        WriteTextFile(mData.programData() + "/Tessarin/InternetSettings.ini",
                  "[Internet Settings]\nProxyServer=" + server + "\n");
    }
    std::string Folder(const std::string& name) const
    {
        std::string path = mData.root().sub(name);
        boost::filesystem::create_directories(path);
        return path;
    }

    // Runs of the test prompt so far and what the n-th (from 1) was given.
    int PromptRuns() const
    {
        int n = 0;
        while (PathExists(mData.root().sub("prompt." + std::to_string(n + 1)))) ++n;
        return n;
    }
    std::string PromptInput(int n) const { return ReadFile(mData.root().sub("prompt." + std::to_string(n))); }
    // The n-th run's arguments ("arg ..." lines) and environment ("env ...").
    std::string PromptContext(int n) const
    {
        return ReadFile(mData.root().sub("prompt." + std::to_string(n) + ".context"));
    }

    // Files below the world's folders, and the usage log, that hold 'text'
    // as it is or under the file key.
    std::vector<std::string> FilesHolding(const std::string& text) const
    {
        std::vector<std::string> paths{ProxyTestEnvironment::Current()->LogPath()};
        namespace fs = boost::filesystem;
        for (fs::recursive_directory_iterator it(mData.root().path()), end; it != end; ++it)
            if (fs::is_regular_file(it->path())) paths.push_back(it->path().string());
        std::vector<std::string> holding;
        for (const std::string& path : paths) {
            if (!PathExists(path)) continue;
            std::string bytes = ReadFile(path);
            if (bytes.find(text) != std::string::npos || Unscramble(bytes).find(text) != std::string::npos)
                holding.push_back(path);
        }
        return holding;
    }

private:
    DataFolders mData;
    ScopedEnv mConfig;
    ScopedEnv mHttp{"http_proxy", nullptr};
    ScopedEnv mHttps{"https_proxy", nullptr};
    ScopedEnv mHttpsUpper{"HTTPS_PROXY", nullptr};
    ScopedEnv mAll{"all_proxy", nullptr};
    ScopedEnv mAllUpper{"ALL_PROXY", nullptr};
    ScopedEnv mNoProxy{"no_proxy", nullptr};
    ScopedEnv mPrompt;
    ScopedEnv mRecord;
    size_t mLogStart;
};

// How the test prompt answers.
class PromptAnswer {
public:
    PromptAnswer(const char* mode, const char* user = "", const char* password = "")
        : mMode("PROXY_TEST_PROMPT_MODE", mode), mUser("PROXY_TEST_PROMPT_USER", user),
          mPassword("PROXY_TEST_PROMPT_PASSWORD", password)
    {
    }

private:
    ScopedEnv mMode;
    ScopedEnv mUser;
    ScopedEnv mPassword;
};

// The shared proxies of the HTTP layer's tests.
class TinyProxy : public httptest::TinyProxy {
public:
    using httptest::TinyProxy::TinyProxy;
    size_t Requests() const { return RequestCount(); }
};

class HttpAuthProxy : public httptest::AuthProxy {
public:
    HttpAuthProxy(const std::string& folder, const std::string& user, const std::string& password)
        : httptest::AuthProxy(QUILLET_TEST_PYTHON, HTTP_TEST_PEERS_DIR "/http_auth_proxy.py", folder, user, password)
    {
    }
};

}  // namespace uttest

// The main of every proxy test program.
#define PROXY_TEST_MAIN()                                                     \
    int main(int argc, char** argv)                                           \
    {                                                                         \
        ::testing::InitGoogleTest(&argc, argv);                               \
        ::testing::AddGlobalTestEnvironment(new uttest::ProxyTestEnvironment()); \
        return RUN_ALL_TESTS();                                               \
    }
