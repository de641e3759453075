/*
 * On each enable, resolves the video player, keeping one found on the node for later enables, then
 * applies the playing and scene-building guards before starting it.
 */
#include "frame/PlayVideoOnEnable.h"

#include "engine/Node.h"
#include "frame/ARSceneBuildStatus.h"

namespace Mirvel::Helpers {

void PlayVideoOnEnable::OnEnable() {
  if (!videoPlayer)
    if (auto* own = GetNode().GetComponent<Engine::VideoPlayer>()) videoPlayer = own->Weak<Engine::VideoPlayer>();
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (!player || player->IsPlaying()) return;
  if (ARSceneBuildStatus::Of(GetWorld()).AreARScenesInitializing()) return;
  player->Play();
}

}  // namespace Mirvel::Helpers
