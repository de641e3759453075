// ScavengerHuntProgressbar: the scavenger hunt's head-up display, a screen of
// the main scene (Global.scavengerHuntProgressbar). It shows the progress bar
// with found/total pieces, the time, special finds and a score, pulses a
// puzzle icon and a vignette as the game reports how directly the camera
// faces the nearest piece, and opens web pages in an in-app web view: the
// tutorial page at a hunt's start (unless the visitor ticked "don't show
// again", stored as "ScavengerHuntTutorial") and the result page of a win,
// whose address carries the user, station, time and special finds, each
// value percent-encoded.
//
// Its elements are child nodes found by name when it starts ("ProgressBar",
// "TimeText", ...); a view without them shows nothing. The game drives it;
// it never calls back into the game. The app sets the hooks below.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/Event.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Platform::WebView {
class IWebView;
}
namespace Mirvel::Engine {
class Button;
class CanvasGroup;
class Node;
class RectTransform;
class Text;
class Toggle;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::UI {
class PopupWindow;
}

namespace Mirvel::Content {

class ScavengerHuntProgressbar : public UI::AbstractViewController {
 public:
  static constexpr const char* kTutorialPreference = "ScavengerHuntTutorial";

  ScavengerHuntProgressbar() = default;
  ScavengerHuntProgressbar(const ScavengerHuntProgressbar& other) = delete;
  ~ScavengerHuntProgressbar() override;

  // ---- settings ----
  std::string gameSettingsButtonTextTerm;
  std::string buttonWinTerm;
  std::string dontShowAgainTextTerm;
  std::string dontShowAgainCloseButtonTextTerm;
  std::string winURLTerm;
  std::string tutorialURLTerm;
  glm::vec4 webViewDisplayMargin{0.0f};  // left, top, right, bottom in percent

  // ---- collaborators (set by the app) ----
  // The loaded database's login (an e-mail address), empty without one.
  std::function<std::string()> currentLogin;
  // The current station's id, empty without one.
  std::function<std::string()> currentStationID;
  Engine::WeakPtr<UI::AbstractViewController> captureView;  // hides the HUD while it shows
  Engine::WeakPtr<UI::PopupWindow> popup;
  // Makes the page's web view; empty: the embedded one.
  std::function<std::shared_ptr<Platform::WebView::IWebView>()> makeWebView;

  // The world's HUD, as the game finds it (the app registers Global's).
  static void Register(Engine::World& world, Engine::WeakPtr<ScavengerHuntProgressbar> hud);
  static ScavengerHuntProgressbar* Registered(Engine::World& world);

  void ResetAndShow(bool showTutorial);
  void ResetAndHide();
  void ResetUI();
  void UpdateProgress(int puzzleFoundNumber, int totalAmountOfPuzzlePieces, float progressInPercent);
  void UpdateSpecialItemText(int pieceNumber);
  void UpdateScoreText(int score);
  void UpdateSettingsText(const std::string& text);
  void SetTimeText(const std::string& timeText);
  void UpdateTimeText(float time);
  void AnimatePuzzleIcon(float dot, bool animateIcon, bool animateVignette);
  void ShowCongratulationMessage(float time, int specialPieces);
  void ShowWebView(const std::string& url);
  void CloseWebView();

  // "mm:ss", "-" before a negative time; parts cut, not rounded.
  static std::string FormatTime(float time);
  // The result page's address: base (one trailing "/" cut), then each value
  // percent-encoded (RFC 3986 unreserved characters kept).
  static std::string ResultAddress(std::string base, const std::string& login, const std::string& stationID,
                                   const std::string& time, int specialPieces);
  static std::string PercentEncode(const std::string& value);

  // ---- what it shows ----
  const std::string& CurrentURL() const { return currentURL_; }
  Platform::WebView::IWebView* WebView() const { return webView_.get(); }
  float ProgressPercent() const { return progressPercent_; }
  std::string TimeText() const;
  std::string PuzzleAmountText() const;
  std::string SpecialScoreText() const;
  bool IsPulsing() const { return pulsing_; }
  // Raised with each address a page opens.
  Engine::Event<const std::string&> OnPageOpened;
  // Raised when an open page closes.
  Engine::Event<> OnPageClosed;

 protected:
  void Awake() override;
  void OnDisable() override;

 private:
  void FindElements();
  void SetToggleUsable(bool usable);
  void DetachCaptureView();
  std::string Translate(const std::string& term) const;
  std::string TranslateOrEmpty(const std::string& term) const;

  Engine::WeakPtr<Engine::RectTransform> progressBar_;
  Engine::WeakPtr<Engine::Text> timeText_;
  Engine::WeakPtr<Engine::Text> puzzleAmountText_;
  Engine::WeakPtr<Engine::Text> specialScoreText_;
  Engine::WeakPtr<Engine::Text> scoreText_;
  Engine::WeakPtr<Engine::Button> settingsButton_;
  Engine::WeakPtr<Engine::Toggle> showAgainToggle_;
  Engine::WeakPtr<Engine::Button> closeButton_;
  Engine::WeakPtr<Engine::Node> webViewControls_;
  Engine::WeakPtr<Engine::RectTransform> puzzleIcon_;
  Engine::WeakPtr<Engine::CanvasGroup> vignette_;
  std::string currentURL_;
  std::shared_ptr<Platform::WebView::IWebView> webView_;
  float progressPercent_ = 0;
  bool pulsing_ = false;
  bool settingsButtonUsable_ = false;
  bool closeUsable_ = false;
  Engine::TweenHandle pulse_;
  Engine::EventToken captureShowToken_;
  Engine::EventToken captureHideToken_;
  Engine::EventToken popupToken_;
};

}  // namespace Mirvel::Content
