// LoopbackServer: a real HTTP server on 127.0.0.1 and an ephemeral port for
// tests of code that makes requests. It answers (a status, a body, optional
// headers), or stalls: holds each request until released, the server is
// stopped, or a bound passes, so a stalled test can never hang its teardown.
// It records what arrives (method, headers, body, multipart parts), can
// answer slowly in chunks, break off mid-way or hold a body mid-way until
// released, and "/stall-upload" takes a POST without reading its body until
// released.
// ClosedLoopbackPort() gives a port on which nothing listens.
//
// Owner: one test. The destructor releases stalled handlers, stops the server
// and joins its thread. Thread rules: setters and counters are safe from the
// test's thread while the server's threads run the handlers.
#pragma once

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/RealWaits.h"

namespace Mirvel::Testing {

class LoopbackServer {
 public:
  enum class Mode { Answer, Stall };
  // How long a stalled handler waits at most before it answers anyway.
  static constexpr std::chrono::seconds kStallBound{20};

  LoopbackServer() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    server_.Delete(".*", handle);
    server_.Post("/stall-upload",
                 [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader&) {
                   Record(req);
                   ++stalled_;
                   std::unique_lock lock(mutex_);
                   cv_.wait_for(lock, kStallBound, [&] { return released_ || !server_.is_running(); });
                   res.status = 200;
                 });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost; wait for it, bounded.
    if (port_ > 0) WaitOnRealClock([this] { return server_.is_running(); });
  }

  ~LoopbackServer() {
    ReleaseStalled();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool IsRunning() const { return port_ > 0 && server_.is_running(); }
  int Port() const { return port_; }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void SetMode(Mode mode) { mode_.store(mode); }
  void SetStatus(int status) { status_.store(status); }
  void SetBody(std::string body) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }
  // Answers for one path (exact match) instead of the common status and body.
  void SetRoute(const std::string& path, int status, std::string body = {},
                std::multimap<std::string, std::string> headers = {}) {
    std::lock_guard lock(mutex_);
    routes_[path] = Route{status, std::move(body), std::move(headers)};
  }
  // Answers `path` with `body` in chunks of `chunkBytes`, waiting `chunkDelay`
  // before each; with `breakAfter` set, the connection is dropped once that
  // many bytes are out, although the announced length is the whole body.
  void SetChunkedRoute(const std::string& path, std::string body, std::size_t chunkBytes,
                       std::chrono::milliseconds chunkDelay, std::optional<std::size_t> breakAfter = std::nullopt) {
    std::lock_guard lock(mutex_);
    Route route;
    route.body = std::move(body);
    route.chunkBytes = chunkBytes;
    route.chunkDelay = chunkDelay;
    route.breakAfter = breakAfter;
    routes_[path] = std::move(route);
  }
  // Answers `path` with `body` in chunks of `chunkBytes` and stalls once
  // `holdAfter` bytes are out, until released, so a test acts while the
  // transfer is surely mid-way.
  void SetHeldRoute(const std::string& path, std::string body, std::size_t chunkBytes, std::size_t holdAfter) {
    std::lock_guard lock(mutex_);
    Route route;
    route.body = std::move(body);
    route.chunkBytes = chunkBytes;
    route.holdAfter = holdAfter;
    routes_[path] = std::move(route);
  }
  // Lets every stalled handler answer; later requests stall no longer.
  void ReleaseStalled() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }

  int HitCount() const { return hits_.load(); }
  int StalledCount() const { return stalled_.load(); }
  std::vector<std::string> Methods() const {
    std::lock_guard lock(mutex_);
    return methods_;
  }
  std::string LastHeader(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = lastHeaders_.find(name);
    return it == lastHeaders_.end() ? std::string() : it->second;
  }
  std::string LastBody() const {
    std::lock_guard lock(mutex_);
    return lastBody_;
  }
  // The parts of the last multipart body, as the server parsed them.
  std::vector<httplib::MultipartFormData> LastParts() const {
    std::lock_guard lock(mutex_);
    return lastParts_;
  }
  // Waits (bounded, on a condition) until at least `count` requests arrived.
  bool WaitForHits(int count, std::chrono::milliseconds bound = kRealWaitBound) const {
    std::unique_lock lock(mutex_);
    return hitCv_.wait_for(lock, bound, [&] { return hits_.load() >= count; });
  }

 private:
  struct Route {
    int status = 200;
    std::string body;
    std::multimap<std::string, std::string> headers;
    std::size_t chunkBytes = 0;  // 0: the body in one piece
    std::chrono::milliseconds chunkDelay{0};
    std::optional<std::size_t> breakAfter;
    std::optional<std::size_t> holdAfter;
  };

  void Record(const httplib::Request& req) {
    {
      std::lock_guard lock(mutex_);
      methods_.push_back(req.method);
      lastHeaders_.clear();
      for (const auto& [k, v] : req.headers) lastHeaders_[k] = v;
      lastBody_ = req.body;
      lastParts_.clear();
      for (const auto& [name, part] : req.files) lastParts_.push_back(part);
      ++hits_;
    }
    hitCv_.notify_all();
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    Route route;
    bool routed = false;
    Record(req);
    {
      std::lock_guard lock(mutex_);
      if (auto it = routes_.find(req.path); it != routes_.end()) {
        route = it->second;
        routed = true;
      } else {
        route.body = body_;
      }
    }
    if (!routed && mode_.load() == Mode::Stall) {
      ++stalled_;
      std::unique_lock lock(mutex_);
      cv_.wait_for(lock, kStallBound, [&] { return released_ || !server_.is_running(); });
    }
    res.status = routed ? route.status : status_.load();
    for (const auto& [k, v] : route.headers) res.set_header(k, v);
    if (route.chunkBytes == 0) {
      res.set_content(route.body, "text/plain");
      return;
    }
    auto body = std::make_shared<std::string>(std::move(route.body));
    res.set_content_provider(body->size(), "application/octet-stream",
                             [this, body, route](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (route.breakAfter && offset >= *route.breakAfter) return false;  // drops the connection
                               std::size_t n = std::min({length, route.chunkBytes, body->size() - offset});
                               if (route.breakAfter) n = std::min(n, *route.breakAfter - offset);
                               std::unique_lock lock(mutex_);
                               if (route.holdAfter && offset == *route.holdAfter) {
                                 ++stalled_;
                                 cv_.wait_for(lock, kStallBound, [&] { return released_ || !server_.is_running(); });
                               } else if (route.holdAfter && offset < *route.holdAfter) {
                                 n = std::min(n, *route.holdAfter - offset);  // the hold falls on a chunk's end
                               }
                               // Released or stopping: no more waiting, so teardown stays quick.
                               cv_.wait_for(lock, route.chunkDelay, [&] { return !server_.is_running(); });
                               lock.unlock();
                               return sink.write(body->data() + offset, n);
                             });
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::atomic<Mode> mode_{Mode::Answer};
  std::atomic<int> status_{200};
  std::atomic<int> hits_{0};
  std::atomic<int> stalled_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable hitCv_;
  std::condition_variable cv_;
  bool released_ = false;
  std::string body_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> methods_;
  std::map<std::string, std::string> lastHeaders_;
  std::string lastBody_;
  std::vector<httplib::MultipartFormData> lastParts_;
};

// A loopback port with nothing listening on it: bound once, then closed.
inline int ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace Mirvel::Testing
