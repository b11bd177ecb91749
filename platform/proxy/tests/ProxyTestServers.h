#pragma once

// Fixtures of the proxy layer's tests: private folders, environment
// overrides, a script server on 127.0.0.1 and a throw-away certificate
// authority.

#include <string>
#include <sys/types.h>
#include <vector>

namespace proxytest {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return mPath; }
    std::string sub(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Sets (value non-null) or unsets an environment variable until destroyed.
class EnvOverride {
public:
    EnvOverride(const std::string& name, const char* value);
    ~EnvOverride();
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::string mName;
    bool mHad = false;
    std::string mOld;
};

void WriteText(const std::string& path, const std::string& text);

// Runs a command without a shell; returns its exit status.
int RunCommand(const std::vector<std::string>& argv);

// script_server.py serving 'folder' (over TLS when cert and key are given).
class ScriptServer {
public:
    explicit ScriptServer(const std::string& folder, const std::string& cert = std::string(),
                          const std::string& key = std::string());
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;
    int port() const { return mPort; }
    std::string url(const std::string& name, bool tls = false) const;

private:
    pid_t mPid = -1;
    int mPort = 0;
};

// A CA (ca.pem) and a server certificate for 127.0.0.1 and localhost
// (server.pem, server.key) in 'folder'. False when openssl fails.
bool MakeCertificates(const std::string& folder);

}  // namespace proxytest
