/*
 * Keeps one world's themes by name, fills that store from disk and settles which theme applies.
 * LoadBesideProject reads the theme file, attaches the style sheet it names and passes the result
 * to Register, the one place where the map changes. Lookups end in Find; the static calls first
 * work out which world and which configuration to ask. Themes are shared, so a replaced one lives
 * on while somebody still holds it.
 */
#include "ui/ThemeAssets.h"

#include "ui/TextStyleSheetFile.h"

#include <utility>

#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/MirvelProjectManager.h"
#include "ui/TextStyleSheetFile.h"

namespace Mirvel::UI {

ThemeAssets& ThemeAssets::Of(Engine::World& world) { return world.Service<ThemeAssets>(); }

void ThemeAssets::Register(const std::string& name, std::shared_ptr<ThemeConfiguration> theme) {
  if (!theme) {
    themes_.erase(name);
    return;
  }
  // Completes the object passed in, so other holders of the pointer see the added entries too.
  // Doing it before storing means a lookup cannot meet a theme that is still incomplete.
  theme->CompleteColorList();
  themes_[name] = std::move(theme);
}

std::shared_ptr<ThemeConfiguration> ThemeAssets::Find(const std::string& name) const {
  const auto it = themes_.find(name);
  return it == themes_.end() ? nullptr : it->second;
}

std::shared_ptr<ThemeConfiguration> ThemeAssets::For(const General::ProjectConfiguration& settings) const {
  return Find(settings.theme.name);
}

ThemeReadResult ThemeAssets::LoadBesideProject(const std::filesystem::path& projectFile,
                                               const General::ProjectConfiguration& settings,
                                               std::vector<General::ConfigIssue>& issues) {
  const std::filesystem::path path = ThemeFile::PathFor(projectFile, settings);
  std::error_code ec;
  // With `ec` a path that cannot be examined gives false instead of an exception, and so counts as
  // missing.
  if (!std::filesystem::exists(path, ec)) {
    // A project may have no theme yet; that is worth a warning, not a failed start.
    General::ConfigIssue issue;
    issue.severity = General::ConfigIssue::Severity::Warning;
    issue.text = path.string() + ": no theme file; the app runs with unthemed UI elements";
    Engine::Log::Warning(issue.text);
    issues.push_back(std::move(issue));
    return ThemeReadResult::FileNotReadable;
  }
  // Reading into a fresh object leaves a theme already registered under this name in use if the
  // read fails.
  auto theme = std::make_shared<ThemeConfiguration>();
  const ThemeReadResult result = ThemeFile::Read(path, *theme, issues);
  if (result != ThemeReadResult::Success) return result;
  // A style sheet that cannot be read leaves the panel unstyled, not the app unthemed.
  if (theme->poiPanelStyleSheet.IsSet()) {
    const std::filesystem::path sheetPath = TextStyleSheetFile::PathFor(path, theme->poiPanelStyleSheet.name);
    auto sheet = std::make_shared<Engine::TextStyleSheet>();
    if (sheetPath.empty()) {
      General::ConfigIssue issue;
      issue.text = path.string() + ": member \"poiPanelStyleSheet\": \"" + theme->poiPanelStyleSheet.name +
                   "\" is no plain file name; the panel's texts stay unstyled";
      Engine::Log::Error(issue.text);
      issues.push_back(std::move(issue));
    } else if (TextStyleSheetFile::Read(sheetPath, *sheet, issues) == ThemeReadResult::Success) {
      // Set only after a successful read. In the other cases the theme is still registered and the
      // call still returns Success.
      theme->poiPanelStyles = std::move(sheet);
    }
  }
  Register(settings.theme.name, std::move(theme));
  return result;
}

std::shared_ptr<ThemeConfiguration> ThemeAssets::For(const General::MirvelProjectManager* manager) {
  if (!manager || !manager->settings) return nullptr;
  return Of(manager->GetWorld()).For(*manager->settings);
}

std::shared_ptr<ThemeConfiguration> ThemeAssets::Current() {
  Engine::World* world = Engine::World::Current();
  if (!world) return nullptr;
  // A published configuration whose theme is not registered also falls through to the project
  // manager.
  if (const auto settings = General::ActiveProjectConfiguration::Current())
    if (auto theme = Of(*world).For(*settings)) return theme;
  return For(world->FindComponent<General::MirvelProjectManager>(true));
}

std::optional<glm::vec4> ThemeAssets::CurrentColor(std::string_view name) {
  const auto theme = Current();
  // HasColor comes first because GetColor answers transparent black for an unknown name, which
  // would look like a real colour.
  if (!theme || !theme->HasColor(name)) return std::nullopt;
  return theme->GetColor(name);
}

}  // namespace Mirvel::UI
