// OnboardingScreens: the main scene's first-run onboarding on its own
// canvas: the controller, the permission flow's state graph (read from
// resources/onboarding) with its event bridge, one page view whose Next,
// Back, Skip and Settings buttons reach the bridge, a one-page swipe
// onboarding whose Start button finishes it, and the camera onboarding that
// AR start asks. The transcript shows each page the flow enters
// ("onboarding: page Location.Preparation") and the onboarding's end.
// Thread rules: main thread only.
#pragma once

#include <filesystem>

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::Content {
class AudioManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Screens {
class OnboardingController;
}

namespace Mirvel::App {

// Builds the onboarding under `ui` (a canvas of its own) and the camera
// onboarding under `modalCanvas`; the controller decides on its first frame
// whether to show itself.
Screens::OnboardingController* BuildOnboarding(Engine::World& world, Engine::Node& ui, Engine::Node& modalCanvas,
                                               const std::filesystem::path& resourcesDir);

// What the onboarding needs once the rest of the scene stands: the intro
// audio, and AR start's camera onboarding.
void JoinOnboarding(Engine::World& world, Screens::OnboardingController& onboarding, Content::AudioManager* audio,
                    ARCalibration::ARCalibrationManager* ar);

}  // namespace Mirvel::App
