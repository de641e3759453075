// Portals: the room set for the camera's side after a crossing within the
// doorway, crossings beside it only remembered, the outside reset when edit
// mode begins, the material swapper's stencil copies, and the layer mask of
// the layer-based portal.
#include <gtest/gtest.h>

#include <memory>

#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/Portal.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Shader.h"
#include "engine/World.h"

namespace Mirvel::ARScene {
namespace {

struct ToolbarEditor : Engine::Component, ISceneEditor {
  bool shown = false;
  Engine::Event<Engine::Node&> removing;
  Engine::Event<> showing;
  Engine::Event<> hiding;
  Engine::Event<> deselected;
  bool IsObjectManipulationEnabled() const override { return false; }
  bool IsEditToolbarShown() const override { return shown; }
  void AddEditingColliders(Engine::Node&) override {}
  void SetPickupButtonFace(int) override {}
  Engine::Event<Engine::Node&>& OnBeforeRemoveObject() override { return removing; }
  Engine::Event<>& OnShowToolbar() override { return showing; }
  Engine::Event<>& OnHideToolbar() override { return hiding; }
  Engine::Event<>& ObjectDeselected() override { return deselected; }
};

// Builds a portal whose plane lies at z = 0, with the outside towards +z. The camera starts
// outside at z = 2, the walls stand behind the plane at z = -2 and the porch in front of it at z =
// 1. The tests move the camera and compare the complete visible state through ExpectSide.
class PortalTest : public ::testing::Test {
 protected:
  Engine::World world;
  // Declared after world because it is built from it; members are destroyed in reverse order, so
  // the scope also ends before the world does.
  Engine::World::Scope scope{world};
  Engine::Node* camera = nullptr;
  ToolbarEditor* editor = nullptr;
  Portal* portal = nullptr;
  Engine::Renderer* walls = nullptr;
  Engine::Renderer* porch = nullptr;  // a room renderer in front of the plane
  Engine::AudioSource* sound = nullptr;
  Engine::Material* surface = nullptr;

  void SetUp() override {
    // The manager gets its camera rig and editor before the portal is built, so both can be found
    // from the portal's first moment.
    ARSceneManager* scenes = ARSceneManager::Instance();
    camera = world.CreateNode("ARCamera");
    auto* cam = camera->AddComponent<Engine::Camera>();
    auto* rig = world.CreateNode("Rig")->AddComponent<ARCalibration::ARSetupManager>();
    rig->arCamera = cam->Weak<Engine::Camera>();
    // The closure holds a weak handle and looks the rig up on each call, so it does not keep the
    // rig alive.
    scenes->arSetupManager = [weak = rig->Weak<ARCalibration::ARSetupManager>()] { return weak.Get(); };
    editor = world.CreateNode("Editor")->AddComponent<ToolbarEditor>();
    scenes->editor = editor->Weak<ISceneEditor>();
    // Set before the portal exists, so the side it first sees is the outside.
    camera->SetPosition({0.0f, 1.5f, 2.0f});

    world.Build([&] {
      Engine::Node* root = world.CreateNode("portal-object");
      Engine::Node* door = world.CreateNode("Door", root);
      door->SetLocalPosition({0.0f, 1.1f, 0.0f});
      // Its up axis, the plane's normal, points out of the room (+z).
      door->SetLocalRotation(glm::angleAxis(glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f)));
      door->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(std::make_shared<Engine::Material>("Surface"));
      auto* doorway = door->AddComponent<Engine::BoxCollider>();
      // The size is in the door's own axes, which are turned by 90 degrees about x. Local z
      // becomes the height and local y the depth: the box covers x from -0.6 to 0.6, y from 0 to
      // 2.2 and z from -0.25 to 0.25. A camera at height 1.5 is within it at x = 0 and well
      // outside at x = 3.
      doorway->size = {1.2f, 0.5f, 2.2f};
      Engine::Node* room = world.CreateNode("Room", root);
      Engine::Node* wall = world.CreateNode("Walls", room);
      wall->SetLocalPosition({0.0f, 1.0f, -2.0f});
      walls = wall->AddComponent<Engine::MeshRenderer>();
      walls->SetSharedMaterial(std::make_shared<Engine::Material>("Walls"));
      Engine::Node* front = world.CreateNode("Porch", room);
      front->SetLocalPosition({0.0f, 0.0f, 1.0f});
      porch = front->AddComponent<Engine::MeshRenderer>();
      sound = room->AddComponent<Engine::AudioSource>();
      sound->playOnAwake = false;
      portal = root->AddComponent<Portal>();
      portal->portal = door->Weak();
      portal->environmentRoot = room->Weak();
      portal->portalCollider = doorway->Weak<Engine::Collider>();
      portal->titleTextMaterial = std::make_shared<Engine::Material>("Title");
    });
    // Taken once and read in every later check, so the portal has to keep writing to this same
    // material.
    surface = portal->portal.Get()->GetComponent<Engine::Renderer>()->OwnMaterial();
    world.StepFrames(1);
  }

  // Moves in 30 steps with a frame after each. The longest walks here cover 3 m, or 0.1 m per
  // frame, so a straight walk through the door spends several frames inside the 0.5 m deep box
  // instead of jumping over it.
  void WalkTo(glm::vec3 to) {
    const glm::vec3 from = camera->Position();
    for (int i = 1; i <= 30; ++i) {
      camera->SetPosition(from + (to - from) * (static_cast<float>(i) / 30.0f));
      world.StepFrames(1);
    }
  }

  void ExpectSide(bool inside, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(portal->IsShowingInside(), inside);
    // The two stencil references run in opposite directions: inside, the walls hold 0 and the
    // surface 1; outside, the walls hold 1 and the surface 0. The walls stay enabled on both
    // sides, so only these values and the queue tell the sides apart.
    EXPECT_FLOAT_EQ(walls->OwnMaterial()->GetFloat(Portal::PortalWorldRef), inside ? 0.0f : 1.0f);
    EXPECT_TRUE(walls->Enabled());
    EXPECT_FALSE(porch->Enabled()) << "a room renderer in front of the plane stays off on both sides";
    EXPECT_FLOAT_EQ(surface->GetFloat(Portal::PortalRef), inside ? 1.0f : 0.0f);
    EXPECT_EQ(surface->GetRenderQueue(), inside ? Portal::kInsideQueue : Portal::kOutsideQueue);
    EXPECT_EQ(sound->Enabled(), inside);
    EXPECT_EQ(portal->titleTextMaterial->GetInt("_StencilComp"),
              inside ? Portal::kStencilAlways : Portal::kStencilNotEqual);
  }
};

TEST_F(PortalTest, CrossingTheDoorwaySwitchesTheRoomAndCrossingBesideItIsOnlyRemembered) {
  ExpectSide(false, "enabled outside");
  WalkTo({0.0f, 1.5f, -1.0f});
  ExpectSide(true, "through the doorway");
  WalkTo({3.0f, 1.5f, -1.0f});
  // Crosses the plane at x = 3, beyond the doorway's edge at 0.6. The room stays on the inside
  // state although the camera is now outside. On the next entry a plain flip would turn the room
  // to the outside; setting it from the camera's side gives the right result.
  WalkTo({3.0f, 1.5f, 1.0f});
  ExpectSide(true, "out beside the doorway: not counted");
  WalkTo({0.0f, 1.5f, 1.0f});
  WalkTo({0.0f, 1.5f, -1.0f});
  ExpectSide(true, "in through the doorway from the remembered outside: set for the camera's side");
  WalkTo({0.0f, 1.5f, 1.0f});
  ExpectSide(false, "out through the doorway");
}

TEST_F(PortalTest, TwoCrossingsWithinOneFrameEndOnTheCamerasSide) {
  // One jump across the plane, ending 0.1 behind it and still within the box. The forced
  // evaluation and the one in the frame see the same crossing, and together they must not switch
  // the room twice.
  camera->SetPosition({0.0f, 1.5f, -0.1f});
  portal->SetPortalInside();  // a forced re-evaluation in the same frame
  world.StepFrames(1);
  ExpectSide(true, "the camera's side at the end of the frame");
  portal->SetPortalOutside();
  world.StepFrames(1);
  ExpectSide(true, "a setter only re-evaluates: the camera is still inside");
}

TEST_F(PortalTest, EditModeReturnsTheRoomToTheOutsideAndPausesTheCrossingTest) {
  WalkTo({0.0f, 1.5f, -1.0f});
  ExpectSide(true, "inside");
  // The flag comes before the event, so a listener that asks the editor during the event already
  // sees edit mode. No frame runs before the check: the reset happens within Raise.
  editor->shown = true;
  editor->showing.Raise();
  ExpectSide(false, "edit mode began");
  // Goes out and back in through the doorway. The camera ends up inside, yet the room must keep
  // the outside state for as long as the flag is set.
  WalkTo({0.0f, 1.5f, 1.0f});
  WalkTo({0.0f, 1.5f, -1.0f});
  ExpectSide(false, "no crossing counts while editing");
}

TEST(PortalMaterialSwapper, MakesStencilCopiesByTranslucencyAndParticleShaders) {
  Engine::World world;
  Engine::World::Scope scope{world};
  // Created before the object, because the swapper looks for a portal when it is built and adds
  // its renderer to that portal's room list.
  Portal* portal = world.CreateNode("portal")->AddComponent<Portal>();
  auto make = [](const char* shader, glm::vec4 colour) {
    auto m = std::make_shared<Engine::Material>(std::make_shared<Engine::Shader>(shader), shader);
    m->SetColor("_Color", colour);
    return m;
  };
  PortalObjectMaterialSwapper* swapper = nullptr;
  Engine::Renderer* r = nullptr;
  world.Build([&] {
    Engine::Node* object = world.CreateNode("room-object");
    r = object->AddComponent<Engine::MeshRenderer>();
    // One material per case: opaque, translucent by alpha 0.5, particle, and already a stencil
    // material. The particle one has alpha 0.5 as well, so its result shows that the shader name
    // is decided before translucency.
    r->SetSharedMaterials({make("Standard", {1, 1, 1, 1}), make("Standard", {1, 1, 1, 0.5f}),
                           make("Legacy/Particles", {1, 1, 1, 0.5f}), make(PortalObjectMaterialSwapper::PortalStencilShaderName, {1, 1, 1, 1})});
    swapper = object->AddComponent<PortalObjectMaterialSwapper>();
  });
  ASSERT_TRUE(swapper->DidFindPortal());
  EXPECT_EQ(portal->roomRenderers.size(), 1u);
  // The swap waits for OnSceneActivated. This list holds the originals, and comparing pointers
  // tells a copy from a material left alone.
  const auto before = r->SharedMaterials();
  swapper->OnSceneActivated();
  const auto after = r->SharedMaterials();
  EXPECT_EQ(after[0]->GetShader()->Name(), "Standard") << "an opaque copy keeps its shader";
  EXPECT_NE(after[0], before[0]);
  EXPECT_EQ(after[0]->GetColor("_TintColorValue"), glm::vec4(1.0f));
  EXPECT_EQ(after[1]->GetShader()->Name(), PortalObjectMaterialSwapper::PortalStencilShaderNameTransparent);
  EXPECT_EQ(after[2]->GetShader()->Name(), PortalObjectMaterialSwapper::PortalStencilShaderNameParticle);
  EXPECT_EQ(after[3], before[3]) << "a stencil material is left untouched";
}

// The layer is the position of the single set bit: 1 << 9 = 512 gives 9. The unsigned literal
// matters for bit 31, which does not fit in a positive signed int.
TEST(PortalControllerLayers, AOneLayerMaskNamesItsLayerAndAnEmptyMaskNone) {
  EXPECT_EQ(PortalController::LayermaskToLayer(1u), 0);
  EXPECT_EQ(PortalController::LayermaskToLayer(1u << 9), 9);
  EXPECT_EQ(PortalController::LayermaskToLayer(1u << 31), 31);
  EXPECT_EQ(PortalController::LayermaskToLayer(0u), -1) << "log2(0) has no value";
}

}  // namespace
}  // namespace Mirvel::ARScene
