#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FunctionInvoker.h"
#include "UTTimer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class Owner;
using Timer = UTTimer<FunctionInvoker<Owner, int>>;

class Owner {
public:
    std::atomic<int> calls{0};
    std::atomic<int> lastId{0};
    std::mutex lock;
    std::vector<Clock::time_point> times;
    std::function<void(int)> onCall;

    void handle(int id)
    {
        lastId = id;
        {
            std::lock_guard<std::mutex> g(lock);
            times.push_back(Clock::now());
        }
        ++calls;
        if (onCall) onCall(id);
    }

    std::shared_ptr<Timer> Make(int period, int id)
    {
        return std::make_shared<Timer>(FunctionInvoker<Owner, int>(&Owner::handle, this), period, id);
    }

    Clock::time_point First()
    {
        std::lock_guard<std::mutex> g(lock);
        return times.front();
    }
};

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
{
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(UTTimer, FirstCallComesOnePeriodAfterConstructionNotAfterStart)
{
    Owner owner;
    auto constructed = Clock::now();
    auto timer = owner.Make(1, 7);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(owner.calls.load(), 0) << "nothing is called before Start";
    timer->Start();
    ASSERT_TRUE(WaitFor([&] { return owner.calls.load() >= 1; }));
    double first = Seconds(owner.First() - constructed);
    EXPECT_GE(first, 0.95);
    EXPECT_LT(first, 1.45) << "the period counts from construction, not from Start";
    EXPECT_EQ(owner.lastId.load(), 7);

    // Each later call comes one period after the previous one returned.
    ASSERT_TRUE(WaitFor([&] { return owner.calls.load() >= 2; }, 3s));
    std::lock_guard<std::mutex> g(owner.lock);
    EXPECT_GE(Seconds(owner.times[1] - owner.times[0]), 0.95);
}

TEST(UTTimer, StartedLaterThanOnePeriodCallsAtOnce)
{
    Owner owner;
    auto timer = owner.Make(1, 1);
    std::this_thread::sleep_for(1300ms);
    auto started = Clock::now();
    timer->Start();
    ASSERT_TRUE(WaitFor([&] { return owner.calls.load() >= 1; }));
    EXPECT_LT(Seconds(owner.First() - started), 0.25);
}

TEST(UTTimer, NeverStartedCallsNothingAndIsDestroyedAtOnce)
{
    Owner owner;
    auto timer = owner.Make(0, 1);
    std::this_thread::sleep_for(100ms);
    auto before = Clock::now();
    timer.reset();
    EXPECT_LT(Seconds(Clock::now() - before), 0.1);
    EXPECT_EQ(owner.calls.load(), 0);
}

TEST(UTTimer, PeriodZeroCallsBackToBackUntilStopped)
{
    Owner owner;
    auto timer = owner.Make(0, 2);
    timer->Start();
    ASSERT_TRUE(WaitFor([&] { return owner.calls.load() >= 200; }, 2s));
    timer->Stop();
    std::this_thread::sleep_for(50ms);
    int afterStop = owner.calls.load();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(owner.calls.load(), afterStop) << "no call after Stop";
}

TEST(UTTimer, StopAndDropFromInsideTheCallbackDoesNotBlock)
{
    for (int period : {0, 1}) {
        SCOPED_TRACE(period);
        Owner owner;
        std::shared_ptr<Timer> slot = owner.Make(period, 3);
        std::promise<void> returned;
        owner.onCall = [&](int) {
            if (owner.calls.load() < 3 && period == 0) return;
            // As the transcript manager does: take it out of the slot, stop
            // it and let the last reference go, all on the worker thread.
            std::shared_ptr<Timer> taken = std::move(slot);
            if (!taken) return;
            taken->Stop();
            taken.reset();
            returned.set_value();
        };
        Timer* raw = slot.get();
        ASSERT_NE(raw, nullptr);
        slot->Start();
        auto done = returned.get_future();
        ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << "the callback blocked";
        int calls = owner.calls.load();
        std::this_thread::sleep_for(period == 0 ? 300ms : 1500ms);
        EXPECT_EQ(owner.calls.load(), calls) << "a dropped timer called again";
    }
}

TEST(UTTimer, StopFromAnotherThreadDoesNotWaitForTheCallback)
{
    Owner owner;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    owner.onCall = [&](int) {
        while (!release.load()) std::this_thread::sleep_for(1ms);
        finished = true;
    };
    auto timer = owner.Make(0, 4);
    timer->Start();
    ASSERT_TRUE(WaitFor([&] { return owner.calls.load() == 1; }));
    auto before = Clock::now();
    timer->Stop();
    EXPECT_LT(Seconds(Clock::now() - before), 0.1);
    EXPECT_FALSE(finished.load());
    release = true;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(owner.calls.load(), 1) << "the handler re-armed a stopped timer";
}

TEST(UTTimer, DestructionWaitsForARunningCallback)
{
    Owner owner;
    std::atomic<bool> finished{false};
    owner.onCall = [&](int) {
        std::this_thread::sleep_for(300ms);
        finished = true;
    };
    auto timer = owner.Make(0, 5);
    timer->Start();
    ASSERT_TRUE(WaitFor([&] { return owner.calls.load() == 1; }));
    timer.reset();
    EXPECT_TRUE(finished.load()) << "the timer was destroyed while its callback still ran";
    EXPECT_EQ(owner.calls.load(), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
