#include "shell/core/page_bridge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <new>

#include "shell/core/json_input.hpp"
#include "types/decimal.hpp"
#include "types/utf8.hpp"

namespace vellanes::shell {

bool is_own_page(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) return false;
  const auto rest = uri.substr(kOrigin.size());
  return rest.empty() || rest.front() == '/';
}

namespace {

constexpr std::string_view kShape = "Malformed command call: expected {\"cmd\": text, \"args\": object}";

Result<PageMessage> read_call(json message) {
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

// A call with a text member of its own (a document's): the mark, the call as
// a JSON line naming that member ("text") and holding the other arguments,
// then the text as it is. The text must be UTF-8; it becomes that argument
// (`place` puts it there from the text at `from`), and the command reads and
// checks it as any other.
template <class Place>
Result<PageMessage> read_call_with_text(std::string_view text, Place place) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return fail(fmt::format("{}: the call's line has no end", kShape));
  auto parsed = parse_json_input(text.substr(1, end - 1));
  if (!parsed) return fail(fmt::format("{}: {}", kShape, parsed.error()));
  auto key = text_arg(parsed.value(), "text");
  if (!key) return fail(fmt::format("{}: {}", kShape, key.error()));
  auto message = read_call(std::move(parsed.value()));
  if (!message) return message;
  auto& out = message.value();
  if (out.bytes_payload) return fail(fmt::format("{}: a call with bytes has no text member", kShape));
  if (out.arguments.contains(key.value()))
    return fail(fmt::format("{}: `{}` is given twice", kShape, key.value()));
  const auto member = text.substr(end + 1);
  if (auto at = first_invalid_utf8(member))
    return fail(fmt::format("{}: the text of `{}` is not UTF-8 (byte {})", kShape, key.value(), *at + 1));
  out.arguments[key.value()] = place(end + 1);
  return message;
}

}  // namespace

Result<PageMessage> read_page_message(std::string_view text) {
  if (text.starts_with('\x01'))
    return read_call_with_text(text, [text](std::size_t from) { return std::string(text.substr(from)); });
  auto parsed = parse_json_input(text);
  if (!parsed) return fail(fmt::format("{}: {}", kShape, parsed.error()));
  return read_call(std::move(parsed.value()));
}

Result<PageMessage> read_page_message(std::string&& text) {
  if (!text.starts_with('\x01')) return read_page_message(std::string_view(text));
  // The call's line moves out of the way, in memory already written.
  return read_call_with_text(text, [&text](std::size_t from) {
    text.erase(0, from);
    return std::move(text);
  });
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

namespace {

std::shared_ptr<Responder> responder_for(AppHandle app, PageReply reply) {
  return std::make_shared<Responder>(
      app.core().loop, [reply = std::move(reply)](bool ok, const ordered_json& value) { reply(page_reply_text(ok, value)); });
}

void route_page_message(AppHandle app, Result<PageMessage> message, std::string_view window_label,
                        std::string_view page_url, std::shared_ptr<Responder> responder) {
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

}  // namespace

void receive_page_message(AppHandle app, std::string_view text, std::string_view window_label,
                          std::string_view page_url, PageReply reply) {
  route_page_message(app, read_page_message(text), window_label, page_url, responder_for(app, std::move(reply)));
}

void receive_page_request(AppHandle app, PageRequest request, std::string_view window_label, PageReply reply) {
  auto responder = responder_for(app, std::move(reply));
  if (request.method != "POST")
    return responder->reject(fmt::format("A call must be sent with POST, not {}", valid_utf8(request.method)));
  // The view's address is checked again on the way; the Origin tells a frame
  // of another origin inside our page (or of none) from the page itself.
  if (!is_own_page(request.page_url))
    return responder->reject(fmt::format("A call is not allowed from {}",
                                         request.page_url.empty() ? "another view" : valid_utf8(request.page_url)));
  if (request.origin && *request.origin != kOrigin)
    return responder->reject(fmt::format("A call is not allowed from {}", valid_utf8(*request.origin)));
  route_page_message(app, read_page_message(std::move(request.body)), window_label, request.page_url,
                     std::move(responder));
}

RequestBody::RequestBody(std::size_t limit, std::optional<std::size_t> announced)
    : limit_(limit), announced_(announced) {
  // Reserved, not touched: the pages are only mapped as the body fills them.
  // Memory refused for a length that was only announced leaves the body to
  // grow as it comes.
  if (!announced_) return;
  try {
    body_.reserve(std::min(*announced_, limit_) + 1);
  } catch (const std::bad_alloc&) {
    announced_.reset();
  }
}

std::span<char> RequestBody::room() {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  constexpr std::size_t kLongestPiece = std::size_t{64} << 20;
  // Each read costs a turn of the main loop and a hand-over to a reading
  // thread, far more than its bytes: pieces as long as what is held already
  // read a body of n MiB in about log2(n) reads. Before the announced
  // length the room ends there, and at it the room is the one byte that
  // shows whether the body ends: a body as announced leaves no room cleared
  // in vain.
  std::size_t size = std::min(std::clamp(held_, kPiece, kLongestPiece), limit_ + 1 - held_);
  if (announced_ && held_ <= *announced_) size = std::min(size, std::max<std::size_t>(*announced_ - held_, 1));
  if (body_.size() < held_ + size) body_.resize(held_ + size);
  return {body_.data() + held_, size};
}

Result<bool> RequestBody::filled(std::size_t count) {
  held_ += count;
  if (held_ > limit_) {
    body_ = {};
    return fail(fmt::format("The call's body is longer than {} bytes", limit_));
  }
  if (count != 0) return false;
  body_.resize(held_);
  return true;
}

std::optional<std::size_t> announced_length(std::string_view value) { return parse_decimal(value); }

std::string request_body_error(std::string_view reason) {
  return fmt::format("The call's body could not be read: {}", reason);
}

Result<std::string> read_request_body(const BodyReader& read, std::size_t limit,
                                      std::optional<std::size_t> announced) {
  RequestBody body(limit, announced);
  for (;;) {
    const auto room = body.room();
    auto got = read(room.data(), room.size());
    if (!got) return fail(request_body_error(got.error()));
    auto whole = body.filled(std::min(got.value(), room.size()));
    if (!whole) return fail(whole.error());
    if (whole.value()) return body.take();
  }
}

}  // namespace vellanes::shell
