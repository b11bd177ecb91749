#pragma once

// Proxies on 127.0.0.1 for the tests of the layers and libraries that speak
// through one: tinyproxy (optionally asking for basic credentials) and
// http_auth_proxy.py (asks again on every request without the right
// credentials). Each is started by the test and ended by it, by process id.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace httptest {


inline bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A private folder, removed with everything in it.
class Folder {
public:
    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/httptest-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        mPath = buffer.data();
    }
    ~Folder() { Run({"/bin/rm", "-rf", mPath}); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& Path() const { return mPath; }
    std::string Sub(const std::string& name) const { return mPath + "/" + name; }

    // Runs a program without a shell; its exit status.
    static int Run(const std::vector<std::string>& argv)
    {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> raw;
            for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
            raw.push_back(nullptr);
            execv(raw[0], raw.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string mPath;
};

inline int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

inline void Stop(pid_t& pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Starts a peer that writes its port to 'portFile' once it listens; its
// port. 'pid' is the peer's process, to be ended with Stop.
inline int StartPeer(std::vector<std::string> argv, const std::string& portFile, pid_t& pid, const char* what)
{
    pid = fork();
    if (pid == 0) {
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(&a[0]);
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    for (int i = 0; i < 500 && !Exists(portFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Exists(portFile)) {
        Stop(pid);
        throw std::runtime_error(std::string(what) + " did not start");
    }
    return std::stoi(ReadText(portFile));
}

class TinyProxy {
public:
    // 'extraConfig': further lines of tinyproxy.conf, such as ConnectPort.
    explicit TinyProxy(const std::string& folder, const std::string& user = std::string(),
                       const std::string& password = std::string(), const std::string& extraConfig = std::string())
        : mFolder(folder)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            mPort = FreePort();
            std::string conf = "Port " + std::to_string(mPort) +
                               "\nListen 127.0.0.1\nTimeout 30\nLogLevel Info\nMaxClients 50\n"
                               "Allow 127.0.0.1\nDisableViaHeader Yes\nLogFile \"" + LogPath() + "\"\n";
            if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
            conf += extraConfig;
            WriteText(folder + "/tinyproxy.conf", conf);
            WriteText(LogPath(), "");
            mPid = fork();
            if (mPid == 0) {
                execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", (folder + "/tinyproxy.conf").c_str(),
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 250; ++i) {
                if (ReadText(LogPath()).find("Starting main loop") != std::string::npos) return;
                if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
                    mPid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Stop(mPid);
        }
        throw std::runtime_error("tinyproxy did not start: " + ReadText(LogPath()));
    }
    ~TinyProxy() { Stop(mPid); }
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    int Port() const { return mPort; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(mPort); }
    std::string LogPath() const { return mFolder + "/tinyproxy.log"; }
    std::string Log() const { return ReadText(LogPath()); }
    // Tunnels opened to a port of 127.0.0.1 (after any authentication).
    size_t Tunnels(int port) const { return Count("opening connection to 127.0.0.1:" + std::to_string(port)); }
    size_t RequestCount() const { return Count("]: Request ("); }

private:
    size_t Count(const std::string& text) const
    {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    std::string mFolder;
    pid_t mPid = -1;
    int mPort = 0;
};

// http_auth_proxy.py (the script beside this file), run by the given Python.
class AuthProxy {
public:
    // 'schemes': those offered in the 407, in header order (only the right
    // basic credentials pass, and the right digest ones when Digest is
    // offered).
    AuthProxy(const std::string& python, const std::string& script, const std::string& folder,
              const std::string& user, const std::string& password, const std::string& schemes = "Basic")
        : mPortFile(folder + "/auth-proxy.port")
    {
        mPort = StartPeer({python, script, mPortFile, user, password, schemes}, mPortFile, mPid, "the test proxy");
    }
    ~AuthProxy() { Stop(mPid); }
    AuthProxy(const AuthProxy&) = delete;
    AuthProxy& operator=(const AuthProxy&) = delete;

    int Port() const { return mPort; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(mPort); }
    // One line per request: "407" or "forwarded".
    std::string Requests() const { return ReadText(mPortFile + ".log"); }
    // One line per request: the scheme of its Proxy-Authorization, "-" for none.
    std::string Authorizations() const { return ReadText(mPortFile + ".auth"); }

private:
    std::string mPortFile;
    pid_t mPid = -1;
    int mPort = 0;
};

}  // namespace httptest
