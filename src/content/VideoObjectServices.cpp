/*
 * Adapter between the video scene objects and the media subsystem: calls go out to the viewer, and
 * the viewer's closing signal comes back through fullscreenWillClose_. The viewer is held weakly,
 * so once it is destroyed, or if none was given, the fullscreen calls do nothing.
 */
#include "content/VideoObjectServices.h"

#include "content/FullscreenMediaController.h"
#include "content/MediaManager.h"
#include "engine/World.h"

namespace Mirvel::Content {

void VideoObjectServices::Connect(FullscreenMediaController* viewer) {
  // Connect may be called again: the old subscription goes first, so a former viewer's closing is
  // no longer passed on.
  viewerToken_.Remove();
  viewer_ = viewer ? viewer->Weak<FullscreenMediaController>() : Engine::WeakPtr<FullscreenMediaController>();
  if (viewer)
    viewerToken_ = viewer->OnViewWillBecomeInvisible.Subscribe([this] { fullscreenWillClose_.Raise(); });
  ARScene::IVideoObjectServices::Register(GetWorld(), Weak<ARScene::IVideoObjectServices>());
}

// The subscription captures a plain `this`, so it must end before this object does.
void VideoObjectServices::OnDestroy() { viewerToken_.Remove(); }

int VideoObjectServices::NewMediaInstanceId() { return MediaInstanceId().Value(); }

Engine::Event<int>& VideoObjectServices::MediaPause() {
  if (MediaManager* media = MediaManager::Instance()) return media->OnPauseTriggered;
  return noPause_;
}

void VideoObjectServices::ShowFullscreenViewer() {
  if (FullscreenMediaController* viewer = viewer_.Get()) viewer->Show();
}

void VideoObjectServices::HideFullscreenViewer() {
  if (FullscreenMediaController* viewer = viewer_.Get()) viewer->Hide();
}

void VideoObjectServices::SetFullscreenMedia(Engine::WeakPtr<ARScene::SyncedVideoPlayerHandler> handler) {
  if (FullscreenMediaController* viewer = viewer_.Get()) viewer->SetMedia(std::move(handler));
}

}  // namespace Mirvel::Content

namespace Mirvel::Content {

FullscreenMediaController* VideoObjectServices::Viewer() const { return viewer_.Get(); }

}  // namespace Mirvel::Content
