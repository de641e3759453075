// MirvelProjectManager: the main scene's holder of the current project's
// configuration asset (`settings`). The composition root copies the asset
// when the main scene wakes and runs on that copy; the theming components
// read the asset itself. The app never changes the asset, so it is held as
// const; LoadSettings replaces it as a whole with a freshly loaded one.
//
// The flags and names serve editor tooling that switches projects; they are
// kept as data. Nothing here runs shell commands.
//
// Lifetime: a component of the main scene. Thread rules: main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "frame/ProjectConfiguration.h"
#include "frame/ProjectConfigurationLoader.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::General {

class MirvelProjectManager : public Engine::Component {
 public:
  // Set by the scene builder before the scene wakes.
  std::shared_ptr<const ProjectConfiguration> settings;
  bool didChangeProject = false;
  bool didChangeAssets = false;
  std::string previousProjectName;
  std::string lastAppliedProjectName;
  bool noGUI = false;

  // Both the process's current folder ("/" separators in the normalized
  // one); empty when it cannot be read.
  static std::string repoPath();
  static std::string repoPathNormalized();

  // Loads a project file into a new asset for `settings`; on any failure
  // `settings` stays as it was. See ProjectConfigurationLoader for issues.
  LoadResult LoadSettings(const std::filesystem::path& path, std::vector<ConfigIssue>& issues);

  // Installs the project's image-marker library (ARMarkerAssetAndroid) in the
  // AR rig. With no rig given, the rig is the active node in the loaded
  // scenes named after ARSetupPrefab, the template rigs are made from. Does
  // nothing without settings, without a rig, without a marker asset, or
  // when the rig has no ITrackedImageLibraryTarget.
  void SetARMarker(Engine::Node* arRig);

 protected:
  void Awake() override;
};

}  // namespace Mirvel::General
