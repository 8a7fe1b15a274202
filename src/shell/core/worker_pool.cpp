/*
 * Threads loop in work(), taking tasks from the front of a queue that spawn() fills at the back.
 * Queue, flags and the count of running tasks sit in one Shared block under one mutex; drain() and
 * shutdown() wait until the queue is empty and the count is zero. `closed` turns new tasks away
 * while queued ones still run, and `stopping` ends the threads.
 */
#include "shell/core/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>

#include "shell/core/logging.hpp"
#include "shell/core/signal_stack.hpp"

namespace vellanes::shell {

WorkerPool::WorkerPool(unsigned threads, std::string name) {
  // Two cores give 4 threads, 32 give 16, and an unknown count (reported as 0) gives 4.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 4u, 16u);
  name.resize(std::min<std::size_t>(name.size(), 15));  // the system keeps 15 characters
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([shared = shared_] { work(shared); });
    pthread_setname_np(threads_.back().native_handle(), name.c_str());
  }
}

WorkerPool::~WorkerPool() {
  // Declared outside the locked block, so the dropped tasks are destroyed after the mutex is
  // released; what they hold may run code of its own as it goes.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = shared_->stopping = true;
    dropped.swap(shared_->queue);
  }
  shared_->wake.notify_all();
  // Threads still running a task are left to it (shutdown() gave up on them).
  for (auto& t : threads_)
    if (t.joinable()) t.detach();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->closed) {
      shared_->queue.push_back(std::move(task));
      // A moved-from function has no defined state; clearing it makes the test below reliable.
      task = nullptr;
    }
  }
  // A task refused while shutting down is released here, outside the lock:
  // an unanswered call answers as it goes.
  if (task) {
    task = nullptr;
    return;
  }
  shared_->wake.notify_one();
}

void WorkerPool::drain() {
  std::unique_lock lock(shared_->mutex);
  shared_->idle.wait(lock, [this] { return shared_->queue.empty() && shared_->running == 0; });
}

bool WorkerPool::shutdown(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  shared_->closed = true;
  const bool settled =
      shared_->idle.wait_for(lock, limit, [this] { return shared_->queue.empty() && shared_->running == 0; });
  if (!settled) return false;
  shared_->stopping = true;
  // The threads need the mutex to wake and see `stopping`; joining with it held would deadlock.
  lock.unlock();
  shared_->wake.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  return true;
}

void WorkerPool::work(std::shared_ptr<Shared> shared) {
  ensure_signal_stack();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
      if (shared->stopping) return;
      task = std::move(shared->queue.front());
      shared->queue.pop_front();
      // Raised under the same lock as the pop, so no waiter sees an empty queue and a zero count
      // while a task is in hand.
      ++shared->running;
    }
    try {
      task();
    } catch (const std::exception& e) {
      log::error("vellane_lib::runtime", fmt::format("❌ RUNTIME - A task failed: {}", e.what()));
    } catch (...) {
      log::error("vellane_lib::runtime", "❌ RUNTIME - A task failed with an unknown error");
    }
    task = nullptr;  // release what the task holds (an unanswered call answers here)
    {
      std::lock_guard lock(shared->mutex);
      --shared->running;
    }
    shared->idle.notify_all();
  }
}

}  // namespace vellanes::shell
