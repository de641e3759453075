// PoiRowTemplates: the rows the app's point-of-interest panel instantiates:
// node trees with their row components (scene selector, progress dots, audio
// player, description and date-and-location texts), and what the scene rows
// ask of tour progress (PoiSceneRowsEnvironment): the current station's
// scenes, switching scenes and finishing the station, and the scene-audio
// player for the audio row. Scene switches go through the guide mode
// controller, so a guide's step reaches its guests at the same moment.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "ui/IPoiSceneRowsEnvironment.h"

namespace Mirvel::Content {
class AudioManager;
}
namespace Mirvel::General {
class IOnboardingController;
}
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::Multiuser {
class GuideModeController;
}
namespace Mirvel::UI {
class PoiBehaviour;
}

namespace Mirvel::App {

// Replaces the panel's plain row templates by the real rows.
void SetPoiRowTemplates(UI::PoiBehaviour& panel);

class PoiSceneRowsEnvironment : public Engine::Component, public UI::IPoiSceneRowsEnvironment {
 public:
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<General::IOnboardingController> onboarding;
  Engine::WeakPtr<Content::AudioManager> audio;
  // None: scene steps change nothing.
  Engine::WeakPtr<Multiuser::GuideModeController> guide;

  bool HasContentManager() const override { return contentManager.Get() != nullptr; }
  std::optional<std::vector<SceneInfo>> CurrentStationScenes() const override;
  std::optional<SceneInfo> CurrentScene() const override;
  Engine::Event<>* CurrentSceneChanged() override;
  void FinishCurrentStation() override;
  bool IsOnboardingVisible() const override;
  void SyncedNextScene() override;
  void SyncedPrevScene() override;
  bool IsGuideSyncedWithOthers() const override;
  void CancelNextSceneNudge() override;  // HintScreens.cpp
  bool HasAudioPlayer() const override { return audio.Get() != nullptr; }
  void LoadAudioFromAddress(const std::string& address, std::function<void(bool)> done) override;
  void TogglePlay() override;
  void SkipAudio(double seconds) override;
  std::optional<AudioPosition> MainSourcePosition() const override;
  bool IsAudioStarted() const override;
  void UnloadSceneAudio() override;
  Engine::Event<bool>* PlayStateChanged() override;
  Engine::Event<double>* AudioTimeChanged() override;
};

}  // namespace Mirvel::App
