// IdleScreenAdapters: the idle screen in the shapes tour progress and the
// fullscreen media viewer ask for. Each adapter answers the idle-screen
// calls of its interface with the idle screen and passes every other call
// to `others` (the rest of that interface, built elsewhere); an unset or
// gone `others` gets the neutral answer its interface names.
//
// IdleScreenProgressTools::ShowIdleScreen fades the idle screen in and runs
// `appeared` when it has (at once without an idle screen, so closing AR
// never waits on a screen that is not there).
// Owner: their node (the scene builder sets the handles). Thread rules:
// main thread only.
#pragma once

#include <functional>
#include <string>

#include "content/FullscreenCollaborators.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "location/ContentManagerCollaborators.h"

namespace Mirvel::Screens {

class IdleScreenBehaviour;

class IdleScreenProgressTools : public Engine::Component, public Location::IProgressGuideTools {
 public:
  Engine::WeakPtr<IdleScreenBehaviour> idleScreen;
  Engine::WeakPtr<Location::IProgressGuideTools> others;

  bool IsLivestreamModeEnabled() const override;
  void ShowIdleScreen(std::function<void()> appeared) override;
  void SyncedShowIdleScreen() override;
  bool IsMarkerTutorialShown() const override;
  void FinishEditToolbar() override;
  void ResetObjectManipulation() override;
  void CloseGuideEditing() override;
  void OnSceneChangedForEditor() override;
};

class IdleScreenFullscreenHost : public Engine::Component, public Content::IFullscreenHost {
 public:
  Engine::WeakPtr<IdleScreenBehaviour> idleScreen;
  Engine::WeakPtr<Content::IFullscreenHost> others;

  // Fades the idle screen in (a guest's; hidden for everyone else).
  void ShowIdleScreen() override;
  void AllowLandscapeRotation() override;
  void RestoreConfiguredOrientations() override;
  void GetThumbnailForVideo(const std::string& videoPath, ThumbnailDone done) override;
  Engine::Camera* ARCamera() override;
};

}  // namespace Mirvel::Screens
