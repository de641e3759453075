// InternetChecker: decides whether the device is online and tells the app:
// AppStatus::internetAvailable, InternetAvailableMsg after every successful
// check, OnInternetAvailable / OnNoInternetAvailable and the "no internet"
// toast. It also offers a one-off HTTP probe that changes no state.
// Single instance of the app copy (Instance()), alive for the run; its ping,
// poll and replies die with it. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"
#include "platform/net/HttpRequestHandle.h"

namespace Mirvel::Platform::Net {
struct HttpResponse;
}

namespace Mirvel::General {

// A check (InternetCheck, run by StatusChecker) asks the platform's network
// reachability; with a network it "pings" pingAddress (an HTTP HEAD through
// the world's IHttpClient: any HTTP answer is a reply) and polls the ping
// once a second. No reply within pingTimeout seconds of frame-clock time, or
// a ping that ended without an answer, counts as offline. Only the latest
// check decides: a newer check, or no network, settles or drops the ping
// before it, so a late reply never flips the online flag back.
class InternetChecker : public Helpers::Singleton<InternetChecker> {
 public:
  static constexpr double kPollIntervalSeconds = 1.0;
  static constexpr const char* kNoInternetTerm = "Toast.NeedInternetConnection";
  static constexpr const char* kNoInternetIcon = "NoInternet";
  static constexpr const char* kToastBackgroundColor = "InfoOverlayHighlightColorBackground";
  static constexpr const char* kToastForegroundColor = "InfoOverlayHighlightColorForeground";

  // The host that is pinged: a numeric address ("http://" + it + "/" is
  // asked) or a whole http(s) address. Tests point it at loopback.
  static constexpr const char* kDefaultPingAddress = "1.1.1.1";
  static constexpr const char* kDefaultHttpCheckAddress = "https://www.google.com/";
  std::string pingAddress = kDefaultPingAddress;
  float pingTimeout = 5.0f;
  // The always reachable web host the HTTP probe asks, and for how long.
  std::string httpCheckAddress = kDefaultHttpCheckAddress;
  float httpCheckTimeout = 5.0f;
  // Id of the "no internet" toast, as the toast service reported it; kept
  // until the next toast.
  std::string noInternetToastId;

  Engine::Event<> OnInternetAvailable;
  Engine::Event<> OnNoInternetAvailable;

  // Starts one connectivity check. No network: "not available" at once.
  void InternetCheck();
  // Apply an outcome (the check calls them; public for the app's own flows).
  void InternetAvailable();
  void InternetIsNotAvailable();
  // Sends one HEAD to httpCheckAddress with httpCheckTimeout and calls back
  // once, on the main thread in a later frame: true when it ended without
  // any error (an answer below 400), false for every failure. Changes no
  // state; the callback is dropped when `owner` is given and gone.
  void CheckInternetHTTP(std::function<void(bool)> callback, std::shared_ptr<Engine::WeakFlag> owner = {});

  // A ping is in progress.
  bool IsPinging() const { return ping.has_value(); }
  // The address the ping asks.
  std::string PingUrl() const { return PingUrlOf(pingAddress); }
  static std::string PingUrlOf(const std::string& pingAddress);

 protected:
  void Start() override;
  void OnDestroyed() override;

 private:
  struct Ping {
    std::uint64_t id = 0;
    Platform::Net::HttpRequestHandle request;
    bool finished = false;
    bool answered = false;
  };

  void OnPingFinished(std::uint64_t id, const Platform::Net::HttpResponse& response);
  void PollPing();
  void ForgetPing();
  void OnARChanged(bool arOn);
  void OnToastShown(const std::string& id);

  std::optional<Ping> ping;
  double pingStartTime = 0;
  Engine::ScheduleHandle pingCheckLoop;
  std::uint64_t lastPingId_ = 0;
};

}  // namespace Mirvel::General
