// A dialog program run as a child: started without a shell, given its
// texts on standard input, its answer read from its standard output, and
// ended from any thread to close the dialog.
#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tsplatform {

class PromptProcess {
public:
    PromptProcess();
    // Ends a program that still runs.
    ~PromptProcess();
    PromptProcess(const PromptProcess&) = delete;
    PromptProcess& operator=(const PromptProcess&) = delete;

    // Starts 'program' with 'args' (argv[1...]) and the caller's
    // environment; 'input' is written to its standard input, which is then
    // closed. Descriptors of the caller are not inherited. At most once.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::string& input, std::string& error);

    // Waits until the program has ended, by itself or through End().
    // Returns true when it ended by itself; 'exitCode' is then its exit
    // status (128 + signal when a signal killed it) and 'output' what it
    // wrote to standard output (at most 64 KiB).
    bool Wait(int& exitCode, std::string& output);

    // Ends the program (SIGTERM, then SIGKILL after two seconds). Safe from
    // any thread, before, during or after Wait; a second call does nothing.
    void End();

    bool EndRequested() const { return mEndRequested.load(); }

private:
    pid_t mPid = -1;
    int mOutFd = -1;
    int mWakeRead = -1;
    int mWakeWrite = -1;
    bool mWaited = false;
    std::atomic<bool> mEndRequested{false};
};

}  // namespace tsplatform
