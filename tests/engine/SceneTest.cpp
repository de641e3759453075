/*
 * Drives scene loading through a World whose two scenes are built by registered callbacks, each
 * adding one node with a Recorder. The recorder writes its node's lifecycle calls to a shared
 * Journal, which the tests read to see what woke or was destroyed. Asynchronous operations
 * progress as the World is stepped, so results are checked after a Step.
 */
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

using Testing::Journal;
using Testing::Recorder;

constexpr double kDt = 1.0 / 60.0;

// The builders keep a reference to the journal and the recorders a pointer to it, so declare the
// Journal before the World: it is then destroyed after it.
void RegisterTwo(World& world, Journal& j) {
  world.SceneBuilders().Register("Start", [&j](World& w, Scene&) {
    Node* n = w.CreateNode("splash");
    n->AddComponent<Recorder>(&j, "splash");
  });
  world.SceneBuilders().Register("Main", [&j](World& w, Scene&) {
    Node* n = w.CreateNode("global");
    n->AddComponent<Recorder>(&j, "global");
  });
}

TEST(SceneLoading, HeldLoadStaysAtPointNineUntilActivationIsAllowed) {
  Journal j;
  World world;
  RegisterTwo(world, j);
  world.LoadScene("Start");
  auto op = world.LoadSceneAsync("Main", LoadSceneMode::Additive);
  ASSERT_NE(op, nullptr);
  // Must come before the first Step, since one Step with activation allowed is enough to finish
  // the load.
  op->SetAllowSceneActivation(false);
  std::vector<float> progress;
  for (int i = 0; i < 10; ++i) {
    world.Step(kDt);
    progress.push_back(op->Progress());
  }
  EXPECT_EQ(progress.back(), 0.9f) << "held exactly at 0.9, so a `< 0.9f` wait ends";
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(world.GetSceneByName("Main"), nullptr);
  EXPECT_EQ(std::count(j.begin(), j.end(), "global.Awake"), 0) << "nothing of the held scene may wake";

  int completed = 0;
  auto token = op->completed.Subscribe([&](AsyncOperation&) { ++completed; });
  op->SetAllowSceneActivation(true);
  world.Step(kDt);
  EXPECT_TRUE(op->IsDone());
  EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_NE(world.GetSceneByName("Main"), nullptr);
  EXPECT_NE(std::find(j.begin(), j.end(), "global.Awake"), j.end());
  EXPECT_EQ(world.ActiveScene()->Name(), "Start") << "additive loads leave the active scene";
}

TEST(SceneLoading, UnloadDestroysTheScenesNodesButKeepsPersistentOnes) {
  Journal j;
  World world;
  RegisterTwo(world, j);
  world.LoadScene("Start");
  Node* kept = world.CreateNode("kept");
  world.KeepAcrossLoads(kept);
  // Weak pointers, because a raw pointer to the splash node would dangle once the unload destroys
  // it.
  WeakPtr<Node> weakKept = kept->Weak();
  WeakPtr<Node> splash = world.FindNode("splash")->Weak();
  auto op = world.UnloadSceneAsync("Start");
  ASSERT_NE(op, nullptr);
  world.Step(kDt);
  EXPECT_TRUE(op->IsDone());
  EXPECT_FALSE(splash);
  EXPECT_TRUE(weakKept);
  EXPECT_EQ(j.back(), "splash.OnDestroy");
  EXPECT_EQ(world.FindNode("kept"), kept);
}

TEST(SceneLoading, SingleModeReplacesLoadedScenes) {
  Journal j;
  World world;
  RegisterTwo(world, j);
  world.LoadScene("Start");
  world.LoadScene("Main", LoadSceneMode::Single);
  EXPECT_EQ(world.GetSceneByName("Start"), nullptr);
  EXPECT_EQ(world.ActiveScene()->Name(), "Main");
}

TEST(SceneLoading, UnknownSceneIsRefusedWithAClearLine) {
  World world;
  // Refusal is a null operation, so callers must test the result before using it.
  EXPECT_EQ(world.LoadSceneAsync("Nope"), nullptr);
  EXPECT_TRUE(world.GetLog().Contains("Scene 'Nope' couldn't be loaded"));
}

}  // namespace
}  // namespace Mirvel::Engine
