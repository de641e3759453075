/*
 * Turns the current station's ID and the data root login into a localization term and shows its
 * translation, listening for station changes only between OnEnable and OnDisable.
 */
#include "ui/PoiStationDescriptionComponent.h"

#include "data/StationRecord.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/WebLinks.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/IPoiStationRowsEnvironment.h"

namespace Mirvel::UI {

void PoiStationDescriptionComponent::OnEnable() {
  if (auto* env = IPoiStationRowsEnvironment::Registered(GetWorld()))
    if (auto* changed = env->CurrentStationChanged()) {
      auto self = Weak<PoiStationDescriptionComponent>();
      stationToken_ = changed->Subscribe([self] {
        if (auto* s = self.Get()) s->SetDescription();
      });
    }
  // Also set at once, because a change raised while the component was disabled was not heard.
  SetDescription();
}

void PoiStationDescriptionComponent::OnDisable() { stationToken_.Remove(); }

void PoiStationDescriptionComponent::SetDescription() {
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  auto* text = description.Get();
  if (!env || !text) return;
  auto station = env->CurrentStation();
  auto login = env->DataRootLogin();
  // Without a station or a login, the earlier text and term stay in place.
  if (!station || !login) return;
  // Login "demo" and station ID "12" give "demo-station12.description".
  descriptionTerm_ = *login + "-station" + station->stationID + ".description";
  text->SetText(Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(descriptionTerm_));
}

bool PoiStationDescriptionComponent::OnLinkClicked(const std::string& address) {
  return General::OpenTextLink(GetWorld(), address);
}

}  // namespace Mirvel::UI
