/*
 * Gives test programs temporary folders, scoped environment variables, whole-file reading and
 * writing, and a way to run a child process and collect its output. Before main runs, a static
 * initializer points the lock folder variable at a fresh folder and registers its removal at exit;
 * a child that inherits the marker variable skips this. Temporary folders and the lock folder are
 * removed by the same recursive delete, and the data folders are built from one temporary root
 * plus two scoped variables. The environment is process-wide state, so what a scoped variable sets
 * also reaches children started while it lives.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "UTUtilities.h"

extern char** environ;

namespace uttest {

namespace {

// Uses lstat, so a symbolic link is unlinked itself and its target is left alone. A path that does
// not exist is ignored.
void RemoveTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have taken away the folder's permissions; without them its entries could be
        // neither listed nor removed.
        chmod(path.c_str(), 0700);
        for (const auto& name : ListDir(path)) RemoveTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Every test program keeps its lock files in a runtime folder of its own,
// removed when it exits, instead of the user's lock folder, which real
// sessions use and where each test's private store paths would leave a lock
// file behind. A process that a test program started (a child of its own,
// quillet-session) keeps the environment it was given, the lock folder a
// test chose or left unset too, so locks between them still hold.
const char kOwnRuntimeVariable[] = "QUILLET_TEST_RUNTIME_DIR";
std::string gOwnRuntimeFolder;

void RemoveOwnRuntimeFolder() { RemoveTree(gOwnRuntimeFolder); }

[[maybe_unused]] const bool gOwnRuntimeFolderSet = [] {
    if (getenv(kOwnRuntimeVariable) != nullptr) return false;
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillet-test-run-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return false;
    gOwnRuntimeFolder = buf.data();
    setenv("XDG_RUNTIME_DIR", gOwnRuntimeFolder.c_str(), 1);
    setenv(kOwnRuntimeVariable, gOwnRuntimeFolder.c_str(), 1);
    // Registered after gOwnRuntimeFolder is constructed, so at exit the handler runs before that
    // string is destroyed.
    std::atexit(RemoveOwnRuntimeFolder);
    return true;
}();

}  // namespace

TempDir::TempDir()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillet-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mPath = buf.data();
}

TempDir::~TempDir() { RemoveTree(mPath); }

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : mName(name)
{
    const char* old = getenv(name.c_str());
    mHad = old != nullptr;
    // Copied now because the setenv or unsetenv below may invalidate the pointer getenv returned.
    // mHad keeps a variable that was set but empty apart from one that was not set.
    if (mHad) mOld = old;
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (mHad) setenv(mName.c_str(), mOld.c_str(), 1);
    else unsetenv(mName.c_str());
}

DataFolders::DataFolders()
    : mRoot(),
      mAppData("APPDATA", (mRoot.path() + "/appdata").c_str()),
      mProgramData("PROGRAMDATA", (mRoot.path() + "/programdata").c_str())
{
    mkdir(appData().c_str(), 0700);
    mkdir(programData().c_str(), 0700);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// lstat makes a dangling symbolic link count as existing.
bool PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

// XORs with the repeating file key, so applying it twice gives the input back. The key position
// counts from the first byte: with a key of 4 bytes, byte 5 uses key[1]. Pass content from the
// start of the file, not a piece of its middle.
std::string Unscramble(const std::string& bytes)
{
    const char* key = UTFileKey();
    const size_t n = strlen(key);
    std::string out(bytes);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % n]);
    return out;
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, const std::string& input)
{
    ProcessResult result;
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the executed program; the dup2 copies on
    // 0, 1 and 2 do not carry the flag and stay open.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) return result;

    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const char* eq = strchr(*e, '=');
        if (eq) merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    // Entries in 'env' replace inherited ones of the same name.
    for (const auto& kv : env) merged[kv.first] = kv.second;
    std::vector<std::string> envText;
    for (const auto& kv : merged) envText.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp, args;
    // Pointers are taken only once envText is complete, since growing the vector could move the
    // strings.
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy(argv);
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held a write end of an output pipe, read
    // would never report the end.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    size_t written = 0;
    // With no input the child sees end of file on its standard input at once.
    if (input.empty()) { close(inPipe[1]); inPipe[1] = -1; }
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
    int open = 2;
    // Runs until both outputs have ended and the input is closed. poll skips entries whose
    // descriptor is -1, which is how finished pipes drop out.
    while (open > 0 || inPipe[1] >= 0) {
        fds[2].fd = inPipe[1];
        if (poll(fds, 3, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[4096];
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
                else { close(fds[i].fd); fds[i].fd = -1; --open; }
            }
        }
        if (inPipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(inPipe[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n <= 0 || written == input.size()) { close(inPipe[1]); inPipe[1] = -1; }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 137; one that could not be executed gives 127.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Binding to port 0 lets the kernel choose a port, which getsockname then reads back. The socket
// is closed before returning, so the caller can bind the port itself.
int FreePort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

}  // namespace uttest
