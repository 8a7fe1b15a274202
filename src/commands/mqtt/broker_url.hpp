#pragma once
// The broker address: the part of WHATWG URL parsing that a broker URL needs
// (absolute URLs only; scheme, host and port; the user name, password, path,
// query and fragment are skipped over and never used).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/result.hpp"

namespace vellanes::commands::mqtt {

struct BrokerUrl {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // serialised as the URL Standard does ("[::1]", "10.0.0.1", "broker")
  std::optional<std::uint16_t> port;  // none when absent or equal to a special scheme's default
};

// The error is the parser's description: "empty host", "invalid
// international domain name", "invalid port number", "invalid IPv4 address",
// "invalid IPv6 address", "invalid domain character", "relative URL without a
// base" or "URLs more than 4 GB are not supported".
Result<BrokerUrl> parse_broker_url(std::string_view input);

// "mqtts", "ssl" and "tls" go over TLS.
bool uses_tls(const BrokerUrl& url);
// The URL's port, else 8883 over TLS and 1883 otherwise.
std::uint16_t broker_port(const BrokerUrl& url);
// The host as a name or address for the resolver: an IPv6 host without its brackets.
std::string connect_host(const BrokerUrl& url);

}  // namespace vellanes::commands::mqtt
