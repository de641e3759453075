// MediaScreens: the main scene's fullscreen media viewer (the view with its
// picture, title, time text, controls and own video player), offered to
// the scene manager for stations' intro videos, to the vistas, to the
// guided-tour interpreter (showFullScreenMedia: a station's no-AR image or
// video) and to AR calibration (media open, audio stopped); the image
// service (Data::ImageManager with the links the later subsystems call)
// that loads pictures for the interpreter and the preview panel's tiles
// and whose caches AR empties; the synchronized video
// players' channel and failure popup; and the video transcript ("video:
// playing ... at 0.0 s", "video: paused at 2.0 s", "video: jumped to 4.0 s",
// "video: ended").
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "data/ILoginState.h"
#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Content {
class AudioManager;
class FullscreenMediaController;
}  // namespace Mirvel::Content
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::UI {
class PopupWindow;
}
namespace Mirvel::Location {
class ContentManager;
class PreviewPanelController;
}  // namespace Mirvel::Location
namespace Mirvel::Multiuser {
class MultipeerManager;
class TourCommandInterpreter;
}  // namespace Mirvel::Multiuser

namespace Mirvel::App {

struct MediaParts {
  Location::ContentManager* content = nullptr;
  ARCalibration::ARCalibrationManager* ar = nullptr;
  ARScene::ARSceneManager* scenes = nullptr;
  Multiuser::MultipeerManager* channel = nullptr;
  Multiuser::TourCommandInterpreter* interpreter = nullptr;
  Content::AudioManager* audio = nullptr;
  Location::PreviewPanelController* preview = nullptr;
  UI::PopupWindow* popup = nullptr;
  // Who is signed in, and the project's CMS folder (thumbnail uploads).
  Engine::WeakPtr<Data::ILoginState> loginState;
  std::string projectName;
  // A guest's idle screen when its fullscreen media closes; none shows nothing.
  std::function<void()> showIdleScreen;
};

// Builds the viewer under `canvas` (hidden until media is shown) and joins it.
Content::FullscreenMediaController* BuildFullscreenMedia(Engine::World& world, Engine::Node& canvas,
                                                         Engine::Node& managers, const MediaParts& parts);

}  // namespace Mirvel::App
