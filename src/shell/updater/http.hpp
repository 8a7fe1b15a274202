#pragma once
// The updater's HTTP client on libcurl: GET only, HTTPS for the request and
// every redirect (at most 10), no content decoding, every request within its
// time limits and abandoned as soon as its caller no longer wants it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "types/result.hpp"

namespace vellanes::shell::updater {

struct Url {
  std::string text;  // as normalised by the parser
  std::string scheme;
  std::string host;
};
Result<Url> parse_url(std::string_view text);

// Only "https" addresses are fetched.
Status check_url_allowed(const Url& url);

// A "Content-Length" value: blanks around it trimmed, then decimal digits
// only, fitting in 64 bits; anything else gives none.
std::optional<std::uint64_t> parse_content_length(std::string_view raw);

// "404 Not Found"; "<unknown status code>" in place of a missing phrase.
std::string status_text(long code);

struct HttpOptions {
  std::string ca_file;  // empty: the system's trust store
  std::string user_agent;
};

// A request's time limits; zero means none.
struct TimeLimits {
  // Until the connection and its TLS handshake are done.
  std::chrono::milliseconds connect{0};
  // The whole request, redirects and body included.
  std::chrono::milliseconds total{0};
  // A body that delivers nothing for this long is abandoned.
  std::chrono::milliseconds stalled{0};
};

// Asked while a request runs (at least once a second); true abandons it.
using Cancelled = std::function<bool()>;

struct HttpRequest {
  std::string url;
  std::map<std::string, std::string> headers;
};

struct HttpResponse {
  long status = 0;
  std::optional<std::uint64_t> content_length;
};

// Every body chunk of a successful final response, with the announced
// length; returning false aborts the transfer.
using BodyChunk = std::function<bool(std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> length)>;

// Runs one GET. A status outside 200..299 is reported through
// `response.status` with no chunk delivered; transport failures, a limit
// passed and a cancelled request are errors.
Result<HttpResponse> http_get(const HttpRequest& request, const HttpOptions& options, const TimeLimits& limits,
                              const BodyChunk& on_chunk, const Cancelled& cancelled = {});

// "the request was cancelled": the error of a request given up by its caller.
extern const std::string_view kCancelledText;

}  // namespace vellanes::shell::updater
