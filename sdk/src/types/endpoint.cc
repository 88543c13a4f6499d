/*
 * Classifies text as a URL with a host, a URL without one, or no URL at all, following WHATWG
 * parsing rules closely enough to decide the host question. check_url cleans the text, reads and
 * lowercases the scheme, skips slashes for special schemes or requires "//" otherwise, and cuts
 * the authority at the first slash, '?' or '#'. check_host then removes user information and the
 * port and validates an IPv6, IPv4 or domain host. Endpoint::try_from keeps the original text and
 * accepts it only when it is empty or the result is HasHost.
 */
#include "sdk/src/types/endpoint.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/src/hex.h"
#include "codecs/src/percent.h"

namespace qel {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return hex_digit_value(c) >= 0; }

// Setting bit 0x20 turns ASCII 'A' to 'Z' into 'a' to 'z'.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// Special schemes accept a backslash as a slash and must have a host.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// The parser drops C0 controls and spaces at both ends, and tabs and line breaks anywhere.
std::string clean(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
  }
  return out;
}

bool is_forbidden_host_char(char c) {
  // The explicit length keeps the leading NUL in the view, where a plain literal would stop before
  // it.
  constexpr std::string_view k_forbidden = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18);
  return k_forbidden.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  // Domains also exclude C0 controls, '%' and DEL, and are checked after percent-decoding.
  return is_forbidden_host_char(c) || b <= 0x1f || c == '%' || b == 0x7f;
}

// One part of a dotted IPv4 host: decimal, 0x hex or 0 octal; nothing when it is not a number.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // For example, "0x7f" gives 127 and "010" gives 8, while a lone "0" stays decimal; a bare "0x"
  // leaves no digits and gives 0.
  if (part.size() >= 2 && part[0] == '0' && lower(part[1]) == 'x') {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = hex_digit_value(c);
    // hex_digit_value serves every radix; a digit at or above the radix, such as '8' in octal or
    // 'a' in decimal, means the part is not a number.
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // Clamping stops the value overflowing on long inputs while keeping it above the 32-bit limit,
    // so every later check rejects it.
    if (value > 0xffffffffULL) value = 0x100000000ULL;  // too large either way
  }
  return value;
}

// Whether the host's last label is a number: then the whole host must be an IPv4 address.
bool ends_in_number(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (const char c : last) digits = digits && is_digit(c);
  if (digits) return true;
  // A last label such as "0x1f" also counts as a number, while "ab" does not, since hex needs the
  // 0x prefix.
  return ipv4_number(last).has_value() && last.size() >= 2 && lower(last[1]) == 'x';
}

bool is_ipv4(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::vector<std::uint64_t> parts;
  while (true) {
    const std::size_t dot = host.find('.');
    auto number = ipv4_number(host.substr(0, dot));
    if (!number) return false;
    parts.push_back(*number);
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  if (parts.size() > 4) return false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] > 255) return false;
  }
  // The last part fills the bytes the others leave: four parts allow at most 255 in it, and a
  // single part may be any 32-bit value, as in "3232235777".
  const std::uint64_t last_limit = 1ULL << (8 * (5 - parts.size()));
  return parts.back() < last_limit;
}

bool is_ipv6(std::string_view text) {
  if (text.empty()) return false;
  int groups = 0;
  bool compressed = false;
  std::size_t i = 0;
  // A leading "::" uses up the one compression allowed.
  if (text.substr(0, 2) == "::") {
    compressed = true;
    i = 2;
  }
  while (i < text.size()) {
    std::size_t run = 0;
    while (i + run < text.size() && is_hex(text[i + run])) ++run;
    if (i + run < text.size() && text[i + run] == '.') {
      // An embedded IPv4 address ends the text.
      if (groups > 6 || !is_ipv4(text.substr(i))) return false;
      // Only dotted decimal may be embedded, although is_ipv4 alone would accept hex or octal
      // parts.
      for (const char c : text.substr(i)) {
        if (!is_digit(c) && c != '.') return false;
      }
      groups += 2;
      break;
    }
    // Each group has one to four hex digits.
    if (run == 0 || run > 4) return false;
    ++groups;
    i += run;
    if (i == text.size()) break;
    if (text[i] != ':') return false;
    if (i + 1 < text.size() && text[i + 1] == ':') {
      if (compressed) return false;
      compressed = true;
      i += 2;
    } else {
      ++i;
      // A single trailing colon fails, as in "1::2:".
      if (i == text.size()) return false;
    }
  }
  // "::" stands for at least one zero group, so at most seven explicit groups may appear with it
  // and exactly eight without it.
  return compressed ? groups <= 7 : groups == 8;
}

// An empty port passes, as in "host:"; stopping above 65535 also keeps the value from overflowing.
bool is_valid_port(std::string_view port) {
  std::uint32_t value = 0;
  for (const char c : port) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  return true;
}

UrlCheck invalid(std::string reason) { return {UrlCheck::Kind::Invalid, std::move(reason)}; }

// The host of `authority` (user information and port removed): present and valid, absent, or
// the reason it does not parse.
UrlCheck check_host(std::string_view authority, bool special) {
  // The last '@' ends the user information, so an '@' inside a password does not split the host.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return invalid("invalid IPv6 address");
    std::string_view rest = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return invalid("invalid port number");
      port = rest.substr(1);
    }
    if (!is_ipv6(host)) return invalid("invalid IPv6 address");
    if (!is_valid_port(port)) return invalid("invalid port number");
    return {};
  }
  // The first colon splits host from port; any further colon lands in the port and fails its digit
  // check.
  const std::size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) {
    // Only a non-special URL may go without a host, and then without a port or user too.
    if (!special && authority.empty()) return {UrlCheck::Kind::NoHost, {}};
    return invalid("empty host");
  }
  if (!is_valid_port(port)) return invalid("invalid port number");
  // Hosts of non-special schemes are opaque: they are not percent-decoded and are checked only for
  // forbidden host characters.
  if (!special) {
    for (const char c : host) {
      if (is_forbidden_host_char(c)) return invalid("invalid domain character");
    }
    return {};
  }
  // Special hosts are checked after decoding, so an escaped forbidden character is still caught.
  const std::string domain = percent_decode(host);
  if (domain.empty()) return invalid("empty host");
  for (const char c : domain) {
    if (is_forbidden_domain_char(c)) return invalid("invalid domain character");
  }
  std::string ascii_lower;
  for (const char c : domain) ascii_lower += lower(c);
  if (ends_in_number(ascii_lower) && !is_ipv4(ascii_lower)) return invalid("invalid IPv4 address");
  return {};
}

}  // namespace

UrlCheck check_url(std::string_view text) {
  const std::string input = clean(text);
  const std::size_t colon = input.find(':');
  // Text with no letter-led scheme is treated as relative; "localhost:8080" is read as scheme
  // "localhost" with an opaque path, so it has no host.
  if (colon == std::string::npos || colon == 0 || !is_alpha(input[0])) {
    return invalid("relative URL without a base");
  }
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = input[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
      return invalid("relative URL without a base");
    }
    scheme += lower(c);
  }
  std::string_view rest = std::string_view(input).substr(colon + 1);
  const bool special = is_special(scheme);
  const auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  if (special && scheme != "file") {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  } else {
    // Without "//" the URL has an opaque path and no host.
    if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) {
      return {UrlCheck::Kind::NoHost, {}};
    }
    rest.remove_prefix(2);
  }
  std::size_t end = 0;
  while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') {
    ++end;
  }
  const std::string_view authority = rest.substr(0, end);
  if (scheme == "file") {
    // A file URL names a host only when it has one other than localhost.
    if (authority.find_first_of("@:") != std::string_view::npos) {
      return invalid("invalid domain character");
    }
    std::string host;
    for (const char c : authority) host += lower(c);
    if (host.empty() || host == "localhost") return {UrlCheck::Kind::NoHost, {}};
  }
  return check_host(authority, special);
}

bool is_url_with_host(std::string_view text) {
  return check_url(text).kind == UrlCheck::Kind::HasHost;
}

Result<Endpoint> Endpoint::try_from(std::string text) {
  // Empty text is accepted as the unset endpoint.
  if (!text.empty() && !is_url_with_host(text)) return fail(QelError::invalid_transaction());
  return Endpoint(std::move(text));
}

}  // namespace qel
