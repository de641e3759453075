/*
 * Switches the nodes of a screen state together and fills the preview with a photo or a video.
 * SetPreviewImage and SetVideo each show their own image and hide the other's node, so the later
 * successful call decides what is seen. Targets are held weakly and looked up at each use, and a
 * missing one is passed over.
 */
#include "screens/GlimoGroups.h"

#include <cmath>

#include "engine/AspectRatioFitter.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "frame/PermissionChecker.h"

namespace Mirvel::Screens {

void UIGroup::Toggle(bool state) {
  if (state == isVisible) return;
  // Set before the nodes are switched and the event is raised, so a handler that reads it or
  // toggles again sees the new state.
  isVisible = state;
  for (const auto& element : uiElements)
    if (Engine::Node* node = element.Get()) node->SetActive(state);
  if (state)
    OnShow.Raise();
  else
    OnHide.Raise();
}

void Gallery::SetPreviewImage(std::shared_ptr<Engine::Texture2D> texture) {
  if (!General::PermissionChecker::HasGalleryReadPermission()) return;
  Engine::RawImage* image = previewImage.Get();
  if (!image) return;
  image->SetTexture(std::move(texture));
  if (Engine::RawImage* video = videoImage.Get()) video->GetNode().SetActive(false);
  image->GetNode().SetActive(true);
}

namespace {
void SetRatio(const Engine::WeakPtr<Engine::AspectRatioFitter>& fitter, float ratio) {
  Engine::AspectRatioFitter* f = fitter.Get();
  // Zero, negative, infinite and NaN ratios leave the fitter at its last good value.
  if (!f || !std::isfinite(ratio) || ratio <= 0.0f) return;
  f->SetAspectRatio(ratio);
}
}  // namespace

void Gallery::SetPreviewImageAspectRatio(float ratio) { SetRatio(previewFitter, ratio); }
void Gallery::SetVideoAspectRatio(float ratio) { SetRatio(videoFitter, ratio); }

void Gallery::ClearPreviewImage() {
  if (Engine::RawImage* image = previewImage.Get()) {
    image->GetNode().SetActive(false);
    image->SetTexture(nullptr);
  }
}

void Gallery::SetVideo(const std::string& url) {
  Engine::RawImage* video = videoImage.Get();
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (!video || !player) return;
  video->GetNode().SetActive(true);
  if (Engine::RawImage* image = previewImage.Get()) image->GetNode().SetActive(false);
  // Once: the first prepared picture becomes the video image's.
  auto token = std::make_shared<Engine::EventToken>();
  auto weakImage = videoImage;
  auto weakPlayer = videoPlayer;
  *token = player->OnPrepareCompleted.Subscribe([token, weakImage, weakPlayer] {
    // The handler ends its own subscription through the shared token; otherwise each SetVideo
    // would leave one more handler on the player.
    token->Remove();
    Engine::RawImage* image = weakImage.Get();
    Engine::VideoPlayer* p = weakPlayer.Get();
    if (image && p) image->SetTexture(p->Texture());
  });
  // A file's path is the player's address as it stands.
  player->SetSource(Engine::VideoSourceKind::Url);
  player->SetUrl(url);
  // Comes after the subscription, so that a completion raised at once is not missed.
  player->Prepare();
}

void Gallery::PlayVideo() {
  if (Engine::VideoPlayer* p = videoPlayer.Get()) p->Play();
}
void Gallery::PauseVideo() {
  if (Engine::VideoPlayer* p = videoPlayer.Get()) p->Pause();
}
void Gallery::StopVideo() {
  if (Engine::VideoPlayer* p = videoPlayer.Get()) p->Stop();
}
bool Gallery::IsVideoPlaying() const {
  const Engine::VideoPlayer* p = videoPlayer.Get();
  return p && p->IsPlaying();
}

}  // namespace Mirvel::Screens
