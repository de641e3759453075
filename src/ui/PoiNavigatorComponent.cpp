/*
 * Keeps a station row, a header and the colour of a Go button in step with the current station and
 * the visitor's distance to it. Start checks that there is something to navigate to, subscribes to
 * the events, creates the row and fills it. From then on events lead to UpdateValues, which goes
 * on to UpdateDistanceToStation, while position events go to the latter directly. The event
 * lambdas hold a weak pointer, and OnDestroy removes the tokens.
 */
#include "ui/PoiNavigatorComponent.h"

#include <algorithm>

#include "data/StationRecord.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/ApplyColorTheming.h"
#include "ui/ColorName.h"
#include "ui/FlexibleGridLayoutGroup.h"
#include "ui/IPoiStationRowsEnvironment.h"
#include "ui/PoiStationEntry.h"

namespace Mirvel::UI {

namespace {

bool IsAdmin() {
  // Only read an existing status; the navigator must not create one.
  return General::AppStatus::isInstantiated() && General::AppStatus::Instance()->IsAdmin();
}

}  // namespace

void PoiNavigatorComponent::Start() {
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  if (!env) return;
  const auto stations = env->DatabaseStations();
  const bool anyActive = std::any_of(stations.begin(), stations.end(), [](const auto& s) { return s && s->active; });
  auto current = env->CurrentStation();
  if (!anyActive || !current || !current->active) return;

  AddLocationEventHandlers();

  Engine::Node* row = GetWorld().Instantiate(stationEntryTemplate, entryOrigin.Get());
  if (row->Name().find(FlexibleGridLayoutGroup::kItemNameMark) == std::string::npos)
    row->SetName(row->Name() + "(Clone)");
  // The search includes inactive nodes because the row may still be inactive; it is switched on
  // only after its entry has a station.
  if (auto* entry = row->GetComponentInChildren<PoiStationEntry>(true)) {
    _stationEntry = entry->Weak<PoiStationEntry>();
    entry->SetStation(current);
  }
  row->SetActive(true);

  if (env->HasStationMarkers() && env->SetActiveStationMarker(current->stationID))
    env->UpdateMarkerDurationText(current->stationID);
  UpdateValues();
}

void PoiNavigatorComponent::AddLocationEventHandlers() {
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  auto self = Weak<PoiNavigatorComponent>();
  auto update = [self] {
    if (auto* s = self.Get()) s->UpdateValues();
  };
  // Dropping the old tokens first lets this be called again without each event updating the block
  // twice.
  RemoveLocationEventHandlers();
  if (env) {
    if (auto* changed = env->CurrentStationChanged()) stationToken_ = changed->Subscribe(update);
    if (auto* changed = env->DatabaseChanged()) databaseToken_ = changed->Subscribe(update);
    if (auto* moved = env->LocationChanged())
      locationToken_ = moved->Subscribe([self](glm::dvec2 position) {
        if (auto* s = self.Get()) s->UpdateDistanceToStation(position);
      });
  }
  if (auto* ar = General::IARSwitch::Registered())
    arToken_ = ar->OnARChanged().Subscribe([update](bool) { update(); });
  languageToken_ = Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize.Subscribe(update);
}

void PoiNavigatorComponent::RemoveLocationEventHandlers() {
  stationToken_.Remove();
  databaseToken_.Remove();
  arToken_.Remove();
  languageToken_.Remove();
  locationToken_.Remove();
}

void PoiNavigatorComponent::OnDestroy() {
  // Tokens of events that are gone remove nothing, so this is safe whatever
  // was torn down first.
  RemoveLocationEventHandlers();
  PoiComponentBase::OnDestroy();
}

void PoiNavigatorComponent::UpdateValues() {
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  if (!env) return;
  auto current = env->CurrentStation();
  // Stations are compared by stationID, not by pointer, so a new record object with the same ID
  // does not set the row again.
  if (auto* entry = _stationEntry.Get(); entry && current &&
                                         (!entry->Station() || entry->Station()->stationID != current->stationID))
    entry->SetStation(current);
  UpdateDistanceToStation(env->CurrentPosition());
  if (auto* text = header.Get()) {
    headerTerm_ = env->ManuallySelectedStation() ? kSelectedStationTerm : kNearestStationTerm;
    text->SetText(Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(headerTerm_));
  }
}

void PoiNavigatorComponent::UpdateDistanceToStation(glm::dvec2) {
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  auto* entry = _stationEntry.Get();
  auto current = env ? env->CurrentStation() : nullptr;
  if (!entry || !current) return;
  if (!entry->Station() || entry->Station()->stationID != current->stationID) entry->SetStation(current);
  // With the permission denied, the button colour and the row's distance stay as they were; only
  // the station switch above has taken effect.
  if (env->IsLocationPermissionDenied()) return;
  SetGoButtonActive(IsUserCloseEnough());
  // Read from the weak pointer again, because the calls in between run other code that may have
  // destroyed the row.
  if (auto* e = _stationEntry.Get()) e->Refresh();
}

// The first rule that applies decides. A shown station that is not an AR station passes at any
// distance; for an admin so does a current station without cloud anchors. After that the
// environment judges when cloud anchors are in use, and otherwise the distance must be strictly
// below the limit: 199.9 m passes, 200 m does not.
bool PoiNavigatorComponent::IsUserCloseEnough() const {
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  if (!env) return false;
  auto current = env->CurrentStation();
  const PoiStationEntry* entry = _stationEntry.Get();
  const auto& shown = entry && entry->Station() ? entry->Station() : current;
  if (shown && !shown->isARStation) return true;
  if (IsAdmin() && current && !current->useCloudAnchors) return true;
  if (env->UseCloudAnchors()) return env->IsUserCloseEnoughForECA();
  return env->DistanceToCurrentStation() < kCloseEnoughMetres;
}

void PoiNavigatorComponent::SetGoButtonActive(bool active) {
  auto* theming = goButtonColorTheming.Get();
  if (!theming) return;
  const std::string& configured = active ? goButtonActiveColorName : goButtonInactiveColorName;
  theming->colorName =
      !configured.empty()
          ? configured
          : std::string(ToText(active ? ColorName::SecondaryButtonBackgroundColor : ColorName::SecondaryButtonInactiveBGColor));
  theming->ApplyTheme(false);
}

void PoiNavigatorComponent::OnGoButtonClicked() {
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  // A missing current station is passed on as null, and the distance is not checked here.
  if (env) env->ShowPreviewedStation(env->CurrentStation());
}

}  // namespace Mirvel::UI
