#include "screens/OnboardingScreenMedia.h"

#include "engine/RawImage.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"
#include "frame/ITermTranslator.h"
#include "screens/OnboardingMediaPreloader.h"

namespace Mirvel::Screens {

void OnboardingScreenMedia::EnableMedia() {
  Engine::RawImage* image = background.Get();
  if (screenType == ScreenType::Image) {
    if (image && backgroundImage) {
      image->SetTexture(backgroundImage);
      image->SetEnabled(true);
    }
    return OnSourceChosen.Raise("picture");
  }
  Engine::VideoPlayer* video = player.Get();
  if (!video) return;
  const std::string address = General::ITermTranslator::Translate(videoUrlOrI2Term);
  const OnboardingMediaPreloader* preloader = videoPreloader.Get();
  const std::filesystem::path stored = preloader && !address.empty() ? preloader->GetPathFromUrl(address) : std::filesystem::path();
  video->Stop();
  video->isLooping = loop;
  std::string source;
  if (!stored.empty()) {
    video->SetSource(Engine::VideoSourceKind::Url);
    video->SetUrl(stored.string());
    source = "file";
  } else if (backgroundVideoClip) {
    video->SetSource(Engine::VideoSourceKind::Clip);
    video->SetClip(backgroundVideoClip);
    source = "clip";
  } else if (!address.empty()) {
    video->SetSource(Engine::VideoSourceKind::Url);
    video->SetUrl(address);
    source = "address";
  } else {
    return;
  }
  video->Play();
  if (image) image->SetEnabled(true);
  OnSourceChosen.Raise(source);
}

void OnboardingScreenMedia::DisableMedia() {
  if (screenType != ScreenType::Video) return;
  if (Engine::VideoPlayer* video = player.Get()) video->Stop();
  if (Engine::RawImage* image = background.Get()) image->SetEnabled(false);
}

}  // namespace Mirvel::Screens
