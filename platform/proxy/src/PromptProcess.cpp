#include "tsplatform/PromptProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace tsplatform {

namespace {

constexpr size_t kMaxOutput = 64 * 1024;
constexpr auto kTermGrace = std::chrono::seconds(2);

void CloseFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

PromptProcess::PromptProcess()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        mWakeRead = fds[0];
        mWakeWrite = fds[1];
    }
}

PromptProcess::~PromptProcess()
{
    if (mPid > 0 && !mWaited) {
        End();
        int code = 0;
        std::string ignored;
        Wait(code, ignored);
    }
    CloseFd(mOutFd);
    CloseFd(mWakeRead);
    CloseFd(mWakeWrite);
}

bool PromptProcess::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input, std::string& error)
{
    if (mPid > 0 || mWaited) {
        error = "the program was already started";
        return false;
    }
    if (mWakeRead < 0) {
        error = "cannot create a pipe";
        return false;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe: ") + strerror(errno);
        return false;
    }
    // A socket rather than a pipe for standard input: a program that quits
    // before reading must not raise SIGPIPE in the host.
    int in[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
        error = std::string("cannot create a socket pair: ") + strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[1]);
    close(out[1]);
    if (rc != 0) {
        error = "cannot start " + program + ": " + strerror(rc);
        close(in[0]);
        close(out[0]);
        return false;
    }
    mPid = pid;
    mOutFd = out[0];

    const char* data = input.data();
    size_t left = input.size();
    while (left > 0) {
        ssize_t n = send(in[0], data, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // the program does not read; it still runs and is waited for
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    close(in[0]);
    return true;
}

bool PromptProcess::Wait(int& exitCode, std::string& output)
{
    if (mPid <= 0 || mWaited) return false;
    using Clock = std::chrono::steady_clock;
    bool termSent = false;
    bool killSent = false;
    Clock::time_point termAt;
    int status = 0;
    bool reaped = false;

    while (!reaped) {
        if (mEndRequested.load() && !termSent) {
            kill(mPid, SIGTERM);
            termSent = true;
            termAt = Clock::now();
        }
        if (termSent && !killSent && Clock::now() - termAt >= kTermGrace) {
            kill(mPid, SIGKILL);
            killSent = true;
        }
        if (mOutFd < 0) {
            pid_t r = waitpid(mPid, &status, WNOHANG);
            if (r == mPid) {
                reaped = true;
                break;
            }
            if (r < 0 && errno != EINTR) break;
        }

        struct pollfd fds[2];
        nfds_t count = 0;
        fds[count++] = {mWakeRead, POLLIN, 0};
        if (mOutFd >= 0) fds[count++] = {mOutFd, POLLIN, 0};
        // Without its output to watch, the child's end is polled for.
        int timeout = mOutFd >= 0 && !termSent ? -1 : 50;
        int ready = poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (fds[0].revents != 0) {
            char drain[64];
            while (read(mWakeRead, drain, sizeof(drain)) > 0) {
            }
        }
        if (count > 1 && fds[1].revents != 0) {
            char buffer[4096];
            ssize_t n = read(mOutFd, buffer, sizeof(buffer));
            if (n > 0) {
                if (output.size() < kMaxOutput)
                    output.append(buffer, std::min(static_cast<size_t>(n), kMaxOutput - output.size()));
                memset(buffer, 0, sizeof(buffer));
            } else if (n == 0 || errno != EINTR) {
                CloseFd(mOutFd);
            }
        }
    }
    if (!reaped) {
        // poll or waitpid failed: make sure the child does not linger.
        kill(mPid, SIGKILL);
        while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    CloseFd(mOutFd);
    mWaited = true;
    if (WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exitCode = 128 + WTERMSIG(status);
    else
        exitCode = -1;
    return !termSent;
}

void PromptProcess::End()
{
    if (mEndRequested.exchange(true)) return;
    if (mWakeWrite >= 0) {
        char one = 1;
        ssize_t ignored = write(mWakeWrite, &one, 1);
        (void)ignored;
    }
}

}  // namespace tsplatform
