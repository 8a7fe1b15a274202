#pragma once
// The asynchronous runtime: a fixed set of worker threads running tasks in
// the order they were queued. Tasks that are still running when the process
// ends are abandoned, not awaited.
#include <condition_variable>
#include <deque>
#include <functional>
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
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  unsigned running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vellanes::shell
