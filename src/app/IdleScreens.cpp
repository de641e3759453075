/*
 * Assembles a guest's idle screen and links it into the guided tour, the closing of AR and the
 * fullscreen viewer. BuildIdleScreen first creates the screen and its sign-in source, then hands
 * weak handles to whichever optional parts were given. Questions from the content manager go to a
 * progress-tools component that knows the idle screen and has GuideEditingTools behind it for the
 * rest. The viewer's existing host is wrapped in the same way, so it must be set before this runs.
 * CloudSignIn and a small watcher turn backend and visibility changes into an event and transcript
 * lines.
 */
#include "app/IdleScreens.h"

#include "app/AppScenes.h"
#include "app/ICloudBackendHandler.h"
#include "app/Transcript.h"
#include "ar/calibration/MarkerTutorialController.h"
#include "ar/scene/ARSceneManager.h"
#include "content/FullscreenCollaborators.h"
#include "content/FullscreenMediaController.h"
#include "data/ILoginState.h"
#include "editor/EditToolbar.h"
#include "editor/ObjectManipulation.h"
#include "editor/DeridiriManager.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/ContentManagerCollaborators.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/TourCommandInterpreter.h"
#include "screens/IdleScreenAdapters.h"
#include "screens/IdleScreenBehaviour.h"
#include "screens/ScreensCollaborators.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::App {

namespace {

// What closing AR asks besides the idle screen: the guided tour's synced
// idle screen and live-stream mode, the marker tutorial, and the content
// editor's save of a guide's or creator's edits, which also hides the edit
// toolbar and lets go of what the editor holds.
class GuideEditingTools : public Engine::Component, public Location::IProgressGuideTools {
 public:
  // Both handles may stay empty or expire. The methods then answer false or do nothing, so closing
  // AR works without a guide or an editor.
  Engine::WeakPtr<Multiuser::GuideModeController> guide;
  Engine::WeakPtr<Editor::DeridiriManager> contentScreen;

  bool IsLivestreamModeEnabled() const override { return guide.Get() && guide.Get()->IsLivestreamModeEnabled(); }
  // There is no screen to wait for here, so `appeared` runs before this call returns and a caller
  // that continues in it is never left hanging.
  void ShowIdleScreen(std::function<void()> appeared) override {
    if (appeared) appeared();
  }
  void SyncedShowIdleScreen() override {
    if (auto* g = guide.Get()) g->SyncedShowIdleScreen(true);
  }
  // The tutorial is looked up on each call instead of being stored, so one created after this
  // component is still found.
  bool IsMarkerTutorialShown() const override {
    auto* tutorial = GetWorld().FindComponent<ARCalibration::MarkerTutorialController>(true);
    return tutorial && tutorial->IsShown();
  }
  void FinishEditToolbar() override {
    if (auto* toolbar = GetWorld().FindComponent<Editor::EditToolbar>(true); toolbar && toolbar->IsShown())
      toolbar->Show(false);
  }
  void ResetObjectManipulation() override {
    if (auto* manipulation = GetWorld().FindComponent<Editor::ObjectManipulation>(true))
      manipulation->DropAndDeselect(true);
  }
  void CloseGuideEditing() override {
    if (auto* screen = contentScreen.Get()) screen->SaveChanges(false, false, false);
  }
  void OnSceneChangedForEditor() override {}
};

// The cloud backend's sign-in as the idle screen hears it. The backend
// signs in anonymously only until accounts exist.
class CloudSignIn : public Engine::Component, public Screens::ICloudSignIn {
 public:
  Engine::WeakPtr<General::ICloudBackendHandler> cloud;
  Engine::Event<bool>& OnCloudLoginSucceeded() override { return signedIn_; }

 protected:
  // `cloud` is read once, here, so it must be assigned before Start runs. With no backend at that
  // moment the event is never raised. The backend's event carries no value; each sign-in is passed
  // on as `true`.
  void Start() override {
    if (General::ICloudBackendHandler* backend = cloud.Get())
      Own(backend->OnCloudLoginSucceeded().Subscribe([this] { signedIn_.Raise(true); }));
  }

 private:
  Engine::Event<bool> signedIn_;
};

}  // namespace

void BuildIdleScreen(Engine::World& world, Engine::Node& canvas, Engine::Node& managers, const IdleParts& parts) {
  Engine::Node* black = UiNode(world, canvas, "BlackFade");
  auto* blackGroup = black->AddComponent<Engine::CanvasGroup>();
  // The black layer starts fully transparent, so it hides nothing until a fade raises its alpha.
  blackGroup->SetAlpha(0.0f);
  Engine::Node* idleNode = UiNode(world, canvas, "IdleScreen");
  auto* idleGroup = idleNode->AddComponent<Engine::CanvasGroup>();
  auto* login = UiNode(world, *idleNode, "Login")->AddComponent<Engine::Button>();
  auto* idle = idleNode->AddComponent<Screens::IdleScreenBehaviour>();
  idle->fadeInIdleScreen = true;
  idle->blackImageCanvasGroup = blackGroup->Weak<Engine::CanvasGroup>();
  idle->canvasGroup = idleGroup->Weak<Engine::CanvasGroup>();
  idle->loginButton = login->Weak<Engine::Button>();
  idle->poiPanel = parts.panel;
  auto* signIn = world.CreateNode("CloudSignIn", &managers)->AddComponent<CloudSignIn>();
  signIn->cloud = parts.cloud;
  idle->cloudSignIn = signIn->Weak<Screens::ICloudSignIn>();
  // The transcript follows what a guest would see, the screen's opacity.
  struct Watch : Engine::Component {
    Engine::WeakPtr<Screens::IdleScreenBehaviour> screen;
    // Holds last frame's answer, so a line is written only on a change: hidden, shown, shown,
    // hidden over four frames gives one "shown" and one "hidden". Starting at false keeps an
    // initially hidden screen silent.
    bool shown = false;
    void Update() override {
      Screens::IdleScreenBehaviour* s = screen.Get();
      // An expired handle counts as hidden, so a screen destroyed while visible still gets its
      // closing line.
      const bool now = s && s->IsVisible();
      if (now != shown) Transcript::Of(GetWorld()).Write(now ? "idle screen: shown" : "idle screen: hidden");
      shown = now;
    }
  };
  // The watcher sits under `managers`, not on the idle node, so its updates don't depend on the
  // node it observes.
  world.CreateNode("IdleScreenTranscript", &managers)->AddComponent<Watch>()->screen =
      idle->Weak<Screens::IdleScreenBehaviour>();

  // The interpreter and the guide get the same screen, so a tour command and the guide's own calls
  // act on one state.
  if (parts.interpreter) parts.interpreter->idleScreen = idle->Weak<Multiuser::IGuideIdleScreen>();
  if (parts.guide) parts.guide->idleScreen = idle->Weak<Multiuser::IGuideIdleScreen>();

  auto* tools = world.CreateNode("GuideEditingTools", &managers)->AddComponent<GuideEditingTools>();
  if (parts.guide) tools->guide = parts.guide->Weak<Multiuser::GuideModeController>();
  if (parts.contentScreen) tools->contentScreen = parts.contentScreen->Weak<Editor::DeridiriManager>();
  // The content manager holds one tools handle, so the two sources are chained: this component
  // gets the idle screen directly and GuideEditingTools as `others`.
  auto* progressTools = world.CreateNode("IdleProgressTools", &managers)->AddComponent<Screens::IdleScreenProgressTools>();
  progressTools->idleScreen = idle->Weak<Screens::IdleScreenBehaviour>();
  progressTools->others = tools->Weak<Location::IProgressGuideTools>();
  if (parts.content) parts.content->guideTools = progressTools->Weak<Location::IProgressGuideTools>();

  if (parts.viewer) {
    auto* host = world.CreateNode("IdleFullscreenHost", &managers)->AddComponent<Screens::IdleScreenFullscreenHost>();
    host->idleScreen = idle->Weak<Screens::IdleScreenBehaviour>();
    // The old host must be copied before the next line replaces it. In the other order `others`
    // would point back at this host and the original would be lost. Assigning the viewer's host
    // again later would drop this link.
    host->others = parts.viewer->host;
    parts.viewer->host = host->Weak<Content::IFullscreenHost>();
  }

}

}  // namespace Mirvel::App
