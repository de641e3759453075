/*
 * Chooses what one page shows behind its controls and keeps the label, buttons, sound icon and
 * background in step with it. EnableMedia is the centre: it starts the button fades, shows a
 * picture or picks a video source, and then either asks the bridge to play it or drives the player
 * directly. With a bridge, the answers come back through the subscriptions of ListenToBridge; the
 * end of the video comes from the player in both cases. Update refreshes the label and the watched
 * share, and DisableMedia undoes the page's part. The mute choice lives in the preferences, so all
 * pages share it.
 */
#include "screens/OnboardingScreenMedia.h"

#include "engine/RawImage.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"
#include "frame/ITermTranslator.h"
#include "engine/Graphic.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/Log.h"
#include "engine/Screen.h"
#include "frame/Logger.h"
#include "frame/MobileDeviceInfo.h"
#include "platform/media/ImageDecoder.h"
#include "platform/storage/AtomicFile.h"
#include "ui/DetectDeviceOrientationChange.h"
#include "ui/RawImageAspectFitter.h"
#include "screens/OnboardingEventsHandler.h"
#include "screens/OnboardingMediaPreloader.h"

#include <cmath>
#include <cstdio>

namespace Mirvel::Screens {

std::string OnboardingScreenMedia::FormatCountdown(float seconds) {
  // The clamp turns a time slightly past the end into "0:00". Otherwise the minutes are cut and
  // the remainder padded: 125.2 s gives 2 and 5, so "2:05".
  const float s = std::max(seconds, 0.0f);
  const int minutes = static_cast<int>(s) / 60;
  const int rest = static_cast<int>(std::lround(std::fmod(s, 60.0f)));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", minutes, rest);
  return text;
}

bool OnboardingScreenMedia::IsMuted() {
  Engine::World* world = Engine::World::Current();
  // Without a current world, or with nothing stored yet, the sound counts as on.
  return world && world->Prefs().GetInt(kMutePrefsKey, 0) == 1;
}

void OnboardingScreenMedia::SetMuted(bool muted) {
  Engine::World* world = Engine::World::Current();
  if (!world) return;
  world->Prefs().SetInt(kMutePrefsKey, muted ? 1 : 0);
  world->Prefs().Save();
}

OnboardingEventsHandler* OnboardingScreenMedia::Bridge() {
  // Looked up on demand, so it also works before a bridge was set and after the one held has gone.
  if (!onboardingEventsHandler.Get())
    if (auto* bridge = GetNode().GetComponentInParent<OnboardingEventsHandler>(true))
      onboardingEventsHandler = bridge->Weak<OnboardingEventsHandler>();
  return onboardingEventsHandler.Get();
}

void OnboardingScreenMedia::ApplyMute() {
  // Only track 0 is switched, and only if the player controls one. The icon is refreshed in either
  // case, since it shows the stored choice and not the player's state.
  if (Engine::VideoPlayer* video = player.Get())
    if (video->ControlledAudioTrackCount() > 0) video->EnableAudioTrack(0, !IsMuted());
  ShowMuteIcon();
}

void OnboardingScreenMedia::ShowMuteIcon() {
  const bool muted = IsMuted();
  if (Engine::Node* toggle = muteButtonGameobject.Get()) {
    const auto& children = toggle->Children();
    // The first child is the muted icon and the toggle's own image the unmuted one, so they are
    // switched in opposite directions.
    if (!children.empty()) children.front()->SetActive(muted);
    if (auto* own = toggle->GetComponent<Engine::Image>()) own->SetEnabled(!muted);
  }
}

void OnboardingScreenMedia::ToggleVideoAudio() {
  // Here the bridge takes over the whole change; the icon follows when it raises
  // OnMuteStatusChanged. Without a bridge or a player, the stored choice stays as it is.
  if (OnboardingEventsHandler* bridge = Bridge()) return bridge->AudioButtonClicked();
  if (!player.Get()) return;
  SetMuted(!IsMuted());
  ApplyMute();
}

void OnboardingScreenMedia::ShowCountdown(float seconds) {
  if (Engine::Text* label = countdownText.Get()) {
    label->SetText(FormatCountdown(seconds));
    if (!label->Enabled()) label->SetEnabled(true);
  }
}

void OnboardingScreenMedia::ReplayVideo() {
  if (OnboardingEventsHandler* bridge = Bridge()) {
    bridge->ReplayButtonClicked();
  } else if (Engine::VideoPlayer* video = player.Get()) {
    video->SetTime(0.0);
    video->Play();
  }
  if (Engine::Node* replay = replayButton.Get()) replay->SetActive(false);
  // Starts the label from the configured length; Update then replaces it with the player's own
  // remaining time. videoCompletedOnce is kept, so a replay does not lower the watched share from
  // 100.
  videoCountdown = videoLength;
  ShowCountdown(videoCountdown);
}

void OnboardingScreenMedia::OnVideoEnded() {
  videoCompletedOnce = true;
  videoCompletionPercentage = 100.0f;
  // A looping video gets no replay control, as it goes on by itself.
  if (loop) {
    videoCountdown = videoLength;
  } else if (Engine::Node* replay = replayButton.Get()) {
    replay->SetActive(true);
  }
  ShowCountdown(videoCountdown);
}

void OnboardingScreenMedia::Start() {
  if (!rawImageFitter.Get())
    if (Engine::RawImage* image = background.Get()) {
      if (auto* fitter = image->GetNode().GetComponent<UI::RawImageAspectFitter>())
        rawImageFitter = fitter->Weak<UI::RawImageAspectFitter>();
      else
        Engine::Log::Error(std::string(kNoFitterError) + image->GetNode().Name());
    }
  // Covers a preview that arrives after the page was enabled; EnableMedia covers one already
  // stored. The event carries the final address, so screenshotURL is translated before the two are
  // compared.
  if (OnboardingMediaPreloader* preloader = imagePreloader.Get()) {
    auto weak = Weak<OnboardingScreenMedia>();
    previewToken_ = preloader->OnMediaReady.Subscribe([weak](const std::string& address, const std::filesystem::path& file) {
      OnboardingScreenMedia* self = weak.Get();
      if (self && !self->screenshotURL.empty() && address == General::ITermTranslator::Translate(self->screenshotURL))
        self->ShowPreview(file);
    });
  }
  // Everything below is for tablets only; set-up meant for all devices belongs above this line.
  if (General::MobileDeviceInfo::GetDeviceType() != General::MobileDeviceInfo::MobileDeviceType::Tablet) return;
  ApplyTabletAspectRule();
  if (auto* detector = UI::DetectDeviceOrientationChange::Instance()) {
    auto weak = Weak<OnboardingScreenMedia>();
    dimensionsToken_ = detector->OnDimensionsChanged.Subscribe([weak] {
      if (OnboardingScreenMedia* self = weak.Get()) self->ApplyTabletAspectRule();
    });
  }
}

void OnboardingScreenMedia::ApplyTabletAspectRule() {
  UI::RawImageAspectFitter* fitter = rawImageFitter.Get();
  if (!fitter) return;
  const Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  const bool wideScreen = screen.Width() > screen.Height();
  const bool tallClip = backgroundVideoClip && backgroundVideoClip->height > backgroundVideoClip->width;
  // Example: a 1080 x 1920 clip on a 1024 x 768 screen fits inside the page; on a 768 x 1024
  // screen, or without a built-in clip, the picture covers it. The two flags are kept opposite, so
  // one rule is in force.
  fitter->stretchToFitInParent = wideScreen && tallClip;
  fitter->stretchToEnvelopeParent = !fitter->stretchToFitInParent;
  fitter->UpdateAspectRatio();
}

void OnboardingScreenMedia::ShowPicture(const std::shared_ptr<Engine::Texture2D>& picture) {
  Engine::RawImage* image = background.Get();
  if (!image || !picture) return;
  // The texture comes first: the fitter is then updated with the new picture in place, and the
  // background is not enabled with the old one on it.
  image->SetTexture(picture);
  if (UI::RawImageAspectFitter* fitter = rawImageFitter.Get()) fitter->UpdateAspectRatio();
  image->SetEnabled(true);
}

void OnboardingScreenMedia::ShowPreview(const std::filesystem::path& file) {
  if (screenType != ScreenType::Video) return;
  // Read and decoded off the main thread.
  auto weak = Weak<OnboardingScreenMedia>();
  // The work step captures just the path, by value, and touches no component. The second step goes
  // through the weak reference, as the page may be gone by the time the picture is decoded.
  GetWorld().PostWork(
      [file] {
        const std::optional<std::string> bytes = Platform::Storage::ReadWholeFile(file);
        if (!bytes) {
          Platform::Media::DecodedImage missing;
          missing.error = "cannot be read";
          return missing;
        }
        return Platform::Media::DecodeImageBytes(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
      },
      [weak, name = file.filename().string()](Platform::Media::DecodedImage decoded) {
        OnboardingScreenMedia* self = weak.Get();
        if (!self) return;
        if (decoded.status != Platform::Media::ImageDecodeStatus::Ok)
          return Engine::Log::Error("Onboarding preview " + name + ": " + decoded.error);
        // A video already on the background keeps it.
        const Engine::VideoPlayer* video = self->player.Get();
        const Engine::RawImage* image = self->background.Get();
        // The decoding may end after the video has started, hence the comparison of textures. An
        // empty texture is ruled out first: with none on either side the two would be equal and
        // the preview would be dropped.
        if (video && image && image->Texture() && image->Texture() == video->Texture()) return;
        self->ShowPicture(decoded.texture);
      },
      Anchor().Flag());
}

void OnboardingScreenMedia::Update() {
  if (!enabled_ || screenType != ScreenType::Video) return;
  const Engine::VideoPlayer* video = player.Get();
  if (!video || !video->IsPlaying()) return;
  const double length = video->Length();
  // A length of zero or less gives no remaining time and would spoil the division below.
  if (length <= 0) return;
  ShowCountdown(static_cast<float>(length - video->Time()));
  // At 5 s of a 20 s video this is 25 and the label reads "0:15". After the first full pass it
  // stays at 100, even while a loop starts over.
  videoCompletionPercentage = videoCompletedOnce ? 100.0f : static_cast<float>(video->Time() / length * 100.0);
}

void OnboardingScreenMedia::FadeIn(const Engine::WeakPtr<Engine::Button>& buttonRef, double delay) {
  Engine::Button* button = buttonRef.Get();
  if (!button) return;
  button->SetInteractable(false);
  std::vector<Engine::WeakPtr<Engine::Graphic>> graphics;
  // Takes the graphics of the whole button, label and icons included, so that they fade together.
  // They are held weakly because the fade may outlast them.
  for (Engine::Graphic* g : button->GetNode().GetComponentsInChildren<Engine::Graphic>(true)) {
    g->SetAlpha(0.0f);
    graphics.push_back(g->Weak<Engine::Graphic>());
  }
  fades_.push_back(GetWorld()
                       .Tweens()
                       .Float(0.0f, 1.0f, kButtonFadeSeconds,
                              [graphics](float a) {
                                for (const auto& g : graphics)
                                  if (Engine::Graphic* graphic = g.Get()) graphic->SetAlpha(a);
                              })
                       .SetEase(Engine::Ease::Linear)
                       .SetDelay(delay)
                       .SetTarget(Anchor().Flag())
                       .OnComplete([buttonRef] {
                         // Also the way back to a usable button when EnableMedia or DisableMedia
                         // ends the fade early by completing it.
                         if (Engine::Button* b = buttonRef.Get()) b->SetInteractable(true);
                       })
                       .Handle());
}

void OnboardingScreenMedia::OnNextControl() {
  // Needs enabled_, so it has to be called before DisableMedia; afterwards nothing is reported.
  // The percentage is cut, not rounded: 99.7 is sent as 99.
  if (!enabled_ || screenType != ScreenType::Video || !completionAnalytics) return;
  completionAnalytics(GetNode().Name(), static_cast<int>(videoCompletionPercentage));
}

void OnboardingScreenMedia::OnDestroy() {
  // The handler behind endToken_ holds a plain this and must not outlive the component.
  endToken_.Remove();
  previewToken_.Remove();
  dimensionsToken_.Remove();
  for (Engine::EventToken& token : bridgeTokens_) token.Remove();
  for (Engine::TweenHandle& fade : fades_) GetWorld().Tweens().Kill(fade);
}

void OnboardingScreenMedia::EnableMedia() {
  enabled_ = true;
  // Enabling twice in a row would otherwise leave two fades working on the same button.
  for (Engine::TweenHandle& fade : fades_) GetWorld().Tweens().Kill(fade, true);
  fades_.clear();
  const double delay = General::Logger::GetBuildFlags().debugBuild ? 0.5 : buttonFadeInDelay;
  if (screenType == ScreenType::Image) {
    if (Engine::Node* toggle = muteButtonGameobject.Get()) toggle->SetActive(false);
    FadeIn(mainButton, 1.0);
    FadeIn(skipButton, 2.0);
  } else {
    if (Engine::Node* toggle = muteButtonGameobject.Get()) toggle->SetActive(true);
    FadeIn(mainButton, delay);
    // With the default delay of 3 s the main button starts to fade in at 3 s and is usable at 3.3
    // s; skip follows at 4 s and 4.3 s.
    FadeIn(skipButton, delay + 1.0);
  }
  Engine::RawImage* image = background.Get();
  if (screenType == ScreenType::Image) {
    ShowPicture(backgroundImage);
    // A picture page ends here and leaves the shared player untouched.
    return OnSourceChosen.Raise("picture");
  }
  Engine::VideoPlayer* video = player.Get();
  if (!video) return;
  if (const OnboardingMediaPreloader* previews = imagePreloader.Get(); previews && !screenshotURL.empty())
    if (const std::filesystem::path preview = previews->GetPathFromUrl(General::ITermTranslator::Translate(screenshotURL));
        !preview.empty())
      ShowPreview(preview);
  // Translated at each enabling, and used both as the key for the stored file and as the address
  // to stream.
  const std::string address = General::ITermTranslator::Translate(videoUrlOrI2Term);
  const OnboardingMediaPreloader* preloader = videoPreloader.Get();
  const std::filesystem::path stored = preloader && !address.empty() ? preloader->GetPathFromUrl(address) : std::filesystem::path();
  OnboardingEventsHandler* bridge = Bridge();
  // The player is shared, so without a bridge the previous page's video has to be stopped here.
  if (!bridge) video->Stop();
  // Removed before subscribing anew, so one end of the video is not handled twice.
  endToken_.Remove();
  endToken_ = video->OnLoopPointReached.Subscribe([this] { OnVideoEnded(); });
  ApplyMute();
  videoCountdown = videoLength;
  std::string source;
  // The order is the preference: a stored file wins over the built-in clip, and streaming comes
  // last.
  if (!stored.empty()) {
    source = "file";
  } else if (backgroundVideoClip) {
    source = "clip";
  } else if (!address.empty()) {
    source = "address";
  } else {
    // With no source at all nothing is played and OnSourceChosen is not raised, though the buttons
    // still fade in.
    return;
  }
  if (bridge) {
    // Subscribed before PlayVideo, so a start or stop reported during that call is not missed.
    ListenToBridge(*bridge);
    if (source == "clip") {
      bridge->PlayVideo(backgroundVideoClip, loop);
      if (image) image->SetEnabled(true);
    } else {
      // The picture shows once the bridge reports the video started.
      bridge->PlayVideo(source == "file" ? stored.string() : address, loop, source == "file");
    }
  } else {
    video->isLooping = loop;
    if (source == "clip") {
      // File and address both use the Url kind; only a clip is handed over as an object.
      video->SetSource(Engine::VideoSourceKind::Clip);
      video->SetClip(backgroundVideoClip);
    } else {
      video->SetSource(Engine::VideoSourceKind::Url);
      video->SetUrl(source == "file" ? stored.string() : address);
    }
    video->Play();
    if (image) image->SetEnabled(true);
  }
  ShowCountdown(videoCountdown);
  OnSourceChosen.Raise(source);
}

void OnboardingScreenMedia::ListenToBridge(OnboardingEventsHandler& bridge) {
  // Dropping the earlier tokens keeps a repeated enabling from doubling the handlers.
  for (Engine::EventToken& token : bridgeTokens_) token.Remove();
  bridgeTokens_.clear();
  auto weak = Weak<OnboardingScreenMedia>();
  bridgeTokens_.push_back(bridge.OnVideoStarted.Subscribe([weak](const std::shared_ptr<Engine::Texture2D>& texture) {
    OnboardingScreenMedia* self = weak.Get();
    if (!self) return;
    if (Engine::RawImage* image = self->background.Get()) {
      // A start reported without a texture keeps the one already on the background.
      if (texture) image->SetTexture(texture);
      if (UI::RawImageAspectFitter* fitter = self->rawImageFitter.Get()) fitter->UpdateAspectRatio();
      image->SetEnabled(true);
    }
    self->ShowCountdown(self->videoCountdown);
  }));
  bridgeTokens_.push_back(bridge.OnVideoStopped.Subscribe([weak] {
    if (OnboardingScreenMedia* self = weak.Get())
      if (Engine::RawImage* image = self->background.Get()) image->SetEnabled(false);
  }));
  bridgeTokens_.push_back(bridge.OnMuteStatusChanged.Subscribe([weak] {
    // Only the icon is refreshed: calling ToggleVideoAudio from here would send the request back
    // to the bridge.
    if (OnboardingScreenMedia* self = weak.Get()) self->ShowMuteIcon();
  }));
}

void OnboardingScreenMedia::DisableMedia() {
  // Cleared first, so Update stops writing the label and the watched share.
  enabled_ = false;
  endToken_.Remove();
  // A page left early leaves its buttons usable for the next.
  for (Engine::TweenHandle& fade : fades_) GetWorld().Tweens().Kill(fade, true);
  fades_.clear();
  // What follows concerns video alone; a picture page keeps its background and does not stop the
  // player.
  if (screenType != ScreenType::Video) return;
  if (Engine::Node* replay = replayButton.Get()) replay->SetActive(false);
  if (OnboardingEventsHandler* bridge = Bridge()) {
    // Called while the subscriptions still stand, so a stop it reports still reaches this page;
    // they are removed right after, before another page's video can reach this background.
    bridge->ResetBackground(0);
    for (Engine::EventToken& token : bridgeTokens_) token.Remove();
    bridgeTokens_.clear();
  } else if (Engine::VideoPlayer* video = player.Get()) {
    video->Stop();
  }
  // Hidden here directly, without relying on the bridge's stop event, which does not exist on a
  // page without a bridge.
  if (Engine::RawImage* image = background.Get()) image->SetEnabled(false);
}

}  // namespace Mirvel::Screens
