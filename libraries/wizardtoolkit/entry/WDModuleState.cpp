#include "WDModuleState.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include "WDStartupProbes.h"

std::atomic<int> gInternetState{-1};
std::atomic<int> gProxyType{-1};
int gProxyPort = 80;
char16_t* gProxyHostBuffer = nullptr;

std::u16string& gProxyHostText()
{
    static std::u16string* const host = new std::u16string;
    return *host;
}
QString gProxyUserName;
QString gProxyPassword;

int WDDetectInternet() { return gInternetState.load(std::memory_order_acquire); }

namespace {

// The event dispatchers of the threads blocked in waitForProxyDiscovery,
// and the condition that a thread without one waits on.
std::mutex& waitersLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}
std::vector<QAbstractEventDispatcher*>& waitingDispatchers()
{
    static auto* const dispatchers = new std::vector<QAbstractEventDispatcher*>;
    return *dispatchers;
}
std::condition_variable& discoveryEnded()
{
    static auto* const ended = new std::condition_variable;
    return *ended;
}

bool discoveryFinished() { return gProxyType.load(std::memory_order_acquire) >= 0; }

}  // namespace

void wakeProxyDiscoveryWaiters()
{
    std::lock_guard<std::mutex> guard(waitersLock());
    for (QAbstractEventDispatcher* dispatcher : waitingDispatchers()) dispatcher->wakeUp();
    discoveryEnded().notify_all();
}

void blockUntilProxyDiscovered()
{
    std::unique_lock<std::mutex> lock(waitersLock());
    discoveryEnded().wait(lock, discoveryFinished);
}

void waitForProxyDiscovery()
{
    if (discoveryFinished()) return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
        // No event loop on this thread: nothing to keep turning.
        blockUntilProxyDiscovered();
        return;
    }
    // Registered before the test: a discovery that ends after it wakes the
    // dispatcher, one that ended before it is seen by it.
    {
        std::lock_guard<std::mutex> guard(waitersLock());
        waitingDispatchers().push_back(dispatcher);
    }
    // Sleeps until an event arrives rather than polling: the user interface
    // keeps working and the core stays idle. A slow timer covers a writer of
    // the state that does not wake the waiters.
    QTimer safety;
    safety.start(100);
    while (!discoveryFinished()) dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    safety.stop();
    std::lock_guard<std::mutex> guard(waitersLock());
    auto& dispatchers = waitingDispatchers();
    dispatchers.erase(std::find(dispatchers.begin(), dispatchers.end(), dispatcher));
}

void setStoredProxyUserName(const QString& userName) { gProxyUserName = userName; }

void setStoredProxyPassword(const QString& password) { gProxyPassword = password; }
