/*
 * Carries one hunt piece from placement to pickup. Enabling it outside edit mode arms the distance
 * trigger and, after a short delay, announces the point to a controller under the same parent. A
 * controller then set through SetScavengerHuntGameController is told of the pickup by OnCollected,
 * which ignores entries while no controller is set. The toolbar events switch between the piece
 * and its marker, and listening_ changes together with enterToken_ so that the trigger is not
 * subscribed to twice.
 */
#include "content/ScavengerHuntSpawnPoint.h"

#include <random>

#include "content/ContentTriggeredByDistance.h"
#include "content/InteractivePrefab.h"
#include "content/ScavengerHuntGameController.h"
#include "engine/CloneMap.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/World.h"
#include "frame/Logger.h"

namespace Mirvel::Content {

namespace {
void LogLogic(const std::string& line) { General::Logger::LogToUI(General::Logger::LogType::Logic, line); }
}  // namespace

// Copies the authored settings and nothing else: controller, trigger, tokens and flags start
// empty, so a copy has to register and subscribe for itself.
ScavengerHuntSpawnPoint::ScavengerHuntSpawnPoint(const ScavengerHuntSpawnPoint& other)
    : Engine::Component(other),
      editModeRepresentationObject(other.editModeRepresentationObject),
      puzzleObject(other.puzzleObject),
      objectRenderer(other.objectRenderer),
      startFadeInProperty(other.startFadeInProperty),
      isSpecialObject(other.isSpecialObject) {}

// The copy constructor leaves these three references pointing at the source's objects; mapping
// them keeps a clone from hiding or recolouring the piece it was copied from.
void ScavengerHuntSpawnPoint::OnCloned(const Engine::CloneMap& map) {
  editModeRepresentationObject = map.Map(editModeRepresentationObject);
  puzzleObject = map.Map(puzzleObject);
  objectRenderer = map.Map(objectRenderer);
}

ScavengerHuntGameController* ScavengerHuntSpawnPoint::Controller() const { return controller_.Get(); }

void ScavengerHuntSpawnPoint::OnEnable() {
  // Without a toolbar event, enabling just looks up the trigger and clears collected_; neither
  // registration nor subscription happens here.
  if (Engine::Event<>* shown = Kit::EditToolbarShown()) {
    if (Kit::IsEditMode()) {
      EnterEditMode();
    } else {
      auto self = Weak<ScavengerHuntSpawnPoint>();
      // The weak pointer lets the delayed call do nothing once the component is gone, and
      // OnDisable aborts a call still pending.
      registration_ = GetWorld().GetScheduler().After(kRegistrationDelaySeconds, [self] {
        if (ScavengerHuntSpawnPoint* me = self.Get()) me->LateRegistration();
      }, Anchor().Flag());
      if (Engine::Node* piece = puzzleObject.Get()) piece->SetActive(true);
      SetUpTrigger();
    }
    toolbarToken_ = shown->Subscribe([self = Weak<ScavengerHuntSpawnPoint>()] {
      if (ScavengerHuntSpawnPoint* me = self.Get()) me->EnterEditMode();
    });
    if (Engine::Event<>* hidden = Kit::EditToolbarHidden())
      toolbarHiddenToken_ = hidden->Subscribe([self = Weak<ScavengerHuntSpawnPoint>()] {
        ScavengerHuntSpawnPoint* me = self.Get();
        // Hiding the toolbar matters only after EnterEditMode has run, hence the check of
        // inEditMode_.
        if (me && me->inEditMode_) me->LeaveEditMode();
      });
  }
  if (auto* trigger = GetNode().GetComponent<ContentTriggeredByDistance>())
    trigger_ = trigger->Weak<ContentTriggeredByDistance>();
  collected_ = false;
}

void ScavengerHuntSpawnPoint::OnDisable() {
  GetWorld().GetScheduler().Abort(registration_);
  toolbarToken_.Remove();
  toolbarHiddenToken_.Remove();
  // Clearing the controller also lets LateRegistration announce the point again after the next
  // enabling.
  controller_ = {};
  ContentTriggeredByDistance* trigger = trigger_.Get();
  if (listening_ && trigger && trigger->Enabled()) StopListening();
}

void ScavengerHuntSpawnPoint::StopListening() {
  enterToken_.Remove();
  listening_ = false;
  LogLogic(GetNode().Name() + " Remove Listener on distanceTrigger!");
}

// Tells the first controller found below the parent, passing just the special flag. A point that
// already has a controller is skipped, so it is not announced again.
void ScavengerHuntSpawnPoint::LateRegistration() {
  Engine::Node* parent = GetNode().Parent();
  if (!parent || controller_) return;
  for (ScavengerHuntGameController* controller : parent->GetComponentsInChildren<ScavengerHuntGameController>(false)) {
    controller->OnSpawnPointPlaced(isSpecialObject);
    break;
  }
}

void ScavengerHuntSpawnPoint::SetUpTrigger() {
  ContentTriggeredByDistance* trigger = trigger_.Get();
  // OnEnable calls this before it fills trigger_, so the first call has to find the trigger
  // itself.
  if (!trigger) {
    if ((trigger = GetNode().GetComponent<ContentTriggeredByDistance>())) trigger_ = trigger->Weak<ContentTriggeredByDistance>();
  }
  if (!trigger) return;
  trigger->SetEnabled(true);
  if (!trigger->isRunning()) trigger->ResetPrefab();
  // Enabling and restarting above are repeated on each call, but the subscription is made once.
  if (listening_) return;
  enterToken_ = trigger->onEnterPrefab.Subscribe([self = Weak<ScavengerHuntSpawnPoint>()](Engine::Node* node) {
    if (ScavengerHuntSpawnPoint* me = self.Get()) me->OnCollected(node);
  });
  listening_ = true;
  LogLogic(GetNode().Name() + " Add Listener to distanceTrigger!");
}

// Does not subscribe again after a pickup; SetScavengerHuntGameController does that through
// SetUpTrigger. In edit mode the piece stays hidden until LeaveEditMode shows it.
void ScavengerHuntSpawnPoint::ResetForNewGame() {
  collected_ = false;
  if (inEditMode_) return;
  if (Engine::Node* piece = puzzleObject.Get()) piece->SetActive(true);
}

void ScavengerHuntSpawnPoint::EnterEditMode() {
  inEditMode_ = true;
  if (Engine::Node* piece = puzzleObject.Get()) piece->SetActive(false);
  if (Engine::Node* marker = editModeRepresentationObject.Get()) marker->SetActive(true);
  if (listening_) StopListening();
  if (ContentTriggeredByDistance* trigger = trigger_.Get()) trigger->SetEnabled(false);
  LateRegistration();
}

void ScavengerHuntSpawnPoint::LeaveEditMode() {
  inEditMode_ = false;
  if (Engine::Node* marker = editModeRepresentationObject.Get()) marker->SetActive(false);
  if (Engine::Node* piece = puzzleObject.Get()) piece->SetActive(true);
}

void ScavengerHuntSpawnPoint::SetScavengerHuntGameController(ScavengerHuntGameController* gameController) {
  controller_ = gameController ? gameController->Weak<ScavengerHuntGameController>()
                               : Engine::WeakPtr<ScavengerHuntGameController>();
  SetUpTrigger();
  if (Engine::Node* piece = puzzleObject.Get())
    for (Engine::Renderer* renderer : piece->GetComponentsInChildren<Engine::Renderer>(true))
      for (Engine::Material* material : renderer->OwnMaterials())
        if (material && material->HasProperty(RadiusProp)) material->SetFloat(RadiusProp, startFadeInProperty);
}

void ScavengerHuntSpawnPoint::SetMaterialTexture(const std::shared_ptr<Engine::Texture2D>& texture) {
  Engine::Renderer* renderer = objectRenderer.Get();
  if (!renderer) return;
  static thread_local std::mt19937 random{std::random_device{}()};
  // Each shift is below 0.5: draws of 0.2 and 0.4 give the offset (0.2, 0.4, 0, 0).
  std::uniform_real_distribution<float> part(0.0f, 0.5f);
  for (Engine::Material* material : renderer->OwnMaterials()) {
    // Matches part of the name, so a suffix does no harm; the first match alone gets the picture.
    if (!material || material->Name().find("PuzzleSurface") == std::string::npos) continue;
    material->SetVector(OffsetProp, glm::vec4(part(random), part(random), 0.0f, 0.0f));
    material->SetTexture(TexProp, texture);
    return;
  }
}

void ScavengerHuntSpawnPoint::OnCollected(Engine::Node*) {
  ScavengerHuntGameController* controller = controller_.Get();
  if (!controller || collected_) return;
  // Set before the controller is called, so a second entry during that call returns early and the
  // piece counts once.
  collected_ = true;
  controller->OnPuzzleCollected(isSpecialObject);
  if (Engine::Node* piece = puzzleObject.Get()) piece->SetActive(false);
  if (ContentTriggeredByDistance* trigger = trigger_.Get()) trigger->StopPrefab();
  enterToken_.Remove();
  listening_ = false;
}

}  // namespace Mirvel::Content
