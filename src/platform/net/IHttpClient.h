// IHttpClient: the app's way to make HTTP requests. CurlHttpClient is our
// default (libcurl on worker threads), FakeHttpClient (tests/support) the scriptable test
// fake; NetServices gives each world its client. Every implementation keeps
// the contract of Send below. Thread rules: Send on the main thread; the
// returned handle on any.
#pragma once

#include "platform/net/HttpCompletion.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpRequestHandle.h"
#include "platform/net/HttpResponse.h"

namespace Mirvel::Platform::Net {

// Contract of Send:
// - `done` is called exactly once, on the main thread, in a later frame
//   (never inside Send): with the answer, a failure kind, or Cancelled.
// - When request.owner is gone by then, the call is dropped instead.
// - A client that is destroyed (with its world) cancels what is in flight and
//   calls nothing more: there is no main thread left to call on.
// - Nothing throws out of Send or into `done`.
class IHttpClient {
 public:
  virtual ~IHttpClient() = default;
  virtual HttpRequestHandle Send(HttpRequest request, HttpCompletion done) = 0;
};

}  // namespace Mirvel::Platform::Net
