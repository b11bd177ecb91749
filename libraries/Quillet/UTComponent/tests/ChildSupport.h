#pragma once

// Child modes of a test program: checks that count failures instead of
// ending the child, and a child run in a private mount namespace with a
// small tmpfs of its own (root only, as CI runs).

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

#define CHILD_CHECK(cond)                                                                  \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "child check failed: %s (line %d)\n", #cond, __LINE__); \
            ++failures;                                                                    \
        }                                                                                  \
    } while (0)

namespace uttest {

// This program's own path (unshare would read its own /proc/self/exe).
inline std::string SelfPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Starts argv[0] with the arguments, its standard output into the file 'out'
// (none: discarded) and its standard error discarded.
inline pid_t SpawnProgram(const std::vector<std::string>& args, const std::string& out = std::string())
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        const int fd = out.empty() ? null : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status of a child, 128 + signal when killed, -1 on failure.
inline int WaitForExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs programs and kills each at a random moment of a span that starts as
// long as the run timed at construction. On a loaded machine programs may
// later run faster than the one timed: one that ended before its kill
// narrows the span.
class RandomKills {
public:
    RandomKills(unsigned seed, const std::vector<std::string>& timedArgs) : mRandom(seed)
    {
        const auto start = std::chrono::steady_clock::now();
        WaitForExit(SpawnProgram(timedArgs));
        const auto took = std::chrono::steady_clock::now() - start;
        mSpanUs = std::max<long>(
            static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()), 1000);
    }

    // Runs the program (standard output into 'out') and kills it; true when
    // the kill found it running.
    bool RunAndKill(const std::vector<std::string>& args, const std::string& out = std::string())
    {
        const pid_t pid = SpawnProgram(args, out);
        if (pid <= 0) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, mSpanUs)(mRandom)));
        kill(pid, SIGKILL);
        if (WaitForExit(pid) == 128 + SIGKILL) {
            ++mKilled;
            return true;
        }
        mSpanUs = std::max<long>(mSpanUs * 3 / 4, 1000);
        return false;
    }

    int Killed() const { return mKilled; }

private:
    std::mt19937 mRandom;
    long mSpanUs = 1000;
    int mKilled = 0;
};

// Runs this program with 'mode' and 'folder' in a private mount namespace.
inline ProcessResult RunInPrivateMounts(const std::string& mode, const std::string& folder)
{
    return RunProcess({"/usr/bin/unshare", "--mount", SelfPath(), mode, folder});
}

// Runs the child mode in a private mount namespace, in a fresh folder, and
// expects it to pass.
inline void ExpectChildPassesInPrivateMounts(const std::string& mode)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root for a private tmpfs (as CI runs)";
    TempDir dir;
    ProcessResult r = RunInPrivateMounts(mode, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// In such a child: makes the mounts private, puts a tmpfs of 'size' ("512k")
// on 'folder' and points APPDATA and PROGRAMDATA into it. False (with the
// reason on standard error) on failure.
inline bool DataFoldersOnSmallTmpfs(const std::string& folder, const std::string& size)
{
    const std::string options = "size=" + size + ",mode=0755";
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        std::perror("mount");
        return false;
    }
    setenv("APPDATA", (folder + "/appdata").c_str(), 1);
    setenv("PROGRAMDATA", (folder + "/programdata").c_str(), 1);
    return true;
}

// Fills the file system of 'path' with the file 'path', to the last byte.
inline void FillTheDisk(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    close(fd);
}

}  // namespace uttest
