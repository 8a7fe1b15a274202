#pragma once
// The dispatcher of the program's own native commands. A command is one row
// of a table: its name, its mode (run at once on the window thread, or as a
// task of the worker pool) and its body, which reads its arguments through
// the typed reader and answers a result or an error text. Service calls
// ("plugin:...") never get here.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/command_args.hpp"
#include "commands/bluetooth/bluetooth.hpp"
#include "shell/core/app.hpp"
#include "types/app_state.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::app {

// What a body answers: its result already serialised (null for nothing),
// keeping the key order of its record, or its error text, which goes back to
// the interface unchanged.
using Answer = Result<ordered_json>;
using Bytes = std::vector<std::uint8_t>;

enum class CommandMode { Sync, Async };

// What one run of a command sees: the application, the call's arguments and
// the window whose page made the call.
class CommandCall {
 public:
  CommandCall(shell::AppHandle app, const CommandArgs& args, const std::string& window_label)
      : app_(std::move(app)), args_(args), window_label_(window_label) {}

  const shell::AppHandle& app() const { return app_; }
  const CommandArgs& args() const { return args_; }
  // Shared state and the calling window, or the error text when missing.
  Result<AppState*> app_state() const;
  Result<commands::bluetooth::SharedBluetoothState> bluetooth() const;
  Result<std::shared_ptr<shell::Window>> window() const;

 private:
  shell::AppHandle app_;
  const CommandArgs& args_;
  const std::string& window_label_;
};

using CommandBody = std::function<Answer(const CommandCall&)>;

struct Command {
  std::string_view name;
  CommandMode mode;
  CommandBody body;
  // The lane of an async command's task: a document write never waits
  // behind other commands.
  shell::Lane lane = shell::Lane::General;
};
using CommandTable = std::vector<Command>;

// A body that first reads the arguments `keys` as T... in this order and
// then calls `body(call, values...)`. The first argument that cannot be read
// answers the call with its error; the body is not called.
template <class... T, class F>
CommandBody takes(std::array<std::string_view, sizeof...(T)> keys, F body);

// Dispatches one call. Returns false (declined, nothing answered) for a name
// outside the table, compared byte for byte; otherwise answers the call, at
// once for a sync command or later from the task for an async one, and
// returns true. An exception escaping a body is answered as an error text.
bool invoke_handler(const std::shared_ptr<const CommandTable>& table, shell::AppHandle app, shell::Invocation& call);

// The dispatcher as the shell installs it.
shell::InvokeHandler make_invoke_handler(CommandTable table);

namespace detail {
template <class... T, class F, std::size_t... I>
Answer read_then_call(const CommandCall& call, const std::array<std::string_view, sizeof...(T)>& keys,
                      const F& body, std::index_sequence<I...>) {
  std::tuple<std::optional<T>...> values;
  std::optional<std::string> error;
  // In order, stopping at the first argument that cannot be read.
  (
      [&] {
        if (error) return;
        auto value = call.args().template get<T>(keys[I]);
        if (!value.ok()) error = value.error();
        else std::get<I>(values).emplace(std::move(value).value());
      }(),
      ...);
  if (error) return fail(std::move(*error));
  return body(call, *std::get<I>(values)...);
}
}  // namespace detail

template <class... T, class F>
CommandBody takes(std::array<std::string_view, sizeof...(T)> keys, F body) {
  return [keys, body = std::move(body)](const CommandCall& call) -> Answer {
    return detail::read_then_call<T...>(call, keys, body, std::index_sequence_for<T...>{});
  };
}

}  // namespace vellanes::app
