/*
 * Takes links from the platform event, the launch link and the stored preference through one
 * entry, OnDeepLinkActivated, which checks them with ParseLink, stores the accepted one and starts
 * OpenRoutine. That routine waits for its turn and for a sign-in, loads the tour, then either
 * hides the views or starts EnterRoutine for the named station. isActivatingDeepLinkURL makes a
 * later link wait while an earlier one loads. Collaborators are looked up when needed, and the
 * optional hooks are tested before use.
 */
#include "data/DeepLinkManager.h"

#include "data/CloudBackendHandler.h"
#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "data/StationRecord.h"
#include "data/UserCodeShareHandler.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/device/DeepLinks.h"

namespace Mirvel::Data {

using General::Logger;

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

// An empty id passes, because a link without a station is valid.
bool IsPlainStationId(std::string_view id) {
  if (id.size() > DeepLinkManager::kMaxStationIdLength) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// The link as it may appear in a log line: printable, and short.
std::string Shown(std::string_view url) {
  // Control characters become "?" so that a link cannot break the log line, and text past 120
  // bytes is replaced by "...".
  std::string out;
  for (char c : url.substr(0, 120)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  if (url.size() > 120) out += "...";
  return out;
}

void LogLogic(const std::string& line) { Logger::LogToUI(Logger::LogType::Logic, line); }

}  // namespace

// Trailing slashes are dropped so the result has a single one before "portal?". An empty base
// yields an empty prefix, which ParseLink treats as no share site at all.
std::string TourShareUrlPrefix(std::string_view shareSiteBase) {
  std::string base(shareSiteBase);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? std::string() : base + "/portal?";
}

std::optional<DeepLinkManager::ParsedLink> DeepLinkManager::ParseLink(std::string_view url, std::string_view urlScheme,
                                                                      std::string_view shareUrlPrefix,
                                                                      std::string* whyRefused) {
  auto refuse = [whyRefused](const char* why) -> std::optional<ParsedLink> {
    if (whyRefused) *whyRefused = why;
    return std::nullopt;
  };
  if (url.size() > kMaxLinkLength) return refuse("too long");
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return refuse("no share code");
  // The "?" stays in head because the share prefix ends with one. Together with the equal-length
  // test this makes the share address match as a whole, so a longer path or host in front of the
  // "?" is refused.
  const std::string_view head = url.substr(0, question + 1);
  bool known = false;
  if (!urlScheme.empty() && StartsWithNoCase(head, std::string(urlScheme) + "://")) {
    // The app's own scheme: whatever names the screen, no user info or port tricks.
    const std::string_view rest = head.substr(urlScheme.size() + 3);
    known = rest.find_first_of("@\\ ") == std::string_view::npos;
  } else if (!shareUrlPrefix.empty() && head.size() == shareUrlPrefix.size() && StartsWithNoCase(head, shareUrlPrefix)) {
    known = true;
  }
  if (!known) return refuse("not the app's scheme or the share site");
  std::string_view payload = url.substr(question + 1);
  if (const std::size_t second = payload.find('?'); second != std::string_view::npos) payload = payload.substr(0, second);
  ParsedLink link;
  const std::size_t hash = payload.find('#');
  // Without a "#", hash is npos and substr takes the whole payload as the code.
  link.userCode = std::string(payload.substr(0, hash));
  if (hash != std::string_view::npos) {
    std::string_view station = payload.substr(hash + 1);
    if (const std::size_t next = station.find('#'); next != std::string_view::npos) station = station.substr(0, next);
    link.stationId = std::string(station);
  }
  if (!UserCodeShareHandler::IsUsableUserCode(link.userCode)) return refuse("not a share code");
  if (!IsPlainStationId(link.stationId)) return refuse("not a station id");
  return link;
}

void DeepLinkManager::OnAwake() {
  Engine::World& world = GetWorld();
  // A value already set in the field wins over the stored one. Nothing is opened yet; Start does
  // that.
  if (deeplinkURL.empty()) deeplinkURL = world.Prefs().GetString(kPrefsKey);
  auto& platform = Platform::Device::DeepLinks::Of(world);
  platformLinks_ = platform.OnDeepLinkActivated.Subscribe([this](const std::string& url) { OnDeepLinkActivated(url); });
  // A login clears both the field and the saved preference, so the shared tour is not opened again
  // at the next start.
  if (ILoginState* login = links.loginState.Get())
    logins_ = login->OnUserLogin().Subscribe([this] {
      deeplinkURL.clear();
      GetWorld().Prefs().SetString(kPrefsKey, "");
      GetWorld().Prefs().Save();
    });
}

void DeepLinkManager::Start() {
  // Opened once the component runs, so the opening routine has its owner.
  if (!deeplinkURL.empty()) OnDeepLinkActivated(std::string(deeplinkURL));
  // Handled after the stored link, so when both are accepted the launch link is the one that stays
  // stored.
  const std::string& launch = Platform::Device::DeepLinks::Of(GetWorld()).launchLink;
  if (!launch.empty()) OnDeepLinkActivated(launch);
}

void DeepLinkManager::OnDestroyed() {
  // Both subscriptions captured this, so they are removed before the manager goes away.
  platformLinks_.Remove();
  logins_.Remove();
}

void DeepLinkManager::OnDeepLinkActivated(const std::string& url) {
  if (url.empty()) return;
  std::string why;
  // Parsing comes before any state is touched, so a refused link cannot displace the stored one.
  const std::optional<ParsedLink> link = ParseLink(url, links.urlScheme, links.shareUrlPrefix, &why);
  if (!link) {
    const std::string line = "Deep link refused (" + why + "): " + Shown(url);
    Engine::Log::Warning(line);
    // A refused stored link must not come back at every start.
    if (GetWorld().Prefs().GetString(kPrefsKey) == url) {
      GetWorld().Prefs().SetString(kPrefsKey, "");
      GetWorld().Prefs().Save();
      if (deeplinkURL == url) deeplinkURL.clear();
    }
    return;
  }
  deeplinkURL = url;
  currentlyActivatedURL = url;
  GetWorld().Prefs().SetString(kPrefsKey, url);
  GetWorld().Prefs().Save();
  LogLogic("Received Deep Link callback");
  OpenTourFromUserCode(link->userCode, link->stationId);
}

void DeepLinkManager::OpenTourFromUserCode(const std::string& code, const std::string& stationId) {
  StartRoutine(OpenRoutine(code, stationId));
}

void DeepLinkManager::ShowLoading(bool visible) {
  if (links.showLoadingScreen) links.showLoadingScreen(visible);
}

// The strings are taken by value because the routine outlives the call that started it, and
// references would dangle after the first wait.
Engine::Routine DeepLinkManager::OpenRoutine(std::string code, std::string stationId) {
  co_await Engine::Wait::NextFrame();
  ShowLoading(true);
  co_await Engine::Wait::Until([this] { return !isActivatingDeepLinkURL; });
  isActivatingDeepLinkURL = true;
  // Counted from when this link gets its turn, so a link that queued behind another still has the
  // full 20 seconds.
  const double signInDeadline = GetWorld().GetClock().Time() + kSignInWaitSeconds;
  co_await Engine::Wait::Until([this, signInDeadline] {
    const CloudBackendHandler* cloud = links.cloud.Get();
    return (cloud && cloud->loggedinUser) || GetWorld().GetClock().Time() >= signInDeadline;
  });
  // Fetched again after the wait, since the weak pointer's target may have changed or gone while
  // the routine was suspended.
  const CloudBackendHandler* cloud = links.cloud.Get();
  std::optional<TourSharing::Results> answer;
  if (!cloud || !cloud->loggedinUser) {
    LogLogic("Loading tour from user code failed: no cloud sign-in");
    answer = TourSharing::Results::NotLoggedIn;
  } else if (!tourSharingHandler) {
    answer = TourSharing::Results::Failure;
  } else {
    // The callback and this routine share the slot, so it exists whenever the answer arrives. The
    // wait below has no deadline of its own: until the handler answers, the activating flag stays
    // set and later links keep waiting.
    auto result = std::make_shared<std::optional<TourSharing::Results>>();
    tourSharingHandler->LoadDatabaseFromUserCode(code, [result](TourSharing::Results r) { *result = r; });
    co_await Engine::Wait::Until([result] { return result->has_value(); });
    answer = **result;
  }
  const bool loaded = answer == TourSharing::Results::Success;
  if (!loaded) {
    LogLogic("Loading tour from user code failed");
    ShowLoading(false);
  } else {
    // An unknown station id is not an error: station stays null and the loaded tour is shown
    // without entering anything.
    std::shared_ptr<StationRecord> station;
    DatabaseManager* db = links.databaseManager ? links.databaseManager() : nullptr;
    if (db && !stationId.empty())
      for (const auto& s : db->stations())
        if (s && s->stationID.Text() == stationId) {
          station = s;
          break;
        }
    if (station) StartRoutine(EnterRoutine(station));
    else HideViews();
  }
  // Released before the station is entered, as EnterRoutine runs separately. The event below
  // therefore reports whether the tour loaded, not whether the station was entered.
  isActivatingDeepLinkURL = false;
  OnDeepLinkOpened.Raise(loaded);
  co_await Engine::Wait::Seconds(2.0);
  // Clears the field alone; the saved preference stays, which is what lets the tour open again at
  // the next start.
  if (currentlyActivatedURL == deeplinkURL) deeplinkURL.clear();
}

Engine::Routine DeepLinkManager::EnterRoutine(std::shared_ptr<StationRecord> station) {
  co_await Engine::Wait::Seconds(1.0);
  const double deadline = GetWorld().GetClock().Time() + kLocationWaitSeconds;
  // With no locationReady hook there is no wait. Once the 10 seconds are up the station is entered
  // even if location is not ready.
  co_await Engine::Wait::Until([this, deadline] {
    return !links.locationReady || links.locationReady() || GetWorld().GetClock().Time() >= deadline;
  });
  HideViews();
  if (links.selectStation) links.selectStation(station);
  co_await Engine::Wait::Seconds(0.25);
  if (links.findActiveStationMarker) links.findActiveStationMarker();
  co_await Engine::Wait::Seconds(0.25);
  if (!links.enterStation) co_return;
  // The gate may answer after this manager is destroyed. The callback holds the flag itself and
  // tests it before GetWorld, which needs a living manager.
  auto alive = Anchor().Flag();
  links.enterStation([this, alive](bool entered) {
    // A gate that gives up because the app is shutting down is no refusal.
    if (entered || !alive->alive.load() || GetWorld().IsQuitting()) return;
    LogLogic("Failed to show previewed station");
    if (links.showStationErrorPopup) links.showStationErrorPopup();
    ShowLoading(false);
  });
}

void DeepLinkManager::HideViews() {
  if (links.hideViews) links.hideViews();
}

}  // namespace Mirvel::Data
