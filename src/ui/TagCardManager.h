// TagCardManager: the tag cards of one station row. It builds one card per
// station tag (or, for a station without tags, one card for its kind:
// home mode for a freely placed station, else on site) and rebuilds them
// only when the tags differ from those the cards were built from.
// Cards are instantiated under the manager's node and named "...(Clone)"
// so that the flow layout there places them.
// Owner: its node (part of a station row). Thread rules: main thread only.
#pragma once

#include <vector>

#include "data/TourEnums.h"
#include "engine/Component.h"
#include "engine/World.h"

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::UI {

class TagCardManager : public Engine::Component {
 public:
  Engine::Template tagCard;  // holds a TagCardBehaviour
  std::vector<Data::Tag> lastTagCards;

  // Rebuilds the cards when the station's tags differ from lastTagCards;
  // a station without tags always rebuilds its one card. Nothing without a
  // card template.
  void SetOrUpdateTagCards(const Data::StationRecord& station);
  // HomeMode for a freely placed station, else OnSite.
  static std::vector<Data::Tag> FindStationTag(const Data::StationRecord& station);
  void CreateCard(Data::Tag cardTag);
  // Destroys every card under the manager (at the end of the frame).
  void RemoveAllTagCards();
};

}  // namespace Mirvel::UI
