// PoiNavigatorComponent: the navigator block of the point-of-interest panel
// on the map: a header ("nearest" or "selected" station), one station row
// for the current station, and a Go button that opens the station-entry
// gate. The Go button's colour says whether the visitor is close enough to
// enter; it stays clickable either way, since the gate decides and says why
// not.
//
// It does nothing at all (no row, no subscriptions) when, as it starts, the
// database has no stations, none is active, or there is no active current
// station. Otherwise it follows the current station, the database, AR on and
// off, the language and the position until it is destroyed.
// Owner: its node (a row instantiated by the panel); the station row it
// creates lives under entryOrigin. Thread rules: main thread only.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "ui/PoiComponentBase.h"

namespace Mirvel::Engine {
class Node;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class ApplyColorTheming;
class PoiStationEntry;

class PoiNavigatorComponent : public PoiComponentBase {
 public:
  // Strictly closer than this may enter an on-site station.
  static constexpr double kCloseEnoughMetres = 200.0;
  static constexpr const char* kNearestStationTerm = "POI.Navigator.NearestStation";
  static constexpr const char* kSelectedStationTerm = "POI.Navigator.SelectedStation";

  Engine::WeakPtr<Engine::Text> header;
  Engine::Template stationEntryTemplate;  // holds a PoiStationEntry
  Engine::WeakPtr<Engine::Node> entryOrigin;
  Engine::WeakPtr<ApplyColorTheming> goButtonColorTheming;
  // Theme colour names of the two Go states; empty: the secondary button's
  // background and inactive background colours.
  std::string goButtonActiveColorName;
  std::string goButtonInactiveColorName;

  // The term the header shows (its text is the term's translation).
  const std::string& HeaderTerm() const { return headerTerm_; }
  PoiStationEntry* StationEntry() const { return _stationEntry.Get(); }

  // Bound to the Go button: tries to enter the current station.
  void OnGoButtonClicked();
  void UpdateValues();
  // The position is not read; the services are.
  void UpdateDistanceToStation(glm::dvec2 position);
  bool IsUserCloseEnough() const;
  // Recolours the Go button only.
  void SetGoButtonActive(bool active);
  void AddLocationEventHandlers();
  void RemoveLocationEventHandlers();
  void RefreshData() override {}

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::WeakPtr<PoiStationEntry> _stationEntry;
  std::string headerTerm_;
  Engine::EventToken stationToken_;
  Engine::EventToken databaseToken_;
  Engine::EventToken arToken_;
  Engine::EventToken languageToken_;
  Engine::EventToken locationToken_;
};

}  // namespace Mirvel::UI
