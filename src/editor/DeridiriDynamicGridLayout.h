// DeridiriDynamicGridLayout: lays the cards of a detail editor out in rows
// of at most maxItemsPerRow, filling rows in order and topping the last one
// up with filler cards, so every row is as wide as a full one.
//
// Owner: the grid's node; the cards in `items` are its children between
// refreshes. A card no longer in `items` goes with the row it sat in.
// Thread rules: main thread only.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"

namespace Mirvel::Editor {

class DeridiriDynamicGridLayout : public Engine::Component {
 public:
  std::vector<Engine::WeakPtr<Engine::Node>> items;
  Engine::Template rowTemplate;
  std::vector<Engine::WeakPtr<Engine::Node>> layoutParents;
  int maxItemsPerRow = 3;
  Engine::Template fillerTemplate;

  // Rebuilds the rows from `items`.
  void Refresh();
};

}  // namespace Mirvel::Editor
