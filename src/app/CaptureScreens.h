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

// Opens the capture view with the AR screen's capture button (AR must be
// on; a view showing its preview is refused) and takes a photo with the
// view's capture button, or records a video of `seconds`; false with `why`
// when it cannot. Without `frame` the recording is left running. With `frame`, a
// video is recorded through: frames run until the recording ends, then the
// host waits (on the real clock, no frame) until its file is written, so
// the report comes with the next frame however fast the machine is. With
// `lowMemoryAfter` above 0 the device warns of low memory that long into
// the recording.
bool CaptureInView(Engine::World& world, bool video, double seconds, std::string& why,
                   const std::function<void()>& frame = {}, double lowMemoryAfter = 0);

// The open capture view's Share (true) or Back (false) button; false with
// `why` when the view is not open.
bool PressInCaptureView(Engine::World& world, bool share, std::string& why);

// The open capture view's thumbnail strip (kFirstThumbnailName), with the
// simulated gallery's choice queued: `item` inside the gallery, or its
// newest item when empty. False with `why` when the strip shows nothing.
inline constexpr const char* kFirstThumbnailName = "FirstThumbnail";
bool PickInCaptureView(Engine::World& world, const std::string& item, std::string& why);

}  // namespace Mirvel::App
