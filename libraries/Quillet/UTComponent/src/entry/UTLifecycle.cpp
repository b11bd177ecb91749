#include "UTLifecycle.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

// The C++ run time's exit handlers of one module (Itanium C++ ABI).
extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* module);
extern "C" void* __dso_handle;

namespace {

std::atomic<bool> gStarted{false};
std::atomic<bool> gInUse{false};
std::atomic<bool> gShuttingDown{false};
std::atomic<int32_t> gClientMode{0};
const int32_t gRuntimeLocaleId = 0;

std::recursive_mutex* gLockTable = nullptr;
int gLockCount = 0;

// OpenSSL 3 no longer calls locking callbacks (its setter is a no-op), but
// the table is kept for libcrypto builds that still do.
void UTCryptoLockingCallback(int mode, int index, const char*, int)
{
    if (gLockTable == nullptr || index < 0 || index >= gLockCount) return;
    if (mode & CRYPTO_LOCK) gLockTable[index].lock();
    else gLockTable[index].unlock();
}

void CreateLockTable()
{
    const int count = CRYPTO_num_locks();
    if (count <= 0) return;
    void* memory = OPENSSL_malloc(sizeof(std::recursive_mutex) * static_cast<size_t>(count));
    if (memory == nullptr) return;
    gLockTable = static_cast<std::recursive_mutex*>(memory);
    for (int i = 0; i < count; ++i) new (&gLockTable[i]) std::recursive_mutex();
    gLockCount = count;
    CRYPTO_set_locking_callback(UTCryptoLockingCallback);
    (void)&UTCryptoLockingCallback;
}

void DestroyLockTable()
{
    if (gLockTable == nullptr) return;
    CRYPTO_set_locking_callback(nullptr);
    for (int i = 0; i < gLockCount; ++i) gLockTable[i].~recursive_mutex();
    OPENSSL_free(gLockTable);
    gLockTable = nullptr;
    gLockCount = 0;
}

void ExitTeardown(void*) { UTTeardownIfStarted(); }

}  // namespace

bool UTIsShuttingDown() { return gShuttingDown.load(); }
int32_t UTGetClientMode() { return gClientMode.load(); }
bool UTIsStarted() { return gStarted.load(); }
bool UTIsInUse() { return gInUse.load(); }
int32_t UTGetRuntimeLocaleId() { return gRuntimeLocaleId; }

void UTSetStarted(bool value) { gStarted.store(value); }
void UTSetInUse(bool value) { gInUse.store(value); }
void UTSetShuttingDown(bool value) { gShuttingDown.store(value); }
void UTSetClientMode(int32_t value) { gClientMode.store(value); }

const void* UTModuleHandle() { return reinterpret_cast<const void*>(&UTModuleAttach); }

void UTModuleAttach()
{
    if (gLockTable == nullptr) CreateLockTable();
}

void UTModuleDetach()
{
    UTTeardownIfStarted();
    DestroyLockTable();
}

int UTCryptoLockCount() { return gLockCount; }

void UTTeardownIfStarted()
{
    // Only a host that started the library and never called CleanUp.
    if (!(gInUse.load() && gStarted.load())) return;
    // As CleanUp does: a running upload, a pass waiting for the sending
    // lock and an open proxy dialog end instead of holding up the exit.
    gShuttingDown.store(true);
    UTTeardownRuntime();
    gStarted.store(false);
    gInUse.store(false);
}

void UTRegisterExitTeardown()
{
    // exit() destroys function-local statics (the singleton lock, the
    // logger's and the stores' helpers) before any shared library's
    // destructor hook runs; a handler registered after they came into being
    // runs before them. It is bound to this module, so dlclose runs (and
    // drops) it as well: named outright rather than through atexit, which
    // binds it only where the C library's own atexit is the one linked (a
    // sanitizer's atexit keeps it past dlclose, to be called unmapped).
    static std::once_flag once;
    std::call_once(once, [] { __cxa_atexit(ExitTeardown, nullptr, &__dso_handle); });
}
