/*
 * Adds two builders to the scene manager's table of built-in prefabs; each one fills the root node
 * it is given with child nodes and components. The pieces of a template find each other through
 * weak pointers set while it is built, and parts that should not show at first are switched off.
 * The wallpaper buttons do nothing until WallpaperRoomBindings starts on an instance and ties them
 * to the highlighter on the same node. Both builders keep a copy of the parts, so the raw
 * calibration manager pointer in it must be null or still alive whenever a template is built.
 */
#include "app/ARAidTemplates.h"

#include <memory>
#include <string>
#include <vector>

#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/ARGroundplaneHighlighter.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/BloomDebugUIController.h"
#include "ar/scene/MirvelVerticalPlaneMeshVisualizer.h"
#include "data/ILoginState.h"
#include "engine/AudioSource.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/LineRenderer.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/PostProcessVolume.h"
#include "engine/Primitive.h"
#include "engine/RectTransform.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/World.h"

namespace Mirvel::App {

namespace {

// The buttons of a placed wallpaper room; a template's subscriptions are not
// copied to its instances, so each instance binds its own when it starts.
class WallpaperRoomBindings : public Engine::Component {
 protected:
  // Buttons are matched by node name, so a name changed here must also change in
  // BuildWallpaperRoom. WallpaperOff and NextWallpaper are on or under nodes the builder leaves
  // inactive, so the search has to reach inactive nodes too.
  void Start() override {
    auto* room = GetNode().GetComponent<ARScene::ARGroundplaneHighlighter>();
    if (!room) return;
    // The handlers hold the room weakly and look it up at each click, so a click after the room is
    // gone does nothing. The world is held by reference and must outlive the subscriptions.
    auto weak = room->Weak<ARScene::ARGroundplaneHighlighter>();
    Engine::World& world = GetWorld();
    for (Engine::Button* button : GetNode().GetComponentsInChildren<Engine::Button>(true)) {
      const std::string name = button->GetNode().Name();
      if (name == "WallpaperOn" || name == "WallpaperOff")
        Own(button->OnClick().Subscribe([weak, &world] {
          ARScene::ARGroundplaneHighlighter* r = weak.Get();
          if (!r) return;
          r->Toggle();
          // Both buttons flip the same state. The line is taken from isActive after the flip, not
          // from which button was pressed.
          Transcript::Of(world).Write(r->isActive ? "wallpaper: on" : "wallpaper: off");
        }));
      else if (name == "NextWallpaper")
        Own(button->OnClick().Subscribe([weak, &world] {
          ARScene::ARGroundplaneHighlighter* r = weak.Get();
          if (!r) return;
          r->SwitchWallpaper();
          // Read after the switch, so the line names the wallpaper now in use.
          Transcript::Of(world).Write("wallpaper: " + std::to_string(r->currentWallpaperIndex) + " selected");
        }));
    }
  }
};

// The name becomes both the node's name, which WallpaperRoomBindings looks for, and the text shown
// on the button.
Engine::Node* LabelledButton(Engine::World& world, const std::string& name, Engine::Node& parent) {
  Engine::Node* node = world.CreateNode(name, &parent);
  node->AddComponent<Engine::RectTransform>();
  Engine::Node* label = world.CreateNode("Label", node);
  label->AddComponent<Engine::RectTransform>();
  label->AddComponent<Engine::Text>()->SetText(name);
  node->AddComponent<Engine::Button>();
  return node;
}

// A small wallpaper sample: two colours in stripes.
std::shared_ptr<Engine::Texture2D> Wallpaper(const std::string& name, Engine::Color32 a, Engine::Color32 b) {
  std::vector<Engine::Color32> pixels;
  // The 16 pixels are added row by row. Even x takes the first colour, so each row reads a, b, a,
  // b and the stripes run along y.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels.push_back(x % 2 == 0 ? a : b);
  auto texture = std::make_shared<Engine::Texture2D>(4, 4, std::move(pixels));
  texture->name = name;
  return texture;
}

// Builds the room in its switched-off state: WallpaperOn is active, while WallpaperOff, the
// selector's holder and the wall are not.
void BuildWallpaperRoom(Engine::World& world, Engine::Node& root, const ARAidTemplateParts& parts) {
  auto* room = root.AddComponent<ARScene::ARGroundplaneHighlighter>();
  // Without a calibration manager the link stays empty and the rest of the room is still built.
  if (parts.ar) room->arCalibrationManager = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  room->oneshotAudioSource = parts.oneshotAudioSource;
  room->highlightMaterial = std::make_shared<Engine::Material>("WallpaperFloor");
  room->highlightMaterial->SetTexture(ARScene::ARGroundplaneHighlighter::kHighlightTexture, nullptr);
  room->wallwapers = {Wallpaper("Wallpaper.Damask", {120, 20, 40, 255}, {200, 170, 90, 255}),
                      Wallpaper("Wallpaper.Lily", {40, 90, 60, 255}, {230, 230, 210, 255}),
                      Wallpaper("Wallpaper.Stripe", {30, 40, 110, 255}, {240, 240, 240, 255})};
  room->tapTarget = LabelledButton(world, "WallpaperOn", root)->Weak();
  Engine::Node* off = LabelledButton(world, "WallpaperOff", root);
  off->SetActive(false);
  room->closeTarget = off->Weak();
  Engine::Node* holder = world.CreateNode("WallpaperSelectorHolder", &root);
  holder->SetLocalPosition(glm::vec3(0.0f, 1.0f, 0.0f));
  Engine::Node* selector = world.CreateNode("WallpaperSelector", holder);
  LabelledButton(world, "NextWallpaper", *selector);
  // The holder is switched off here, while wallpaperSelector points to the node below it. Whatever
  // shows the selector has to make the holder active as well.
  holder->SetActive(false);
  room->wallpaperSelector = selector->Weak();
  Engine::Node* roll = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, &root);
  roll->SetName("PaperRoll");
  roll->SetLocalScale(glm::vec3(0.1f, 0.6f, 0.1f));
  // The roll gets a material of its own; if the primitive had no renderer, paperRoll would stay
  // empty.
  if (auto* renderer = roll->GetComponent<Engine::MeshRenderer>()) {
    renderer->SetSharedMaterial(std::make_shared<Engine::Material>("PaperRoll"));
    room->paperRoll = renderer->Weak<Engine::MeshRenderer>();
  }
  Engine::Node* wall = world.CreateNode("WallVisualizer", &root);
  wall->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(std::make_shared<Engine::Material>("Wallpaper"));
  wall->AddComponent<Engine::LineRenderer>()->loop = true;
  room->verticalPlaneMeshVisualizerPrefab =
      wall->AddComponent<ARScene::MirvelVerticalPlaneMeshVisualizer>()->Weak<ARScene::MirvelVerticalPlaneMeshVisualizer>();
  // The wall serves as a pattern for the highlighter and lives inside the room, so it is kept
  // inactive to stay out of the picture itself.
  wall->SetActive(false);
  root.AddComponent<WallpaperRoomBindings>();
}

// Lays out the panel's volume, an empty container for rows and one pattern row, then gives all
// three to the controller.
void BuildPostProcessingPanel(Engine::World& world, Engine::Node& root, const ARAidTemplateParts& parts) {
  root.AddComponent<Engine::RectTransform>();
  root.AddComponent<Engine::CanvasGroup>();
  Engine::Node* volumeNode = world.CreateNode("PostProcessVolume", &root);
  auto* volume = volumeNode->AddComponent<Engine::PostProcessVolume>();
  // Relies on a new PostProcessVolume already having a profile, as the pointer is used unchecked.
  volume->profile->bloom = Engine::BloomOverride{1.0f, 0.9f};
  volume->profile->colorAdjustments = Engine::ColorAdjustmentsOverride{};
  Engine::Node* rows = world.CreateNode("Rows", &root);
  rows->AddComponent<Engine::RectTransform>();
  // The pattern row is a sibling of Rows, not a child, so it does not count among the rows in the
  // container.
  Engine::Node* row = world.CreateNode("PostProcessingRow", &root);
  row->AddComponent<Engine::RectTransform>();
  auto* item = row->AddComponent<ARScene::BloomDebugUIMenuItem>();
  Engine::Node* label = world.CreateNode("Label", row);
  label->AddComponent<Engine::RectTransform>();
  item->label = label->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  Engine::Node* slider = world.CreateNode("Slider", row);
  slider->AddComponent<Engine::RectTransform>();
  item->slider = slider->AddComponent<Engine::Slider>()->Weak<Engine::Slider>();
  // Only the pattern is hidden; the controller reaches it through menuItemTemplate.
  row->SetActive(false);
  auto* panel = root.AddComponent<ARScene::BloomDebugUIController>();
  panel->volume = volume->Weak<Engine::PostProcessVolume>();
  panel->menuItemTemplate = item->Weak<ARScene::BloomDebugUIMenuItem>();
  panel->menuContainer = rows->Weak();
  if (parts.ar) panel->arCalibrationManager = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  panel->loginState = parts.loginState;
}

}  // namespace

// Nothing is built here: the lambdas run when a template is asked for. They capture the parts by
// value because the caller's struct may be gone by then.
void AddARAidTemplates(ARScene::ARSceneManager& scenes, const ARAidTemplateParts& parts) {
  scenes.builtInPrefabs[kBuiltInWallpaperRoom] = {
      "WallpaperRoom", [parts](Engine::World& world, Engine::Node& root) { BuildWallpaperRoom(world, root, parts); }};
  scenes.builtInPrefabs[kBuiltInPostProcessingPanel] = {
      "PostProcessingPanel",
      [parts](Engine::World& world, Engine::Node& root) { BuildPostProcessingPanel(world, root, parts); }};
}

}  // namespace Mirvel::App
