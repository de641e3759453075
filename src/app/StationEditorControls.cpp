/*
 * Builds the station editor's widgets in code and ties each one to a member function of the
 * station editor or the calibration editor. BuildStationEditorControls makes a node named
 * "Controls" and fills it; BuildStationCalibrationControls finds that node by name, or makes it,
 * and adds its own widgets there. Both take their positions from one row list, so a change to that
 * list moves the controls of both. Handlers hold weak pointers and check them when they fire, so a
 * tap that comes after its editor is gone does nothing.
 */
#include "app/StationEditorControls.h"

#include <string>
#include <tuple>

#include "app/AppScenes.h"
#include "app/SceneEditorControls.h"
#include "editor/DeridiriItemField.h"
#include "editor/StationCalibrationEditor.h"
#include "editor/StationListItemManager.h"
#include "editor/TagToggleBehaviour.h"
#include "engine/Button.h"
#include "engine/Dropdown.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "screens/ToggleSlider.h"

namespace Mirvel::App {

namespace {

using Editor::StationCalibrationEditor;
using Editor::StationListItemManager;

// Values count up from 0, so the order here is the order of the row indices: kPlaceRow is 10,
// kCalibrationRow 11 and kTagsRow 16. Inserting an entry shifts the index of each one after it.
// Three rows are shared: kPlaceRow and kPreviewRow hold two halves, kThumbnailRow three thirds.
enum Row : int {
  kTitleRow = 0,
  kOrderRow,
  kFromRow,
  kToRow,
  kProgressRow,
  kNotesRow,
  kARRow,
  kPinnedRow,
  kMultiUserRow,
  kCloudAnchorsRow,
  kPlaceRow,
  kCalibrationRow,
  kAnchorsRow,
  kPreviewRow,
  kThumbnailRow,
  kIntroVideoRow,
  kTagsRow,
};

// Cells are 10 units narrower than their share of the row, which leaves a gap between neighbours.
// Taking x as a cell's centre, a row 600 wide gives halves of 290 at -150 and 150, covering -295
// to -5 and 5 to 295.
constexpr float kHalf = kEditorRowWidth / 2.0f - 10.0f;
constexpr float kLeft = -kEditorRowWidth / 4.0f;
constexpr float kRight = kEditorRowWidth / 4.0f;
// For a row 600 wide this is 190. The thumbnail row places its three cells at minus a third of the
// width, at 0 and at plus a third: -200, 0 and 200.
constexpr float kThird = kEditorRowWidth / 3.0f - 10.0f;

// The owner is both the listener and the object the action runs on. The action is copied into a
// non-mutable lambda, so it must be copyable and callable when const.
template <class E, class F>
void OnTap(E& owner, Engine::Button& button, F&& action) {
  auto weak = owner.template Weak<E>();
  owner.Listen(button.OnClick(), [weak, action] {
    if (E* o = weak.Get()) action(*o);
  });
}

// An existing text of the editor made a tap target in its row.
void TapText(StationListItemManager& editor, const Engine::WeakPtr<Engine::Text>& text, int row,
             void (StationListItemManager::*onTap)()) {
  // The text is optional: without one, the row stays empty and no button is made.
  Engine::Text* t = text.Get();
  if (!t) return;
  PlaceEditorRow(t->GetNode(), row);
  // The button goes on the text's own node, so no extra node is needed, and the text keeps the
  // parent it already had.
  auto* button = t->GetNode().AddComponent<Engine::Button>();
  OnTap(editor, *button, [onTap](StationListItemManager& e) { (e.*onTap)(); });
}

// The slider reports on and off as two separate events; both are joined here into one member
// function that takes the new state. The name is used three times: "Pinned" gives the nodes
// "PinnedRow" and "PinnedSwitch" and is also passed to the label.
Engine::WeakPtr<Screens::ToggleSlider> Switch(Engine::World& world, Engine::Node& parent,
                                              StationListItemManager& editor, const std::string& name, int row,
                                              void (StationListItemManager::*onToggle)(bool)) {
  Engine::Node* rowNode = UiNode(world, parent, name + "Row");
  PlaceEditorRow(*rowNode, row);
  EditorLabel(world, *rowNode, "Label", name);
  Engine::Node* node = UiNode(world, *rowNode, name + "Switch");
  auto* rect = node->GetComponent<Engine::RectTransform>();
  // Anchors from 0.75 to 1 with a zero size delta make the switch fill the right quarter of its
  // row: in a row 400 wide, the last 100 units.
  rect->SetAnchorMin({0.75f, 0.0f});
  rect->SetAnchorMax({1.0f, 1.0f});
  rect->SetSizeDelta({0.0f, 0.0f});
  node->AddComponent<Engine::Image>();
  auto* toggle = node->AddComponent<Screens::ToggleSlider>();
  auto weak = editor.Weak<StationListItemManager>();
  editor.Listen(toggle->onEnable, [weak, onToggle] {
    if (StationListItemManager* e = weak.Get()) (e->*onToggle)(true);
  });
  editor.Listen(toggle->onDisable, [weak, onToggle] {
    if (StationListItemManager* e = weak.Get()) (e->*onToggle)(false);
  });
  return toggle->Weak<Screens::ToggleSlider>();
}

// One tag switch, its label left and its switch right, in its half of the
// tag row (the first tag left, the second right); its changes reach
// OnTagToggle with the new state.
void BuildTagSwitch(Engine::World& world, Engine::Node& root) {
  auto* rect = root.AddComponent<Engine::RectTransform>();
  // The parent's child count serves as the index, so the node must already hang under its parent
  // when this runs. One child means this is the first tag and takes the left half; two or more
  // give the right half. Any other child of the parent would count too.
  const bool first = !root.Parent() || root.Parent()->ChildCount() <= 1;
  rect->SetAnchorMin({first ? 0.0f : 0.5f, 0.0f});
  rect->SetAnchorMax({first ? 0.5f : 1.0f, 1.0f});
  rect->SetSizeDelta({-10.0f, 0.0f});
  rect->SetAnchoredPosition({0.0f, 0.0f});
  auto* tag = root.AddComponent<Editor::TagToggleBehaviour>();
  tag->tagToggleLabel = EditorLabel(world, root, "Label", "")->Weak<Engine::Text>();
  Engine::Node* node = UiNode(world, root, "Switch");
  auto* switchRect = node->GetComponent<Engine::RectTransform>();
  switchRect->SetAnchorMin({0.6f, 0.0f});
  switchRect->SetAnchorMax({1.0f, 1.0f});
  switchRect->SetSizeDelta({0.0f, 0.0f});
  node->AddComponent<Engine::Image>();
  auto* toggle = node->AddComponent<Screens::ToggleSlider>();
  tag->tagSwitch = toggle->Weak<Screens::ToggleSlider>();
  auto weak = tag->Weak<Editor::TagToggleBehaviour>();
  // The tag component is the listener here, not the station editor, so each switch reports to its
  // own tag.
  tag->Listen(toggle->onEnable, [weak] {
    if (Editor::TagToggleBehaviour* t = weak.Get()) t->OnTagToggle(true);
  });
  tag->Listen(toggle->onDisable, [weak] {
    if (Editor::TagToggleBehaviour* t = weak.Get()) t->OnTagToggle(false);
  });
}

// A labelled button in half a row.
Engine::Button* HalfButton(Engine::World& world, Engine::Node& node, const std::string& label, int row, float x) {
  // The caller supplies the node, so this works for a fresh node as well as for the preview
  // buttons that already exist. Pass kLeft or kRight as x; other values do not line up with the
  // half-row width.
  PlaceEditorRow(node, row, kHalf, x);
  EditorLabel(world, node, "Label", label);
  return EditorTapTarget(node);
}

}  // namespace

// The editor's text, thumbnail and tag section pointers are read once, during this call, so they
// must be set before it; one that is empty is skipped. The controls made here are written back
// into the editor's item and toggle members.
void BuildStationEditorControls(Engine::World& world, StationListItemManager& editor) {
  Engine::Node* controls = UiNode(world, editor.GetNode(), "Controls");
  TapText(editor, editor.titleText, kTitleRow, &StationListItemManager::OnTitleTapped);
  TapText(editor, editor.stationOrder, kOrderRow, &StationListItemManager::OnOrderTapped);

  auto weak = editor.Weak<StationListItemManager>();
  // Captures by reference are fine for this helper because it is only called inside this function.
  // The callbacks it stores outlive the call, so they copy the weak pointer and the member pointer
  // instead. A null member pointer leaves that callback unset.
  const auto field = [&](const char* name, const char* title, int row, StationListItemManager::ItemField& item,
                         void (StationListItemManager::*onSelect)(), void (StationListItemManager::*onClear)()) {
    item.control = BuildEditorField(world, *controls, name, title, row);
    Editor::DeridiriItemField* f = item.control.Get();
    if (onSelect)
      f->onSelect = [weak, onSelect](const std::string&) {
        if (StationListItemManager* e = weak.Get()) (e->*onSelect)();
      };
    if (onClear)
      f->onClear = [weak, onClear] {
        if (StationListItemManager* e = weak.Get()) (e->*onClear)();
      };
  };
  field("FromDateField", "Popup.AssignDate", kFromRow, editor.dateFromField, &StationListItemManager::OnDateFromPressed,
        &StationListItemManager::ClearDateFrom);
  field("ToDateField", "Popup.AssignDate", kToRow, editor.dateToField, &StationListItemManager::OnDateToPressed,
        &StationListItemManager::ClearDateTo);
  field("ProgressField", "Popup.AssignProgress", kProgressRow, editor.progressField,
        &StationListItemManager::OnProgressPressed, &StationListItemManager::ClearProgress);
  // Both operations are null because the shared callbacks drop the field's text, while the notes
  // need it; the callbacks are set just below.
  field("NotesField", "NoARText", kNotesRow, editor.notesItemField, nullptr, nullptr);
  if (Editor::DeridiriItemField* notes = editor.notesItemField.control.Get()) {
    // Typed inline: the end of the edit writes it; the clear button only shows the field empty.
    notes->onAssign = [weak](const std::string& text) {
      if (StationListItemManager* e = weak.Get()) e->AssignNotes(text);
    };
    auto weakField = notes->Weak<Editor::DeridiriItemField>();
    // The callback is stored in the very field it clears, so it holds a weak pointer rather than
    // an owning one.
    notes->onClear = [weakField] {
      if (Editor::DeridiriItemField* f = weakField.Get()) f->Clear();
    };
  }

  editor.isARToggle.control = Switch(world, *controls, editor, "ARStation", kARRow, &StationListItemManager::OnToggleAR);
  editor.isPinnedToggle.control =
      Switch(world, *controls, editor, "Pinned", kPinnedRow, &StationListItemManager::OnTogglePinned);
  editor.enableMultiUserToggle.control =
      Switch(world, *controls, editor, "MultiUser", kMultiUserRow, &StationListItemManager::OnToggleMultiUser);
  editor.cloudAnchorsToggle.control =
      Switch(world, *controls, editor, "CloudAnchors", kCloudAnchorsRow, &StationListItemManager::OnToggleECA);

  // The thumbnail row: the picture, then the buttons that choose it in the
  // asset picker and clear it.
  if (Engine::RawImage* thumbnail = editor.thumbnailImage.Get())
    PlaceEditorRow(thumbnail->GetNode(), kThumbnailRow, kThird, -kEditorRowWidth / 3.0f);
  // The braced list needs a single tuple type, so both offsets must be float and both operations
  // must have the same signature. The operation is copied into the handler, since the loop
  // variable is gone by the time of a tap.
  for (auto [name, x, op] : {std::tuple{"SelectThumbnail", 0.0f, &StationListItemManager::SelectStationThumbnail},
                             std::tuple{"ClearThumbnail", kEditorRowWidth / 3.0f,
                                        &StationListItemManager::ClearStationThumbnail}}) {
    Engine::Node* node = UiNode(world, *controls, name);
    PlaceEditorRow(*node, kThumbnailRow, kThird, x);
    EditorLabel(world, *node, "Label", name);
    OnTap(editor, *EditorTapTarget(*node), [op](StationListItemManager& e) { (e.*op)(); });
  }
  field("IntroVideoField", "IntroVideo", kIntroVideoRow, editor.introVideoItemField,
        &StationListItemManager::OnSelectIntroVideo, &StationListItemManager::ClearIntroVideo);
  if (Engine::Node* tags = editor.deridiriTagsListSection.Get()) {
    tags->SetParent(controls, false);
    PlaceEditorRow(*tags, kTagsRow);
  }
  // No tag is built here: the name and the function are stored, and BuildTagSwitch runs when the
  // editor makes a tag from them.
  editor.tagToggleObject = {"Tag", BuildTagSwitch};

  OnTap(editor, *HalfButton(world, *UiNode(world, *controls, "PlaceOnMap"), "PlaceOnMap", kPlaceRow, kLeft),
        [](StationListItemManager& e) { e.PlaceOnMap(); });
  OnTap(editor,
        *HalfButton(world, *UiNode(world, *controls, "CloseStationEditor"), "CloseStationEditor", kPlaceRow, kRight),
        [](StationListItemManager& e) { e.CloseDetailView(); });
}

void BuildStationCalibrationControls(Engine::World& world, StationListItemManager& editor,
                                     StationCalibrationEditor& calibration) {
  // The name must match the one used in BuildStationEditorControls; otherwise a second container
  // would be made and the rows would be split between the two.
  Engine::Node* controls = editor.GetNode().Find("Controls");
  if (!controls) controls = UiNode(world, editor.GetNode(), "Controls");

  Engine::Node* mode = UiNode(world, *controls, "CalibrationMode");
  PlaceEditorRow(*mode, kCalibrationRow);
  mode->AddComponent<Engine::Image>();
  auto* dropdown = mode->AddComponent<Engine::Dropdown>();
  dropdown->captionText = EditorLabel(world, *mode, "Caption", "")->Weak<Engine::Text>();
  auto weak = calibration.Weak<StationCalibrationEditor>();
  // The index is passed on unchanged, so its meaning rests on the order of the dropdown's options,
  // which are not filled here.
  calibration.Listen(dropdown->OnValueChanged, [weak](int index) {
    if (StationCalibrationEditor* c = weak.Get()) c->OnCalibrationMethodChanged(index);
  });
  calibration.calibrationMethodDropdown = dropdown->Weak<Engine::Dropdown>();

  // The anchors section (shown by the fill) holds its rows and its two buttons.
  if (Engine::Node* anchors = calibration.deridiriAnchorsListParent.Get()) {
    anchors->SetParent(controls, false);
    PlaceEditorRow(*anchors, kAnchorsRow);
    auto* add = UiNode(world, *anchors, "AddAnchor");
    OnTap(calibration, *HalfButton(world, *add, "AddAnchor", 0, kLeft), [](StationCalibrationEditor& c) { c.AddAnchor(); });
    auto* remove = UiNode(world, *anchors, "DeleteAnchors");
    OnTap(calibration, *HalfButton(world, *remove, "DeleteAnchors", 0, kRight),
          [](StationCalibrationEditor& c) { c.DeleteAnchors(); });
    // Inside the section, its buttons sit at the section's own place.
    for (Engine::Node* button : {add, remove}) {
      // The buttons were placed with row 0 only to get their width and x. Keeping x (kLeft for
      // add, kRight for delete) and setting y to 0 leaves them side by side at the section's own
      // height.
      auto* rect = button->GetComponent<Engine::RectTransform>();
      rect->SetAnchoredPosition({rect->AnchoredPosition().x, 0.0f});
    }
  }

  // Both previews share a place: the fill shows the one that fits the station.
  for (const auto* preview : {&editor.deridiriARPreviewButton, &editor.deridiriNoARPreviewButton})
    if (Engine::Node* node = preview->Get()) {
      // These nodes exist already, so they are moved under the controls and labelled with their
      // own names. Both call ShowInAR and use the left half; the delete button has the right.
      node->SetParent(controls, false);
      OnTap(calibration, *HalfButton(world, *node, node->Name(), kPreviewRow, kLeft),
            [](StationCalibrationEditor& c) { c.ShowInAR(); });
    }
  OnTap(calibration, *HalfButton(world, *UiNode(world, *controls, "DeleteStation"), "DeleteStation", kPreviewRow, kRight),
        [](StationCalibrationEditor& c) { c.DeleteStation(); });
}

}  // namespace Mirvel::App
