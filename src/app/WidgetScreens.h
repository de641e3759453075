// The app's reusable UI widgets placed in the main scene: the translucent
// blur's two sources (map camera, AR camera) and the panels that show it
// (the station preview's backdrop, the floating log window), the blurred
// backdrop of the fullscreen video, and the floating log window itself.
//
// Built once with the main scene; lives as long as it.
#pragma once

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::Location {
class MapController;
class PreviewPanelController;
}  // namespace Mirvel::Location

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::General {
class Global;
}

namespace Mirvel::App {

struct WidgetParts {
  Engine::Node* canvas = nullptr;
  Location::MapController* map = nullptr;
  Location::PreviewPanelController* preview = nullptr;
  ARCalibration::ARCalibrationManager* ar = nullptr;
  General::Global* global = nullptr;
};

void BuildWidgets(Engine::World& world, const WidgetParts& parts);

}  // namespace Mirvel::App
