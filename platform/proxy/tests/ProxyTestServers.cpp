#include "ProxyTestServers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

namespace proxytest {

TempFolder::TempFolder()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/proxytest-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mPath = buf.data();
}

TempFolder::~TempFolder()
{
    boost::system::error_code ec;
    boost::filesystem::remove_all(mPath, ec);
}

EnvOverride::EnvOverride(const std::string& name, const char* value) : mName(name)
{
    const char* old = getenv(name.c_str());
    mHad = old != nullptr;
    if (mHad) mOld = old;
    if (value != nullptr)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

EnvOverride::~EnvOverride()
{
    if (mHad)
        setenv(mName.c_str(), mOld.c_str(), 1);
    else
        unsetenv(mName.c_str());
}

void WriteText(const std::string& path, const std::string& text)
{
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

std::vector<char*> Argv(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args)
{
    std::vector<char*> argv = Argv(args);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScriptServer::ScriptServer(const std::string& folder, const std::string& cert, const std::string& key)
{
    std::vector<std::string> args{PROXY_TEST_PYTHON, std::string(PROXY_TEST_SOURCE_DIR) + "/script_server.py",
                                  folder};
    if (!cert.empty()) {
        args.push_back(cert);
        args.push_back(key);
    }
    std::vector<char*> argv = Argv(args);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_t parent = getpid();
    mPid = fork();
    if (mPid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[128] = {0};
    if (f == nullptr || fgets(line, sizeof(line), f) == nullptr || sscanf(line, "PORT %d", &mPort) != 1) {
        if (f != nullptr) fclose(f);
        throw std::runtime_error("the script server did not start");
    }
    fclose(f);
}

ScriptServer::~ScriptServer()
{
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        int status = 0;
        waitpid(mPid, &status, 0);
    }
}

std::string ScriptServer::url(const std::string& name, bool tls) const
{
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(mPort) + "/" + name;
}

bool MakeCertificates(const std::string& folder)
{
    const std::string openssl = "/usr/bin/openssl";
    std::string ca = folder + "/ca.pem", caKey = folder + "/ca.key";
    std::string key = folder + "/server.key", csr = folder + "/server.csr", cert = folder + "/server.pem";
    std::string ext = folder + "/server.ext";
    WriteText(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    return RunCommand({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", ca,
                       "-days", "2", "-subj", "/CN=Proxy Test CA"}) == 0 &&
           RunCommand({openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj",
                       "/CN=127.0.0.1"}) == 0 &&
           RunCommand({openssl, "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial",
                       "-out", cert, "-days", "2", "-extfile", ext}) == 0;
}

}  // namespace proxytest
