// The capture view in the main scene: built over the master canvas, wired
// to the permission manager and the scene's canvases, its reports written
// to the transcript ("capture: photo saved", "capture: video saved, 90
// frames", "capture: gallery: saved Glimo_....mp4", ...). The mirvel act
// {"capture": "photo"} or {"capture": "video", "seconds": 3} opens the
// view in AR and takes the capture; {"capture": "share"} and
// {"capture": "back"} press its buttons; {"capture": "gallery"} taps its
// thumbnail strip, where the simulated visitor picks from the device gallery
// ("capture: gallery: picked Glimo_....jpg").
#pragma once

#include <functional>
#include <string>

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::General {
class Global;
class PermissionsManager;
}  // namespace Mirvel::General

namespace Mirvel::Screens {
class GlimoButtonBehaviour;
class GlimoViewController;
class OnboardingController;
}  // namespace Mirvel::Screens

namespace Mirvel::App {

// The uploads use the CMS client settings and the analytics of `global`;
// the watermark artwork is kWatermarkFile in its resources folder.
inline constexpr const char* kWatermarkFile = "capture/watermark.png";
Screens::GlimoViewController* BuildCaptureView(Engine::World& world, Engine::Node& canvas,
                                               General::PermissionsManager* permissions, General::Global* global);

// The AR screen's capture button ("GlimoButton") on `canvas`, opening the
// capture view built before; without the gallery permission in a
// permission-based onboarding it shows `onboarding` for what is missing.
inline constexpr const char* kCaptureButtonName = "GlimoButton";
// The capture view's own capture button, over its mode menu.
inline constexpr const char* kViewCaptureButtonName = "GlimoCaptureButton";
inline constexpr float kModeItemSpacing = 160.0f;
Screens::GlimoButtonBehaviour* BuildCaptureButton(Engine::World& world, Engine::Node& canvas,
                                                  Screens::OnboardingController* onboarding, General::Global* global);

// The capture view's thumbnail strip, opening the gallery picker.
inline constexpr const char* kFirstThumbnailName = "FirstThumbnail";

}  // namespace Mirvel::App
