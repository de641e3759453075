/*
 * Builds the onboarding's node tree and connects its parts by weak pointers, so a part that has
 * gone is skipped and not called. Button clicks go to the controller or to the event bridge, and
 * the state graph runner reports each state change back to the title text and the transcript. The
 * controller reaches the bottom sheet, the map and the audio through one adapter component, which
 * looks most of them up at the moment of the call. BuildOnboarding must run before JoinOnboarding,
 * which searches for the adapter and the camera view that the first call created.
 */
#include "app/OnboardingScreens.h"

#include <string>

#include "app/AppScenes.h"
#include "app/Global.h"
#include "app/OnboardingPages.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "content/AudioManager.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/stategraph/StateGraphRunner.h"
#include "screens/CameraOnboardingViewController.h"
#include "screens/OnboardingCollaborators.h"
#include "screens/OnboardingController.h"
#include "screens/OnboardingEventsHandler.h"
#include "screens/OnboardingPageSwiper.h"
#include "ui/PoiBehaviour.h"
#include "ui/PoiPanelLayoutController.h"

namespace Mirvel::App {

namespace {

using Platform::StateGraphs::StateGraphRunner;

// What the onboarding needs of the rest of the app: the bottom sheet it
// covers, the map start, the intro audio and the analytics (the log: the
// cloud backend has no analytics yet).
class OnboardingLinks : public Engine::Component,
                        public Screens::IOnboardingBottomSheet,
                        public Screens::IOnboardingApp,
                        public Screens::IOnboardingAnalytics {
 public:
  // Empty until JoinOnboarding sets it; until then a request for the intro audio does nothing.
  Engine::WeakPtr<Content::AudioManager> audio;

  // Reads 0 when there is no sheet canvas, while the setter below drops its value in that case.
  int CanvasSortOrder() const override {
    Engine::Canvas* canvas = SheetCanvas();
    return canvas ? canvas->SortOrder() : 0;
  }
  void SetCanvasSortOrder(int order) override {
    if (Engine::Canvas* canvas = SheetCanvas()) canvas->SetSortOrder(order);
  }
  // Returned by value, so a caller can keep it and hand it back to the setter after changing the
  // sheet. Without a layout controller the answer is a plain portrait preference.
  UI::LayoutPreference PortraitPreference() const override {
    UI::PoiPanelLayoutController* layout = Layout();
    return layout ? layout->_portrait : UI::LayoutPreference{UI::LayoutPreference::Type::portrait};
  }
  UI::LayoutPreference LandscapePreference() const override {
    UI::PoiPanelLayoutController* layout = Layout();
    return layout ? layout->_landscape : UI::LayoutPreference{UI::LayoutPreference::Type::landscape};
  }
  // SetLayout takes both orientations at once, so each setter passes the other orientation's
  // current value through; otherwise setting one would overwrite the other.
  void SetPortraitPreference(const UI::LayoutPreference& preference) override {
    if (UI::PoiPanelLayoutController* layout = Layout()) layout->SetLayout(preference, layout->_landscape);
  }
  void SetLandscapePreference(const UI::LayoutPreference& preference) override {
    if (UI::PoiPanelLayoutController* layout = Layout()) layout->SetLayout(layout->_portrait, preference);
  }
  // The callback also runs when there is no panel to hide, at once and within this call; a caller
  // that waits for it would otherwise never go on.
  void HideFully(std::function<void()> onHidden) override {
    if (UI::PoiBehaviour* panel = GetWorld().FindComponent<UI::PoiBehaviour>(true))
      panel->Hide(true, std::move(onHidden));
    else if (onHidden)
      onHidden();
  }

  void InitMap() override {
    if (General::Global::isInstantiated())
      if (General::Global* global = General::Global::Instance()) global->InitMap();
  }
  void PlayIntroAudio() override {
    if (Content::AudioManager* player = audio.Get()) player->PlayIntroAudio();
  }

  // Written as a log line: 42 seconds gives "analytics: finished_onboarding_in 42".
  void FinishedOnboardingAnalytics(int seconds) override {
    Analytics("finished_onboarding_in " + std::to_string(seconds));
  }
  void OnboardingProgressOnQuitAnalytics(int progress) override {
    Analytics("onboarding_progress_on_quit " + std::to_string(progress));
  }
  // Uses the same key as the numeric overload, so a reader of the log must accept both a number
  // and a page name after it.
  void OnboardingProgressOnQuitAnalytics(const std::string& pageName) override {
    Analytics("onboarding_progress_on_quit " + pageName);
  }

 private:
  // Searched for on each call and not cached, so the sheet may be built after the onboarding. Null
  // when there is no panel or no canvas above it.
  Engine::Canvas* SheetCanvas() const {
    UI::PoiBehaviour* panel = GetWorld().FindComponent<UI::PoiBehaviour>(true);
    return panel ? panel->GetNode().GetComponentInParent<Engine::Canvas>(true) : nullptr;
  }
  UI::PoiPanelLayoutController* Layout() const { return GetWorld().FindComponent<UI::PoiPanelLayoutController>(true); }
  static void Analytics(const std::string& line) { General::Logger::LogToUI(General::Logger::LogType::Logic, "analytics: " + line); }
};

// The name goes to the node only; the button gets no label text here.
Engine::Button* AddButton(Engine::World& world, const char* name, Engine::Node* parent) {
  return UiNode(world, *parent, name)->AddComponent<Engine::Button>();
}

}  // namespace

// The controller decides on its first frame whether to show itself, so all it needs from this
// function has to be assigned before that frame runs. The intro audio and the AR link follow
// later.
Screens::OnboardingController* BuildOnboarding(Engine::World& world, Engine::Node& ui, Engine::Node& modalCanvas,
                                               const std::filesystem::path& resourcesDir) {
  Engine::Node* canvasNode = world.CreateNode("Onboarding Canvas", &ui);
  auto* canvas = canvasNode->AddComponent<Engine::Canvas>();
  Engine::Node* onboarding = UiNode(world, *canvasNode, "Onboarding");
  auto* group = onboarding->AddComponent<Engine::CanvasGroup>();
  auto* controller = onboarding->AddComponent<Screens::OnboardingController>();
  controller->canvasGroup = group->Weak<Engine::CanvasGroup>();
  controller->onboardingCanvas = canvas->Weak<Engine::Canvas>();
  controller->onboardingObject = onboarding->Weak();
  // One component fills three of the controller's interfaces. It has to sit on the controller's
  // own node, because JoinOnboarding looks for it there.
  auto* links = onboarding->AddComponent<OnboardingLinks>();
  controller->bottomSheet = links->Weak<Screens::IOnboardingBottomSheet>();
  controller->app = links->Weak<Screens::IOnboardingApp>();
  controller->analytics = links->Weak<Screens::IOnboardingAnalytics>();

  // The swipe onboarding: one page whose Start button finishes it.
  Engine::Node* swiperNode = UiNode(world, *onboarding, "Screen Swipe");
  auto* swiper = swiperNode->AddComponent<Screens::OnboardingPageSwiper>();
  Engine::Node* content = UiNode(world, *swiperNode, "Content");
  // Relies on UiNode giving the node a RectTransform; the result is used without a null check.
  swiper->content = content->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
  Engine::Node* welcome = UiNode(world, *content, "Welcome");
  Engine::Button* start = AddButton(world, "Start", welcome);
  controller->swiper = swiper->Weak<Screens::OnboardingPageSwiper>();
  Engine::Node* pagination = UiNode(world, *onboarding, "Pagination");
  controller->pagination = pagination->AddComponent<Engine::CanvasGroup>()->Weak<Engine::CanvasGroup>();
  // The click handler holds the controller weakly, so a click that comes after the controller is
  // gone does nothing.
  auto weakController = controller->Weak<Screens::OnboardingController>();
  controller->Listen(start->OnClick(), [weakController] {
    if (Screens::OnboardingController* c = weakController.Get()) c->FinishedOnboarding();
  });

  // The permission onboarding: the graph decides the page; the page view's
  // buttons reach the bridge.
  Engine::Node* graphNode = UiNode(world, *onboarding, "Permission Onboarding");
  auto* runner = graphNode->AddComponent<StateGraphRunner>();
  // Switched off before the graph loads and not switched on again in this function, so building
  // the scene does not by itself set the flow going.
  runner->SetEnabled(false);
  const std::filesystem::path graphFile = resourcesDir / "onboarding" / "PermissionOnboarding.json";
  std::string problem;
  // A graph that cannot be read or loaded is logged and building goes on, so the rest of the tree
  // still exists. The optional stays in scope in the else branch, where it is known to hold a
  // value.
  if (std::optional<std::string> graph = ReadText(graphFile); !graph)
    Engine::Log::Error("Onboarding: cannot read " + graphFile.string());
  else if (runner->LoadGraph(*graph, &problem) != Platform::StateGraphs::StateGraphLoadResult::Ok)
    Engine::Log::Error("Onboarding: " + graphFile.string() + ": " + problem);
  auto* bridge = graphNode->AddComponent<Screens::OnboardingEventsHandler>();
  Engine::Node* background = UiNode(world, *graphNode, "Background");
  // The page, its title and its buttons are children of this node, so they stay hidden with it.
  // The bridge gets a pointer to it below.
  background->SetActive(false);
  bridge->background = background->Weak();
  bridge->stateMachine = runner->Weak<StateGraphRunner>();
  Engine::Node* page = UiNode(world, *background, "Page");
  auto* title = UiNode(world, *page, "Title")->AddComponent<Engine::Text>();
  auto weakBridge = bridge->Weak<Screens::OnboardingEventsHandler>();
  // The helper captures locals by reference and must not outlive this function. The click handler
  // it registers copies the weak bridge and the function pointer instead, which is why the press
  // functions below may not capture anything.
  auto bind = [&](const char* name, void (*press)(Screens::OnboardingEventsHandler&)) {
    Engine::Button* button = AddButton(world, name, page);
    bridge->Listen(button->OnClick(), [weakBridge, press] {
      if (Screens::OnboardingEventsHandler* b = weakBridge.Get()) press(*b);
    });
  };
  bind("Next", [](Screens::OnboardingEventsHandler& b) { b.NextButtonClicked(); });
  bind("Back", [](Screens::OnboardingEventsHandler& b) { b.BackButtonClicked(); });
  bind("Skip", [](Screens::OnboardingEventsHandler& b) { b.SkipButtonClicked(true); });
  bind("Settings", [](Screens::OnboardingEventsHandler& b) { b.OpenSettingsClicked(); });
  // The title shows the state's name as it stands in the graph, for example Location.Preparation.
  // The world is captured by reference and has to outlive the runner's event.
  runner->Listen(runner->OnStateChanged, [&world, weakTitle = title->Weak<Engine::Text>()](const std::string&,
                                                                                            const std::string& to) {
    // An empty target means no state was entered; the last title stays and nothing is written.
    if (to.empty()) return;
    if (Engine::Text* t = weakTitle.Get()) t->SetText(to);
    Transcript::Of(world).Write("onboarding: page " + to);
  });
  controller->eventsHandler = bridge->Weak<Screens::OnboardingEventsHandler>();
  // Comes after the runner and the background exist, since the pages are placed under the one and
  // follow the states of the other.
  BuildOnboardingPages(world, *onboarding, *background, *runner, resourcesDir);

  controller->Listen(controller->OnOnboardingShow, [&world] { Transcript::Of(world).Write("onboarding: shown"); });
  controller->Listen(controller->OnOnboardingHide, [&world] { Transcript::Of(world).Write("onboarding: hidden"); });

  // The camera onboarding, a modal view; AR start asks it.
  Engine::Node* camera = UiNode(world, modalCanvas, "CameraOnboarding");
  camera->AddComponent<Engine::CanvasGroup>();
  // Parented to the modal canvas and not to the onboarding node, so hiding the onboarding does not
  // hide this view.
  auto* cameraView = camera->AddComponent<Screens::CameraOnboardingViewController>();
  cameraView->continueButton = AddButton(world, "Continue", camera)->Weak<Engine::Button>();
  return controller;
}

// Either pointer may be null, and its link is then left as it was. The camera view is found by its
// type in the world, so this expects a single one.
void JoinOnboarding(Engine::World& world, Screens::OnboardingController& onboarding, Content::AudioManager* audio,
                    ARCalibration::ARCalibrationManager* ar) {
  if (auto* links = onboarding.GetNode().GetComponent<OnboardingLinks>())
    if (audio) links->audio = audio->Weak<Content::AudioManager>();
  if (ar)
    if (auto* camera = world.FindComponent<Screens::CameraOnboardingViewController>(true))
      ar->cameraOnboarding = camera->Weak<ARCalibration::ICameraOnboarding>();
}

}  // namespace Mirvel::App
