// OnboardingPages: the permission onboarding's pages, one view per state of
// the flow that has a page of its own (texts, a picture or a video), shown
// while the flow is in that state; the onboarding's one video player (the
// controller's video part) serves the video pages, with a loading spinner
// and a retry panel for streamed videos that all pages share, and the media
// preloader caches the pages' streamed videos in the data folder. The
// transcript names what a video page plays ("onboarding: video
// Welcome.Intro from the clip") and when a streamed one found no internet.
// Thread rules: main thread only.
#pragma once

#include <filesystem>

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Platform::StateGraphs {
class StateGraphRunner;
}

namespace Mirvel::App {

// Builds the pages under `background` (the flow's page area) and follows
// the runner's states.
void BuildOnboardingPages(Engine::World& world, Engine::Node& onboarding, Engine::Node& background,
                          Platform::StateGraphs::StateGraphRunner& runner, const std::filesystem::path& resourcesDir);

}  // namespace Mirvel::App
