#pragma once
// The asynchronous runtime: a fixed set of worker threads running tasks in
// the order they were queued. Tasks that are still running when the process
// ends are abandoned, not awaited.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vellanes::shell {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Every task runs inside a catch-all: an exception escaping a task is
  // logged and never ends the process.
  void spawn(std::function<void()> task);
  // Waits until every queued task has finished; for tests.
  void drain();

 private:
  // Shared with the threads, so that abandoned threads never touch a pool
  // that is gone.
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    unsigned running = 0;
    bool stopping = false;
  };
  static void work(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::vector<std::thread> threads_;
};

}  // namespace vellanes::shell
