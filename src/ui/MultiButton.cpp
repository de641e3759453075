/*
 * Steps a button through its faces and raises a face's event as it is entered or left. Clicks and
 * code share SetButtonFace, UnsetButtonFace and currentFace, while SetActive adds the colour and
 * the active flag. With callButtonActionOnChangeFromCode off, changes from code raise no events,
 * but clicks still do. A group listens to its members' clicks and deactivates the others.
 */
#include "ui/MultiButton.h"

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"

namespace Mirvel::UI {

void MultiButton::Awake() {
  if (!button) button = Engine::MakeWeak(GetNode().GetComponent<Engine::Button>());
  if (!image) image = Engine::MakeWeak(GetNode().GetComponent<Engine::Image>());
  if (!buttonText) buttonText = Engine::MakeWeak(GetNode().GetComponentInChildren<Engine::Text>(true));
  if (startActive) isButtonActive = true;
}

void MultiButton::Start() {
  if (Engine::Button* b = button.Get()) Listen(b->OnClick(), [this] { OnClick(); });
}

void MultiButton::OnEnable() {
  if (!buttonFaces.empty() && startActive) SetButtonFace(0);
}

bool MultiButton::SetButtonFace(int index) {
  // Quiet, unlike a wrong index: Reset asks for face 0 even on a button without faces.
  if (buttonFaces.empty() && index == 0) return false;
  if (index < 0 || index >= static_cast<int>(buttonFaces.size())) {
    Engine::Log::Error("MultiButton on \"" + GetNode().Name() + "\": face " + std::to_string(index) +
                       " does not exist (it has " + std::to_string(buttonFaces.size()) + "); pass 0 to " +
                       std::to_string(static_cast<int>(buttonFaces.size()) - 1) + ".");
    return false;
  }
  // Written before the event is raised, so a handler that reads currentFace sees the new face.
  currentFace = index;
  const ButtonInfo& face = buttonFaces[index];
  if (Engine::Image* i = image.Get()) i->SetSprite(face.image);
  if (Engine::Text* t = buttonText.Get()) t->SetText(face.buttonText);
  if (callButtonActionOnChangeFromCode && face.buttonOnClick) face.buttonOnClick->Raise(true);
  return true;
}

void MultiButton::UnsetButtonFace(int index) {
  if (index < 0 || index >= static_cast<int>(buttonFaces.size())) return;
  if (callButtonActionOnChangeFromCode && buttonFaces[index].buttonOnClick) buttonFaces[index].buttonOnClick->Raise(false);
}

void MultiButton::SetNextButtonFace() {
  if (buttonFaces.empty()) return;
  UnsetButtonFace(currentFace);
  const int count = static_cast<int>(buttonFaces.size());
  if (deactivateAfterLastFace && currentFace == count - 1) {
    SetActive(false);
    // Moved on only after SetActive, which still addresses the last face. With three faces, 2
    // becomes 3 % 3 = 0, so the next activation starts at the first face.
    currentFace = (currentFace + 1) % count;
    return;
  }
  currentFace = (currentFace + 1) % count;
  SetButtonFace(currentFace);
}

void MultiButton::SetActive(bool active) {
  isButtonActive = active;
  const glm::vec4 colour = active ? activeColor : inactiveColor;
  if (Engine::Image* i = image.Get()) i->SetColor(colour);
  if (Engine::Text* t = buttonText.Get()) t->SetColor(colour);
  if (buttonFaces.empty()) return;
  if (active)
    SetButtonFace(currentFace);
  else
    UnsetButtonFace(currentFace);
}

void MultiButton::SetInteractable(bool interactable, bool setActive) {
  if (setActive) SetActive(interactable);
  if (Engine::Button* b = button.Get()) b->SetInteractable(interactable);
}

void MultiButton::Reset() {
  UnsetButtonFace(currentFace);
  SetButtonFace(0);
  if (!startActive) SetActive(false);
}

void MultiButton::OnClick() {
  // The flag is forced on for the click and put back afterwards. A click on an inactive button
  // only activates its current face; a further click advances if cycleFacesOnClick is set.
  const bool saved = callButtonActionOnChangeFromCode;
  callButtonActionOnChangeFromCode = true;
  if (!isButtonActive)
    SetActive(true);
  else if (cycleFacesOnClick)
    SetNextButtonFace();
  else
    SetButtonFace(currentFace);
  callButtonActionOnChangeFromCode = saved;
}

void MultiButtonGroup::Start() {
  for (const auto& weak : buttonGroup) {
    MultiButton* member = weak.Get();
    Engine::Button* b = member ? member->button.Get() : nullptr;
    // A member's button must be known by now, set beforehand or found in its Awake; a member
    // without one is skipped and its clicks deactivate no other.
    if (!b) continue;
    Listen(b->OnClick(), [this, weak] {
      for (const auto& other : buttonGroup)
        if (MultiButton* o = other.Get(); o && o != weak.Get()) o->SetActive(false);
    });
  }
}

}  // namespace Mirvel::UI
