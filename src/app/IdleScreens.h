// IdleScreens: the main scene's idle screen of a guest on a guided tour
// (with its black fade layer and login button), and what closing AR and the
// fullscreen viewer ask of the guided tour, the idle screen and the content
// editor (a guide's or creator's edits are saved when AR closes). The
// transcript shows the idle screen coming and going ("idle screen: shown").
// Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {
class MarkerTutorialController;
}
namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Content {
class FullscreenMediaController;
class IFullscreenHost;
}  // namespace Mirvel::Content
namespace Mirvel::Data {
class ILoginState;
}
namespace Mirvel::Editor {
class DeridiriManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class ICloudBackendHandler;
class IPointOfInterestPanel;
}  // namespace Mirvel::General
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::Multiuser {
class GuideModeController;
class TourCommandInterpreter;
}  // namespace Mirvel::Multiuser

namespace Mirvel::App {

struct IdleParts {
  Location::ContentManager* content = nullptr;
  ARScene::ARSceneManager* scenes = nullptr;
  Multiuser::GuideModeController* guide = nullptr;
  Multiuser::TourCommandInterpreter* interpreter = nullptr;
  Content::FullscreenMediaController* viewer = nullptr;
  Editor::DeridiriManager* contentScreen = nullptr;
  Engine::WeakPtr<General::IPointOfInterestPanel> panel;
  Engine::WeakPtr<General::ICloudBackendHandler> cloud;
  Engine::WeakPtr<Data::ILoginState> loginState;
};

// Builds the idle screen under `canvas` and joins it to the parts.
void BuildIdleScreen(Engine::World& world, Engine::Node& canvas, Engine::Node& managers, const IdleParts& parts);

}  // namespace Mirvel::App
