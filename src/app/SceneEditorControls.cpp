/*
 * Builds the scene editor's controls in code and hands them to the SceneListItemManager that runs
 * them. BuildSceneEditorControls walks down the rows with one counter, and the helpers create a
 * node for each row, place it by its index and split it into parts by anchors. Fields, switches,
 * the slider and the station row are stored on the editor as weak handles, while the world's node
 * tree holds the nodes themselves. Switches, action buttons and the slider are bound here to
 * editor methods; the field buttons, the title button and the station button are only created and
 * get no listener here.
 */
#include "app/SceneEditorControls.h"

#include <glm/glm.hpp>

#include "app/AppScenes.h"
#include "editor/DeridiriItemField.h"
#include "editor/SceneListItemManager.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "screens/ToggleSlider.h"

namespace Mirvel::App {

namespace {

using Editor::SceneListItemManager;

constexpr float kRowWidth = kEditorRowWidth;
constexpr float kRowHeight = 56.0f;
// The pitch exceeds the row height by 8 units, which is the gap between neighbouring rows; raising
// the height to 64 or more would make rows touch or overlap.
constexpr float kRowPitch = 64.0f;
constexpr float kTopRowY = 1200.0f;


// Fills its parent's rectangle.
void Stretch(Engine::Node& node) {
  auto* rect = node.GetComponent<Engine::RectTransform>();
  rect->SetAnchorMin({0.0f, 0.0f});
  // With the anchors on the parent's corners, a size delta of zero means exactly the parent's
  // size, so the node follows when the parent is resized.
  rect->SetAnchorMax({1.0f, 1.0f});
  rect->SetSizeDelta({0.0f, 0.0f});
  rect->SetAnchoredPosition({0.0f, 0.0f});
}

// A part of a row: `share` of its width, from `from` (0 left, 1 right).
void Part(Engine::Node& node, float from, float share) {
  auto* rect = node.GetComponent<Engine::RectTransform>();
  rect->SetAnchorMin({from, 0.0f});
  // Fractions are of the direct parent, not of the whole row, and `from + share` has to stay
  // within 1 to remain inside it. For example, 0.3 and 0.7 span from 0.3 to the right edge.
  rect->SetAnchorMax({from + share, 1.0f});
  rect->SetSizeDelta({0.0f, 0.0f});
  rect->SetAnchoredPosition({0.0f, 0.0f});
}

}  // namespace

// Rows run down the editor from its top, one pitch apart, all in the upper
// half of the screen: the navigation buttons stay over the lower half.
void PlaceEditorRow(Engine::Node& node, int row, float width, float x) {
  auto* rect = node.GetComponent<Engine::RectTransform>();
  rect->SetSizeDelta({width, kRowHeight});
  // Row 0 sits at 1200 and each further row 64 lower, so row 3 is at 1200 - 192 = 1008. Anchors
  // are left as the node already has them.
  rect->SetAnchoredPosition({x, kTopRowY - kRowPitch * static_cast<float>(row)});
}

Engine::Button* EditorTapTarget(Engine::Node& node) {
  node.AddComponent<Engine::Image>();
  return node.AddComponent<Engine::Button>();
}

Engine::Text* EditorLabel(Engine::World& world, Engine::Node& parent, const std::string& name, const std::string& text) {
  Engine::Node* node = UiNode(world, parent, name);
  Stretch(*node);
  auto* label = node->AddComponent<Engine::Text>();
  label->SetText(text);
  return label;
}

// A field: its title on the left; assigned, the value (input or label) and
// the clear button; unassigned, the add button.
Engine::WeakPtr<Editor::DeridiriItemField> BuildEditorField(Engine::World& world, Engine::Node& parent,
                                                            const std::string& name, const std::string& titleTerm,
                                                            int row) {
  // The row holds two sibling groups over the same right-hand 70%, one for each state, so only one
  // of them should be active at a time.
  Engine::Node* node = UiNode(world, parent, name);
  PlaceEditorRow(*node, row);
  auto* field = node->AddComponent<Editor::DeridiriItemField>();
  Engine::Node* titleNode = UiNode(world, *node, "Title");
  Part(*titleNode, 0.0f, 0.3f);
  field->title = titleNode->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  field->SetTitle(titleTerm);

  Engine::Node* assigned = UiNode(world, *node, "Assigned");
  Part(*assigned, 0.3f, 0.7f);
  Engine::Node* input = UiNode(world, *assigned, "Input");
  // Input and Value take the same 80% of the group, and Clear takes the rest. In terms of the row,
  // that is 0.3 to 0.86 for the value and 0.86 to 1 for the button.
  Part(*input, 0.0f, 0.8f);
  input->AddComponent<Engine::Image>();
  auto* inputField = input->AddComponent<Engine::InputField>();
  inputField->textComponent = EditorLabel(world, *input, "Text", "")->Weak<Engine::Text>();
  field->valueInputField = inputField->Weak<Engine::InputField>();
  Engine::Node* value = UiNode(world, *assigned, "Value");
  Part(*value, 0.0f, 0.8f);
  field->valueLabel = value->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  Engine::Node* clear = UiNode(world, *assigned, "Clear");
  Part(*clear, 0.8f, 0.2f);
  field->clearButton = EditorTapTarget(*clear)->Weak<Engine::Button>();
  // A new field starts out unassigned: this group is hidden while the add button's group stays
  // active.
  assigned->SetActive(false);
  field->Assigned = assigned->Weak();

  Engine::Node* unassigned = UiNode(world, *node, "Unassigned");
  Part(*unassigned, 0.3f, 0.7f);
  Engine::Node* add = UiNode(world, *unassigned, "Add");
  Stretch(*add);
  field->assignButton = EditorTapTarget(*add)->Weak<Engine::Button>();
  field->Unassigned = unassigned->Weak();
  return field->Weak<Editor::DeridiriItemField>();
}

namespace {

// A switch in its own row (the row is what the editor shows or hides),
// bound to the editor's operation with the new state.
Engine::WeakPtr<Screens::ToggleSlider> Switch(Engine::World& world, Engine::Node& parent, SceneListItemManager& editor,
                                              const std::string& name, int row,
                                              void (SceneListItemManager::*onToggle)(bool)) {
  // The label spans the whole row and the toggle covers its right quarter. Hiding the control
  // means hiding this row node, the toggle's parent, or the label would stay behind.
  Engine::Node* rowNode = UiNode(world, parent, name + "Row");
  PlaceEditorRow(*rowNode, row);
  EditorLabel(world, *rowNode, "Label", name);
  Engine::Node* node = UiNode(world, *rowNode, name + "Switch");
  Part(*node, 0.75f, 0.25f);
  node->AddComponent<Engine::Image>();
  auto* toggle = node->AddComponent<Screens::ToggleSlider>();
  // The callbacks hold a weak handle rather than the reference, so an event that arrives after the
  // editor is gone does nothing.
  auto weak = editor.Weak<SceneListItemManager>();
  // The toggle reports on and off as two separate events; both lead to the same editor method,
  // with true here and false below.
  editor.Listen(toggle->onEnable, [weak, onToggle] {
    if (SceneListItemManager* e = weak.Get()) (e->*onToggle)(true);
  });
  editor.Listen(toggle->onDisable, [weak, onToggle] {
    if (SceneListItemManager* e = weak.Get()) (e->*onToggle)(false);
  });
  return toggle->Weak<Screens::ToggleSlider>();
}

void ActionButton(Engine::World& world, Engine::Node& parent, SceneListItemManager& editor, const std::string& name,
                  int row, float x, void (SceneListItemManager::*onPress)()) {
  Engine::Node* node = UiNode(world, parent, name);
  // Two of these share a row. Each is half the row less 10 wide, so with centres a quarter row
  // either side of the middle, 10 units remain between them.
  PlaceEditorRow(*node, row, kRowWidth / 2.0f - 10.0f, x);
  EditorLabel(world, *node, "Label", name);
  auto weak = editor.Weak<SceneListItemManager>();
  editor.Listen(EditorTapTarget(*node)->OnClick(), [weak, onPress] {
    if (SceneListItemManager* e = weak.Get()) (e->*onPress)();
  });
}

}  // namespace

void BuildSceneEditorControls(Engine::World& world, SceneListItemManager& editor) {
  Engine::Node& node = editor.GetNode();
  // The editor comes in as a page once its fill is done (the scene list fades it in).
  node.AddComponent<Engine::CanvasGroup>();
  Engine::Node* controls = UiNode(world, node, "Controls");
  int row = 0;

  // The title already exists on the editor, so it is moved into row 0 rather than created, and
  // made pressable.
  if (Engine::Text* title = editor.titleText.Get()) {
    PlaceEditorRow(title->GetNode(), row);
    title->GetNode().AddComponent<Engine::Button>();
  }
  // The counter advances even without a title, so the rows below keep their positions and row 0
  // just stays empty.
  ++row;
  Engine::Node* station = UiNode(world, *controls, "AssignToStation");
  PlaceEditorRow(*station, row++);
  EditorLabel(world, *station, "Label", "Popup.AssignToStation");
  EditorTapTarget(*station);
  // The editor receives the node here, not the Button component that EditorTapTarget returns.
  editor.assignToStationButton = station->Weak();

  // From here on the order of the calls is the order on screen, since each one takes the current
  // index and then advances it. Inserting a call shifts everything after it down by one pitch.
  editor.dateItemField = BuildEditorField(world, *controls, "DateField", "Popup.AssignDate", row++);
  editor.descriptionItemField = BuildEditorField(world, *controls, "DescriptionField", "Description", row++);
  editor.locationItemField = BuildEditorField(world, *controls, "LocationField", "Location", row++);
  editor.audioItemField = BuildEditorField(world, *controls, "AudioField", "Audio", row++);

  editor.keepSceneVisibleToggle =
      Switch(world, *controls, editor, "KeepVisible", row++, &SceneListItemManager::OnToggleKeepVisible);
  editor.humanSegmentationToggle =
      Switch(world, *controls, editor, "HumanSegmentation", row++, &SceneListItemManager::OnToggleHumanSegmentation);
  editor.glimoModeToggle = Switch(world, *controls, editor, "GlimoMode", row++, &SceneListItemManager::OnToggleGlimoMode);
  editor.dirIndicatorToggle =
      Switch(world, *controls, editor, "DirectionIndicator", row++, &SceneListItemManager::OnToggleDirectionIndicator);
  editor.indoorShadowsToggle =
      Switch(world, *controls, editor, "IndoorShadows", row++, &SceneListItemManager::OnToggleIndoorShadows);
  editor.shadowsEnabled =
      Switch(world, *controls, editor, "ShadowsEnabled", row++, &SceneListItemManager::OnToggleShadowsEnabled);
  editor.audioAutoPlayToggle =
      Switch(world, *controls, editor, "AudioAutoPlay", row++, &SceneListItemManager::OnToggleAudioAutoPlay);

  Engine::Node* distance = UiNode(world, *controls, "ShowDistanceSlider");
  PlaceEditorRow(*distance, row++);
  distance->AddComponent<Engine::Image>();
  auto* slider = distance->AddComponent<Engine::Slider>();
  slider->SetMaxValue(kShowSceneDistanceSliderMetres);
  slider->SetWholeNumbers(true);
  auto weak = editor.Weak<SceneListItemManager>();
  // Listening starts after the range and whole-number setting are in place, so nothing raised by
  // that setup reaches the editor.
  editor.Listen(slider->OnValueChanged, [weak](float metres) {
    if (SceneListItemManager* e = weak.Get()) e->OnChangeShowSceneDistance(metres);
  });
  editor.showSceneDistanceSlider = slider->Weak<Engine::Slider>();

  const float left = -kRowWidth / 4.0f, right = kRowWidth / 4.0f;
  // The left button of each pair passes `row` unchanged and the right one advances it, which keeps
  // both on one line. The pairs land on rows 14 and 15, the last at 1200 - 960 = 240.
  ActionButton(world, *controls, editor, "ShowInAR", row, left, &SceneListItemManager::ShowInAR);
  ActionButton(world, *controls, editor, "CloseSceneEditor", row++, right, &SceneListItemManager::CloseDetailView);
  ActionButton(world, *controls, editor, "DeleteAllObjects", row, left, &SceneListItemManager::DeleteAllObjects);
  ActionButton(world, *controls, editor, "DeleteScene", row++, right, &SceneListItemManager::DeleteScene);
}

}  // namespace Mirvel::App
