// TagToggleBehaviour: one tag switch of the station editor ("OnSite" or
// "HomeMode"). The editor creates its switches once and binds them to the
// station it shows on every fill, so a switch always edits that station.
// Owner: its node under the editor's tag section. Thread rules: main thread only.
#pragma once

#include <memory>

#include "data/TourEnums.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class StationRecord;
}
namespace Mirvel::Engine {
class Text;
}
namespace Mirvel::Screens {
class ToggleSlider;
}

namespace Mirvel::Editor {

class StationListItemManager;

class TagToggleBehaviour : public Engine::Component {
 public:
  bool tagToggleSlider = false;  // the switch's position
  // The on-screen switch, when the template gave one (its changes call OnTagToggle).
  Engine::WeakPtr<Screens::ToggleSlider> tagSwitch;
  Engine::WeakPtr<Engine::Text> tagToggleLabel;
  Data::Tag _tag = Data::Tag::OnSite;
  std::shared_ptr<Data::StationRecord> _station;
  Engine::WeakPtr<StationListItemManager> _stationListItemManager;

  // Binds the switch and shows the station's value, without an edit.
  void SetToggle(Data::Tag tag, std::shared_ptr<Data::StationRecord> station, StationListItemManager& editor);
  // The user moved the switch.
  void OnTagToggle(bool state);
};

}  // namespace Mirvel::Editor
