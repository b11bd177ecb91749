#pragma once

// quillet-session held at one of its status lines: its standard output is a
// pipe of one page that the test fills but for the lines printed before, so
// the session cannot print the next line (nor go past it) until the test
// reads the pipe. Holds at a point of the program's own, not at a moment.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace uttest {

class HeldSession {
public:
    // 'printedFirst': the exact lines the session prints before the one it
    // is held at. Runs the program with 'args' (its path first).
    HeldSession(const std::vector<std::string>& args, const std::string& printedFirst)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        const long page = sysconf(_SC_PAGESIZE);
        if (fcntl(out[1], F_SETPIPE_SZ, static_cast<int>(page)) != page) {
            close(out[0]);
            close(out[1]);
            return;
        }
        // Room for the lines before and one byte less than any line after.
        mFiller.assign(static_cast<size_t>(page) - printedFirst.size() - 1, '.');
        if (write(out[1], mFiller.data(), mFiller.size()) != static_cast<ssize_t>(mFiller.size())) {
            close(out[0]);
            close(out[1]);
            return;
        }
        mPid = fork();
        if (mPid == 0) {
            dup2(out[1], 1);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        mOut = out[0];
        mExited = static_cast<int>(syscall(SYS_pidfd_open, mPid, 0));
    }
    ~HeldSession()
    {
        if (mPid > 0 && !mFinished) Finish();
        if (mExited >= 0) close(mExited);
    }
    HeldSession(const HeldSession&) = delete;
    HeldSession& operator=(const HeldSession&) = delete;

    bool Started() const { return mPid > 0 && mOut >= 0 && mExited >= 0; }

    // Waits until a file that 'accept' takes is moved into or written in
    // 'folder' (watched from before the session started: pass the watch of
    // WatchFolder), or the session ends. True for the file. The bound only
    // keeps a broken build from hanging the suite.
    bool WaitForFile(int watch, const std::string& folder, const std::function<bool(const std::string&)>& accept)
    {
        char events[4096];
        for (;;) {
            pollfd ready[2] = {{watch, POLLIN, 0}, {mExited, POLLIN, 0}};
            if (poll(ready, 2, 300000) <= 0 || (ready[1].revents & POLLIN) != 0) return false;
            const ssize_t n = read(watch, events, sizeof events);
            if (n <= 0) return false;
            for (ssize_t at = 0; at < n;) {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(events + at);
                if (e->len > 0 && accept(folder + "/" + e->name)) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    // Lets the session go on: reads its output to the end and waits for it.
    // The output is without the filler; the exit code 128 + signal for a
    // session that was killed.
    std::string Finish(int* exitCode = nullptr)
    {
        std::string printed;
        char buffer[4096];
        for (ssize_t n; mOut >= 0 && (n = read(mOut, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            printed.append(buffer, static_cast<size_t>(n));
        }
        if (mOut >= 0) close(mOut);
        mOut = -1;
        int status = 0;
        int code = -1;
        if (mPid > 0 && waitpid(mPid, &status, 0) == mPid)
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        mFinished = true;
        if (exitCode != nullptr) *exitCode = code;
        return printed.compare(0, mFiller.size(), mFiller) == 0 ? printed.substr(mFiller.size()) : printed;
    }

private:
    std::string mFiller;
    pid_t mPid = -1;
    int mOut = -1;
    int mExited = -1;
    bool mFinished = false;
};

// An inotify watch of the files moved into or written in 'folder'; -1 on
// failure. The caller closes it.
inline int WatchFolder(const std::string& folder)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch >= 0 && inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        close(watch);
        return -1;
    }
    return watch;
}

}  // namespace uttest
