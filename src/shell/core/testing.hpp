/*
 * Lets a test stand in for the main thread and the window, with no display needed. Work posted to
 * ManualLoop waits until the test calls run_pending(), which runs it on the test's own thread.
 * FakeWindow keeps its state in public fields: a test presets them, lets the code under test call
 * the setters, then reads the fields or getters back. RecordedCall builds an Invocation whose
 * responder writes into a slot that both share, so the answer can be read after the call is gone.
 */
#pragma once
// Test doubles for the shell core: a main loop drained by hand and the one
// fake window of the native tests, which records what was asked of it.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "shell/core/app.hpp"

namespace vellanes::shell::testing {

class ManualLoop : public MainLoop {
 public:
  // May be called from any thread, as the mutex guards the queue.
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  // Runs everything queued, including work queued while running.
  int run_pending() {
    // Counts late arrivals too: if the one queued item posts another, both run and the result is
    // 2. Work that keeps posting itself would keep this from returning.
    int ran = 0;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return ran;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs with the mutex released, because the work may call post(), which takes the same
      // non-recursive mutex. If it throws, this item has already left the queue and the rest stays
      // queued.
      work();
      ++ran;
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// The one window of the native tests: records what it is asked, and can be
// told to refuse showing or focusing.
class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  Status show() override {
    // Counted before the refusal, so a failed attempt counts as well: two calls with show_error
    // set give show_calls 2 and leave visible as it was.
    ++show_calls;
    if (show_error) return fail(*show_error);
    visible = true;
    return success();
  }
  Status hide() override { visible = false; return success(); }
  Status set_focus() override {
    ++focus_calls;
    if (focus_error) return fail(*focus_error);
    focused = true;
    return success();
  }
  double scale_factor() const override { return scale; }
  PhysicalSize inner_size() const override { return size; }
  PhysicalSize outer_size() const override { return size; }
  PhysicalPosition inner_position() const override { return position; }
  PhysicalPosition outer_position() const override { return position; }
  std::optional<Monitor> current_monitor() const override { return Monitor{"fake", {1920, 1080}, {0, 0}, scale}; }
  Status set_size(double w, double h, bool logical) override {
    // The stored size is physical. With scale 1.5, a logical 801 x 600 becomes 1201 x 900, as the
    // cast drops the fraction of 1201.5; a physical size is taken with factor 1.
    const double f = logical ? scale : 1.0;
    size = {static_cast<int>(w * f), static_cast<int>(h * f)};
    return success();
  }
  Status set_position(double x, double y, bool logical) override {
    const double f = logical ? scale : 1.0;
    position = {static_cast<int>(x * f), static_cast<int>(y * f)};
    return success();
  }
  Status set_always_on_top(bool on) override { on_top = on; return success(); }
  Status set_decorations(bool on) override { decorated = on; return success(); }
  Status set_resizable(bool on) override { resizable = on; return success(); }
  Status start_dragging() override { return success(); }
  Status maximize() override { maximized = true; return success(); }
  Status unmaximize() override { maximized = false; return success(); }
  bool is_visible() const override { return visible; }
  bool is_focused() const override { return focused; }
  bool is_maximized() const override { return maximized; }
  bool is_minimized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_decorated() const override { return decorated; }
  bool is_resizable() const override { return resizable; }
  bool is_always_on_top() const override { return on_top; }
  std::string title() const override { return "Vellanes"; }
  Status set_closable(bool on) override { closable = on; return success(); }
  Status set_minimizable(bool on) override { minimizable = on; return success(); }
  Status set_maximizable(bool on) override { maximizable = on; return success(); }
  bool is_closable() const override { return closable; }
  bool is_minimizable() const override { return minimizable; }
  bool is_maximizable() const override { return maximizable; }
  void deliver_event(const std::string& event, long long handler, const ordered_json& payload) override {
    // Kept in order of delivery, with the payload copied, so later changes by the sender do not
    // show here.
    events.push_back({event, handler, payload});
  }

  struct Event {
    std::string event;
    long long handler;
    ordered_json payload;
  };
  std::vector<Event> events;
  int show_calls = 0, focus_calls = 0;
  std::optional<std::string> show_error;   // show() fails with this text
  std::optional<std::string> focus_error;  // set_focus() fails with this text
  bool visible = false, focused = false, maximized = false, decorated = true, resizable = true, on_top = false;
  bool closable = true, minimizable = true, maximizable = true;
  // Changing this does not convert a size or position already stored.
  double scale = 1.0;
  PhysicalSize size{800, 600};
  PhysicalPosition position{0, 0};

 private:
  std::string label_;
};

// A call whose answer is kept for the test to read.
struct RecordedCall {
  // Empty until answered, then the success flag and the value. Copies of a RecordedCall share this
  // slot.
  std::shared_ptr<std::optional<std::pair<bool, ordered_json>>> answer = std::make_shared<std::optional<std::pair<bool, ordered_json>>>();
  Invocation invocation(std::shared_ptr<MainLoop> loop, std::string command, json args = json::object(),
                        std::string window = "main") {
    Invocation call;
    call.command = std::move(command);
    call.arguments = std::move(args);
    call.window_label = std::move(window);
    // The responder holds the slot itself rather than `this`, so an answer that comes after the
    // RecordedCall is gone still has somewhere to go.
    auto slot = answer;
    call.responder = std::make_shared<Responder>(std::move(loop), [slot](bool ok, const ordered_json& v) { *slot = {ok, v}; });
    return call;
  }
  bool answered() const { return answer->has_value(); }
  // False for a rejected call and for one not answered yet; answered() tells them apart.
  bool ok() const { return answer->has_value() && (*answer)->first; }
  // Call only once answered() is true: the slot is read without a check.
  const ordered_json& value() const { return (*answer)->second; }
};

}  // namespace vellanes::shell::testing
