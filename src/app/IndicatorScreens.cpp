/*
 * Builds the two on-screen pointers of the AR view and wires them to the services that drive them.
 * The tracked one is made from a template and follows the AR state and the station distance
 * through TrackedIndicatorWiring. The direction indicator is assembled node by node, registered
 * with the world and handed to a DirectionIndicatorBehaviour on the node above it. Managers are
 * reached through weak pointers resolved at each use, so one that has gone yields null or false.
 * BuildDirectionIndicator looks the guiding line up once, so that line has to be in the world
 * before the call.
 */
#include "app/IndicatorScreens.h"

#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/DirectionIndicator.h"
#include "ar/scene/DirectionIndicatorBehaviour.h"
#include "ar/scene/GuidingSplineManager.h"
#include "ar/scene/IndicatorController.h"
#include "ar/scene/TargetIndicator.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "location/CurrentLocationManager.h"
#include "location/ContentManager.h"

namespace Mirvel::App {

namespace {
constexpr float kArrowSize = 64.0f;
constexpr float kThumbnailSize = 96.0f;

// The template of the tracked indicator: an arrow with a label (look text in
// a box, distance or thumbnail).
void BuildTrackedIndicatorTemplate(Engine::World& world, Engine::Node& root) {
  root.AddComponent<Engine::RectTransform>();
  Engine::Node* label = world.CreateNode("Label", &root);
  label->AddComponent<Engine::RectTransform>();
  label->AddComponent<Engine::CanvasGroup>();
  auto* controller = label->AddComponent<ARScene::IndicatorController>();
  Engine::Node* arrow = world.CreateNode("Arrow", label);
  auto* arrowRect = arrow->AddComponent<Engine::RectTransform>();
  arrowRect->SetSizeDelta({kArrowSize, kArrowSize});
  arrow->AddComponent<Engine::Image>();
  Engine::Node* box = world.CreateNode("TextBox", label);
  auto* boxRect = box->AddComponent<Engine::RectTransform>();
  box->AddComponent<Engine::Image>();
  Engine::Node* look = world.CreateNode("LookText", label);
  auto* lookRect = look->AddComponent<Engine::RectTransform>();
  auto* lookText = look->AddComponent<Engine::Text>();
  Engine::Node* distance = world.CreateNode("DistanceText", label);
  distance->AddComponent<Engine::RectTransform>();
  auto* distanceText = distance->AddComponent<Engine::Text>();
  Engine::Node* thumb = world.CreateNode("Thumbnail", label);
  thumb->AddComponent<Engine::RectTransform>()->SetSizeDelta({kThumbnailSize, kThumbnailSize});
  auto* thumbImage = thumb->AddComponent<Engine::Image>();
  // The thumbnail starts switched off, so a fresh label has its arrow, box and texts but no
  // picture until other code turns it on.
  thumb->SetActive(false);
  // The controller gets its parts as typed weak pointers, so each node above needs the component
  // assigned here; the arrow and the box are passed as rectangles, not as images.
  controller->indicatorRectTransform = arrowRect->Weak<Engine::RectTransform>();
  controller->textBoxBackgroundSprite = boxRect->Weak<Engine::RectTransform>();
  controller->indicatorTextRect = lookRect->Weak<Engine::RectTransform>();
  controller->indicatorText = lookText->Weak<Engine::Text>();
  controller->distanceText = distanceText->Weak<Engine::Text>();
  controller->thumbnail = thumbImage->Weak<Engine::Image>();
}

// Scene wiring of the tracked indicator: the line's end marker is its target
// while directing; the label follows the reported station distance.
class TrackedIndicatorWiring : public Engine::Component {
 public:
  Engine::WeakPtr<ARScene::TargetIndicator> indicator;

 protected:
  // Subscribes once, when the component starts. A service that has not been instantiated by then
  // is skipped and not tried again, so AppStatus and CurrentLocationManager have to exist before
  // this component starts.
  void Start() override {
    if (General::AppStatus::isInstantiated())
      Listen(General::AppStatus::Instance()->OnARStateUpdated,
             [this](General::AppStatus::ARState, General::AppStatus::ARState now) { OnARState(now); });
    if (Location::CurrentLocationManager::isInstantiated())
      Listen(Location::CurrentLocationManager::Instance()->OnNavigationTargetDistanceChanged, [this](float metres) {
        // The label sits in the instance made from the template, which may not exist yet, so it is
        // looked up at each distance change. The search includes inactive nodes, so a hidden label
        // gets the new distance too.
        Engine::Node* instance = indicator.Get() ? indicator.Get()->NodeIndicator() : nullptr;
        auto* label = instance ? instance->GetComponentInChildren<ARScene::IndicatorController>(true) : nullptr;
        if (label) label->SetDistanceText(Location::CurrentLocationManager::FormatDistance(metres));
      });
  }

 private:
  void OnARState(General::AppStatus::ARState now) {
    ARScene::TargetIndicator* tracked = indicator.Get();
    if (!tracked) return;
    // Each state other than directingToScene hides the indicator and leaves its target as it was;
    // the target is set afresh on the next entry into that state.
    if (now != General::AppStatus::ARState::directingToScene) {
      tracked->ChangeIndicatorVisibility(false);
      return;
    }
    // The line is searched for on entry rather than kept, so it can be created after this
    // component. The target is set before the visibility, so the indicator is not shown on an old
    // target. Without a line the target is null.
    auto* line = GetWorld().FindComponent<ARScene::GuidingSplineManager>(true);
    tracked->SetTargetObject(line ? line->Target() : nullptr);
    tracked->ChangeIndicatorVisibility(true);
  }
};

}  // namespace

ARScene::TargetIndicator* BuildTrackedIndicator(Engine::World& world, Engine::Node& canvas) {
  Engine::Node* node = world.CreateNode("TrackedIndicator", &canvas);
  node->AddComponent<Engine::RectTransform>();
  auto* tracked = node->AddComponent<ARScene::TargetIndicator>();
  tracked->indicatorNode = {"TrackedIndicator", BuildTrackedIndicatorTemplate};
  tracked->indicatorNodeHide = true;
  node->AddComponent<TrackedIndicatorWiring>()->indicator = tracked->Weak<ARScene::TargetIndicator>();
  return tracked;
}

ARScene::DirectionIndicator* BuildDirectionIndicator(Engine::World& world, Engine::Node& canvas,
                                                     ARCalibration::ARCalibrationManager& ar,
                                                     ARScene::ARSceneManager& scenes, Location::ContentManager& content,
                                                     Engine::WeakPtr<Location::IPreviewImages> images) {
  // Walks manager, rig and camera at each call and gives null when one of them is missing, so the
  // rig can appear or be replaced after the build. The same function is copied into the indicator
  // and the behaviour, so both use one camera.
  auto camera = [weak = ar.Weak<ARCalibration::ARCalibrationManager>()]() -> Engine::Camera* {
    ARCalibration::ARCalibrationManager* a = weak.Get();
    ARCalibration::ARSetupManager* rig = a ? a->ARSetup() : nullptr;
    return rig ? rig->arCamera.Get() : nullptr;
  };
  Engine::Node* holder = world.CreateNode("DirectionIndicatorCanvas", &canvas);
  holder->AddComponent<Engine::RectTransform>();
  auto* ownCanvas = holder->AddComponent<Engine::Canvas>();
  // Starts disabled, so nothing under this holder is drawn until the canvas is enabled; the
  // behaviour below gets a pointer to it.
  ownCanvas->SetEnabled(false);

  Engine::Node* node = world.CreateNode("DirectionIndicator", holder);
  node->AddComponent<Engine::RectTransform>();
  auto* group = node->AddComponent<Engine::CanvasGroup>();
  // Zero alpha hides the whole group, on top of the arrow, text and thumbnail nodes being
  // inactive. Showing a part therefore takes the canvas, this alpha and the part's own active flag
  // together.
  group->SetAlpha(0.0f);
  auto* indicator = node->AddComponent<ARScene::DirectionIndicator>();
  Engine::Node* arrow = world.CreateNode("Arrow", node);
  auto* arrowRect = arrow->AddComponent<Engine::RectTransform>();
  arrowRect->SetSizeDelta({kArrowSize, kArrowSize});
  arrow->AddComponent<Engine::Image>();
  arrow->SetActive(false);
  Engine::Node* textNode = world.CreateNode("LookText", node);
  auto* textRect = textNode->AddComponent<Engine::RectTransform>();
  textNode->AddComponent<Engine::CanvasGroup>();
  auto* text = textNode->AddComponent<Engine::Text>();
  textNode->SetActive(false);
  Engine::Node* thumb = world.CreateNode("Thumbnail", node);
  thumb->AddComponent<Engine::RectTransform>()->SetSizeDelta({kThumbnailSize, kThumbnailSize});
  thumb->AddComponent<Engine::CanvasGroup>();
  auto* image = thumb->AddComponent<Engine::Image>();
  thumb->SetActive(false);
  indicator->_indicatorRect = arrowRect->Weak<Engine::RectTransform>();
  indicator->_canvasGroup = group->Weak<Engine::CanvasGroup>();
  indicator->_directionTextRect = textRect->Weak<Engine::RectTransform>();
  indicator->_directionText = text->Weak<Engine::Text>();
  indicator->indicatorImage = image->Weak<Engine::Image>();
  indicator->indicatorImageParent = thumb->Weak();
  indicator->arCamera = camera;
  // With the content manager gone the answer is false, so the station counts as one without free
  // placement.
  indicator->isFreePlacementStation = [weak = content.Weak<Location::ContentManager>()] {
    Location::ContentManager* c = weak.Get();
    return c && c->isCurrentStationUsingFreePlacement();
  };
  ARScene::DirectionIndicator::Register(world, indicator->Weak<ARScene::DirectionIndicator>());
  // Both listeners hold the world by reference, so the world must outlive the indicator's events.
  indicator->Listen(indicator->OnShown, [&world](Engine::Node& target) {
    Transcript::Of(world).Write("indicator: pointing at " + target.Name());
  });
  indicator->Listen(indicator->OnHidden, [&world] { Transcript::Of(world).Write("indicator: hidden"); });

  auto* behaviour = holder->AddComponent<ARScene::DirectionIndicatorBehaviour>();
  behaviour->canvas = ownCanvas->Weak<Engine::Canvas>();
  if (auto* line = world.FindComponent<ARScene::GuidingSplineManager>(true))
    behaviour->guidingLine = line->Weak<ARScene::GuidingSplineManager>();
  behaviour->sceneManager = scenes.Weak<ARScene::ARSceneManager>();
  behaviour->images = std::move(images);
  behaviour->arCamera = camera;
  behaviour->isAROn = [weak = ar.Weak<ARCalibration::ARCalibrationManager>()] {
    ARCalibration::ARCalibrationManager* a = weak.Get();
    return a && a->IsAREnabled();
  };
  behaviour->currentScene = [weak = content.Weak<Location::ContentManager>()] {
    Location::ContentManager* c = weak.Get();
    return c ? c->CurrentScene() : nullptr;
  };
  return indicator;
}

}  // namespace Mirvel::App
