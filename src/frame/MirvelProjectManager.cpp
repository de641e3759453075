/*
 * Loads, holds and applies the project asset: LoadSettings swaps a parsed file into settings,
 * Awake records its name, and SetARMarker passes its marker library to the rig. Awake reads
 * settings once, so an asset loaded afterwards leaves both recorded names as they were.
 */
#include "frame/MirvelProjectManager.h"

#include <system_error>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ITrackedImageLibraryTarget.h"

namespace Mirvel::General {

std::string MirvelProjectManager::repoPath() {
  std::error_code ec;
  // Passing ec makes a failed lookup report through it instead of throwing, which is what lets the
  // caller get an empty string.
  const auto here = std::filesystem::current_path(ec);
  return ec ? std::string() : here.string();
}

std::string MirvelProjectManager::repoPathNormalized() {
  std::error_code ec;
  const auto here = std::filesystem::current_path(ec);
  return ec ? std::string() : here.generic_string();
}

LoadResult MirvelProjectManager::LoadSettings(const std::filesystem::path& path, std::vector<ConfigIssue>& issues) {
  auto loaded = std::make_shared<ProjectConfiguration>();
  const LoadResult result = ProjectConfigurationLoader::LoadFromFile(path, *loaded, issues);
  // The file is parsed into a separate object and swapped in only on success, so readers never see
  // a half-filled asset, and anyone still sharing the old one keeps it alive.
  if (result == LoadResult::Success) settings = std::move(loaded);
  return result;
}

void MirvelProjectManager::Awake() {
  if (!settings) {
    // A scene without a project asset would leave every reader of the
    // configuration without one; say so once instead of failing later.
    Engine::Log::Warning("MirvelProjectManager has no project configuration; load a project file into settings");
    return;
  }
  previousProjectName = settings->projectName;
  lastAppliedProjectName = settings->projectName;
}

void MirvelProjectManager::SetARMarker(Engine::Node* arRig) {
  if (!settings) return;
  // A rig passed in wins; the search by prefab name runs only for a null argument.
  if (!arRig && settings->ARSetupPrefab.IsSet()) arRig = GetWorld().FindNode(settings->ARSetupPrefab.name);
  if (!arRig || !settings->ARMarkerAssetAndroid.IsSet()) return;
  if (auto* target = arRig->GetComponentInChildren<ITrackedImageLibraryTarget>(true))
    target->SetReferenceLibrary(settings->ARMarkerAssetAndroid);
}

}  // namespace Mirvel::General
