// AppScenes: the builders of the app's two scenes, "Splashscreen" (the
// splash canvas and its controller) and "Mirvel_Main" (the composition root,
// the project manager and the components Global references, stand-ins where
// later subsystems will put theirs), setting the references an editor would.
// The main scene takes the project asset the host published and the built-in
// database text from `resourcesDir`/database. Thread rules: main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Mirvel::Engine {
class Node;
class World;
class Scene;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

struct AppSceneOptions {
  std::filesystem::path resourcesDir;
  // The tour database the app starts with; none: resourcesDir/database/varevedodosDatabase.json.
  std::optional<std::filesystem::path> databaseFile;
  // The tour author's media folder, looked in before resourcesDir; empty: none.
  std::filesystem::path contentDir;
  // Splash settings (an editor sets them per scene).
  float splashDelaySeconds = 5.0f;
  bool splashFadeIn = true;
};

void RegisterAppScenes(Engine::World& world, AppSceneOptions options);
// Adds the built-in term source (resourcesDir/localization/Terms.csv as its
// shared spreadsheet) unless the world has a term source already.
void InstallBuiltInTerms(Engine::World& world, const std::filesystem::path& resourcesDir);

void BuildSplashscreenScene(Engine::World& world, const AppSceneOptions& options);
void BuildMainScene(Engine::World& world, const AppSceneOptions& options);

// A UI node: a node with its rectangle, under `parent`.
Engine::Node* UiNode(Engine::World& world, Engine::Node& parent, const std::string& name);

// A built-in resource file's text, read while a scene is built; none when
// it cannot be read.
std::optional<std::string> ReadText(const std::filesystem::path& path);

}  // namespace Mirvel::App
