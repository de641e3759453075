/*
 * Answers what station rows and markers ask about the app, and builds the preview panel and the
 * on-site or at-home choice. StationEnvironment holds weak pointers to its collaborators and looks
 * them up when asked, so a missing one gives a neutral answer such as false, empty, zero or null.
 * ShowPreviewedStation is where a chosen station goes in: the gate stores it first, then the mode
 * selector takes over, or the gate itself if there is no selector. The two build functions create
 * their nodes and wire the buttons; the panel's answers and hand-overs are written to the
 * transcript.
 */
#include "app/StationScreens.h"

#include "app/AppScenes.h"
#include "app/ModeSelector.h"
#include "app/Transcript.h"
#include "data/DatabaseManager.h"
#include "data/images/ImageManager.h"
#include "data/StationRecord.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/CoreResults.h"
#include "frame/IAnalytics.h"
#include "frame/ITermTranslator.h"
#include "frame/SceneNodeUtilities.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/MapController.h"
#include "location/MapLocationService.h"
#include "location/PreviewPanelController.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerSet.h"
#include "ui/PoiBehaviour.h"
#include "frame/MessageSender.h"
#include "frame/MessageTypes.h"

namespace Mirvel::App {

// A null result also covers a missing content manager, so callers cannot tell that apart from
// having no current station.
UI::IPoiStationRowsEnvironment::StationPtr StationEnvironment::CurrentStation() const {
  Location::ContentManager* content = contentManager.Get();
  return content ? content->CurrentStation() : nullptr;
}

bool StationEnvironment::ManuallySelectedStation() const {
  Location::ContentManager* content = contentManager.Get();
  return content && content->ManuallySelectedStation();
}

// Three things can be absent: the accessor function, the manager it returns, or a loaded database.
// Each gives an empty list, the same answer as a loaded tour without stations.
std::vector<UI::IPoiStationRowsEnvironment::StationPtr> StationEnvironment::DatabaseStations() const {
  Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr;
  if (!database || !database->isLoaded()) return {};
  return database->stations();
}

// Needs a data root on top of the checks in DatabaseStations, because a database can report itself
// loaded while this pointer is still null.
std::optional<std::string> StationEnvironment::DataRootLogin() const {
  Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr;
  if (!database || !database->isLoaded() || !database->GetVarevedodoData()) return std::nullopt;
  return database->GetVarevedodoData()->login;
}

// Without a location manager this says false, meaning only that no denial is known.
// LocationServiceStarted can be false at the same time, so the two are not opposites.
bool StationEnvironment::IsLocationPermissionDenied() const {
  Location::CurrentLocationManager* location = locationManager.Get();
  return location && location->IsLocationPermissionDenied();
}

bool StationEnvironment::LocationServiceStarted() const {
  Location::MapLocationService* service = locationService.Get();
  return service && service->locationServiceStarted;
}

// The order is latitude in x and longitude in y. Without a location manager the result is (0, 0),
// which is also a real coordinate, so the value alone does not show that a position is missing.
glm::dvec2 StationEnvironment::CurrentPosition() const {
  Location::CurrentLocationManager* location = locationManager.Get();
  return location ? glm::dvec2(location->currentLatitude, location->currentLongitude) : glm::dvec2(0.0);
}

// Zero is also the answer without a location manager, so it does not prove that the user is at the
// station. IsUserCloseEnoughForECA says false in that same case.
double StationEnvironment::DistanceToCurrentStation() const {
  Location::CurrentLocationManager* location = locationManager.Get();
  return location ? location->GetDistanceToCurrentStation() : 0.0;
}

bool StationEnvironment::IsUserCloseEnoughForECA() const {
  Location::CurrentLocationManager* location = locationManager.Get();
  return location && location->IsUserCloseEnoughForECA();
}

// This and FormatDistance call static functions, so they work even when locationManager is empty.
double StationEnvironment::GeoDistance(double latitude, double longitude, double otherLatitude,
                                       double otherLongitude) const {
  return Location::CurrentLocationManager::GeoDistance(latitude, longitude, otherLatitude, otherLongitude);
}

std::string StationEnvironment::FormatDistance(double metres) const {
  return Location::CurrentLocationManager::FormatDistance(metres);
}

// The stored pair (0, 0) counts as unset, and both parts must be zero for that: (0, 12.5) is
// returned as a location, (0, 0) as nullopt.
std::optional<Data::GeoLocation> StationEnvironment::LastUserLocationForClosestStations() const {
  Location::StationMarkerSet* set = markerSet.Get();
  if (!set) return std::nullopt;
  const Data::GeoLocation where = set->lastUserLocationForClosestStations;
  // Never ordered yet.
  if (where.latitude == 0.0 && where.longitude == 0.0) return std::nullopt;
  return where;
}

bool StationEnvironment::HasStationMarkers() const {
  Location::StationMarkerSet* set = markerSet.Get();
  return set && !set->StationMarkers().empty();
}

// An unknown station ID clears the active marker rather than keeping the old one. The result tells
// only whether the marker was found; without a location manager it can be true although nothing
// was stored.
bool StationEnvironment::SetActiveStationMarker(const std::string& stationID) {
  Location::StationMarkerSet* set = markerSet.Get();
  Location::StationMarkerBehaviour* marker = set ? set->FindMarker(stationID) : nullptr;
  if (Location::CurrentLocationManager* location = locationManager.Get())
    location->activeStationMarker =
        marker ? marker->Weak<Location::IStationMarker>() : Engine::WeakPtr<Location::IStationMarker>();
  return marker != nullptr;
}

void StationEnvironment::UpdateMarkerDurationText(const std::string& stationID) {
  Location::StationMarkerSet* set = markerSet.Get();
  if (Location::StationMarkerBehaviour* marker = set ? set->FindMarker(stationID) : nullptr)
    marker->UpdateMarkerDurationText();
}

// True means that a marker was found and touched; it says nothing about what the touch led to.
bool StationEnvironment::TouchStationMarker(const std::string& stationID) {
  Location::StationMarkerSet* set = markerSet.Get();
  Location::StationMarkerBehaviour* marker = set ? set->FindMarker(stationID) : nullptr;
  if (!marker) return false;
  marker->OnStationMarkerTouch(true);
  return true;
}

std::vector<UI::IPoiStationRowsEnvironment::StationPtr> StationEnvironment::GetOrderedStations(int number) {
  Location::StationMarkerSet* set = markerSet.Get();
  return set ? set->GetOrderedStations(number) : std::vector<StationPtr>{};
}

// The station must be stored in the gate first, because neither of the calls that follow is given
// it. Without a gate nothing happens, even when a mode selector exists.
void StationEnvironment::ShowPreviewedStation(StationPtr station) {
  Location::PreviewPanelController* gate = preview.Get();
  if (!gate) return;
  gate->SetLastPreviewedStation(std::move(station));
  if (General::ModeSelector* selector = modeSelector.Get()) return selector->ShowModeSwitcherOrEnterAR();
  // The callback is empty, so the caller gets no word of the outcome here; the panel's own events,
  // wired in BuildPreviewPanel, still report it.
  gate->ShowPreviewedStation(Location::PreviewPanelController::ShowStationCallback{});
}

void StationEnvironment::ShowPanel(bool navBarContentOnly, bool navBarUpperPartOnly, float offset) {
  if (UI::PoiBehaviour* sheet = panel.Get()) sheet->Show(navBarContentOnly, navBarUpperPartOnly, offset);
}

// The event is dropped silently when no analytics service is registered for this world.
void StationEnvironment::SendSelectStationFromNearbyListAnalytics(const Data::StationRecord& station) {
  if (auto* analytics = General::IAnalytics::Registered(GetWorld()))
    analytics->SendAnalyticsEvent("map_poi_nearby_station_selected", station.stationID);
}

// Without a station or an image manager, done is called with Failure before this function returns,
// so callers must be ready for an immediate answer. An empty done is allowed on both paths.
void StationEnvironment::GetThumbnail(const StationPtr& station, ThumbnailDone done) {
  Data::ImageManager* images = Data::ImageManager::Instance();
  if (!station || !images) {
    if (done) done(Core::Results::Failure, nullptr);
    return;
  }
  images->recordThumbnails.GetThumbnail(
      *station, [done](Data::IGenerateThumbnail::Results result, std::shared_ptr<Engine::Texture2D> texture) {
        if (!done) return;
        // The image code has its own result type: its Success maps to Success and all its other
        // values to Failure. The texture is passed on in either case.
        done(result == Data::IGenerateThumbnail::Results::Success ? Core::Results::Success : Core::Results::Failure,
             std::move(texture));
      });
}

// The event belongs to the content manager and the pointer does not keep it alive. Callers must
// check for null and should ask again rather than store the pointer.
Engine::Event<>* StationEnvironment::CurrentStationChanged() {
  Location::ContentManager* content = contentManager.Get();
  return content ? &content->OnCurrentStationChanged() : nullptr;
}

Engine::Event<glm::dvec2>* StationEnvironment::LocationChanged() {
  Location::MapLocationService* service = locationService.Get();
  return service ? &service->OnLocationChanged : nullptr;
}

bool StationEnvironment::IsPreviewPanelVisible() const {
  Location::PreviewPanelController* gate = preview.Get();
  return gate && gate->isVisible;
}

// Goes straight to the gate, without the mode selector that ShowPreviewedStation would ask first.
void StationEnvironment::SkipPreview(const std::shared_ptr<Data::StationRecord>& station) {
  if (Location::PreviewPanelController* gate = preview.Get()) gate->SkipPreview(station);
}

// Without a sheet, done is told false at once, so a caller waiting for the answer is not left
// hanging. Otherwise the callback is handed over to the sheet.
void StationEnvironment::ShowSheetNavigationBar(std::function<void(bool shown)> done) {
  UI::PoiBehaviour* sheet = panel.Get();
  if (!sheet) {
    if (done) done(false);
    return;
  }
  sheet->Show(true, true, 0.0f, std::move(done));
}

// The returned controller belongs to its node, which is still inactive on return. The controller's
// pointers are filled here, so the tree and these assignments must change together: "MediaTiles"
// sits inside "Media", and the other views hang directly under "PanelView".
Location::PreviewPanelController* BuildPreviewPanel(Engine::World& world, Engine::Node& canvas) {
  Engine::Node* node = world.CreateNode("PreviewPanel", &canvas);
  // Switched off before any component or child is added, so the half-built panel does not show.
  node->SetActive(false);
  node->AddComponent<Engine::RectTransform>();
  node->AddComponent<Engine::CanvasGroup>();
  auto* view = world.CreateNode("PanelView", node)->AddComponent<Engine::RectTransform>();
  auto* title = world.CreateNode("Title", &view->GetNode())->AddComponent<Engine::Text>();
  auto* number = world.CreateNode("Number", &view->GetNode())->AddComponent<Engine::Text>();
  auto* noAR = world.CreateNode("NoARText", &view->GetNode())->AddComponent<Engine::Text>();
  auto* content = world.CreateNode("Media", &view->GetNode())->AddComponent<Engine::RectTransform>();
  Engine::Node* tiles = UiNode(world, content->GetNode(), "MediaTiles");
  Engine::Node* noARIndicator = UiNode(world, view->GetNode(), "NoARIndicator");
  noARIndicator->SetActive(false);
  auto* preview = node->AddComponent<Location::PreviewPanelController>();
  preview->panelView = view->Weak<Engine::RectTransform>();
  preview->stationTitleText = title->Weak<Engine::Text>();
  preview->stationNumberText = number->Weak<Engine::Text>();
  preview->stationNoARText = noAR->Weak<Engine::Text>();
  preview->scrollContent = content->Weak<Engine::RectTransform>();
  preview->scrollContentMediaElement = tiles->Weak();
  preview->noARIndicator = noARIndicator->Weak();
  // The panel's own buttons; the panel shows and hides them per station.
  auto button = [&](const char* name, const char* term, auto onClick) {
    Engine::Node* buttonNode = UiNode(world, view->GetNode(), name);
    auto* b = buttonNode->AddComponent<Engine::Button>();
    // The term is translated once, while building; nothing here sets the label again later.
    UiNode(world, *buttonNode, "Label")->AddComponent<Engine::Text>()->SetText(General::ITermTranslator::Translate(term));
    // The controller is the listener and is held weakly, so a click after it is gone does nothing.
    // The action receives the controller as its argument and needs no captures of its own.
    preview->Listen(b->OnClick(), [weak = preview->Weak<Location::PreviewPanelController>(), onClick] {
      if (Location::PreviewPanelController* p = weak.Get()) onClick(*p);
    });
    return buttonNode;
  };
  preview->previewFinishedButton =
      button("PreviewFinished", "Button.Done", [](Location::PreviewPanelController& p) { p.OnStationPreviewFinished(); })
          ->Weak();
  preview->previewSelectedButton =
      button("PreviewSelected", "Button.Continue", [](Location::PreviewPanelController& p) { p.OnStationPreviewSelected(); })
          ->Weak();
  // The node is kept in a local because a second component and a second click listener are added
  // to it below.
  Engine::Node* close = button("PreviewClose", "Button.Close", [](Location::PreviewPanelController& p) { p.Hide(); });
  preview->closeButton = close->Weak();
  // Closing the preview cancels it: the map marks the camera screen as not started.
  auto* cancel = close->AddComponent<MessageBus::MessageSender>();
  // The sender finds its message type by full name, so the name must be set before the first
  // click. Only the close button carries this sender; the Done and Continue buttons send no cancel
  // message from here.
  cancel->messageName = MessageBus::MessageType::Of<MessageBus::VarevedodoPreviewCanceledMsg>().FullName();
  cancel->Listen(close->GetComponent<Engine::Button>()->OnClick(), [weak = cancel->Weak<MessageBus::MessageSender>()] {
    if (MessageBus::MessageSender* s = weak.Get()) s->Send();
  });
  // The world is captured by reference, so it must outlive the panel; it does, as the panel's node
  // is created in that world. The strings are plain transcript lines: true writes "gate: let in",
  // false "gate: refused".
  preview->Listen(preview->OnAttemptAnswered, [&world](bool entered) {
    Transcript::Of(world).Write(entered ? "gate: let in" : "gate: refused");
  });
  preview->Listen(preview->OnStationHandedOver, [&world](const std::shared_ptr<Data::StationRecord>& station) {
    // A null station writes nothing. For a station with the ID "s7" the line is "gate: station s7
    // handed over".
    if (station) Transcript::Of(world).Write("gate: station " + station->stationID + " handed over");
  });
  return preview;
}

}  // namespace Mirvel::App

namespace Mirvel::App {

// Unlike the preview panel, this node stays active and is hidden through its canvas group, which
// is made neither visible nor interactable. The returned selector still has to be stored in
// StationEnvironment::modeSelector; while that is empty, ShowPreviewedStation goes straight to the
// gate.
General::ModeSelector* BuildModeSelector(Engine::World& world, Engine::Node& canvas) {
  Engine::Node* node = UiNode(world, canvas, "ModeSelector");
  auto* group = node->AddComponent<Engine::CanvasGroup>();
  Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(group, false, false);
  auto* selector = node->AddComponent<General::ModeSelector>();
  auto choice = [&](const char* name, const char* term, bool isHomeStation) {
    Engine::Node* buttonNode = UiNode(world, *node, name);
    auto* button = buttonNode->AddComponent<Engine::Button>();
    UiNode(world, *buttonNode, "Label")->AddComponent<Engine::Text>()->SetText(General::ITermTranslator::Translate(term));
    // Both buttons call StartAR and differ only in the captured flag: "OnLocation" passes false
    // and "AtHome" passes true. The flag is copied, since the parameter is gone once the button is
    // built.
    selector->Listen(button->OnClick(), [weak = selector->Weak<General::ModeSelector>(), isHomeStation] {
      if (General::ModeSelector* s = weak.Get()) s->StartAR(isHomeStation);
    });
  };
  choice("OnLocation", "Popup.ModeSelector.OnLocation", false);
  choice("AtHome", "Popup.ModeSelector.AtHome", true);
  return selector;
}

}  // namespace Mirvel::App
