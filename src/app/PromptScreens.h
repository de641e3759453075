// PromptScreens: connects the prompt windows (the general popup, the
// notification banner, the help window) and the toasts to the rest of the
// main scene: the screens they lie just below (the onboarding, the
// fullscreen viewer) or stay quiet for, the prompt and first-toast sound of
// the project (its ToastAudio, when it has one), the toast icons asked for by
// name, and the help window with the camera onboarding's calibration help,
// which a visitor who refuses the camera sees. The help window's pages go to
// the transcript.
// Thread rules: main thread only (scene building; the sound's clip arrives
// from the content sources on the main thread).
#pragma once

#include <memory>
#include <string>

#include "engine/AudioClip.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "ui/Prompt.h"

namespace Mirvel::Engine {
class AudioSource;
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::Content {
class FullscreenMediaController;
}
namespace Mirvel::Editor {
class DeridiriManager;
}
namespace Mirvel::Screens {
class OnboardingController;
}
namespace Mirvel::UI {
class HelpScreenViewController;
class IconRepository;
class InfoOverlay;
class Notification;
class PopupWindow;
}  // namespace Mirvel::UI

namespace Mirvel::App {

// The UI's one sound: the project's ToastAudio clip, loaded through the
// content sources when the component starts, played once per request on the
// one-shot source unless a screen mutes it (Prompt::SoundAllowed). Before the
// clip has arrived, or when it cannot be loaded, nothing plays.
class UiSound : public Engine::Component {
 public:
  std::string clipAddress;
  Engine::WeakPtr<Engine::AudioSource> oneshotAudioSource;
  UI::PromptScreens screens;

  void PlayIfAllowed();
  bool HasClip() const { return clip_ != nullptr; }

 protected:
  void Start() override;

 private:
  std::shared_ptr<const Engine::AudioClip> clip_;
};

struct PromptParts {
  Engine::Node* popUpCanvas = nullptr;
  UI::PopupWindow* popup = nullptr;
  UI::Notification* notification = nullptr;
  UI::InfoOverlay* overlay = nullptr;
  Screens::OnboardingController* onboarding = nullptr;
  Content::FullscreenMediaController* viewer = nullptr;
  Editor::DeridiriManager* contentScreen = nullptr;
  ARCalibration::ARCalibrationManager* ar = nullptr;
};

// The screens a prompt asks about, from the scene's onboarding, fullscreen
// viewer and content screen (there is no login or settings view to ask).
UI::PromptScreens PromptScreensOf(const PromptParts& parts);

struct PromptConnections {
  UI::HelpScreenViewController* help = nullptr;
  // The UI's one-shot sound source (the composition root's).
  Engine::AudioSource* oneshotAudioSource = nullptr;
};

// Connects the prompts and the toasts and builds, on the popup canvas, the
// help window and the one-shot sound source with the UI sound.
PromptConnections ConnectPrompts(Engine::World& world, const PromptParts& parts);

}  // namespace Mirvel::App
