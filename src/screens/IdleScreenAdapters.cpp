/*
 * Two thin forwarding components: each call looks up one of two weak handles at that moment, so a
 * target may be set late or disappear between calls without leaving a dangling pointer.
 * Idle-screen requests go to IdleScreenBehaviour, the rest to the remaining implementation of the
 * same interface. Without a target, queries give false or null, commands do nothing, and callbacks
 * are still called so that their callers can go on.
 */
#include "screens/IdleScreenAdapters.h"

#include <utility>

#include "screens/IdleScreenBehaviour.h"

namespace Mirvel::Screens {

// ---- tour progress ----

bool IdleScreenProgressTools::IsLivestreamModeEnabled() const {
  const Location::IProgressGuideTools* rest = others.Get();
  return rest && rest->IsLivestreamModeEnabled();
}

void IdleScreenProgressTools::ShowIdleScreen(std::function<void()> appeared) {
  // For a guest, appeared runs after the fade if the idle screen has fadeInIdleScreen set,
  // otherwise before this call returns. The return also keeps the moved-from callback from
  // reaching the line below.
  if (IdleScreenBehaviour* idle = idleScreen.Get()) return idle->ShowIdleScreen(true, false, std::move(appeared));
  if (appeared) appeared();
}

void IdleScreenProgressTools::SyncedShowIdleScreen() {
  if (Location::IProgressGuideTools* rest = others.Get()) rest->SyncedShowIdleScreen();
}

bool IdleScreenProgressTools::IsMarkerTutorialShown() const {
  const Location::IProgressGuideTools* rest = others.Get();
  return rest && rest->IsMarkerTutorialShown();
}

void IdleScreenProgressTools::FinishEditToolbar() {
  if (Location::IProgressGuideTools* rest = others.Get()) rest->FinishEditToolbar();
}

void IdleScreenProgressTools::ResetObjectManipulation() {
  if (Location::IProgressGuideTools* rest = others.Get()) rest->ResetObjectManipulation();
}

void IdleScreenProgressTools::CloseGuideEditing() {
  if (Location::IProgressGuideTools* rest = others.Get()) rest->CloseGuideEditing();
}

void IdleScreenProgressTools::OnSceneChangedForEditor() {
  if (Location::IProgressGuideTools* rest = others.Get()) rest->OnSceneChangedForEditor();
}

// ---- fullscreen media ----

void IdleScreenFullscreenHost::ShowIdleScreen() {
  if (IdleScreenBehaviour* idle = idleScreen.Get()) idle->ShowIdleScreen(true, false, {});
}

void IdleScreenFullscreenHost::AllowLandscapeRotation() {
  if (Content::IFullscreenHost* rest = others.Get()) rest->AllowLandscapeRotation();
}

void IdleScreenFullscreenHost::RestoreConfiguredOrientations() {
  if (Content::IFullscreenHost* rest = others.Get()) rest->RestoreConfiguredOrientations();
}

void IdleScreenFullscreenHost::GetThumbnailForVideo(const std::string& videoPath, ThumbnailDone done) {
  if (Content::IFullscreenHost* rest = others.Get()) return rest->GetThumbnailForVideo(videoPath, std::move(done));
  // Without a target the answer comes before this call returns, so callers must be ready for done
  // to run inside it, with a null thumbnail.
  if (done) done(nullptr);
}

Engine::Camera* IdleScreenFullscreenHost::ARCamera() {
  Content::IFullscreenHost* rest = others.Get();
  return rest ? rest->ARCamera() : nullptr;
}

}  // namespace Mirvel::Screens
