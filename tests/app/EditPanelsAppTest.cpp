// The in-AR editor's panels on the assembled app, touched by a finger: the
// camera-image panel's slider, colour slider, dropdown, toggle and preset
// buttons (the guest sees what the guide's slider records), and the
// manipulation panel's mode, pick-up and selection-mode buttons with the
// selection's outline and the indicator that points at it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/ContentActs.h"
#include "host/EditInARActs.h"
#include "app/Global.h"
#include "host/SceneWalk.h"
#include "app/TourPhones.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/DirectionIndicator.h"
#include "data/Personas.h"
#include "editor/CameraAdjustmentComponent.h"
#include "editor/CameraAdjustmentController.h"
#include "editor/EditToolbar.h"
#include "editor/ManipulationGestures.h"
#include "editor/ObjectManipulation.h"
#include "editor/UndoRedoStack.h"
#include "engine/Button.h"
#include "engine/Dropdown.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/peer/LoopbackPeerNetwork.h"
#include "ui/MultiButton.h"
#include "ui/PanelHandler.h"

namespace Mirvel::App {
namespace {

// Drives one or two simulated phones through the assembled app and reads the editor's state back
// after each finger action. The small lookups fetch components from a phone's world afresh on
// every call, and the fixture's Tap and Drag work a control while a callback advances the phones.
// State carries over from step to step within a test: undo counts are compared with a count taken
// earlier, so an inserted action that records a step shifts the expectations after it. Values
// leave a phone's world as the return value of the lambda given to On.
Editor::ObjectManipulation* Manipulation(Engine::World& w) { return w.FindComponent<Editor::ObjectManipulation>(true); }
Editor::CameraAdjustmentController* Camera(Engine::World& w) {
  return w.FindComponent<Editor::CameraAdjustmentController>(true);
}
// Counts the undo side of the stack only. A recorded change raises it by one and an undo lowers it
// by one, so a difference of two counts tells how many steps an action recorded.
std::size_t Undos(Engine::World& w) { return w.FindComponent<Editor::UndoRedoController>(true)->undoRedoStack._Undo.size(); }
auto& Shader(Engine::World& w) { return General::GlobalShaderProperties::Of(w); }

// Searches below the camera controller's node and returns the first control whose shader property
// matches exactly, or null. Callers dereference the result at once, so a name without a control
// has to be ruled out first, as the brightness check does.
Editor::CameraAdjustmentComponent* Control(Engine::World& w, const std::string& property) {
  for (auto* c : Camera(w)->GetNode().GetComponentsInChildren<Editor::CameraAdjustmentComponent>(true))
    if (c->shaderProperty == property) return c;
  return nullptr;
}

// Looks at the scene root's direct children in order and does not descend further. Null means
// either that no scene is current or that no child carries the object tag.
Engine::Node* FirstObject(Engine::World& w) {
  Engine::Node* root = w.FindComponent<ARScene::ARSceneManager>()->currentARSceneGO.Get();
  if (!root) return nullptr;
  for (Engine::Node* child : root->Children())
    if (child->Tag() == "varevedodoObjectPrefab") return child;
  return nullptr;
}

// The using-declaration is needed because testing::Test has a private Run of its own; without it
// an unqualified Run would be ambiguous between the two bases.
struct EditPanelsApp : ::testing::Test, TourPhones {
  using TourPhones::Run;
  // Each finger step is one frame of every phone.
  std::function<void()> Frame() {
    // The callback keeps a pointer to the fixture, so it must not be used after the test has
    // ended.
    return [this] { Run(kPhoneFrame); };
  }
  // An empty optional means success, otherwise it holds the reason. The failure is reported here
  // without stopping, and the returned false lets the caller's ASSERT_TRUE end the test. The
  // reason is dereferenced only when the expectation fails, so an empty optional is never read.
  bool Tap(TourPhone& phone, const std::string& control) {
    const auto why = phone.On([&](Engine::World& w) { return TapEditControl(w, control, Frame()); });
    EXPECT_FALSE(why) << *why;
    return !why;
  }
  // The two positions are fractions along the control: ending at 0.7 leaves brightness at 70, and
  // ending at 0.5 leaves the tint's stored place at 0.5.
  bool Drag(TourPhone& phone, const std::string& control, double from, double to) {
    const auto why = phone.On([&](Engine::World& w) { return DragEditControl(w, control, from, to, Frame()); });
    EXPECT_FALSE(why) << *why;
    return !why;
  }
};

TEST_F(EditPanelsApp, TheCameraPanelsControlsRecordWhatAFingerDoesAndTheGuestFollows) {
  // Both phones get this same network object, which is the link between the guide's edits and the
  // guest's image.
  auto network = Platform::Peer::LoopbackPeerNetwork::Create();
  TourPhone guide{"guide", std::make_shared<Data::Guide>(), network};
  TourPhone guest{"guest", std::make_shared<Data::Guest>(), network};
  phones = {&guide, &guest};
  guide.Start();
  guest.Start();
  EnterFirstStation(guide);
  Calibrate({&guide, &guest});
  Run(2.0);
  guide.On([](Engine::World& w) {
    w.FindComponent<Editor::EditToolbar>(true)->Show(true);
    return true;
  });
  ASSERT_TRUE(Tap(guide, "CameraAdjustment"));
  EXPECT_TRUE(guide.On([](Engine::World& w) { return Camera(w)->IsPanelOpen(); })) << "the tool opens the panel";
  EXPECT_EQ(guide.On([](Engine::World& w) { return Camera(w)->stationTitle.Get()->GetText(); }), "STATION 001");

  // The slider writes the image while the finger moves and records once, when it lifts.
  const std::size_t before = guide.On(Undos);
  // A fatal check, because the brightness control is dereferenced without a null test further
  // down.
  ASSERT_TRUE(guide.On([](Engine::World& w) { return Control(w, "ca_brightness") != nullptr; }));
  ASSERT_TRUE(Drag(guide, "Brightness", 0.5, 0.7));
  EXPECT_FLOAT_EQ(guide.On([](Engine::World& w) { return Shader(w).GetGlobalFloat("ca_brightness"); }), 70.0f);
  // A drag moves the finger over several frames, so a control that recorded at each movement would
  // add more than one step here.
  EXPECT_EQ(guide.On(Undos), before + 1) << "one step for the whole drag";
  EXPECT_EQ(guide.On([](Engine::World& w) { return Control(w, "ca_brightness")->valueTextElement.Get()->GetText(); }),
            "70");
  // The guest makes no gesture of its own, so its shader can show 70 only if the guide's change
  // arrives; both phones need time to run before it is read.
  Run(1.5);
  EXPECT_FLOAT_EQ(guest.On([](Engine::World& w) { return Shader(w).GetGlobalFloat("ca_brightness"); }), 70.0f)
      << guest.Dump();

  // A toggle and a dropdown record at each change; the colour slider keeps its place in value4.
  ASSERT_TRUE(Tap(guide, "Bypass"));
  EXPECT_FLOAT_EQ(guide.On([](Engine::World& w) { return Shader(w).GetGlobalFloat("ca_bypass_all"); }), 1.0f);
  EXPECT_EQ(guide.On(Undos), before + 2);
  ASSERT_TRUE(Drag(guide, "Tint", 0.0, 0.5));
  // LastValue is dereferenced directly, which relies on the drag having recorded a tint. At 0.5
  // the red part is 0 and the green part is 1, while value4 holds the slider's place, which the
  // colour alone does not give.
  const auto tint = guide.On([](Engine::World& w) { return *Camera(w)->LastValue("ca_tint_color"); });
  EXPECT_NEAR(tint.value4, 0.5f, 1e-3);
  EXPECT_NEAR(tint.value2, 1.0f, 1e-3) << "halfway along the gradient is green";
  EXPECT_NEAR(tint.value1, 0.0f, 1e-3);
  ASSERT_TRUE(Tap(guide, "BlendMode"));
  EXPECT_TRUE(guide.On([](Engine::World& w) { return Control(w, "ca_blend")->DropdownWidget()->IsExpanded(); }))
      << "a tap opens the list";
  guide.On([](Engine::World& w) {
    Control(w, "ca_blend")->DropdownWidget()->SelectOption(2);
    return true;
  });
  EXPECT_EQ(guide.On([](Engine::World& w) { return Shader(w).GetGlobalInt("ca_blend"); }), 2);
  // One step each for the brightness drag, the bypass toggle, the tint drag and the chosen option
  // make four. Opening the dropdown list must therefore record nothing.
  EXPECT_EQ(guide.On(Undos), before + 4);

  // Undo moves the control back without recording anything.
  guide.On([](Engine::World& w) {
    w.FindComponent<Editor::UndoRedoController>(true)->OnUndoButton();
    return true;
  });
  EXPECT_EQ(guide.On([](Engine::World& w) { return Control(w, "ca_blend")->DropdownWidget()->Value(); }), 0);
  // The undo takes the count from before + 4 to before + 3. If moving the dropdown back to option
  // 0 recorded a change, the count would not fall by one.
  EXPECT_EQ(guide.On(Undos), before + 3);

  // The preset button shows its name and, for the black "Neutral", grey; a tap applies all seven values.
  Run(0.3);
  const auto look = guide.On([](Engine::World& w) {
    // Taking the front child needs at least one preset button in the container. The label is
    // searched for below the button, while the colour comes from the button's own image.
    Engine::Node* button = Camera(w)->presetParentContainer.Get()->Children().front();
    return std::pair{button->GetComponentInChildren<Engine::Text>(true)->GetText(),
                     button->GetComponent<Engine::Image>()->Color()};
  });
  EXPECT_EQ(look.first, "Neutral");
  EXPECT_EQ(look.second, Editor::CameraPresetScript::kBlackPresetColour);
  ASSERT_TRUE(Tap(guide, "Neutral"));
  // The count stood at before + 3 after the undo, and the preset records one step for each of its
  // seven values, giving before + 10. A preset is thus not grouped into a single undo step.
  EXPECT_EQ(guide.On(Undos), before + 3 + 7);
  // The undo touched only the blend mode, so brightness was still 70 until this tap; 50 shows that
  // the preset wrote it.
  EXPECT_FLOAT_EQ(guide.On([](Engine::World& w) { return Shader(w).GetGlobalFloat("ca_brightness"); }), 50.0f);
  EXPECT_FLOAT_EQ(guide.On([](Engine::World& w) { return Control(w, "ca_brightness")->SliderWidget()->Value(); }),
                  50.0f)
      << "the slider follows the preset";
}

TEST_F(EditPanelsApp, TheManipulationPanelsButtonsWorkTheSelectionAsAFingerDoes) {
  TourPhone creator{"creator", std::make_shared<Data::Creator>()};
  phones = {&creator};
  creator.Start();
  EnterFirstStation(creator);
  Calibrate({&creator});
  // Along the guiding line into the scene, then a step back facing its image.
  ASSERT_EQ(Walk(creator, 30), GuidingLineWalk::Reached) << creator.Dump();
  for (const float z : {2.0f, 1.0f})
    ASSERT_EQ(creator.On([&](Engine::World& w) { return WalkInScene(w, kPhoneFrame, 0, z, 1.4, Frame(), true); }),
              SceneWalkResult::Arrived);
  Run(2.0);
  // Checked before the toolbar is shown, so that the later true can be put down to Show and not to
  // an earlier state.
  EXPECT_FALSE(creator.On([](Engine::World&) { return General::Global::Instance()->IsEditToolbarShown(); }));
  creator.On([](Engine::World& w) {
    w.FindComponent<Editor::EditToolbar>(true)->Show(true);
    return true;
  });
  EXPECT_TRUE(creator.On([](Engine::World&) { return General::Global::Instance()->IsEditToolbarShown(); }))
      << "the app's edit mode is the toolbar's";
  // Needs a loaded scene with at least one tagged object, as the lookup is not checked for null.
  // The name is kept as a string because later taps, log lines and the carried node are matched by
  // it.
  const std::string name = creator.On([](Engine::World& w) { return FirstObject(w)->Name(); });
  ASSERT_TRUE(creator.On([&](Engine::World& w) { return TapSceneNode(w, name, Frame()); })) << creator.Dump();
  Run(0.5);
  EXPECT_FALSE(creator.Line("edit: selected " + name).empty()) << creator.Dump();
  EXPECT_FALSE(creator.Line("indicator: pointing at " + name).empty()) << "the indicator points at the selection";
  // A snapshot of the selection taken in one call. The defaults are all off and face -1, so with
  // nothing selected the expectations fail instead of passing by chance.
  struct Look {
    bool outlined = false, panelOpen = false, dragOn = false, pinchOn = false, removeShown = false;
    int moveFace = -1;
  };
  const auto look = [](Engine::World& w) {
    Look l;
    Engine::Node* node = Manipulation(w)->selectedObject.Get();
    if (!node) return l;
    auto* outline = node->GetComponentInChildren<Editor::SelectionOutline>(true);
    // All four conditions have to hold: an outline exists, it is enabled, it has the selection
    // colour and its width is 10.
    l.outlined = outline && outline->Enabled() && outline->colour == Editor::ObjectManipulation::kOutlineColour &&
                 outline->width == 10.0f;
    l.panelOpen = Manipulation(w)->objectManipulationPanel.Get()->isOpen;
    auto* drag = node->GetComponent<Editor::DragTranslate>();
    auto* pinch = node->GetComponent<Editor::PinchScale>();
    l.dragOn = drag && drag->Enabled();
    l.pinchOn = pinch && pinch->Enabled();
    l.removeShown = Manipulation(w)->removeObjectButton.Get()->ActiveSelf();
    l.moveFace = Manipulation(w)->moveModeButton.Get()->currentFace;
    return l;
  };
  const Look selected = creator.On(look);
  EXPECT_TRUE(selected.outlined);
  EXPECT_TRUE(selected.panelOpen);
  EXPECT_TRUE(selected.dragOn && selected.pinchOn) << "moving along the ground and scaling at first";
  EXPECT_TRUE(selected.removeShown);
  EXPECT_EQ(selected.moveFace, 0);

  // The move button's next face lifts instead; the rotate button turns about the vertical.
  ASSERT_TRUE(Tap(creator, "MoveMode"));
  // The same drag component stays enabled and only its directions change, from the ground plane to
  // the vertical.
  EXPECT_TRUE(creator.On([](Engine::World& w) {
    auto* drag = Manipulation(w)->selectedObject.Get()->GetComponent<Editor::DragTranslate>();
    return drag->Enabled() && drag->moveY && !drag->moveXZ;
  }));
  ASSERT_TRUE(Tap(creator, "RotateMode"));
  EXPECT_TRUE(creator.On([](Engine::World& w) {
    auto* twist = Manipulation(w)->selectedObject.Get()->GetComponent<Editor::TwistRotateAxis>();
    return twist && twist->Enabled() && twist->axis == glm::vec3(0, -1, 0);
  }));
  // Moving and turning are one group: the turn switched the move button and its drag off.
  EXPECT_TRUE(creator.On([](Engine::World& w) {
    Editor::ObjectManipulation* m = Manipulation(w);
    auto* drag = m->selectedObject.Get()->GetComponent<Editor::DragTranslate>();
    // A missing drag component counts as off just like a disabled one, so the check does not
    // depend on whether the component is removed or kept.
    return m->rotateModeButton.Get()->isButtonActive && !m->moveModeButton.Get()->isButtonActive &&
           !(drag && drag->Enabled());
  }));

  // Pick up and put down: two steps; putting down ends the selection and its outline.
  const std::size_t steps = creator.On(Undos);
  ASSERT_TRUE(Tap(creator, "Pickup"));
  EXPECT_EQ(creator.On([](Engine::World& w) {
    Engine::Node* n = Manipulation(w)->CarriedNode();
    return n ? n->Name() : std::string();
  }), name);
  // Face 1 marks the carrying state. The same button handles both halves, so the next tap puts the
  // object down.
  EXPECT_EQ(creator.On([](Engine::World& w) { return Manipulation(w)->pickupButton.Get()->currentFace; }), 1);
  Run(0.3);
  ASSERT_TRUE(Tap(creator, "Pickup"));
  EXPECT_EQ(creator.On([](Engine::World& w) { return Manipulation(w)->CarriedNode(); }), nullptr);
  EXPECT_EQ(creator.On(Undos), steps + 2);
  EXPECT_FALSE(creator.On([&](Engine::World& w) {
    // Putting down has ended the selection, so the node is found through the scene root instead.
    // This relies on the object being among the root's direct children again.
    auto* outline = FirstObject(w)->GetComponentInChildren<Editor::SelectionOutline>(true);
    return outline && outline->Enabled();
  })) << "the outline goes with the selection";

  // The toolbar's undo button twice: carried again, then back where it stood.
  ASSERT_TRUE(Tap(creator, "Undo"));
  ASSERT_TRUE(Tap(creator, "Undo"));
  Run(0.2);
  // Two taps take the count from steps + 2 back to steps, one step per tap, so picking up and
  // putting down are undone separately.
  EXPECT_EQ(creator.On(Undos), steps);
  EXPECT_EQ(creator.On([](Engine::World& w) { return Manipulation(w)->CarriedNode(); }), nullptr);

  // The selection-mode button: a tap on the object now selects its scene.
  ASSERT_TRUE(Tap(creator, "Selection"));
  // Compared with the translated term and not with fixed words, so the check holds in whichever
  // language the phone uses.
  EXPECT_EQ(creator.On([](Engine::World& w) { return Manipulation(w)->sceneButtonText.Get()->GetText(); }),
            creator.On([](Engine::World&) { return General::ITermTranslator::Translate("AdminUI.SelectingScenes"); }));
  ASSERT_TRUE(creator.On([&](Engine::World& w) { return TapSceneNode(w, name, Frame()); }));
  // The tap aims at the same object as before; only the tag of what became selected tells a scene
  // from an object.
  EXPECT_EQ(creator.On([](Engine::World& w) {
    Engine::Node* n = Manipulation(w)->selectedObject.Get();
    return n ? n->Tag() : std::string();
  }), "varevedodoScenePrefab");
  EXPECT_FALSE(creator.On([](Engine::World& w) {
    return Manipulation(w)->scalingModeButton.Get()->button.Get()->IsInteractable();
  })) << "a whole scene is not scaled";

  creator.On([](Engine::World& w) {
    w.FindComponent<Editor::EditToolbar>(true)->OnDoneButton();
    return true;
  });
  EXPECT_FALSE(creator.On([](Engine::World&) { return General::Global::Instance()->IsEditToolbarShown(); }));
}

}  // namespace
}  // namespace Mirvel::App
