/*
 * Fills in a JSON body together with its content type, and names HTTP methods, with GET for a
 * value outside the enumeration.
 */
#include "platform/net/HttpRequest.h"

namespace Mirvel::Platform::Net {

void HttpRequest::SetJsonBody(std::string json) {
  body = std::move(json);
  contentType = "application/json";
}

const char* ToString(HttpMethod method) {
  switch (method) {
    case HttpMethod::Head: return "HEAD";
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Delete: return "DELETE";
  }
  return "GET";
}

}  // namespace Mirvel::Platform::Net
