/*
 * Sets the camera image's shader properties, keeps the last value of each for undo, scene and
 * presets, and manages the preset buttons. Values reach the shader through SetProperty, either at
 * once or at the end of a FadeValue routine, and a stamp per property lets a newer change end an
 * older fade. LastCameraAdjustmentProperties is the shared state: SaveUndoAction takes the old
 * value from it before replacing it, so recording has to come before anything else that remembers
 * the new value. The presets live as JSON text in the preferences, and LoadPresets rebuilds the
 * buttons from that text after each save or deletion.
 */
#include "editor/CameraAdjustmentController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "data/JsonTextWriter.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "editor/CameraAdjustmentComponent.h"
#include "editor/UndoActions.h"
#include "editor/UndoRedoStack.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/Image.h"
#include "engine/InputNesting.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Routine.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "location/ContentManager.h"
#include "multiuser/GuideModeController.h"
#include "ui/IPopupWindow.h"
#include "ui/PromptButton.h"

namespace Mirvel::Editor {

namespace {

using Data::CameraAdjustment;
using Data::CameraAdjustmentProperty;
using Data::ComponentType;
using Json = nlohmann::ordered_json;

std::string T(const std::string& term) { return General::ITermTranslator::Translate(term); }

CameraAdjustmentProperty Property(const char* name, ComponentType type, float v1, float v2 = 0, float v3 = 0) {
  CameraAdjustmentProperty p;
  p.shaderProperty = name;
  p.componentType = static_cast<std::int32_t>(type);
  p.value1 = v1;
  p.value2 = v2;
  p.value3 = v3;
  return p;
}

// A missing member and one that is not a number both give the fallback, so one bad value does not
// reject the whole record.
float NumberOr(const Json& object, const char* name, float fallback) {
  const auto it = object.find(name);
  return it != object.end() && it->is_number() ? it->get<float>() : fallback;
}

// Only a value that is not an object yields nothing. Fields of the wrong type keep their defaults,
// and a JSON null name is kept as a null text instead of the default.
std::optional<CameraAdjustmentProperty> ReadProperty(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  CameraAdjustmentProperty p;
  if (const auto it = v.find("shaderProperty"); it != v.end()) {
    if (it->is_string())
      p.shaderProperty = it->get<std::string>();
    else if (it->is_null())
      p.shaderProperty = Data::NullableText::Null();
  }
  if (const auto it = v.find("componentType"); it != v.end() && it->is_number_integer())
    p.componentType = it->get<std::int32_t>();
  p.value1 = NumberOr(v, "value1", 0);
  p.value2 = NumberOr(v, "value2", 0);
  p.value3 = NumberOr(v, "value3", 0);
  p.value4 = NumberOr(v, "value4", 0);
  if (const auto it = v.find("numberOfPropertiesInPreset"); it != v.end() && it->is_number_integer())
    p.numberOfPropertiesInPreset = it->get<std::int32_t>();
  return p;
}

// Null while there is no undo controller; SaveUndoAction then still remembers and stores the
// value, but records no step.
UndoRedoStack* History() {
  UndoRedoController* controller = UndoRedoController::Instance();
  return controller ? &controller->undoRedoStack : nullptr;
}

}  // namespace

// ---- presets' buttons ----------------------------------------------------------

void CameraPresetScript::ActivatePreset() {
  CameraAdjustmentController* controller = cameraAdjustmentController.Get();
  // The deletion popup opens while the finger is still down, so the click that follows its release
  // can arrive here. The popup check keeps that click from applying the preset.
  if (!controller || controller->PopupOpen()) return;
  controller->ApplyPreset(preset);
}

// The dot product is the squared length, so a colour shorter than 0.00001 counts as black and gets
// the substitute colour. Any other colour is made opaque.
glm::vec4 CameraPresetScript::ButtonColour(const glm::vec3& presetColour) {
  if (glm::dot(presetColour, presetColour) < 1e-10f) return kBlackPresetColour;
  return glm::vec4(presetColour, 1.0f);
}

void CameraPresetScript::Start() {
  // References that are already set are kept; only empty ones are searched for. The look is drawn
  // after a delay, from the preset as it stands at that moment, because LoadPresets fills in the
  // preset after the component has been created.
  if (!label) label = Engine::MakeWeak(GetNode().GetComponentInChildren<Engine::Text>(true));
  if (!colourImage) colourImage = Engine::MakeWeak(GetNode().GetComponent<Engine::Image>());
  (void)GetWorld().GetScheduler().After(kLookDelaySeconds, [this] { ShowLook(); }, Anchor().Flag());
}

void CameraPresetScript::ShowLook() {
  if (Engine::Text* t = label.Get()) t->SetText(preset.name.value_or(""));
  if (Engine::Image* i = colourImage.Get()) i->SetColor(ButtonColour(preset.color));
}

void CameraPresetScript::OnPointerDown(Engine::PointerEventData&) { FingerDownTimer(true); }
void CameraPresetScript::OnPointerUp(Engine::PointerEventData&) { FingerDownTimer(false); }
void CameraPresetScript::OnPointerClick(Engine::PointerEventData&) { ActivatePreset(); }

// Release only clears timerActive, and the repeating timer stops itself at its next tick. A new
// press may come before that tick, so the old timer is aborted first and two never run side by
// side.
void CameraPresetScript::FingerDownTimer(bool isPressing) {
  timerActive = isPressing;
  if (!isPressing) return;
  pressedAt_ = GetWorld().GetClock().UnscaledTime();
  GetWorld().GetScheduler().Abort(timer_);
  timer_ = GetWorld().GetScheduler().Every(
      0.25,
      [this] {
        if (!timerActive) {
          GetWorld().GetScheduler().Abort(timer_);
          return;
        }
        // The hold time is only checked at the ticks, so the popup can come up to about a quarter
        // of a second after the limit has passed. Unscaled time keeps the press independent of the
        // world's time scale.
        if (GetWorld().GetClock().UnscaledTime() - pressedAt_ <= kDeletePressSeconds) return;
        // Cleared before anything is shown, so one long press asks at most once, however long the
        // finger stays down.
        timerActive = false;
        GetWorld().GetScheduler().Abort(timer_);
        CameraAdjustmentController* controller = cameraAdjustmentController.Get();
        // The neutral preset is protected by its name as well as by the flag, since the flag is
        // read from the stored text and may say otherwise.
        const bool deletable = canBeDeleted && preset.name.value_or("") != "Neutral";
        if (!controller || !deletable) return;
        // DeletePreset takes no argument and finds its target here, so this is set before the
        // popup can answer. Answering No leaves it set, and the next long press replaces it.
        controller->presetUpForDeletion = Weak<CameraPresetScript>();
        if (General::IPopupWindow* p = controller->popup.Get()) {
          // The popup may outlive the controller, so the button holds a weak reference and does
          // nothing once the controller is gone.
          auto weak = controller->Weak<CameraAdjustmentController>();
          p->Show(T("Popup.CameraPreset.ConfirmDeletion"), T("Popup.Warning.ActionCannotBeUndone"),
                  {General::PromptButton(T("Button.Yes"),
                                         [weak] {
                                           if (auto* c = weak.Get()) c->DeletePreset();
                                         }),
                   General::PromptButton(T("Button.No"))},
                  General::Icon::None);
        }
      },
      0.25, Anchor().Flag(), Engine::TimeMode::Unscaled);
}

// ---- the look ------------------------------------------------------------------

CameraAdjustment CameraAdjustmentController::GetNeutralPreset() {
  // Besides being a preset, this list decides which properties count as shown: the constructor
  // fills shownControls from its names. A property added here is therefore also faded step by step
  // and remembered when set from outside.
  CameraAdjustment neutral;
  neutral.name = "Neutral";
  neutral.canBeDeleted = false;
  neutral.properties = std::vector<CameraAdjustmentProperty>{
      Property("ca_brightness", ComponentType::Slider, 50),   Property("ca_contrast", ComponentType::Slider, 50),
      Property("ca_saturation", ComponentType::Slider, 50),   Property("ca_blend_amount", ComponentType::Slider, 0),
      Property("ca_tint_color", ComponentType::ColorSlider, 1, 1, 1), Property("ca_blend", ComponentType::Dropdown, 0),
      Property("ca_bypass_all", ComponentType::Toggle, 0),
  };
  return neutral;
}

// The component type picks the kind of shader value: a dropdown's 2.0 is written as the integer 2,
// a colour gets alpha 1, and value4, the slider position, is not written. An unknown type,
// possible in stored presets, writes nothing.
void CameraAdjustmentController::WriteShader(const CameraAdjustmentProperty& p) const {
  auto& shader = General::GlobalShaderProperties::Of(GetWorld());
  switch (static_cast<ComponentType>(p.componentType)) {
    case ComponentType::Dropdown: shader.SetGlobalInt(p.shaderProperty, static_cast<int>(p.value1)); break;
    case ComponentType::ColorSlider:
      shader.SetGlobalColor(p.shaderProperty, glm::vec4(p.value1, p.value2, p.value3, 1.0f));
      break;
    case ComponentType::Slider:
    case ComponentType::Toggle: shader.SetGlobalFloat(p.shaderProperty, p.value1); break;
    default: break;
  }
}

// The pointer leads into the list itself, so it must not be kept across a call to Remember, which
// overwrites entries and may append one.
const CameraAdjustmentProperty* CameraAdjustmentController::LastValue(const std::string& name) const {
  for (const auto& [key, value] : LastCameraAdjustmentProperties)
    if (key == name) return &value;
  return nullptr;
}

// A known property is replaced in place, so the list keeps one entry per name in a steady order,
// which StoreWithScene and SavePreset pass on. The preset count is dropped because it describes
// one undo step and not the value.
void CameraAdjustmentController::Remember(const CameraAdjustmentProperty& property) {
  CameraAdjustmentProperty copy = property.Clone();
  copy.numberOfPropertiesInPreset = 0;
  for (auto& [key, value] : LastCameraAdjustmentProperties)
    if (key == property.shaderProperty) {
      value = copy;
      return;
    }
  LastCameraAdjustmentProperties.emplace_back(property.shaderProperty, copy);
}

// The search includes inactive nodes, and ActiveSelf looks at the control's own node alone, so a
// hidden panel does not hide its controls from this. A control that is itself switched off or
// disabled is passed over.
void CameraAdjustmentController::ShowOnControls(const CameraAdjustmentProperty& property) {
  // Closed or open, the panel's controls follow what is set from outside.
  for (CameraAdjustmentComponent* control : GetNode().GetComponentsInChildren<CameraAdjustmentComponent>(true))
    if (control->GetNode().ActiveSelf() && control->Enabled() && control->shaderProperty == property.shaderProperty.Text())
      control->SetValueWithoutNotify(property);
}

// With fromExternal false the last value stays as it was, so that SaveUndoAction can still find
// the old one afterwards. With true the controls follow and the value is remembered at once, but
// only for names in shownControls.
void CameraAdjustmentController::SetProperty(const CameraAdjustmentProperty& property, bool fromExternal) {
  stamps_[property.shaderProperty] = ++nextStamp_;  // ends a fade of the same property
  WriteShader(property);
  if (fromExternal) ShowOnControls(property);
  if (fromExternal && shownControls.count(property.shaderProperty)) Remember(property);
  OnPropertySet.Raise(property);
}

// SetProperty does not remember a control's value, so the step recorded next still gets the old
// value as its way back.
void CameraAdjustmentController::ChangeFromControl(const CameraAdjustmentProperty& property) {
  SetProperty(property, false);
  SaveUndoAction(property);
}

// Replaces the scene's whole property list with the last values, and does nothing without a
// current scene. It changes the scene record in memory and does not write it out.
void CameraAdjustmentController::StoreWithScene() {
  Location::ContentManager* content = contentManager.Get();
  if (!content || !content->currentScene) return;
  std::vector<CameraAdjustmentProperty> all;
  for (const auto& [key, value] : LastCameraAdjustmentProperties) all.push_back(value);
  content->currentScene->cameraAdjustment.properties = std::move(all);
}

void CameraAdjustmentController::SaveUndoAction(const CameraAdjustmentProperty& property) {
  const CameraAdjustmentProperty* previous = LastValue(property.shaderProperty);
  if (!previous) return;  // shown only: nothing to go back to
  auto step = std::make_shared<CameraAdjustmentUndoAction>();
  step->actionValues = property.Clone();
  // Cloned before Remember runs, because previous points at the very entry that Remember
  // overwrites. With a last value of 50 and a new one of 70, the step holds 50 and 70 and the list
  // then holds 70.
  step->previousValues = previous->Clone();
  // Both halves of the step carry the same count, so it can be read whichever way the step is
  // played.
  step->previousValues.numberOfPropertiesInPreset = property.numberOfPropertiesInPreset;
  Remember(property);
  StoreWithScene();
  if (UndoRedoStack* history = History()) history->Record(step);
}

// Fades to the adjustment without recording undo steps. Unset properties mean the neutral look;
// that call comes back here with a filled list, so it ends after one round. An empty list changes
// nothing.
void CameraAdjustmentController::Activate(const CameraAdjustment& adjustment) {
  if (!adjustment.properties) {
    SetDefaultCameraAdjustmentSettings();
    return;
  }
  const auto& list = *adjustment.properties;
  for (std::size_t i = 0; i < list.size(); ++i) {
    CameraAdjustmentProperty p = list[i].Clone();
    // The last property carries the number of those before it: with seven properties it gets 6.
    if (i + 1 == list.size()) p.numberOfPropertiesInPreset = static_cast<std::int32_t>(i);
    FadeValue(p, kActivateFadeSeconds);
  }
}

void CameraAdjustmentController::SetDefaultCameraAdjustmentSettings() {
  const CameraAdjustment neutral = GetNeutralPreset();
  Activate(neutral);
  // The fades remember their values only when they end, so an empty list is filled right away;
  // until then SaveUndoAction would find no previous value and record nothing. A list that has
  // entries is left for the fades to update.
  if (LastCameraAdjustmentProperties.empty())
    for (const auto& p : *neutral.properties) LastCameraAdjustmentProperties.emplace_back(p.shaderProperty, p.Clone());
}

void CameraAdjustmentController::FadeValue(const CameraAdjustmentProperty& newProperty, float duration) {
  const std::string name = newProperty.shaderProperty;
  // Taking a new stamp makes this fade the owner of the property. A later SetProperty or FadeValue
  // on the same name takes a higher one, and this routine then stops at its next frame.
  const std::uint64_t stamp = ++nextStamp_;
  stamps_[name] = stamp;
  const auto& shader = General::GlobalShaderProperties::Of(GetWorld());
  // A property outside shownControls is not animated: the routine only waits out the duration and
  // then sets the target.
  const bool shown = shownControls.count(name) != 0;
  // Both forms are read before anything is written, whatever the type; the routine uses the one
  // that fits.
  const float fromValue = shader.GetGlobalFloat(name);
  const glm::vec4 fromColor = shader.GetGlobalColor(name);
  // A choice or a switch has no values in between, so it takes effect at the start of the fade.
  // The controls and the last value still follow at the end.
  if (shown && (newProperty.componentType == static_cast<std::int32_t>(ComponentType::Dropdown) ||
                newProperty.componentType == static_cast<std::int32_t>(ComponentType::Toggle)))
    WriteShader(newProperty);
  (void)GetWorld().GetScheduler().StartRoutine(
      [](Engine::WeakPtr<CameraAdjustmentController> self, CameraAdjustmentProperty target, float seconds,
         std::uint64_t myStamp, bool animate, float from, glm::vec4 fromRgba) -> Engine::Routine {
        // Everything arrives as a parameter, since a coroutine copies its parameters into its
        // frame, while captures would be lost with the temporary lambda once the routine is
        // suspended. A duration of 0 skips the loop.
        double elapsed = 0;
        while (elapsed < seconds) {
          co_await Engine::Wait::NextFrame{};
          // Looked up again after each wait, because the controller can be destroyed between two
          // frames.
          CameraAdjustmentController* me = self.Get();
          if (!me || me->stamps_[target.shaderProperty] != myStamp) co_return;  // a newer change won
          elapsed += me->GetWorld().GetClock().DeltaTime();
          if (!animate) continue;
          // Capped at 1 so that a long last frame does not overshoot. Fading from 50 to 70 over 2
          // seconds, 0.5 seconds in gives t = 0.25 and a value of 55.
          const float t = static_cast<float>(std::min(1.0, elapsed / std::max(1e-6, double(seconds))));
          auto& out = General::GlobalShaderProperties::Of(me->GetWorld());
          if (target.componentType == static_cast<std::int32_t>(ComponentType::Slider))
            out.SetGlobalFloat(target.shaderProperty, from + (target.value1 - from) * t);
          else if (target.componentType == static_cast<std::int32_t>(ComponentType::ColorSlider))
            out.SetGlobalColor(target.shaderProperty,
                               glm::mix(fromRgba, glm::vec4(target.value1, target.value2, target.value3, 1.0f), t));
        }
        // The stamp is checked once more, then SetProperty writes the exact target, updates
        // controls and last value and raises OnPropertySet. During the fade itself none of these
        // happen.
        if (CameraAdjustmentController* me = self.Get(); me && me->stamps_[target.shaderProperty] == myStamp)
          me->SetProperty(target, true);
      }(Weak<CameraAdjustmentController>(), newProperty, duration, stamp, shown, fromValue, fromColor),
      Anchor().Flag());
}

// Unlike Activate, this sets each value at once and records it for undo. A preset with unset or
// empty properties is ignored and does not fall back to neutral.
void CameraAdjustmentController::ApplyPreset(const CameraAdjustment& preset) {
  if (!preset.properties || preset.properties->empty()) return;
  const auto& list = *preset.properties;
  for (std::size_t i = 0; i < list.size(); ++i) {
    CameraAdjustmentProperty p = list[i].Clone();
    // The last step of the group tells how many came before it: a preset of seven properties
    // records six steps with 0 and a seventh with 6.
    p.numberOfPropertiesInPreset = i + 1 == list.size() ? static_cast<std::int32_t>(list.size() - 1) : 0;
    // Must come before SetProperty, which remembers an external value at once. The other way
    // round, the step would have the new value on both sides and undo would change nothing.
    SaveUndoAction(p);
    SetProperty(p, true);
  }
}

// ---- presets ---------------------------------------------------------------------

std::string CameraAdjustmentController::SerializePresets(const std::vector<CameraAdjustment>& presetList) {
  // The member names have to match those that ParsePresets and ReadProperty look for. An unset
  // name or property list is written as null, which reads back as unset, so a preset without
  // properties stays distinct from one with an empty list.
  Data::JsonTextWriter w(false);
  w.BeginArray();
  for (const CameraAdjustment& preset : presetList) {
    w.BeginObject();
    w.Name("name");
    if (preset.name)
      w.String(*preset.name);
    else
      w.Null();
    w.Name("color");
    w.BeginObject();
    w.Name("x");
    w.Float(preset.color.x);
    w.Name("y");
    w.Float(preset.color.y);
    w.Name("z");
    w.Float(preset.color.z);
    w.EndObject();
    w.Name("properties");
    if (preset.properties) {
      w.BeginArray();
      for (const auto& p : *preset.properties) WriteCameraProperty(w, p);
      w.EndArray();
    } else {
      w.Null();
    }
    w.Name("canBeDeleted");
    w.Bool(preset.canBeDeleted);
    w.EndObject();
  }
  w.EndArray();
  return w.Take();
}

std::optional<std::vector<CameraAdjustment>> CameraAdjustmentController::ParsePresets(const std::string& text) {
  // Depth is checked before the parser sees the text, and the parser runs without exceptions, so
  // malformed text comes back as a discarded value. No result means unreadable, while a JSON null
  // is a valid empty list; LoadPresets treats the two differently.
  if (!Engine::JsonNestingWithin(text)) return std::nullopt;
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !(parsed.is_array() || parsed.is_null())) return std::nullopt;
  std::vector<CameraAdjustment> list;
  if (parsed.is_null()) return list;
  for (const Json& v : parsed) {
    // One entry that is not an object rejects the whole list, whereas a bad entry among a preset's
    // properties is merely dropped.
    if (!v.is_object()) return std::nullopt;
    CameraAdjustment preset;
    if (const auto it = v.find("name"); it != v.end() && it->is_string()) preset.name = it->get<std::string>();
    if (const auto it = v.find("color"); it != v.end() && it->is_object())
      preset.color = glm::vec3(NumberOr(*it, "x", 0), NumberOr(*it, "y", 0), NumberOr(*it, "z", 0));
    if (const auto it = v.find("properties"); it != v.end() && it->is_array()) {
      std::vector<CameraAdjustmentProperty> properties;
      for (const Json& p : *it)
        if (auto property = ReadProperty(p)) properties.push_back(*property);
      preset.properties = std::move(properties);
    }
    if (const auto it = v.find("canBeDeleted"); it != v.end() && it->is_boolean()) preset.canBeDeleted = it->get<bool>();
    list.push_back(std::move(preset));
  }
  return list;
}

// The old buttons go first, so calling this again does not double them. Nodes in the container
// without a CameraPresetScript are left alone.
void CameraAdjustmentController::LoadPresets() {
  if (Engine::Node* container = presetParentContainer.Get())
    for (Engine::Node* child : container->Children())
      if (child->GetComponent<CameraPresetScript>()) GetWorld().DestroyImmediate(child);
  const std::string text = GetWorld().Prefs().GetString(kPresetsKey);
  std::vector<CameraAdjustment> list;
  bool stored = false;
  if (!text.empty()) {
    auto parsed = ParsePresets(text);
    if (!parsed) {
      Engine::Log::Error("Camera presets could not be read: " + std::string(kPresetsKey));
      return;  // nothing shown, nothing overwritten
    }
    list = std::move(*parsed);
    stored = true;
  }
  if (list.empty()) {
    // With nothing stored yet, the presets already set on the controller are written along with
    // the neutral one. A stored but empty list gets the neutral one alone, so deleted presets do
    // not come back.
    if (!stored) list = presets;
    list.push_back(GetNeutralPreset());
    GetWorld().Prefs().SetString(kPresetsKey, SerializePresets(list));
    GetWorld().Prefs().Save();
    // The text just written holds at least the neutral preset, so the second pass finds a filled
    // list and goes on to build the buttons.
    LoadPresets();
    return;
  }
  presets = list;
  Engine::Node* container = presetParentContainer.Get();
  if (!container) return;
  // Each button is moved to the front, so walking backwards restores the list's order: for A, B, C
  // the container holds C, then B C, then A B C, ahead of its other children.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Engine::Node* button = presetButtonTemplate.Get() ? GetWorld().Instantiate(*presetButtonTemplate.Get(), container)
                                                      : GetWorld().CreateNode("", container);
    button->SetName(it->name.value_or(""));
    button->SetActive(true);
    button->SetAsFirstSibling();
    auto* script = button->GetComponent<CameraPresetScript>();
    if (!script) script = button->AddComponent<CameraPresetScript>();
    script->cameraAdjustmentController = Weak<CameraAdjustmentController>();
    script->preset = *it;
    script->canBeDeleted = it->canBeDeleted;
  }
}

// Serves both the first request for a name and each refusal. Its Save button hands the typed text
// to SavePreset, which opens this popup again if the name is blank or taken, until a name is
// accepted or the user cancels.
void CameraAdjustmentController::ShowRefusal(const std::string& titleTerm, const std::string& messageTerm) {
  General::IPopupWindow* p = popup.Get();
  if (!p) return;
  auto weak = Weak<CameraAdjustmentController>();
  p->Show(T(titleTerm), T(messageTerm),
          {General::PromptButton(
               T("Button.Save"),
               [weak](const std::string& name) {
                 if (auto* c = weak.Get()) c->SavePreset(name);
               },
               "", 100.0f),
           General::PromptButton(T("Button.Cancel"))},
          General::Icon::None);
}

void CameraAdjustmentController::ShowSavePresetPopup() { ShowRefusal("Popup.CameraPreset.Save", "Popup.CameraPreset.Name"); }

bool CameraAdjustmentController::SavePreset(const std::string& nameField) {
  // An empty name or one made only of blanks is refused. An accepted name is stored as typed, with
  // any blanks around it.
  if (nameField.find_first_not_of(" \t\r\n") == std::string::npos) {
    ShowRefusal("Popup.Error.CameraPreset.NoName.Title", "Popup.Error.CameraPreset.TryAgain");
    return false;
  }
  CameraAdjustment preset;
  preset.name = nameField;
  std::vector<CameraAdjustmentProperty> values;
  // Taken from the last values, so a slider still being dragged counts with its value from before
  // the drag.
  for (const auto& [key, value] : LastCameraAdjustmentProperties) values.push_back(value);
  preset.properties = std::move(values);
  const std::string text = GetWorld().Prefs().GetString(kPresetsKey);
  std::vector<CameraAdjustment> list;
  if (!text.empty()) {
    auto parsed = ParsePresets(text);
    // Unreadable stored text is left as it is, since writing now would replace every preset in it
    // with this one.
    if (!parsed) return false;
    list = std::move(*parsed);
    // Names must be unique because DeletePreset finds its target by name. The comparison is exact,
    // so upper and lower case differ.
    if (std::any_of(list.begin(), list.end(), [&](const CameraAdjustment& p) { return p.name == preset.name; })) {
      ShowRefusal("Popup.Error.CameraPreset.NameAlreadyExists.Title", "Popup.Error.CameraPreset.NameAlreadyExists.Message");
      return false;
    }
    for (const auto& p : *preset.properties)
      if (p.componentType == static_cast<std::int32_t>(ComponentType::ColorSlider))
        preset.color = glm::vec3(p.value1, p.value2, p.value3);
  }
  list.push_back(std::move(preset));
  GetWorld().Prefs().SetString(kPresetsKey, SerializePresets(list));
  GetWorld().Prefs().Save();
  LoadPresets();
  return true;
}

void CameraAdjustmentController::DeletePreset() {
  CameraPresetScript* pending = presetUpForDeletion.Get();
  if (!pending) return;
  const std::string text = GetWorld().Prefs().GetString(kPresetsKey);
  if (!text.empty())
    if (auto list = ParsePresets(text)) {
      // Removes every preset of that name. Removing the last one stores an empty list, which
      // LoadPresets fills with the neutral preset.
      std::erase_if(*list, [&](const CameraAdjustment& p) { return p.name == pending->preset.name; });
      GetWorld().Prefs().SetString(kPresetsKey, SerializePresets(*list));
      GetWorld().Prefs().Save();
    }
  // This destroys the button that pending points to, so pending must not be used from here on.
  LoadPresets();
  presetUpForDeletion = {};
}

// Reads the panel node's own flag, so an inactive parent does not count as closed. Without a panel
// the answer is false.
bool CameraAdjustmentController::IsPanelOpen() const {
  const Engine::Node* node = panel.Get();
  return node && node->ActiveSelf();
}

void CameraAdjustmentController::ShowPanel(bool show) {
  if (Engine::Node* node = panel.Get()) node->SetActive(show);
}

CameraAdjustmentController::CameraAdjustmentController() {
  // Filled on construction, so that SetProperty and FadeValue already know the shown names if they
  // are called before Start.
  const CameraAdjustment neutral = GetNeutralPreset();
  for (const auto& p : *neutral.properties) shownControls.insert(p.shaderProperty);
}

// Empty without a current station, which clears the title; a station with the ID 12 gives "STATION
// 12".
std::string CameraAdjustmentController::StationTitleText() const {
  const Location::ContentManager* content = contentManager.Get();
  if (!content || !content->currentStation) return {};
  return "STATION " + content->currentStation->stationID.Text();
}

void CameraAdjustmentController::RefreshStationTitle() {
  if (Engine::Text* title = stationTitle.Get()) title->SetText(StationTitleText());
}

void CameraAdjustmentController::Start() {
  // Changes are recorded against the last values, so the first one needs some.
  if (LastCameraAdjustmentProperties.empty()) SetDefaultCameraAdjustmentSettings();
  // Hiding the panel does not cut its controls off, as ShowOnControls also finds those below an
  // inactive node.
  ShowPanel(false);
  LoadPresets();
  RefreshStationTitle();
  // The app starts without a station, so the title also follows station changes.
  if (Multiuser::GuideModeController* guide = guideModeController.Get())
    Listen(guide->OnTourStateChanged, [this] { RefreshStationTitle(); });
  if (Location::ContentManager* content = contentManager.Get())
    Listen(content->OnCurrentStationChanged(), [this] { RefreshStationTitle(); });
}

}  // namespace Mirvel::Editor
