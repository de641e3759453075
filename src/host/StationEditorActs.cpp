/*
 * Works the station editor's controls by name, as a finger and a keyboard would: tap a control,
 * wait for the popup it opens, fill that popup in and press OK. The station-level functions turn a
 * name into a control and hand it to the small helpers, which run frames through stepFrame so that
 * the UI can react between actions. The order matters, because a popup is searched for only after
 * the tap that opens it, and the next act starts after OK has been given time to close it. An
 * empty result means done and a text says why not; PressStationButton wraps this once more to tell
 * an unknown button from a failed one.
 */
#include "host/StationEditorActs.h"

#include <string>
#include <vector>

#include "host/SceneEditorActs.h"
#include "host/VisitorRoad.h"
#include "editor/DeridiriItemField.h"
#include "editor/EditorText.h"
#include "editor/StationCalibrationEditor.h"
#include "editor/StationListItemManager.h"
#include "editor/TagToggleBehaviour.h"
#include "engine/Button.h"
#include "engine/Dropdown.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "screens/ToggleSlider.h"
#include "ui/DatePicker.h"
#include "ui/PopupWindow.h"
#include "ui/PromptWindowReferenceHandler.h"

namespace Mirvel::App {

namespace {

using Editor::StationListItemManager;
using Step = std::function<void()>;

// The popup the last tap opened, once the part `shown` picks from it is on
// screen (at most 2 s): a popup that is still closing shows other parts.
UI::PromptWindowReferenceHandler* OpenedPopup(Engine::World& world, const Step& stepFrame,
                                              const std::function<Engine::Node*(UI::PromptWindowReferenceHandler&)>& shown) {
  // Looks before it steps, so a popup that is already up costs no frame. The 120 rounds are the 2
  // s at 60 frames a second; after them the caller gets null and words its own message.
  for (int frame = 0; frame < 120; ++frame) {
    auto* window = world.FindComponent<UI::PopupWindow>(true);
    if (window && window->currentlyActive)
      if (UI::PromptWindowReferenceHandler* handler = window->ReferenceHandler())
        if (Engine::Node* part = shown(*handler); part && part->ActiveInHierarchy()) return handler;
    stepFrame();
  }
  return nullptr;
}

// The part OpenedPopup waits for when the popup is to take typed text. Null, for a popup without
// an input, makes the wait go on.
Engine::Node* InputOf(UI::PromptWindowReferenceHandler& h) {
  Engine::InputField* input = h.inputField.Get();
  return input ? &input->GetNode() : nullptr;
}

// A tap focuses the input; the keyboard deletes what stands there and types.
std::optional<std::string> Type(Engine::World& world, Engine::InputField& input, const std::string& text,
                                const Step& stepFrame) {
  if (auto blocked = TapControl(world, input.GetNode(), stepFrame)) return blocked;
  // The tap alone does not prove that the input took the focus, so this is checked before the old
  // text is touched. Deleting first matters too: typing 7 behind a standing 12 would otherwise
  // leave 127.
  if (!input.IsFocused()) return "a tap on \"" + input.GetNode().Name() + "\" did not focus it";
  while (!input.GetText().empty()) input.Backspace();
  input.Type(text);
  return std::nullopt;
}

// A tap opens the dropdown's list, a second one takes the option.
std::optional<std::string> Choose(Engine::World& world, Engine::Dropdown& dropdown, int index, const Step& stepFrame) {
  // The index counts from 0 and is checked before any tap, so a wrong one leaves the list closed.
  // With 5 options, 0 to 4 pass, while -1 and 5 are answered with the count.
  if (index < 0 || index >= static_cast<int>(dropdown.Options().size()))
    return "the list offers " + std::to_string(dropdown.Options().size()) + " options";
  // Only a closed list is tapped; one that is already open goes straight to the choice.
  if (!dropdown.IsExpanded())
    if (auto blocked = TapControl(world, dropdown.GetNode(), stepFrame)) return blocked;
  if (!dropdown.IsExpanded()) return "a tap on \"" + dropdown.GetNode().Name() + "\" opened no list";
  // The option is taken by its index, not by a touch at its row, so it does not matter where the
  // row lies on the screen. The frame after it lets the UI act on the choice.
  dropdown.SelectOption(index);
  stepFrame();
  return std::nullopt;
}

// OK ends the popup; the act goes on once it has gone (at most 2 s), so the
// next control is not mistaken for a part of it.
std::optional<std::string> PressOK(Engine::World& world, const Step& stepFrame) {
  if (!AnswerPopup(world, "Button.OK")) return "the popup has no OK button";
  // Steps before it looks, so at least one frame follows the press. A popup still up after the
  // last round is not reported as a failure.
  for (int frame = 0; frame < 120; ++frame) {
    stepFrame();
    auto* window = world.FindComponent<UI::PopupWindow>(true);
    if (!window || !window->currentlyActive) break;
  }
  return std::nullopt;
}

// Takes an optional minus sign and digits, nothing else: "-5" gives -5, while "", "-", "+5" and
// "5.5" give nothing. The limit of 9 characters keeps the value within int, at most 999999999, so
// stoi cannot overflow and throw.
std::optional<int> WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  return std::stoi(text);
}

// The field's add button (after its clear button when it holds a value) opens its popup.
std::optional<std::string> OpenFieldPopup(Engine::World& world, Editor::DeridiriItemField& field, const Step& stepFrame) {
  if (field.IsAssigned()) {
    Engine::Button* clear = field.clearButton.Get();
    if (!clear) return "the field has no clear button";
    if (auto blocked = TapControl(world, clear->GetNode(), stepFrame)) return blocked;
  }
  Engine::Button* add = field.assignButton.Get();
  if (!add) return "the field has no add button";
  return TapControl(world, add->GetNode(), stepFrame);
}

std::optional<std::string> EnterDate(Engine::World& world, Editor::DeridiriItemField& field, const std::string& text,
                                     const Step& stepFrame) {
  // An empty text means no date: a set field is cleared with its own button, and one that is
  // already empty counts as done without a tap.
  if (text.empty()) {
    if (!field.IsAssigned()) return std::nullopt;
    Engine::Button* clear = field.clearButton.Get();
    if (!clear) return "the field has no clear button";
    return TapControl(world, clear->GetNode(), stepFrame);
  }
  // Parsed before the popup opens, since opening it clears the old date; a text that is no date
  // therefore leaves the field as it was.
  const std::optional<Editor::EditorDate> date = Editor::ParseStoredDate(text);
  if (!date) return "\"" + text + "\" is not a date in the form yyyy/MM/dd";
  if (auto blocked = OpenFieldPopup(world, field, stepFrame)) return blocked;
  UI::PromptWindowReferenceHandler* popup = OpenedPopup(world, stepFrame, [](UI::PromptWindowReferenceHandler& h) {
    UI::DatePicker* p = h.datePickerField.Get();
    Engine::Dropdown* month = p ? p->monthDropdown.Get() : nullptr;
    return month ? &month->GetNode() : nullptr;
  });
  UI::DatePicker* picker = popup ? popup->datePickerField.Get() : nullptr;
  // The wait above proves only that the month list is there, so the day and year inputs are
  // checked here before they are used.
  if (!picker || !picker->monthDropdown.Get() || !picker->dayInput.Get() || !picker->yearInput.Get())
    return "no date popup opened";
  // Months count from 1 and the list from 0. For 2024/03/05 this picks entry 2, then types "5"
  // without its leading zero, then "2024".
  if (auto failed = Choose(world, *picker->monthDropdown.Get(), date->month - 1, stepFrame)) return failed;
  if (auto failed = Type(world, *picker->dayInput.Get(), std::to_string(date->day), stepFrame)) return failed;
  if (auto failed = Type(world, *picker->yearInput.Get(), std::to_string(date->year), stepFrame)) return failed;
  return PressOK(world, stepFrame);
}

// A tap on `target` opens a popup whose text input takes `text`.
std::optional<std::string> EnterThroughTextPopup(Engine::World& world, Engine::Node& target, const std::string& text,
                                                 const Step& stepFrame) {
  if (auto blocked = TapControl(world, target, stepFrame)) return blocked;
  UI::PromptWindowReferenceHandler* popup = OpenedPopup(world, stepFrame, InputOf);
  Engine::InputField* input = popup ? popup->inputField.Get() : nullptr;
  if (!input) return "no popup with a text input opened";
  if (auto failed = Type(world, *input, text, stepFrame)) return failed;
  return PressOK(world, stepFrame);
}

}  // namespace

// Opens the file-local EnterDate to other callers; the station editor's own "from" and "to" fields
// come through here as well.
std::optional<std::string> EnterIntoDateField(Engine::World& world, Editor::DeridiriItemField& field,
                                              const std::string& text, const Step& stepFrame) {
  return EnterDate(world, field, text, stepFrame);
}

std::optional<std::string> EnterIntoTextPopup(Engine::World& world, Engine::Node& target, const std::string& text,
                                              const Step& stepFrame) {
  return EnterThroughTextPopup(world, target, text, stepFrame);
}

// Finds the option by its exact text, and the first one wins when two read the same. The texts
// passed on the way are gathered for the message, so a list of A and B that lacks the wanted one
// is reported as "A, B".
std::optional<std::string> ChooseInPopupList(Engine::World& world, Engine::Node& target, const std::string& option,
                                             const Step& stepFrame) {
  if (auto blocked = TapControl(world, target, stepFrame)) return blocked;
  UI::PromptWindowReferenceHandler* popup = OpenedPopup(world, stepFrame, [](UI::PromptWindowReferenceHandler& h) {
    Engine::Dropdown* d = h.dropdownField.Get();
    return d ? &d->GetNode() : nullptr;
  });
  Engine::Dropdown* list = popup ? popup->dropdownField.Get() : nullptr;
  if (!list) return "no popup with a list opened";
  const auto& options = list->Options();
  std::string offered;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].text == option) {
      if (auto failed = Choose(world, *list, static_cast<int>(i), stepFrame)) return failed;
      return PressOK(world, stepFrame);
    }
    offered += (offered.empty() ? "" : ", ") + options[i].text;
  }
  // The popup stays open, as a person would leave it; Cancel closes it.
  (void)AnswerPopup(world, "Button.Cancel");
  return "the list offers no \"" + option + "\" (it offers " + offered + ")";
}

// Taps the switch once without reading its state, so the result depends on how it stood: a second
// call with the same name taps it again. The plain switches are fields of the editor, while the
// tag switches have to be searched for by label.
std::optional<std::string> FlipStationSwitch(Engine::World& world, StationListItemManager& editor,
                                             const std::string& name, const Step& stepFrame) {
  // Holds addresses inside this very editor, so it is built anew at each call and cannot be
  // static.
  const std::pair<const char*, StationListItemManager::SwitchField*> switches[] = {
      {"ar", &editor.isARToggle},
      {"pinned", &editor.isPinnedToggle},
      {"multiUser", &editor.enableMultiUserToggle},
      {"cloudAnchors", &editor.cloudAnchorsToggle},
  };
  for (const auto& [switchName, field] : switches) {
    if (name != switchName) continue;
    Screens::ToggleSlider* toggle = field->control.Get();
    if (!toggle) return "the station editor has no " + name + " switch";
    return TapControl(world, toggle->GetNode(), stepFrame);
  }
  // The tag switches, found by the label the fill gave them.
  for (const auto& [switchName, label] : {std::pair{"onSite", "OnSite"}, std::pair{"homeMode", "HomeMode"}}) {
    if (name != switchName) continue;
    Engine::Node* section = editor.deridiriTagsListSection.Get();
    if (!section) return "the station editor has no tags";
    for (Editor::TagToggleBehaviour* tag : section->GetComponentsInChildren<Editor::TagToggleBehaviour>(true)) {
      Engine::Text* text = tag->tagToggleLabel.Get();
      Screens::ToggleSlider* toggle = tag->tagSwitch.Get();
      // The label is compared exactly, so a tag whose text differs from "OnSite" or "HomeMode", in
      // case or in language, is not found. A tag lacking its label or its switch is passed over.
      if (text && toggle && text->GetText() == label) return TapControl(world, toggle->GetNode(), stepFrame);
    }
    return "the station editor shows no " + std::string(label) + " switch";
  }
  return "no switch \"" + name +
         "\"; the station editor's switches are ar, pinned, multiUser, cloudAnchors, onSite, homeMode";
}

// Each field name leads to its own way of entering: a text popup, a popup list, a number popup, a
// date popup, typing into the item field, or a list in the editor itself. A missing control is
// answered with a text that names it.
std::optional<std::string> EnterIntoStationControl(Engine::World& world, StationListItemManager& editor,
                                                   const std::string& field, const std::string& text,
                                                   const Step& stepFrame) {
  if (field == "title") {
    Engine::Text* title = editor.titleText.Get();
    if (!title) return "the station editor has no title";
    return EnterThroughTextPopup(world, title->GetNode(), text, stepFrame);
  }
  if (field == "order") {
    const std::optional<int> n = WholeNumber(text);
    if (!n) return "\"" + text + "\" is not a whole number";
    Engine::Text* number = editor.stationOrder.Get();
    if (!number) return "the station editor shows no number";
    if (auto blocked = TapControl(world, number->GetNode(), stepFrame)) return blocked;
    UI::PromptWindowReferenceHandler* popup = OpenedPopup(world, stepFrame, [](UI::PromptWindowReferenceHandler& h) {
      Engine::Dropdown* d = h.dropdownField.Get();
      return d ? &d->GetNode() : nullptr;
    });
    Engine::Dropdown* list = popup ? popup->dropdownField.Get() : nullptr;
    if (!list) return "no popup with the station numbers opened";
    // Station numbers count from 1 and the list from 0, so "3" takes entry 2. "0" becomes -1,
    // which Choose refuses with the number of options.
    if (auto failed = Choose(world, *list, *n - 1, stepFrame)) return failed;
    return PressOK(world, stepFrame);
  }
  if (field == "progress") {
    Editor::DeridiriItemField* progress = editor.progressField.control.Get();
    if (!progress) return "the station editor has no progress field";
    // Only tests the text, which is typed as given further down. It has to come before
    // OpenFieldPopup, which clears a progress value already set.
    if (!WholeNumber(text)) return "\"" + text + "\" is not a whole number";
    if (auto blocked = OpenFieldPopup(world, *progress, stepFrame)) return blocked;
    UI::PromptWindowReferenceHandler* popup = OpenedPopup(world, stepFrame, InputOf);
    Engine::InputField* input = popup ? popup->inputField.Get() : nullptr;
    if (!input) return "no popup with a number input opened";
    if (auto failed = Type(world, *input, text, stepFrame)) return failed;
    return PressOK(world, stepFrame);
  }
  if (field == "from" || field == "to") {
    Editor::DeridiriItemField* date = (field == "from" ? editor.dateFromField : editor.dateToField).control.Get();
    if (!date) return "the station editor has no " + field + " date field";
    return EnterIntoDateField(world, *date, text, stepFrame);
  }
  if (field == "notes") {
    Editor::DeridiriItemField* notes = editor.notesItemField.control.Get();
    if (!notes) return "the station editor has no no-AR text field";
    return TypeIntoItemField(world, *notes, text, stepFrame);
  }
  if (field == "calibration") {
    auto* calibration = editor.GetNode().GetComponent<Editor::StationCalibrationEditor>();
    Engine::Dropdown* modes = calibration ? calibration->calibrationMethodDropdown.Get() : nullptr;
    if (!modes) return "the station editor has no calibration mode";
    // These names stand for positions and must keep the order of calibrationOptions: "CloudAnchor"
    // takes entry 1 whatever text the list shows there. The i < 4 test below keeps a longer list
    // from reading past them.
    const char* names[] = {"ImageMarker", "CloudAnchor", "Geospatial", "FreePlacement"};
    for (std::size_t i = 0; i < calibration->calibrationOptions.size(); ++i)
      if (calibration->calibrationOptions[i] == text || (i < 4 && text == names[i]))
        return Choose(world, *modes, static_cast<int>(i), stepFrame);
    return "no calibration mode \"" + text + "\"; the modes are ImageMarker, CloudAnchor, Geospatial, FreePlacement";
  }
  return "no field \"" + field + "\"; the station editor's fields are title, order, progress, from, to, notes, calibration";
}

// Two layers of result: the outer one is empty when the name is no button of the station editor,
// so the caller can tell that from a press that failed. Inside it, empty means pressed and a text
// says why not.
std::optional<std::optional<std::string>> PressStationButton(Engine::World& world, StationListItemManager& editor,
                                                             const std::string& button, const Step& stepFrame) {
  // The intro video's add button opens the asset picker (after its clear
  // button when a video is set); its clear button takes the video away.
  if (button == "introVideo" || button == "clearIntroVideo") {
    Editor::DeridiriItemField* video = editor.introVideoItemField.control.Get();
    if (!video) return std::optional<std::string>("the station editor has no intro video field");
    if (button == "introVideo") return OpenFieldPopup(world, *video, stepFrame);
    if (!video->IsAssigned()) return std::optional<std::string>("the station has no intro video to clear");
    Engine::Button* clear = video->clearButton.Get();
    if (!clear) return std::optional<std::string>("the intro video field has no clear button");
    return TapControl(world, clear->GetNode(), stepFrame);
  }
  // Paths are relative to the editor's own node, so moving or renaming a control in that hierarchy
  // means changing its row here.
  static const std::pair<const char*, const char*> kButtons[] = {
      {"placeOnMap", "Controls/PlaceOnMap"},          {"closeEditor", "Controls/CloseStationEditor"},
      {"addAnchor", "Controls/Anchors/AddAnchor"},    {"deleteAnchors", "Controls/Anchors/DeleteAnchors"},
      {"deleteStation", "Controls/DeleteStation"},   {"preview", ""},
      {"thumbnail", "Controls/SelectThumbnail"},      {"clearThumbnail", "Controls/ClearThumbnail"},
  };
  for (const auto& [name, path] : kButtons) {
    if (button != name) continue;
    Engine::Node* control = nullptr;
    // A path with no characters in it sends the search to the editor's two preview references
    // instead of Find.
    if (*path) {
      control = editor.GetNode().Find(path);
    } else {
      // Picks the preview button that is switched on itself, whatever its parents are. The loop
      // does not stop at the first, so the no-AR one wins if both are on.
      for (const auto* preview : {&editor.deridiriARPreviewButton, &editor.deridiriNoARPreviewButton})
        if (Engine::Node* node = preview->Get(); node && node->ActiveSelf()) control = node;
      if (!control) return std::optional<std::string>("no preview is offered (AR is on)");
    }
    if (!control) return std::optional<std::string>("the station editor has no " + button + " button");
    return TapControl(world, *control, stepFrame);
  }
  return std::nullopt;
}

}  // namespace Mirvel::App
