// IRemoteAssetInstances: the part of the remote asset catalog that scene code
// needs when it removes nodes: nodes the catalog instantiated must be handed
// back to it (so it can drop what keeps their asset loaded) instead of being
// destroyed directly.
//
// Declared here, implemented by the content-source layer, which registers its
// implementation per world. Without one registered every node is an ordinary
// node. The world keeps the registered object alive until it is replaced or
// the world goes. Thread rules: main thread only.
#pragma once

#include <memory>

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::Helpers {

class IRemoteAssetInstances {
 public:
  virtual ~IRemoteAssetInstances() = default;

  // When the catalog made `node`, releases it (which removes it) and returns
  // true; otherwise leaves it alone and returns false.
  virtual bool ReleaseInstance(Engine::Node& node) = 0;

  // Sets (or, with nullptr, clears) the world's catalog.
  static void Register(Engine::World& world, std::shared_ptr<IRemoteAssetInstances> catalog);
  // The world's catalog, or none. Hold the pointer while calling it: the
  // call may replace the registration.
  static std::shared_ptr<IRemoteAssetInstances> Registered(Engine::World& world);
};

}  // namespace Mirvel::Helpers
