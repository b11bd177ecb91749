#include "tsplatform/NamedMutex.h"
#include "tsplatform/System.h"
#include "tsplatform/UserFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace tsplatform {

namespace {

// Lock file name of a mutex name; no name reaches outside the folder.
std::string LockFileName(const std::string& name)
{
    return "tsmutex-" + EscapedFileName(name, 197) + ".lock";
}

}  // namespace

bool LockFolder(std::string& out)
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        struct stat st;
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
            out = runtime;
            return true;
        }
    }
    std::string folder = "/tmp/" + std::to_string(static_cast<unsigned long>(geteuid())) + "-locks";
    if (MakeUserOnlyFolder(folder)) {
        out = folder;
        return true;
    }
    // Any local user can take that name in /tmp first.
    return UserDataFallbackFolder(".locks", true, out);
}

struct NamedMutex::Impl {
    std::string name;
    std::mutex state;
    std::condition_variable released;
    bool owned = false;
    std::thread::id owner;
    int depth = 0;
    int fd = -1;
};

NamedMutex::NamedMutex(const std::string& name) : mImpl(new Impl) { mImpl->name = name; }

NamedMutex::~NamedMutex()
{
    if (mImpl->fd >= 0) close(mImpl->fd);
}

std::shared_ptr<NamedMutex> NamedMutex::Get(const std::string& name)
{
    // Never destroyed, so it can be used from static destructors.
    static std::mutex* registryLock = new std::mutex;
    static auto* registry = new std::map<std::string, std::shared_ptr<NamedMutex>>;
    std::lock_guard<std::mutex> guard(*registryLock);
    auto& slot = (*registry)[name];
    if (!slot) slot.reset(new NamedMutex(name));
    return slot;
}

const std::string& NamedMutex::Name() const { return mImpl->name; }

bool NamedMutex::Lock() { return Lock(nullptr, 0); }

bool NamedMutex::Lock(const std::function<bool()>& giveUp, int sliceMilliseconds)
{
    Impl& m = *mImpl;
    const std::thread::id self = std::this_thread::get_id();
    const auto slice = std::chrono::milliseconds(sliceMilliseconds > 0 ? sliceMilliseconds : 1);
    {
        std::unique_lock<std::mutex> lock(m.state);
        if (m.owned && m.owner == self) {
            ++m.depth;
            return true;
        }
        if (giveUp) {
            while (m.owned) {
                if (giveUp()) return false;
                m.released.wait_for(lock, slice);
            }
        } else {
            m.released.wait(lock, [&] { return !m.owned; });
        }
        // Claimed in this process; the file lock below is taken outside
        // the state lock so that other threads can still ask.
        m.owned = true;
        m.owner = self;
        m.depth = 0;
    }

    int fd = -1;
    std::string folder;
    if (LockFolder(folder)) {
        std::string path = folder + "/" + LockFileName(m.name);
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            int r;
            if (giveUp) {
                // Another process holds it: try again after each slice.
                while ((r = flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
                    if (giveUp()) break;
                    std::this_thread::sleep_for(slice);
                }
            } else {
                while ((r = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
                }
            }
            if (r != 0) {
                close(fd);
                fd = -1;
            }
        }
    }

    std::lock_guard<std::mutex> lock(m.state);
    if (fd < 0) {
        m.owned = false;
        m.released.notify_one();
        return false;
    }
    // The file is opened for each holding so that a forked child never
    // shares an open lock with its parent.
    m.fd = fd;
    m.depth = 1;
    return true;
}

void NamedMutex::Unlock()
{
    Impl& m = *mImpl;
    std::lock_guard<std::mutex> lock(m.state);
    if (!m.owned || m.owner != std::this_thread::get_id() || m.depth <= 0) return;
    if (--m.depth > 0) return;
    if (m.fd >= 0) {
        flock(m.fd, LOCK_UN);
        close(m.fd);
        m.fd = -1;
    }
    m.owned = false;
    m.released.notify_one();
}

}  // namespace tsplatform
