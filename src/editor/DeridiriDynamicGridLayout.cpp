/*
 * Rebuilds a grid of row nodes from a list of cards. Refresh parks the cards on the grid's own
 * node, destroys the old rows, then deals the cards out to new rows in order and pads with
 * fillers. Cards are held weakly, so those already gone are left out of the count.
 */
#include "editor/DeridiriDynamicGridLayout.h"

#include <algorithm>

#include "engine/Node.h"

namespace Mirvel::Editor {

void DeridiriDynamicGridLayout::Refresh() {
  Engine::World& world = GetWorld();
  const int perRow = std::max(1, maxItemsPerRow);
  // The cards leave their rows before the rows go, so they survive.
  for (const auto& weak : items)
    if (Engine::Node* card = weak.Get()) card->SetParent(&GetNode(), false);
  while (!layoutParents.empty()) {
    if (Engine::Node* row = layoutParents.back().Get()) world.DestroyImmediate(row);
    layoutParents.pop_back();
  }
  std::vector<Engine::Node*> cards;
  for (const auto& weak : items)
    if (Engine::Node* card = weak.Get()) cards.push_back(card);
  const std::size_t count = cards.size();
  // Rounds up: 7 cards at 3 per row give (7 + 2) / 3 = 3 rows, the last with one card and two
  // fillers. Fewer cards than a full row, even none, still make one row.
  const std::size_t rows = count < static_cast<std::size_t>(perRow) ? 1 : (count + perRow - 1) / perRow;
  std::vector<Engine::Node*> built;
  for (std::size_t r = 0; r < rows; ++r) {
    Engine::Node* row = world.Instantiate(rowTemplate, &GetNode());
    if (!row) row = world.CreateNode("Row", &GetNode());
    built.push_back(row);
    layoutParents.push_back(row->Weak());
  }
  for (std::size_t i = 0; i < count; ++i) {
    Engine::Node* row = built[i / perRow];
    cards[i]->SetParent(row, false);
    cards[i]->SetActive(true);
  }
  for (Engine::Node* row : built)
    while (row->ChildCount() < static_cast<std::size_t>(perRow)) {
      Engine::Node* filler = world.Instantiate(fillerTemplate, row);
      if (!filler) filler = world.CreateNode("Filler", row);
      (void)filler;
    }
}

}  // namespace Mirvel::Editor
