// EditorScreens: the main scene's content screen (its view with the three
// pages and their lists) joined to AR, the scenes, the map, the bottom
// sheet, the device's location, the tour database and the guided-tour
// channel, and the close-AR hook that saves a guide's or creator's edits.
// The upload question and the database sync go to the transcript through
// the popup and the tour commands.
// Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Data {
class DatabaseManager;
class ILoginState;
}  // namespace Mirvel::Data
namespace Mirvel::Editor {
class DeridiriManager;
class IMediaPicker;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Location {
class ContentManager;
class CurrentLocationManager;
class MapController;
}  // namespace Mirvel::Location
namespace Mirvel::Multiuser {
class MultipeerManager;
}
namespace Mirvel::UI {
class PoiBehaviour;
class PopupWindow;
}  // namespace Mirvel::UI

namespace Mirvel::App {

struct EditorParts {
  std::function<Data::DatabaseManager*()> databaseManager;
  ARCalibration::ARCalibrationManager* ar = nullptr;
  ARScene::ARSceneManager* scenes = nullptr;
  Location::ContentManager* content = nullptr;
  Location::CurrentLocationManager* location = nullptr;
  Location::MapController* map = nullptr;
  UI::PoiBehaviour* panel = nullptr;
  UI::PopupWindow* popup = nullptr;
  Multiuser::MultipeerManager* channel = nullptr;
  Engine::WeakPtr<Data::ILoginState> loginState;
  // The device's pickers for an upload (DeviceMediaPicker).
  Engine::WeakPtr<Editor::IMediaPicker> mediaPicker;
};

// Builds the content screen under `canvas`, closed.
Editor::DeridiriManager* BuildContentScreen(Engine::World& world, Engine::Node& canvas, Engine::Node& managers,
                                            const EditorParts& parts);

}  // namespace Mirvel::App
