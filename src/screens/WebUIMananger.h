// WebUIMananger: the web menu overlay. A full-screen web view over the app
// shows the project's menu page (base address / language code / project);
// the page's messages load stations, ask permissions, switch the language,
// open links and close the page; the app answers with the page scripts of
// `WebBridge` (SetAppState, ContentIsLoaded, FlyMapTo).
//
// Outside input is checked: messages are taken only from the page's own
// origin; "open-url" opens only http and https addresses and only for a
// message the page sent on the user's tap; coordinates are put into
// scripts only as numbers. Remote debugging of the page is on in debug
// builds only.
//
// The page's frame is the full screen, set again on every change of the
// screen's dimensions (a turn to landscape); a backdrop lies behind the page
// while it shows. A close request of the platform (its back control) is
// allowed: the page closes and the component forgets it.
//
// A main-scene component of projects with a menu page (no page without a
// base address). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/webview/IWebView.h"

namespace Mirvel::General {
class PermissionsManager;
}

namespace Mirvel::Screens {

// What the menu needs of the app around it.
class IWebMenuHost {
 public:
  virtual ~IWebMenuHost() = default;
  // The number of the station with that id; none when there is none.
  virtual std::optional<int> StationNumber(const std::string& stationId) = 0;
  virtual std::optional<std::string> StationIdWithNumber(int number) = 0;
  virtual bool IsHomeStation(const std::string& stationId) = 0;
  // Holds the loading screen, hides the panel, AR off, builds the station's
  // content; `initialized` runs once its scenes are initialized.
  virtual void BuildStation(const std::string& stationId, std::function<void()> initialized) = 0;
  // Panel back, AR on, loading screen released.
  virtual void StationShown() = 0;
  virtual void SetAREnabled(bool on) = 0;
  virtual std::string LanguageCode() = 0;
  virtual void SetLanguage(const std::string& code) = 0;
  virtual void OpenExternal(const std::string& address) = 0;
  virtual void SetHomeModeButtonVisible(bool visible) = 0;
  virtual void ShowHomeModeOnboarding() = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
};

class WebUIMananger : public Engine::Component {
 public:
  static constexpr const char* kAppOnboardingKey = "HasShownAppOnboarding";
  static constexpr const char* kHomeModeOnboardingKey = "HasShownHomeModeOnboarding";
  static constexpr int kHomeModeOffset = 17;

  std::string baseURL;
  std::string project;
  std::string projectURLFormat = "{0}/{1}/{2}";
  std::string testStationID = "001";
  std::string flyToMapFormat = "WebBridge.FlyMapTo([{0}]);";
  std::string builtInAccountEmail;  // its persona is "Traveller" while the menu exists

  // The backdrop behind the page, shown exactly while the page is.
  Engine::WeakPtr<Engine::Node> webViewBackground;
  std::shared_ptr<IWebMenuHost> host;
  Engine::WeakPtr<General::PermissionsManager> permissions;
  // Makes the web view at start; the simulated view when unset.
  std::function<std::shared_ptr<Platform::WebView::IWebView>()> makeWebView;

  Platform::WebView::IWebView* WebView() const { return webView_.get(); }
  const std::string& PageAddress() const { return pageAddress_; }
  // A line for each message refused (wrong origin, an address not opened).
  Engine::Event<const std::string&> OnRefused;
  // Every script run in the page.
  Engine::Event<const std::string&> OnScriptRun;
  // The page shown over the app (true) or hidden, closed or forgotten (false).
  Engine::Event<bool> OnPageShown;

  // Makes the web view and loads the page (Start does it when a base
  // address is set); false without a base address or host, or when open.
  bool OpenPage();
  void ShowMap();
  void HideMap();
  void EnterHomeMode();
  void OpenCoordinates(const std::string& gpsURL);
  void ManualStationChange() { ChangeStation(testStationID); }
  void ChangeStation(const std::string& stationId);
  void HandleMessage(const Platform::WebView::WebMessage& message);

  // `format` with {0}, {1}, {2} replaced.
  static std::string Format(const std::string& format, const std::string& a, const std::string& b = {},
                            const std::string& c = {});
  // "lon,lat" from a text ending in geocoordinates:{longitude:..,latitude:..},
  // as two finite numbers; none otherwise.
  static std::optional<std::string> Coordinates(const std::string& gpsURL);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void Console(const std::string& line);
  void RunScript(const std::string& script);
  void UpdateFrame();
  void AskPermission(const std::string& allow);
  void ShowBackground(bool shown);
  // The platform closed the page (its back control): forgotten next frame.
  bool OnCloseRequested();

  std::shared_ptr<Platform::WebView::IWebView> webView_;
  std::string pageAddress_;
  std::string pageOrigin_;
  std::string currentStation_;
  Engine::EventToken dimensionsToken_;
};

}  // namespace Mirvel::Screens
