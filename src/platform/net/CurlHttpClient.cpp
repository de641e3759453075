/*
 * Runs HTTP requests on a pool of worker threads and hands each result to the main-thread queue.
 * Send registers an exchange in live_, whose state the caller's handle shares, and posts a job;
 * Perform then checks the request, sets up a libcurl easy handle inside a multi handle of its own
 * and drives it until it ends, is cancelled or the client shuts down. The libcurl callbacks fill a
 * Collected and a ProgressTracker that live on Perform's stack. live_ is guarded by mutex_, while
 * shuttingDown_ is atomic and, once set, keeps Finish from posting.
 */
#include "platform/net/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "engine/WorkerPool.h"
#include "platform/net/DownloadFile.h"
#include "platform/net/HttpDelivery.h"

namespace Mirvel::Platform::Net {

namespace {

// curl_global_init has to run before other libcurl calls, and clients may be built on different
// threads, so call_once guards it. The constructor calls this before it creates the workers.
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

// Infinity, not-a-number, zero and negative values take the default, and long ones are cut to the
// maximum. The result is at least 1 because libcurl reads 0 as no time-out at all: 1.5 gives 1500,
// while 0.0001 rounds to 0 and becomes 1.
long TimeoutMillis(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) seconds = HttpRequest::kDefaultTimeoutSeconds;
  seconds = std::min(seconds, HttpRequest::kMaxTimeoutSeconds);
  return std::max(1L, static_cast<long>(std::lround(seconds * 1000.0)));
}

// What one transfer receives, reached by OnBody and OnHeader through their user pointer. The two
// flags record why OnBody refused data, because libcurl reports the same write error for both
// reasons.
struct Collected {
  std::string body;
  std::uint64_t limit = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  internal::DownloadFile* file = nullptr;  // when set, the body goes there instead
  std::vector<std::pair<std::string, std::string>> headers;
};

// Adds the new piece to what is already held before storing any of it, so neither the string nor
// the file grows past the limit. With a limit of 100 and 90 bytes held, a piece of 10 is taken and
// a piece of 11 ends the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collected*>(user);
  const size_t n = size * count;
  const std::uint64_t have = c->file ? c->file->Written() : c->body.size();
  if (have + n > c->limit) {
    c->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  if (c->file) {
    if (!c->file->Write(data, n)) {
      c->writeFailed = true;
      return 0;
    }
  } else {
    c->body.append(data, n);
  }
  return n;
}

// Progress of one transfer, throttled on the worker before it is posted.
struct ProgressTracker {
  Engine::MainThreadQueue* queue = nullptr;
  std::shared_ptr<internal::PendingExchange> exchange;
  bool upload = false;
  std::chrono::steady_clock::time_point last{};
};

constexpr std::chrono::milliseconds kProgressInterval{30};

int OnTransferInfo(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
  auto* p = static_cast<ProgressTracker*>(user);
  // Also stops a transfer that is busy moving data when it is cancelled.
  if (p->exchange->state->IsCancelled()) return 1;
  // A request that sends content reports how much has gone out, any other how much has come in.
  const curl_off_t total = p->upload ? ulTotal : dlTotal;
  const curl_off_t now = p->upload ? ulNow : dlNow;
  // libcurl gives 0 while the length is unknown; there is no fraction to report then, and the
  // division below needs a positive total.
  if (total <= 0) return 0;
  const auto clock = std::chrono::steady_clock::now();
  // `last` moves only when something is posted: after a post, a call 10 ms later is dropped and
  // one 35 ms later goes through.
  if (clock - p->last < kProgressInterval) return 0;
  p->last = clock;
  internal::PostProgress(*p->queue, p->exchange, static_cast<double>(now) / static_cast<double>(total));
  return 0;
}

// Why the request cannot be sent as it stands; empty when it can.
std::string ProblemWith(const HttpRequest& request) {
  // Perform asks this before it opens the download or creates a libcurl handle, so a refused
  // request touches neither the target file nor the network. The first problem found is the one
  // reported.
  if (!HasWebScheme(request.url)) return "the address must begin with http:// or https://";
  // A line break would let a header value start a header (or a request) of its own.
  for (const auto& [name, value] : request.headers)
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      return "a header name is empty or holds ':', or a header holds a line break";
  if (request.contentType.find_first_of("\r\n") != std::string::npos) return "the content type holds a line break";
  const bool mayCarryContent = request.method == HttpMethod::Post || request.method == HttpMethod::Delete;
  if (!request.body.empty() && !mayCarryContent) return "only POST and DELETE carry a body";
  if (request.IsMultipart() && request.method != HttpMethod::Post) return "only POST carries a form";
  if (request.IsMultipart() && !request.body.empty()) return "a request carries a body or a form, not both";
  if (request.formFile) {
    std::error_code ec;
    if (request.formFile->name.empty()) return "the form's file part has no name";
    // The error_code overload makes a failed lookup count as "not a regular file" instead of
    // throwing. Opening the file as well shows whether it can be read, which its type does not
    // tell.
    if (!std::filesystem::is_regular_file(request.formFile->path, ec) || !std::ifstream(request.formFile->path))
      return "the file to upload cannot be read";
  }
  for (const HttpFormField& field : request.formFields)
    if (field.name.empty()) return "a form field has no name";
  if (!request.downloadPath.empty() && request.method == HttpMethod::Head) return "HEAD has no body to download";
  return {};
}

// Header names do not depend on case, so a caller's own "content-type" keeps Perform from adding a
// second one. The lengths are compared first, which lets the loop index both names.
bool HasHeader(const HttpRequest& request, const char* wanted) {
  for (const auto& [name, value] : request.headers) {
    if (name.size() != std::char_traits<char>::length(wanted)) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(wanted[i]));
    if (same) return true;
  }
  return false;
}

std::string Trim(std::string s) {
  // The unsigned char parameter keeps bytes above 127 from reaching isspace as negative values,
  // which would be undefined behaviour.
  auto notSpace = [](unsigned char ch) { return !std::isspace(ch); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  // base() turns the reverse iterator into the position just after the last non-space character. A
  // string of nothing but spaces is already empty by now.
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// libcurl passes one header line per call without a terminating zero, hence the copy by length.
// Returning anything but n would make it abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collected*>(user);
  const size_t n = size * count;
  const std::string line(data, n);
  // Each answer of a redirect chain starts with its status line; keep the last answer's headers.
  if (line.rfind("HTTP/", 0) == 0) {
    c->headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    // Splits at the first colon only, so a value such as an address keeps its own colons, and Trim
    // also removes the line ending. Repeated headers stay separate entries in order of arrival;
    // the blank line that ends the headers has no colon and is skipped.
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
    // OnBody returns 0 both at the size limit and when the file refuses the data, so the flag has
    // to tell the two apart.
    case CURLE_WRITE_ERROR: return tooLarge ? HttpErrorKind::ResponseTooLarge : HttpErrorKind::TransferFailed;
    case CURLE_ABORTED_BY_CALLBACK: return HttpErrorKind::Cancelled;
    default: return HttpErrorKind::TransferFailed;
  }
}

// With these deleters unique_ptr releases the libcurl objects on each early return of Perform, and
// when an exception passes through it.
struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

}  // namespace

CurlHttpClient::CurlHttpClient(Engine::MainThreadQueue& mainQueue, int concurrentTransfers)
    : mainQueue_(mainQueue) {
  InitialiseCurlOnce();
  // At least one worker, even for a count of zero or less; otherwise posted transfers would have
  // nothing to run on.
  workers_ = std::make_unique<Engine::WorkerPool>(std::max(1, concurrentTransfers));
}

CurlHttpClient::~CurlHttpClient() {
  // The flag is raised before the exchanges are cancelled, so a worker woken by a cancel finds the
  // shutdown already set and Finish posts nothing.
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

// The request is checked on the worker, not here, so even an invalid one is reported through
// `done` and not by this call. The handle shares the exchange's state, which is how a cancel by
// the caller reaches the running transfer.
HttpRequestHandle CurlHttpClient::Send(HttpRequest request, HttpCompletion done) {
  auto exchange = std::make_shared<internal::PendingExchange>();
  exchange->owner = request.owner;
  exchange->done = std::move(done);
  exchange->onProgress = std::move(request.onProgress);
  exchange->wantsProgress = static_cast<bool>(exchange->onProgress);
  request.onProgress = nullptr;  // the request travels to a worker; the callback stays here
  HttpRequestHandle handle(exchange->state);
  {
    std::lock_guard lock(mutex_);
    // Dropping finished and released exchanges here keeps live_ from growing with every request
    // sent. The new one is added before its job is posted, so the destructor can cancel it from
    // the start.
    std::erase_if(live_, [](const std::weak_ptr<internal::PendingExchange>& w) {
      auto e = w.lock();
      return !e || e->state->IsFinished();
    });
    live_.push_back(exchange);
  }
  // The job owns the request through this pointer, since libcurl keeps using the body's memory
  // until the transfer ends.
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

// Send prunes live_, the end of a transfer does not, so finished or released entries may still be
// in the list and are left out of the count.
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

// Jobs still queued at shutdown stop here, before any file is opened or connection made.
void CurlHttpClient::Transfer(const HttpRequest& request, const std::shared_ptr<internal::PendingExchange>& exchange) {
  if (shuttingDown_.load(std::memory_order_acquire)) return;
  Finish(exchange, Perform(request, exchange));
}

// Blocks its worker until the transfer is over. Any HTTP status above 0 comes back as an Answer,
// error statuses included; Failure stands for a request that was refused, cancelled or broke off,
// or a download that could not be put in place.
HttpResponse CurlHttpClient::Perform(const HttpRequest& request,
                                     const std::shared_ptr<internal::PendingExchange>& exchange) {
  internal::HttpRequestState& state = *exchange->state;
  // Catches a request cancelled while it was waiting for a worker.
  if (state.IsCancelled()) return HttpResponse::Failure(HttpErrorKind::Cancelled, "cancelled");
  if (std::string problem = ProblemWith(request); !problem.empty())
    return HttpResponse::Failure(HttpErrorKind::InvalidRequest, std::move(problem));

  // Declared before the handles, so they outlive them.
  Collected collected;
  collected.limit = request.maxResponseBytes;
  std::optional<internal::DownloadFile> download;
  if (!request.downloadPath.empty()) {
    std::string error;
    download.emplace(request.downloadPath);
    if (!download->Open(error)) return HttpResponse::Failure(HttpErrorKind::InvalidRequest, std::move(error));
    collected.file = &*download;
    // A download has a limit of its own in place of the one for answers held in memory; OnBody
    // then measures against the bytes written to the file.
    collected.limit = request.maxDownloadBytes;
  }
  ProgressTracker progress{&mainQueue_, exchange, request.SendsContent(), {}};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, ListDeleter> headerList;
  auto addHeader = [&](const std::string& line) {
    // curl_slist_append returns the list's head, or null on failure with the old list left intact.
    // The head stays the same after the first entry, so the owner is set just once; resetting it
    // to the pointer it already holds would free the list.
    curl_slist* next = curl_slist_append(headerList.get(), line.c_str());
    if (next && !headerList) headerList.reset(next);
    return next != nullptr;
  };
  for (const auto& [name, value] : request.headers)
    if (!addHeader(name + ": " + value))
      return HttpResponse::Failure(HttpErrorKind::TransferFailed, "out of memory for the headers");
  // The caller's own Content-Type header wins over contentType. A form gets neither from here,
  // because libcurl writes that header itself with the boundary between the parts.
  if (!request.contentType.empty() && !request.IsMultipart() && !HasHeader(request, "Content-Type") &&
      !addHeader("Content-Type: " + request.contentType))
    return HttpResponse::Failure(HttpErrorKind::TransferFailed, "out of memory for the headers");
  // Waiting for "100 Continue" would only delay uploads; the time-out bounds them anyway.
  if (request.SendsContent() && !HasHeader(request, "Expect") && !addHeader("Expect:"))
    return HttpResponse::Failure(HttpErrorKind::TransferFailed, "out of memory for the headers");
  std::unique_ptr<curl_mime, MimeDeleter> mime;  // outlives the easy handle that uses it
  // Locals are destroyed in reverse order: the multi handle first, then the easy handle, and after
  // them the form, header list, error buffer and callback data that the easy handle points to.
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return HttpResponse::Failure(HttpErrorKind::TransferFailed, "libcurl could not start a transfer");

  const long timeoutMs = TimeoutMillis(request.timeoutSeconds);
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for its time-outs, which would not work with transfers on
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // ProblemWith sees only the first address; this holds each redirect to the same two schemes.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Requests to the device itself bypass any proxy set in the environment.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, request.maxRedirects)));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Without this, libcurl's built-in connect limit could end an attempt before a longer time-out
  // of the request has run out.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Mirvel");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &collected);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
  // Progress callbacks are off by default; without this OnTransferInfo would not be called.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  // Lets libcurl refuse an answer by its declared length before the body arrives; OnBody's count
  // covers answers that declare none.
  if (collected.limit > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(collected.limit));
  // NOBODY makes libcurl expect no body after HEAD, where changing just the verb would leave it
  // waiting for one. CUSTOMREQUEST replaces only the verb, so DELETE stays DELETE even when the
  // body set further down makes libcurl treat the transfer as a POST.
  switch (request.method) {
    case HttpMethod::Head: curl_easy_setopt(h, CURLOPT_NOBODY, 1L); break;
    case HttpMethod::Get: curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); break;
    case HttpMethod::Post: curl_easy_setopt(h, CURLOPT_POST, 1L); break;
    case HttpMethod::Delete: curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
  }
  if (request.IsMultipart()) {
    mime.reset(curl_mime_init(h));
    if (!mime) return HttpResponse::Failure(HttpErrorKind::TransferFailed, "libcurl could not build the form");
    bool built = true;
    for (const HttpFormField& field : request.formFields) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      // `built` stays false after the first failure, so one check after all the parts is enough.
      // The value is passed with its length and may hold zero bytes.
      built = built && part && curl_mime_name(part, field.name.c_str()) == CURLE_OK &&
              curl_mime_data(part, field.value.data(), field.value.size()) == CURLE_OK;
    }
    if (request.formFile) {
      // With an empty fileName the part keeps the name libcurl takes from the path, which is the
      // last component.
      const HttpFormFile& file = *request.formFile;
      curl_mimepart* part = curl_mime_addpart(mime.get());
      // filedata streams the file while it is sent.
      built = built && part && curl_mime_name(part, file.name.c_str()) == CURLE_OK &&
              curl_mime_filedata(part, file.path.c_str()) == CURLE_OK &&
              (file.fileName.empty() || curl_mime_filename(part, file.fileName.c_str()) == CURLE_OK) &&
              curl_mime_type(part, file.contentType.empty() ? "application/octet-stream" : file.contentType.c_str()) ==
                  CURLE_OK;
    }
    if (!built) return HttpResponse::Failure(HttpErrorKind::TransferFailed, "libcurl could not build the form");
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  } else if (!request.body.empty()) {
    // libcurl does not copy these bytes, so request.body must stay unchanged until the transfer
    // ends. The explicit size lets the body hold zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method == HttpMethod::Post) {
    // A POST without fields set would make libcurl fetch the body from its read callback, which by
    // default reads standard input.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  if (headerList) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

  curl_multi_add_handle(multi.get(), h);
  CURLM* m = multi.get();
  // curl_multi_wakeup may be called from another thread, so a cancel can interrupt the poll below
  // at once. A cancel that came before the hook was set is caught by the check at the top of the
  // loop.
  state.SetWakeHook([m] { curl_multi_wakeup(m); });
  bool cancelled = false;
  CURLMcode multiError = CURLM_OK;
  for (;;) {
    if (state.IsCancelled() || shuttingDown_.load(std::memory_order_acquire)) {
      cancelled = true;
      break;
    }
    int running = 0;
    // Does whatever work is possible without waiting. When `running` drops to 0 the transfer is
    // over, well or badly; the result is read after the loop.
    multiError = curl_multi_perform(m, &running);
    if (multiError != CURLM_OK || running == 0) break;
    // libcurl's own time-out ends the transfer; the poll only bounds each wait.
    multiError = curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    if (multiError != CURLM_OK) break;
  }
  // The hook holds a bare pointer to the multi handle, so it has to go before that handle is
  // destroyed; a later cancel would otherwise wake a freed object.
  state.ClearWakeHook();

  CURLcode result = CURLE_OK;
  bool done = false;
  int left = 0;
  // The result must be read before the easy handle is removed, since removal invalidates its
  // messages. `done` stays false when the loop was left early and no result exists.
  while (CURLMsg* msg = curl_multi_info_read(m, &left))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
      result = msg->data.result;
      done = true;
    }
  curl_multi_remove_handle(m, h);

  // Cancellation is tested before any other outcome, so a cancel that arrives just as the transfer
  // completes still reports Cancelled, and the download is not committed.
  if (cancelled || result == CURLE_ABORTED_BY_CALLBACK || state.IsCancelled())
    return HttpResponse::Failure(HttpErrorKind::Cancelled, "cancelled");
  if (multiError != CURLM_OK || !done)
    return HttpResponse::Failure(HttpErrorKind::TransferFailed,
                                 std::string("libcurl: ") + curl_multi_strerror(multiError));
  if (result != CURLE_OK) {
    // libcurl's detailed message is preferred, with the general text for the code when the buffer
    // is empty. The flags then replace either one, as a plain write error would not say what went
    // wrong.
    std::string text = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
    if (collected.tooLarge) text = "the answer is larger than the request allows";
    if (collected.writeFailed) text = "cannot write the download";
    return HttpResponse::Failure(KindOf(result, collected.tooLarge), "libcurl: " + text);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status <= 0) return HttpResponse::Failure(HttpErrorKind::TransferFailed, "libcurl: no status in the answer");
  HttpResponse response = HttpResponse::Answer(static_cast<int>(status), std::move(collected.body));
  response.headers = std::move(collected.headers);
  // Commit runs only for a successful status, so an error page is not put in place as the
  // download. Its text is not in the response either, since OnBody sent it to the file and left
  // the body empty.
  if (download && response.Succeeded()) {
    std::string error;
    if (!download->Commit(error)) return HttpResponse::Failure(HttpErrorKind::TransferFailed, std::move(error));
  }
  return response;
}

}  // namespace Mirvel::Platform::Net
