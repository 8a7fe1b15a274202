#pragma once
// One call from the page: a command name, its JSON arguments, the calling
// window and the channel that answers it exactly once.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "shell/core/main_loop.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::shell {

class Responder {
 public:
  // `deliver` runs on the main loop with (ok, value) and is released there;
  // a failure's value is always a JSON text.
  // Answers keep the key order of their records (ordered_json).
  using Deliver = std::function<void(bool ok, const ordered_json& value)>;

  Responder(std::shared_ptr<MainLoop> loop, Deliver deliver);
  // A call that is dropped without an answer is answered with an error, so
  // the interface never waits forever.
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Thread-safe. A second answer is a programming error and aborts.
  void resolve(ordered_json value);
  template <class V>
    requires(!std::is_same_v<std::decay_t<V>, ordered_json>)
  void resolve(V&& value) {
    resolve(ordered_json(std::forward<V>(value)));
  }
  void reject(std::string message);
  // A body's outcome: success serialised as JSON (null for Unit), failure as its text.
  template <class T>
  void answer(Result<T> result);
  bool answered() const { return answered_.load(); }

 private:
  void send(bool ok, ordered_json value);
  std::shared_ptr<MainLoop> loop_;
  Deliver deliver_;
  std::atomic<bool> answered_{false};
};

using ResponderPtr = std::shared_ptr<Responder>;

struct Invocation {
  std::string command;      // as called, e.g. "show_window" or "plugin:fs|exists"
  json arguments = json::object();
  bool bytes_payload = false;  // the body was raw bytes, not a JSON object
  std::string window_label;
  ResponderPtr responder;
  // For service calls: the scope values of the grants that admitted the call.
  std::vector<json> allowed_scopes;
  std::vector<json> denied_scopes;
};

template <class T>
void Responder::answer(Result<T> result) {
  if (!result.ok()) return reject(result.error());
  if constexpr (std::is_same_v<T, Unit>) {
    resolve(nullptr);
  } else {
    resolve(std::move(result).value());
  }
}

}  // namespace vellanes::shell
