/*
 * Shows a full-screen web page over the app, carries out the messages it sends and answers with
 * scripts. OpenPage makes the view, connects its callbacks and loads the address; HandleMessage
 * then chooses an action by the message's path. A station change goes through the host, and the
 * page is hidden only when the host reports the station ready. A set webView_ means that a page
 * exists, shown or hidden: OpenPage refuses to make a second, and scripts and frame updates do
 * nothing without one. Callbacks hold weak handles, because they can arrive after the component is
 * gone.
 */
#include "screens/WebUIMananger.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/PlayerPreferences.h"
#include "engine/World.h"
#include "frame/PermissionsManager.h"
#include "platform/webview/SimulatedWebView.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::Screens {

namespace {
using Platform::WebView::WebMessage;
constexpr double kDelayedRefreshSeconds = 10.0;
constexpr const char* kPersonaPrefix = "Persona-";

// A whole text read as one finite number.
std::optional<double> Number(const std::string& text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  // strtod sets errno on a range error but never clears it, so an older error would otherwise
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end pointer must reach the end of the text, which refuses "12abc"; the finite test is
  // needed because strtod also accepts "inf" and "nan".
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Searches from the start after each erase, so a match formed by joining the two sides goes too:
// removing "ab" from "aabb" leaves nothing. The part must not be empty, or the loop would never
// end.
void RemoveAll(std::string& text, const std::string& part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part)) text.erase(at, part.size());
}
}  // namespace

// Works in one pass: inserted text is not scanned again, so a "{1}" inside `a` stays as it is.
// Other braces, such as "{3}", are copied unchanged.
std::string WebUIMananger::Format(const std::string& format, const std::string& a, const std::string& b,
                                  const std::string& c) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '{' && i + 2 < format.size() && format[i + 2] == '}' && format[i + 1] >= '0' &&
        format[i + 1] <= '2') {
      out += format[i + 1] == '0' ? a : format[i + 1] == '1' ? b : c;
      i += 2;
      continue;
    }
    out += format[i];
  }
  return out;
}

// Strips the labels and braces and parses what is left.
// "geocoordinates:{longitude:8.5,latitude:47.25}" becomes "8.5,47.25", longitude first.
std::optional<std::string> WebUIMananger::Coordinates(const std::string& gpsURL) {
  const std::size_t at = gpsURL.find("geocoordinates");
  if (at == std::string::npos) return std::nullopt;
  std::string text = gpsURL.substr(at);
  for (const char* part : {"geocoordinates:{", "longitude:", "latitude:", "}"}) RemoveAll(text, part);
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::optional<double> lon = Number(text.substr(0, comma));
  // A second comma would end up in this part and make Number refuse it.
  const std::optional<double> lat = Number(text.substr(comma + 1));
  if (!lon || !lat || std::fabs(*lon) > 180 || std::fabs(*lat) > 90) return std::nullopt;
  char buf[64];
  // The text is printed anew from the parsed values, so nothing of the input's own characters
  // reaches a script.
  std::snprintf(buf, sizeof buf, "%.10g,%.10g", *lon, *lat);
  return std::string(buf);
}

void WebUIMananger::Console(const std::string& line) { GetWorld().GetLog().Write(Engine::LogLevel::Info, line); }

void WebUIMananger::Awake() {
  if (!builtInAccountEmail.empty()) GetWorld().Prefs().SetString(kPersonaPrefix + builtInAccountEmail, "Traveller");
}

// Undoes Awake by emptying the persona entry; the subscription goes before the view closes.
void WebUIMananger::OnDestroy() {
  dimensionsToken_.Remove();
  if (!builtInAccountEmail.empty()) GetWorld().Prefs().SetString(kPersonaPrefix + builtInAccountEmail, "");
  if (webView_) webView_->Close();
}

void WebUIMananger::Start() { OpenPage(); }

bool WebUIMananger::OpenPage() {
  if (baseURL.empty() || !host || webView_) return false;
  webView_ = makeWebView ? makeWebView() : std::make_shared<Platform::WebView::SimulatedWebView>();
  if (!webView_) return false;
  Platform::WebView::WebViewSettings settings;
  settings.autoplayMedia = true;
  settings.inlineMedia = true;
#ifndef NDEBUG
  settings.remoteDebugging = true;  // never in a release build: it would expose the page to any debugger
#endif
  settings.transparentBackground = true;
  settings.bounces = false;
  webView_->Apply(settings);
  UpdateFrame();
  auto self = Weak<WebUIMananger>();
  webView_->OnPageError([self](int code, const std::string& message) {
    if (WebUIMananger* me = self.Get())
      me->Console("Received page error: " + message + "(code: " + std::to_string(code) + ")");
  });
  webView_->OnMessage([self](const WebMessage& message) {
    if (WebUIMananger* me = self.Get()) me->HandleMessage(message);
  });
  webView_->OnCloseRequested([self] {
    WebUIMananger* me = self.Get();
    // Without a component left to ask, the close is allowed.
    return !me || me->OnCloseRequested();
  });
  // The page can be opened again after a close, so an earlier subscription is dropped before a new
  // one is made.
  dimensionsToken_.Remove();
  if (auto* dims = GetWorld().FindComponent<UI::DetectDeviceOrientationChange>(true))
    dimensionsToken_ = dims->OnDimensionsChanged.Subscribe([self] {
      WebUIMananger* me = self.Get();
      if (!me || !me->webView_ || !me->host) return;
      me->Console("Orientation change detected. " + std::to_string(me->host->ScreenWidth()) + ", " +
                  std::to_string(me->host->ScreenHeight()));
      me->UpdateFrame();
    });
  pageAddress_ = Format(projectURLFormat, baseURL, host->LanguageCode(), project);
  // Must be set before Load: HandleMessage refuses every message while the origin is empty or
  // differs.
  pageOrigin_ = Platform::WebView::OriginOf(pageAddress_);
  Console("Loading url: " + pageAddress_);
  webView_->Load(pageAddress_);
  ShowMap();
  // Sets the frame once more after ten seconds; UpdateFrame does nothing if the page has been
  // closed by then.
  Own(GetWorld().GetScheduler().After(kDelayedRefreshSeconds, [self] {
    if (WebUIMananger* me = self.Get()) {
      me->Console("Delayed refresh");
      me->UpdateFrame();
    }
  }));
  return true;
}

void WebUIMananger::UpdateFrame() {
  if (webView_ && host) webView_->SetFrame({0, 0, host->ScreenWidth(), host->ScreenHeight()});
}

void WebUIMananger::RunScript(const std::string& script) {
  if (!webView_) return;
  webView_->RunScript(script);
  OnScriptRun.Raise(script);
}

void WebUIMananger::ShowMap() {
  // AR is switched off even when there is no page to show.
  if (host) host->SetAREnabled(false);
  if (!webView_) return;
  webView_->SetVisible(true);
  ShowBackground(true);
}

void WebUIMananger::HideMap() {
  if (!webView_) return;
  webView_->SetVisible(false);
  ShowBackground(false);
}

void WebUIMananger::ShowBackground(bool shown) {
  if (Engine::Node* backdrop = webViewBackground.Get()) backdrop->SetActive(shown);
  OnPageShown.Raise(shown);
}

bool WebUIMananger::OnCloseRequested() {
  Console("Web view closed by the platform");
  ShowBackground(false);
  dimensionsToken_.Remove();
  // The view is still answering: it is let go of once it has closed.
  auto self = Weak<WebUIMananger>();
  // The raw pointer is only compared, never followed: if another view has taken the place of the
  // closing one by the next frame, it is kept.
  Own(GetWorld().GetScheduler().NextFrame([self, view = webView_.get()] {
    if (WebUIMananger* me = self.Get(); me && me->webView_.get() == view) me->webView_.reset();
  }));
  return true;
}

void WebUIMananger::AskPermission(const std::string& allow) {
  General::PermissionsManager* manager = permissions.Get();
  if (!manager) return;
  if (allow == "location") manager->RequestPermission(General::Permission::FineLocation);
  else if (allow == "camera") manager->RequestPermission(General::Permission::Camera);
  else if (allow == "microphone") manager->RequestPermission(General::Permission::Microphone);
  else if (allow == "gallery") manager->RequestPermission(General::Permission::Album);
}

void WebUIMananger::HandleMessage(const WebMessage& message) {
  // Only the menu page itself may drive the app: a frame or page of another
  // origin that the view shows is refused before anything is acted on.
  if (pageOrigin_.empty() || message.origin != pageOrigin_) {
    OnRefused.Raise("a message from another origin");
    Console("Refused a web message from another origin");
    return;
  }
  for (const auto& [name, value] : message.args) Console(name + " : " + value);
  // Handled apart from the path, so one message can ask for a permission and also trigger an
  // action below.
  if (const std::string* allow = message.Arg("allow")) AskPermission(*allow);
  const std::string& path = message.path;
  if (path == "load-station") {
    if (const std::string* id = message.Arg("id")) ChangeStation(*id);
  } else if (path == "open-url") {
    const std::string* url = message.Arg("url");
    if (!url) return;
    if (!Platform::WebView::IsWebAddress(*url)) {
      OnRefused.Raise("an address that is not http or https");
      Console("Refused to open an address that is not http or https");
      return;
    }
    if (!message.userGesture) {
      OnRefused.Raise("an address without the user's tap");
      Console("Refused to open an address without the user's tap");
      return;
    }
    if (host) host->OpenExternal(*url);
  } else if (path == "toggle-clickthrough") {
    if (const std::string* value = message.Arg("value"))
      if (webView_) webView_->SetClickThrough(*value == "true");
  } else if (path == "request-app-state") {
    // The key is set to 1 by ChangeStation once a station has been shown; before that the request
    // gets no answer.
    if (GetWorld().Prefs().GetInt(kAppOnboardingKey) == 1) {
      Console("Sending: Hide Onboarding");
      RunScript("WebBridge.SetAppState({showOnboarding: false})");
    }
  } else if (path == "set-locale") {
    const std::string* locale = message.Arg("locale");
    if (!message.args.empty()) Console(message.args.front().first + " : " + message.args.front().second);
    if (locale && host) host->SetLanguage(*locale);
  } else if (path == "close") {
    if (webView_) webView_->Close();
    webView_.reset();
    ShowBackground(false);
    dimensionsToken_.Remove();
  } else {
    Console(path);
  }
}

// An unknown id is only logged and leaves the page and current station as they were. Otherwise the
// rest happens in the callback, once the host has built the station.
void WebUIMananger::ChangeStation(const std::string& stationId) {
  if (!host || stationId.empty() || !host->StationNumber(stationId)) {
    Console("Station not found with ID: " + stationId);
    return;
  }
  auto self = Weak<WebUIMananger>();
  host->BuildStation(stationId, [self, stationId] {
    WebUIMananger* me = self.Get();
    if (!me) return;
    // Set only now, so until the build is done EnterHomeMode still works from the previous
    // station.
    me->currentStation_ = stationId;
    me->host->StationShown();
    me->HideMap();
    // The script still reaches the page, since HideMap only makes the view invisible and keeps it.
    me->RunScript("WebBridge.ContentIsLoaded();");
    me->GetWorld().Prefs().SetInt(kAppOnboardingKey, 1);
    const std::optional<int> number = me->host->StationNumber(stationId);
    // Below 18 means at most kHomeModeOffset, the same limit EnterHomeMode applies.
    me->host->SetHomeModeButtonVisible(number && *number < 18);
    if (me->host->IsHomeStation(stationId) && me->GetWorld().Prefs().GetInt(kHomeModeOnboardingKey) == 0) {
      // Recorded before showing, so this onboarding appears only for the first home station.
      me->GetWorld().Prefs().SetInt(kHomeModeOnboardingKey, 1);
      me->host->ShowHomeModeOnboarding();
    }
  });
  UpdateFrame();
}

// Goes to the station numbered 17 higher: 3 leads to 20 and 17 to 34, while 18 is refused. Nothing
// happens when no station has that number.
void WebUIMananger::EnterHomeMode() {
  if (!host || currentStation_.empty()) return;
  const std::optional<int> number = host->StationNumber(currentStation_);
  if (!number || *number > kHomeModeOffset) return;
  if (const std::optional<std::string> twin = host->StationIdWithNumber(*number + kHomeModeOffset))
    ChangeStation(*twin);
}

// Text without the keyword is ignored silently; text that has it but does not parse is logged. For
// "8.5,47.25" the default format gives "WebBridge.FlyMapTo([8.5,47.25]);".
void WebUIMananger::OpenCoordinates(const std::string& gpsURL) {
  if (gpsURL.find("geocoordinates") == std::string::npos) return;
  const std::optional<std::string> coordinates = Coordinates(gpsURL);
  if (!coordinates) {
    Console("Refused coordinates that are not two numbers");
    return;
  }
  Console(*coordinates);
  ShowMap();
  RunScript(Format(flyToMapFormat, *coordinates));
}

}  // namespace Mirvel::Screens
