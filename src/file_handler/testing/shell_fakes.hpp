#pragma once
// Test doubles for the shell: a main loop that is a queue the test drains,
// the shell core's fake window, and an application core built directly, with
// calls routed the way the shell routes them.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/context.hpp"
#include "config/permissions/authority.hpp"
#include "shell/core/app.hpp"
#include "shell/core/testing.hpp"
#include "shell/core/window.hpp"
#include "types/app_state.hpp"

namespace vellanes::testing {

// The shell core's hand-drained loop, under the name these tests use.
class QueueLoop : public shell::testing::ManualLoop {
 public:
  void drain() { run_pending(); }
};

using shell::testing::FakeWindow;

// One answer of a call: resolved (ok) or rejected, with its JSON value.
struct CallAnswer {
  bool ok;
  json value;
};

// An application core with a main loop the test drains, the shared AppState,
// and the window "main" listening to "file-opened".
class TestApp {
 public:
  explicit TestApp(shell::InvokeHandler handler = {},
                   std::function<void(shell::Builder&)> customise = {}, bool with_main_window = true) {
    loop = std::make_shared<QueueLoop>();
    shell::Builder builder;
    builder.manage<AppState>();
    if (customise) customise(builder);
    if (handler) builder.invoke_handler(std::move(handler));
    // Worker threads may still be waking up when a core goes away; cores are
    // kept for the life of the test process.
    core = builder.assemble(config::ApplicationContext{}, shell::Paths{}, loop);
    keep_alive().push_back(core);
    app = shell::AppHandle(core);
    if (with_main_window) {
      main = std::make_shared<FakeWindow>("main");
      core->windows["main"] = main;
      core->listen({"file-opened", "main", 1});
    }
  }

  // Routes a call as the page in window "main" makes it; the answers arrive
  // in the returned list once the test settles.
  std::shared_ptr<std::vector<CallAnswer>> call(const std::string& command, json arguments = json::object(),
                                                bool bytes_payload = false) {
    auto answers = std::make_shared<std::vector<CallAnswer>>();
    shell::Invocation invocation;
    invocation.command = command;
    invocation.arguments = std::move(arguments);
    invocation.bytes_payload = bytes_payload;
    invocation.window_label = "main";
    invocation.responder = std::make_shared<shell::Responder>(
        loop, [answers](bool ok, const ordered_json& value) { answers->push_back({ok, json(value)}); });
    shell::route_call(app, std::move(invocation), config::Caller{"main", "main", true, ""});
    return answers;
  }

  // Lets every task finish and every answer and event arrive.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      core->workers.drain();
      core->saves.drain();
      loop->drain();
    }
  }

  // Calls, settles, and expects exactly one answer.
  CallAnswer call_once(const std::string& command, json arguments = json::object(), bool bytes_payload = false) {
    auto answers = call(command, std::move(arguments), bytes_payload);
    settle();
    if (answers->size() != 1) return {false, json("expected one answer, got " + std::to_string(answers->size()))};
    return answers->front();
  }

  std::vector<json> emitted(const std::string& event) const {
    std::vector<json> out;
    if (main)
      for (const auto& e : main->events)
        if (e.event == event) out.push_back(json(e.payload));
    return out;
  }

  AppState& state() const { return app.state<AppState>(); }

  std::shared_ptr<QueueLoop> loop;
  std::shared_ptr<shell::AppCore> core;
  shell::AppHandle app;
  std::shared_ptr<FakeWindow> main;

 private:
  static std::vector<std::shared_ptr<shell::AppCore>>& keep_alive() {
    static auto* cores = new std::vector<std::shared_ptr<shell::AppCore>>();
    return *cores;
  }
};

}  // namespace vellanes::testing
