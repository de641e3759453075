/*
 * Shows and hides the guiding line held by the scene manager, with visible_ pairing the two calls
 * so that a repeated show or hide does nothing.
 */
#include "content/ContentSplineController.h"

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/GuidingSplineManager.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"

namespace Mirvel::Content {

namespace {

ARScene::GuidingSplineManager* GuidingLine() {
  if (!ARScene::ARSceneManager::isInstantiated()) return nullptr;
  // Null as well when the manager holds no line or one of another type.
  return dynamic_cast<ARScene::GuidingSplineManager*>(ARScene::ARSceneManager::Instance()->guidingLine.Get());
}

}  // namespace

void ContentSplineController::Awake() {
  if (!splineTarget.Get()) splineTarget = GetNode().Weak();
}

// A copied target still refers to the source's node, so it is exchanged through the clone map.
void ContentSplineController::OnCloned(const Engine::CloneMap& map) { splineTarget = map.Map(splineTarget); }

void ContentSplineController::ShowSpline() {
  ARScene::GuidingSplineManager* line = GuidingLine();
  if (visible_ || !line) return;
  line->SetTarget(splineTarget, kTriggerDistance, {});
  visible_ = true;
}

void ContentSplineController::HideSpline() {
  ARScene::GuidingSplineManager* line = GuidingLine();
  if (!visible_ || !line) return;
  line->FadeOutSplineFromCameraToTarget();
  visible_ = false;
}

}  // namespace Mirvel::Content
