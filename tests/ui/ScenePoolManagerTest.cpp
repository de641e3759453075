/*
 * Drives one pool component through an add, a refused duplicate and a clear, looking entries up by
 * scene id after each step.
 */
#include <gtest/gtest.h>

#include "UiTestWorld.h"
#include "data/SceneRecord.h"
#include "engine/Log.h"
#include "ui/ScenePoolManager.h"

namespace Mirvel::UI {
namespace {

TEST(ScenePoolManager, ADuplicateIdIsRefusedWithALogLineAndTheFirstEntryStays) {
  Testing::UiTestWorld w;
  Engine::Node* root = w.world.CreateNode("pool");
  auto* pool = root->AddComponent<ScenePoolManager>();
  EXPECT_EQ(pool->GetSceneContent("a"), nullptr);  // nothing added yet

  Data::SceneRecord scene;
  scene.sceneID = "a";
  Engine::Node* first = w.world.CreateNode("first", root);
  Engine::Node* second = w.world.CreateNode("second", root);
  EXPECT_TRUE(pool->AddSceneContent(scene, first));
  EXPECT_FALSE(pool->AddSceneContent(scene, second));
  EXPECT_TRUE(Engine::Log::Sink().Contains("'a' already exists"));
  EXPECT_EQ(pool->GetSceneContent("a"), first);
  EXPECT_EQ(pool->GetSceneContent("b"), nullptr);

  pool->Clear();
  // A frame passes between Clear and the child count, so the nodes need not be gone the moment
  // Clear returns.
  w.Frames(1);
  EXPECT_EQ(root->ChildCount(), 0u);
  EXPECT_EQ(pool->GetSceneContent("a"), nullptr);
}

}  // namespace
}  // namespace Mirvel::UI
