#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include "CUTLoggerManager.h"

// Periodic timer with its own event loop and worker thread. Every period it
// calls the invoker with the timer's id, on the worker thread. The first
// call comes one period after construction (not after Start); each later
// one a period after the previous call returned.
//
// Owners hold a timer through a shared pointer. Destroying a timer waits for
// a callback in progress, except when the timer is dropped from inside its
// own callback: then the destructor does not wait for its own thread, and
// the handler, seeing the timer stopped, touches nothing of it afterwards.
template <class Invoker>
class UTTimer {
public:
    UTTimer(const Invoker& invoker, int32_t periodSeconds, int32_t id)
        : mState(std::make_shared<State>()),
          mIoService(std::make_shared<boost::asio::io_service>()),
          mTimer(std::make_shared<boost::asio::deadline_timer>(*mIoService)),
          mInvoker(invoker),
          mPeriod(periodSeconds),
          mId(id)
    {
        mTimer->expires_from_now(boost::posix_time::seconds(mPeriod));
        mTimer->async_wait([this](const boost::system::error_code&) { OnExpiry(); });
    }

    ~UTTimer()
    {
        mState->stopped = true;
        mIoService->stop();
        if (mThread) {
            if (mThread->get_id() == boost::this_thread::get_id()) {
                // Dropped from inside the callback: the loop returns as soon
                // as the handler does, and the thread still holds the loop.
                mThread->detach();
            } else {
                mThread->join();
            }
        }
        UTLOG(UT_LOG_DEVDBG, "Timer ID %d terminate the work thread!!", mId);
        mThread.reset();
        mTimer.reset();
        mIoService.reset();
    }

    UTTimer(const UTTimer&) = delete;
    UTTimer& operator=(const UTTimer&) = delete;

    void Start()
    {
        if (mThread || mState->stopped) return;
        // The thread keeps its own references so that the loop outlives a
        // timer destroyed on this very thread; the deadline timer goes first.
        std::shared_ptr<boost::asio::io_service> io = mIoService;
        std::shared_ptr<boost::asio::deadline_timer> timer = mTimer;
        std::lock_guard<std::mutex> guard(mStartLock);
        mThread = std::make_shared<boost::thread>([this, io, timer]() mutable {
            // No call before the thread is recorded: a callback may destroy
            // the timer, whose destructor looks at it.
            { std::lock_guard<std::mutex> started(mStartLock); }
            io->run();
            timer.reset();
            io.reset();
        });
        UTLOG(UT_LOG_DEVDBG, "Timer ID %d start the work thread!! Wait Time Duration %d seconds", mId,
              mPeriod);
    }

    // Does not wait for the worker thread; safe from any thread, including
    // from inside the callback.
    void Stop()
    {
        mState->stopped = true;
        mIoService->stop();
        UTLOG(UT_LOG_DEVDBG, "Timer ID %d stop timer!!", mId);
    }

    int32_t GetId() const { return mId; }
    int32_t GetPeriod() const { return mPeriod; }

private:
    struct State {
        std::atomic<bool> stopped{false};
    };

    void OnExpiry()
    {
        // Local copies: the callback may destroy this timer.
        std::shared_ptr<State> state = mState;
        if (state->stopped) return;
        Invoker invoker = mInvoker;
        invoker(mId);
        if (state->stopped) return;
        mTimer->expires_from_now(boost::posix_time::seconds(mPeriod));
        mTimer->async_wait([this](const boost::system::error_code&) { OnExpiry(); });
    }

    std::shared_ptr<State> mState;
    std::shared_ptr<boost::asio::io_service> mIoService;
    std::shared_ptr<boost::asio::deadline_timer> mTimer;
    std::shared_ptr<boost::thread> mThread;
    Invoker mInvoker;
    int32_t mPeriod;
    int32_t mId;
    std::mutex mStartLock;
};
