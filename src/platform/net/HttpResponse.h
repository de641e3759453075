// HttpResponse: how one HTTP exchange ended, as the completion receives it:
// an error kind (None when the server answered with a status below 400), the
// status code when the server answered at all, the body (in memory; empty
// when the request sent it to its downloadPath) and headers.
//
// Failures are values, never exceptions: every way an exchange can end maps
// to one HttpErrorKind. errorText is for logs; it never holds the address's
// query (where tokens travel).
// Thread rules: plain data, moved from a worker to the main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Mirvel::Platform::Net {

enum class HttpErrorKind {
  None,               // the server answered with a status below 400
  HttpStatus,         // the server answered with a status of 400 or more
  Cancelled,          // the requester cancelled, or the client shut down
  Timeout,            // the time-out passed before the exchange ended
  CouldNotConnect,    // name not resolved, connection refused or unreachable
  InvalidRequest,     // unusable address or scheme; nothing was sent
  ResponseTooLarge,   // the body passed the request's maxResponseBytes
  TransferFailed,     // anything else: TLS, a broken connection, a bad answer
};

struct HttpResponse {
  HttpErrorKind errorKind = HttpErrorKind::None;
  // The final status after redirects; 0 when no answer arrived.
  int statusCode = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string errorText;

  // No error of any kind: the server answered below 400.
  bool Succeeded() const { return errorKind == HttpErrorKind::None; }
  // The server answered with some status, successful or not.
  bool GotAnswer() const { return statusCode > 0; }

  static HttpResponse Failure(HttpErrorKind kind, std::string text);
  // An answer with this status; the kind follows from the status.
  static HttpResponse Answer(int statusCode, std::string body = {});
};

const char* ToString(HttpErrorKind kind);

}  // namespace Mirvel::Platform::Net
