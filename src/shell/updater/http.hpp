#pragma once
// The updater's HTTP client on libcurl: GET only, HTTPS for the request and
// every redirect (at most 10), no content decoding, no time limit.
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
// `response.status` with no chunk delivered; transport failures are errors.
Result<HttpResponse> http_get(const HttpRequest& request, const HttpOptions& options, const BodyChunk& on_chunk);

}  // namespace vellanes::shell::updater
