#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "shell/core/app.hpp"
#include "shell/core/testing.hpp"

namespace vellanes::shell {
namespace {

using namespace std::chrono_literals;

// Records the thread it is released on, as the web view's reply objects
// that a call's delivery holds would be.
struct PageObject {
  explicit PageObject(std::thread::id* where) : released_on(where) {}
  ~PageObject() { *released_on = std::this_thread::get_id(); }
  std::thread::id* released_on;
};

// A task keeps its call's responder until it ends, long after the answer has
// gone to the main loop: what the delivery holds of the page is released on
// the main loop all the same.
TEST(Responder, WhatTheDeliveryHoldsIsReleasedOnTheMainLoop) {
  auto loop = std::make_shared<testing::ManualLoop>();
  WorkerPool pool(1);
  for (int round = 0; round < 2; ++round) {
    std::thread::id released_on;
    auto page = std::make_shared<PageObject>(&released_on);
    bool delivered = false;
    auto responder = std::make_shared<Responder>(loop, [page, &delivered](bool, const ordered_json&) { delivered = true; });
    page.reset();
    std::promise<void> answered, delivered_on_main;
    auto main_done = delivered_on_main.get_future().share();
    pool.spawn([responder = std::move(responder), &answered, main_done, round]() mutable {
      if (round == 0) responder->resolve(nullptr);  // the second round drops the call unanswered
      else responder.reset();
      answered.set_value();
      main_done.wait();  // still holding the responder while the main loop delivers
    });
    answered.get_future().wait();
    loop->run_pending();
    delivered_on_main.set_value();
    pool.drain();
    EXPECT_TRUE(delivered) << round;
    EXPECT_EQ(released_on, std::this_thread::get_id()) << round;
  }
}

TEST(WorkerPool, ShutdownRunsWhatIsQueuedThenRefusesNewTasks) {
  WorkerPool pool(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> ran{0};
  pool.spawn([released, &ran] {
    released.wait();
    ++ran;
  });
  for (int i = 0; i < 3; ++i) pool.spawn([&ran] { ++ran; });
  std::thread later([&] {
    std::this_thread::sleep_for(100ms);
    release.set_value();
  });
  EXPECT_TRUE(pool.shutdown(5s));
  later.join();
  EXPECT_EQ(ran.load(), 4);

  // A task refused after the end is released at once; its call is answered.
  auto loop = std::make_shared<testing::ManualLoop>();
  testing::RecordedCall call;
  auto invocation = call.invocation(loop, "x");
  pool.spawn([responder = invocation.responder] { responder->resolve(1); });
  invocation.responder.reset();
  loop->run_pending();
  ASSERT_TRUE(call.answered());
  EXPECT_FALSE(call.ok());
}

TEST(WorkerPool, ShutdownGivesUpOnATaskThatDoesNotEnd) {
  auto pool = std::make_unique<WorkerPool>(2);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  pool->spawn([stop] {
    while (!stop->load()) std::this_thread::sleep_for(5ms);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pool->shutdown(200ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  pool.reset();  // the task keeps its thread
  stop->store(true);
}

// The end of the run: long operations are told to stop, document writes and
// other tasks finish first, and only then the services get their exit event.
TEST(WindDown, EveryTaskEndsBeforeTheServicesExit) {
  struct Recorder : Service {
    std::atomic<int>* ended;
    int* seen_at_exit;
    std::string_view name() const override { return "recorder"; }
    void on_exit(AppHandle) override { *seen_at_exit = ended->load(); }
  };
  for (int round = 0; round < 20; ++round) {
    auto loop = std::make_shared<testing::ManualLoop>();
    auto core = std::make_shared<AppCore>(config::ApplicationContext{}, Paths{}, loop);
    std::atomic<int> ended{0};
    int seen_at_exit = -1;
    auto recorder = std::make_unique<Recorder>();
    recorder->ended = &ended;
    recorder->seen_at_exit = &seen_at_exit;
    core->services.push_back(std::move(recorder));
    AppHandle app(core);
    app.spawn([app, &ended] {
      // A network wait that gives up when the application ends.
      while (!app.stopping()) std::this_thread::sleep_for(1ms);
      ++ended;
    });
    app.spawn([&ended] {
      std::this_thread::sleep_for(20ms);
      ++ended;
    }, Lane::Saves);
    std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(wind_down(app, 5s)) << round;
    EXPECT_EQ(seen_at_exit, 2) << round;
  }
}

}  // namespace
}  // namespace vellanes::shell
