/*
 * Loads a video into a player, sizes a surface to the picture and plays it while a target is in
 * the camera's view. DownloadContent leads to OnLoaded, which picks material, source and sound
 * route; OnAddedToScene prepares the player; scene activation and the drop event start the
 * per-frame visibility loop. Both the first frame and the prepared player request the aspect
 * ratio, and _isSettingAspectRatio lets only one such wait run. The routines hold a weak pointer
 * and fetch the component again after each wait, since it may be gone by then. Awake comes first,
 * as it fills in empty references.
 */
#include "content/LoopingVideoBehaviour.h"

#include <utility>

#include "ar/scene/SceneAccess.h"
#include "ar/scene/VideoSources.h"
#include "data/AssetDownloadResult.h"
#include "data/SceneObjectRecord.h"
#include "data/UploadDownloadManager.h"
#include "engine/AudioSource.h"
#include "engine/Camera.h"
#include "engine/CloneMap.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "frame/SceneNodeExtensions.h"

namespace Mirvel::Content {

// Routine handles, event tokens and _isMeshRendererNull are not copied. The last stays true until
// Awake, so Update does nothing before then.
LoopingVideoBehaviour::LoopingVideoBehaviour(const LoopingVideoBehaviour& other)
    : AbstractSceneObjectBehaviour(other),
      _videoMaterial(other._videoMaterial),
      _transparentVideoMaterial(other._transparentVideoMaterial),
      front(other.front),
      videoPlayer(other.videoPlayer),
      audioSource(other.audioSource),
      visibilityCheckRenderer(other.visibilityCheckRenderer),
      _videoPlayer(other._videoPlayer) {}

// The five references into the node tree are remapped; the two materials are shared with the
// template and need no mapping.
void LoopingVideoBehaviour::OnCloned(const Engine::CloneMap& map) {
  front = map.Map(front);
  videoPlayer = map.Map(videoPlayer);
  audioSource = map.Map(audioSource);
  visibilityCheckRenderer = map.Map(visibilityCheckRenderer);
  _videoPlayer = map.Map(_videoPlayer);
}

void LoopingVideoBehaviour::Awake() {
  Engine::Node& node = GetNode();
  if (!_videoPlayer) {
    if (auto* p = node.GetComponentInChildren<Engine::VideoPlayer>(true)) _videoPlayer = p->Weak<Engine::VideoPlayer>();
  }
  if (!_videoPlayer) {
    General::Logger::LogToConsole(node.Name() + " has no video player");
    // Awake returns here with the other references unresolved, so nothing below may be relied on
    // for such an object.
    GetWorld().Destroy(&node);
    return;
  }
  // From here both player references are set. They name the same player unless the template gave
  // two different ones.
  if (!videoPlayer) videoPlayer = _videoPlayer;
  if (!visibilityCheckRenderer) {
    // The child with the agreed name wins; failing that, or if it has no renderer, a renderer
    // found under the node serves.
    Engine::Node* target = Helpers::SceneNodeExtensions::FindChildByName(&node, kVisibilityTargetName, {}, -1, true);
    Engine::Renderer* renderer = target ? target->GetComponent<Engine::Renderer>() : nullptr;
    if (!renderer) renderer = node.GetComponentInChildren<Engine::Renderer>(true);
    if (renderer) visibilityCheckRenderer = renderer->Weak<Engine::Renderer>();
  }
  Engine::Node* surface = front.Get();
  Engine::MeshRenderer* mesh = surface ? surface->GetComponent<Engine::MeshRenderer>() : nullptr;
  if (mesh) _meshRenderer = mesh->Weak<Engine::Renderer>();
  // Also true when front is empty. It is decided once, so a mesh renderer added to the surface
  // later is not picked up.
  _isMeshRendererNull = mesh == nullptr;
}

void LoopingVideoBehaviour::OnDisable() {
  // Update shows the surface again after re-enabling, once its frame and texture conditions hold.
  if (Engine::Renderer* r = _meshRenderer.Get()) r->SetEnabled(false);
  // The component's routines end here; a wait they leave pending would block every later one.
  EndAspectRatioWait();
}

void LoopingVideoBehaviour::OnDestroy() {
  StopRoutine(_waitForPreparedRoutine);
  StopVisibilityLoop();
  EndAspectRatioWait();
  firstFrameToken_.Remove();
  droppedToken_.Remove();
  AbstractSceneObjectBehaviour::OnDestroy();
}

// ---- loading ----

void LoopingVideoBehaviour::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  const std::shared_ptr<Data::SceneObjectRecord> record = ObjectRecord;
  if (!record || record->videoPath.empty()) {
    // Without a video path the progress still reaches 1 before the failure is reported, so a
    // caller's progress display can finish.
    if (onProgress) onProgress(1.0f);
    if (onComplete) onComplete(Results::Failure);
    return;
  }
  auto self = Weak<LoopingVideoBehaviour>();
  Data::UploadDownloadManager::LoadAsset(
      Data::AssetKind::VideoClip, record->videoPath,
      [self, onComplete](std::shared_ptr<Data::AssetDownloadResult> result) {
        LoopingVideoBehaviour* me = self.Get();
        // A result counts when it has a clip or a non-empty path. If the component is gone by now,
        // the caller still gets its completion, as a failure.
        const bool usable = result && (result->videoClip || (result->videoPath && !result->videoPath->empty()));
        if (!me || !usable) {
          if (onComplete) onComplete(Results::Failure);
          return;
        }
        me->OnLoaded(result, onComplete);
      },
      [onComplete](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) {
        if (onComplete) onComplete(Results::Failure);
      },
      onProgress);
}

void LoopingVideoBehaviour::OnLoaded(const std::shared_ptr<Data::AssetDownloadResult>& result,
                                     const OnComplete& onComplete) {
  // Removing the old token first keeps a second load from leaving two drop handlers.
  droppedToken_.Remove();
  droppedToken_ = OnDropped.Subscribe([self = Weak<LoopingVideoBehaviour>()] {
    if (LoopingVideoBehaviour* me = self.Get()) me->RestartVisibilityLoop();
  });
  isAlphaPackedVideo = result->isTransparentVideo;
  if (Engine::Node* surface = front.Get())
    if (auto* renderer = surface->GetComponent<Engine::Renderer>()) {
      const std::shared_ptr<Engine::Material>& material = isAlphaPackedVideo ? _transparentVideoMaterial : _videoMaterial;
      if (material) renderer->SetSharedMaterial(material);
      // The tint follows the material swap so that it lands on the material now in use.
      if (Engine::Material* own = renderer->OwnMaterial()) own->SetColor(BackTintProp, glm::vec4(1.0f));
    }
  if (Engine::VideoPlayer* player = videoPlayer.Get()) {
    // A clip takes precedence when the result carries both a clip and a path.
    if (result->videoClip) {
      player->SetSource(Engine::VideoSourceKind::Clip);
      player->SetClip(ARScene::VideoSources::ClipOf(*result->videoClip));
    } else {
      player->SetSource(Engine::VideoSourceKind::Url);
      player->SetUrl(ARScene::VideoSources::LocalPathOf(*result->videoPath));
    }
    Engine::AudioSource* target = audioSource.Get();
    // The track count is asked only for a clip. A video by path is routed to the audio source
    // whenever there is one, although HasAudio counts it as silent.
    if ((result->videoClip && player->AudioTrackCount() == 0) || !target) {
      player->audioOutputMode = Engine::VideoAudioOutputMode::None;
    } else {
      player->audioOutputMode = Engine::VideoAudioOutputMode::AudioSource;
      player->SetControlledAudioTrackCount(1);
      player->EnableAudioTrack(0, true);
      player->SetTargetAudioSource(0, target);
    }
    firstFrameToken_.Remove();
    player->sendFrameReadyEvents = true;
    // Runs for one frame only: the handler drops its own token and switches the frame events off,
    // then asks for the aspect ratio.
    firstFrameToken_ = player->OnFrameReady.Subscribe([self = Weak<LoopingVideoBehaviour>()](std::int64_t) {
      LoopingVideoBehaviour* me = self.Get();
      if (!me) return;
      me->firstFrameToken_.Remove();
      if (Engine::VideoPlayer* p = me->videoPlayer.Get()) p->sendFrameReadyEvents = false;
      me->SetAspectRatio();
    });
    player->Play();
  }
  if (onComplete) onComplete(Results::Success);
}

// ---- visibility ----

void LoopingVideoBehaviour::OnSceneActivated() {
  // The player is stopped first so that the new loop finds it not playing and starts it once the
  // target is visible.
  if (Engine::VideoPlayer* player = videoPlayer.Get()) player->Stop();
  RestartVisibilityLoop();
}

void LoopingVideoBehaviour::OnSceneDeactivated() { StopVisibilityLoop(); }

bool LoopingVideoBehaviour::IsVisibilityLoopRunning() const {
  // A set handle is not enough, since the routine can end by itself and leave the handle behind.
  return visibilityLoop_.IsSet() && GetWorld().GetScheduler().IsActive(visibilityLoop_);
}

void LoopingVideoBehaviour::RestartVisibilityLoop() {
  // Stopping comes before the active check: there are never two loops, and an inactive component
  // ends up with none.
  StopVisibilityLoop();
  if (!IsActiveAndEnabled()) return;
  visibilityLoop_ = StartRoutine(PlayWhenVisible());
}

void LoopingVideoBehaviour::StopVisibilityLoop() { StopRoutine(visibilityLoop_); }

bool LoopingVideoBehaviour::HasAudio() const {
  Engine::VideoPlayer* player = videoPlayer.Get();
  return player && player->Source() == Engine::VideoSourceKind::Clip && player->Clip() &&
         player->AudioTrackCount() > 0;
}

Engine::Routine LoopingVideoBehaviour::PlayWhenVisible() {
  auto self = Weak<LoopingVideoBehaviour>();
  while (true) {
    LoopingVideoBehaviour* me = self.Get();
    if (!me) co_return;
    // The camera is looked up every frame: AR restarts make a new rig.
    Engine::Camera* camera = ARScene::SceneAccess::ARCamera();
    Engine::Renderer* target = me->visibilityCheckRenderer.Get();
    // A missing camera or target counts as not visible, so a silent video pauses.
    const bool visible = camera && target && target->IsVisibleFrom(*camera);
    Engine::VideoPlayer* watched = me->videoPlayer.Get();
    Engine::VideoPlayer* played = me->_videoPlayer.Get();
    if (watched && played) {
      // The state is read from videoPlayer but the commands go to _videoPlayer. Visible and not
      // playing starts it; out of view and playing pauses it only if it has no sound; in the other
      // cases nothing changes.
      if (visible && !watched->IsPlaying()) {
        if (me->HasAudio())
          if (Engine::AudioSource* audio = me->audioSource.Get()) audio->mute = false;
        played->Play();
      } else if (!visible && watched->IsPlaying() && !me->HasAudio()) {
        played->Pause();
      }
    }
    co_await Engine::Wait::NextFrame();
  }
}

void LoopingVideoBehaviour::Update() {
  Engine::Renderer* mesh = _meshRenderer.Get();
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (_isMeshRendererNull || !mesh || !player) return;
  Engine::Material* material = mesh->OwnMaterial();
  // The player renders into the surface's main texture.
  if (material && player->Texture() && material->MainTexture() != player->Texture())
    material->SetMainTexture(player->Texture());
  const bool hasTexture = material && material->HasTexture(Engine::Material::kMainTexture);
  // Showing needs frame 1 or later and hiding a frame below 0, so at frame 0 with a texture the
  // surface stays as it is and does not flicker when a loop returns to the start.
  if (!mesh->Enabled()) {
    if (player->Frame() >= 1 && hasTexture) mesh->SetEnabled(true);
  } else if (player->Frame() < 0 || !hasTexture) {
    mesh->SetEnabled(false);
  }
}

// ---- preparation and aspect ratio ----

void LoopingVideoBehaviour::OnAddedToScene() {
  // Being added again replaces a wait still running instead of preparing and playing twice.
  StopRoutine(_waitForPreparedRoutine);
  if (IsActiveAndEnabled()) _waitForPreparedRoutine = StartRoutine(WaitForPrepared());
}

Engine::Routine LoopingVideoBehaviour::WaitForPrepared() {
  auto self = Weak<LoopingVideoBehaviour>();
  if (LoopingVideoBehaviour* me = self.Get())
    if (Engine::VideoPlayer* p = me->videoPlayer.Get()) p->Prepare();
  while (true) {
    LoopingVideoBehaviour* me = self.Get();
    Engine::VideoPlayer* p = me ? me->videoPlayer.Get() : nullptr;
    if (!p) co_return;
    if (p->IsPrepared()) break;
    co_await Engine::Wait::Seconds(kWaitStepSeconds);
  }
  LoopingVideoBehaviour* me = self.Get();
  if (!me) co_return;
  // The size request only starts another routine, so playback does not wait for the surface to be
  // sized.
  me->SetAspectRatio();
  if (Engine::VideoPlayer* p = me->videoPlayer.Get()) p->Play();
}

void LoopingVideoBehaviour::SetAspectRatio(const std::shared_ptr<Engine::Texture2D>&) {
  Engine::VideoPlayer* player = videoPlayer.Get();
  // Requests are dropped while one is pending or while the player has neither clip nor address.
  if (!player || (!player->Clip() && player->Url().empty()) || _isSettingAspectRatio) return;
  // Checked before the flag is set: a flag raised without a running routine would block later
  // requests.
  if (!IsActiveAndEnabled()) return;
  // Set before the start, because a routine that finished within that call would clear the flag
  // and a later assignment would leave it stuck.
  _isSettingAspectRatio = true;
  aspectRatioWait_ = StartRoutine(SetAspectRatioWhenTextureIsAvailable());
}

void LoopingVideoBehaviour::EndAspectRatioWait() {
  if (aspectRatioWait_.IsSet()) StopRoutine(aspectRatioWait_);
  _isSettingAspectRatio = false;
}

Engine::Routine LoopingVideoBehaviour::SetAspectRatioWhenTextureIsAvailable() {
  auto self = Weak<LoopingVideoBehaviour>();
  auto playerOf = [self]() -> Engine::VideoPlayer* {
    LoopingVideoBehaviour* me = self.Get();
    return me ? me->videoPlayer.Get() : nullptr;
  };
  // Early exits must clear the flag too, or no later request would get through.
  auto fail = [self] {
    if (LoopingVideoBehaviour* me = self.Get()) me->_isSettingAspectRatio = false;
  };
  while (true) {
    Engine::VideoPlayer* p = playerOf();
    if (!p) {
      fail();
      co_return;
    }
    if (p->Clip() || !p->Url().empty()) break;
    co_await Engine::Wait::Seconds(kWaitStepSeconds);
  }
  if (Engine::VideoPlayer* p = playerOf()) p->Prepare();
  while (true) {
    Engine::VideoPlayer* p = playerOf();
    if (!p) {
      fail();
      co_return;
    }
    // Either is enough, because the sizing falls back to the player's own width and height.
    if (p->Texture() || p->IsPrepared()) break;
    co_await Engine::Wait::Seconds(kWaitStepSeconds);
  }
  if (LoopingVideoBehaviour* me = self.Get()) {
    me->SetAspectRatioImmediately();
    me->_isSettingAspectRatio = false;
  }
}

void LoopingVideoBehaviour::SetAspectRatioImmediately() {
  Engine::VideoPlayer* player = videoPlayer.Get();
  Engine::Node* surface = front.Get();
  if (!player || !surface) return;
  // A prepared player may have no texture yet: its size then stands in.
  const int width = player->Texture() ? player->Texture()->Width() : player->Width();
  const int height = player->Texture() ? player->Texture()->Height() : player->Height();
  // A size of zero would give an infinite or undefined scale; the surface keeps its current one
  // instead.
  if (width <= 0 || height <= 0) return;
  // Only x changes. At a start scale of 1, a 1920 by 1080 video gives 1920 / 1080 = 1.78, and an
  // alpha-packed one half of that, 0.89, since its picture fills half the frame's width.
  const float x = _localScaleAtStart.x * (isAlphaPackedVideo ? 0.5f : 1.0f) * static_cast<float>(width) /
                  static_cast<float>(height);
  surface->SetLocalScale(glm::vec3(x, _localScaleAtStart.y, _localScaleAtStart.z));
}

}  // namespace Mirvel::Content
