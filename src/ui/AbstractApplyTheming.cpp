/*
 * Finds the project manager in the world and, through it, the theme that subclasses apply.
 */
#include "ui/AbstractApplyTheming.h"

#include "engine/World.h"
#include "frame/MirvelProjectManager.h"
#include "ui/ThemeAssets.h"

namespace Mirvel::UI {

void AbstractApplyTheming::OnEnable() {
  // Searches even when a handle is set, so a manager found now replaces an older one.
  if (auto* scenes = GetWorld().FindComponent<General::MirvelProjectManager>(true))
    projectManager = scenes->Weak<General::MirvelProjectManager>();
  ApplyTheme(false);
}

bool AbstractApplyTheming::LookUpProjectManager() {
  // Searches only when the handle is unset or its target is gone.
  if (!projectManager.Get())
    if (auto* scenes = GetWorld().FindComponent<General::MirvelProjectManager>(true))
      projectManager = scenes->Weak<General::MirvelProjectManager>();
  return projectManager.Get() != nullptr;
}

std::shared_ptr<ThemeConfiguration> AbstractApplyTheming::FindTheme() {
  if (!LookUpProjectManager()) return nullptr;
  return ThemeAssets::For(projectManager.Get());
}

}  // namespace Mirvel::UI
