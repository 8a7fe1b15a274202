/*
 * Fetches one address over HTTPS with libcurl and hands the body to the caller piece by piece.
 * http_get parses and checks the address, fills in a Transfer on its stack and runs a blocking
 * curl_easy_perform, during which on_header, on_body and on_progress work on that one Transfer.
 * The length is noted as raw text from the headers and settled together with the status at the
 * first body chunk. Afterwards http_get reads the Transfer's flags before libcurl's own result
 * code, because a stop asked for by a callback comes back only as a general abort code.
 */
#include "shell/updater/http.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <mutex>

#include "types/decimal.hpp"

namespace vellanes::shell::updater {
namespace {

// libcurl's global set-up must come before its other functions and must not race with itself, so
// call_once makes other threads wait for the first. Later calls do nothing, so parse_url and
// http_get can both make them.
void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The size test comes first because std::equal takes its length from a and would read past the end
// of a shorter b. The cast matters since std::tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// State shared by the callbacks of one request. The pointers borrow from http_get's arguments and
// locals, which outlive the transfer because curl_easy_perform blocks.
struct Transfer {
  CURL* curl = nullptr;
  const BodyChunk* on_chunk = nullptr;
  const Cancelled* cancelled = nullptr;
  bool was_cancelled = false;
  // Of the response being received; reset at every status line, so only the
  // final response of a redirect chain counts.
  std::optional<std::string> raw_length;
  bool body_started = false;
  bool body_refused = false;  // a non-success response whose body is dropped
  std::optional<std::uint64_t> length;
  std::optional<std::string> callback_error;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->raw_length.reset();
    return size * count;
  }
  const auto colon = line.find(':');
  // The value is stored untrimmed, blank and line ending included, and parse_content_length trims
  // it later. If the header is repeated, the last one wins.
  if (colon != std::string_view::npos && iequals(trim(line.substr(0, colon)), "content-length"))
    t->raw_length = std::string(line.substr(colon + 1));
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // libcurl does not pass on the bodies of redirects it follows, so the first chunk belongs to the
  // final response and its headers are complete. Status and length are settled here once for all
  // later chunks.
  if (!t->body_started) {
    t->body_started = true;
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    t->body_refused = code < 200 || code > 299;
    t->length = t->raw_length ? parse_content_length(*t->raw_length) : std::nullopt;
  }
  // Reporting a refused chunk as consumed lets the transfer run to its normal end, so the caller
  // gets the status and not a write error.
  if (t->body_refused || n == 0) return n;
  // Nothing may unwind through libcurl's frames.
  try {
    // Returning 0 for a non-empty chunk makes libcurl stop with a write error. A plain false
    // leaves callback_error unset, so http_get then reports libcurl's own text; an exception's
    // message is kept and reported instead.
    if (!(*t->on_chunk)(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), n), t->length))
      return 0;
  } catch (const std::exception& e) {
    t->callback_error = e.what();
    return 0;
  } catch (...) {
    t->callback_error = "unknown failure";
    return 0;
  }
  return n;
}

// libcurl calls this during the transfer, also while no data flows, and a non-zero result aborts
// it. A cancellation check that throws counts as a cancellation.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  try {
    if (t->cancelled && *t->cancelled && (*t->cancelled)()) t->was_cancelled = true;
  } catch (...) {
    t->was_cancelled = true;
  }
  return t->was_cancelled ? 1 : 0;
}

// libcurl takes the stall time in whole seconds, and 0 there switches the check off. Rounding up
// keeps short limits alive: 1 ms gives 1000 / 1000 = 1 s, and 1500 ms gives 2499 / 1000 = 2 s.
long whole_seconds_up(std::chrono::milliseconds ms) { return static_cast<long>((ms.count() + 999) / 1000); }

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

const std::string_view kCancelledText = "the request was cancelled";

Result<Url> parse_url(std::string_view text) {
  ensure_curl();
  std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  if (!handle) return fail("out of memory");
  const std::string owned(text);
  // The length 5 is spelled out because the set begins with a NUL, at which a plain literal would
  // end. A NUL inside the address has to be caught here, since c_str() would show libcurl only the
  // part before it.
  if (owned.find_first_of(std::string_view("\0\r\n\t ", 5)) != std::string::npos)
    return fail("the address contains blanks or control characters");
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), 0); rc != CURLUE_OK)
    return fail(curl_url_strerror(rc));
  Url url;
  auto part = [&](CURLUPart which, std::string& out) -> Status {
    char* value = nullptr;
    CURLUcode rc = curl_url_get(handle.get(), which, &value, 0);
    if (rc == CURLUE_NO_HOST && which == CURLUPART_HOST) return success();  // file:///...
    if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
    out = value;
    curl_free(value);
    return success();
  };
  if (auto s = part(CURLUPART_URL, url.text); !s) return fail(s.error());
  if (auto s = part(CURLUPART_SCHEME, url.scheme); !s) return fail(s.error());
  if (auto s = part(CURLUPART_HOST, url.host); !s) return fail(s.error());
  return url;
}

// Sees the requested address only; redirects are held to https by the protocol options set in
// http_get.
Status check_url_allowed(const Url& url) {
  if (url.scheme == "https") return success();
  return fail(fmt::format("{} is not an https address", url.text));
}

std::optional<std::uint64_t> parse_content_length(std::string_view raw) { return parse_decimal(trim(raw)); }

std::string status_text(long code) {
  static const std::map<long, std::string_view> kPhrases = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  auto it = kPhrases.find(code);
  return fmt::format("{} {}", code, it == kPhrases.end() ? std::string_view("<unknown status code>") : it->second);
}

Result<HttpResponse> http_get(const HttpRequest& request, const HttpOptions& options, const TimeLimits& limits,
                              const BodyChunk& on_chunk, const Cancelled& cancelled) {
  ensure_curl();
  auto url = parse_url(request.url);
  if (!url) return fail(fmt::format("invalid address {}: {}", request.url, url.error()));
  if (auto allowed = check_url_allowed(url.value()); !allowed) return fail(allowed.error());

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("the HTTP client cannot be set up");
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = fmt::format("{}: {}", name, value);
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return fail("the HTTP client cannot be set up");
    // For a non-empty list, next is the head already owned, and reset(next) alone would free it.
    // Releasing first hands it over unfreed. When the append fails, the old list is still owned
    // and is freed on return.
    headers.release();
    headers.reset(next);
  }

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.on_chunk = &on_chunk;
  transfer.cancelled = &cancelled;
  if (cancelled && cancelled()) return fail(std::string(kCancelledText));
  // Zeroed so that an empty buffer after the transfer means libcurl gave no further detail.
  char error[CURL_ERROR_SIZE] = {0};
  const char* protocols = "https";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.value().text.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Larger reads than the default 16 KiB: fewer system calls on big packages.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 128L * 1024L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // libcurl keeps this pointer and does not copy the list, so headers must live until the transfer
  // is over.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!options.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // Progress callbacks are off by default; without this line on_progress would not run and a
  // cancellation would go unnoticed.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  if (limits.connect.count() > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  if (limits.total.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  if (limits.stalled.count() > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, whole_seconds_up(limits.stalled));
  }

  const CURLcode rc = curl_easy_perform(c);
  HttpResponse response;
  // Read before the result code is checked, because the return for a refused body needs the status
  // even when the transfer failed.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  if (transfer.was_cancelled) return fail(std::string(kCancelledText));
  if (transfer.callback_error) return fail(fmt::format("the download was interrupted: {}", *transfer.callback_error));
  if (rc != CURLE_OK) {
    // A failing status whose body broke off is still reported as that status.
    if (transfer.body_refused) return response;
    return fail(error[0] ? fmt::format("{} ({})", curl_easy_strerror(rc), error) : std::string(curl_easy_strerror(rc)));
  }
  // A response without a body, such as a 204, may not reach on_body, so its length is worked out
  // here from the stored header.
  response.content_length =
      transfer.body_started ? transfer.length
                            : (transfer.raw_length ? parse_content_length(*transfer.raw_length) : std::nullopt);
  return response;
}

}  // namespace vellanes::shell::updater
