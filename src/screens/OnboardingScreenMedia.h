// OnboardingScreenMedia: the background of one onboarding page: a video
// (the preloaded file of its address, else the clip built into the app,
// else the address streamed) or a still picture. One video player, the
// onboarding's, serves every page; a page's media starts its source each
// time the page is enabled and stops the player when a video page is
// disabled. OnSourceChosen names what plays ("file", "clip" or "address").
//
// Around a video: a remaining-time label ("m:ss") and how much of it was
// watched (100 once it reached its end), a replay control shown when a
// one-shot video ended, a sound toggle remembered across runs in
// "OnboardingMute" (1: muted; its first child is the muted icon). The page's
// main and skip buttons fade in after a delay (a video page: main after
// buttonFadeInDelay, skip a second later; a picture page: 1 s and 2 s; in
// debug builds the delay is 0.5 s), untouchable until faded in.
//
// Below an event bridge (the app's pages) the page asks the onboarding's
// video part through it: the clip, the stored file or the streamed address
// (which shows the loading spinner and, without internet, the retry panel),
// the replay, the sound toggle and the stop when the page goes; the picture
// shows once the bridge reports the video started and hides when it stops.
//
// The background keeps its picture's aspect through its RawImageAspectFitter
// (an error names a background without one). A video page with a
// screenshotURL shows that preview picture, once the preview preloader has
// it, until the video plays. On a tablet the picture covers the page, except
// a built-in clip higher than wide on a screen wider than high, which fits
// inside it; the rule follows every change of the screen's dimensions.
// Without a bridge the page drives the player itself.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <functional>
#include <vector>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Text.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class RawImage;
class Texture2D;
class VideoPlayer;
struct VideoClip;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {
class RawImageAspectFitter;
}

namespace Mirvel::Screens {

class OnboardingEventsHandler;
class OnboardingMediaPreloader;

class OnboardingScreenMedia : public Engine::Component {
 public:
  enum class ScreenType : int { Video = 0, Image = 1 };

  ScreenType screenType = ScreenType::Video;
  Engine::WeakPtr<Engine::RawImage> background;
  std::shared_ptr<const Engine::VideoClip> backgroundVideoClip;
  std::string videoUrlOrI2Term;
  // A preview picture's address, shown until the video plays.
  std::string screenshotURL;
  Engine::WeakPtr<UI::RawImageAspectFitter> rawImageFitter;
  // The preloader of the preview pictures (".jpg"); may be absent.
  Engine::WeakPtr<OnboardingMediaPreloader> imagePreloader;
  bool loop = true;
  std::shared_ptr<Engine::Texture2D> backgroundImage;
  Engine::WeakPtr<Engine::VideoPlayer> player;
  Engine::WeakPtr<OnboardingMediaPreloader> videoPreloader;
  // When unset, the first one among the parents.
  Engine::WeakPtr<OnboardingEventsHandler> onboardingEventsHandler;

  static constexpr const char* kMutePrefsKey = "OnboardingMute";
  static constexpr const char* kNoFitterError = "A RawImageAspectFitter component is needed in ";
  static constexpr double kButtonFadeSeconds = 0.3;

  Engine::WeakPtr<Engine::Node> replayButton;
  Engine::WeakPtr<Engine::Node> muteButtonGameobject;
  Engine::WeakPtr<Engine::Button> mainButton;
  Engine::WeakPtr<Engine::Button> skipButton;
  float buttonFadeInDelay = 3.0f;
  float videoLength = 0.0f;
  float videoCountdown = 0.0f;
  float videoCompletionPercentage = 0.0f;
  bool videoCompletedOnce = false;
  Engine::WeakPtr<Engine::Text> countdownText;

  // How much of a video page's video was watched, by page name; sent when
  // the visitor moves on from it.
  std::function<void(const std::string& page, int percent)> completionAnalytics;

  Engine::Event<const std::string&> OnSourceChosen;

  void EnableMedia();
  void DisableMedia();
  void ReplayVideo();
  void ToggleVideoAudio();
  // The flow's next control: a shown video page reports how much was watched.
  void OnNextControl();
  static bool IsMuted();
  // Stores the choice in "OnboardingMute" and persists it.
  static void SetMuted(bool muted);
  // On a tablet: fit a built-in clip higher than wide inside the page on a
  // screen wider than high, else cover the page.
  void ApplyTabletAspectRule();
  // "m:ss": whole minutes of the truncated seconds, then the seconds past
  // them rounded, at least two digits (75.6 s: "1:16").
  static std::string FormatCountdown(float seconds);

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnVideoEnded();
  void ShowCountdown(float seconds);
  void ApplyMute();
  void ShowMuteIcon();
  OnboardingEventsHandler* Bridge();
  void ListenToBridge(OnboardingEventsHandler& bridge);
  void FadeIn(const Engine::WeakPtr<Engine::Button>& button, double delay);
  void ShowPicture(const std::shared_ptr<Engine::Texture2D>& picture);
  void ShowPreview(const std::filesystem::path& file);

  bool enabled_ = false;
  Engine::EventToken endToken_;
  std::vector<Engine::EventToken> bridgeTokens_;
  std::vector<Engine::TweenHandle> fades_;
  Engine::EventToken previewToken_;
  Engine::EventToken dimensionsToken_;
};

}  // namespace Mirvel::Screens
