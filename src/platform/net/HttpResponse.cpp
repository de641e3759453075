/*
 * Builds responses for the two ways an exchange can end, with an error kind or with a server's
 * status, and names the error kinds.
 */
#include "platform/net/HttpResponse.h"

namespace Mirvel::Platform::Net {

HttpResponse HttpResponse::Failure(HttpErrorKind kind, std::string text) {
  HttpResponse r;
  r.errorKind = kind;
  r.errorText = std::move(text);
  return r;
}

HttpResponse HttpResponse::Answer(int statusCode, std::string body) {
  HttpResponse r;
  r.statusCode = statusCode;
  r.body = std::move(body);
  // Statuses below 400 leave the error fields at their defaults. A 404 becomes HttpStatus with the
  // text "the server answered with status 404", and its body is kept for the caller.
  if (statusCode >= 400) {
    r.errorKind = HttpErrorKind::HttpStatus;
    r.errorText = "the server answered with status " + std::to_string(statusCode);
  }
  return r;
}

const char* ToString(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::None: return "None";
    case HttpErrorKind::HttpStatus: return "HttpStatus";
    case HttpErrorKind::Cancelled: return "Cancelled";
    case HttpErrorKind::Timeout: return "Timeout";
    case HttpErrorKind::CouldNotConnect: return "CouldNotConnect";
    case HttpErrorKind::InvalidRequest: return "InvalidRequest";
    case HttpErrorKind::ResponseTooLarge: return "ResponseTooLarge";
    case HttpErrorKind::TransferFailed: return "TransferFailed";
  }
  return "Unknown";
}

}  // namespace Mirvel::Platform::Net
