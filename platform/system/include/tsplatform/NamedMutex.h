// A system-wide named mutex: recursive for the thread that owns it, shared
// between processes through flock on a lock file named after the mutex. The
// kernel drops the lock of a process that dies, so a mutex abandoned that
// way is simply acquired by the next waiter.
//
// Lock files live in $XDG_RUNTIME_DIR when set, else in /tmp/<uid>-locks,
// created with mode 0700 and refused when another user owns it or it is a
// link, and then in Tessarin/.locks below the per-user data folder.
#pragma once

#include "tsplatform/UserFiles.h"

#include <functional>
#include <memory>
#include <string>

namespace tsplatform {

class NamedMutex {
public:
    // The process-wide mutex for this name; created on first use and kept
    // until the process ends. Never null.
    static std::shared_ptr<NamedMutex> Get(const std::string& name);

    // Waits without a time limit. False when the lock file cannot be opened
    // or locked; the caller then does not hold the mutex.
    bool Lock();
    // Waits in slices of sliceMilliseconds and gives up (false) as soon as
    // giveUp returns true between two slices.
    bool Lock(const std::function<bool()>& giveUp, int sliceMilliseconds);
    void Unlock();

    const std::string& Name() const;

    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex();

    struct Impl;
private:
    explicit NamedMutex(const std::string& name);
    std::unique_ptr<Impl> mImpl;
};

// Folder that holds the lock files; created on first use. False when it
// cannot be made safe for this user.
bool LockFolder(std::string& out);

}  // namespace tsplatform
