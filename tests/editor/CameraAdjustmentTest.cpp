// The camera-image look: controls, fades that never overwrite a newer
// change, presets stored byte for byte, refused names.
#include <gtest/gtest.h>

#include "EditHistoryRig.h"
#include "editor/CameraAdjustmentComponent.h"
#include "engine/Dropdown.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/PointerEventData.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Toggle.h"

namespace Mirvel::Editor::Testing {
namespace {

// Builds a slider property with its number in value1, the field a slider uses. The type is stored
// as a plain integer, hence the cast.
Data::CameraAdjustmentProperty Slider(const char* name, float value) {
  Data::CameraAdjustmentProperty p;
  p.shaderProperty = name;
  p.componentType = static_cast<std::int32_t>(Data::ComponentType::Slider);
  p.value1 = value;
  return p;
}

// Reads the global value the shaders get, so a test sees what the image shows and not what the
// controller has noted down.
float Shader(EditDevice& d, const char* name) { return General::GlobalShaderProperties::Of(d.world).GetGlobalFloat(name); }

// Sets a running fade against a change made by hand. The fade has to give way for the property
// that was touched and carry on for the other.
TEST(CameraAdjustment, AFadeNeverOverwritesANewerChange) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  d.camera->SetDefaultCameraAdjustmentSettings();
  // Longer than the 2 s fade, so brightness and contrast rest at their neutral 50 before the new
  // look starts.
  d.world.RunFor(2.5, 1.0 / 30.0);
  EXPECT_EQ(d.Counts().first, 0u) << "a scene's look is not an edit";
  Data::CameraAdjustment look;
  look.properties = std::vector<Data::CameraAdjustmentProperty>{Slider("ca_brightness", 80), Slider("ca_contrast", 20)};
  d.camera->Activate(look);
  d.world.RunFor(1.0, 1.0 / 30.0);
  const float halfway = Shader(d, "ca_brightness");
  // After 1 s of 2 s, brightness must lie strictly between 50 and 80; an even fade would be at 65.
  // The bounds leave the shape of the curve open.
  EXPECT_GT(halfway, 50.0f);
  EXPECT_LT(halfway, 80.0f) << "it fades over 2 s";
  d.camera->ChangeFromControl(Slider("ca_brightness", 30));  // the guide moves the slider meanwhile
  // Runs past the planned end of the first fade, which had 1 s left. A fade still alive for
  // brightness would have brought it to 80 by now.
  d.world.RunFor(2.0, 1.0 / 30.0);
  EXPECT_FLOAT_EQ(Shader(d, "ca_brightness"), 30.0f) << "the newest change wins";
  EXPECT_FLOAT_EQ(Shader(d, "ca_contrast"), 20.0f) << "the other property's fade ends as planned";
  EXPECT_FLOAT_EQ(d.camera->LastValue("ca_brightness")->value1, 30.0f);
  // The first count is the number of steps that can be undone. Neither the default look nor
  // Activate added one, so this is the change from the control.
  EXPECT_EQ(d.Counts().first, 1u);
  d.controller->OnUndoButton();
  // The look from Activate was never recorded, so undo skips both its target of 80 and the value
  // it had reached halfway.
  EXPECT_FLOAT_EQ(Shader(d, "ca_brightness"), 50.0f) << "undo goes back to the value the control last recorded";
}

TEST(CameraAdjustment, APropertyWithoutAControlIsShownButNotRecorded) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  d.camera->ChangeFromControl(Slider("ca_vignette", 70));  // the panel has no control for it
  EXPECT_FLOAT_EQ(Shader(d, "ca_vignette"), 70.0f);
  EXPECT_EQ(d.Counts().first, 0u);
  // A null result means nothing was ever noted for this name, so a caller must check before using
  // the pointer unless it knows the property has a control.
  EXPECT_EQ(d.camera->LastValue("ca_vignette"), nullptr);
}

TEST(CameraPresets, FirstStartStoresNeutralByteForByteAndReadsItBack) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  // Read straight from the preferences before any preset call, so this is what starting the editor
  // has stored.
  const std::string stored = d.world.Prefs().GetString(CameraAdjustmentController::kPresetsKey);
  // The text fixes more than the values: the order of the keys, the ".0" on whole floats and the
  // type as a number. Renumbering ComponentType would therefore change the stored form.
  const std::string golden =
      R"([{"name":"Neutral","color":{"x":0.0,"y":0.0,"z":0.0},"properties":[)"
      R"({"shaderProperty":"ca_brightness","componentType":0,"value1":50.0,"value2":0.0,"value3":0.0,"value4":0.0,"numberOfPropertiesInPreset":0},)"
      R"({"shaderProperty":"ca_contrast","componentType":0,"value1":50.0,"value2":0.0,"value3":0.0,"value4":0.0,"numberOfPropertiesInPreset":0},)"
      R"({"shaderProperty":"ca_saturation","componentType":0,"value1":50.0,"value2":0.0,"value3":0.0,"value4":0.0,"numberOfPropertiesInPreset":0},)"
      R"({"shaderProperty":"ca_blend_amount","componentType":0,"value1":0.0,"value2":0.0,"value3":0.0,"value4":0.0,"numberOfPropertiesInPreset":0},)"
      R"({"shaderProperty":"ca_tint_color","componentType":2,"value1":1.0,"value2":1.0,"value3":1.0,"value4":0.0,"numberOfPropertiesInPreset":0},)"
      R"({"shaderProperty":"ca_blend","componentType":1,"value1":0.0,"value2":0.0,"value3":0.0,"value4":0.0,"numberOfPropertiesInPreset":0},)"
      R"({"shaderProperty":"ca_bypass_all","componentType":3,"value1":0.0,"value2":0.0,"value3":0.0,"value4":0.0,"numberOfPropertiesInPreset":0}],)"
      R"("canBeDeleted":false}])";
  EXPECT_EQ(stored, golden);
  const auto parsed = CameraAdjustmentController::ParsePresets(stored);
  ASSERT_TRUE(parsed);
  // Parsing and writing again must give the same text, so loading and saving presets does not
  // alter the entries a user leaves alone.
  EXPECT_EQ(CameraAdjustmentController::SerializePresets(*parsed), golden);
  ASSERT_EQ(d.camera->presetParentContainer.Get()->ChildCount(), 1u);
  EXPECT_EQ(d.camera->presetParentContainer.Get()->Child(0)->Name(), "Neutral");
  // Readers skip members they do not know, also inside the colour.
  const auto extra = CameraAdjustmentController::ParsePresets(
      R"([{"name":"A","color":{"x":0.5,"y":0.0,"z":1.0,"magnitude":1.1,"normalized":{"x":1}},"note":1,"canBeDeleted":true}])");
  ASSERT_TRUE(extra && extra->size() == 1);
  // The nested "normalized" object has an x of its own. It must be skipped as a whole, or its 1
  // would replace the colour's 0.5.
  EXPECT_EQ((*extra)[0].color, glm::vec3(0.5f, 0.0f, 1.0f));
  // A preset without a "properties" member is accepted but has no list at all, so readers must
  // check for one before they loop.
  EXPECT_FALSE((*extra)[0].properties);
  // Text that is not JSON gives an empty result, which the caller has to test for, as the checks
  // above do before they use the list.
  EXPECT_FALSE(CameraAdjustmentController::ParsePresets("{not json"));
}

TEST(CameraPresets, AnEmptyOrTakenNameIsRefusedWithAMessageAndNothingIsStored) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  d.camera->SetDefaultCameraAdjustmentSettings();
  // Kept as text, so that even a rewrite with a different layout would show up as a change after a
  // refusal.
  const std::string before = d.world.Prefs().GetString(CameraAdjustmentController::kPresetsKey);
  const struct {
    const char* name;
    const char* title;
  } refusals[] = {{"", "Popup.Error.CameraPreset.NoName.Title"},
                  {"   ", "Popup.Error.CameraPreset.NoName.Title"},
                  {"Neutral", "Popup.Error.CameraPreset.NameAlreadyExists.Title"}};
  // Three spaces count as no name, just like an empty string, while "Neutral" is taken from the
  // first start. The titles are cleared each round, so each refusal must bring exactly one message
  // of its own.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    d.popup->titles.clear();
    EXPECT_FALSE(d.camera->SavePreset(r.name));
    ASSERT_EQ(d.popup->titles.size(), 1u);
    EXPECT_EQ(d.popup->titles[0], r.title);
    EXPECT_EQ(d.world.Prefs().GetString(CameraAdjustmentController::kPresetsKey), before);
  }
  EXPECT_TRUE(d.camera->SavePreset("Dusk"));
  const auto stored = CameraAdjustmentController::ParsePresets(d.world.Prefs().GetString(CameraAdjustmentController::kPresetsKey));
  ASSERT_TRUE(stored && stored->size() == 2);
  EXPECT_EQ((*stored)[1].name, "Dusk");
  // The default look has a tint of 1, 1, 1, so the new preset gets white. Neutral, stored with 0,
  // 0, 0, does not follow this.
  EXPECT_EQ((*stored)[1].color, glm::vec3(1.0f)) << "the button takes the tint";
  Engine::Node* container = d.camera->presetParentContainer.Get();
  ASSERT_EQ(container->ChildCount(), 2u);
  EXPECT_EQ(container->Child(1)->Name(), "Dusk") << "buttons in stored order";
}

TEST(CameraPresets, AHeldButtonOffersDeletionExceptForNeutral) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  d.camera->SetDefaultCameraAdjustmentSettings();
  ASSERT_TRUE(d.camera->SavePreset("Dusk"));
  Engine::Node* container = d.camera->presetParentContainer.Get();
  auto* neutral = container->Child(0)->GetComponent<CameraPresetScript>();
  d.popup->titles.clear();
  // Held for 1.6 s, well past the 1 s a deletable preset needs, so the silence comes from the
  // preset and not from too short a press.
  neutral->FingerDownTimer(true);
  d.world.RunFor(1.6, 1.0 / 30.0);
  EXPECT_TRUE(d.popup->titles.empty());
  // Ends this press before the next one begins, so that the later popup can only come from the
  // other button.
  neutral->FingerDownTimer(false);
  auto* dusk = container->Child(1)->GetComponent<CameraPresetScript>();
  dusk->FingerDownTimer(true);
  d.world.RunFor(0.6, 1.0 / 30.0);
  EXPECT_TRUE(d.popup->titles.empty()) << "not before 1 s";
  // The press now lasts 2.1 s in all. A timer that started over after 1 s would have asked a
  // second time by then.
  d.world.RunFor(1.5, 1.0 / 30.0);
  ASSERT_EQ(d.popup->titles, (std::vector<std::string>{"Popup.CameraPreset.ConfirmDeletion"})) << "once per press";
  // Takes no argument: the preset that goes is the one whose held button raised the question.
  d.camera->DeletePreset();
  EXPECT_EQ(container->ChildCount(), 1u);
  // The preferences are read again, so the deletion is shown to be stored and not just taken off
  // the panel.
  EXPECT_EQ(CameraAdjustmentController::ParsePresets(d.world.Prefs().GetString(CameraAdjustmentController::kPresetsKey))->size(), 1u);
}

// A control of `type` for `property` below the controller, with its widget.
CameraAdjustmentComponent* AddControl(EditDevice& d, const char* property, Data::ComponentType type) {
  CameraAdjustmentComponent* control = nullptr;
  // The control is wired completely within one Build call and then gets a frame, so a test
  // receives it ready for use.
  d.world.Build([&] {
    Engine::Node* node = d.world.CreateNode(property, &d.camera->GetNode());
    control = node->AddComponent<CameraAdjustmentComponent>();
    control->shaderProperty = property;
    control->componentType = type;
    control->controller = d.camera->Weak<CameraAdjustmentController>();
    Engine::Node* widget = d.world.CreateNode("Widget", node);
    control->widget = widget->Weak();
    switch (type) {
      case Data::ComponentType::Slider: {
        auto* slider = widget->AddComponent<Engine::Slider>();
        // Brightness and contrast rest at 50, so the range must reach well beyond that for the
        // widget to show them unclipped.
        slider->SetMaxValue(100);
        control->valueTextElement = d.world.CreateNode("Value", node)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
        break;
      }
      case Data::ComponentType::ColorSlider: {
        auto* colour = widget->AddComponent<ColorSlider>();
        // The colour slider does not move by itself. It works through an ordinary slider, here on
        // the same node, whose normalised position picks a place on the gradient.
        colour->slider = widget->AddComponent<Engine::Slider>()->Weak<Engine::Slider>();
        colour->gradient = Engine::Gradient::Between({1, 1, 1, 1}, {0, 0, 1, 1});
        break;
      }
      case Data::ComponentType::Dropdown:
        // Four options make the valid indices 0 to 3, which leaves room for the test's 2.7 to
        // become either 2 or 3.
        widget->AddComponent<Engine::Dropdown>()->AddOptions(std::vector<std::string>{"a", "b", "c", "d"});
        break;
      case Data::ComponentType::Toggle: widget->AddComponent<Engine::Toggle>(); break;
    }
  });
  d.world.StepFrames(1, 1.0 / 60.0);
  return control;
}

TEST(CameraControls, EachControlShowsWhatTheControllerSetsFromOutside) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  auto* slider = AddControl(d, "ca_brightness", Data::ComponentType::Slider);
  auto* colour = AddControl(d, "ca_tint_color", Data::ComponentType::ColorSlider);
  auto* dropdown = AddControl(d, "ca_blend", Data::ComponentType::Dropdown);
  auto* toggle = AddControl(d, "ca_bypass_all", Data::ComponentType::Toggle);
  // Sends a value in through the controller. v4 matters for the colour control alone, whose place
  // on the gradient travels beside the colour.
  const auto set = [&](const char* name, Data::ComponentType type, float v1, float v4 = 0) {
    Data::CameraAdjustmentProperty p;
    p.shaderProperty = name;
    p.componentType = static_cast<std::int32_t>(type);
    p.value1 = v1;
    p.value4 = v4;
    d.camera->SetProperty(p, true);  // as undo, a preset or a fade's end does
  };
  set("ca_brightness", Data::ComponentType::Slider, 42.5f);
  // The slider keeps 42.5 exactly; only its text is rounded.
  EXPECT_FLOAT_EQ(slider->SliderWidget()->Value(), 42.5f);
  EXPECT_EQ(slider->valueTextElement.Get()->GetText(), "42") << "the value text rounds halves to even";
  set("ca_tint_color", Data::ComponentType::ColorSlider, 0.5f, 0.25f);
  // value1 was 0.5, so a control that read its place from there would stand at 0.5 instead of
  // 0.25.
  EXPECT_FLOAT_EQ(colour->ColorSliderWidget()->slider.Get()->NormalizedValue(), 0.25f) << "its place is value4";
  set("ca_blend", Data::ComponentType::Dropdown, 2.7f);
  // The fraction is cut off, not rounded: 2.7 selects option 2.
  EXPECT_EQ(dropdown->DropdownWidget()->Value(), 2);
  const struct {
    float value;
    bool on;
  } toggles[] = {{0.6f, true}, {0.5f, false}, {1.0f, true}, {0.0f, false}};
  // On means strictly above 0.5. The values alternate between on and off, so each round has to
  // move the toggle and cannot pass on the state left by the one before.
  for (const auto& t : toggles) {
    set("ca_bypass_all", Data::ComponentType::Toggle, t.value);
    EXPECT_EQ(toggle->ToggleWidget()->IsOn(), t.on) << t.value;
  }
  // Moving a widget from outside must not come back as a change by the user, or each call above
  // would have added an undo step.
  EXPECT_EQ(d.Counts().first, 0u) << "showing a value records nothing";
  EXPECT_FLOAT_EQ(d.camera->LastValue("ca_brightness")->value1, 42.5f);
}

TEST(CameraControls, ASliderWritesTheImageWhileDraggedAndRecordsOnceWhenLetGo) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  auto* control = AddControl(d, "ca_contrast", Data::ComponentType::Slider);
  Engine::Slider* slider = control->SliderWidget();
  // No frame runs between setting and reading, so the image must follow the slider at once and
  // without a fade.
  for (const float v : {55.0f, 61.0f, 64.0f}) {
    slider->SetValue(v);
    EXPECT_FLOAT_EQ(Shader(d, "ca_contrast"), v);
  }
  EXPECT_EQ(d.Counts().first, 0u);
  Engine::PointerEventData up;
  // Letting go is what records the drag. The three values before it reached the image but left no
  // step behind.
  slider->GetNode().GetComponent<PointerReleaseRelay>()->OnPointerUp(up);
  EXPECT_EQ(d.Counts().first, 1u);
  d.controller->OnUndoButton();
  // Back to 50, not to 61: the values passed on the way are not steps of their own.
  EXPECT_FLOAT_EQ(Shader(d, "ca_contrast"), 50.0f) << "one undo takes the whole drag back";
  EXPECT_FLOAT_EQ(slider->Value(), 50.0f) << "and the slider with it";

  // A toggle records at each change.
  auto* bypass = AddControl(d, "ca_bypass_all", Data::ComponentType::Toggle);
  bypass->ToggleWidget()->Click();
  bypass->ToggleWidget()->Click();
  // The undo above took the slider's step off the count, so the two clicks alone make 2.
  EXPECT_EQ(d.Counts().first, 2u);
}

TEST(CameraControls, ValueTextsAndPresetColours) {
  const struct {
    float value;
    const char* text;
  } texts[] = {{2.5f, "2"}, {3.5f, "4"}, {70.2f, "70"}, {-1.5f, "-2"}, {0.0f, "0"}};
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2.
  for (const auto& t : texts) EXPECT_EQ(CameraAdjustmentComponent::ValueText(t.value), t.text) << t.value;
  const struct {
    glm::vec3 preset;
    glm::vec4 shown;
  } colours[] = {{glm::vec3(0.0f), CameraPresetScript::kBlackPresetColour},
                 {glm::vec3(1e-6f, 0, 0), CameraPresetScript::kBlackPresetColour},
                 {glm::vec3(0.2f, 0.0f, 1.0f), glm::vec4(0.2f, 0.0f, 1.0f, 1.0f)}};
  // Black presets get a colour of their own, and the comparison has a tolerance, since a red of
  // 0.000001 still counts as black. Other colours are shown as stored, with full opacity.
  for (const auto& c : colours) EXPECT_EQ(CameraPresetScript::ButtonColour(c.preset), c.shown);
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
