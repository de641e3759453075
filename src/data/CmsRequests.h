// CmsRequests: how the CMS client builds its requests: addresses from the
// base address, the access token as the `access_token` query key or as a
// Bearer header, the fresh random `hhh` key of list requests, ids escaped
// for URL paths, log-safe forms of addresses, and which failures are worth
// another try.
//
// The token is secret: it goes only to https addresses, or to http on a
// loopback host (127.0.0.0/8, ::1, "localhost") for local servers and tests;
// any other address is refused before anything is sent. Addresses written to
// logs or error texts go through Redact first.
// Thread rules: plain functions; RandomUuid is safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace Mirvel::Data::Cms {

// A fresh random UUID (version 4) in its 36-character hyphenated form.
std::string RandomUuid();

// Percent-escapes everything but unreserved characters (RFC 3986), so an id
// stays one path segment or one query value.
std::string EscapeUrlComponent(std::string_view text);

// True when a request to `url` may carry the token (see above).
bool MayCarryToken(std::string_view url);

// `url` with the values of `access_token` and `token` query keys replaced by
// "***" and any user info removed; safe for logs and error texts.
std::string Redact(std::string_view url);
// `text` with every occurrence of `secret` replaced by "***" (for error texts
// that may quote an address); `text` unchanged when secret is empty.
std::string RedactSecret(std::string text, std::string_view secret);

// The header "Authorization": "Bearer " + token.
std::pair<std::string, std::string> BearerHeader(std::string_view token);

// Whether sending the same request again may succeed: time-outs, broken or
// refused connections, server errors (5xx) and the server's "try later"
// answers (408, 429). A refusal of the request itself (other 4xx), a
// cancellation or an address that may not be used never cures by itself.
bool IsWorthRetrying(const Platform::Net::HttpResponse& response);

}  // namespace Mirvel::Data::Cms
