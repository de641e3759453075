#include "editor/AbstractOrganizer.h"

#include "editor/DeridiriManager.h"

namespace Mirvel::Editor {

bool AbstractOrganizer::IsOpen() const {
  const DeridiriManager* screen = deridiriManager.Get();
  return screen && screen->CurrentOrganizer() == this;
}

void AbstractOrganizer::Show(bool /*selectScrollerPage*/) {}

void AbstractOrganizer::RefreshItemList(bool /*force*/) {}

void AbstractOrganizer::RefreshFilters(bool /*forceReload*/) {}

int AbstractOrganizer::CellCount() const {
  const std::vector<OrganizerListEntry>* list = FilteredList();
  return list ? static_cast<int>(list->size()) : 0;
}

}  // namespace Mirvel::Editor
