/*
 * Switches a button's node on or off from the app state that a per-world environment supplies.
 * Awake subscribes and checks once, and each reported change runs the same check again:
 * ShouldBeVisible decides, CheckVisibility applies. The conditions are tested in turn, and the
 * first that fails hides the button.
 */
#include "ui/NavButton.h"

#include <algorithm>

#include "engine/Node.h"
#include "frame/WeakRegistration.h"
#include "ui/INavButtonEnvironment.h"

namespace Mirvel::UI {

void INavButtonEnvironment::Register(Engine::World& world, Engine::WeakPtr<INavButtonEnvironment> environment) {
  General::internal::RegisterWeak(world, std::move(environment));
}

INavButtonEnvironment* INavButtonEnvironment::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<INavButtonEnvironment>(world);
}

void NavButton::Awake() {
  // The environment must be registered before this runs: without one nothing is subscribed and the
  // check below hides the button.
  if (INavButtonEnvironment* env = INavButtonEnvironment::Registered(GetWorld()))
    tokens_ = env->SubscribeToChanges([this] { CheckVisibility(); });
  CheckVisibility();
}

void NavButton::OnDestroy() {
  for (Engine::EventToken& token : tokens_) token.Remove();
  tokens_.clear();
}

void NavButton::CheckVisibility(const std::string&) { CheckVisibility(); }

void NavButton::ARStateUpdated(General::AppStatus::ARState, General::AppStatus::ARState) { CheckVisibility(); }

bool NavButton::ShouldBeVisible() const {
  const INavButtonEnvironment* env = INavButtonEnvironment::Registered(GetWorld());
  if (!env) return false;
  const bool arOn = env->IsAREnabled();
  // Flags combine by addition: 1 allows AR, 2 the map, 3 both, and the default 0 neither.
  if ((generalVisibility & (arOn ? AR : Map)) == 0) return false;
  if (onlyIfCalibrated && !env->IsCalibrated()) return false;
  if (!loginVisibility.empty() &&
      std::find(loginVisibility.begin(), loginVisibility.end(), env->CurrentLoginName()) == loginVisibility.end())
    return false;
  const std::string persona = env->CurrentPersonaName();
  // A persona name other than these two, an empty one included, counts as Traveller.
  const int personaFlag = persona == "Guide" ? Guide : persona == "Creator" ? Creator : Traveller;
  if ((personaVisibility & personaFlag) == 0) return false;
  const std::optional<Data::CalibrationMode> mode = env->CurrentCalibrationMode();
  // Without a mode a single set flag is enough, so the default 15 shows the button and 0 hides it.
  if (!mode) return calibrationModeVisibility != 0;
  int modeFlag = 0;
  switch (*mode) {
    case Data::CalibrationMode::ImageMarker: modeFlag = Marker; break;
    case Data::CalibrationMode::CloudAnchor: modeFlag = CloudAnchor; break;
    case Data::CalibrationMode::Geospatial: modeFlag = Geospatial; break;
    case Data::CalibrationMode::FreePlacement: modeFlag = FreePlacement; break;
  }
  return (calibrationModeVisibility & modeFlag) != 0;
}

void NavButton::CheckVisibility() {
  const bool visible = ShouldBeVisible();
  if (GetNode().ActiveSelf() != visible) GetNode().SetActive(visible);
}

}  // namespace Mirvel::UI
