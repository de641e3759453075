// The interactive kit's media and game parts as the app places them: the
// looping video's template (scene videos whose record loops), the built-in
// scavenger hunt ("builtin/ScavengerHunt": three pieces and a bonus around
// a hidden vista picture, a 2-minute countdown, a score of 100 a piece and
// 50 a bonus), the built-in language-dependent content
// ("builtin/LanguageContent": a welcome video and text per language, with
// language and video event triggers) and the hunt's HUD on the main canvas
// (Global.scavengerHuntProgressbar).
// Transcript: "hunt: started", "hunt: found <n>/<total>", "hunt: bonus found",
// "hunt: score <n>", "hunt: time mm:ss" (every 10 s), "hunt: pulse",
// "hunt: page <address>", "hunt: won"; "language: video <clip>",
// "language: text <text>", "language: event <language>"; "looping video:
// <object> playing" / "... paused".
#pragma once

#include <string>

namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class Global;
}
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::UI {
class PopupWindow;
}
namespace Mirvel::Content {
class ScavengerHuntProgressbar;
}

namespace Mirvel::App {

inline constexpr const char* kBuiltInScavengerHunt = "builtin/ScavengerHunt";
inline constexpr const char* kBuiltInLanguageContent = "builtin/LanguageContent";

void AddInteractiveMediaTemplates(ARScene::ARSceneManager& scenes);

// The HUD on `canvas`, registered for the hunt and in Global, with its
// login, station, capture view and popup links.
Content::ScavengerHuntProgressbar* BuildScavengerHuntHud(Engine::World& world, Engine::Node& canvas,
                                                         General::Global& global, Location::ContentManager& content,
                                                         UI::PopupWindow* popup);

// Chooses the app's language as the settings screen's language list does;
// false when no enabled language has that code or name.
bool SwitchLanguage(Engine::World& world, const std::string& codeOrName);

}  // namespace Mirvel::App
