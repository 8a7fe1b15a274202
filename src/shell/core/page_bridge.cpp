#include "shell/core/page_bridge.hpp"

#include <fmt/format.h>

#include "shell/core/json_input.hpp"

namespace vellanes::shell {

bool is_own_page(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) return false;
  const auto rest = uri.substr(kOrigin.size());
  return rest.empty() || rest.front() == '/';
}

Result<PageMessage> read_page_message(std::string_view text) {
  constexpr std::string_view kShape = "Malformed command call: expected {\"cmd\": text, \"args\": object}";
  auto parsed = parse_json_input(text);
  if (!parsed) return fail(fmt::format("{}: {}", kShape, parsed.error()));
  json& message = parsed.value();
  if (!message.is_object()) return fail(std::string(kShape));
  auto command = text_arg(message, "cmd");
  if (!command) return fail(fmt::format("{}: {}", kShape, command.error()));
  auto bytes = bool_arg(message, "bytes", false);
  if (!bytes) return fail(fmt::format("{}: {}", kShape, bytes.error()));

  PageMessage out;
  out.command = std::move(command).value();
  out.bytes_payload = bytes.value();
  if (auto args = message.find("args");
      args != message.end() && (args->is_object() || (out.bytes_payload && args->is_array())))
    out.arguments = std::move(*args);
  return out;
}

namespace {

// A record with a binary member (a document's text): a mark, then a JSON line
// naming that member and holding the others, then the bytes as they are. The
// bridge hands the member back as a string; nothing is escaped or parsed.
std::string reply_with_text(const ordered_json& value, const std::string& key) {
  ordered_json others = ordered_json::object();
  for (const auto& [name, member] : value.items())
    if (name != key) others[name] = member;
  ordered_json header = ordered_json::object();
  header["key"] = key;
  header["value"] = std::move(others);
  const auto& bytes = value.at(key).get_binary();
  std::string text = "\x01" + header.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  text.reserve(text.size() + bytes.size());
  text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text;
}

}  // namespace

std::string page_reply_text(bool ok, const ordered_json& value) {
  if (ok && value.is_object()) {
    for (const auto& [name, member] : value.items())
      if (member.is_binary()) return reply_with_text(value, name);
  }
  ordered_json message = ordered_json::object();
  message["ok"] = ok;
  message[ok ? "value" : "error"] = value;
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

void receive_page_message(AppHandle app, std::string_view text, std::string_view window_label,
                          std::string_view page_url, PageReply reply) {
  auto responder = std::make_shared<Responder>(
      app.core().loop, [reply = std::move(reply)](bool ok, const ordered_json& value) { reply(page_reply_text(ok, value)); });
  auto message = read_page_message(text);
  if (!message) return responder->reject(message.error());

  Invocation call;
  call.command = std::move(message.value().command);
  call.arguments = std::move(message.value().arguments);
  call.bytes_payload = message.value().bytes_payload;
  call.window_label = std::string(window_label);
  call.responder = responder;

  config::Caller caller;
  caller.window_label = std::string(window_label);
  caller.webview_label = std::string(window_label);
  caller.local = is_own_page(page_url);
  caller.url = std::string(page_url);
  // Only our own pages reach the native commands and the services.
  if (!caller.local)
    return responder->reject(fmt::format("Command {} not allowed from {}", call.command, caller.url));
  route_call(app, std::move(call), caller);
}

}  // namespace vellanes::shell
