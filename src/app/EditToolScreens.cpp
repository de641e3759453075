/*
 * Builds the in-AR editing interface in one pass: the object manipulation panel, the camera-image
 * panel, the undo history and the toolbar, then ties them to parts of the world that already
 * exist. Those parts are looked up at the start and a missing one loses just its links, so the
 * content screen, AR managers and popup have to be made before this runs. Touches go from a
 * control to the manipulation, camera or history component, and events from the editor end in the
 * transcript. Callbacks that act on a component hold it weakly and do nothing once it is gone.
 */
#include "app/EditToolScreens.h"

#include <string>

#include "app/AppScenes.h"
#include "app/CalibrationScreens.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "data/JsonTextWriter.h"
#include "data/StationRecord.h"
#include "editor/CameraAdjustmentComponent.h"
#include "editor/CameraAdjustmentController.h"
#include "editor/DeridiriManager.h"
#include "editor/EditToolbar.h"
#include "editor/ObjectManipulation.h"
#include "editor/StationCalibrationEditor.h"
#include "editor/StationListItemManager.h"
#include "editor/SceneListItemManager.h"
#include "editor/SceneOrganizer.h"
#include "editor/StationOrganizer.h"
#include "location/PreviewPanelController.h"
#include "editor/UndoRedoStack.h"
#include "app/Global.h"
#include "app/StationEditorControls.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Dropdown.h"
#include "engine/HorizontalLayoutGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "ui/MultiButton.h"
#include "ui/PanelHandler.h"
#include "location/ContentManager.h"
#include "location/MiniMapViewController.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/ScreenSwipeGesture.h"
#include "multiuser/TourCommandInterpreter.h"
#include "ui/PopupWindow.h"

namespace Mirvel::App {

namespace {

// Makes a named child of the toolbar carrying one tool component. T cannot be deduced, so the call
// names it; size, image and button are added by the caller where the tool needs them.
template <class T>
T* Tool(Engine::World& world, Engine::Node& toolbar, const std::string& name) {
  return UiNode(world, toolbar, name)->AddComponent<T>();
}

// A rectangle of `size` pixels whose top-left corner sits `at` from its
// parent's top-left corner, with an image that takes touches.
Engine::Node* Box(Engine::World& world, Engine::Node& parent, const std::string& name, glm::vec2 at, glm::vec2 size) {
  Engine::Node* node = UiNode(world, parent, name);
  // Layout y points up while `at` counts downward, so y is negated: (190, 110) becomes the offset
  // (190, -110) from the top-left anchor (0, 1).
  node->GetComponent<Engine::RectTransform>()->SetGeometry({0, 1}, {0, 1}, {0, 1}, size, {at.x, -at.y});
  node->AddComponent<Engine::Image>();
  return node;
}

Engine::Text* Label(Engine::World& world, Engine::Node& parent, const std::string& text) {
  Engine::Node* node = UiNode(world, parent, "Label");
  auto* label = node->AddComponent<Engine::Text>();
  label->SetText(text);
  // The text lets touches through to the image behind it, which is the one meant to take the
  // press.
  label->SetRaycastTarget(false);
  return label;
}

Engine::Button* ButtonBox(Engine::World& world, Engine::Node& parent, const std::string& name, glm::vec2 at,
                          glm::vec2 size, const std::string& text) {
  Engine::Node* node = Box(world, parent, name, at, size);
  Label(world, *node, text);
  return node->AddComponent<Engine::Button>();
}

// One face of a multi-face button whose action is `act` on the manipulation.
void Face(UI::MultiButton& button, Editor::ObjectManipulation& manipulation, const std::string& text,
          std::function<void(Editor::ObjectManipulation&, bool)> act) {
  // The action runs for both values of `on`, so one that should act on a single edge has to test
  // the flag, as the pickup faces do. Without that test it would run again when the face is left.
  UI::ButtonInfo face;
  face.buttonText = text;
  manipulation.Listen(*face.buttonOnClick, [weak = manipulation.Weak<Editor::ObjectManipulation>(), act](bool on) {
    if (Editor::ObjectManipulation* m = weak.Get()) act(*m, on);
  });
  button.buttonFaces.push_back(std::move(face));
}

UI::MultiButton* ModeButton(Engine::World& world, Engine::Node& parent, const std::string& name, glm::vec2 at) {
  // The label starts empty because each face brings its own text. ButtonBox puts it on a child
  // node, which is why the text is searched for among the children while the image is taken from
  // the button's own node.
  Engine::Button* button = ButtonBox(world, parent, name, at, {160, 80}, "");
  auto* multi = button->GetNode().AddComponent<UI::MultiButton>();
  multi->button = button->Weak<Engine::Button>();
  multi->image = button->GetNode().GetComponent<Engine::Image>()->Weak<Engine::Image>();
  multi->buttonText = button->GetNode().GetComponentInChildren<Engine::Text>(true)->Weak<Engine::Text>();
  return multi;
}

// The manipulation panel: folded shut until something is selected.
void BuildManipulationPanel(Engine::World& world, Engine::Node& canvas, Editor::ObjectManipulation& manipulation) {
  using M = Editor::ObjectManipulation;
  Engine::Node* panel = UiNode(world, canvas, "ObjectManipulationPanel");
  panel->GetComponent<Engine::RectTransform>()->SetGeometry({0, 1}, {0, 1}, {0, 1}, {540, 300}, {20, -200});
  auto* handler = panel->AddComponent<UI::PanelHandler>();
  handler->isStatic = true;
  handler->canvasTransform = canvas.Weak();
  panel->SetActive(false);
  Engine::Node* content = UiNode(world, *panel, "Content");
  // Anchors from (0, 0) to (1, 1) with no extra size make the content fill the panel, whatever
  // size the panel has.
  content->GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  manipulation.objectManipulationPanel = handler->Weak<UI::PanelHandler>();
  manipulation.panelContent = content->Weak();

  // Buttons are 160 wide and start 180 apart, at x 10, 190 and 370. The last ends at 530, inside
  // the 540-wide panel. The second row starts at y 110, 20 below the first.
  UI::MultiButton* move = ModeButton(world, *content, "MoveMode", {10, 10});
  Face(*move, manipulation, "Move", [](M& m, bool on) { m.EnableMoveXZ(on); });
  Face(*move, manipulation, "Lift", [](M& m, bool on) { m.EnableMoveY(on); });
  Face(*move, manipulation, "Slide", [](M& m, bool on) { m.EnableMoveCameraXY(on); });
  UI::MultiButton* rotate = ModeButton(world, *content, "RotateMode", {190, 10});
  Face(*rotate, manipulation, "Turn", [](M& m, bool on) { m.EnableRotateY(on); });
  Face(*rotate, manipulation, "Tilt", [](M& m, bool on) { m.EnableRotateX(on); });
  Face(*rotate, manipulation, "Roll", [](M& m, bool on) { m.EnableRotateZ(on); });
  UI::MultiButton* scale = ModeButton(world, *content, "ScaleMode", {370, 10});
  Face(*scale, manipulation, "Scale", [](M& m, bool on) { m.EnableScale(on); });
  // Moving and turning are one mode at a time; the pinch's scaling stays beside either.
  content->AddComponent<UI::MultiButtonGroup>()->buttonGroup = {move->Weak<UI::MultiButton>(),
                                                               rotate->Weak<UI::MultiButton>()};
  manipulation.moveModeButton = move->Weak<UI::MultiButton>();
  manipulation.rotateModeButton = rotate->Weak<UI::MultiButton>();
  manipulation.scalingModeButton = scale->Weak<UI::MultiButton>();

  // Face 0 shows while nothing is carried: a click moves on to face 1 and
  // picks up; a click on face 1 comes back to face 0 and puts down.
  UI::MultiButton* pickup = ModeButton(world, *content, "Pickup", {10, 110});
  // A face's text names what the next click will do, while its action belongs to the click that
  // arrives at it. Hence the apparent swap: arriving at "Put down" calls OnPickupButton, and
  // coming back to "Pick up" calls OnApplyButton. The call with false is ignored.
  Face(*pickup, manipulation, "Pick up", [](M& m, bool on) {
    if (on) m.OnApplyButton();
  });
  Face(*pickup, manipulation, "Put down", [](M& m, bool on) {
    if (on) m.OnPickupButton();
  });
  manipulation.pickupButton = pickup->Weak<UI::MultiButton>();

  auto weak = manipulation.Weak<M>();
  Engine::Button* remove = ButtonBox(world, *content, "RemoveObjectButton", {190, 110}, {160, 80}, "Remove");
  manipulation.Listen(remove->OnClick(), [weak] {
    if (M* m = weak.Get()) m->OnRemoveButton();
  });
  // The manipulation is given the node and not the button, since showing and hiding work on nodes.
  // It starts hidden because nothing is selected yet.
  manipulation.removeObjectButton = remove->GetNode().Weak();
  remove->GetNode().SetActive(false);
  Engine::Button* origin = ButtonBox(world, *content, "ResetSceneOrigin", {370, 110}, {160, 80}, "Scene here");
  manipulation.Listen(origin->OnClick(), [weak] {
    if (M* m = weak.Get()) m->OnResetSceneOriginButton();
  });
}

// One control of the camera panel, a row `row` rows below the title.
template <class W>
W* CameraControl(Engine::World& world, Engine::Node& content, Editor::CameraAdjustmentController& controller,
                 const std::string& name, const char* property, Data::ComponentType type, int row) {
  Engine::Node* node = UiNode(world, content, name);
  // Rows are 80 apart and 70 high, which leaves a gap of 10. Row 0 sits at y -70, just below the
  // title, and row 3 at -310.
  node->GetComponent<Engine::RectTransform>()->SetGeometry({0, 1}, {0, 1}, {0, 1}, {500, 70},
                                                           {10, -70.0f - 80.0f * static_cast<float>(row)});
  Label(world, *node, name);
  auto* control = node->AddComponent<Editor::CameraAdjustmentComponent>();
  control->shaderProperty = property;
  control->componentType = type;
  control->controller = controller.Weak<Editor::CameraAdjustmentController>();
  Engine::Node* widget = Box(world, *node, "Widget", {150, 5}, {300, 60});
  control->widget = widget->Weak();
  // Returns the component on the widget, not the row. A caller that needs the row, as the sliders
  // do for their value text, goes up through the widget's parent.
  return widget->AddComponent<W>();
}

// Sets the upper end and whole steps; the lower end stays as the slider was created.
Engine::Slider* PercentSlider(Engine::Slider* slider) {
  slider->SetMaxValue(100);
  slider->SetWholeNumbers(true);
  return slider;
}

// The panel's title and its seven controls, the preset buttons' template and
// the save button.
void BuildCameraControls(Engine::World& world, Engine::Node& panel, Engine::Node& content,
                         Editor::CameraAdjustmentController& camera) {
  using Data::ComponentType;
  // Hangs from the canvas's top-right corner, 20 in and 200 down, which mirrors the manipulation
  // panel at the top left.
  panel.GetComponent<Engine::RectTransform>()->SetGeometry({1, 1}, {1, 1}, {1, 1}, {520, 900}, {-20, -200});
  content.GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  Engine::Node* title = UiNode(world, content, "StationTitle");
  title->GetComponent<Engine::RectTransform>()->SetGeometry({0, 1}, {0, 1}, {0, 1}, {500, 60}, {10, -5});
  camera.stationTitle = title->AddComponent<Engine::Text>()->Weak<Engine::Text>();

  // Counts the blocks stacked below the title. The sliders take rows 0 to 3, tint 4, blend mode 5,
  // bypass 6 and the presets 7, so a control inserted between them moves the later ones down by
  // itself.
  int row = 0;
  for (const auto& [name, property] : {std::pair{"Brightness", "ca_brightness"}, std::pair{"Contrast", "ca_contrast"},
                                       std::pair{"Saturation", "ca_saturation"}, std::pair{"BlendAmount", "ca_blend_amount"}}) {
    Engine::Slider* slider =
        PercentSlider(CameraControl<Engine::Slider>(world, content, camera, name, property, ComponentType::Slider, row++));
    // The value text goes on the row, beside the widget: the widget covers x 150 to 450 and the
    // text 460 to 500. The row is also where CameraControl put the adjustment component, which is
    // fetched through the parent to receive the text.
    Engine::Node* value = UiNode(world, slider->GetNode().Parent() ? *slider->GetNode().Parent() : content, "Value");
    value->GetComponent<Engine::RectTransform>()->SetGeometry({0, 1}, {0, 1}, {0, 1}, {40, 60}, {460, -5});
    auto* text = value->AddComponent<Engine::Text>();
    text->SetRaycastTarget(false);
    value->Parent()->GetComponent<Editor::CameraAdjustmentComponent>()->valueTextElement = text->Weak<Engine::Text>();
  }
  auto* tint = CameraControl<Editor::ColorSlider>(world, content, camera, "Tint", "ca_tint_color",
                                                  ComponentType::ColorSlider, row++);
  // The colour slider works on a plain slider, which is added to the same node and linked by hand.
  tint->slider = tint->GetNode().AddComponent<Engine::Slider>()->Weak<Engine::Slider>();
  // From white (the neutral tint) round the colour wheel.
  tint->gradient.SetKeys({{{1, 1, 1}, 0.0f},
                          {{1, 0, 0}, 0.2f},
                          {{1, 1, 0}, 0.35f},
                          {{0, 1, 0}, 0.5f},
                          {{0, 1, 1}, 0.65f},
                          {{0, 0, 1}, 0.8f},
                          {{1, 0, 1}, 1.0f}},
                         {{1, 0}, {1, 1}});
  auto* blend =
      CameraControl<Engine::Dropdown>(world, content, camera, "BlendMode", "ca_blend", ComponentType::Dropdown, row++);
  // A dropdown's choice goes by index, so this order fixes the numbers: Normal is 0 and Soft light
  // is 4. An entry inserted in the middle would renumber those after it.
  blend->AddOptions(std::vector<std::string>{"Normal", "Multiply", "Screen", "Overlay", "Soft light"});
  Engine::Node* caption = UiNode(world, blend->GetNode(), "Caption");
  blend->captionText = caption->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  caption->GetComponent<Engine::Text>()->SetRaycastTarget(false);
  CameraControl<Engine::Toggle>(world, content, camera, "Bypass", "ca_bypass_all", ComponentType::Toggle, row++);

  // The preset buttons stand in a row; the template is copied for each.
  Engine::Node* presets = camera.presetParentContainer.Get();
  // The container is used without a null test, so presetParentContainer has to be set before this
  // function is called; BuildEditTools does that.
  presets->GetComponent<Engine::RectTransform>()->SetGeometry({0, 1}, {0, 1}, {0, 1}, {500, 80},
                                                              {10, -70.0f - 80.0f * static_cast<float>(row++)});
  presets->AddComponent<Engine::HorizontalLayoutGroup>()->SetSpacing(10);
  // The template is a child of the content and not of the preset row, so the layout group gives it
  // no place. Being inactive, it is not seen either.
  Engine::Node* preset = Box(world, content, "PresetButtonTemplate", {0, 0}, {110, 70});
  Label(world, *preset, "");
  preset->SetActive(false);
  camera.presetButtonTemplate = preset->Weak();
  // By now row is 8, one past the presets. Box counts downward and negates y itself, so the offset
  // is positive here: 70 + 80 * 8 = 710. The button ends at 780, inside the panel's 900.
  Engine::Button* save =
      ButtonBox(world, content, "SavePreset", {10, 70.0f + 80.0f * static_cast<float>(row)}, {200, 70}, "Save preset");
  camera.Listen(save->OnClick(), [weak = camera.Weak<Editor::CameraAdjustmentController>()] {
    if (auto* c = weak.Get()) c->ShowSavePresetPopup();
  });
}

}  // namespace

EditTools BuildEditTools(Engine::World& world, Engine::Node& canvas, Engine::Node& managers) {
  EditTools tools;
  // A lookup can come back null. The uses below test for it, so a world without, say, a guide
  // controller still gets a working toolbar.
  auto* scenes = world.FindComponent<ARScene::ARSceneManager>(true);
  auto* content = world.FindComponent<Location::ContentManager>(true);
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>(true);
  auto* screen = world.FindComponent<Editor::DeridiriManager>(true);
  auto* guide = world.FindComponent<Multiuser::GuideModeController>(true);
  auto* interpreter = world.FindComponent<Multiuser::TourCommandInterpreter>(true);
  auto* popup = world.FindComponent<UI::PopupWindow>(true);

  Engine::Node* node = world.CreateNode("ObjectManipulation", &managers);
  auto* manipulation = node->AddComponent<Editor::ObjectManipulation>();
  tools.manipulation = manipulation;
  if (scenes) {
    manipulation->arSceneManager = scenes->Weak<ARScene::ARSceneManager>();
    // Copied now and not asked for on use, so the scene manager needs its origin set before this
    // point.
    manipulation->objectsOrigin = scenes->objectsOrigin;
    scenes->editor = manipulation->Weak<ARScene::ISceneEditor>();
  }
  if (content) manipulation->contentManager = content->Weak<Location::ContentManager>();
  if (screen) manipulation->deridiriManager = screen->Weak<Editor::DeridiriManager>();
  if (popup) manipulation->popup = popup->Weak<General::IPopupWindow>();
  // Without a calibration manager the lambda is still made, round an empty weak pointer. The
  // camera, rig and plane-detection callbacks can therefore be called in either case and then
  // answer null or do nothing. The rig is asked for at each call, so one that is replaced later is
  // picked up.
  manipulation->arCamera = [weak = ar ? ar->Weak<ARCalibration::ARCalibrationManager>()
                                      : Engine::WeakPtr<ARCalibration::ARCalibrationManager>()]() -> Engine::Camera* {
    ARCalibration::ARCalibrationManager* a = weak.Get();
    ARCalibration::ARSetupManager* rig = a ? a->ARSetup() : nullptr;
    return rig ? rig->arCamera.Get() : nullptr;
  };
  manipulation->arRig = [weak = ar ? ar->Weak<ARCalibration::ARCalibrationManager>()
                                   : Engine::WeakPtr<ARCalibration::ARCalibrationManager>()]()
      -> ARCalibration::ARSetupManager* {
    ARCalibration::ARCalibrationManager* a = weak.Get();
    return a ? a->ARSetup() : nullptr;
  };
  manipulation->switchPlaneDetection = [weak = ar ? ar->Weak<ARCalibration::ARCalibrationManager>()
                                                   : Engine::WeakPtr<ARCalibration::ARCalibrationManager>()](bool on) {
    ARCalibration::ARCalibrationManager* a = weak.Get();
    if (!a) return;
    if (on)
      a->EnablePlaneDetection();
    else
      a->DisablePlaneDetection(true);
  };
  BuildManipulationPanel(world, canvas, *manipulation);
  // Unlike the three callbacks above, this one stays unset without a calibration manager, so a
  // reader has to test it before calling.
  if (ar)
    manipulation->isCalibrated = [weak = ar->Weak<ARCalibration::ARCalibrationManager>()] {
      const ARCalibration::ARCalibrationManager* a = weak.Get();
      return a && a->IsCalibrated();
    };
  // Registered under its interface, so code that knows just the AR scene layer can reach the
  // editor.
  ARScene::ISceneEditingHost::Register(world, manipulation->Weak<ARScene::ISceneEditingHost>());

  // The camera-image panel, closed, with its preset buttons.
  Engine::Node* panel = UiNode(world, canvas, "CameraAdjustmentPanel");
  auto* camera = panel->AddComponent<Editor::CameraAdjustmentController>();
  tools.camera = camera;
  Engine::Node* panelContent = UiNode(world, *panel, "Content");
  // The controller sits on the outer node and is given the inner one as its panel, so closing the
  // panel does not deactivate the controller.
  camera->panel = panelContent->Weak();
  camera->presetParentContainer = UiNode(world, *panelContent, "Presets")->Weak();
  if (content) camera->contentManager = content->Weak<Location::ContentManager>();
  if (popup) {
    camera->popup = popup->Weak<General::IPopupWindow>();
    // Asks the popup for its state at each call. A popup that is gone counts as closed.
    camera->isPopupOpen = [weak = popup->Weak<UI::PopupWindow>()] {
      const UI::PopupWindow* p = weak.Get();
      return p && p->isVisible;
    };
  }
  if (guide) camera->guideModeController = guide->Weak<Multiuser::GuideModeController>();
  BuildCameraControls(world, *panel, *panelContent, *camera);
  if (interpreter) interpreter->cameraAdjustment = camera->Weak<Multiuser::IGuideCameraAdjustment>();

  auto* history = world.CreateNode("UndoRedoController", &managers)->AddComponent<Editor::UndoRedoController>();
  tools.history = history;
  history->objectManipulation = manipulation->Weak<Editor::ObjectManipulation>();
  history->cameraAdjustmentController = camera->Weak<Editor::CameraAdjustmentController>();
  if (content) history->contentManager = content->Weak<Location::ContentManager>();
  // The channel is taken from the guide controller and not searched for separately, so the undo
  // history and the guide mode use the same one. Without a guide or a channel the history's
  // pointer stays empty.
  if (Multiuser::MultipeerManager* channel = guide ? guide->multipeerManager.Get() : nullptr)
    history->multipeerManager = channel->Weak<Multiuser::MultipeerManager>();

  // The toolbar, hidden: the app starts outside edit mode.
  Engine::Node* bar = UiNode(world, canvas, "EditToolbar");
  // Spans the width of the canvas, 130 high, with its lower edge 20 above the bottom.
  bar->GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {1, 0}, {0.5f, 0}, {0, 130}, {0, 20});
  // Switched off before the tools are added, so nothing that depends on activation runs while
  // their links are still missing.
  bar->SetActive(false);
  auto* toolbar = bar->AddComponent<Editor::EditToolbar>();
  tools.toolbar = toolbar;
  Tool<Editor::AddObjectTool>(world, *bar, "AddObject");
  auto* selection = Tool<Editor::SelectionTool>(world, *bar, "Selection");
  {
    // The selection-mode switch: objects or whole scenes.
    Engine::Node& node = selection->GetNode();
    // The bar's buttons keep gaps of 20 along x: selection 20 to 260, manipulation 280 to 440,
    // camera 460 to 620, undo 640 to 760, redo 780 to 900 and content screen 920 to 1060. A change
    // of one width means moving those to its right, and they are set in separate blocks below.
    node.GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {0, 0}, {0, 0}, {240, 90}, {20, 20});
    node.AddComponent<Engine::Image>();
    Engine::Text* label = Label(world, node, General::ITermTranslator::Translate("AdminUI.SelectingObjects"));
    // The label begins with the text for selecting objects; the manipulation keeps the pointer so
    // that the text can follow the mode.
    manipulation->sceneButtonText = label->Weak<Engine::Text>();
    manipulation->Listen(node.AddComponent<Engine::Button>()->OnClick(),
                         [weak = manipulation->Weak<Editor::ObjectManipulation>()] {
                           if (auto* m = weak.Get()) m->OnToggleSelectButton();
                         });
  }
  auto* manipulationTool = Tool<Editor::ObjectManipulationTool>(world, *bar, "Manipulation");
  {
    // Opens and shuts the manipulation panel.
    Engine::Node& node = manipulationTool->GetNode();
    node.GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {0, 0}, {0, 0}, {160, 90}, {280, 20});
    node.AddComponent<Engine::Image>();
    auto* toggle = node.AddComponent<Engine::Toggle>();
    // The manipulation both holds the toggle and listens to it, so it can reach the switch's state
    // as well as react to a press.
    manipulation->panelEnableToggle = toggle->Weak<Engine::Toggle>();
    manipulation->Listen(toggle->OnValueChanged, [weak = manipulation->Weak<Editor::ObjectManipulation>()](bool on) {
      if (auto* m = weak.Get()) m->OnTogglePanel(on);
    });
  }
  // The tool component is made in either case. Without a content screen it gets no rectangle,
  // image or button, so there is nothing to press.
  auto* contentTool = Tool<Editor::DeridiriTool>(world, *bar, "ContentScreenTool");
  if (screen) {
    // Opens the content screen over AR (uncalibrated, it first asks to calibrate by hand).
    Engine::Node& node = contentTool->GetNode();
    node.GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {0, 0}, {0, 0}, {140, 90}, {920, 20});
    node.AddComponent<Engine::Image>();
    Label(world, node, General::ITermTranslator::Translate("AdminUI.ContentScreen"));
    screen->Listen(node.AddComponent<Engine::Button>()->OnClick(), [weak = screen->Weak<Editor::DeridiriManager>()] {
      if (Editor::DeridiriManager* s = weak.Get()) s->Show(true);
    });
  }
  auto* cameraTool = Tool<Editor::CameraAdjustmentTool>(world, *bar, "CameraAdjustment");
  cameraTool->cameraAdjustmentController = camera->Weak<Editor::CameraAdjustmentController>();
  {
    Engine::Node& node = cameraTool->GetNode();
    node.GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {0, 0}, {0, 0}, {160, 90}, {460, 20});
    node.AddComponent<Engine::Image>();
    // The subscription hangs on the manipulation although it serves the camera tool; the weak
    // pointer covers a tool that goes first.
    manipulation->Listen(node.AddComponent<Engine::Button>()->OnClick(),
                         [weak = cameraTool->Weak<Editor::CameraAdjustmentTool>()] {
                           if (auto* t = weak.Get()) t->TogglePanel();
                         });
  }
  auto* undoRedo = Tool<Editor::UndoRedoTool>(world, *bar, "UndoRedo");
  // Stretched over the whole bar so that the two buttons can be placed from its top-left corner.
  // At y 20 and 90 high they leave 20 below in the 130-high bar, level with the buttons placed
  // from the bottom. The node itself gets no image, so it does not take touches from the buttons
  // it covers.
  undoRedo->GetNode().GetComponent<Engine::RectTransform>()->SetGeometry({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  {
    // The undo and redo buttons, greyed by the tool while their stack is empty.
    Engine::Button* undo = ButtonBox(world, undoRedo->GetNode(), "Undo", {640, 20}, {120, 90}, "Undo");
    Engine::Button* redo = ButtonBox(world, undoRedo->GetNode(), "Redo", {780, 20}, {120, 90}, "Redo");
    undoRedo->undoButton = undo->GetNode().GetComponent<Engine::Image>()->Weak<Engine::Image>();
    undoRedo->redoButton = redo->GetNode().GetComponent<Engine::Image>()->Weak<Engine::Image>();
    auto weak = history->Weak<Editor::UndoRedoController>();
    history->Listen(undo->OnClick(), [weak] {
      if (auto* h = weak.Get()) h->OnUndoButton();
    });
    history->Listen(redo->OnClick(), [weak] {
      if (auto* h = weak.Get()) h->OnRedoButton();
    });
  }
  toolbar->objectManipulation = manipulation->Weak<Editor::ObjectManipulation>();
  if (screen) {
    toolbar->deridiriManager = screen->Weak<Editor::DeridiriManager>();
    // The screen sees the toolbar through the narrow state interface, as Global does further down,
    // while the toolbar holds the screen's full type.
    screen->editToolbar = toolbar->Weak<Editor::IEditToolbarState>();
  }
  if (guide) toolbar->guideModeController = guide->Weak<Multiuser::GuideModeController>();
  if (scenes) toolbar->arSceneManager = scenes->Weak<ARScene::ARSceneManager>();
  // These two talk through callbacks, so neither needs a pointer to the other's type. The toolbar
  // can hide the mini map, and the mini map can ask whether the toolbar is shown; a toolbar that
  // is gone counts as not shown.
  if (auto* mini = world.FindComponent<Location::MiniMapViewController>(true)) {
    toolbar->hideMiniMap = [weak = mini->Weak<Location::MiniMapViewController>()] {
      if (Location::MiniMapViewController* m = weak.Get()) m->Hide();
    };
    mini->isEditToolbarShown = [weak = toolbar->Weak<Editor::EditToolbar>()] {
      const Editor::EditToolbar* t = weak.Get();
      return t && t->IsShown();
    };
  }
  manipulation->editToolbar = toolbar->Weak<Editor::EditToolbar>();
  if (auto* global = world.FindComponent<General::Global>(true)) global->editToolbar = toolbar->Weak<Editor::IEditToolbarState>();
  // The link is expected to exist already and is completed here, now that the toolbar and the
  // manipulation do too.
  if (auto* link = world.FindComponent<CalibrationEditingLink>(true)) {
    link->editToolbar = toolbar->Weak<Editor::EditToolbar>();
    link->objectManipulation = manipulation->Weak<Editor::ObjectManipulation>();
  }

  // The station editor's calibration, anchors, preview and deletion.
  if (auto* stations = screen ? dynamic_cast<Editor::StationOrganizer*>(
                                    screen->Organizer(Editor::DeridiriManager::DeridiriScreenType::Stations))
                              : nullptr)
    if (Editor::StationListItemManager* detail = stations->detailEditor.Get()) {
      // Reached just when there is a content screen, its Stations organizer has the expected type
      // and that organizer has a detail editor. The calibration editor shares the detail's node,
      // so the two exist together.
      auto* calibration = detail->GetNode().AddComponent<Editor::StationCalibrationEditor>();
      calibration->stationEditor = detail->Weak<Editor::StationListItemManager>();
      calibration->deridiriManager = screen->Weak<Editor::DeridiriManager>();
      if (ar) calibration->arCalibration = ar->Weak<ARCalibration::ARCalibrationManager>();
      if (content) {
        calibration->contentManager = content->Weak<Location::ContentManager>();
        // Copies the accessor, not the database, so the calibration editor asks for the database
        // at the time it needs it.
        calibration->databaseManager = content->databaseManager;
      }
      if (auto* preview = world.FindComponent<Location::PreviewPanelController>(true))
        calibration->previewPanel = preview->Weak<Location::PreviewPanelController>();
      calibration->editToolbar = toolbar->Weak<Editor::EditToolbar>();
      calibration->objectManipulation = manipulation->Weak<Editor::ObjectManipulation>();
      if (popup) calibration->popup = popup->Weak<General::IPopupWindow>();
      Engine::Node* anchors = UiNode(world, detail->GetNode(), "Anchors");
      calibration->deridiriAnchorsListParent = anchors->Weak();
      // Anchor rows get an inner node of their own, so its children can be counted as anchors. The
      // outer node is the one that is hidden and shown.
      calibration->deridiriAnchorsList = UiNode(world, *anchors, "List")->Weak();
      anchors->SetActive(false);
      BuildStationCalibrationControls(world, *detail, *calibration);
      // What the creator sees of the station once the editor shows it.
      detail->Listen(detail->OnDetailFilled, [&world, editor = detail->Weak<Editor::StationListItemManager>(),
                                              calibrationSection = calibration->Weak<Editor::StationCalibrationEditor>()] {
        Editor::StationListItemManager* e = editor.Get();
        Editor::StationCalibrationEditor* c = calibrationSection.Get();
        // The event can fire with an editor part gone or no station loaded; nothing is written
        // then.
        if (!e || !c || !e->stationRecord) return;
        const Data::StationRecord& s = *e->stationRecord;
        const Engine::Text* title = e->titleText.Get();
        const int option = c->calibrationSelection;
        // The selection is tested at both ends before it is used as an index. With three options,
        // 0 to 2 give a name, while -1 or 3 give "?".
        const bool named = option >= 0 && option < static_cast<int>(c->calibrationOptions.size());
        const Engine::Node* anchors = c->deridiriAnchorsList.Get();
        const Engine::Node* section = c->deridiriAnchorsListParent.Get();
        std::size_t rows = 0;
        // A hidden section counts as 0 whatever rows it still holds. Rows waiting to be destroyed
        // are still children, so they are left out: four children with one on its way out give 3.
        if (anchors && section && section->ActiveSelf())
          for (const Engine::Node* row : anchors->Children()) rows += row->IsDestroying() ? 0 : 1;
        // Optional parts are written just when they apply, and an empty date becomes "-". A pinned
        // AR station without dates or a known calibration reads: editor: station 002 "Gate", AR,
        // pinned, from - to -, calibration ?, 0 anchors.
        Transcript::Of(world).Write(
            "editor: station " + s.stationID.Text() + " \"" + (title ? title->GetText() : std::string()) + "\", " +
            (s.isARStation ? "AR" : "no AR") + (s.isPinned ? ", pinned" : "") +
            (s.useMultiUser ? ", multi-user" : "") + ", from " +
            (s.fromDateTime.Text().empty() ? std::string("-") : s.fromDateTime.Text()) + " to " +
            (s.toDateTime.Text().empty() ? std::string("-") : s.toDateTime.Text()) + ", calibration " +
            (named ? c->calibrationOptions[static_cast<std::size_t>(option)] : std::string("?")) + ", " +
            std::to_string(rows) + " anchors" + (s.HasTag(Data::Tag::OnSite) ? ", tag OnSite" : "") +
            (s.HasTag(Data::Tag::HomeMode) ? ", tag HomeMode" : ""));
      });
    }

  // The scene editor's jump into AR and the tools a deleted current scene puts away.
  if (auto* sceneList = screen ? dynamic_cast<Editor::SceneOrganizer*>(
                                     screen->Organizer(Editor::DeridiriManager::DeridiriScreenType::Scenes))
                               : nullptr)
    if (Editor::SceneListItemManager* detail = sceneList->detailEditor.Get()) {
      // Guarded like the station block: screen, organizer type and detail editor all have to be
      // there. The preview panel is optional, while the toolbar and the manipulation were made
      // above and need no test.
      if (auto* preview = world.FindComponent<Location::PreviewPanelController>(true))
        detail->previewPanel = preview->Weak<Location::PreviewPanelController>();
      detail->editToolbar = toolbar->Weak<Editor::EditToolbar>();
      detail->objectManipulation = manipulation->Weak<Editor::ObjectManipulation>();
    }

  // The hidden calibration-reset gesture rests while something is selected.
  if (auto* gesture = world.FindComponent<Multiuser::ScreenSwipeGesture>(true)) {
    auto weak = gesture->Weak<Multiuser::ScreenSwipeGesture>();
    // The two events work as a pair. A selection that ended without its deselected event would
    // leave the gesture switched off.
    manipulation->Listen(manipulation->OnObjectSelected, [weak] {
      if (auto* g = weak.Get()) g->SetObjectSelected(true);
    });
    manipulation->Listen(manipulation->OnObjectDeselected, [weak] {
      if (auto* g = weak.Get()) g->SetObjectSelected(false);
    });
  }

  // What the editor changed on this device, for the transcript.
  history->Listen(history->OnStepApplied, [&world](const std::string& what) {
    Transcript::Of(world).Write("edit: " + what);
  });
  toolbar->Listen(toolbar->onShowToolbar, [&world] { Transcript::Of(world).Write("edit: toolbar shown"); });
  toolbar->Listen(toolbar->onHideToolbar, [&world] { Transcript::Of(world).Write("edit: toolbar hidden"); });
  manipulation->Listen(manipulation->OnObjectSelected, [&world, weak = manipulation->Weak<Editor::ObjectManipulation>()] {
    // The event carries no object, so the name is read from the current selection. If that is
    // already empty, no line is written.
    const Editor::ObjectManipulation* m = weak.Get();
    if (const Engine::Node* node = m ? m->selectedObject.Get() : nullptr)
      Transcript::Of(world).Write("edit: selected " + node->Name());
  });
  // Writes both counts at each change of the stack: two edits followed by one undo end with "1 to
  // undo, 1 to redo".
  history->Listen(history->undoRedoStack.onStackValueChanged, [&world](std::int32_t undo, std::int32_t redo) {
    Transcript::Of(world).Write("edit: " + std::to_string(undo) + " to undo, " + std::to_string(redo) + " to redo");
  });
  return tools;
}

}  // namespace Mirvel::App
