// SceneCollaborators: what ARSceneManager calls of parts that are built
// elsewhere or later (the in-app editor, the fullscreen viewer that plays a
// station's intro video, the guided-tour channel, the direction indicator,
// the guiding line's fade, the render quality and the user's occlusion
// setting), each as the least it calls. The scene builder sets weak handles
// to them on the manager; an unset or gone handle gets the neutral behaviour
// written next to each, so scenes build before those parts exist.
// Thread rules: main thread only; every completion runs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Event.h"

namespace Mirvel::Data {
class VideoClipAsset;
}
namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::ARScene {

// Object manipulation and the edit toolbar. Without them edit mode is off,
// objects cannot be manipulated and nothing is picked up.
class ISceneEditor {
 public:
  virtual ~ISceneEditor() = default;
  virtual bool IsObjectManipulationEnabled() const = 0;
  // The app-wide test for edit mode.
  virtual bool IsEditToolbarShown() const = 0;
  // The colliders through which the editor picks a placed node.
  virtual void AddEditingColliders(Engine::Node& node) = 0;
  virtual void SetPickupButtonFace(int face) = 0;
  // Raised with the node the editor is about to destroy.
  virtual Engine::Event<Engine::Node&>& OnBeforeRemoveObject() = 0;
  virtual Engine::Event<>& OnShowToolbar() = 0;
  virtual Engine::Event<>& OnHideToolbar() = 0;
  // Raised when the selected object is let go.
  virtual Engine::Event<>& ObjectDeselected() = 0;
};

// The fullscreen viewer as a station's intro video uses it. Without one no
// intro video plays and the build completes at once.
class IIntroVideoViewer {
 public:
  virtual ~IIntroVideoViewer() = default;
  virtual void SetTitle(const std::string& text) = 0;
  // `shown` runs once, when the viewer is up (possibly inside the call).
  virtual void Show(std::function<void()> shown) = 0;
  // Raises OnViewWillBecomeInvisible when it was shown; nothing otherwise.
  virtual void Hide() = 0;
  virtual void PlayVideoClip(std::shared_ptr<Data::VideoClipAsset> clip) = 0;
  virtual void PlayVideoPath(const std::string& path) = 0;
  virtual Engine::Event<>& OnViewWillBecomeInvisible() = 0;
  virtual Engine::Event<>& OnPlaybackEnded() = 0;
};

// The guided-tour channel. Without it a guest asks nobody.
class ISceneGuideSync {
 public:
  virtual ~ISceneGuideSync() = default;
  // Sends askForGuideMediaState (2) with an empty parameter to every peer,
  // 0.75 s ahead, reliably, not run on this device.
  virtual void AskForGuideMediaState() = 0;
};

// The screen-edge direction indicator. Without one nothing is shown.
class IDirectionIndicatorControl {
 public:
  virtual ~IDirectionIndicatorControl() = default;
  virtual void HideDirectionIndicator() = 0;
};

// The guiding line's fade (its target is set through Location::IGuidingLine).
class IGuidingLineFade {
 public:
  virtual ~IGuidingLineFade() = default;
  // Fades the line out and clears its target.
  virtual void FadeOutGuidingLine() = 0;
};

// The render pipeline settings with and without shadows. Without them the
// quality is left as it is.
class ISceneRenderQuality {
 public:
  virtual ~ISceneRenderQuality() = default;
  virtual void UseQuality(bool withShadows) = 0;
};

// The user's occlusion settings (settings screen). Without them human
// segmentation counts as wanted, as it is by default.
class IOcclusionSettings {
 public:
  virtual ~IOcclusionSettings() = default;
  virtual bool HumanSegmentationEnabled() = 0;
};

}  // namespace Mirvel::ARScene
