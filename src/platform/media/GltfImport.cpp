/*
 * Turns the bytes of a glTF model into a tree of engine nodes, a little per call of Step. The
 * first call parses the bytes, refuses outside files, flattens the node tree into a list with
 * parents ahead of children and creates an inactive root. Later calls build one listed node
 * apiece, and a last one scales the root, sets its activity and frees the working data. Impl
 * carries the parsed model, the list and the shared meshes and materials from call to call.
 * Failures found by a step go through one lambda, which destroys the partial tree.
 */
#include "platform/media/GltfImport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <set>

#include <glm/gtc/matrix_transform.hpp>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <tiny_gltf.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "engine/Bounds.h"
#include "engine/InputNesting.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/World.h"

namespace Mirvel::Platform::Media {

namespace {

// Names the root when the chosen scene has no name or the file has no scenes.
constexpr const char* kDefaultRootName = "glTF model";

// The JSON text of a model: the whole text of a .gltf, the first chunk of a
// .glb (its length at byte 12, its text from byte 20); what a short or
// broken header leaves is left for the glTF reader to refuse.
std::string_view GltfJsonText(const std::vector<std::uint8_t>& bytes, bool binary) {
  // The returned view points into `bytes`, so it has to be used before the importer clears them.
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  if (!binary) return {text, bytes.size()};
  // 20 bytes are the 12-byte file header plus the length and type of the first chunk, 4 bytes
  // each.
  if (bytes.size() < 20) return {};
  // The length is little-endian and is put together byte by byte, so the host's byte order does
  // not matter: 10 01 00 00 in hex gives 16 + 256 = 272.
  const std::uint32_t chunk = static_cast<std::uint32_t>(bytes[12]) | static_cast<std::uint32_t>(bytes[13]) << 8 |
                              static_cast<std::uint32_t>(bytes[14]) << 16 | static_cast<std::uint32_t>(bytes[15]) << 24;
  // A chunk length beyond the end is cut to what is there: 1000 claimed in a file of 120 bytes
  // gives a view of 100.
  return {text + 20, std::min<std::size_t>(chunk, bytes.size() - 20)};
}

// File-system callbacks that refuse everything and remember that they were
// asked: tinygltf only warns when an image file is missing, so the attempt
// itself is what fails the import.
struct NoFiles {
  // Set by the exists and read callbacks; Step looks at it once loading is over.
  bool asked = false;
};

// The answer is "no such file", but the flag is what counts, since tinygltf may carry on after a
// missing image.
bool RefuseFileExists(const std::string&, void* user) {
  static_cast<NoFiles*>(user)->asked = true;
  return false;
}

// Path expansion hands the text back unchanged, so nothing from the environment gets into it.
std::string KeepPath(const std::string& path, void*) { return path; }

bool RefuseRead(std::vector<unsigned char>*, std::string* err, const std::string&, void* user) {
  static_cast<NoFiles*>(user)->asked = true;
  if (err) *err = "external files are not opened";
  return false;
}

// Fills the write slot of the callback table. It does not touch NoFiles::asked, which records
// lookups and reads.
bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "external files are not written";
  return false;
}

// Images are not used by the render model; skipping their decoding keeps a
// hostile embedded image from costing time or memory.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  // True tells tinygltf that the image was handled; false would make the whole load fail.
  return true;
}

// Searching backwards from position 0 can match only at the very start, so a long embedded URI is
// not scanned. The match is case-sensitive.
bool IsDataUri(const std::string& uri) { return uri.rfind("data:", 0) == 0; }

// Fewer than three numbers give nothing, further ones are ignored. The values may come out
// infinite or NaN, so callers check them with AllFinite.
std::optional<glm::vec3> Vec3(const std::vector<double>& v) {
  if (v.size() < 3) return std::nullopt;
  return glm::vec3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

bool AllFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Reads the positions themselves when an accessor lacks min/max (allowed by
// some exporters though the format asks for them).
std::optional<Engine::Bounds> BoundsFromData(const tinygltf::Model& model, const tinygltf::Accessor& accessor) {
  // The loop below copies three raw floats per element, so another component type or shape cannot
  // be read here.
  if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || accessor.type != TINYGLTF_TYPE_VEC3)
    return std::nullopt;
  // An accessor without a buffer view has no bytes of its own to read. The count must also be
  // above zero, because `count - 1` is taken further down.
  if (accessor.count == 0 || accessor.bufferView < 0 ||
      accessor.bufferView >= static_cast<int>(model.bufferViews.size()))
    return std::nullopt;
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
  if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) return std::nullopt;
  const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
  // A stride of 0 means tightly packed: 12 bytes for three floats.
  const std::size_t stride = view.byteStride ? view.byteStride : 3 * sizeof(float);
  const std::size_t start = view.byteOffset + accessor.byteOffset;
  const std::size_t viewEnd = view.byteOffset + view.byteLength;
  if (stride < 3 * sizeof(float) || viewEnd > data.size()) return std::nullopt;
  // Checks by division that the multiplication in the next line cannot wrap around; a wrapped
  // value could pass the test against viewEnd.
  if (accessor.count - 1 > (std::numeric_limits<std::size_t>::max() - start) / stride) return std::nullopt;
  // One past the last byte read: 3 positions at stride 12 from offset 0 end at 0 + 24 + 12 = 36.
  const std::size_t last = start + (accessor.count - 1) * stride + 3 * sizeof(float);
  if (last > viewEnd) return std::nullopt;
  std::optional<Engine::Bounds> bounds;
  for (std::size_t i = 0; i < accessor.count; ++i) {
    float xyz[3];
    // Copied rather than read through a float pointer, since the offsets come from the file and
    // need not be aligned.
    std::memcpy(xyz, data.data() + start + i * stride, sizeof(xyz));
    const glm::vec3 p(xyz[0], xyz[1], xyz[2]);
    // One broken position is left out instead of spoiling the box; if none is finite the result
    // stays empty.
    if (!AllFinite(p)) continue;
    // The first point starts a box of zero size around itself. Starting from a default box could
    // pull in a place where the model has no vertex.
    if (!bounds)
      bounds = Engine::Bounds(p, glm::vec3(0.0f));
    else
      bounds->Encapsulate(p);
  }
  return bounds;
}

// The bytes an accessor covers in its buffer, each element `elementSize`
// bytes at the view's stride; none when they do not lie inside the buffer.
struct AccessorBytes {
  // Points into the model's buffer data, so it is valid only while the model is kept and that
  // buffer is not changed.
  const unsigned char* first = nullptr;
  std::size_t stride = 0;
  std::size_t count = 0;
};
// Does the range checks of BoundsFromData for elements of a chosen size, so that vertices and
// indices can share them. Callers check the component type and shape themselves and pass the
// matching size.
std::optional<AccessorBytes> BytesOf(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                                     std::size_t elementSize) {
  if (accessor.count == 0 || accessor.bufferView < 0 ||
      accessor.bufferView >= static_cast<int>(model.bufferViews.size()))
    return std::nullopt;
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
  if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) return std::nullopt;
  const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
  const std::size_t stride = view.byteStride ? view.byteStride : elementSize;
  const std::size_t start = view.byteOffset + accessor.byteOffset;
  const std::size_t viewEnd = view.byteOffset + view.byteLength;
  // With start <= viewEnd <= data.size() established here, the subtraction in the overflow test
  // below cannot go under zero for the small element sizes in use.
  if (stride < elementSize || viewEnd > data.size() || start > viewEnd) return std::nullopt;
  if (accessor.count - 1 > (std::numeric_limits<std::size_t>::max() - start - elementSize) / stride) return std::nullopt;
  // The last element needs its own bytes but not the padding after it: 3 elements of 12 bytes at
  // stride 16 end at 32 + 12 = 44, not 48.
  if (start + (accessor.count - 1) * stride + elementSize > viewEnd) return std::nullopt;
  return AccessorBytes{data.data() + start, stride, accessor.count};
}

// The most vertices a model keeps for drawing previews; a larger one keeps
// its boxes only.
constexpr std::size_t kMaxKeptVertices = 1u << 21;

// A triangle primitive's corners appended to `vertices` and its indices
// (shifted to them) as one sub-mesh's triangles; false leaves both as they were.
bool AppendTriangles(const tinygltf::Model& model, const tinygltf::Primitive& primitive, int positions,
                     std::vector<glm::vec3>& vertices, std::vector<std::uint32_t>& triangles) {
  // -1 means the mode was not given, and glTF then takes triangles. Strips, fans, lines and points
  // are not kept.
  if (primitive.mode != -1 && primitive.mode != TINYGLTF_MODE_TRIANGLES) return false;
  const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(positions)];
  if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || accessor.type != TINYGLTF_TYPE_VEC3) return false;
  const auto bytes = BytesOf(model, accessor, 3 * sizeof(float));
  // The vertices gathered so far count towards the limit, so a primitive that would cross it is
  // turned away whole instead of being cut.
  if (!bytes || vertices.size() + bytes->count > kMaxKeptVertices) return false;
  // Indices in the file count from the primitive's own first vertex. With 4 vertices already
  // gathered, index 2 becomes 6.
  const std::size_t base = vertices.size();
  // Collected locally and handed over at the end, so the returns on bad indices below leave the
  // caller's vectors untouched.
  std::vector<std::uint32_t> indices;
  // A negative accessor index means the primitive has no index list and its vertices are used in
  // order.
  if (primitive.indices >= 0) {
    if (primitive.indices >= static_cast<int>(model.accessors.size())) return false;
    const tinygltf::Accessor& ia = model.accessors[static_cast<std::size_t>(primitive.indices)];
    std::size_t size = 0;
    // The three index types glTF allows; the size found here is also the element size for the
    // range check.
    switch (ia.componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: size = 1; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: size = 2; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: size = 4; break;
      default: return false;
    }
    const auto ib = ia.type == TINYGLTF_TYPE_SCALAR ? BytesOf(model, ia, size) : std::nullopt;
    // Bounds the memory for indices, which could otherwise be many times the vertex count because
    // vertices may be repeated.
    if (!ib || ib->count > 3 * kMaxKeptVertices) return false;
    indices.reserve(ib->count);
    for (std::size_t i = 0; i < ib->count; ++i) {
      std::uint32_t v = 0;
      const unsigned char* p = ib->first + i * ib->stride;
      if (size == 1) v = *p;
      else if (size == 2) { std::uint16_t w; std::memcpy(&w, p, 2); v = w; }
      else std::memcpy(&v, p, 4);
      // Compared with this primitive's own vertex count before `base` is added; afterwards a bad
      // index could land on another primitive's vertices or past the end.
      if (v >= bytes->count) return false;
      indices.push_back(static_cast<std::uint32_t>(base) + v);
    }
  } else {
    for (std::size_t i = 0; i < bytes->count; ++i) indices.push_back(static_cast<std::uint32_t>(base + i));
  }
  // A trailing incomplete triangle is dropped: 8 indices become 6.
  indices.resize(indices.size() - indices.size() % 3);
  // Vertices are appended only now that nothing can be refused any more.
  for (std::size_t i = 0; i < bytes->count; ++i) {
    float xyz[3];
    std::memcpy(xyz, bytes->first + i * bytes->stride, sizeof(xyz));
    const glm::vec3 p(xyz[0], xyz[1], xyz[2]);
    // A broken position is replaced, not skipped, because leaving it out would shift the vertices
    // that later indices refer to.
    vertices.push_back(AllFinite(p) ? p : glm::vec3(0.0f));
  }
  triangles = std::move(indices);
  return true;
}

// Tests the value after narrowing, because a double can be finite and still lie outside the range
// of a float.
float Finite(double value, float fallback) {
  const auto f = static_cast<float>(value);
  return std::isfinite(f) ? f : fallback;
}

// What a texture slot shows: its picture's name, or a made-up one for a
// picture without a name; empty when the index leads nowhere.
std::string TextureName(const tinygltf::Model& model, int textureIndex) {
  // Goes from texture to source image in two checked hops; either index may be -1 when the file
  // leaves it out.
  if (textureIndex < 0 || textureIndex >= static_cast<int>(model.textures.size())) return {};
  const int source = model.textures[static_cast<std::size_t>(textureIndex)].source;
  if (source < 0 || source >= static_cast<int>(model.images.size())) return {};
  const tinygltf::Image& image = model.images[static_cast<std::size_t>(source)];
  return image.name.empty() ? "Image " + std::to_string(source) : image.name;
}

// Pictures are not decoded (see SkipImage), so slots carry texture names for
// whoever supplies the pixels later.
std::shared_ptr<Engine::Material> MaterialFrom(const tinygltf::Model& model, int index) {
  // `index` is not checked here; Step calls this once for each entry of model.materials.
  const tinygltf::Material& source = model.materials[static_cast<std::size_t>(index)];
  auto material = std::make_shared<Engine::Material>(source.name.empty() ? "Material " + std::to_string(index)
                                                                         : source.name);
  const tinygltf::PbrMetallicRoughness& pbr = source.pbrMetallicRoughness;
  // Starts from opaque white, so missing or non-finite components of the factor leave the colour
  // unchanged when it is multiplied in.
  glm::vec4 base(1.0f);
  for (std::size_t i = 0; i < 4 && i < pbr.baseColorFactor.size(); ++i)
    base[static_cast<int>(i)] = Finite(pbr.baseColorFactor[i], 1.0f);
  material->SetColor("_BaseColor", base);
  material->SetFloat("_Metallic", Finite(pbr.metallicFactor, 1.0f));
  material->SetFloat("_Roughness", Finite(pbr.roughnessFactor, 1.0f));
  if (auto name = TextureName(model, pbr.baseColorTexture.index); !name.empty())
    material->SetTextureName(Engine::Material::kMainTexture, std::move(name));
  if (auto name = TextureName(model, source.normalTexture.index); !name.empty())
    material->SetTextureName("_BumpMap", std::move(name));
  glm::vec4 emission(0.0f, 0.0f, 0.0f, 1.0f);
  for (std::size_t i = 0; i < 3 && i < source.emissiveFactor.size(); ++i)
    emission[static_cast<int>(i)] = Finite(source.emissiveFactor[i], 0.0f);
  auto emissionMap = TextureName(model, source.emissiveTexture.index);
  // Emission is switched on only by a positive colour component or a map, so an ordinary material
  // carries neither the colour nor the keyword.
  if (emission.r > 0 || emission.g > 0 || emission.b > 0 || !emissionMap.empty()) {
    material->SetColor("_EmissionColor", emission);
    if (!emissionMap.empty()) material->SetTextureName("_EmissionMap", std::move(emissionMap));
    material->EnableKeyword("_EMISSION");
  }
  // Any other mode, glTF's OPAQUE included, adds no keyword and leaves the render queue as the
  // material was created with.
  if (source.alphaMode == "BLEND") {
    material->EnableKeyword("_ALPHABLEND_ON");
    material->SetRenderQueue(Engine::RenderQueue::Transparent);
  } else if (source.alphaMode == "MASK") {
    material->EnableKeyword("_ALPHATEST_ON");
    // 0.5 is also glTF's own default cutoff.
    material->SetFloat("_Cutoff", Finite(source.alphaCutoff, 0.5f));
    material->SetRenderQueue(Engine::RenderQueue::AlphaTest);
  }
  // 0 draws both faces, 2 culls the back ones.
  material->SetFloat("_Cull", source.doubleSided ? 0.0f : 2.0f);
  return material;
}

}  // namespace

// Holds what must survive between calls of Step. `order`, `built` and `next` move together: after
// n nodes, `next` is n and `built` has n entries, which is what lets a stored parent index find
// its engine node.
struct GltfImport::Impl {
  struct Pending {
    int node;    // index into model.nodes
    int parent;  // index into built, or -1 for the model's root
  };

  // Emptied as soon as the model is parsed, or when the import fails.
  std::vector<std::uint8_t> bytes;
  GltfImportOptions options;
  // Taken when Start is called, not at the first step; null if no world was current, which the
  // first step reports.
  Engine::World* world = nullptr;
  tinygltf::Model model;
  // Weak, because the world owns the tree and other code may destroy it between steps; the handle
  // then reads none.
  Engine::WeakPtr<Engine::Node> root;
  std::vector<Pending> order;                        // parents before children
  std::vector<Engine::WeakPtr<Engine::Node>> built;  // same indices as order
  std::size_t next = 0;
  // One engine mesh per model mesh and one material per model material,
  // shared by every node that uses them.
  std::vector<std::shared_ptr<Engine::Mesh>> meshes;
  // Parallel to `meshes`, with one material per primitive in the order of the file.
  std::vector<std::vector<std::shared_ptr<Engine::Material>>> meshMaterials;
  std::vector<std::shared_ptr<Engine::Material>> materials;
  // Created when the first primitive without a material turns up, then shared by later ones.
  std::shared_ptr<Engine::Material> defaultMaterial;
};

std::unique_ptr<GltfImport> GltfImport::Start(std::vector<std::uint8_t> bytes, GltfImportOptions options) {
  // Plain `new`, because the constructor is private and make_unique cannot reach it. Nothing is
  // parsed here, so bad input shows up at the first Step and not as a null result.
  std::unique_ptr<GltfImport> import(new GltfImport());
  import->impl_ = std::make_unique<Impl>();
  import->impl_->bytes = std::move(bytes);
  import->impl_->options = options;
  import->impl_->world = Engine::World::Current();
  return import;
}

GltfImport::~GltfImport() {
  // After Done the tree stays with the world. After a failure the handle has already been reset,
  // so nothing is destroyed twice.
  if (state_ == State::Done || !impl_) return;
  // A world that is gone took the tree with it; the handle then reads none.
  if (Engine::Node* root = impl_->root.Get()) root->GetWorld().Destroy(root);
}

// Can turn null again after Done, if the tree is destroyed later on.
Engine::Node* GltfImport::Result() const { return state_ == State::Done && impl_ ? impl_->root.Get() : nullptr; }

bool GltfImport::Step() {
  // Further calls after the end change nothing, so a caller may keep polling.
  if (state_ != State::Running) return false;
  Impl& impl = *impl_;

  // Returns false so that callers can write `return fail(...)`. Destroying the root takes the
  // nodes already built with it. The text is passed by value, so clearing the model cannot disturb
  // a message made from its contents.
  auto fail = [&](std::string why) {
    error_ = std::move(why);
    state_ = State::Failed;
    if (Engine::Node* root = impl.root.Get()) root->GetWorld().Destroy(root);
    impl.root.Reset();
    impl.bytes.clear();
    impl.model = tinygltf::Model();
    return false;
  };

  // completed_ is still 0 until parsing has succeeded and the root exists, so this branch is run
  // to its end at most once.
  if (completed_ == 0) {
    if (!impl.world) return fail("glTF import: no world is current; start the import inside a running world");
    if (impl.bytes.empty()) return fail("glTF import: no bytes to import");

    tinygltf::TinyGLTF loader;
    NoFiles noFiles;
    // noFiles is passed as the user pointer of the callbacks, so it has to outlive the load calls
    // below.
    loader.SetFsCallbacks(tinygltf::FsCallbacks{&RefuseFileExists, &KeepPath, &RefuseRead, &RefuseWrite, &noFiles});
    loader.SetImageLoader(&SkipImage, nullptr);
    std::string err;
    std::string warn;
    bool ok = false;
    try {
      // A binary file is known by its first four bytes, not by a file name, which the importer
      // never sees.
      const bool binary = impl.bytes.size() >= 4 && std::memcmp(impl.bytes.data(), "glTF", 4) == 0;
      // tinygltf takes the length as an unsigned int; without this test the cast below would
      // silently shorten a larger size.
      if (impl.bytes.size() > std::numeric_limits<unsigned int>::max())
        return fail("glTF import: the file is too large");
      const auto length = static_cast<unsigned int>(impl.bytes.size());
      // The glTF reader takes nested values ("extras") by recursion.
      if (!Engine::JsonNestingWithin(GltfJsonText(impl.bytes, binary)))
        return fail("glTF import: the model's JSON is refused: " + Engine::NestingRefusal());
      if (binary)
        ok = loader.LoadBinaryFromMemory(&impl.model, &err, &warn, impl.bytes.data(), length, "");
      else
        ok = loader.LoadASCIIFromString(&impl.model, &err, &warn, reinterpret_cast<const char*>(impl.bytes.data()),
                                        length, "");
    } catch (const std::exception& e) {
      ok = false;
      err = e.what();
    }
    // tinygltf has copied what it needs into the model. clear() alone would keep the memory
    // reserved through all the later steps.
    impl.bytes.clear();
    impl.bytes.shrink_to_fit();
    // Tested ahead of `ok`, so that a model with outside files gets this message even when the
    // load failed because of them.
    if (noFiles.asked)
      return fail("glTF import: the model refers to an external file; only embedded data: URIs can be imported");
    // Looks at the parsed URIs as well, so a file name fails the import even if no callback was
    // asked about it.
    for (const auto& buffer : impl.model.buffers)
      if (!buffer.uri.empty() && !IsDataUri(buffer.uri))
        return fail("glTF import: the model refers to an external file; only embedded data: URIs can be imported");
    for (const auto& image : impl.model.images)
      if (!image.uri.empty() && !IsDataUri(image.uri))
        return fail("glTF import: the model refers to an external file; only embedded data: URIs can be imported");
    if (!ok) {
      while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
      return fail("glTF import: not a glTF model we can read (" + (err.empty() ? std::string("no details") : err) +
                  ")");
    }

    // The default scene, else the first; a file without scenes shows every
    // node that has no parent.
    const tinygltf::Model& model = impl.model;
    const int nodeCount = static_cast<int>(model.nodes.size());
    std::string rootName = kDefaultRootName;
    std::vector<int> roots;
    // tinygltf gives -1 when the file names no default scene.
    int scene = model.defaultScene;
    if (scene >= static_cast<int>(model.scenes.size())) return fail("glTF import: the default scene does not exist");
    if (scene < 0 && !model.scenes.empty()) scene = 0;
    if (scene >= 0) {
      const tinygltf::Scene& s = model.scenes[static_cast<std::size_t>(scene)];
      if (!s.name.empty()) rootName = s.name;
      roots = s.nodes;
    } else {
      // With nodes 0 to 3 where node 0 lists 1 and 2 as children, the roots are 0 and 3. Child
      // numbers out of range are passed over here and refused in the walk below.
      std::vector<bool> isChild(static_cast<std::size_t>(nodeCount), false);
      for (const auto& node : model.nodes)
        for (int c : node.children)
          if (c >= 0 && c < nodeCount) isChild[static_cast<std::size_t>(c)] = true;
      for (int i = 0; i < nodeCount; ++i)
        if (!isChild[static_cast<std::size_t>(i)]) roots.push_back(i);
    }

    // Depth first, parents before children; the format forbids a node with
    // two parents, and a cycle would never end.
    std::vector<bool> seen(static_cast<std::size_t>(nodeCount), false);
    // An explicit stack instead of recursion, so a very deep chain of nodes cannot exhaust the
    // call stack.
    std::vector<Impl::Pending> stack;
    // Pushed in reverse, so that popping yields the roots in the order of the file; the children
    // below are treated the same way.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, -1});
    while (!stack.empty()) {
      const Impl::Pending p = stack.back();
      stack.pop_back();
      if (p.node < 0 || p.node >= nodeCount)
        return fail("glTF import: a scene or node refers to node " + std::to_string(p.node) + ", which does not exist");
      if (seen[static_cast<std::size_t>(p.node)])
        return fail("glTF import: node " + std::to_string(p.node) + " appears twice in the node tree");
      seen[static_cast<std::size_t>(p.node)] = true;
      // The node's position in `order` is what its children store as their parent. If node 5 has
      // children 7 and 8, the entries are (5, -1), (7, 0), (8, 0).
      const int index = static_cast<int>(impl.order.size());
      impl.order.push_back(p);
      const auto& children = model.nodes[static_cast<std::size_t>(p.node)].children;
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, index});
    }

    // Materials are converted at once because primitives index them directly. Meshes only get
    // empty places here and are filled when a node first uses them.
    for (int m = 0; m < static_cast<int>(model.materials.size()); ++m) impl.materials.push_back(MaterialFrom(model, m));
    impl.meshes.resize(model.meshes.size());
    impl.meshMaterials.resize(model.meshes.size());

    // Hidden while it is being built, so a half-made model never shows.
    Engine::Node* root = impl.world->CreateNode(rootName);
    if (!root) return fail("glTF import: the root node could not be created");
    root->SetActive(false);
    impl.root = root->Weak();
    // This step, one per node and the final one: a model with 3 nodes takes 5. Until here
    // TotalSteps() gives 1.
    total_ = 1 + static_cast<int>(impl.order.size()) + 1;
    ++completed_;
    return true;
  }

  // Looked up anew on each call, since code running between steps may have destroyed the tree.
  Engine::Node* root = impl.root.Get();
  if (!root) return fail("glTF import: the model's root node was destroyed during the import");

  if (impl.next < impl.order.size()) {
    const Impl::Pending p = impl.order[impl.next];
    const tinygltf::Node& source = impl.model.nodes[static_cast<std::size_t>(p.node)];
    // Parents come earlier in `order`, so `built` already holds the entry. It can still be empty
    // if that node was destroyed in the meantime.
    Engine::Node* parent = p.parent < 0 ? root : impl.built[static_cast<std::size_t>(p.parent)].Get();
    if (!parent) return fail("glTF import: a node of the model was destroyed during the import");

    glm::vec3 position(0.0f);
    glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 scale(1.0f);
    // A matrix takes the place of separate translation, rotation and scale; without one, the parts
    // that are missing keep the identity values above.
    if (source.matrix.size() == 16) {
      glm::mat4 m(1.0f);
      // glTF stores the matrix column by column, as glm does, so the translation is in elements 12
      // to 14.
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(source.matrix[static_cast<std::size_t>(c * 4 + r)]);
      position = glm::vec3(m[3]);
      glm::vec3 axes[3] = {glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2])};
      scale = glm::vec3(glm::length(axes[0]), glm::length(axes[1]), glm::length(axes[2]));
      // A mirroring matrix: one negative scale keeps the rotation proper.
      if (glm::dot(glm::cross(axes[0], axes[1]), axes[2]) < 0.0f) scale.x = -scale.x;
      // A flattened axis has no direction to divide out, so the rotation stays the identity in
      // that case.
      if (scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f) {
        // Dividing by the signed scale leaves a pure rotation. For axes (-2,0,0), (0,3,0), (0,0,1)
        // the scale is (-2, 3, 1) and the remainder is the identity.
        const glm::mat3 pure(axes[0] / scale.x, axes[1] / scale.y, axes[2] / scale.z);
        rotation = glm::quat_cast(pure);
      }
    } else {
      if (source.translation.size() == 3) position = *Vec3(source.translation);
      // glTF lists a quaternion as x, y, z, w, while this glm constructor takes w first.
      if (source.rotation.size() == 4)
        rotation = glm::quat(static_cast<float>(source.rotation[3]), static_cast<float>(source.rotation[0]),
                             static_cast<float>(source.rotation[1]), static_cast<float>(source.rotation[2]));
      if (source.scale.size() == 3) scale = *Vec3(source.scale);
    }
    // Catches values that overflowed while being narrowed to float, and a rotation of length 0,
    // which describes no direction at all.
    if (!AllFinite(position) || !AllFinite(scale) || !std::isfinite(rotation.w) || !std::isfinite(rotation.x) ||
        !std::isfinite(rotation.y) || !std::isfinite(rotation.z) || glm::length(rotation) == 0.0f)
      return fail("glTF import: node " + std::to_string(p.node) + " has an invalid transform");

    if (source.mesh >= static_cast<int>(impl.model.meshes.size()))
      return fail("glTF import: node " + std::to_string(p.node) + " refers to mesh " + std::to_string(source.mesh) +
                  ", which does not exist");
    // The first node that uses a mesh builds it; later nodes find the entry filled and skip this
    // block. A negative number means the node has no mesh.
    if (source.mesh >= 0 && !impl.meshes[static_cast<std::size_t>(source.mesh)]) {
      const tinygltf::Mesh& sourceMesh = impl.model.meshes[static_cast<std::size_t>(source.mesh)];
      std::optional<Engine::Bounds> bounds;
      std::vector<std::shared_ptr<Engine::Material>> slots;
      std::vector<glm::vec3> vertices;
      // One list per primitive, empty at first. A primitive that cannot be kept leaves its own
      // empty without moving the others.
      std::vector<std::vector<std::uint32_t>> triangles(sourceMesh.primitives.size());
      std::size_t slot = 0;
      for (const auto& primitive : sourceMesh.primitives) {
        // Counted before any `continue`, so the slot numbers stay in step with `slots` even when a
        // primitive has no positions.
        const std::size_t thisSlot = slot++;
        if (primitive.material >= static_cast<int>(impl.materials.size()))
          return fail("glTF import: a mesh refers to material " + std::to_string(primitive.material) +
                      ", which does not exist");
        if (primitive.material >= 0) {
          slots.push_back(impl.materials[static_cast<std::size_t>(primitive.material)]);
        } else {
          if (!impl.defaultMaterial) {
            impl.defaultMaterial = std::make_shared<Engine::Material>("Default-Material");
            impl.defaultMaterial->SetColor("_BaseColor", glm::vec4(1.0f));
          }
          slots.push_back(impl.defaultMaterial);
        }
        auto it = primitive.attributes.find("POSITION");
        // The material was already added above, so a primitive without positions still takes up
        // its slot.
        if (it == primitive.attributes.end()) continue;
        if (it->second < 0 || it->second >= static_cast<int>(impl.model.accessors.size()))
          return fail("glTF import: a mesh refers to accessor " + std::to_string(it->second) +
                      ", which does not exist");
        const tinygltf::Accessor& accessor = impl.model.accessors[static_cast<std::size_t>(it->second)];
        // The result is not needed: on failure the list stays empty and the primitive still adds
        // to the box below.
        AppendTriangles(impl.model, primitive, it->second, vertices, triangles[thisSlot]);
        std::optional<Engine::Bounds> part;
        const auto lo = Vec3(accessor.minValues);
        const auto hi = Vec3(accessor.maxValues);
        // Ordered component by component, so swapped limits still make a proper box: min x 2 and
        // max x 1 become 1 to 2.
        if (lo && hi && AllFinite(*lo) && AllFinite(*hi))
          part = Engine::Bounds::FromMinMax(glm::min(*lo, *hi), glm::max(*lo, *hi));
        else
          part = BoundsFromData(impl.model, accessor);
        if (!part) continue;
        if (!bounds)
          bounds = part;
        else
          bounds->Encapsulate(*part);
      }
      // The triangles are kept for previews; the box stays the accessors'.
      auto mesh = std::make_shared<Engine::Mesh>(sourceMesh.name.empty() ? "Mesh " + std::to_string(source.mesh)
                                                                        : sourceMesh.name);
      // The sub-meshes have to exist before triangles are assigned to them by number.
      mesh->SetSubMeshCount(static_cast<int>(slots.size()));
      mesh->SetVertices(std::move(vertices));
      for (std::size_t t = 0; t < triangles.size() && t < slots.size(); ++t)
        if (!triangles[t].empty()) mesh->SetTriangles(std::move(triangles[t]), static_cast<int>(t));
      // Set after the vertices and triangles, so the box gathered above is the one that remains.
      // It covers primitives whose triangles were not kept; with no box found, a default one is
      // used.
      mesh->SetBounds(bounds.value_or(Engine::Bounds()));
      // Stored only when complete, because a filled entry is taken as finished by the nodes that
      // follow.
      impl.meshes[static_cast<std::size_t>(source.mesh)] = std::move(mesh);
      impl.meshMaterials[static_cast<std::size_t>(source.mesh)] = std::move(slots);
    }

    const std::string name = source.name.empty() ? "Node " + std::to_string(p.node) : source.name;
    Engine::Node* node = impl.world->CreateNode(name, parent);
    if (!node) return fail("glTF import: node " + std::to_string(p.node) + " could not be created");
    node->SetLocalPosition(position);
    node->SetLocalRotation(rotation);
    node->SetLocalScale(scale);
    if (source.mesh >= 0) {
      const auto index = static_cast<std::size_t>(source.mesh);
      // The renderer shares the mesh object, so nodes that show the same model mesh do not
      // duplicate its vertices.
      auto* renderer = node->AddComponent<Engine::MeshRenderer>(impl.meshes[index]);
      renderer->localBounds = impl.meshes[index]->GetBounds();
      renderer->SetSharedMaterials(impl.meshMaterials[index]);
    }
    // Exactly one entry per built node, also for nodes without a mesh; skipping one would give
    // later children the wrong parent.
    impl.built.push_back(node->Weak());
    ++impl.next;
    ++completed_;
    return true;
  }

  // Last step: size and show.
  if (impl.options.autoScaleSize > 0.0f) {
    // Boxes are measured in the root's own space, so where the root stands in the world has no
    // influence on the size.
    const glm::mat4 toRoot = root->WorldToLocalMatrix();
    std::optional<Engine::Bounds> all;
    for (Engine::MeshRenderer* r : root->GetComponentsInChildren<Engine::MeshRenderer>(true)) {
      const Engine::Bounds b = r->LocalBounds().Transformed(toRoot * r->GetNode().LocalToWorldMatrix());
      if (!all)
        all = b;
      else
        all->Encapsulate(b);
    }
    // A model measuring 2 x 5 x 1 with autoScaleSize 1 gets the scale 1 / 5 = 0.2. Without
    // renderers, or with a size of 0, the root keeps its scale.
    const float largest = all ? std::max({all->size.x, all->size.y, all->size.z}) : 0.0f;
    if (largest > 0.0f && std::isfinite(largest)) root->SetLocalScale(glm::vec3(impl.options.autoScaleSize / largest));
  }
  root->SetActive(impl.options.showAfterImport);
  // The renderers hold their own references to meshes and materials, so dropping the working
  // copies does not affect the tree. The root handle is kept for Result().
  impl.model = tinygltf::Model();
  impl.order.clear();
  impl.built.clear();
  impl.meshes.clear();
  impl.meshMaterials.clear();
  impl.materials.clear();
  impl.defaultMaterial.reset();
  ++completed_;
  state_ = State::Done;
  // False although this call did work: it means that nothing is left. Success and failure are told
  // apart by GetState().
  return false;
}

}  // namespace Mirvel::Platform::Media
