// WHATWG URL parsing for the two schemes the shell opens or gates: http and
// https, alone or against an http(s) base. Anything outside that subset
// (other schemes, relative references without a base) is refused rather
// than guessed at, and so is every host the standard refuses, so callers can
// treat "parsed" as "safe to reason about".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvane::url {

enum class HostKind { kDomain, kIpv4, kIpv6 };

struct Origin {
  std::string scheme;
  std::string host;        // serialised form, so IP addresses compare by value
  std::uint16_t port = 0;  // explicit port, or the scheme's default
  bool operator==(const Origin&) const = default;
};

struct Url {
  std::string scheme;    // "http" or "https"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::string host;      // serialised: ASCII domain, dotted IPv4, or "[v6]"
  HostKind host_kind = HostKind::kDomain;
  std::optional<std::uint16_t> port;    // absent when none or the default
  std::string path;                     // serialised, always starts with "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  // The serialisation ("href").
  std::string href() const;
  Origin origin() const;
  std::uint16_t effective_port() const;
};

// Parses `input` as an absolute http(s) URL. Returns nothing on failure,
// including for inputs that are valid URLs outside the modelled subset.
std::optional<Url> parse(std::string_view input);

// Parses `input` as a reference resolved against `base`, as a page resolves
// its links; the result is again an http(s) URL or nothing.
std::optional<Url> parse(std::string_view input, const Url& base);

// The default port of a modelled scheme (80 or 443), 0 for anything else.
std::uint16_t default_port(std::string_view scheme);

}  // namespace halvane::url
