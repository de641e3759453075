#include "platform/net/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <string>

#include "engine/WorkerPool.h"
#include "platform/net/HttpDelivery.h"

namespace Mirvel::Platform::Net {

namespace {

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasWebScheme(const std::string& url) {
  auto startsWith = [&](const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    if (url.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

long TimeoutMillis(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) seconds = HttpRequest::kDefaultTimeoutSeconds;
  seconds = std::min(seconds, HttpRequest::kMaxTimeoutSeconds);
  return std::max(1L, static_cast<long>(std::lround(seconds * 1000.0)));
}

struct Collected {
  std::string body;
  std::size_t limit = 0;
  bool tooLarge = false;
  std::vector<std::pair<std::string, std::string>> headers;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collected*>(user);
  const size_t n = size * count;
  if (c->body.size() + n > c->limit) {
    c->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  c->body.append(data, n);
  return n;
}

std::string Trim(std::string s) {
  auto notSpace = [](unsigned char ch) { return !std::isspace(ch); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collected*>(user);
  const size_t n = size * count;
  const std::string line(data, n);
  // Each answer of a redirect chain starts with its status line; keep the last answer's headers.
  if (line.rfind("HTTP/", 0) == 0) {
    c->headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    c->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return n;
}

HttpErrorKind KindOf(CURLcode code, bool tooLarge) {
  switch (code) {
    case CURLE_OK: return HttpErrorKind::None;
    case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return HttpErrorKind::CouldNotConnect;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpErrorKind::InvalidRequest;
    case CURLE_FILESIZE_EXCEEDED: return HttpErrorKind::ResponseTooLarge;
    case CURLE_WRITE_ERROR: return tooLarge ? HttpErrorKind::ResponseTooLarge : HttpErrorKind::TransferFailed;
    case CURLE_ABORTED_BY_CALLBACK: return HttpErrorKind::Cancelled;
    default: return HttpErrorKind::TransferFailed;
  }
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

CurlHttpClient::CurlHttpClient(Engine::MainThreadQueue& mainQueue, int concurrentTransfers)
    : mainQueue_(mainQueue) {
  InitialiseCurlOnce();
  workers_ = std::make_unique<Engine::WorkerPool>(std::max(1, concurrentTransfers));
}

CurlHttpClient::~CurlHttpClient() {
  shuttingDown_.store(true, std::memory_order_release);
  {
    std::lock_guard lock(mutex_);
    for (auto& weak : live_)
      if (auto exchange = weak.lock()) exchange->state->Cancel();
    live_.clear();
  }
  // Queued transfers see the shutdown and return at once; running ones were woken.
  workers_.reset();
}

HttpRequestHandle CurlHttpClient::Send(HttpRequest request, HttpCompletion done) {
  auto exchange = std::make_shared<internal::PendingExchange>();
  exchange->owner = request.owner;
  exchange->done = std::move(done);
  HttpRequestHandle handle(exchange->state);
  {
    std::lock_guard lock(mutex_);
    std::erase_if(live_, [](const std::weak_ptr<internal::PendingExchange>& w) {
      auto e = w.lock();
      return !e || e->state->IsFinished();
    });
    live_.push_back(exchange);
  }
  auto shared = std::make_shared<HttpRequest>(std::move(request));
  workers_->Post([this, shared, exchange] {
    try {
      Transfer(*shared, exchange);
    } catch (...) {
      // Still exactly one completion, even when the transfer itself failed to run.
      Finish(exchange, HttpResponse::Failure(HttpErrorKind::TransferFailed, "the transfer could not run"));
    }
  });
  return handle;
}

std::size_t CurlHttpClient::PendingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(live_.begin(), live_.end(), [](const auto& w) {
    auto e = w.lock();
    return e && !e->state->IsFinished();
  }));
}

void CurlHttpClient::Finish(const std::shared_ptr<internal::PendingExchange>& exchange, HttpResponse response) {
  // During shutdown nobody drains the queue any more: nothing is posted.
  if (shuttingDown_.load(std::memory_order_acquire)) return;
  internal::Deliver(mainQueue_, exchange, std::move(response));
}

void CurlHttpClient::Transfer(const HttpRequest& request, const std::shared_ptr<internal::PendingExchange>& exchange) {
  internal::HttpRequestState& state = *exchange->state;
  if (shuttingDown_.load(std::memory_order_acquire)) return;
  if (state.IsCancelled()) return Finish(exchange, HttpResponse::Failure(HttpErrorKind::Cancelled, "cancelled"));
  if (!HasWebScheme(request.url))
    return Finish(exchange, HttpResponse::Failure(HttpErrorKind::InvalidRequest,
                                                  "the address must begin with http:// or https://"));

  // A line break would let a header value start a header (or a request) of its own.
  for (const auto& [name, value] : request.headers)
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      return Finish(exchange, HttpResponse::Failure(HttpErrorKind::InvalidRequest,
                                                    "a header name is empty or holds ':', or a header holds a line break"));

  // Declared before the handles, so they outlive them.
  Collected collected;
  collected.limit = request.maxResponseBytes;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, ListDeleter> headerList;
  for (const auto& [name, value] : request.headers) {
    curl_slist* next = curl_slist_append(headerList.get(), (name + ": " + value).c_str());
    if (!next)
      return Finish(exchange, HttpResponse::Failure(HttpErrorKind::TransferFailed, "out of memory for the headers"));
    if (!headerList) headerList.reset(next);
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi)
    return Finish(exchange, HttpResponse::Failure(HttpErrorKind::TransferFailed, "libcurl could not start a transfer"));

  const long timeoutMs = TimeoutMillis(request.timeoutSeconds);
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, request.maxRedirects)));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Mirvel");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &collected);
  if (request.maxResponseBytes > 0)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes));
  if (headerList) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  switch (request.method) {
    case HttpMethod::Head: curl_easy_setopt(h, CURLOPT_NOBODY, 1L); break;
    case HttpMethod::Get: curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); break;
  }

  curl_multi_add_handle(multi.get(), h);
  CURLM* m = multi.get();
  state.SetWakeHook([m] { curl_multi_wakeup(m); });
  bool cancelled = false;
  CURLMcode multiError = CURLM_OK;
  for (;;) {
    if (state.IsCancelled() || shuttingDown_.load(std::memory_order_acquire)) {
      cancelled = true;
      break;
    }
    int running = 0;
    multiError = curl_multi_perform(m, &running);
    if (multiError != CURLM_OK || running == 0) break;
    // libcurl's own time-out ends the transfer; the poll only bounds each wait.
    multiError = curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    if (multiError != CURLM_OK) break;
  }
  state.ClearWakeHook();

  CURLcode result = CURLE_OK;
  bool done = false;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(m, &left))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
      result = msg->data.result;
      done = true;
    }
  curl_multi_remove_handle(m, h);

  if (cancelled) return Finish(exchange, HttpResponse::Failure(HttpErrorKind::Cancelled, "cancelled"));
  if (multiError != CURLM_OK || !done)
    return Finish(exchange, HttpResponse::Failure(HttpErrorKind::TransferFailed,
                                                  std::string("libcurl: ") + curl_multi_strerror(multiError)));
  if (result != CURLE_OK) {
    std::string text = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
    if (collected.tooLarge) text = "the answer is larger than the request allows";
    return Finish(exchange, HttpResponse::Failure(KindOf(result, collected.tooLarge), "libcurl: " + text));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status <= 0)
    return Finish(exchange, HttpResponse::Failure(HttpErrorKind::TransferFailed, "libcurl: no status in the answer"));
  HttpResponse response = HttpResponse::Answer(static_cast<int>(status), std::move(collected.body));
  response.headers = std::move(collected.headers);
  Finish(exchange, std::move(response));
}

}  // namespace Mirvel::Platform::Net
