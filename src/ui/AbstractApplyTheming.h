// AbstractApplyTheming: base of the scene components that apply the
// project's theme to their UI element (ApplyColorTheming, ApplyTextTheming,
// ApplyImageByOrientation). The theme is that of the configuration asset
// held by `projectManager`, found through ThemeAssets.
//
// When it becomes active it takes the main scene's project manager (the one
// the composition root holds, found in the loaded scenes; a set handle is
// kept when the scenes have none) and applies the theme. Every ApplyTheme
// first looks the project manager up when unset and does nothing without a
// project manager, a configuration or a theme. OnValidate and Reset stand in
// for an editor's validate and reset callbacks: both apply the theme.
//
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "ui/ThemeConfiguration.h"

namespace Mirvel::General {
class MirvelProjectManager;
}

namespace Mirvel::UI {

class AbstractApplyTheming : public Engine::Component {
 public:
  Engine::WeakPtr<General::MirvelProjectManager> projectManager;

  // Applies the theme now. The flag has no effect; it is part of the call
  // for the scenes' triggers.
  virtual void ApplyTheme(bool overrideTemplate) = 0;
  // Takes the element the component themes from its node when unset.
  virtual void FindComponent() = 0;

  void OnValidate() { ApplyTheme(false); }
  void Reset() { ApplyTheme(false); }

 protected:
  AbstractApplyTheming() = default;
  AbstractApplyTheming(const AbstractApplyTheming&) = default;

  void OnEnable() override;

  // Sets `projectManager` to the scenes' project manager when unset; true
  // when there is one afterwards.
  bool LookUpProjectManager();
  // The theme to apply (looking the manager up first); nullptr without
  // project manager, configuration or theme.
  std::shared_ptr<ThemeConfiguration> FindTheme();
};

}  // namespace Mirvel::UI
