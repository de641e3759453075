#include "app/SceneObjectScreens.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "app/Transcript.h"
#include "ar/scene/VideoPrefabBehaviour.h"
#include "content/VideoObjectServices.h"
#include "data/SceneObjectRecord.h"
#include "engine/Node.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"

namespace Mirvel::App {

namespace {

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// Watches every scene video's player and writes what a visitor would notice.
class SceneVideoTranscript : public Engine::Component {
 protected:
  void Update() override {
    auto& transcript = Transcript::Of(GetWorld());
    std::map<std::uint64_t, Seen> now;
    for (ARScene::VideoPrefabBehaviour* video : GetWorld().FindComponents<ARScene::VideoPrefabBehaviour>(true)) {
      Engine::VideoPlayer* p = video->GetVideoPlayer();
      if (!p || !video->ObjectRecord) continue;
      const std::uint64_t id = video->GetNode().Id();
      Seen seen{p->IsPlaying(), p->Time()};
      const auto before = seen_.find(id);
      const std::string name = "scene video: " + video->ObjectRecord->objectID;
      if (before != seen_.end()) {
        const Seen& was = before->second;
        if (seen.playing && !was.playing)
          transcript.Write(name + " playing at " + Seconds(seen.time));
        else if (!seen.playing && was.playing)
          transcript.Write(name + " paused at " + Seconds(seen.time));
        else if (seen.playing && p->isLooping && seen.time + 0.5 < was.time)
          transcript.Write(name + " looped");
      } else if (seen.playing) {
        transcript.Write(name + " playing at " + Seconds(seen.time));
      }
      now.emplace(id, seen);
    }
    seen_ = std::move(now);
  }

 private:
  struct Seen {
    bool playing = false;
    double time = 0;
  };
  std::map<std::uint64_t, Seen> seen_;
};

}  // namespace

void BuildSceneObjectServices(Engine::World& world, Engine::Node& managers, Content::FullscreenMediaController* viewer) {
  Engine::Node* node = world.CreateNode("SceneObjectServices", &managers);
  node->AddComponent<Content::VideoObjectServices>()->Connect(viewer);
  node->AddComponent<SceneVideoTranscript>();
}

}  // namespace Mirvel::App
