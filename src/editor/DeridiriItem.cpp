/*
 * Writes edited texts into the first localization source and reports a cell's real height back to
 * its list. UpdateTermData creates the term when needed, compares the texts, writes and then
 * raises the screen's flags. Refresh waits a frame and hands over to MeasureInto, holding the cell
 * and the list weakly because either may be gone by then.
 */
#include "editor/DeridiriItem.h"

#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "editor/RecyclingListView.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "editor/EditorText.h"
#include "engine/World.h"
#include "platform/localization/LanguageSource.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Editor {

// Gives UpdateTermData an entry to write into. A blank term, a missing source or a term already
// there leaves the source untouched.
void DeridiriItem::CreateTermDataIfMissing(const std::string& term) {
  if (IsBlank(term)) return;
  auto& terms = Platform::Localization::LocalizationManager::Of(GetWorld());
  Platform::Localization::LanguageSource* source = terms.FirstSource();
  if (!source || source->Table().Find(term)) return;
  source->AddTerm(term);
  source->UpdateDictionary(false);
}

void DeridiriItem::UpdateTermData(const std::string& term, const std::string& newValue) {
  CreateTermDataIfMissing(term);
  auto& terms = Platform::Localization::LocalizationManager::Of(GetWorld());
  Platform::Localization::LanguageSource* source = terms.FirstSource();
  if (!source) return;
  const auto* data = source->Table().Find(term);
  const int column = source->Table().LanguageIndex(terms.CurrentLanguageCode());
  // A current language without a column in the source gives a negative index; the text is then
  // dropped instead of indexing the translations with it.
  if (!data || column < 0) return;
  if (data->translations[static_cast<std::size_t>(column)] == newValue) return;
  source->SetTranslation(term, terms.CurrentLanguageCode(), newValue);
  source->UpdateDictionary(false);
  if (DeridiriManager* screen = deridiriManager.Get()) {
    screen->termDataChanged = true;
    screen->dataChanged = true;
  }
}

void DeridiriItem::Refresh(bool resizeList, AbstractOrganizer* organizer, std::function<void()> onDone) {
  if (!GetNode().ActiveInHierarchy()) return;
  // The list passed in comes first, then the cell's own parentOrganizer, then the nearest one
  // found among the parents.
  Engine::WeakPtr<AbstractOrganizer> weakList = organizer ? organizer->Weak<AbstractOrganizer>() : parentOrganizer;
  if (!weakList.Get())
    if (auto* found = GetNode().GetComponentInParent<AbstractOrganizer>(true)) weakList = found->Weak<AbstractOrganizer>();
  auto weak = Weak<DeridiriItem>();
  measure_ = GetWorld().GetScheduler().NextFrame(
      [weak, weakList, resizeList, onDone = std::move(onDone)] {
        DeridiriItem* self = weak.Get();
        if (!self) return;
        self->MeasureInto(weakList.Get(), resizeList);
        if (onDone) onDone();
      },
      Anchor().Flag());
}

void DeridiriItem::MeasureInto(AbstractOrganizer* list, bool resizeList) {
  // dataIndex is read now, not when Refresh was called, so a cell rebound during the wait reports
  // its height for the entry it shows now. An unbound cell, or an index past the end of a list
  // that has shrunk, is skipped.
  if (isDetailView || !list || dataIndex < 0 || dataIndex >= list->CellCount()) return;
  const auto* rect = GetNode().GetComponent<Engine::RectTransform>();
  const float height = rect ? rect->Rect().height : 0.0f;
  if (height <= 0.0f) return;
  list->SetCellHeight(dataIndex, height);
  if (resizeList)
    if (RecyclingListView* view = list->scrollList.Get()) view->RecomputeCellSizes();
}

std::string DeridiriItem::TranslationOrEmpty(const std::string& term) const {
  if (term.empty()) return {};
  return Platform::Localization::LocalizationManager::Of(GetWorld())
      .GetTranslationOrEmpty(term);
}

}  // namespace Mirvel::Editor
