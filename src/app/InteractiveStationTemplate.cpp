/*
 * Builds the built-in station as a node tree and makes its parts act on each other.
 * BuildInteractiveStation assembles nodes, components and settings, and adds
 * InteractiveStationBindings to the root; when an instance starts, that component looks the parts
 * up by node name and subscribes them to each other and to the transcript. The node names are thus
 * the contract between the two halves: rename a node in one place only and its binding is silently
 * left out. Handlers that act on another part hold it weakly and do nothing once it is gone.
 */
#include "app/InteractiveStationTemplate.h"

#include <memory>
#include <string>

#include "app/Transcript.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneNames.h"
#include "content/ContentAnimateBehaviour.h"
#include "content/ContentAppStateSwitch.h"
#include "content/ContentGetTransform.h"
#include "content/ContentOnlyVisibleInEditMode.h"
#include "content/ContentSnapToCamera.h"
#include "content/ContentSplineController.h"
#include "content/ContentTriggeredByRaycast.h"
#include "content/ContentUITextUpdater.h"
#include "content/KitBundleComponents.h"
#include "engine/Animator.h"
#include "content/ContentGetRandomNumber.h"
#include "content/ContentMaterialColorFader.h"
#include "content/ContentMovementMasterController.h"
#include "content/ContentNotificationTrigger.h"
#include "content/ContentTapToMove.h"
#include "content/ContentTriggeredByTrigger.h"
#include "content/ContentMoveBehaviour.h"
#include "content/ContentPlayerPrefsManager.h"
#include "content/ContentQuiz.h"
#include "content/ContentTriggeredByDistance.h"
#include "content/ContentTriggeredByLookingAt.h"
#include "content/ContentUIShake.h"
#include "engine/MeshRenderer.h"
#include "engine/RectTransform.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Primitive.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "engine/BoxCollider.h"
#include "multiuser/ContentSwitch.h"
#include "multiuser/ContentWorldTrigger.h"
#include "multiuser/SharedBundleComponents.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::App {

namespace {

// What a content author binds in the template's events; a template's
// subscriptions are not copied to its instances, so each instance binds its
// own parts when it starts.
class InteractiveStationBindings : public Engine::Component {
 protected:
  // Looks up the parts first, then binds them group by group. Each group checks the parts it
  // needs, so a station that lacks some of them still starts with the rest working.
  void Start() override {
    Engine::Node& root = GetNode();
    auto* zone = Part<Content::ContentTriggeredByDistance>(root, "Zone");
    auto* door = Part<Content::ContentMoveBehaviour>(root, "Door");
    auto* quiz = Part<Content::ContentQuiz>(root, "Quiz");
    auto* store = root.GetComponent<Content::ContentPlayerPrefsManager>();
    auto* lamp = Part<Multiuser::ContentSwitch>(root, "Lamp");
    auto* lampButton = Part<Engine::Button>(root, "LampButton");
    Engine::World& world = GetWorld();
    // Makes a handler that writes a fixed line. It takes any arguments and ignores them, so the
    // same helper fits events that pass a node, a bool or nothing. The line is copied into the
    // handler, but the world is held by reference and must outlive the subscriptions.
    auto say = [&world](std::string line) {
      return [&world, line](auto&&...) { Transcript::Of(world).Write(line); };
    };
    // The zone and the door are bound as a pair: without the zone, the door's transcript lines and
    // its fade are left out too.
    if (zone && door) {
      auto weak = door->Weak<Content::ContentMoveBehaviour>();
      Own(zone->onEnterPrefab.Subscribe([weak](Engine::Node*) {
        if (auto* d = weak.Get()) d->StartMoving();
      }));
      Own(door->onStartMoving.Subscribe(say("station: door opening")));
      Own(door->onTargetReached.Subscribe(say("station: door open")));
      if (auto* fader = door->GetNode().GetComponent<Content::ContentMaterialColorFader>()) {
        auto weakFader = fader->Weak<Content::ContentMaterialColorFader>();
        // The fade hangs on the door's arrival and not on its start, so the door stays opaque
        // while it moves.
        Own(door->onTargetReached.Subscribe([weakFader](Engine::Node*) {
          if (auto* f = weakFader.Get()) f->StartPrefab();
        }));
      }
    }
    // Bound when the instance starts, after its first showing: it reports the later ones.
    if (auto* state = root.GetComponent<Content::ContentAppStateSwitch>())
      Own(state->onSceneActivated.Subscribe(say("station: shown")));
    // Both are needed: the trigger on the root shows the toast, and the quiz says when. The
    // toast's text is set in BuildInteractiveStation.
    if (auto* note = root.GetComponent<Content::ContentNotificationTrigger>(); note && quiz) {
      auto weakNote = note->Weak<Content::ContentNotificationTrigger>();
      Own(quiz->OnCorrectAnswer.Subscribe([weakNote](bool) {
        if (auto* n = weakNote.Get()) n->ShowInfoOverlay();
      }));
    }
    // The "Quiz" node carries both the quiz and this look trigger; Part tells them apart by
    // component type.
    if (auto* look = Part<Content::ContentTriggeredByLookingAt>(root, "Quiz"))
      Own(look->onLookAtPrefab.Subscribe(say("station: quiz looked at")));
    // The store guards the whole block, so without it the quiz's transcript lines and the shaking
    // question are left out as well.
    if (quiz && store) {
      auto weak = store->Weak<Content::ContentPlayerPrefsManager>();
      Own(quiz->OnCorrectAnswer.Subscribe(say("station: quiz answered right")));
      Own(quiz->OnWrongAnswer.Subscribe(say("station: quiz answered wrong")));
      if (auto* shake = Part<Content::ContentUIShake>(root, "Question")) {
        auto weakShake = shake->Weak<Content::ContentUIShake>();
        Own(quiz->OnWrongAnswer.Subscribe([weakShake](bool) {
          if (auto* sh = weakShake.Get()) sh->StartShaking();
        }));
      }
      // A right answer writes 1 and the wrong-answer handler below writes 0, both under the one
      // key. The score board and the transcript don't listen to the answer itself but to the
      // store's onIntPrefCreated.
      Own(quiz->OnCorrectAnswer.Subscribe([weak](bool) {
        if (auto* s = weak.Get()) s->SetInt(kStationQuizKey, 1);
      }));
      Own(quiz->OnWrongAnswer.Subscribe([weak](bool) {
        if (auto* s = weak.Get()) s->SetInt(kStationQuizKey, 0);
      }));
      // Only the value arrives here, not its key, so the line is right as long as this store holds
      // no other int than the quiz's. The score board in BindNewerParts relies on the same.
      Own(store->onIntPrefCreated.Subscribe(
          [&world](int v) { Transcript::Of(world).Write("station: quiz stored " + std::to_string(v)); }));
    }
    // The button only asks the switch to change. The transcript lines come from the switch's own
    // events, so they tell of its state and not of the press.
    if (lamp && lampButton) {
      auto weak = lamp->Weak<Multiuser::ContentSwitch>();
      Own(lampButton->OnClick().Subscribe([weak] {
        if (auto* l = weak.Get()) l->SwitchState();
      }));
      Own(lamp->onSwitchOn.Subscribe(say("station: lamp on")));
      Own(lamp->onSwitchOff.Subscribe(say("station: lamp off")));
    }
    // The door and the store are passed on as found, possibly null; BindNewerParts checks them
    // itself.
    BindNewerParts(root, door, store);
    auto* room = Part<Multiuser::ContentWorldTrigger>(root, "ExhibitRoom");
    auto* roomButton = Part<Engine::Button>(root, "RoomButton");
    if (room && roomButton) {
      auto weak = room->Weak<Multiuser::ContentWorldTrigger>();
      Own(roomButton->OnClick().Subscribe([weak, &world] {
        Multiuser::ContentWorldTrigger* r = weak.Get();
        if (!r) return;
        // The content is counted after this call, so the number is what the trigger holds once it
        // has gathered and hidden it: three entries give "station: 3 exhibits hidden".
        r->GetAndHideContent();
        Transcript::Of(world).Write("station: " + std::to_string(r->Content().size()) + " exhibits hidden");
      }));
    }
  }

 private:
  // The door's animation, the tapped exhibit, the guiding line to it, the
  // souvenir that snaps to the camera and the score board.
  void BindNewerParts(Engine::Node& root, Content::ContentMoveBehaviour* door, Content::ContentPlayerPrefsManager* store) {
    Engine::World& world = GetWorld();
    // Unlike the say helper in Start, this takes the line when the event comes, for texts that
    // depend on what the event brings.
    auto write = [&world](const std::string& line) { Transcript::Of(world).Write(line); };
    if (door)
      if (auto* animate = door->GetNode().GetComponent<Content::ContentAnimateBehaviour>()) {
        auto weak = animate->Weak<Content::ContentAnimateBehaviour>();
        Own(door->onStartMoving.Subscribe([weak](Engine::Node*) {
          if (auto* a = weak.Get()) a->PlayEnterAnimation();
        }));
        // The animator is reached through the reference set in the template. If that is empty, the
        // enter animation is still asked for, but no animator lines are written.
        if (Engine::Animator* animator = animate->animator.Get())
          Own(animator->OnChanged.Subscribe([write](const std::string& change) { write("station: door animator " + change); }));
      }
    if (auto* exhibit = Part<Content::ContentTriggeredByRaycast>(root, "Exhibit")) {
      Own(exhibit->onPrefabSelected.Subscribe([write](Engine::Node*) { write("station: exhibit selected"); }));
      Own(exhibit->onPrefabDeselected.Subscribe([write](Engine::Node*) { write("station: exhibit deselected"); }));
    }
    // Sits on the same "Exhibit" node as the raycast trigger above, and is found there by its own
    // type.
    auto* line = Part<Content::ContentSplineController>(root, "Exhibit");
    if (auto* button = Part<Engine::Button>(root, "GuideButton"); button && line) {
      auto weak = line->Weak<Content::ContentSplineController>();
      Own(button->OnClick().Subscribe([weak, write] {
        Content::ContentSplineController* l = weak.Get();
        if (!l) return;
        l->ShowSpline();
        // Asks the line itself after showing it, so a press that brings up no line leaves nothing
        // in the transcript.
        if (l->IsVisible()) write("station: guiding line to the exhibit");
      }));
    }
    auto* finder = root.GetComponent<Content::ContentGetTransform>();
    auto* souvenir = Part<Content::ContentSnapToCamera>(root, "Souvenir");
    if (auto* button = Part<Engine::Button>(root, "SouvenirButton"); button && finder && souvenir) {
      auto weakFinder = finder->Weak<Content::ContentGetTransform>();
      auto weakSouvenir = souvenir->Weak<Content::ContentSnapToCamera>();
      // The press only starts the search. The snapping hangs on OnTransformFound below, so it
      // follows whichever search finds a transform, not just one begun by this button.
      Own(button->OnClick().Subscribe([weakFinder] {
        if (auto* f = weakFinder.Get()) f->GetCameraTransform();
      }));
      Own(finder->OnTransformFound.Subscribe([weakSouvenir, write](Engine::Node* found) {
        write("station: found " + found->Name());
        Content::ContentSnapToCamera* s = weakSouvenir.Get();
        if (!s) return;
        s->SnapToCamera();
        // Success is read from the tree: the line is written only if the souvenir has become a
        // direct child of the very node that was found.
        if (s->GetNode().Parent() == found) write("station: souvenir on the camera");
      }));
    }
    if (auto* score = Part<Content::ContentUITextUpdater>(root, "Score"); score && store) {
      auto weak = score->Weak<Content::ContentUITextUpdater>();
      Own(store->onIntPrefCreated.Subscribe([weak, write](int value) {
        Content::ContentUITextUpdater* u = weak.Get();
        if (!u) return;
        u->SetNumberText(value);
        // Reads the text back from the board instead of writing the value, so the transcript shows
        // what the visitor sees.
        write("station: score shows " + u->GetText());
      }));
    }
  }

  // Finds a part by component type and exact node name. The first match wins, so a name must be
  // unique only among nodes that carry the same T; "Exhibit" and "Quiz" are each looked up with
  // two types.
  template <class T>
  static T* Part(Engine::Node& root, const std::string& name) {
    for (T* t : root.GetComponentsInChildren<T>(true))
      if (t->GetNode().Name() == name) return t;
    // Null means the station has no such part; callers test for it before they bind.
    return nullptr;
  }
};

// Makes a button whose text sits on a child named "Label". The Button itself is on the named node,
// which is what lets Part find it by that name.
Engine::Node* Labelled(Engine::World& world, const std::string& name, Engine::Node& parent) {
  Engine::Node* node = world.CreateNode(name, &parent);
  world.CreateNode("Label", node)->AddComponent<Engine::Text>();
  node->AddComponent<Engine::Button>();
  return node;
}

// Builds one station under the given root. Some steps depend on earlier ones: the exhibit needs
// the door's mover, and the score board needs the quiz node. Nothing is subscribed here, as that
// is left to the bindings.
void BuildInteractiveStation(Engine::World& world, Engine::Node& root) {
  root.AddComponent<Content::ContentPlayerPrefsManager>();
  root.AddComponent<Content::ContentAppStateSwitch>();
  root.AddComponent<Content::ContentGetRandomNumber>()->randomRange = glm::vec2(1.0f, 7.0f);
  root.AddComponent<Content::ContentMovementMasterController>();
  // A right answer is praised with a toast of the right answer.
  auto* note = root.AddComponent<Content::ContentNotificationTrigger>();
  // The same term as the right entry in the quiz's answer list below; change both together, or the
  // toast will praise with another text than the button showed.
  note->notificationTerm = "Station.Quiz.Right";
  note->timeout = 3.0f;
  // The zone is given no position, so distance is measured from the station's origin and not from
  // the door, which stands about 1.12 away: the root of 1.0 squared plus 0.5 squared.
  Engine::Node* zone = world.CreateNode("Zone", &root);
  auto* trigger = zone->AddComponent<Content::ContentTriggeredByDistance>();
  trigger->distance = 2.0f;
  trigger->distanceCheckInterval = 0.5f;
  trigger->triggerOnlyOnce = true;
  auto* volume = zone->AddComponent<Engine::BoxCollider>();
  volume->isTrigger = true;
  volume->size = glm::vec3(1.0f);
  zone->AddComponent<Content::ContentTriggeredByTrigger>();

  Engine::Node* door = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, &root);
  door->SetName("Door");
  door->SetLocalPosition(glm::vec3(0.0f, 1.0f, -0.5f));
  // Marks where the open door stands: it differs from the door only in x, 0 against 1.2, so the
  // door slides sideways. It must stay a sibling of the door, since as its child it would move
  // along and never be reached.
  Engine::Node* open = world.CreateNode("DoorOpen", &root);
  open->SetLocalPosition(glm::vec3(1.2f, 1.0f, -0.5f));
  auto* mover = door->AddComponent<Content::ContentMoveBehaviour>();
  mover->moveDuration = 2.0f;
  mover->useTargetRotation = false;
  mover->target = open->Weak();
  auto* animator = door->AddComponent<Engine::Animator>();
  auto* animate = door->AddComponent<Content::ContentAnimateBehaviour>();
  animate->animator = animator->Weak<Engine::Animator>();
  animate->animationEnterName = "Open";
  animate->animationExitName = "Close";
  // The opened door fades to half.
  auto* fader = door->AddComponent<Content::ContentMaterialColorFader>();
  // The fader gets a list of one, and only if the primitive has a renderer.
  if (auto* r = door->GetComponent<Engine::Renderer>()) fader->objectRenderer = {r->Weak<Engine::Renderer>()};
  fader->targetColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.5f);

  Engine::Node* quizNode = world.CreateNode("Quiz", &root);
  quizNode->SetLocalPosition(glm::vec3(-1.0f, 1.5f, 0.0f));
  Engine::Node* question = world.CreateNode("Question", quizNode);
  Engine::Node* answers = world.CreateNode("Answers", quizNode);
  Engine::Node* answer = Labelled(world, "AnswerButton", *quizNode);
  // A pattern for the answer buttons, so it is kept inactive, and outside "Answers" so that the
  // container starts empty.
  answer->SetActive(false);
  auto* quiz = quizNode->AddComponent<Content::ContentQuiz>();
  quiz->_questionTerm = "Station.Quiz.Question";
  quiz->_questionTextObject = question->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  // A wrong answer shakes the question.
  auto* shake = question->AddComponent<Content::ContentUIShake>();
  shake->duration = 0.5f;
  // The shake needs a RectTransform. One that the node already has is reused, so that it doesn't
  // end up with two.
  auto* rect = question->GetComponent<Engine::RectTransform>();
  if (!rect) rect = question->AddComponent<Engine::RectTransform>();
  shake->rectTransform = rect->Weak<Engine::RectTransform>();
  quizNode->AddComponent<Content::ContentTriggeredByLookingAt>()->triggerOnlyOnce = true;
  quiz->_answerContainer = answers->Weak();
  quiz->_answerButtonPrefab = answer->Weak();
  // Pairs of a text term and whether it is right. The first must stay the term that the toast
  // uses.
  quiz->_answerList = {{"Station.Quiz.Right", true}, {"Station.Quiz.Wrong", false}};

  Engine::Node* lampNode = world.CreateNode("Lamp", &root);
  lampNode->SetLocalPosition(glm::vec3(1.0f, 1.5f, 0.0f));
  // The identifier is fixed in the template, so the lamp has the same one on each device that
  // builds this station.
  lampNode->AddComponent<Multiuser::ContentSwitch>()->identifier = "station-lamp";
  Labelled(world, "LampButton", *lampNode);

  Engine::Node* exhibit = world.CreateNode("Exhibit", &root);
  exhibit->SetLocalPosition(glm::vec3(0.0f, 1.0f, 1.5f));
  exhibit->AddComponent<Engine::BoxCollider>()->size = glm::vec3(0.3f);
  // Tapping the exhibit sends the door to it.
  exhibit->AddComponent<Content::ContentTapToMove>()->moveBehaviour = mover->Weak<Content::ContentMoveBehaviour>();
  Engine::Node* roomNode = world.CreateNode("ExhibitRoom", &root);
  // The same spot as the exhibit, which puts the exhibit's collider at the room's centre. Move the
  // two together, or the room may no longer take in the exhibit.
  roomNode->SetLocalPosition(glm::vec3(0.0f, 1.0f, 1.5f));
  roomNode->SetLocalScale(glm::vec3(1.0f));
  auto* room = roomNode->AddComponent<Multiuser::ContentWorldTrigger>();
  room->identifier = "station-room";
  // Only scene content: the map's markers have colliders too.
  const int contentLayer = world.NameToLayer(ARScene::SceneNames::kSceneLayer);
  // Shifting by a negative amount or by 32 and more is undefined, so an unknown layer leaves the
  // mask at its default. Layer 8, for instance, gives 1 << 8 = 256.
  if (contentLayer >= 0 && contentLayer < 32) room->layerMask = 1u << contentLayer;
  Labelled(world, "RoomButton", root);

  // Tapping the exhibit selects it; the guide button points the guiding line at it.
  auto* select = exhibit->AddComponent<Content::ContentTriggeredByRaycast>();
  if (contentLayer >= 0 && contentLayer < 32) select->hitLayer = 1u << contentLayer;
  exhibit->AddComponent<Content::ContentSplineController>();
  Labelled(world, "GuideButton", root);
  // A souvenir that the visitor takes along: it snaps to the camera found.
  auto* finder = root.AddComponent<Content::ContentGetTransform>();
  // Without this the finder could search as soon as it is enabled, and the souvenir would snap to
  // the camera before anyone pressed the button.
  finder->searchOnEnable = false;
  Engine::Node* souvenir = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, &root);
  souvenir->SetName("Souvenir");
  souvenir->SetLocalPosition(glm::vec3(-1.0f, 0.5f, 1.0f));
  souvenir->SetLocalScale(glm::vec3(0.1f));
  souvenir->AddComponent<Content::ContentSnapToCamera>()->offsetToCamera = glm::vec3(0.0f, -0.1f, 0.4f);
  Labelled(world, "SouvenirButton", root);
  // The stored quiz value on a score board.
  Engine::Node* score = world.CreateNode("Score", quizNode);
  auto* scoreText = score->AddComponent<Engine::Text>();
  score->AddComponent<Content::ContentUITextUpdater>()->textcomponet = scoreText->Weak<Engine::Text>();
  // Notes for the author, shown to a creator in edit mode only.
  Engine::Node* notes = world.CreateNode("AuthorNotes", &root);
  // Plain text that repeats the zone's distance and the store's key; it has to be edited by hand
  // when either changes.
  world.CreateNode("Note", notes)->AddComponent<Engine::Text>()->SetText("Door opens at 2 m; quiz key station.quiz");
  notes->AddComponent<Content::ContentOnlyVisibleInEditMode>();

  // Must sit on the station's root, because it searches for the parts from its own node and
  // expects the store, the toast and the finder on that same node.
  root.AddComponent<InteractiveStationBindings>();
}

}  // namespace

// Works on a world and not on the scene manager, so it is a separate call from registering the
// template.
void AddInteractiveKit(Engine::World& world) {
  Platform::Media::SetBundleComponentKit(world, std::make_shared<Content::KitBundleComponents>());
  Multiuser::AddSharedBundleComponents(world);
}

// Registers the builder function and not a finished tree; no node is made here.
void AddInteractiveStationTemplate(ARScene::ARSceneManager& scenes) {
  scenes.builtInPrefabs[kBuiltInInteractiveStation] = {"InteractiveStation", BuildInteractiveStation};
}

}  // namespace Mirvel::App
