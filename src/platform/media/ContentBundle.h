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
//           "children":[<node>...]}
// Missing members take their defaults (active, origin, identity, unit scale);
// unknown members are ignored. Assets are encoded images.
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

struct BundleNode {
  std::string name;
  bool active = true;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
  std::optional<std::pair<glm::vec3, glm::vec3>> mesh;  // local bounds: centre, size
  std::optional<std::string> texture;                  // asset name
  std::vector<BundleNode> children;
};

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
