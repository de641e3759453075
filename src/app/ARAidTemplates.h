// Content templates of the AR aids built into the app:
// - "builtin/WallpaperRoom": the wallpaper room (three wallpapers, the
//   switch-on and switch-off buttons "WallpaperOn" / "WallpaperOff", the
//   selector's "NextWallpaper", a paper roll). Transcript: "wallpaper: on",
//   "wallpaper: off", "wallpaper: <index> selected".
// - "builtin/PostProcessingPanel": the post-processing panel over its own
//   volume, its values kept in the object's record for the tour's owner.
#pragma once

#include "engine/WeakPtr.h"

namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::Data {
class ILoginState;
}
namespace Mirvel::Engine {
class AudioSource;
}

namespace Mirvel::App {

inline constexpr const char* kBuiltInWallpaperRoom = "builtin/WallpaperRoom";
inline constexpr const char* kBuiltInPostProcessingPanel = "builtin/PostProcessingPanel";

struct ARAidTemplateParts {
  ARCalibration::ARCalibrationManager* ar = nullptr;
  Engine::WeakPtr<Data::ILoginState> loginState;
  Engine::WeakPtr<Engine::AudioSource> oneshotAudioSource;
};

void AddARAidTemplates(ARScene::ARSceneManager& scenes, const ARAidTemplateParts& parts);

}  // namespace Mirvel::App
