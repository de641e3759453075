/*
 * Small helpers for talking to the CMS: making ids, escaping URL text, deciding whether a URL may
 * receive the access token, masking secrets for logs and judging whether a failed request deserves
 * another try. They keep no state between calls except the random device of each thread.
 * MayCarryToken and Redact both rely on Split to find the authority, so a change there affects
 * which hosts get a token as well as what is masked.
 */
#include "data/CmsRequests.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <random>

namespace Mirvel::Data::Cms {

namespace {

// The cast matters: tolower is undefined for negative values, which a plain char above 0x7F can
// have.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

// With equal lengths, a prefix match is a full match.
bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// Where the authority of "scheme://authority/..." begins and ends; npos
// when the text has no "://".
struct UrlParts {
  std::size_t authorityBegin = std::string_view::npos;
  std::size_t authorityEnd = std::string_view::npos;
};

UrlParts Split(std::string_view url) {
  UrlParts parts;
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return parts;
  parts.authorityBegin = sep + 3;
  const std::size_t end = url.find_first_of("/?#", parts.authorityBegin);
  parts.authorityEnd = end == std::string_view::npos ? url.size() : end;
  return parts;
}

// Strict decimal dotted quad without leading zeros (a leading zero reads as
// octal to some resolvers, which would make "0127.0.0.1" another host).
bool IsLoopbackIpv4(std::string_view host) {
  int parts = 0;
  std::size_t i = 0;
  int first = -1;
  // `<=` lets a trailing dot produce one more, empty part, so "127.0.0.1." is refused. "127.1" is
  // refused too, for having two parts instead of four.
  while (i <= host.size()) {
    const std::size_t dot = host.find('.', i);
    const std::string_view part = host.substr(i, dot == std::string_view::npos ? host.size() - i : dot - i);
    // The limit of three digits also keeps `value` at 999 or less, so it cannot overflow.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    if (parts == 0) first = value;
    ++parts;
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  return parts == 4 && first == 127;
}

}  // namespace

std::string RandomUuid() {
  // random_device reads the operating system's entropy source; one per
  // thread, since it is not safe to share.
  thread_local std::random_device device;
  std::array<std::uint8_t, 16> bytes{};
  // Four draws of 32 bits fill the 16 bytes, lowest byte first.
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t r = device();
    for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  // Only the upper bits are fixed: 0xAB becomes 0x4B here, and the next line would turn 0xFF into
  // 0xBF. The other 122 bits stay random.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 digits and 4 dashes
    // make the 36 reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes; "a b/c" gives
// "a%20b%2Fc". Pass single components, not whole URLs, since "/" and "?" are escaped as well.
std::string EscapeUrlComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

// True for https to any host that passes the checks below, but for plain http only when the host
// is this machine, where the token does not cross a network.
bool MayCarryToken(std::string_view url) {
  const bool https = StartsWithNoCase(url, "https://");
  if (!https && !StartsWithNoCase(url, "http://")) return false;
  const UrlParts parts = Split(url);
  std::string_view authority = url.substr(parts.authorityBegin, parts.authorityEnd - parts.authorityBegin);
  // Parsers disagree on these inside an authority; refuse rather than guess.
  for (char c : authority)
    if (c == '\\' || static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  // What stands before the last "@" is user info, not the host: "localhost@other" means the host
  // "other", which must not pass as loopback.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  std::string_view rest;
  // An IPv6 host contains colons itself, so its end is the closing bracket, and only what follows
  // can be a port. The brackets stay part of `host`, hence the comparison with "[::1]".
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    rest = authority.substr(close + 1);
  } else {
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (host.empty()) return false;
  if (!rest.empty()) {
    if (rest[0] != ':') return false;
    for (char c : rest.substr(1))
      if (c < '0' || c > '9') return false;
  }
  if (https) return true;
  return EqualsNoCase(host, "localhost") || host == "[::1]" || IsLoopbackIpv4(host);
}

std::string Redact(std::string_view url) {
  std::string out(url);
  const UrlParts parts = Split(out);
  if (parts.authorityBegin != std::string_view::npos) {
    const std::string_view authority(out.data() + parts.authorityBegin, parts.authorityEnd - parts.authorityBegin);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
      out.erase(parts.authorityBegin, at + 1);
  }
  // Searched in `out` only now, because the erase above may have shifted every position behind the
  // authority.
  const std::size_t query = out.find('?');
  if (query == std::string::npos) return out;
  const std::size_t fragment = out.find('#', query);
  const std::size_t queryEnd = fragment == std::string::npos ? out.size() : fragment;
  std::string rebuilt = out.substr(0, query + 1);
  std::size_t i = query + 1;
  // Copies the query pair by pair and masks only the matching values, keeping the order and the
  // key's own spelling: "/x?a=1&token=abc#f" becomes "/x?a=1&token=***#f". A key without "=" has
  // no value to hide and is copied as it is.
  while (i <= queryEnd) {
    std::size_t amp = out.find('&', i);
    if (amp == std::string::npos || amp > queryEnd) amp = queryEnd;
    const std::string_view pair(out.data() + i, amp - i);
    const std::size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    if (eq != std::string_view::npos && (EqualsNoCase(key, "access_token") || EqualsNoCase(key, "token"))) {
      rebuilt.append(key);
      rebuilt.append("=***");
    } else {
      rebuilt.append(pair);
    }
    if (amp == queryEnd) break;
    rebuilt.push_back('&');
    i = amp + 1;
  }
  rebuilt.append(out, queryEnd, std::string::npos);
  return rebuilt;
}

std::string RedactSecret(std::string text, std::string_view secret) {
  // An empty secret would match at every position, and the loop below would never end.
  if (secret.empty()) return text;
  // The search goes on behind the three inserted characters, so a secret that itself consists of
  // asterisks does not match its own mask.
  for (std::size_t pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 3))
    text.replace(pos, secret.size(), "***");
  return text;
}

std::pair<std::string, std::string> BearerHeader(std::string_view token) {
  return {"Authorization", "Bearer " + std::string(token)};
}

// True for failures that may pass with time: timeouts, connection and transfer errors, server
// errors from 500 up, and the statuses 408 and 429. Other statuses, such as 404, would most likely
// repeat. This judges one response only; counting attempts and waiting are left to the caller.
bool IsWorthRetrying(const Platform::Net::HttpResponse& response) {
  using Platform::Net::HttpErrorKind;
  switch (response.errorKind) {
    case HttpErrorKind::Timeout:
    case HttpErrorKind::CouldNotConnect:
    case HttpErrorKind::TransferFailed: return true;
    case HttpErrorKind::HttpStatus:
      return response.statusCode >= 500 || response.statusCode == 408 || response.statusCode == 429;
    case HttpErrorKind::None:
    case HttpErrorKind::Cancelled:
    case HttpErrorKind::InvalidRequest:
    case HttpErrorKind::ResponseTooLarge: return false;
  }
  return false;
}

}  // namespace Mirvel::Data::Cms
