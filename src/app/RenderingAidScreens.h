// The AR view's rendering aids: the main light following the sun (with its
// sun controller), the ground-shadow plane and the device-rest detection,
// wired to the calibration manager, the settings screen's occlusion
// preferences, home mode's floor lift and the analytics sink.
//
// Built once with the main scene; lives as long as it.
#pragma once

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::App {

void BuildRenderingAids(Engine::World& world, Engine::Node& managers, ARCalibration::ARCalibrationManager& ar);

}  // namespace Mirvel::App
