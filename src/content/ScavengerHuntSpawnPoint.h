// ScavengerHuntSpawnPoint: one piece of a scavenger hunt, on a node next to
// a ContentTriggeredByDistance: entering the trigger's range collects it
// (once) and tells the hunt's controller. A normal piece shows a randomly
// shifted part of the vista picture ("PuzzleSurface" material: "_Offset",
// "_Tex"); a special one is a bonus counted apart. In edit mode the piece
// hides and its authoring marker shows.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CloneMap;
class Node;
class Renderer;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class ContentTriggeredByDistance;
class ScavengerHuntGameController;

class ScavengerHuntSpawnPoint : public Engine::Component {
 public:
  static constexpr const char* OffsetProp = "_Offset";
  static constexpr const char* TexProp = "_Tex";
  static constexpr const char* RadiusProp = "_Radius";
  static constexpr double kRegistrationDelaySeconds = 0.5;

  ScavengerHuntSpawnPoint() = default;
  ScavengerHuntSpawnPoint(const ScavengerHuntSpawnPoint& other);

  Engine::WeakPtr<Engine::Node> editModeRepresentationObject;
  Engine::WeakPtr<Engine::Node> puzzleObject;
  Engine::WeakPtr<Engine::Renderer> objectRenderer;
  float startFadeInProperty = 1.5f;
  bool isSpecialObject = false;

  void SetScavengerHuntGameController(ScavengerHuntGameController* gameController);
  void SetMaterialTexture(const std::shared_ptr<Engine::Texture2D>& texture);
  void OnCollected(Engine::Node* trans);
  // A new game of the controller: a piece found in the last game is to be
  // found again (its node may have stayed active, so enabling did not reset it).
  void ResetForNewGame();
  bool IsPuzzleListening() const { return listening_; }
  bool IsCollected() const { return collected_; }
  ScavengerHuntGameController* Controller() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  void SetUpTrigger();
  void StopListening();
  void LateRegistration();
  void EnterEditMode();
  void LeaveEditMode();

  Engine::WeakPtr<ScavengerHuntGameController> controller_;
  Engine::WeakPtr<ContentTriggeredByDistance> trigger_;
  Engine::EventToken enterToken_;
  Engine::EventToken toolbarToken_;
  Engine::EventToken toolbarHiddenToken_;
  Engine::ScheduleHandle registration_;
  bool listening_ = false;
  bool collected_ = false;
  bool inEditMode_ = false;
};

}  // namespace Mirvel::Content
