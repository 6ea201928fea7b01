// The renderer mutex and the fair mutex under it grant their holds in the order they were asked
// for, so a thread that gives one back and takes it again at once (as the compositor's render
// thread does) cannot starve one already waiting. Threads are real; the checks are on the order
// of events, never on times.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/fair_mutex.h"
#include "tests/framework/renderer_fixture.h"

namespace qarnix::framework::testing {
namespace {

// Events only: a queued thread shows in the mutex's count of waiters.
template <typename Mutex>
void WaitForWaiters(Mutex& mutex, uint64_t count) {
    while (mutex.Waiters() < count) std::this_thread::yield();
}

TEST_F(RendererTest, HoldsAreGrantedInTheOrderTheyWereAskedFor) {
    RendererMutex& mutex = renderer_->Mutex();
    constexpr int kThreads = 4;
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    {
        std::unique_lock held(mutex);
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                std::lock_guard lock(mutex);
                std::lock_guard orderLock(orderMutex);
                order.push_back(i);
            });
            WaitForWaiters(mutex, uint64_t(i) + 1);
        }
        // Queued threads are not let in past their turn, not even by try_lock from a newcomer.
        bool newcomerGotIn = true;
        std::thread([&] {
            newcomerGotIn = mutex.try_lock();
            if (newcomerGotIn) mutex.unlock();
        }).join();
        EXPECT_FALSE(newcomerGotIn);
        EXPECT_TRUE(mutex.try_lock());  // the holder re-enters
        mutex.unlock();
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(mutex.Waiters(), 0u);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

// A looper thread asks for the mutex again the moment it lets go (doing `work` under each hold);
// a waiter that queued behind the looper's pending request gets in after that one hold.
// Returns, for each round, the looper's holds before the waiter got in.
template <typename Mutex>
std::vector<int> LoopersHoldsBeforeTheWaiter(Mutex& mutex, const std::function<void()>& work) {
    constexpr int kRounds = 3;
    constexpr int kLoopCap = 100000;  // ends the loop if the waiter never gets in
    std::vector<int> seen;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> waiterIn{false};
        std::atomic<int> loops{0};
        int loopsWhenWaiterEntered = -1;
        std::unique_lock held(mutex);
        std::thread looper([&] {
            while (!waiterIn.load() && loops.load() < kLoopCap) {
                std::lock_guard lock(mutex);
                work();
                loops.fetch_add(1);
            }
        });
        WaitForWaiters(mutex, 1);
        std::thread waiter([&] {
            std::lock_guard lock(mutex);
            loopsWhenWaiterEntered = loops.load();
            waiterIn = true;
        });
        WaitForWaiters(mutex, 2);
        held.unlock();  // queue: the looper, then the waiter
        waiter.join();
        looper.join();
        seen.push_back(loopsWhenWaiterEntered);
    }
    return seen;
}

TEST_F(RendererTest, AThreadRetakingTheMutexInALoopCannotStarveAWaiter) {
    const uint32_t target = MakeTarget(4, 4);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The looper's one hold queued ahead of the waiter, and none after.
    EXPECT_EQ(LoopersHoldsBeforeTheWaiter(renderer_->Mutex(), [&] { renderer_->ClearRenderTarget(target, grey); }),
              (std::vector<int>{1, 1, 1}));
}

// The compositor's own mutex, which the render thread also takes again at once.
TEST(FairMutex, AThreadRetakingItInALoopCannotStarveAWaiter) {
    FairMutex mutex;
    EXPECT_EQ(LoopersHoldsBeforeTheWaiter(mutex, [] {}), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(mutex.Waiters(), 0u);
    EXPECT_TRUE(mutex.try_lock());
    EXPECT_FALSE(mutex.try_lock());  // not recursive
    mutex.unlock();
}

TEST_F(RendererTest, TheContextFollowsEachHolderInTurn) {
    RendererMutex& mutex = renderer_->Mutex();
    const uint32_t target = MakeTarget(4, 4);
    std::atomic<int> drawn{0};
    constexpr int kThreads = 3;
    constexpr int kHolds = 20;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            const float white[4] = {1, 1, 1, 1};
            for (int n = 0; n < kHolds; ++n) {
                std::lock_guard outer(mutex);
                std::lock_guard inner(mutex);  // recursive: binds nothing anew
                if (renderer_->ClearRenderTarget(target, white)) drawn.fetch_add(1);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(drawn.load(), kThreads * kHolds);
    for (const auto& p : Read(target, 4, 4)) ASSERT_EQ(Hex(p), Hex(Rgba{255, 255, 255, 255}));
}

}  // namespace
}  // namespace qarnix::framework::testing
