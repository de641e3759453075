/*
 * Turns AR state changes into shows and hides of the world's registered DirectionIndicator. For a
 * visible scene, control passes from the thumbnail request to the object lookup, then to a delayed
 * show and a repeating watch on the object's collider. The watch raises OnObjectBecomeVisible, and
 * its handler looks a second time after a wait before it hides the indicator. Separate handles for
 * the delayed show, the watch and the second look let each be replaced without stopping the
 * others.
 */
#include "ar/scene/DirectionIndicatorBehaviour.h"

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/DirectionIndicator.h"
#include "ar/scene/GuidingSplineManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Collider.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/AppStatus.h"

namespace Mirvel::ARScene {

using ARState = General::AppStatus::ARState;

namespace {
void SetCanvas(const Engine::WeakPtr<Engine::Canvas>& canvas, bool on) {
  if (Engine::Canvas* c = canvas.Get()) c->SetEnabled(on);
}
}  // namespace

void DirectionIndicatorBehaviour::Start() {
  if (General::AppStatus* status = General::AppStatus::Instance())
    Listen(status->OnARStateUpdated, [this](ARState, ARState to) { OnARStateChanged(static_cast<int>(to)); });
  // The fallback is resolved once, before the toolbar subscription below; an editor set after
  // Start is not listened to.
  if (!editor.Get())
    if (ARSceneManager* scenes = sceneManager.Get()) editor = scenes->editor;
  if (ISceneEditor* e = editor.Get())
    Listen(e->OnShowToolbar(), [this] { DirectionIndicator::HideDirectionIndicator(GetWorld()); });
}

int DirectionIndicatorBehaviour::RunningWatches() const { return GetWorld().GetScheduler().IsActive(watch_) ? 1 : 0; }

void DirectionIndicatorBehaviour::OnARStateChanged(int toValue) {
  const auto to = static_cast<ARState>(toValue);
  auto& scheduler = GetWorld().GetScheduler();
  // A delayed show belongs to the state that asked for it: without this, the distance label's show
  // could fire after the scene became visible and take the target over.
  scheduler.Abort(pending_);
  switch (to) {
    case ARState::directingToScene:
      SetCanvas(canvas, true);
      pending_ = scheduler.After(kDirectingDelaySeconds, [this] {
        // Looked up when the delay ends, so a guiding line that has gone by then means no show.
        GuidingSplineManager* line = guidingLine.Get();
        Engine::CanvasGroup* label = line ? line->distanceTextCanvasGroup.Get() : nullptr;
        if (label) DirectionIndicator::ShowDirectionIndicator(GetWorld(), &label->GetNode());
      }, Anchor().Flag());
      break;
    case ARState::sceneVisible:
      SetCanvas(canvas, true);
      // Drops the distance label at once, as the object's own show has to wait for its thumbnail,
      // the lookup and a delay.
      DirectionIndicator::HideDirectionIndicator(GetWorld());
      ShowForFirstObject();
      break;
    case ARState::init:
    case ARState::calibrated:
      DirectionIndicator::HideDirectionIndicator(GetWorld());
      SetCanvas(canvas, false);
      break;
  }
}

void DirectionIndicatorBehaviour::ShowForFirstObject() {
  const auto scene = currentScene ? currentScene() : nullptr;
  Location::IPreviewImages* imageService = images.Get();
  if (!scene || !scene->useDirectionIndicator || scene->objects.empty() || !imageService) return;
  const auto& first = scene->objects[0];
  if (!first) return;
  // The callbacks may run after this component or the object has gone, so they carry weak pointers
  // and check them at each step; the texture is shared and stays alive through the chain.
  imageService->GetImageForObject(*first, true, [self = Weak<DirectionIndicatorBehaviour>()](
                                                    std::shared_ptr<Engine::Texture2D> texture) {
    DirectionIndicatorBehaviour* b = self.Get();
    ARSceneManager* scenes = b ? b->sceneManager.Get() : nullptr;
    // A failed or empty thumbnail: no indicator for the first object.
    if (!texture || !scenes) return;
    scenes->FindFirstObjectInSceneAsync([self, texture](Engine::Node* object) {
      DirectionIndicatorBehaviour* again = self.Get();
      if (!again || !object) return;
      // The delayed show shares its handle with the state changes, so at most one show waits and a
      // state change during that second cancels it.
      again->GetWorld().GetScheduler().Abort(again->pending_);
      again->pending_ = again->GetWorld().GetScheduler().After(
          kObjectDelaySeconds,
          [self, weakObject = object->Weak(), texture] {
            DirectionIndicatorBehaviour* b2 = self.Get();
            Engine::Node* o = weakObject.Get();
            if (!b2 || !o) return;
            DirectionIndicator::ShowDirectionIndicator(b2->GetWorld(), o, texture);
            Engine::Collider* col = o->GetComponentInChildren<Engine::Collider>(true);
            // Without a collider there is nothing to test for visibility: the indicator stays
            // until something else hides it.
            if (!col) return;
            // Subscribed before the watch starts, so that its first sighting finds a handler.
            b2->SubscribeBecameVisible();
            b2->CheckIfObjectInView(*col);
          },
          again->Anchor().Flag());
    });
  });
}

bool DirectionIndicatorBehaviour::IsObjectInView(const Engine::Collider* col) const {
  Engine::Camera* camera = arCamera ? arCamera() : nullptr;
  return col && camera && camera->IsVisible(col->WorldBounds());
}

void DirectionIndicatorBehaviour::CheckIfObjectInView(Engine::Collider& col) {
  auto& scheduler = GetWorld().GetScheduler();
  // One watch per target: a new one replaces the one before.
  scheduler.Abort(watch_);
  watched_ = col.Weak<Engine::Collider>();
  const auto scene = currentScene ? currentScene() : nullptr;
  // Kept for Watch to compare with. No current scene is stored as an empty id, which matches only
  // while there is still none.
  watchedSceneId_ = scene ? scene->sceneID.Text() : std::string();
  watch_ = scheduler.Every(kWatchIntervalSeconds, [this] { Watch(); }, 0.0, Anchor().Flag());
}

void DirectionIndicatorBehaviour::Watch() {
  const auto scene = currentScene ? currentScene() : nullptr;
  const std::string id = scene ? scene->sceneID.Text() : std::string();
  // An unset isAROn counts as AR off, so the watch then ends at its first check. A destroyed
  // collider ends it too.
  if (id != watchedSceneId_ || !(isAROn && isAROn()) || !watched_.Get()) {
    GetWorld().GetScheduler().Abort(watch_);
    return;
  }
  GuidingSplineManager* line = guidingLine.Get();
  // No visibility test is made while the line animates; the watch itself goes on, and a later
  // check turns the canvas back on.
  if (line && line->IsAnimating()) {
    SetCanvas(canvas, false);
    return;
  }
  SetCanvas(canvas, true);
  if (IsObjectInView(watched_.Get())) OnObjectBecomeVisible.Raise();
}

void DirectionIndicatorBehaviour::SubscribeBecameVisible() {
  // One token guards one subscription; a second handler would answer the same sighting twice.
  if (becameVisible_.IsSet()) return;
  becameVisible_ = OnObjectBecomeVisible.Subscribe([this] { OnBecameVisible(); });
}

void DirectionIndicatorBehaviour::OnBecameVisible() {
  // One hide per sighting: the watch keeps running, and a handler left
  // subscribed would hide whatever the editor or a hunt shows later.
  becameVisible_.Remove();
  GetWorld().GetScheduler().Abort(seen_);
  // With a sighting at second 5, the second look comes at second 7, and the watch's events in
  // between find this handler unsubscribed. If the object is out of view at 7, the handler returns
  // along with a fresh watch; with the collider gone, no watch is started.
  seen_ = GetWorld().GetScheduler().After(kSeenSeconds, [this] {
    Engine::Collider* col = watched_.Get();
    if (IsObjectInView(col)) {
      DirectionIndicator::HideDirectionIndicator(GetWorld());
      return;
    }
    // Seen only briefly: the indicator stays and a further watch looks again.
    SubscribeBecameVisible();
    if (col) CheckIfObjectInView(*col);
  }, Anchor().Flag());
}

}  // namespace Mirvel::ARScene
