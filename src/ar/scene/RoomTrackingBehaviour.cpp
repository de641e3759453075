/*
 * Builds the nodes for a venue's rooms, exits and hallways and keeps the sign texts in step with
 * the shown room and the language. Signs are keyed by name: a sign's node name is its room id,
 * which ShowSignage, RetitleSigns and TermOf match against the venue. The venue, signsParent and
 * arCalibrationManager have to be set before the build methods run, since they are handed to the
 * nodes there. shownRoom tells RetitleSigns which of the new titles to report.
 */
#include "ar/scene/RoomTrackingBehaviour.h"

#include <glm/gtc/quaternion.hpp>

#include "ar/scene/QTVSignageBehaviour.h"
#include "ar/scene/RoomExitBehaviour.h"
#include "ar/scene/SceneContentBehaviours.h"
#include "engine/HorizontalLayoutGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::ARScene {

void RoomTrackingBehaviour::BuildSigns() {
  Engine::Node* parent = signsParent.Get();
  if (!parent) return;
  for (const VenueRoom& room : venue.rooms) {
    Engine::Node* sign = MakeSign(room.id, parent);
    // The centre's height is dropped: a centre of (4, 1.5, 7) puts the sign at (4, 0, 7) relative
    // to signsParent.
    sign->SetLocalPosition(glm::vec3(room.bounds.center.x, 0.0f, room.bounds.center.z));
    sign->SetActive(false);
    signs.push_back(sign->Weak());
  }
}

// Placing the sign and adding it to signs is left to the caller; ShowSignage and RetitleSigns
// reach only signs in that list.
Engine::Node* RoomTrackingBehaviour::MakeSign(const std::string& name, Engine::Node* parent) {
  Engine::Node* sign = GetWorld().CreateNode(name, parent);
  Engine::Node* panel = GetWorld().CreateNode("Panel", sign);
  panel->AddComponent<Engine::RectTransform>();
  panel->AddComponent<Engine::HorizontalLayoutGroup>();
  Engine::Node* title = GetWorld().CreateNode(cTitle, panel);
  title->AddComponent<Engine::RectTransform>();
  title->AddComponent<Engine::Text>();
  sign->AddComponent<QTVSignageBehaviour>()->arCalibrationManager = arCalibrationManager;
  return sign;
}

void RoomTrackingBehaviour::BuildPoints() {
  for (const VenuePoint& exit : venue.exits) {
    Engine::Node* point = GetWorld().CreateNode("ExitPoint_" + exit.id, &GetNode());
    point->SetLocalPosition(exit.position);
    point->SetLocalRotation(glm::angleAxis(glm::radians(exit.yaw), glm::vec3(0, 1, 0)));
    // RoomExitBehaviour compares this id with the end of its own node's name, so exit nodes have
    // to be named to match.
    point->AddComponent<SceneObjectRelationship>()->identifier = exit.id;
  }
  for (const VenuePoint& hallway : venue.hallways) {
    Engine::Node* node = GetWorld().CreateNode(hallway.id, &GetNode());
    node->SetLocalPosition(hallway.position);
    node->AddComponent<HallwayOffset>()->arCalibrationManager = arCalibrationManager;
  }
}

void RoomTrackingBehaviour::Awake() {
  Listen(Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize, [this] { RetitleSigns(); });
}

// A room's own term wins. Otherwise the format is filled in, so "{0}.{1}" and a sign named "Lobby"
// give "Lobby.Title".
std::string RoomTrackingBehaviour::TermOf(const std::string& signName) const {
  if (const VenueRoom* room = venue.Find(signName); room && !room->sign.empty()) return room->sign;
  std::string term = titleFormat;
  if (const auto at = term.find("{0}"); at != std::string::npos) term.replace(at, 3, signName);
  if (const auto at = term.find("{1}"); at != std::string::npos) term.replace(at, 3, cTitle);
  return term;
}

void RoomTrackingBehaviour::SetTitle(Engine::Node& sign, const std::string& title) {
  for (Engine::Text* text : sign.GetComponentsInChildren<Engine::Text>(true))
    if (text->GetNode().Name() == cTitle) text->SetText(title);
  if (auto* keeper = sign.GetComponent<QTVSignageBehaviour>()) keeper->Reset();
}

void RoomTrackingBehaviour::RetitleSigns() {
  std::string shownTitle;
  for (const auto& weak : signs) {
    Engine::Node* sign = weak.Get();
    if (!sign) continue;
    const std::string title = General::ITermTranslator::Translate(TermOf(sign->Name()));
    if (title.empty()) continue;
    SetTitle(*sign, title);
    if (sign->Name() == shownRoom) shownTitle = title;
  }
  // Listeners hear of a language change only if the shown room's sign still exists and got a
  // non-empty title.
  if (!shownRoom.empty() && !shownTitle.empty()) OnSignageChanged.Raise(shownRoom, shownTitle);
}

void RoomTrackingBehaviour::ToggleSigns(bool active) {
  if (Engine::Node* parent = signsParent.Get()) parent->SetActive(active);
}

void RoomTrackingBehaviour::ShowSignage(const std::string& roomId) {
  // An id the venue does not know leaves room null, which hides the listed signs and reports an
  // empty title.
  const VenueRoom* room = venue.Find(roomId);
  std::string title;
  for (const auto& weak : signs) {
    Engine::Node* sign = weak.Get();
    if (!sign) continue;
    const bool mine = room && sign->Name() == room->id;
    sign->SetActive(mine);
    if (!mine) continue;
    title = room->sign.empty() ? std::string() : General::ITermTranslator::Translate(room->sign);
    SetTitle(*sign, title);
  }
  // Showing the same room again refreshes its sign and text but raises no event.
  if (shownRoom == roomId) return;
  // Stored before the event, so that a handler reading shownRoom already sees the new room.
  shownRoom = roomId;
  OnSignageChanged.Raise(roomId, title);
}

}  // namespace Mirvel::ARScene
