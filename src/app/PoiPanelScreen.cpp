/*
 * Builds the point-of-interest sheet and answers the panel's questions about the rest of the app.
 * The environment component holds weak pointers to the managers and turns each missing one into a
 * neutral answer such as false, null or an empty list, so the panel works before they are
 * connected. Events travel the other way: some are handed out as pointers to the manager's own
 * event, others are raised again through an event of the environment. A separate component watches
 * the sheet each frame and writes to the transcript once it has come to rest.
 */
#include "app/PoiPanelScreen.h"

#include <cmath>
#include <string>

#include "app/Global.h"
#include "ui/IOnboardingController.h"
#include "app/PoiRowTemplates.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "content/AudioManager.h"
#include "data/DatabaseManager.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/MapCameraMovementController.h"
#include "location/MapController.h"
#include "location/MapLocationService.h"
#include "location/StationMarkerSet.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/PoiBehaviour.h"
#include "ui/PoiPanelLayoutBinding.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/PoiSheetBuilder.h"

namespace Mirvel::App {

namespace {

constexpr float kPanelWidth = 1000.0f;

General::Global* TheGlobal() { return General::Global::isInstantiated() ? General::Global::Instance() : nullptr; }

// Empty without a persona, which matches neither name tested below, so someone without a persona
// counts as neither guide nor guest.
std::string PersonaName() {
  auto persona = Data::UserManager::CurrentPersona();
  return persona ? std::string(persona->Name()) : std::string();
}

// Each row starts with a space, so the result can follow a label directly: a row with the texts A
// and B adds its kind and then ": A | B" within brackets. No rows gives " none".
std::string DescribeRows(UI::PoiBehaviour& panel, UI::PoiBehaviourBase::Location location) {
  std::string out;
  for (UI::PoiRow* row : panel.Rows(location)) {
    out += " [";
    out += UI::PoiRow::KindName(row->kind);
    for (std::size_t i = 0; i < row->texts.size(); ++i) out += (i == 0 ? ": " : " | ") + row->texts[i];
    out += "]";
  }
  return out.empty() ? " none" : out;
}

// Writes the sheet's openings and closings once each animation has settled,
// and where a drag by hand left it once the finger, the fling and the snap
// back (or the hide) are done.
class PoiPanelTranscript : public Engine::Component {
 public:
  Engine::WeakPtr<UI::PoiPanelLayoutController> controller;

 protected:
  // The controller has to be assigned before this runs, or drags go unnoticed. The handler only
  // sets a flag, because the sheet may still be moving; LateUpdate does the writing.
  void Start() override {
    if (UI::PoiPanelLayoutController* sheet = controller.Get())
      Listen(sheet->OnPanelDragged, [this] { dragged_ = true; });
  }

  // Compares the resting sheet with the state last written, so an animation gives one line at its
  // end and not one per frame.
  void LateUpdate() override {
    UI::PoiPanelLayoutController* sheet = controller.Get();
    if (!sheet || sheet->IsAnimating()) return;
    const bool open = !sheet->isClosed;
    const int height = static_cast<int>(std::lround(sheet->SheetHeight()));
    if (dragged_) {
      // Returns with the flag still set, so the check repeats each frame until finger and
      // scrolling are both done.
      if (sheet->fingerIsDown || sheet->IsScrolling()) return;
      dragged_ = false;
      // Remembered here too, or the comparison further down would report the same resting place a
      // second time.
      wasOpen_ = open;
      lastHeight_ = height;
      return Transcript::Of(GetWorld())
          .Write(std::string("panel: at rest, ") + (open ? "open" : "closed") + ", height " + std::to_string(height));
    }
    // Height counts only while the sheet is open. It is compared after rounding: a move from 300
    // to 300.4 writes nothing, one to 300.6 is written as 301.
    if (open == wasOpen_ && (!open || height == lastHeight_)) return;
    wasOpen_ = open;
    lastHeight_ = height;
    if (!open) return Transcript::Of(GetWorld()).Write("panel: hidden");
    // Only the navigation bar is in view when the sheet ends at its bottom.
    const bool navigationBarOnly =
        sheet->SheetHeight() <= sheet->GetLowerBound() + sheet->NavigationBarHeight() + 0.5f;
    // The half unit of slack absorbs small differences in the layout: with a lower bound of 0 and
    // a bar of 80, a height of 80.4 still counts as the navigation bar and 80.6 as full.
    Transcript::Of(GetWorld())
        .Write(std::string("panel: shown ") + (navigationBarOnly ? "(navigation bar)" : "(full)") + ", height " +
               std::to_string(height));
  }

 private:
  // Starting as closed means a sheet that is closed from the beginning writes no "hidden" line.
  bool wasOpen_ = false;
  int lastHeight_ = -1;
  bool dragged_ = false;
};

}  // namespace

// Passes the given event on through the environment's own one, so listeners need not know the
// source. Each call adds a listener; following the same event twice would raise it twice.
void PoiPanelEnvironment::FollowSceneContentPlaced(Engine::Event<>& placed) {
  auto self = Weak<PoiPanelEnvironment>();
  Listen(placed, [self] {
    if (auto* s = self.Get()) s->sceneContentPlaced_.Raise();
  });
}

bool PoiPanelEnvironment::HasContentManager() const { return contentManager.Get() != nullptr; }

bool PoiPanelEnvironment::IsGuest() const { return PersonaName() == "Guest"; }

bool PoiPanelEnvironment::IsGuideOrGuest() const {
  const std::string name = PersonaName();
  return name == "Guide" || name == "Guest";
}

bool PoiPanelEnvironment::IsOnboardingVisible() const {
  General::IOnboardingController* screen = onboarding.Get();
  return screen && screen->IsVisible();
}

// Without an AR manager both this and IsARCalibrated are false, so "not running" must not be read
// as "calibrated".
bool PoiPanelEnvironment::IsCalibrationRunning() const {
  ARCalibration::ARCalibrationManager* ar = arCalibration.Get();
  return ar && ar->IsCalibrating();
}

bool PoiPanelEnvironment::IsARCalibrated() const {
  ARCalibration::ARCalibrationManager* ar = arCalibration.Get();
  return ar && ar->IsCalibrated();
}

void PoiPanelEnvironment::StartAudioAutoplay() {
  if (Content::AudioManager* player = audio.Get()) player->StartAudioAutoplay();
}

bool PoiPanelEnvironment::HasCurrentStation() const {
  Location::ContentManager* content = contentManager.Get();
  return content && content->CurrentStation() != nullptr;
}

// A snapshot in the language and culture current at the call; after a language change it has to be
// fetched again. No audio file for the language gives an empty path.
std::optional<UI::IPoiPanelEnvironment::SceneContent> PoiPanelEnvironment::CurrentScene() const {
  Location::ContentManager* content = contentManager.Get();
  auto scene = content ? content->CurrentScene() : nullptr;
  if (!scene) return std::nullopt;
  // The cast is needed because this method is const while the manager is looked up through a
  // non-const world.
  auto& localization = Platform::Localization::LocalizationManager::Of(const_cast<Engine::World&>(GetWorld()));
  SceneContent out;
  out.audioPath = scene->audioFiles.GetAssetPath(localization.CurrentLanguageCode()).value_or("");
  out.date = scene->FormatDatetime(localization.CurrentCulture().Name());
  out.location = localization.GetTranslationOrEmpty(scene->locationTerm);
  out.description = localization.GetTranslationOrEmpty(scene->descriptionTerm);
  return out;
}

// Markers that are null or have no station are left out, so positions do not match the marker set:
// three markers, the second without a station, give two entries.
std::vector<bool> PoiPanelEnvironment::MapMarkersFreePlacement() const {
  std::vector<bool> out;
  if (Location::StationMarkerSet* set = markerSet.Get())
    for (const auto& marker : set->StationMarkers())
      if (marker && marker->station) out.push_back(marker->station->calibrationMode == Data::CalibrationMode::FreePlacement);
  return out;
}

UI::IPoiPanelEnvironment::StationDisplayType PoiPanelEnvironment::MapStationDisplayType() const {
  Location::MapController* map = mapController.Get();
  return map ? map->GetStationDisplayType() : StationDisplayType::All;
}

bool PoiPanelEnvironment::IsLocationPermissionDenied() const {
  Location::MapLocationService* service = locationService.Get();
  return service && service->LocationServicePermissionDenied();
}

// Points into the manager itself, so a caller must check for null and not keep the pointer beyond
// the manager's life.
Engine::Event<>* PoiPanelEnvironment::CurrentSceneChanged() {
  Location::ContentManager* content = contentManager.Get();
  return content ? &content->OnCurrentSceneChanged : nullptr;
}

Engine::Event<>* PoiPanelEnvironment::MapPanChanged() {
  Location::MapController* map = mapController.Get();
  Location::MapCameraMovementController* movement = map ? map->movementController.Get() : nullptr;
  return movement ? &movement->OnMapPanChanged : nullptr;
}

std::vector<Engine::WeakPtr<Engine::Canvas>>* PoiPanelEnvironment::SceneCanvases() {
  General::Global* global = TheGlobal();
  return global ? &global->allSceneCanvases : nullptr;
}

// Looks each frame until the global object and its database manager exist, since either may appear
// after this component. The flag then stops the search; without it every frame would add another
// listener.
void PoiPanelEnvironment::Update() {
  if (databaseFollowed_) return;
  General::Global* global = TheGlobal();
  if (!global || !global->databaseManager) return;
  databaseFollowed_ = true;
  Listen(global->databaseManager->OnDatabaseChanged, [this] { databaseChanged_.Raise(); });
}

// The environments are registered before the sheet and panel are created, so they are already in
// place for those components. Keep that order.
PoiPanelParts BuildPoiPanel(Engine::World& world, Engine::Node& canvas, Engine::Node& managers) {
  auto* environment = world.CreateNode("PoiPanelEnvironment", &managers)->AddComponent<PoiPanelEnvironment>();
  UI::IPoiPanelEnvironment::Register(world, environment->Weak<UI::IPoiPanelEnvironment>());
  UI::IPoiSheetEnvironment::Register(world, environment->Weak<UI::IPoiSheetEnvironment>());

  auto* sceneRows = world.CreateNode("PoiSceneRowsEnvironment", &managers)->AddComponent<PoiSceneRowsEnvironment>();
  UI::IPoiSceneRowsEnvironment::Register(world, sceneRows->Weak<UI::IPoiSceneRowsEnvironment>());

  const UI::PoiSheetNodes sheet = UI::BuildPoiSheet(world, canvas, "PoiPanel", kPanelWidth);
  sheet.root->AddComponent<UI::PoiPanelLayoutBinding>();
  auto* panel = sheet.root->AddComponent<UI::PoiBehaviour>();
  SetPoiRowTemplates(*panel);
  auto* transcript = sheet.root->AddComponent<PoiPanelTranscript>();
  transcript->controller = sheet.controller->Weak<UI::PoiPanelLayoutController>();
  // Runs after each rebuild and writes both row areas in one line; with no rows at all it reads
  // "panel: rows none; list none".
  panel->Listen(panel->OnContentRebuilt, [&world, weak = panel->Weak<UI::PoiBehaviour>()] {
    UI::PoiBehaviour* p = weak.Get();
    if (!p) return;
    Transcript::Of(world).Write("panel: rows" + DescribeRows(*p, UI::PoiBehaviourBase::Location::NavigationBar) +
                                "; list" + DescribeRows(*p, UI::PoiBehaviourBase::Location::ScrollList));
  });
  return {panel, environment, sceneRows, sheet.root};
}

}  // namespace Mirvel::App
