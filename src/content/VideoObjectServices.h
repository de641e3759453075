// VideoObjectServices: the media subsystem as the video scene objects see it
// (ARScene::IVideoObjectServices): the app-wide media pause of MediaManager
// and the fullscreen viewer, whose start of closing it passes on. Register it
// once per world (Connect); the main scene holds one next to the viewer.
// Owner: its node in the main scene; it holds the viewer weakly.
// Thread rules: main thread only.
#pragma once

#include "ar/scene/VideoObjectCollaborators.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Content {

class FullscreenMediaController;

class VideoObjectServices : public Engine::Component, public ARScene::IVideoObjectServices {
 public:
  VideoObjectServices() = default;
  VideoObjectServices(const VideoObjectServices& other) : Engine::Component(other) {}

  // Follows `viewer` (none: no fullscreen mode) and registers this adapter.
  void Connect(FullscreenMediaController* viewer);

  int NewMediaInstanceId() override;
  Engine::Event<int>& MediaPause() override;
  void ShowFullscreenViewer() override;
  void HideFullscreenViewer() override;
  void SetFullscreenMedia(Engine::WeakPtr<ARScene::SyncedVideoPlayerHandler> handler) override;
  Engine::Event<>& OnFullscreenWillClose() override { return fullscreenWillClose_; }
  // The viewer followed; none without one.
  FullscreenMediaController* Viewer() const;

 protected:
  void OnDestroy() override;

 private:
  Engine::WeakPtr<FullscreenMediaController> viewer_;
  Engine::EventToken viewerToken_;
  Engine::Event<> fullscreenWillClose_;
  // Stands in for the media pause while the app shuts down.
  Engine::Event<int> noPause_;
};

}  // namespace Mirvel::Content
