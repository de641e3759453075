/*
 * Tests the import of glTF models into a world, one step at a time, from the JSON form and the
 * binary form. The models are built as strings around one small triangle buffer, and a test
 * changes a single detail through an argument, a spliced member or a text replacement. Start
 * leaves the import running with no step done; the first Step parses and makes the root, one Step
 * follows for each node, and a last one finishes. Result stays null until then, and a failed
 * import reports an error and leaves no tree. Start is not given a world, so each test creates one
 * before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>

#include "MediaTestSupport.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/World.h"
#include "platform/media/GltfImport.h"

namespace Mirvel::Platform::Media {
namespace {

using Testing::TempDir;

// The triangle (0,0,0) (1,0,0) (0,2,0): 36 bytes of little-endian floats.
std::vector<std::uint8_t> TriangleBytes() {
  // Nine floats of 4 bytes make the 36 bytes that the JSON states as byteLength. They are copied
  // as they lie in memory, which matches the byte order of glTF on a little-endian host.
  const float v[9] = {0, 0, 0, 1, 0, 0, 0, 2, 0};
  std::vector<std::uint8_t> out(sizeof(v));
  std::memcpy(out.data(), v, sizeof(v));
  return out;
}

// Packs up to three bytes into 24 bits and writes them as four letters of 6 bits. For the bytes 1
// and 2 the value is 0x010200, which gives 0, 16 and 8, so "AQI", and "=" takes the place of the
// missing third byte. The triangle's 36 bytes divide by three and give 48 letters without padding.
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? a[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? a[v & 63] : '=';
  }
  return out;
}

// Column-major, as glTF stores it: translate (1,2,3), turn 90 degrees about
// z, scale 2.
const char* kMatrix = "[0,2,0,0, -2,0,0,0, 0,0,2,0, 1,2,3,1]";

// Scene "Test scene": Parent (at x 10) with Tri (mesh, scale 2), Other (mesh,
// at y 10) and Placed (a matrix, no mesh). `bufferUri` is the buffer's uri;
// `extra` is spliced into the top-level object.
std::string ModelJson(const std::string& bufferUri, const std::string& extra = "", bool withMinMax = true) {
  // min and max belong to the position accessor. Leaving them out forces the importer to find the
  // bounds from the positions themselves.
  const std::string minMax = withMinMax ? R"(,"min":[0,0,0],"max":[1,2,0])" : "";
  // Nodes and meshes are named by their place in the arrays: node 0 is Parent and 1 to 3 are its
  // children, so a node put in between shifts the numbers. The accessor's three VEC3 floats take 3
  // x 12 = 36 bytes, the length of the view and the buffer. An empty uri leaves that member out,
  // as the binary form needs.
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"name":"Test scene","nodes":[0]}],)"
         R"("nodes":[{"name":"Parent","translation":[10,0,0],"children":[1,2,3]},)"
         R"({"name":"Tri","mesh":0,"scale":[2,2,2]},)"
         R"({"name":"Other","mesh":0,"translation":[0,10,0]},)"
         R"({"name":"Placed","matrix":)" +
         std::string(kMatrix) +
         R"(}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3")" +
         minMax +
         R"(}],)"
         R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],)"
         R"("buffers":[{"byteLength":36)" +
         (bufferUri.empty() ? std::string() : R"(,"uri":")" + bufferUri + "\"") + "}]" + extra + "}";
}

std::string EmbeddedModelJson(const std::string& extra = "", bool withMinMax = true) {
  // The data URI carries the buffer inside the text, so the model needs no other file.
  return ModelJson("data:application/octet-stream;base64," + Base64(TriangleBytes()), extra, withMinMax);
}

// ContentBundleTest.cpp has a helper of the same name; the unnamed namespaces keep the two apart
// when both are linked into one program.
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// The same model as binary glTF: the buffer has no uri and lives in the BIN chunk.
std::vector<std::uint8_t> Glb(const std::string& extra = "") {
  // The binary form wants chunks whose length is a multiple of 4: the JSON is filled up with
  // spaces, which a parser skips, and the buffer with zeros. Both are padded before any length is
  // written, because the lengths below include the padding.
  std::string json = ModelJson("", extra);
  while (json.size() % 4) json += ' ';
  std::vector<std::uint8_t> bin = TriangleBytes();
  while (bin.size() % 4) bin.push_back(0);
  std::vector<std::uint8_t> out;
  // Writes the lowest byte first, so 36 becomes 24 00 00 00 in hex.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  put32(2);
  // The total length: 12 bytes of file header, then for each of the two chunks an 8-byte header
  // and its content.
  put32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  put32(static_cast<std::uint32_t>(json.size()));
  // The chunk type. Written lowest byte first, 0x4E4F534A becomes the letters JSON; 0x004E4942
  // below becomes BIN and a zero in the same way.
  put32(0x4E4F534A);
  out.insert(out.end(), json.begin(), json.end());
  put32(static_cast<std::uint32_t>(bin.size()));
  put32(0x004E4942);
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

// Step returns false for a finished import as well as for a failed one, so callers check the state
// afterwards. The models here need at most 6 steps; the guard of 100 stops an import that never
// ends, which then shows up as still running.
void RunToEnd(GltfImport& import) {
  for (int guard = 0; guard < 100 && import.Step(); ++guard) {
  }
}

// The tolerance leaves room for float rounding in computed values, such as a scale of 1/12.
void ExpectVec3(const glm::vec3& actual, const glm::vec3& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
}

TEST(GltfImport, BuildsOneNodePerStepAndReportsTheStepCount) {
  Engine::World world;
  const std::size_t before = world.NodeCount();
  auto import = GltfImport::Start(Bytes(EmbeddedModelJson()));
  // Start has done no work yet: bad input is not reported here either, but by the first Step.
  EXPECT_EQ(import->GetState(), GltfImport::State::Running);
  EXPECT_EQ(import->CompletedSteps(), 0);

  ASSERT_TRUE(import->Step()) << import->Error();  // parse, and the root
  // One step for parsing and the root, four for the nodes, one to finish. The total is asked after
  // the first Step, because the node count comes from the parsed model.
  EXPECT_EQ(import->TotalSteps(), 1 + 4 + 1);
  EXPECT_EQ(import->CompletedSteps(), 1);
  EXPECT_EQ(world.NodeCount(), before + 1);
  EXPECT_EQ(import->Result(), nullptr) << "no result before the import is done";
  for (int node = 1; node <= 4; ++node) {
    ASSERT_TRUE(import->Step()) << import->Error();
    EXPECT_EQ(import->CompletedSteps(), 1 + node);
    // The world grows by exactly one node per step, which lets a caller spread a large model over
    // many frames.
    EXPECT_EQ(world.NodeCount(), before + 1 + node);
  }
  EXPECT_FALSE(import->Step()) << "the last step ends the import";
  EXPECT_EQ(import->GetState(), GltfImport::State::Done);
  EXPECT_EQ(import->CompletedSteps(), import->TotalSteps());
  // Calling Step again after the end changes nothing, and the count stays at 6.
  EXPECT_FALSE(import->Step());
  EXPECT_EQ(import->CompletedSteps(), 6);
  ASSERT_NE(import->Result(), nullptr);
}

TEST(GltfImport, TheTreeKeepsNamesPosesAndMeshBounds) {
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "JSON");
    Engine::World world;
    // The first option is the wanted size, where 0 keeps the model's own scale, and the second
    // shows the model when it is done. Scaling is off so that the numbers below are those of the
    // JSON.
    auto import = GltfImport::Start(binary ? Glb() : Bytes(EmbeddedModelJson()), {0.0f, true});
    RunToEnd(*import);
    ASSERT_EQ(import->GetState(), GltfImport::State::Done) << import->Error();
    Engine::Node* root = import->Result();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "Test scene");
    // The importer puts its own root, named after the scene, above the nodes the scene lists;
    // Parent is therefore its one child.
    ASSERT_EQ(root->ChildCount(), 1u);
    Engine::Node* parent = root->Child(0);
    EXPECT_EQ(parent->Name(), "Parent");
    ExpectVec3(parent->LocalPosition(), {10, 0, 0});
    ASSERT_EQ(parent->ChildCount(), 3u);
    EXPECT_EQ(parent->Child(0)->Name(), "Tri");
    EXPECT_EQ(parent->Child(1)->Name(), "Other");
    EXPECT_EQ(parent->Child(2)->Name(), "Placed");
    EXPECT_EQ(parent->GetComponent<Engine::MeshRenderer>(), nullptr);
    EXPECT_EQ(parent->Child(2)->GetComponent<Engine::MeshRenderer>(), nullptr);

    auto* tri = parent->Child(0)->GetComponent<Engine::MeshRenderer>();
    ASSERT_NE(tri, nullptr);
    // The center is the middle of min (0,0,0) and max (1,2,0), and the size their difference. The
    // bounds are local, so the scale of 2 on Tri does not enter them.
    ExpectVec3(tri->localBounds.center, {0.5f, 1.0f, 0.0f});
    ExpectVec3(tri->localBounds.size, {1.0f, 2.0f, 0.0f});
    ExpectVec3(parent->Child(0)->LocalScale(), {2, 2, 2});

    // The decomposed matrix gives the node the same local transform back.
    const glm::mat4 expected = glm::scale(
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), glm::radians(90.0f), glm::vec3(0, 0, 1)),
        glm::vec3(2.0f));
    // Whole matrices are compared, not the separate parts, because a rotation has two quaternions,
    // q and -q, and either would be right.
    const glm::mat4 actual = parent->Child(2)->LocalMatrix();
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], 1e-5f) << c << "," << r;
  }
}

TEST(GltfImport, BoundsAreReadFromThePositionsWhenMinAndMaxAreMissing) {
  Engine::World world;
  auto import = GltfImport::Start(Bytes(EmbeddedModelJson("", false)), {0.0f, true});
  RunToEnd(*import);
  ASSERT_EQ(import->GetState(), GltfImport::State::Done) << import->Error();
  // The path goes from the root to Parent to Tri. The bounds must equal those of the test above,
  // now taken from the three corners.
  auto* tri = import->Result()->Child(0)->Child(0)->GetComponent<Engine::MeshRenderer>();
  ASSERT_NE(tri, nullptr);
  ExpectVec3(tri->localBounds.center, {0.5f, 1.0f, 0.0f});
  ExpectVec3(tri->localBounds.size, {1.0f, 2.0f, 0.0f});
}

TEST(GltfImport, AutoScaleAndShowAfterImportApplyToTheRoot) {
  // Combined bounds under Parent: Tri spans y 0..4 (scale 2), Other y 10..12;
  // x 0..2. The largest side is 12.
  struct Case {
    float autoScale;
    bool show;
    float scale;
  };
  // Scaling 12 down to 1 takes 1/12, and down to 6 takes 0.5. A wanted size of 0 or below leaves
  // the scale at 1.
  const Case cases[] = {{1.0f, true, 1.0f / 12.0f}, {6.0f, false, 0.5f}, {0.0f, true, 1.0f}, {-1.0f, true, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.autoScale) + (c.show ? " shown" : " hidden"));
    Engine::World world;
    auto import = GltfImport::Start(Bytes(EmbeddedModelJson()), {c.autoScale, c.show});
    ASSERT_TRUE(import->Step());
    world.Step(1.0 / 60.0);
    // The root exists after the first Step, so a null here means that it is inactive, not that it
    // is missing.
    EXPECT_EQ(world.FindNode("Test scene"), nullptr) << "a half-built model is hidden";
    RunToEnd(*import);
    ASSERT_EQ(import->GetState(), GltfImport::State::Done) << import->Error();
    Engine::Node* root = import->Result();
    ExpectVec3(root->LocalScale(), glm::vec3(c.scale));
    EXPECT_EQ(root->ActiveSelf(), c.show);
    if (c.autoScale > 0) {
      // Measured in the world, the model's largest side is now the asked size.
      Engine::Bounds all =
          Engine::MeshRenderer::BoundsOf(*root->GetComponentsInChildren<Engine::MeshRenderer>(true)[0]);
      // The box starts from the first renderer, since an empty box at the origin would stretch the
      // result: the model sits at x 10 under Parent. The flag true is there to reach renderers
      // under an inactive root as well, as the case with size 6 leaves the root hidden.
      for (auto* r : root->GetComponentsInChildren<Engine::MeshRenderer>(true))
        all.Encapsulate(Engine::MeshRenderer::BoundsOf(*r));
      EXPECT_NEAR(std::max({all.size.x, all.size.y, all.size.z}), c.autoScale, 1e-4f);
    }
  }
}

TEST(GltfImport, ARootWithoutSceneNameIsCalledGltfModel) {
  Engine::World world;
  std::string json = EmbeddedModelJson();
  // Takes the comma out with the member, so the scene stays valid JSON. If the text were not
  // found, replace would throw, so a change to ModelJson cannot make this step do nothing.
  json.replace(json.find(R"("name":"Test scene",)"), std::strlen(R"("name":"Test scene",)"), "");
  auto import = GltfImport::Start(Bytes(json));
  RunToEnd(*import);
  ASSERT_EQ(import->GetState(), GltfImport::State::Done) << import->Error();
  EXPECT_EQ(import->Result()->Name(), "glTF model");
}

TEST(GltfImport, ModelsThatNameExternalFilesFail) {
  // The referenced files exist, so only the importer's refusal stops them.
  TempDir dir;
  {
    const auto bytes = TriangleBytes();
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement, before an import could look for it.
    std::ofstream(dir / "tri.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto png = Testing::EncodePng(1, 1, {1, 2, 3, 4});
    std::ofstream(dir / "tex.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  // The buffer is named once by full path and once by bare file name. The third model has its
  // buffer embedded and names just a picture outside, so pictures are held to the same rule.
  const std::string cases[] = {
      ModelJson((dir / "tri.bin").string()),
      ModelJson("tri.bin"),
      EmbeddedModelJson(R"(,"images":[{"uri":")" + (dir / "tex.png").string() + R"("}])"),
  };
  for (const std::string& json : cases) {
    // The uri that tells the cases apart stands at the end of the JSON, so the trace shows the
    // last 80 characters.
    SCOPED_TRACE(json.substr(json.size() - 80));
    Engine::World world;
    const std::size_t before = world.NodeCount();
    auto import = GltfImport::Start(Bytes(json));
    EXPECT_FALSE(import->Step());
    EXPECT_EQ(import->GetState(), GltfImport::State::Failed);
    EXPECT_NE(import->Error().find("external file"), std::string::npos) << import->Error();
    EXPECT_EQ(import->Result(), nullptr);
    // No Step of the world is needed before counting: the refusal comes in the first step, before
    // a root is made.
    EXPECT_EQ(world.NodeCount(), before);
  }
}

TEST(GltfImport, BytesThatAreNoModelFail) {
  std::vector<std::uint8_t> truncatedGlb = Glb();
  // Keeps the 12-byte header, the 8-byte chunk header and 20 bytes of JSON, while the header still
  // states the full length.
  truncatedGlb.resize(40);
  // From no bytes at all, through text that is not JSON and JSON cut short, to "{}", which is
  // valid JSON but describes no model.
  const std::vector<std::vector<std::uint8_t>> cases = {{},
                                                        Bytes("this is not a model"),
                                                        Bytes("{\"asset\":"),
                                                        Bytes("{}"),
                                                        truncatedGlb,
                                                        Bytes(EmbeddedModelJson().substr(0, 200))};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Engine::World world;
    auto import = GltfImport::Start(cases[i]);
    EXPECT_FALSE(import->Step());
    EXPECT_EQ(import->GetState(), GltfImport::State::Failed);
    EXPECT_FALSE(import->Error().empty());
    // A step that fails is not counted as completed.
    EXPECT_EQ(import->CompletedSteps(), 0);
  }
}

// "extras" nested 20,000 deep, 40 KB, once overflowed the stack inside the
// glTF reader; a model nested within the bound still imports.
TEST(GltfImport, ModelsNestedTooDeeplyAreRefusedBeforeReading) {
  // nested(2) gives ,"extras":{"a":{"a":1}}. The brackets balance, so the depth is the one thing
  // to refuse.
  auto nested = [](int levels) {
    std::string text = R"(,"extras":)";
    for (int i = 0; i < levels; ++i) text += R"({"a":)";
    text += "1";
    text += std::string(static_cast<std::size_t>(levels), '}');
    return text;
  };
  // Both forms are tried, because the JSON of the binary form has to be taken out of its chunk
  // before its depth can be checked.
  for (const auto& bytes : {Bytes(EmbeddedModelJson(nested(20000))), Glb(nested(20000))}) {
    Engine::World world;
    auto import = GltfImport::Start(bytes);
    EXPECT_FALSE(import->Step());
    EXPECT_EQ(import->GetState(), GltfImport::State::Failed);
    EXPECT_NE(import->Error().find("nested deeper than"), std::string::npos) << import->Error();
  }
  // 100 levels must still import to the end, so the check cannot simply refuse models with nested
  // extras.
  for (const auto& bytes : {Bytes(EmbeddedModelJson(nested(100))), Glb(nested(100))}) {
    Engine::World world;
    auto import = GltfImport::Start(bytes);
    RunToEnd(*import);
    EXPECT_EQ(import->GetState(), GltfImport::State::Done) << import->Error();
  }
}

TEST(GltfImport, AFailingNodeStepRemovesThePartialTree) {
  Engine::World world;
  const std::size_t before = world.NodeCount();
  std::string json = EmbeddedModelJson();
  // The model has one mesh, so 7 points nowhere. The text stays valid and parsing succeeds; the
  // mistake comes to light when the node Other is built.
  json.replace(json.find(R"("name":"Other","mesh":0)"), std::strlen(R"("name":"Other","mesh":0)"),
               R"("name":"Other","mesh":7)");
  auto import = GltfImport::Start(Bytes(json));
  RunToEnd(*import);
  EXPECT_EQ(import->GetState(), GltfImport::State::Failed);
  EXPECT_NE(import->Error().find("mesh 7"), std::string::npos) << import->Error();
  EXPECT_EQ(import->CompletedSteps(), 3) << "parse, Parent, Tri";
  // Removed nodes may stay in the world until its next Step, so the count is taken after one.
  world.Step(1.0 / 60.0);
  EXPECT_EQ(world.NodeCount(), before);
}

TEST(GltfImport, DestroyingAnUnfinishedImportRemovesItsTreeButAFinishedOneStays) {
  Engine::World world;
  const std::size_t before = world.NodeCount();
  auto unfinished = GltfImport::Start(Bytes(EmbeddedModelJson()));
  ASSERT_TRUE(unfinished->Step());
  ASSERT_TRUE(unfinished->Step());
  ASSERT_TRUE(unfinished->Step());
  // The root, Parent and Tri; Other and Placed are not built yet.
  EXPECT_EQ(world.NodeCount(), before + 3);
  // Dropping an import before it is done takes its nodes along, so a caller can cancel by letting
  // go of it.
  unfinished.reset();
  world.Step(1.0 / 60.0);
  EXPECT_EQ(world.NodeCount(), before);

  auto finished = GltfImport::Start(Bytes(EmbeddedModelJson()));
  RunToEnd(*finished);
  ASSERT_EQ(finished->GetState(), GltfImport::State::Done);
  // The handle is taken while the import still exists, since Result is reached through it. Being
  // weak, it shows whether the tree lives on without keeping it alive.
  Engine::WeakPtr<Engine::Node> root = finished->Result()->Weak();
  finished.reset();
  world.Step(1.0 / 60.0);
  EXPECT_TRUE(root);
  // The root and the four nodes. The nodes of the dropped import are not among them, as the count
  // above has shown.
  EXPECT_EQ(world.NodeCount(), before + 5);
}

TEST(GltfImport, ARootDestroyedDuringTheImportFailsIt) {
  Engine::World world;
  auto import = GltfImport::Start(Bytes(EmbeddedModelJson()));
  ASSERT_TRUE(import->Step());
  // The root is inactive during the import and FindNode passes over it, so it is taken as the last
  // root of the active scene. The name is asserted before anything is destroyed.
  Engine::Node* root = world.ActiveScene()->RootNodes().back();
  ASSERT_EQ(root->Name(), "Test scene");
  // Destroys at once, without waiting for a Step of the world, so the next import step already
  // meets a root that is gone.
  world.DestroyImmediate(root);
  EXPECT_FALSE(import->Step());
  EXPECT_EQ(import->GetState(), GltfImport::State::Failed);
  EXPECT_NE(import->Error().find("destroyed"), std::string::npos);
}

// Two nodes share mesh 0, whose two primitives use "Stone" and no material;
// a third node's mesh uses an unnamed cut-out material. `material1` is the
// second primitive's material index.
std::string MaterialModelJson(int material1 = -1) {
  const std::string buffer = "data:application/octet-stream;base64," + Base64(TriangleBytes());
  // A negative index leaves the member out, and the primitive then gets the default material. The
  // model has materials 0 and 1, so 7 names none.
  const std::string second = material1 >= 0 ? R"(,"material":)" + std::to_string(material1) : "";
  // All primitives use the same triangle, so the nodes differ just in mesh and material. Materials
  // reach pictures in two hops: a texture index leads to a texture, whose source is the image
  // index.
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1,2]}],)"
         R"("nodes":[{"name":"A","mesh":0},{"name":"B","mesh":0},{"name":"C","mesh":1}],)"
         R"("meshes":[{"name":"Wall","primitives":[{"attributes":{"POSITION":0},"material":0},)"
         R"({"attributes":{"POSITION":0})" + second + R"(}]},)"
         R"({"primitives":[{"attributes":{"POSITION":0},"material":1}]}],)"
         R"("materials":[{"name":"Stone","pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,1,0.5],)"
         R"("baseColorTexture":{"index":0},"metallicFactor":0.25,"roughnessFactor":0.75},)"
         R"("emissiveFactor":[1,0,0],"alphaMode":"BLEND","doubleSided":true},)"
         R"({"alphaMode":"MASK","alphaCutoff":0.3,"normalTexture":{"index":1}}],)"
         R"("textures":[{"source":0},{"source":1}],)"
         R"("images":[{"name":"stone.png","uri":"data:image/png;base64,iVBORw0KGgo="},)"
         R"({"uri":"data:image/png;base64,iVBORw0KGgo="}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,2,0]}],)"
         R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],)"
         R"("buffers":[{"byteLength":36,"uri":")" + buffer + R"("}]})";
}

TEST(GltfImport, MaterialsCarryTheModelsColoursTextureNamesAndBlending) {
  Engine::World world;
  auto import = GltfImport::Start(Bytes(MaterialModelJson()), {0.0f, true});
  RunToEnd(*import);
  ASSERT_EQ(import->GetState(), GltfImport::State::Done) << import->Error();
  Engine::Node* root = import->Result();
  // The scene lists all three nodes itself, so they hang directly under the root, without a Parent
  // between.
  ASSERT_EQ(root->ChildCount(), 3u);
  auto* a = root->Child(0)->GetComponent<Engine::MeshRenderer>();
  auto* b = root->Child(1)->GetComponent<Engine::MeshRenderer>();
  auto* c = root->Child(2)->GetComponent<Engine::MeshRenderer>();
  ASSERT_TRUE(a && b && c);

  ASSERT_NE(a->GetMesh(), nullptr);
  EXPECT_EQ(a->GetMesh(), b->GetMesh()) << "nodes of one mesh share it";
  EXPECT_EQ(a->GetMesh()->name, "Wall");
  EXPECT_EQ(c->GetMesh()->name, "Mesh 1");
  // Each primitive of the mesh becomes one submesh, with its material at the same place in the
  // renderer's list.
  EXPECT_EQ(a->GetMesh()->SubMeshCount(), 2);
  EXPECT_EQ(a->LocalBounds(), Engine::Bounds({0.5f, 1, 0}, {1, 2, 0}));
  EXPECT_EQ(a->localBounds, a->LocalBounds());

  ASSERT_EQ(a->MaterialCount(), 2);
  const Engine::Material& stone = *a->SharedMaterials()[0];
  // Compares addresses: A and B must share one object, so a change to the material shows on both.
  EXPECT_EQ(b->SharedMaterials()[0].get(), &stone) << "one material object per model material";
  EXPECT_EQ(stone.Name(), "Stone");
  EXPECT_EQ(stone.GetColor("_BaseColor"), glm::vec4(0.5f, 0.25f, 1, 0.5f));
  EXPECT_FLOAT_EQ(stone.GetFloat("_Metallic"), 0.25f);
  EXPECT_FLOAT_EQ(stone.GetFloat("_Roughness"), 0.75f);
  EXPECT_EQ(stone.GetTextureName(Engine::Material::kMainTexture), "stone.png");
  EXPECT_EQ(stone.MainTexture(), nullptr) << "pictures are named, not decoded";
  // alphaMode BLEND leads to the transparent queue and its keyword, and MASK, further down, to the
  // alpha test queue with the cutoff 0.3.
  EXPECT_EQ(stone.GetRenderQueue(), Engine::RenderQueue::Transparent);
  EXPECT_TRUE(stone.IsKeywordEnabled("_ALPHABLEND_ON"));
  EXPECT_TRUE(stone.IsKeywordEnabled("_EMISSION"));
  // glTF gives three emissive numbers; the fourth is filled in as 1.
  EXPECT_EQ(stone.GetColor("_EmissionColor"), glm::vec4(1, 0, 0, 1));
  // 0 stands for a double-sided material; the cut-out one does not ask for that and has 2 below.
  EXPECT_FLOAT_EQ(stone.GetFloat("_Cull"), 0.0f);

  // The second primitive names no material, so it gets a white, opaque default and not the first
  // primitive's Stone.
  const Engine::Material& plain = *a->SharedMaterials()[1];
  EXPECT_EQ(plain.Name(), "Default-Material");
  EXPECT_EQ(plain.GetColor("_BaseColor"), glm::vec4(1.0f));
  EXPECT_EQ(plain.GetRenderQueue(), Engine::RenderQueue::Geometry);

  const Engine::Material& cutout = *c->SharedMaterial();
  // Things without a name are called after their index in the model, so "Material 1", "Mesh 1" and
  // "Image 1" are each the second of their array.
  EXPECT_EQ(cutout.Name(), "Material 1");
  EXPECT_EQ(cutout.GetColor("_BaseColor"), glm::vec4(1.0f)) << "the format's default colour";
  EXPECT_EQ(cutout.GetRenderQueue(), Engine::RenderQueue::AlphaTest);
  EXPECT_TRUE(cutout.IsKeywordEnabled("_ALPHATEST_ON"));
  EXPECT_FALSE(cutout.IsKeywordEnabled("_EMISSION"));
  EXPECT_FLOAT_EQ(cutout.GetFloat("_Cutoff"), 0.3f);
  EXPECT_FLOAT_EQ(cutout.GetFloat("_Cull"), 2.0f);
  EXPECT_EQ(cutout.GetTextureName("_BumpMap"), "Image 1") << "an unnamed picture gets a made-up name";
}

TEST(GltfImport, AMaterialIndexThatDoesNotExistFailsAndLeavesNoTree) {
  Engine::World world;
  const std::size_t before = world.NodeCount();
  auto import = GltfImport::Start(Bytes(MaterialModelJson(7)));
  // Run to the end, not for a single step, so the test does not depend on which step finds the bad
  // index.
  RunToEnd(*import);
  EXPECT_EQ(import->GetState(), GltfImport::State::Failed);
  EXPECT_NE(import->Error().find("material 7"), std::string::npos) << import->Error();
  world.Step(0.1);
  EXPECT_EQ(world.NodeCount(), before);
}

}  // namespace
}  // namespace Mirvel::Platform::Media
