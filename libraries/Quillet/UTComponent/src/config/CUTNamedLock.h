#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tsplatform {
class NamedMutex;
}

// Scoped hold on a system-wide named mutex. The mutex of each name comes
// from a per-process registry and lives until the process ends. The wait has
// no time limit; a mutex left by a process that died counts as acquired.
// An empty name means "UT_GLOBAL_FILE_LOCK".
class CUTNamedLock {
public:
    explicit CUTNamedLock(const std::u16string& name);
    // Waits in short slices and gives up as soon as giveUp returns true.
    CUTNamedLock(const std::u16string& name, const std::function<bool()>& giveUp);
    ~CUTNamedLock();

    CUTNamedLock(const CUTNamedLock&) = delete;
    CUTNamedLock& operator=(const CUTNamedLock&) = delete;

    // False when the wait failed; the caller then must not touch what the
    // lock guards.
    bool IsHeld() const { return mHeld; }

private:
    std::shared_ptr<tsplatform::NamedMutex> mMutex;
    bool mHeld = false;
};
