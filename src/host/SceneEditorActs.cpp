/*
 * Performs one editor act as a run of touches and keystrokes on the live UI. The public calls find
 * the control, through the editor's weak pointers or as given, and hand it to file-local helpers.
 * Those ask PointOn for a screen point first and then put a finger there with TouchScreen, passing
 * stepFrame along. Results share one convention: none means the act was done, a string says what
 * prevented it. Text goes through TypeInto, which relies on Tap having focused the input.
 */
#include "host/SceneEditorActs.h"

#include <cstdlib>
#include <vector>

#include <glm/glm.hpp>

#include "host/StationEditorActs.h"
#include "host/VisitorRoad.h"
#include "editor/DeridiriItemField.h"
#include "editor/SceneListItemManager.h"
#include "engine/Button.h"
#include "engine/GraphicRaycaster.h"
#include "engine/RectTransformUtility.h"
#include "engine/InputField.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "screens/ToggleSlider.h"

namespace Mirvel::App {

namespace {

// Clears the touch list after a gesture, so the Ended touch of its last step is not still there
// for the next frame. No frame is stepped here.
void Lift(Engine::World& world) {
  world.Service<Engine::InputState>().BeginFrame();
  world.Service<Engine::InputState>().SetTouches({});
}

// Where a finger on `node` lands, `along` its width (0 left edge, 1 right
// edge) at mid height, or what stands in the way.
std::optional<std::string> PointOn(Engine::World& world, Engine::Node& node, float along, glm::vec2& at) {
  if (!node.ActiveInHierarchy()) return "\"" + node.Name() + "\" is not shown";
  auto* rect = node.GetComponent<Engine::RectTransform>();
  if (!rect) return "\"" + node.Name() + "\" has no place on the screen";
  // World corners are screen pixels only on an overlay canvas; the app's
  // master canvas draws through a camera.
  const auto corners = rect->GetWorldCorners();
  glm::vec2 low(0.0f), high(0.0f);
  if (!Engine::RectTransformUtility::WorldToScreenPoint(node, corners[0], low) ||
      !Engine::RectTransformUtility::WorldToScreenPoint(node, corners[2], high))
    return "\"" + node.Name() + "\" is not on the screen";
  // With the left edge at 100, the right edge at 300 and `along` 0.25, the finger lands at x =
  // 150.
  at = glm::vec2(glm::mix(low.x, high.x, along), (low.y + high.y) * 0.5f);
  const Engine::RaycastResult hit = Engine::GraphicRaycaster::Raycast(world, at);
  Engine::Node* top = hit.GetNode();
  if (!top) return "nothing on the screen takes a touch on \"" + node.Name() + "\"";
  // A hit on a descendant counts as a hit on the node, since a button's label or a slider's handle
  // may be what the ray meets first.
  if (top != &node && !top->IsChildOf(&node)) {
    std::string path = top->Name();
    for (const Engine::Node* up = top->Parent(); up; up = up->Parent()) path = up->Name() + "/" + path;
    return "\"" + path + "\" lies over \"" + node.Name() + "\"";
  }
  return std::nullopt;
}

std::optional<std::string> Tap(Engine::World& world, Engine::Node& node, const std::function<void()>& stepFrame) {
  glm::vec2 at;
  // The check comes before the first touch, so a blocked tap steps no frame and leaves the input
  // as it was.
  if (auto blocked = PointOn(world, node, 0.5f, at)) return blocked;
  TouchScreen(world, at, Engine::TouchPhase::Began, stepFrame);
  TouchScreen(world, at, Engine::TouchPhase::Ended, stepFrame);
  Lift(world);
  return std::nullopt;
}

// Drags from the place of the present value to the place of `value`, both taken as fractions of
// the slider's width. On a slider from 0 to 50 standing at 10, a drag to 20 runs from 0.2 to 0.4.
std::optional<std::string> DragSlider(Engine::World& world, Engine::Slider& slider, float value,
                                      const std::function<void()>& stepFrame) {
  const float span = slider.MaxValue() - slider.MinValue();
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too. A
  // zero span is refused because the fraction below divides by it.
  if (!(value >= slider.MinValue() && value <= slider.MaxValue()) || span == 0.0f)
    return "the slider runs from " + std::to_string(slider.MinValue()) + " to " + std::to_string(slider.MaxValue());
  glm::vec2 from, to;
  if (auto blocked = PointOn(world, slider.GetNode(), slider.NormalizedValue(), from)) return blocked;
  // Both ends are checked before the finger goes down, so a covered target cannot leave a drag
  // half done.
  if (auto blocked = PointOn(world, slider.GetNode(), (value - slider.MinValue()) / span, to)) return blocked;
  TouchScreen(world, from, Engine::TouchPhase::Began, stepFrame);
  TouchScreen(world, glm::mix(from, to, 0.5f), Engine::TouchPhase::Moved, stepFrame);
  TouchScreen(world, to, Engine::TouchPhase::Moved, stepFrame);
  TouchScreen(world, to, Engine::TouchPhase::Ended, stepFrame);
  Lift(world);
  return std::nullopt;
}

// A tap focuses the input; the keyboard deletes what stands there, types
// the text and ends with its return key.
std::optional<std::string> TypeInto(Engine::World& world, Engine::InputField& input, const std::string& text,
                                    const std::function<void()>& stepFrame) {
  if (auto blocked = Tap(world, input.GetNode(), stepFrame)) return blocked;
  // Type and Submit act on the input object directly, not through the touched screen, so without
  // this test text could reach an input the tap had not opened.
  if (!input.IsFocused()) return "a tap on \"" + input.GetNode().Name() + "\" did not focus it";
  while (!input.GetText().empty()) input.Backspace();
  input.Type(text);
  input.Submit();
  stepFrame();
  return std::nullopt;
}

std::optional<std::string> TypeIntoField(Engine::World& world, Editor::DeridiriItemField& field,
                                         const std::string& text, const std::function<void()>& stepFrame) {
  if (text.empty()) {
    if (!field.IsAssigned()) return std::nullopt;
    Engine::Button* clear = field.clearButton.Get();
    if (!clear) return "the field has no clear button";
    return Tap(world, clear->GetNode(), stepFrame);
  }
  // An unassigned field gets its add button tapped first. The input is looked up after that tap,
  // and TypeInto checks anew that it is shown and uncovered.
  if (!field.IsAssigned()) {
    Engine::Button* add = field.assignButton.Get();
    if (!add) return "the field has no add button";
    if (auto blocked = Tap(world, add->GetNode(), stepFrame)) return blocked;
  }
  Engine::InputField* input = field.valueInputField.Get();
  if (!input) return "the field has no input";
  return TypeInto(world, *input, text, stepFrame);
}

}  // namespace

std::optional<std::string> TapControl(Engine::World& world, Engine::Node& node, const std::function<void()>& stepFrame) {
  return Tap(world, node, stepFrame);
}

std::optional<std::string> TypeIntoItemField(Engine::World& world, Editor::DeridiriItemField& field,
                                             const std::string& text, const std::function<void()>& stepFrame) {
  return TypeIntoField(world, field, text, stepFrame);
}

// One tap turns the switch over from whatever state it is in. The state is not read, so the same
// call twice is two taps.
std::optional<std::string> FlipSceneSwitch(Engine::World& world, Editor::SceneListItemManager& editor,
                                           const std::string& name, const std::function<void()>& stepFrame) {
  const std::pair<const char*, Engine::WeakPtr<Screens::ToggleSlider>*> switches[] = {
      {"keepVisible", &editor.keepSceneVisibleToggle},     {"humanSegmentation", &editor.humanSegmentationToggle},
      {"glimoMode", &editor.glimoModeToggle},              {"directionIndicator", &editor.dirIndicatorToggle},
      {"indoorShadows", &editor.indoorShadowsToggle},      {"shadowsEnabled", &editor.shadowsEnabled},
      {"audioAutoPlay", &editor.audioAutoPlayToggle},
  };
  for (const auto& [switchName, toggle] : switches) {
    if (name != switchName) continue;
    Screens::ToggleSlider* t = toggle->Get();
    if (!t) return "the scene editor has no " + name + " switch";
    return Tap(world, t->GetNode(), stepFrame);
  }
  return "no switch \"" + name +
         "\"; the switches are keepVisible, humanSegmentation, glimoMode, directionIndicator, indoorShadows, "
         "shadowsEnabled, audioAutoPlay";
}

// The outer optional tells whether the field name is known here, the inner one carries the act's
// result. A helper that succeeds returns an empty optional, which arrives wrapped in an engaged
// outer one, so "done" and "not handled" stay distinct.
std::optional<std::optional<std::string>> TypeIntoSceneControl(Engine::World& world,
                                                               Editor::SceneListItemManager& editor,
                                                               const std::string& field, const std::string& text,
                                                               const std::function<void()>& stepFrame) {
  if (field == "description" || field == "location") {
    Editor::DeridiriItemField* f = (field == "description" ? editor.descriptionItemField : editor.locationItemField).Get();
    if (!f) return std::optional<std::string>("the scene editor has no " + field + " field");
    return TypeIntoField(world, *f, text, stepFrame);
  }
  // The title's tap opens its popup; the date field's add button its date
  // picker; the station button the list of stations.
  if (field == "title") {
    Engine::Text* title = editor.titleText.Get();
    if (!title) return std::optional<std::string>("the scene editor has no title");
    return EnterIntoTextPopup(world, title->GetNode(), text, stepFrame);
  }
  if (field == "date") {
    Editor::DeridiriItemField* date = editor.dateItemField.Get();
    if (!date) return std::optional<std::string>("the scene editor has no date field");
    return EnterIntoDateField(world, *date, text, stepFrame);
  }
  if (field == "station") {
    Engine::Node* button = editor.assignToStationButton.Get();
    if (!button) return std::optional<std::string>("the scene editor has no station button");
    return ChooseInPopupList(world, *button, text, stepFrame);
  }
  if (field == "distance") {
    Engine::Slider* slider = editor.showSceneDistanceSlider.Get();
    if (!slider) return std::optional<std::string>("the scene editor has no distance slider");
    char* end = nullptr;
    const float metres = std::strtof(text.c_str(), &end);
    // strtof stops at the first character it cannot use: "2.5" ends at the terminator, "2.5 m" at
    // the space and is refused. Empty text needs its own test, as it also ends at the terminator,
    // with value 0. "nan" parses, and DragSlider's range test then refuses it.
    if (text.empty() || *end != '\0') return std::optional<std::string>("\"" + text + "\" is not a distance in metres");
    return DragSlider(world, *slider, metres, stepFrame);
  }
  return std::nullopt;
}

}  // namespace Mirvel::App
