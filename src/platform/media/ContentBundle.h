// ContentBundle: our file format for content bundles (3D content templates
// published apart from the app) and its loader.
//
// A bundle file is one UTF-8 JSON document:
//   {"format":"mirvel-content-bundle","version":1,"name":"...",
//    "templates":[<node>...],"assets":{"<asset name>":"<base64 bytes>",...}}
// <node> = {"name":"...","active":true,"position":[x,y,z],
//           "rotation":[x,y,z,w],"scale":[x,y,z],
//           "mesh":{"center":[x,y,z],"size":[x,y,z]},   (optional: a MeshRenderer)
//           "texture":"<asset name>",                     (optional: its main texture)
//           "components":[<component>...],                (optional)
//           "children":[<node>...]}
// <component> = {"type":"<component type>","fields":{"<field>":<value>,...},
//                "bindings":[{"event":"...","node":"<path>","component":"...",
//                             "operation":"...","argument":<value>},...]}
// <value> = true/false, a number, a text, an array of 1-16 numbers, an array
// of texts, an array of 1-64 records ({"<member>":<true/false, number or
// text>,...}, 1-16 members each, as a list of answers), or {"node":"<path>"}:
// a node of the same template by its names from the template's root, joined
// by "/" ("" is the root itself).
// Missing members take their defaults (active, origin, identity, unit scale);
// unknown members are ignored. Assets are encoded images. What a component's
// type, fields and bindings mean is the business of the component kit the
// app registers (SetBundleComponentKit); the document only checks their form
// and sizes.
//
// ContentBundleDocument is plain data (parse and write on any thread);
// LoadedContentBundle lives on the main thread and owns the template nodes
// it makes: inactive nodes under one hidden holder node in the world's
// persistent scene, so templates never show and survive scene loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"

namespace Mirvel::Platform::Media {

// One record of a list: named members holding a flag, a number or a text
// (never an array, a node or another record), in document order.
struct BundleRecord {
  static constexpr std::size_t kMaxMembers = 16;

  struct Member {
    enum class Kind { Bool, Number, Text };
    std::string name;
    Kind kind = Kind::Bool;
    bool flag = false;
    double number = 0;
    std::string text;

    bool operator==(const Member&) const = default;
  };
  std::vector<Member> members;

  bool operator==(const BundleRecord&) const = default;
};

struct BundleValue {
  enum class Kind { Bool, Number, Text, Numbers, Texts, Node, Records };
  static constexpr std::size_t kMaxNumbers = 16;
  static constexpr std::size_t kMaxTexts = 256;
  static constexpr std::size_t kMaxTextBytes = 4096;
  static constexpr std::size_t kMaxRecords = 64;

  Kind kind = Kind::Bool;
  bool flag = false;
  double number = 0;
  std::string text;  // Text, and the path of Node
  std::vector<double> numbers;
  std::vector<std::string> texts;
  std::vector<BundleRecord> records;

  bool operator==(const BundleValue&) const = default;
};

// A bindable event of the component raising the operation of a component of
// the same template (by node path and type), with an optional fixed argument.
struct BundleBinding {
  std::string event;
  std::string node;
  std::string component;
  std::string operation;
  std::optional<BundleValue> argument;

  bool operator==(const BundleBinding&) const = default;
};

struct BundleComponent {
  // Type, field, event and operation names: 1-64 of A-Z, a-z, 0-9 and "_".
  static constexpr std::size_t kMaxNameBytes = 64;
  static constexpr std::size_t kMaxFields = 64;
  static constexpr std::size_t kMaxBindings = 64;
  static constexpr std::size_t kMaxPerNode = 32;

  std::string type;
  std::vector<std::pair<std::string, BundleValue>> fields;  // in document order
  std::vector<BundleBinding> bindings;

  bool operator==(const BundleComponent&) const = default;
};

struct BundleNode {
  // A bundle is outside input: a node has at most kMaxChildren children and
  // a bundle at most kMaxNodes nodes (templates and every descendant).
  static constexpr std::size_t kMaxChildren = 256;
  static constexpr std::size_t kMaxNodes = 4096;

  std::string name;
  bool active = true;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
  std::optional<std::pair<glm::vec3, glm::vec3>> mesh;  // local bounds: centre, size
  std::optional<std::string> texture;                  // asset name
  std::vector<BundleComponent> components;
  std::vector<BundleNode> children;
};

// What makes a bundle's components: the app registers one per world (the
// content kit, see Content::KitBundleComponents); without one every
// component is left out with a log line.
class IBundleComponentKit {
 public:
  virtual ~IBundleComponentKit() = default;
  // Adds `component` to `node`, a node of the template whose root is
  // `templateRoot` (every node of the template exists). False, with `error`
  // saying why (unknown type, bad field or binding), when it adds nothing.
  virtual bool AddComponent(Engine::Node& node, Engine::Node& templateRoot, const BundleComponent& component,
                            std::string& error) = 0;
};
void SetBundleComponentKit(Engine::World& world, std::shared_ptr<IBundleComponentKit> kit);
IBundleComponentKit* BundleComponentKitOf(Engine::World& world);

struct ContentBundleDocument {
  static constexpr const char* kFormat = "mirvel-content-bundle";
  static constexpr int kVersion = 1;

  std::string name;
  std::vector<BundleNode> templates;
  std::map<std::string, std::vector<std::uint8_t>> assets;

  // Nothing for bytes that are not a bundle of this format and version (or
  // whose texture references name no asset); `error` then says why.
  static std::optional<ContentBundleDocument> Parse(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
  // Compact JSON, members in the order shown above; Parse(Write()) gives the
  // same document. Nothing (no bytes) for a document holding a float that is
  // not finite, which the format has no form for.
  std::vector<std::uint8_t> Write() const;
};

class LoadedContentBundle {
 public:
  // Takes a parsed document into `world`; builds nothing yet.
  LoadedContentBundle(ContentBundleDocument document, Engine::World& world);
  ~LoadedContentBundle();  // unloads
  LoadedContentBundle(const LoadedContentBundle&) = delete;
  LoadedContentBundle& operator=(const LoadedContentBundle&) = delete;

  std::string name;  // starts as the document's name; owners may rename it

  // Builds every template once (textures decoded from the assets) and returns
  // them in document order; later calls return the same nodes. Empty after Unload.
  std::vector<Engine::WeakPtr<Engine::Node>> LoadAllTemplates();
  // Destroys the templates (and with unloadAllLoadedObjects also the
  // textures made for them are dropped); the bundle cannot load again.
  void Unload(bool unloadAllLoadedObjects = true);
  bool IsLoaded() const { return loaded_; }
  // The texture decoded for a template node's "texture" asset (materials
  // have no texture slot, so the bundle keeps them); none when the node has
  // no texture, its asset could not be decoded, or the textures were dropped.
  std::shared_ptr<Engine::Texture2D> TextureOf(const Engine::Node* node) const;

  // Whether something outside the bundle still uses it: a template that was
  // taken out of the hidden holder (Unload would destroy it where it is now),
  // or a texture of it that is held elsewhere too. Nodes instantiated from a
  // template do not count: they share nothing with it.
  bool IsInUse() const;
  // The textures kept for the templates, and their pixel memory (4 bytes a pixel).
  std::size_t TextureCount() const;
  std::size_t TextureBytes() const;

 private:
  Engine::Node* BuildNode(const BundleNode& source, Engine::Node& parent);
  void AddComponents(const BundleNode& source, Engine::Node& node, Engine::Node& templateRoot,
                     const std::string& path);

  ContentBundleDocument document_;
  Engine::World* world_;
  bool loaded_ = true;
  bool built_ = false;
  Engine::WeakPtr<Engine::Node> holder_;
  std::vector<Engine::WeakPtr<Engine::Node>> templates_;
  std::map<std::string, std::shared_ptr<Engine::Texture2D>> texturesByAsset_;  // decoded once per asset
  std::map<Engine::NodeId, std::shared_ptr<Engine::Texture2D>> texturesByNode_;
};

}  // namespace Mirvel::Platform::Media
