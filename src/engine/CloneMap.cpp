/*
 * Looks up the copy recorded for an original node or component by its address; null or an
 * unrecorded original gives nullptr.
 */
#include "engine/CloneMap.h"

namespace Mirvel::Engine {

Node* CloneMap::CopyOf(const Node* original) const {
  auto it = nodes_.find(original);
  return it == nodes_.end() ? nullptr : it->second;
}

Component* CloneMap::CopyOf(const Component* original) const {
  auto it = components_.find(original);
  return it == components_.end() ? nullptr : it->second;
}

}  // namespace Mirvel::Engine
