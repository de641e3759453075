/*
 * Turns a station's tags into card nodes. SetOrUpdateTagCards decides whether to rebuild, clears
 * the old cards and creates new ones in tag order, with lastTagCards serving both as memory for
 * the comparison and as the list to build from.
 */
#include "ui/TagCardManager.h"

#include "data/StationRecord.h"
#include "engine/Node.h"
#include "ui/FlexibleGridLayoutGroup.h"
#include "ui/TagCardBehaviour.h"

namespace Mirvel::UI {

void TagCardManager::SetOrUpdateTagCards(const Data::StationRecord& station) {
  if (!tagCard.build) return;
  // Compared by content, not by list identity: a record edited in place or a
  // new record at a reused address must not keep stale cards.
  if (!station.tags.empty() && station.tags == lastTagCards) return;
  lastTagCards = station.tags.empty() ? FindStationTag(station) : station.tags;
  RemoveAllTagCards();
  for (Data::Tag tag : lastTagCards) CreateCard(tag);
}

std::vector<Data::Tag> TagCardManager::FindStationTag(const Data::StationRecord& station) {
  return {station.calibrationMode == Data::CalibrationMode::FreePlacement ? Data::Tag::HomeMode
                                                                          : Data::Tag::OnSite};
}

void TagCardManager::CreateCard(Data::Tag cardTag) {
  Engine::Node* card = GetWorld().Instantiate(tagCard, &GetNode());
  // The suffix is added only when the name lacks the mark, so it is not doubled.
  if (card->Name().find(FlexibleGridLayoutGroup::kItemNameMark) == std::string::npos)
    card->SetName(card->Name() + "(Clone)");
  card->SetActive(true);
  if (auto* behaviour = card->GetComponentInChildren<TagCardBehaviour>(true)) behaviour->SetCard(cardTag);
}

void TagCardManager::RemoveAllTagCards() {
  // Cards removed earlier in the same frame are still found here, hence the check before
  // destroying.
  for (TagCardBehaviour* card : GetNode().GetComponentsInChildren<TagCardBehaviour>(true))
    if (!card->GetNode().IsDestroying()) GetWorld().Destroy(&card->GetNode());
}

}  // namespace Mirvel::UI
