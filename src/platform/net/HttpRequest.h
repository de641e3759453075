// HttpRequest: what one HTTP exchange asks for: method, address, headers,
// what to send (a body, or a multipart form with one file streamed from
// disk), where the answer goes (memory, or a file), progress, time-out and
// redirects. A plain value the caller fills and hands to IHttpClient::Send,
// which copies what it needs.
//
// Bounds are part of the request, so no transfer can run or grow without
// limit: the time-out covers the whole exchange (connecting and uploading
// included) and is clamped to (0, kMaxTimeoutSeconds]; an answer larger than
// its limit ends the exchange with ResponseTooLarge.
// Thread rules: plain data; build it on the main thread. onProgress runs on
// the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/WeakPtr.h"

namespace Mirvel::Platform::Net {

enum class HttpMethod { Head, Get, Post, Delete };

// One text field of a multipart/form-data body.
struct HttpFormField {
  std::string name;
  std::string value;
};

// The file part of a multipart/form-data body. It is read from disk while it
// is sent, never whole into memory; a file that cannot be read refuses the
// request (InvalidRequest) before anything is sent.
struct HttpFormFile {
  std::string name;                // the form field's name
  std::filesystem::path path;      // where the bytes are read from
  std::string fileName;            // as the server sees it; empty: path's file name
  std::string contentType = "application/octet-stream";
};

struct HttpRequest {
  static constexpr double kDefaultTimeoutSeconds = 30.0;
  static constexpr double kMaxTimeoutSeconds = 600.0;

  HttpMethod method = HttpMethod::Get;
  // An http:// or https:// address; other schemes are refused (InvalidRequest).
  std::string url;
  // Extra request headers, in order, as name and value.
  std::vector<std::pair<std::string, std::string>> headers;

  // What a Post or Delete sends. A body and a form in one request, or either
  // with Head or Get, are refused (InvalidRequest).
  std::string body;
  // The body's Content-Type; empty: none is sent for it.
  std::string contentType;
  // A multipart/form-data body (Post only): the fields in order, then the file.
  std::vector<HttpFormField> formFields;
  std::optional<HttpFormFile> formFile;

  // When set, the answer's body goes to this file instead of HttpResponse::body.
  // It is written to a temporary file beside it and renamed over it only when
  // the exchange succeeds; otherwise the temporary file is removed and what
  // was at the path before is left as it was. Not with Head.
  std::filesystem::path downloadPath;

  // Seconds for the whole exchange. Not positive or not a number: the default.
  double timeoutSeconds = kDefaultTimeoutSeconds;
  bool followRedirects = true;
  int maxRedirects = 5;
  // Bounds the body kept in memory.
  std::size_t maxResponseBytes = 16u * 1024u * 1024u;
  // Bounds a body written to downloadPath.
  std::uint64_t maxDownloadBytes = 4ull * 1024u * 1024u * 1024u;

  // Progress from 0 to 1 of the upload when the request sends something,
  // else of the download. Called on the main thread, at most about once per
  // frame, only with values larger than the last; ends with exactly 1 just
  // before a successful completion. Never called after the completion, after
  // Cancel, or once the owner is gone. Sizes the server does not announce
  // give no values before the final 1.
  std::function<void(double)> onProgress;

  // When given and gone by the time the answer reaches the main thread, the
  // completion is dropped (the requester no longer exists).
  std::shared_ptr<Engine::WeakFlag> owner;

  // Sets the body to `json` with Content-Type application/json.
  void SetJsonBody(std::string json);
  // Whether the request sends a body or a form.
  bool SendsContent() const { return !body.empty() || IsMultipart(); }
  bool IsMultipart() const { return !formFields.empty() || formFile.has_value(); }
};

const char* ToString(HttpMethod method);

}  // namespace Mirvel::Platform::Net
