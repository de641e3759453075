// SettingsViewController: the settings screen. So far it holds the part the
// AR code reads: the visitor's occlusion settings, stored per account under
// OcclusionPrefsKey (taken at each read and write, so every account and the
// guest have their own entry).
//
// GetOcclusionSettings returns the held record; it reads storage the first
// time and whenever forced. Stored text that holds no settings (see
// OcclusionSettings::FromJson) counts as nothing stored: the held record
// stays and the read does not count, so the next call reads again.
// SaveOcclusionSettings holds the record and stores it at once.
// Owner: its node (a view of the screen framework). Thread rules: main
// thread only.
#pragma once

#include <optional>
#include <string>

#include "ar/scene/SceneCollaborators.h"
#include "engine/WeakPtr.h"
#include "screens/OcclusionSettings.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Data {
class ILoginState;
}

namespace Mirvel::Screens {

class SettingsViewController : public UI::AbstractViewController, public ARScene::IOcclusionSettings {
 public:
  static constexpr const char* kOcclusionPrefsKey = "OcclusionSettings";

  SettingsViewController() = default;
  // A copy takes the settings, never the references or the held record.
  SettingsViewController(const SettingsViewController& other);

  // Who is signed in; unset or gone: nobody.
  Engine::WeakPtr<Data::ILoginState> loginState;

  // "OcclusionSettings-" + the signed-in user's e-mail, else "OcclusionSettings".
  std::string OcclusionPrefsKey() const;
  OcclusionSettings GetOcclusionSettings(bool force = false);
  void SaveOcclusionSettings(const OcclusionSettings& settings);

  // IOcclusionSettings.
  bool HumanSegmentationEnabled() override { return GetOcclusionSettings(false).humanSegmentationEnabled; }

 private:
  std::optional<OcclusionSettings> _savedOcclusionSettings;
  bool _didLoadOcclusionSettings = false;
};

}  // namespace Mirvel::Screens
