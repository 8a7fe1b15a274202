#include "shell/core/worker_pool.hpp"

#include <algorithm>
#include <exception>

#include "shell/core/logging.hpp"
#include "shell/core/signal_stack.hpp"

namespace vellanes::shell {

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 4u, 16u);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([shared = shared_] { work(shared); });
}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    dropped.swap(shared_->queue);
  }
  shared_->wake.notify_all();
  // Tasks still running are abandoned: the process is ending.
  for (auto& t : threads_) t.detach();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(task));
  }
  shared_->wake.notify_one();
}

void WorkerPool::drain() {
  std::unique_lock lock(shared_->mutex);
  shared_->idle.wait(lock, [this] { return shared_->queue.empty() && shared_->running == 0; });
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
