#pragma once
// The asynchronous runtime: a fixed set of worker threads running tasks in
// the order they were queued. When the application ends it lets every
// queued and running task finish before anything the tasks use is torn
// down; tasks that do not finish in time are abandoned with the process.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellanes::shell {

class WorkerPool {
 public:
  // `name` names the threads (as the system shows them).
  explicit WorkerPool(unsigned threads = 0, std::string name = "worker");
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Every task runs inside a catch-all: an exception escaping a task is
  // logged and never ends the process. Once the pool is shutting down, a new
  // task is dropped (what it holds is released at once).
  void spawn(std::function<void()> task);
  // Waits until every queued task has finished; for tests.
  void drain();
  // Takes no new task, runs what is queued and waits for it, at most
  // `limit`; then the threads end. False when tasks still run at the limit:
  // they keep their threads, and the process must end without tearing down
  // what they may still use.
  bool shutdown(std::chrono::milliseconds limit);

 private:
  // Shared with the threads, so that abandoned threads never touch a pool
  // that is gone.
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    unsigned running = 0;
    bool closed = false;    // no new tasks
    bool stopping = false;  // the threads end
  };
  static void work(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::vector<std::thread> threads_;
};

}  // namespace vellanes::shell
