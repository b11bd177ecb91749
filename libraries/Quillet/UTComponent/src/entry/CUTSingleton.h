#pragma once

#include <atomic>
#include <mutex>

// One lock for every singleton of the library.
std::recursive_mutex& UTSingletonLock();

// Process-wide instance of T, created on first use. T names
// CUTSingleton<T> as a base and has a default constructor reachable from
// here (befriend CUTSingleton<T> when it is private).
template <class T>
class CUTSingleton {
public:
    static T* Instance()
    {
        T* p = Slot().load(std::memory_order_acquire);
        if (p == nullptr) {
            std::lock_guard<std::recursive_mutex> guard(UTSingletonLock());
            p = Slot().load(std::memory_order_relaxed);
            if (p == nullptr) {
                p = new T();
                Slot().store(p, std::memory_order_release);
            }
        }
        return p;
    }

    // The current instance or null, without creating one.
    static T* Peek() { return Slot().load(std::memory_order_acquire); }

    static void Destroy()
    {
        T* old = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(UTSingletonLock());
            old = Slot().exchange(nullptr, std::memory_order_acq_rel);
        }
        // Deleted outside the lock: a destructor may wait for threads that
        // reach other singletons.
        delete old;
    }

protected:
    CUTSingleton() = default;
    ~CUTSingleton() = default;

private:
    static std::atomic<T*>& Slot()
    {
        static std::atomic<T*> slot{nullptr};
        return slot;
    }
};
