/*
 * Checks how materials, renderers, meshes and primitives keep their state apart and compute their
 * boxes. Material tests pin down property kinds, shader defaults, the render queue and texture
 * slots; renderer tests build on them to show when a shared material turns into a renderer's
 * private copy, and what a clone or a second renderer then sees. Mesh boxes feed the world bounds,
 * which in turn decide visibility from a camera. Refused calls do not throw here: they leave the
 * old state in place and are recognised by a message in the log of a World created earlier in the
 * same test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/LineRenderer.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Primitive.h"
#include "engine/Renderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/Texture2D.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// The first setter used on a name fixes its kind. A later setter of another kind is dropped whole:
// the old value stays, no second property appears under that name, and the logged hint names the
// setter that matches the kind already held, not the one just called.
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

// The reads come before the first write on purpose: the zero result must not leave a property
// behind, or HasProperty would turn true merely because someone looked.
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
  // Taken while the original is alive, so that the check after reset() can show the handle going
  // empty. The copy has an anchor flag of its own, which is why its handles outlive the original.
  WeakPtr<Material> weakOriginal = original->Weak();
  Material copy(*original);
  EXPECT_EQ(copy.GetColor("_Color"), original->GetColor("_Color"));
  EXPECT_NE(copy.Anchor().Flag(), original->Anchor().Flag());

  copy.SetColor("_Color", {0, 0, 0, 0});
  EXPECT_FLOAT_EQ(original->GetColor("_Color").a, 0.7f);
  // Drops the sole shared_ptr, so the original is destroyed here; nothing may read through it
  // afterwards.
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

  // The first call clones the shared material and makes the clone the renderer's current one. Code
  // that wants to tint or fade a single object goes through this call, since writing to the shared
  // material would show on b as well.
  Material* own = a->OwnMaterial();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared.get());
  EXPECT_EQ(a->OwnMaterial(), own) << "later calls return the same copy";
  EXPECT_TRUE(a->OwnsMaterial());
  // Alpha goes to 0 on the private copy while the shared material still reads 1, which proves the
  // two hold separate property values.
  own->SetColor("_Color", {1, 1, 1, 0});
  EXPECT_FLOAT_EQ(shared->GetColor("_Color").a, 1.0f);
  EXPECT_EQ(b->SharedMaterial(), shared);

  a->SetSharedMaterial(shared);
  EXPECT_FALSE(a->OwnsMaterial());
  EXPECT_NE(a->OwnMaterial(), own) << "pointing at a shared material again makes a fresh copy when asked";

  // With no material assigned there is nothing to copy, so the result is null and callers have to
  // check it.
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

  // Instantiate does not carry ownership over. The clone refers to the original's private copy as
  // its shared material, so both draw alike until the clone asks for its own; from then on white
  // on the clone leaves the original's alpha at 0.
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

TEST(Material, EveryKindRefusesANameThatHoldsAnotherKind) {
  using Kind = MaterialPropertyKind;
  // Each row stores a value of the held kind first, then tries another kind on the same name. The
  // expected hint follows from held: a Color offered to a Texture slot must answer "use
  // SetTexture".
  const struct {
    Kind held;
    Kind tried;
    const char* fix;
  } cases[] = {
      {Kind::Color, Kind::Vector, "use SetColor"},  {Kind::Vector, Kind::Float, "use SetVector"},
      {Kind::Float, Kind::Texture, "use SetFloat"}, {Kind::Texture, Kind::Color, "use SetTexture"},
      {Kind::Vector, Kind::Texture, "use SetVector"},
  };
  // Maps a kind to its setter, with "_P" as the common name, so that both writes of a case collide
  // on one property.
  auto set = [](Material& m, Kind kind) {
    switch (kind) {
      case Kind::Color:
        m.SetColor("_P", {1, 1, 1, 1});
        break;
      case Kind::Float:
        m.SetFloat("_P", 1);
        break;
      case Kind::Vector:
        m.SetVector("_P", {1, 2, 3, 4});
        break;
      case Kind::Texture:
        m.SetTextureName("_P", "t");
        break;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fix);
    // A new world per case keeps the log check honest: "use SetVector" is expected by two rows,
    // and with one common log the second could pass on the first one's message.
    World world;
    Material m("m");
    set(m, c.held);
    set(m, c.tried);
    EXPECT_EQ(m.HasColor("_P"), c.held == Kind::Color);
    EXPECT_EQ(m.HasFloat("_P"), c.held == Kind::Float);
    EXPECT_EQ(m.HasVector("_P"), c.held == Kind::Vector);
    EXPECT_EQ(m.HasTexture("_P"), c.held == Kind::Texture);
    EXPECT_TRUE(world.GetLog().Contains(c.fix));
  }
}

// Declaring a property on the shader both creates it on materials and fixes its kind, so the kind
// rule applies even before the material has set a value. Setting a value overrides the default for
// that material alone; another material made from the same shader still reads alpha 1.
TEST(Material, AShadersDeclaredPropertiesExistWithTheirDefaultsAndKinds) {
  World world;
  auto shader = std::make_shared<Shader>("Vista/Transparent", RenderQueue::Transparent);
  shader->DeclareColor("_TintColor", {1, 1, 1, 1});
  shader->DeclareFloat("_RenderBackside", 1);
  shader->DeclareVector("_startNodePosition", {0, 0, 0, 0});
  shader->DeclareTexture(Material::kMainTexture);
  Material m(shader, "vista");

  EXPECT_TRUE(m.HasColor("_TintColor")) << "declared properties exist before any value is set";
  EXPECT_EQ(m.GetColor("_TintColor"), glm::vec4(1, 1, 1, 1));
  // Declared as a float of 1 and read back as an integer: GetInt works on float properties.
  EXPECT_EQ(m.GetInt("_RenderBackside"), 1);
  EXPECT_TRUE(m.HasTexture(Material::kMainTexture));
  // A declared texture slot exists but is empty, so HasTexture being true does not promise a
  // non-null texture.
  EXPECT_EQ(m.MainTexture(), nullptr);
  EXPECT_FALSE(m.HasProperty("_Undeclared"));

  m.SetFloat("_TintColor", 0.5f);
  EXPECT_TRUE(world.GetLog().Contains("use SetColor")) << "a declared name keeps its declared kind";
  m.SetColor("_TintColor", {1, 1, 1, 0.25f});
  EXPECT_FLOAT_EQ(m.GetColor("_TintColor").a, 0.25f);
  EXPECT_EQ(shader->DefaultColor("_TintColor"), glm::vec4(1, 1, 1, 1)) << "the shader keeps its default";
  EXPECT_EQ(Material(shader).GetColor("_TintColor").a, 1.0f);
}

TEST(Material, RenderQueueComesFromTheShaderUntilSetAndIsClamped) {
  World world;
  auto shader = std::make_shared<Shader>("t", RenderQueue::Transparent);
  Material m(shader);
  EXPECT_EQ(m.GetRenderQueue(), RenderQueue::Transparent);
  EXPECT_EQ(Material().GetRenderQueue(), RenderQueue::Geometry) << "no shader: opaque geometry";
  // An explicit queue overrides the shader's and travels with a copy.
  m.SetRenderQueue(3004);
  EXPECT_EQ(m.GetRenderQueue(), 3004);
  Material copy(m);
  EXPECT_EQ(copy.GetRenderQueue(), 3004);
  EXPECT_EQ(copy.GetShader(), shader) << "a copy keeps the shader";
  // -1 is not clamped to the bottom of the range: it removes the override, and the shader's
  // Transparent queue applies again.
  m.SetRenderQueue(-1);
  EXPECT_EQ(m.GetRenderQueue(), RenderQueue::Transparent);
  // Values above the range are cut to Max, and the log reports the number that was asked for, not
  // the clamped one.
  m.SetRenderQueue(9000);
  EXPECT_EQ(m.GetRenderQueue(), RenderQueue::Max);
  EXPECT_TRUE(world.GetLog().Contains("render queue 9000"));
}

TEST(Material, TextureSlotsHoldASharedTextureOrOnlyItsName) {
  auto picture = std::make_shared<Texture2D>(4, 2);
  picture->name = "stone.png";
  Material m;
  // A slot may know just a name, with no texture loaded. GetTexture then returns null, so the name
  // has to be read separately.
  m.SetTextureName("_BumpMap", "stone_normal.png");
  EXPECT_EQ(m.GetTextureName("_BumpMap"), "stone_normal.png");
  EXPECT_EQ(m.GetTexture("_BumpMap"), nullptr);

  m.SetMainTexture(picture);
  EXPECT_EQ(m.MainTexture(), picture);
  EXPECT_EQ(m.GetTextureName(Material::kMainTexture), "stone.png");
  // The copy points at the same Texture2D rather than duplicating it, but holds its own reference;
  // clearing the slot on m below therefore leaves the copy's texture in place.
  Material copy(m);
  EXPECT_EQ(copy.MainTexture(), picture) << "copies share textures";

  m.SetMainTexture(nullptr);
  EXPECT_TRUE(m.HasTexture(Material::kMainTexture)) << "clearing keeps the slot";
  EXPECT_EQ(m.GetTextureName(Material::kMainTexture), "");
  EXPECT_EQ(copy.MainTexture(), picture);
}

TEST(Renderer, EachMaterialSlotIsCopiedOnceAndOnlyWhenAsked) {
  World world;
  auto a = std::make_shared<Material>("a");
  auto b = std::make_shared<Material>("b");
  auto* r = world.CreateNode("r")->AddComponent<MeshRenderer>();
  // The null third entry is deliberate: slots keep their positions, so an empty one must come back
  // as null instead of being skipped.
  r->SetSharedMaterials({a, b, nullptr});
  auto* other = world.CreateNode("other")->AddComponent<MeshRenderer>();
  other->SetSharedMaterials({a, b});

  // Copies slot 0 and leaves slot 1 pointing at b, so asking for one material does not detach the
  // others.
  Material* first = r->OwnMaterial();
  EXPECT_NE(first, a.get());
  EXPECT_EQ(r->SharedMaterials()[1], b) << "only the first slot was asked for";
  // Fills in the copies still lacking and reuses those already made, so a pointer obtained earlier
  // from OwnMaterial() stays the one in use.
  const std::vector<Material*> all = r->OwnMaterials();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], first) << "the first copy is kept";
  EXPECT_NE(all[1], b.get());
  EXPECT_EQ(all[2], nullptr);
  all[1]->SetColor("_Color", {1, 0, 0, 1});
  EXPECT_FALSE(b->HasColor("_Color"));
  EXPECT_EQ(other->SharedMaterials()[0], a);
  EXPECT_EQ(other->SharedMaterials()[1], b);
  EXPECT_EQ(r->OwnMaterials()[1], all[1]);
}

// Parent at (10, 0, 0), turned 90 degrees about z, scale 2; the renderer's
// node sits at (1, 0, 0) under it, so at (10, 2, 0) in the world.
TEST(Renderer, WorldBoundsFollowTheNodesTransformForEveryKind) {
  const struct {
    const char* name;
    // A std::function rather than a plain function pointer, because the lambdas return different
    // renderer types that each convert to Renderer*.
    std::function<Renderer*(Node&)> make;
    // Centre and full size in world space. For the box without mesh, local centre (1, 0, 0) plus
    // the node offset gives (2, 0, 0), doubled (4, 0, 0), turned (0, 4, 0), moved (10, 4, 0). Its
    // size (2, 1, 0) doubles to (4, 2, 0), and the quarter turn swaps x and y to (2, 4, 0).
    Bounds expected;
  } cases[] = {
      {"plain renderer: a point", [](Node& n) { return n.AddComponent<Renderer>(); },
       Bounds({10, 2, 0}, {0, 0, 0})},
      {"cube mesh",
       [](Node& n) { return n.AddComponent<MeshRenderer>(Mesh::CreateCube()); },
       Bounds({10, 2, 0}, {2, 2, 2})},
      {"box without mesh",
       [](Node& n) { return n.AddComponent<MeshRenderer>(Bounds({1, 0, 0}, {2, 1, 0})); },
       Bounds({10, 4, 0}, {2, 4, 0})},
      {"mesh box wins over localBounds",
       [](Node& n) {
         // The box given here is far from the quad's on purpose, so using it by mistake would
         // shift the result clearly.
         auto* r = n.AddComponent<MeshRenderer>(Bounds({5, 5, 5}, {9, 9, 9}));
         r->SetMesh(Mesh::CreateQuad());
         return r;
       },
       Bounds({10, 2, 0}, {2, 2, 0})},
      {"sprite standing on its bottom-left corner",
       [](Node& n) {
         auto* r = n.AddComponent<SpriteRenderer>();
         // 200 by 100 pixels at 100 per unit make 2 by 1 units. With the pivot in the corner the
         // local centre is (1, 0.5, 0); adding the node offset and doubling gives (4, 1, 0), the
         // turn makes it (-1, 4, 0), and the parent's position brings it to (9, 4, 0).
         r->SetSprite(Sprite::Create(std::make_shared<Texture2D>(200, 100), Rect{0, 0, 200, 100}, {0, 0}, 100));
         return r;
       },
       Bounds({9, 4, 0}, {2, 4, 0})},
      {"line in local space",
       [](Node& n) {
         auto* r = n.AddComponent<LineRenderer>();
         r->useWorldSpace = false;
         // The end points land at (10, 2, 0) and (10, 4, 0), and the width is then added to the
         // size on each axis: (0, 2, 0) becomes (0.5, 2.5, 0.5). The parent's scale of 2 moves the
         // points but does not widen the line.
         r->startWidth = r->endWidth = 0.5f;
         r->SetPositions({{0, 0, 0}, {1, 0, 0}});
         return r;
       },
       Bounds({10, 3, 0}, {0.5f, 2.5f, 0.5f})},
      {"line in world space ignores the node",
       [](Node& n) {
         auto* r = n.AddComponent<LineRenderer>();
         r->startWidth = 0.2f;
         r->endWidth = 0.4f;
         // The larger end width counts: 0.4 times 2 is 0.8. The points span (3, 1, 4), which grows
         // to (3.8, 1.8, 4.8), while the centre stays at (1.5, -0.5, 2).
         r->widthMultiplier = 2.0f;
         r->SetPositions({{0, 0, 0}, {3, 0, 4}, {1, -1, 1}});
         return r;
       },
       Bounds({1.5f, -0.5f, 2}, {3.8f, 1.8f, 4.8f})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    Node* parent = world.CreateNode("parent");
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    parent->SetLocalScale(glm::vec3(2.0f));
    Node* n = world.CreateNode("r", parent);
    n->SetLocalPosition({1, 0, 0});
    Renderer* r = c.make(*n);
    const Bounds b = r->WorldBounds();
    // Compared per axis with a tolerance, since a 90 degree turn in floats leaves tiny remainders
    // where exact zeros would be expected.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(b.center[i], c.expected.center[i], 1e-4f) << "centre " << i;
      EXPECT_NEAR(b.size[i], c.expected.size[i], 1e-4f) << "size " << i;
    }
    EXPECT_EQ(MeshRenderer::BoundsOf(*r), b) << "BoundsOf agrees for every kind";
  }
}

TEST(Renderer, IsVisibleFromNeedsAnEnabledActiveRendererInsideTheView) {
  World world;
  // The camera keeps its default pose at the origin and looks along +z, so z = 5 is in front of it
  // and z = -5 behind.
  auto* camera = world.CreateNode("camera")->AddComponent<Camera>();
  Node* n = world.CreateNode("cube");
  n->SetLocalPosition({0, 0, 5});
  auto* r = n->AddComponent<MeshRenderer>(Mesh::CreateCube());
  EXPECT_TRUE(r->IsVisibleFrom(*camera));
  r->SetEnabled(false);
  EXPECT_FALSE(r->IsVisibleFrom(*camera)) << "disabled";
  // Each condition is restored before the next is broken, so every failed visibility check has a
  // single cause.
  r->SetEnabled(true);
  n->SetActive(false);
  EXPECT_FALSE(r->IsVisibleFrom(*camera)) << "inactive";
  n->SetActive(true);
  n->SetLocalPosition({0, 0, -5});
  EXPECT_FALSE(r->IsVisibleFrom(*camera)) << "behind the camera";
}

TEST(Mesh, TheBoxFollowsTheVerticesAndBadTrianglesAreRefused) {
  World world;
  Mesh mesh("m");
  // Setting vertices recomputes the box: the corners run from (0, 0, -1) to (2, 4, 0), hence
  // centre (1, 2, -0.5) and size (2, 4, 1).
  mesh.SetVertices({{0, 0, 0}, {2, 0, 0}, {0, 4, -1}});
  EXPECT_EQ(mesh.GetBounds(), Bounds({1, 2, -0.5f}, {2, 4, 1}));
  EXPECT_TRUE(mesh.SetTriangles({0, 1, 2}));

  // One row per check: a count not divisible by three, an index past the last of three vertices (0
  // to 2), and a sub-mesh that does not exist yet. The texts differ, so one world can serve the
  // whole loop.
  const struct {
    std::vector<std::uint32_t> indices;
    int subMesh;
    const char* why;
  } refused[] = {
      {{0, 1}, 0, "in threes"},
      {{0, 1, 3}, 0, "index 3 is outside"},
      {{0, 1, 2}, 1, "no sub-mesh 1"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(mesh.SetTriangles(c.indices, c.subMesh));
    EXPECT_TRUE(world.GetLog().Contains(c.why));
    EXPECT_EQ(mesh.Triangles(0), (std::vector<std::uint32_t>{0, 1, 2})) << "the triangles stay";
  }
  // Makes sub-mesh 1, refused above, a valid target. Growing the count must keep the triangles of
  // sub-mesh 0.
  mesh.SetSubMeshCount(2);
  EXPECT_TRUE(mesh.SetTriangles({2, 1, 0}, 1));
  EXPECT_EQ(mesh.Triangles(0), (std::vector<std::uint32_t>{0, 1, 2}));

  mesh.SetBounds(Bounds({0, 0, 0}, {10, 10, 10}));
  EXPECT_EQ(mesh.GetBounds().size, glm::vec3(10)) << "a box set by hand stays until the vertices change";
  // Any SetVertices call replaces a box set by hand; with no vertices left the box falls back to
  // the default one.
  mesh.SetVertices({});
  EXPECT_EQ(mesh.GetBounds(), Bounds());
}

TEST(Mesh, PrimitivesAreUnitShapesWithValidTriangles) {
  for (const auto& mesh : {Mesh::CreateQuad(), Mesh::CreateCube()}) {
    SCOPED_TRACE(mesh->name);
    // The name picks the expected figures, so a renamed cube would be checked as a quad.
    const bool cube = mesh->name == "Cube";
    EXPECT_EQ(mesh->GetBounds(), Bounds({0, 0, 0}, {1, 1, cube ? 1.0f : 0.0f}));
    // Two triangles of three indices per face: 6 faces give 36 for the cube, one face gives 6 for
    // the quad.
    EXPECT_EQ(mesh->Triangles().size(), cube ? 36u : 6u);
    EXPECT_EQ(mesh->UVs().size(), mesh->Vertices().size());
    for (std::uint32_t i : mesh->Triangles()) EXPECT_LT(i, mesh->Vertices().size());
  }
}

TEST(CreatePrimitive, ACubeNodeHasARendererOfItsOwnAndACollider) {
  World world;
  Node* parent = world.CreateNode("scene");
  Node* a = CreatePrimitive(world, PrimitiveType::Cube, parent);
  Node* b = CreatePrimitive(world, PrimitiveType::Cube);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name(), "Cube");
  EXPECT_EQ(a->Parent(), parent);
  auto* ra = a->GetComponent<MeshRenderer>();
  ASSERT_NE(ra, nullptr);
  ASSERT_NE(ra->SharedMaterial(), nullptr);
  // Both cubes come from the same call, yet each gets its own material, so even edits through
  // SharedMaterial() stay on one primitive.
  EXPECT_NE(ra->SharedMaterial(), b->GetComponent<MeshRenderer>()->SharedMaterial())
      << "colouring one primitive never colours another";
  EXPECT_EQ(ra->LocalBounds().size, glm::vec3(1.0f));
  ASSERT_NE(a->GetComponent<BoxCollider>(), nullptr);
  EXPECT_EQ(a->GetComponent<BoxCollider>()->size, glm::vec3(1.0f));
  Node* quad = CreatePrimitive(world, PrimitiveType::Quad);
  // The collider takes the shape's size, so a quad's collider has zero depth.
  EXPECT_EQ(quad->GetComponent<BoxCollider>()->size, glm::vec3(1, 1, 0));
}

}  // namespace
}  // namespace Mirvel::Engine
