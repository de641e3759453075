#include "ar/scene/RoomTrackingBehaviour.h"

#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"

namespace Mirvel::ARScene {

void RoomTrackingBehaviour::BuildSigns() {
  Engine::Node* parent = signsParent.Get();
  if (!parent) return;
  for (const VenueRoom& room : venue.rooms) {
    Engine::Node* sign = GetWorld().CreateNode(room.id, parent);
    GetWorld().CreateNode(cTitle, sign)->AddComponent<Engine::Text>();
    sign->SetActive(false);
    signs.push_back(sign->Weak());
  }
}

void RoomTrackingBehaviour::ToggleSigns(bool active) {
  if (Engine::Node* parent = signsParent.Get()) parent->SetActive(active);
}

void RoomTrackingBehaviour::ShowSignage(const std::string& roomId) {
  const VenueRoom* room = venue.Find(roomId);
  std::string title;
  for (const auto& weak : signs) {
    Engine::Node* sign = weak.Get();
    if (!sign) continue;
    const bool mine = room && sign->Name() == room->id;
    sign->SetActive(mine);
    if (!mine) continue;
    title = room->sign.empty() ? std::string() : General::ITermTranslator::Translate(room->sign);
    for (Engine::Text* text : sign->GetComponentsInChildren<Engine::Text>(true))
      if (text->GetNode().Name() == cTitle) text->SetText(title);
  }
  if (shownRoom == roomId) return;
  shownRoom = roomId;
  OnSignageChanged.Raise(roomId, title);
}

}  // namespace Mirvel::ARScene
