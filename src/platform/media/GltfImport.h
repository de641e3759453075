// GltfImport: builds a node tree from the bytes of a glTF (JSON, with
// embedded data: URIs) or binary glTF file, with tinygltf, one step per
// call so that a caller can spread the work over frames. Nothing is drawn:
// each node with a mesh gets a MeshRenderer drawing an engine Mesh that
// keeps the mesh's position bounds and, for previews, its triangles'
// positions (up to 2 Mi vertices a model; a larger one keeps its boxes), with one material per primitive made
// from the model's materials (base colour, metal and roughness, blending,
// texture names; pictures are not decoded). Meshes and materials are shared
// by the nodes that use them. External files are never opened (a model whose
// buffers or images name other files fails), so bytes from a server cannot
// make the importer read local paths.
//
// Owner: the caller; the built tree belongs to the world it was built in
// (the current world when Start was called). Thread rules: main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Platform::Media {

struct GltfImportOptions {
  // Scales the model's root so that its largest side measures this many
  // units; 0 or less keeps the model's own size.
  float autoScaleSize = 1.0f;
  // The built root is active when the import ends; otherwise inactive.
  bool showAfterImport = true;
};

class GltfImport {
 public:
  enum class State { Running, Done, Failed };

  static std::unique_ptr<GltfImport> Start(std::vector<std::uint8_t> bytes, GltfImportOptions options = {});
  ~GltfImport();  // a tree of an unfinished import is destroyed

  // Runs the next step; false once nothing is left (Done or Failed).
  bool Step();
  State GetState() const { return state_; }
  int CompletedSteps() const { return completed_; }
  int TotalSteps() const { return total_; }
  // The model's root node (named after the scene or file), once Done.
  Engine::Node* Result() const;
  const std::string& Error() const { return error_; }

 private:
  GltfImport() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  State state_ = State::Running;
  int completed_ = 0;
  int total_ = 1;
  std::string error_;
};

}  // namespace Mirvel::Platform::Media
