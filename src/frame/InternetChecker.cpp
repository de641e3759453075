#include "frame/InternetChecker.h"

#include <utility>

#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/IToastService.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/NetServices.h"

namespace Mirvel::General {

using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpResponse;
using Platform::Net::NetServices;
using Platform::Net::NetworkReachability;

namespace {

// The poll's due times and the frame times are sums of steps, so "5 s
// later" can come out a few units in the last place short of 5.
constexpr double kClockRounding = 1e-6;

bool IsSelfGuided(const ProjectConfiguration* settings) {
  return settings &&
         (settings->appFlow == AppFlow::SelfGuided || settings->appFlow == AppFlow::SelfGuidedWithoutMap);
}

bool ShowNoInternetDetected(const ProjectConfiguration* settings) {
  return settings ? settings->showNoInternetDetected : ProjectConfiguration{}.showNoInternetDetected;
}

bool IsAROn() {
  IARSwitch* ar = IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

}  // namespace

std::string InternetChecker::PingUrlOf(const std::string& pingAddress) {
  if (pingAddress.find("://") != std::string::npos) return pingAddress;
  return "http://" + pingAddress + "/";
}

void InternetChecker::Start() {
  if (IARSwitch* ar = IARSwitch::Registered()) Listen(ar->OnARChanged(), [this](bool arOn) { OnARChanged(arOn); });
}

void InternetChecker::OnDestroyed() { ForgetPing(); }

void InternetChecker::InternetCheck() {
  // An outcome already due from the ping before settles first, so a re-check
  // in the same frame as its time-out never swallows an offline result.
  if (ping) PollPing();

  NetServices& net = NetServices::Of(GetWorld());
  if (net.Reachability()->Current() == NetworkReachability::NotReachable) {
    // Drop the earlier ping too: its late reply must not say "online" after this.
    ForgetPing();
    InternetIsNotAvailable();
    return;
  }

  ForgetPing();
  const std::uint64_t id = ++lastPingId_;
  ping = Ping{id, {}, false, false};
  pingStartTime = GetWorld().GetClock().Time();

  HttpRequest request;
  request.method = HttpMethod::Head;
  request.url = PingUrl();
  request.timeoutSeconds = pingTimeout;
  request.owner = Anchor().Flag();
  auto weak = Weak<InternetChecker>();
  ping->request = net.Http()->Send(std::move(request), [weak, id](HttpResponse response) {
    if (InternetChecker* self = weak.Get()) self->OnPingFinished(id, response);
  });
  pingCheckLoop = GetWorld().GetScheduler().Every(
      kPollIntervalSeconds, [this] { PollPing(); }, kPollIntervalSeconds, Anchor().Flag());
}

void InternetChecker::OnPingFinished(std::uint64_t id, const HttpResponse& response) {
  // A reply to a replaced or dropped ping is stale.
  if (!ping || ping->id != id) return;
  ping->finished = true;
  ping->answered = response.GotAnswer();
}

void InternetChecker::PollPing() {
  if (!ping) return;
  if (ping->finished && ping->answered) {
    ForgetPing();
    InternetAvailable();
    return;
  }
  const double elapsed = GetWorld().GetClock().Time() - pingStartTime;
  if (ping->finished || elapsed + kClockRounding >= pingTimeout) {
    ForgetPing();
    InternetIsNotAvailable();
  }
}

void InternetChecker::ForgetPing() {
  if (ping) ping->request.Cancel();
  ping.reset();
  GetWorld().GetScheduler().Abort(pingCheckLoop);
}

void InternetChecker::InternetAvailable() {
  AppStatus* status = AppStatus::Instance();
  const bool wasAvailable = status && status->internetAvailable;
  if (!wasAvailable && !noInternetToastId.empty())
    if (IToastService* toasts = IToastService::Registered()) toasts->RemoveToast(noInternetToastId, false);
  if (status) status->internetAvailable = true;
  MessageBus::Messages::Get<MessageBus::InternetAvailableMsg>().Send();
  OnInternetAvailable.Raise();
}

void InternetChecker::InternetIsNotAvailable() {
  if (AppStatus* status = AppStatus::Instance()) status->internetAvailable = false;
  if (IToastService* toasts = IToastService::Registered()) {
    const std::shared_ptr<ProjectConfiguration> settings = ActiveProjectConfiguration::Current();
    if ((IsAROn() && IsSelfGuided(settings.get())) || !ShowNoInternetDetected(settings.get())) return;
    ToastTermRequest toast;
    toast.term = kNoInternetTerm;
    toast.icon = kNoInternetIcon;
    toast.backgroundColor = kToastBackgroundColor;
    toast.foregroundColor = kToastForegroundColor;
    toast.timeoutSeconds = 0.0f;
    toast.instantly = false;
    auto weak = Weak<InternetChecker>();
    toasts->ShowTerm(toast, [weak](const std::string& id) {
      if (InternetChecker* self = weak.Get()) self->OnToastShown(id);
    });
  }
  OnNoInternetAvailable.Raise();
}

void InternetChecker::OnToastShown(const std::string& id) {
  noInternetToastId = id;
  // The id may arrive after a later check found the connection again; that
  // check could not remove a toast it did not know yet.
  AppStatus* status = AppStatus::Instance();
  if (status && status->internetAvailable)
    if (IToastService* toasts = IToastService::Registered()) toasts->RemoveToast(id, false);
}

void InternetChecker::OnARChanged(bool arOn) {
  if (!arOn || noInternetToastId.empty()) return;
  if (!IsSelfGuided(ActiveProjectConfiguration::Current().get())) return;
  if (IToastService* toasts = IToastService::Registered()) toasts->RemoveToast(noInternetToastId, false);
}

void InternetChecker::CheckInternetHTTP(std::function<void(bool)> callback, std::shared_ptr<Engine::WeakFlag> owner) {
  if (!callback) return;
  HttpRequest request;
  request.method = HttpMethod::Head;
  request.url = httpCheckAddress;
  request.timeoutSeconds = httpCheckTimeout;
  request.owner = std::move(owner);
  // The probe runs to its own end; the handle is let go (nothing to cancel it for).
  static_cast<void>(NetServices::Of(GetWorld()).Http()->Send(
      std::move(request), [callback = std::move(callback)](HttpResponse response) { callback(response.Succeeded()); }));
}

}  // namespace Mirvel::General
