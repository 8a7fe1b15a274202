#pragma once
// The page's side of the bridge, as every platform backend shares it: a
// backend hands over the text of one message and the address of the page
// that sent it, and gets the answer back as the text the page's bridge
// script reads. Nothing here knows a toolkit.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/app.hpp"
#include "shell/core/invocation.hpp"
#include "types/result.hpp"

namespace vellanes::shell {

inline constexpr std::string_view kScheme = "vellanes";
inline constexpr std::string_view kOrigin = "vellanes://localhost";

// True for an address of our own pages: the origin alone or followed by a path.
bool is_own_page(std::string_view uri);

// One call as the page sends it: {"cmd": text, "args": object, "bytes": bool};
// with "bytes" true, "args" may be an array of bytes instead. A call with a
// text member sent as it is (a document's text) comes as a mark (U+0001), the
// call as a JSON line with "text" naming that member, then the text itself,
// which must be UTF-8. Anything else (not JSON, too deeply nested, a member of
// the wrong type or given twice) is refused with the reason.
struct PageMessage {
  std::string command;
  json arguments = json::object();
  bool bytes_payload = false;
};
Result<PageMessage> read_page_message(std::string_view text);
// The same for a call whose text is held already (a request's body): a text
// member becomes that argument in the same memory, without a copy.
Result<PageMessage> read_page_message(std::string&& text);

// The text the page's bridge reads: {"ok": true, "value": …} or {"ok": false, "error": …}.
// A value with a binary member (UTF-8 text, a document's) is sent as a mark
// (U+0001), a JSON line {"key": its name, "value": the other members} and
// then its bytes unescaped; the bridge puts them back as a string.
std::string page_reply_text(bool ok, const ordered_json& value);

// Takes one message from the page in window `window_label`, currently showing
// `page_url`, and answers it exactly once through `reply` (on the main loop):
// refused when malformed or when the page is not one of ours, otherwise
// routed to its service or command.
using PageReply = std::function<void(std::string text)>;
void receive_page_message(AppHandle app, std::string_view text, std::string_view window_label,
                          std::string_view page_url, PageReply reply);

// A call too large for a message (one that carries a document's text) comes
// as the body of a POST to this address of our own scheme; the body is the
// call as a message holds it, and the answer is the response's body.
inline constexpr std::string_view kCallPath = "/.call";
// The longest body taken: far beyond any document, short of what would
// exhaust the host's memory.
inline constexpr std::size_t kMaxCallBytes = std::size_t{512} << 20;

// One such request as the web view hands it over. `page_url` is the address
// the sending view shows, empty when the view is not one of our windows';
// `origin` the request's Origin header, if it has one.
struct PageRequest {
  std::string_view method;
  std::optional<std::string_view> origin;
  std::string_view page_url;
  std::string body;
};
// Admits a request only as a POST from one of our pages (by the view that
// sent it and by its Origin), then answers it as receive_page_message does.
void receive_page_request(AppHandle app, PageRequest request, std::string_view window_label, PageReply reply);

// Gathers a request's body as its pieces arrive, however they are cut,
// refusing one longer than `limit` before more than `limit` + 1 bytes are
// held. Each piece is read into `room()`, then `filled` says how many bytes
// came (0 at the end). A body whose length the sender announced is held in
// memory reserved for it once: it is never copied as it grows, and no room
// is made past its end (each megabyte of memory the program touches for the
// first time costs it page faults). The announced length is only a guide:
// a body of another length is read whole all the same.
class RequestBody {
 public:
  explicit RequestBody(std::size_t limit = kMaxCallBytes, std::optional<std::size_t> announced = std::nullopt);
  // Where the next piece goes: as long as what is held (1 MiB at least, 64
  // MiB at most), never past the limit + 1 nor, before the announced length,
  // past it; at the announced length, the one byte that shows the end.
  std::span<char> room();
  // Gives true when the body is whole (`count` 0), false while more is to
  // come; fails when it is longer than the limit.
  Result<bool> filled(std::size_t count);
  // The whole body, once `filled` gave true.
  std::string take() { return std::move(body_); }

 private:
  std::size_t limit_;
  std::optional<std::size_t> announced_;
  std::string body_;
  std::size_t held_ = 0;
};
std::string request_body_error(std::string_view reason);

// Reads a request's body through `read` (fills at most `size` bytes at
// `into` and gives the count, 0 at the end) with a RequestBody.
using BodyReader = std::function<Result<std::size_t>(char* into, std::size_t size)>;
Result<std::string> read_request_body(const BodyReader& read, std::size_t limit = kMaxCallBytes,
                                      std::optional<std::size_t> announced = std::nullopt);

// The request header in which the page's bridge announces the length of a
// call's body in bytes, and its value read: digits alone, else none.
inline constexpr const char* kBodyLengthHeader = "Vellanes-Body-Length";
std::optional<std::size_t> announced_length(std::string_view value);

}  // namespace vellanes::shell
