// LoopingVideoBehaviour: the scene-object component of a looping video in an
// AR scene: a surface that plays its video over and over, without controls
// or fullscreen, and only while its visibility target is in the AR camera's
// view (a video with sound keeps playing out of view). Alpha-packed videos
// show half the frame's width. The surface switches itself on once frames
// arrive and off while the player has none.
//
// The template sets front, the two materials, videoPlayer and optionally
// audioSource, visibilityCheckRenderer and _videoPlayer before it wakes; a
// template without any video player destroys the object.
// Owner: the video's node. Thread rules: main thread only.
#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "ar/scene/IVisibilityCheckSource.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class AssetDownloadResult;
}
namespace Mirvel::Engine {
class AudioSource;
class CloneMap;
class Material;
class MeshRenderer;
class Node;
class Renderer;
class Texture2D;
class VideoPlayer;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class LoopingVideoBehaviour : public ARScene::AbstractSceneObjectBehaviour, public ARScene::IVisibilityCheckSource {
 public:
  static constexpr const char* BackTintProp = "_BackColor";
  static constexpr const char* kVisibilityTargetName = "Visibility Check Target";
  static constexpr double kWaitStepSeconds = 0.1;

  LoopingVideoBehaviour() = default;
  // A clone keeps the template's settings; run-time state starts fresh.
  LoopingVideoBehaviour(const LoopingVideoBehaviour& other);

  // ---- set by the template ----
  std::shared_ptr<Engine::Material> _videoMaterial;
  std::shared_ptr<Engine::Material> _transparentVideoMaterial;
  Engine::WeakPtr<Engine::Node> front;
  Engine::WeakPtr<Engine::VideoPlayer> videoPlayer;
  Engine::WeakPtr<Engine::AudioSource> audioSource;  // optional
  Engine::WeakPtr<Engine::Renderer> visibilityCheckRenderer;  // taken on creation when empty
  Engine::WeakPtr<Engine::VideoPlayer> _videoPlayer;  // taken on creation when empty

  // ---- run time ----
  bool isAlphaPackedVideo = false;

  Engine::Renderer* VisibilityCheckRenderer() const override { return visibilityCheckRenderer.Get(); }

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override;
  void OnSceneActivated() override;
  void OnSceneDeactivated() override;

  // The player has a clip with an audio track (a video by address counts as silent).
  bool HasAudio() const;
  // Requests the wait for the player's texture, then sizes the surface.
  void SetAspectRatio(const std::shared_ptr<Engine::Texture2D>& unused = nullptr);
  bool IsSettingAspectRatio() const { return _isSettingAspectRatio; }
  bool IsVisibilityLoopRunning() const;
  glm::vec3 LocalScaleAtStart() const { return _localScaleAtStart; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  void OnLoaded(const std::shared_ptr<Data::AssetDownloadResult>& result, const OnComplete& onComplete);
  void RestartVisibilityLoop();
  void StopVisibilityLoop();
  Engine::Routine PlayWhenVisible();
  Engine::Routine WaitForPrepared();
  Engine::Routine SetAspectRatioWhenTextureIsAvailable();
  void SetAspectRatioImmediately();
  void EndAspectRatioWait();

  Engine::ScheduleHandle _waitForPreparedRoutine;
  Engine::ScheduleHandle visibilityLoop_;
  Engine::ScheduleHandle aspectRatioWait_;
  Engine::WeakPtr<Engine::Renderer> _meshRenderer;
  glm::vec3 _localScaleAtStart{1.0f};
  bool _isSettingAspectRatio = false;
  bool _isMeshRendererNull = true;
  Engine::EventToken firstFrameToken_;
  Engine::EventToken droppedToken_;
};

}  // namespace Mirvel::Content
