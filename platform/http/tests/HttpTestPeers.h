#pragma once

// Real peers on 127.0.0.1 for the HTTP tests: winhttp_test_server.py (HTTP
// or HTTPS), tinyproxy (optionally asking for basic credentials), and a
// private CA made by the collection service's certificate script. Each
// peer is started by the test and ended by it, by process id.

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

// ca.pem, server.pem and server.key for 127.0.0.1 and localhost.
inline bool MakeCertificates(const std::string& folder)
{
    return Folder::Run({"/bin/bash", std::string(HTTP_TEST_CERT_SCRIPT), folder}) == 0;
}

class HttpServer {
public:
    // Over TLS when 'tlsFolder' holds the certificates of MakeCertificates.
    explicit HttpServer(const std::string& folder, const std::string& tlsFolder = std::string())
        : mPortFile(folder + "/server.port")
    {
        std::vector<std::string> argv = {HTTP_TEST_PYTHON, HTTP_TEST_SERVER, mPortFile};
        if (!tlsFolder.empty()) {
            argv.push_back(tlsFolder + "/server.pem");
            argv.push_back(tlsFolder + "/server.key");
        }
        mPid = fork();
        if (mPid == 0) {
            std::vector<char*> raw;
            for (std::string& a : argv) raw.push_back(&a[0]);
            raw.push_back(nullptr);
            execv(raw[0], raw.data());
            _exit(127);
        }
        for (int i = 0; i < 500 && !Exists(mPortFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!Exists(mPortFile)) {
            Stop(mPid);
            throw std::runtime_error("the test HTTP server did not start");
        }
        mPort = std::stoi(ReadText(mPortFile));
    }
    ~HttpServer() { Stop(mPid); }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return mPort; }
    // One line per request: "<path and query> ua=<agent>".
    std::string Requests() const { return ReadText(mPortFile + ".log"); }

private:
    std::string mPortFile;
    pid_t mPid = -1;
    int mPort = 0;
};

class TinyProxy {
public:
    explicit TinyProxy(const std::string& folder, const std::string& user = std::string(),
                       const std::string& password = std::string())
        : mFolder(folder)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            mPort = FreePort();
            std::string conf = "Port " + std::to_string(mPort) +
                               "\nListen 127.0.0.1\nTimeout 30\nLogLevel Info\nMaxClients 20\n"
                               "Allow 127.0.0.1\nDisableViaHeader Yes\nLogFile \"" + LogPath() + "\"\n";
            if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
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

private:
    std::string mFolder;
    pid_t mPid = -1;
    int mPort = 0;
};

}  // namespace httptest
