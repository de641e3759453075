// PoiRowTemplates: the rows the app's point-of-interest panel instantiates:
// node trees with their row components (scene selector, progress dots, audio
// player, description and date-and-location texts), and what the scene rows
// ask of tour progress (PoiSceneRowsEnvironment): the current station's
// scenes, switching scenes and finishing the station. There is no audio
// player and no guided-tour channel in the app yet, so the audio row waits
// without a player and scene switches run on this device only.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "ui/IPoiSceneRowsEnvironment.h"

namespace Mirvel::General {
class IOnboardingController;
}
namespace Mirvel::Location {
class ContentManager;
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

  bool HasContentManager() const override { return contentManager.Get() != nullptr; }
  std::optional<std::vector<SceneInfo>> CurrentStationScenes() const override;
  std::optional<SceneInfo> CurrentScene() const override;
  Engine::Event<>* CurrentSceneChanged() override;
  void FinishCurrentStation() override;
  bool IsOnboardingVisible() const override;
  void SyncedNextScene() override;
  void SyncedPrevScene() override;
  bool IsGuideSyncedWithOthers() const override { return false; }
  void CancelNextSceneNudge() override {}
  bool HasAudioPlayer() const override { return false; }
  void LoadAudioFromAddress(const std::string&, std::function<void(bool)> done) override {
    if (done) done(false);
  }
  void TogglePlay() override {}
  void SkipAudio(double) override {}
  std::optional<AudioPosition> MainSourcePosition() const override { return std::nullopt; }
  bool IsAudioStarted() const override { return false; }
  void UnloadSceneAudio() override {}
  Engine::Event<bool>* PlayStateChanged() override { return nullptr; }
  Engine::Event<double>* AudioTimeChanged() override { return nullptr; }
};

}  // namespace Mirvel::App
