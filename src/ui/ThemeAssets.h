// ThemeAssets: where the running app finds its theme. One per world (a world
// service, so two worlds are two devices with their own themes). Themes are
// registered under the name a project configuration's `theme` reference
// gives; the empty name is the project's own theme, used when the
// configuration names none. Registering completes the theme's colour list
// (ThemeConfiguration::CompleteColorList), as loading a theme asset does.
//
// The host loads the theme file beside the project file at start-up
// (LoadBesideProject), before the first frame, as it loads the project
// file itself. Code asks Current(); theming components ask For(their
// project manager).
// Thread rules: main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/ProjectConfiguration.h"
#include "frame/ProjectConfigurationLoader.h"
#include "ui/ThemeConfiguration.h"
#include "ui/ThemeFile.h"

namespace Mirvel::Engine {
class World;
}
namespace Mirvel::General {
class MirvelProjectManager;
}

namespace Mirvel::UI {

class ThemeAssets {
 public:
  static ThemeAssets& Of(Engine::World& world);

  // Replaces a theme of the same name; a null theme removes the name.
  void Register(const std::string& name, std::shared_ptr<ThemeConfiguration> theme);
  std::shared_ptr<ThemeConfiguration> Find(const std::string& name) const;
  // The theme the configuration names (its own when it names none).
  std::shared_ptr<ThemeConfiguration> For(const General::ProjectConfiguration& settings) const;

  // Reads ThemeFile::PathFor(projectFile, settings) and registers it for
  // `settings`. On failure nothing is registered and the app runs
  // unthemed; issues say why (a missing file is only a warning). Issues
  // also go to the current world's log. Blocks on the disk: start-up only.
  ThemeReadResult LoadBesideProject(const std::filesystem::path& projectFile,
                                    const General::ProjectConfiguration& settings,
                                    std::vector<General::ConfigIssue>& issues);

  // The theme of the project manager's configuration asset, in the
  // manager's world; nullptr without manager, configuration or theme.
  static std::shared_ptr<ThemeConfiguration> For(const General::MirvelProjectManager* manager);
  // The running app's theme: that of the configuration the composition
  // root published, else that of the scene's project manager; nullptr
  // without a current world or when neither has a theme.
  static std::shared_ptr<ThemeConfiguration> Current();
  // The current theme's colour of that name (GetColor: the first entry);
  // none without theme or entry. Fits a "colour by name" hook such as the
  // toast overlay's themeColor.
  static std::optional<glm::vec4> CurrentColor(std::string_view name);

 private:
  std::map<std::string, std::shared_ptr<ThemeConfiguration>> themes_;
};

}  // namespace Mirvel::UI
