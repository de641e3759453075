// OnboardingScreenMedia: the background of one onboarding page: a video
// (the preloaded file of its address, else the clip built into the app,
// else the address streamed) or a still picture. One video player, the
// onboarding's, serves every page; a page's media starts its source each
// time the page is enabled and stops the player when a video page is
// disabled. OnSourceChosen names what plays ("file", "clip" or "address").
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class RawImage;
class Texture2D;
class VideoPlayer;
struct VideoClip;
}  // namespace Mirvel::Engine

namespace Mirvel::Screens {

class OnboardingMediaPreloader;

class OnboardingScreenMedia : public Engine::Component {
 public:
  enum class ScreenType : int { Video = 0, Image = 1 };

  ScreenType screenType = ScreenType::Video;
  Engine::WeakPtr<Engine::RawImage> background;
  std::shared_ptr<const Engine::VideoClip> backgroundVideoClip;
  std::string videoUrlOrI2Term;
  bool loop = true;
  std::shared_ptr<Engine::Texture2D> backgroundImage;
  Engine::WeakPtr<Engine::VideoPlayer> player;
  Engine::WeakPtr<OnboardingMediaPreloader> videoPreloader;

  Engine::Event<const std::string&> OnSourceChosen;

  void EnableMedia();
  void DisableMedia();
};

}  // namespace Mirvel::Screens
