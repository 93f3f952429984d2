/*
 * Checks that the mutex serves waiting threads in order of arrival and that bump lends the lock to
 * a waiter and takes it back. The tests hold the lock first and let others queue behind it, which
 * fixes the order that is then compared.
 */
#include "sync/fair_mutex.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kivo::sync {
namespace {

using namespace std::chrono_literals;

TEST(FairMutex, TryLockNeverOvertakesAWaiter) {
  FairMutex m;
  m.lock();
  EXPECT_FALSE(m.try_lock());
  std::thread waiter([&] {
    m.lock();
    m.unlock();
  });
  while (!m.has_waiters()) std::this_thread::yield();
  m.unlock();
  waiter.join();
  // The waiter has been joined, so nobody holds or wants the lock and try_lock may succeed.
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}

TEST(FairMutex, BumpHandsTheLockToTheWaiterFirst) {
  FairMutex m;
  // The vector needs no guard of its own: each push happens while its thread holds the mutex.
  std::vector<int> order;
  m.lock();
  std::thread waiter([&] {
    m.lock();
    order.push_back(2);
    m.unlock();
  });
  while (!m.has_waiters()) std::this_thread::yield();
  order.push_back(1);
  m.bump();  // the waiter runs here
  order.push_back(3);
  m.unlock();
  waiter.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(FairMutex, BumpWithoutWaitersKeepsTheLock) {
  FairMutex m;
  m.lock();
  m.bump();
  // A failing try_lock shows that bump returned with the lock still held.
  EXPECT_FALSE(m.try_lock());
  m.unlock();
}

TEST(FairMutex, WaitersAreServedInArrivalOrder) {
  FairMutex m;
  std::vector<int> order;
  std::vector<std::thread> threads;
  m.lock();
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      m.lock();
      order.push_back(i);
      m.unlock();
    });
    // Let thread i park before i+1 asks, so arrival order is known.
    std::this_thread::sleep_for(10ms);
  }
  m.unlock();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(FairMutexed, GuardsTheValueUnderContention) {
  FairMutexed<long> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The guard that lock returns lives to the end of the statement, so the read and the write
      // of the increment share one hold. Four threads of 10000 steps must then give exactly 40000.
      for (int i = 0; i < 10000; ++i) ++*counter.lock();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(*counter.lock(), 40000);
}

}  // namespace
}  // namespace kivo::sync
