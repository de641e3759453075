// HttpRequest: what one HTTP exchange asks for: method, address, headers,
// time-out, redirects and how much of an answer to keep. A plain value the
// caller fills and hands to IHttpClient::Send, which copies what it needs.
//
// Bounds are part of the request, so no transfer can run or grow without
// limit: the time-out covers the whole exchange (connecting included) and is
// clamped to (0, kMaxTimeoutSeconds]; a body larger than maxResponseBytes
// ends the exchange with ResponseTooLarge.
// Thread rules: plain data; build it on the main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/WeakPtr.h"

namespace Mirvel::Platform::Net {

// Only what the app uses so far; bodies and uploads come with the methods
// that carry them.
enum class HttpMethod { Head, Get };

struct HttpRequest {
  static constexpr double kDefaultTimeoutSeconds = 30.0;
  static constexpr double kMaxTimeoutSeconds = 600.0;

  HttpMethod method = HttpMethod::Get;
  // An http:// or https:// address; other schemes are refused (InvalidRequest).
  std::string url;
  // Extra request headers, in order, as name and value.
  std::vector<std::pair<std::string, std::string>> headers;
  // Seconds for the whole exchange. Not positive or not a number: the default.
  double timeoutSeconds = kDefaultTimeoutSeconds;
  bool followRedirects = true;
  int maxRedirects = 5;
  std::size_t maxResponseBytes = 16u * 1024u * 1024u;
  // When given and gone by the time the answer reaches the main thread, the
  // completion is dropped (the requester no longer exists).
  std::shared_ptr<Engine::WeakFlag> owner;
};

}  // namespace Mirvel::Platform::Net
