#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/Material.h"
#include "engine/Renderer.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

TEST(Material, APropertyNameKeepsTheKindItWasFirstSetAs) {
  World world;
  Material m("lit");
  m.SetColor("_Color", {1, 0, 0, 0.5f});
  m.SetFloat("_Glossiness", 0.25f);
  m.SetFloat("_Color", 3.0f);
  m.SetColor("_Glossiness", {1, 1, 1, 1});

  EXPECT_EQ(m.GetColor("_Color"), glm::vec4(1, 0, 0, 0.5f));
  EXPECT_FLOAT_EQ(m.GetFloat("_Glossiness"), 0.25f);
  EXPECT_FALSE(m.HasFloat("_Color"));
  EXPECT_FALSE(m.HasColor("_Glossiness"));
  EXPECT_TRUE(world.GetLog().Contains("use SetColor"));
  EXPECT_TRUE(world.GetLog().Contains("use SetFloat"));
}

TEST(Material, AbsentPropertiesReadAsZeroAndAreNotCreatedByReading) {
  Material m;
  EXPECT_EQ(m.GetColor("_FaceColor"), glm::vec4(0.0f));
  EXPECT_EQ(m.GetFloat("_Cutoff"), 0.0f);
  EXPECT_FALSE(m.HasProperty("_FaceColor"));
  EXPECT_FALSE(m.HasProperty("_Cutoff"));
  m.SetFloat("_Cutoff", 0.5f);
  EXPECT_TRUE(m.HasProperty("_Cutoff"));
  m.EnableKeyword("_EMISSION");
  EXPECT_TRUE(m.IsKeywordEnabled("_EMISSION"));
  m.DisableKeyword("_EMISSION");
  EXPECT_FALSE(m.IsKeywordEnabled("_EMISSION"));
}

TEST(Material, ACopyIsANewObjectWithTheSameProperties) {
  auto original = std::make_shared<Material>("m");
  original->SetColor("_Color", {0, 1, 0, 0.7f});
  WeakPtr<Material> weakOriginal = original->Weak();
  Material copy(*original);
  EXPECT_EQ(copy.GetColor("_Color"), original->GetColor("_Color"));
  EXPECT_NE(copy.Anchor().Flag(), original->Anchor().Flag());

  copy.SetColor("_Color", {0, 0, 0, 0});
  EXPECT_FLOAT_EQ(original->GetColor("_Color").a, 0.7f);
  original.reset();
  EXPECT_FALSE(weakOriginal) << "handles die with their material";
  EXPECT_TRUE(copy.Weak());
}

TEST(Renderer, OwnMaterialIsCopiedOnceAndNeverShowsOnOtherRenderers) {
  World world;
  auto shared = std::make_shared<Material>("shared");
  shared->SetColor("_Color", {1, 1, 1, 1});
  auto* a = world.CreateNode("a")->AddComponent<Renderer>(shared);
  auto* b = world.CreateNode("b")->AddComponent<Renderer>(shared);

  Material* own = a->OwnMaterial();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared.get());
  EXPECT_EQ(a->OwnMaterial(), own) << "later calls return the same copy";
  EXPECT_TRUE(a->OwnsMaterial());
  own->SetColor("_Color", {1, 1, 1, 0});
  EXPECT_FLOAT_EQ(shared->GetColor("_Color").a, 1.0f);
  EXPECT_EQ(b->SharedMaterial(), shared);

  a->SetSharedMaterial(shared);
  EXPECT_FALSE(a->OwnsMaterial());
  EXPECT_NE(a->OwnMaterial(), own) << "pointing at a shared material again makes a fresh copy when asked";

  auto* none = world.CreateNode("none")->AddComponent<Renderer>();
  EXPECT_EQ(none->OwnMaterial(), nullptr);
}

TEST(Renderer, AClonedRendererMakesItsOwnCopyToo) {
  World world;
  auto shared = std::make_shared<Material>("shared");
  shared->SetColor("_BaseColor", {0.2f, 0.4f, 0.6f, 0.8f});
  Node* original = world.CreateNode("original");
  auto* r = original->AddComponent<Renderer>(shared);
  Material* originalOwn = r->OwnMaterial();
  originalOwn->SetColor("_BaseColor", {0, 0, 0, 0});

  Node* clone = world.Instantiate(*original);
  auto* cr = clone->GetComponent<Renderer>();
  ASSERT_NE(cr, nullptr);
  EXPECT_FALSE(cr->OwnsMaterial());
  EXPECT_EQ(cr->SharedMaterial().get(), originalOwn) << "a clone draws with what the original drew with";
  Material* cloneOwn = cr->OwnMaterial();
  EXPECT_NE(cloneOwn, originalOwn);
  cloneOwn->SetColor("_BaseColor", {1, 1, 1, 1});
  EXPECT_FLOAT_EQ(originalOwn->GetColor("_BaseColor").a, 0.0f);
}

}  // namespace
}  // namespace Mirvel::Engine
