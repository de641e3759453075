/*
 * Builds one page for each row of a table of flow states and brings up the page whose state the
 * flow has entered. BuildOnboardingPages first sets up what the pages share, such as the video
 * player, the preloaders, the spinner and the retry panel, then makes each page's texts, media and
 * screen component and files the page under its state name. The events handler links the parts:
 * next, retry and debug skip pass through it. After the build, the state runner's changes drive
 * OnboardingPageSwitch, which turns pages on and off.
 */
#include "app/OnboardingPages.h"

#include "engine/AspectRatioFitter.h"
#include "ui/RawImageAspectFitter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppScenes.h"
#include "app/Transcript.h"
#include "engine/CanvasGroup.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "platform/media/ImageDecoder.h"
#include "platform/stategraph/StateGraphRunner.h"
#include "data/CloudBackendHandler.h"
#include "engine/Button.h"
#include "engine/IEventSystemHandler.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "screens/OnboardingEventsHandler.h"
#include "engine/Slider.h"
#include "screens/AndroidNativeVolume.h"
#include "screens/OnboardingMediaPreloader.h"
#include "screens/OnboardingScreen.h"
#include "screens/OnboardingScreenMedia.h"
#include "screens/OnboardingRetryStreaming.h"
#include "screens/OnboardingSkipButton.h"
#include "screens/OnboardingText.h"
#include "screens/OnboardingVideoPlayer.h"
#include "screens/PermissionOnboardingSpinner.h"
#include "screens/OnboardingController.h"
#include "screens/SliderValueToText.h"

namespace Mirvel::App {

namespace {

using Screens::OnboardingScreenMedia;

// The state name serves as the page's node name, as its key in the page switch and, for
// "Welcome.Volume" and "Complete.Page", to pick the special screen type. It must match the
// runner's state name exactly, or the switch does not find the page. A null media leaves the page
// without picture or clip.
struct PageLayout {
  const char* state;
  const char* title;
  const char* description;
  OnboardingScreenMedia::ScreenType type;
  const char* media;  // a file in resources/onboarding, or none
};

// The pages of the shipped onboarding; states without a page keep the
// flow's plain page.
constexpr PageLayout kPages[] = {
    {"Welcome.Intro", "Onboarding.Welcome.Title", "Onboarding.Welcome.Description", OnboardingScreenMedia::ScreenType::Video,
     "onboarding-welcome.mp4"},
    {"Welcome.Explain", "Onboarding.Explain.Title", "Onboarding.Explain.Description",
     OnboardingScreenMedia::ScreenType::Image, "onboarding-explain.png"},
    {"Welcome.Volume", "Onboarding.Volume.Title", "Onboarding.Volume.Description",
     OnboardingScreenMedia::ScreenType::Image, nullptr},
    {"Location.Preparation", "Onboarding.Location.Title", "Onboarding.Location.Description",
     OnboardingScreenMedia::ScreenType::Image, nullptr},
    {"Camera.Preparation", "Onboarding.Camera.Title", "Onboarding.Camera.Description",
     OnboardingScreenMedia::ScreenType::Image, nullptr},
    {"Microphone.Preparation", "Onboarding.Microphone.Title", "Onboarding.Microphone.Description",
     OnboardingScreenMedia::ScreenType::Image, nullptr},
    {"Album.Preparation", "Onboarding.Album.Title", "Onboarding.Album.Description",
     OnboardingScreenMedia::ScreenType::Image, nullptr},
    {"Complete.Page", "Onboarding.Complete.Title", "Onboarding.Complete.Description",
     OnboardingScreenMedia::ScreenType::Image, nullptr},
};

// A file that cannot be read gives null with no log line; one that cannot be decoded is logged and
// gives whatever texture the decoder returned. Neither stops the build of the page.
std::shared_ptr<Engine::Texture2D> ReadPicture(const std::filesystem::path& file) {
  std::optional<std::string> bytes = ReadText(file);
  if (!bytes) return nullptr;
  Platform::Media::DecodedImage decoded = Platform::Media::DecodeImageBytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (decoded.status != Platform::Media::ImageDecodeStatus::Ok) Engine::Log::Error("Onboarding: " + decoded.error);
  return decoded.texture;
}

// The volume page's slider: a press holds the page's polling off the
// slider, the release sets the device volume.
class VolumeSliderRelay : public Engine::Component, public Engine::IPointerDownHandler, public Engine::IPointerUpHandler {
 public:
  Engine::WeakPtr<Screens::OnboardingScreen> page;
  void OnPointerDown(Engine::PointerEventData&) override {
    if (Screens::OnboardingScreen* p = page.Get()) p->SliderInteractionStarted();
  }
  void OnPointerUp(Engine::PointerEventData&) override {
    if (Screens::OnboardingScreen* p = page.Get()) p->SliderInteractionStopped();
  }
};

void AddVolumeSlider(Engine::World& world, Engine::Node& node, Screens::OnboardingScreen& page) {
  page.specialScreenType = Screens::SpecialScreenType::VolumeSlider;
  Engine::Node* sliderNode = UiNode(world, node, "VolumeSlider");
  auto* slider = sliderNode->AddComponent<Engine::Slider>();
  // Set without notifying, so that showing the current volume is not taken for a change made by
  // the visitor.
  slider->SetValueWithoutNotify(Screens::AndroidNativeVolume::GetSystemVolume());
  sliderNode->AddComponent<VolumeSliderRelay>()->page = page.Weak<Screens::OnboardingScreen>();
  page.volumeSlider = slider->Weak<Engine::Slider>();
  Engine::Node* valueNode = UiNode(world, *sliderNode, "Value");
  valueNode->AddComponent<Engine::Text>();
  auto* value = valueNode->AddComponent<Screens::SliderValueToText>();
  // Must be set before SetFloat below, so that the first text is already scaled: a slider at 0.4
  // reads as 40.
  value->factor = 100.0f;  // the volume in percent
  value->SetFloat(slider->Value());
  Engine::Node* prompt = UiNode(world, node, "UnmutePrompt");
  prompt->SetActive(false);
  page.unmutePrompt = prompt->Weak();
}

// A video page's remaining time, replay and sound controls, and the skip
// control every page fades in. The shared next control walks the flow at
// once (scripts and tests rely on it), so it is not faded.
void AddMediaControls(Engine::World& world, Engine::Node& node, OnboardingScreenMedia& media, Engine::Button* skip) {
  if (skip) media.skipButton = skip->Weak<Engine::Button>();
  // Picture pages end here, with no remaining time, replay, sound control or completion report.
  if (media.screenType != OnboardingScreenMedia::ScreenType::Video) return;
  auto* label = UiNode(world, node, "RemainingTime")->AddComponent<Engine::Text>();
  label->SetEnabled(false);
  media.countdownText = label->Weak<Engine::Text>();
  auto weak = media.Weak<OnboardingScreenMedia>();
  Engine::Node* replay = UiNode(world, node, "Replay");
  auto* replayButton = replay->AddComponent<Engine::Button>();
  media.Own(replayButton->OnClick().Subscribe([weak] {
    if (OnboardingScreenMedia* m = weak.Get()) m->ReplayVideo();
  }));
  replay->SetActive(false);
  media.replayButton = replay->Weak();
  Engine::Node* sound = UiNode(world, node, "Sound");
  sound->AddComponent<Engine::Image>();
  UiNode(world, *sound, "Muted")->AddComponent<Engine::Image>();
  auto* soundButton = sound->AddComponent<Engine::Button>();
  media.Own(soundButton->OnClick().Subscribe([weak, &world] {
    OnboardingScreenMedia* m = weak.Get();
    if (!m) return;
    // Toggled first, so the transcript line reports the new state. IsMuted is asked of the class
    // and not of this page, so the answer is the same for all video pages.
    m->ToggleVideoAudio();
    Transcript::Of(world).Write(std::string("onboarding: sound ") + (OnboardingScreenMedia::IsMuted() ? "off" : "on"));
  }));
  media.muteButtonGameobject = sound->Weak();
  // The backend is searched for at each report and not kept, so one created after the build is
  // still found; without one the report is dropped.
  media.completionAnalytics = [&world](const std::string& page, int percent) {
    if (auto* cloud = world.FindComponent<Data::CloudBackendHandler>(true))
      cloud->OnboardingVideoCompletionAnalytics(page, percent);
  };
}

// Enables the page of the state the flow enters and disables the others.
class OnboardingPageSwitch : public Engine::Component {
 public:
  std::map<std::string, Engine::WeakPtr<Screens::OnboardingScreen>> pages;
  Engine::WeakPtr<Engine::Text> plainTitle;

  // The other pages go off before the new one comes on, so two are not up at once. Entering the
  // state already shown skips its disabling and only enables it again. For a state without a page,
  // all pages go off and the plain title keeps its text, so the flow's plain page can show; where
  // there is a page, that title is blanked so it does not show as well.
  void Enter(const std::string& state) {
    for (auto& [name, page] : pages)
      if (Screens::OnboardingScreen* p = page.Get(); p && name != state) p->DisablePage();
    auto it = pages.find(state);
    if (Engine::Text* title = plainTitle.Get(); title && it != pages.end()) title->SetText("");
    if (it != pages.end())
      if (Screens::OnboardingScreen* p = it->second.Get()) p->EnablePage();
  }
};

// The video part of the controller, with the loading spinner and the retry
// panel every page shares.
void AddVideoPart(Engine::World& world, Engine::Node& onboarding, Engine::Node& background, Engine::VideoPlayer& player,
                  Screens::OnboardingEventsHandler* bridge) {
  auto* part = onboarding.AddComponent<Screens::OnboardingVideoPlayer>();
  part->player = player.Weak<Engine::VideoPlayer>();
  if (bridge) part->eventsHandler = bridge->Weak<Screens::OnboardingEventsHandler>();
  if (auto* controller = onboarding.GetComponent<Screens::OnboardingController>())
    controller->video = part->Weak<Screens::IOnboardingVideo>();

  Engine::Node* spinnerNode = UiNode(world, background, "LoadingSpinner");
  spinnerNode->AddComponent<Engine::Image>();
  auto* spinner = spinnerNode->AddComponent<Screens::PermissionOnboardingSpinner>();
  if (bridge) spinner->eventsHandler = bridge->Weak<Screens::OnboardingEventsHandler>();

  Engine::Node* retryNode = UiNode(world, background, "RetryStreaming");
  Engine::Node* panel = UiNode(world, *retryNode, "RetryPanel");
  // Only the panel is hidden. The retry component goes on the parent node, which is left active,
  // so it can work while the panel is down.
  panel->SetActive(false);
  Engine::Button* retryButton = UiNode(world, *panel, "Retry")->AddComponent<Engine::Button>();
  auto* retry = retryNode->AddComponent<Screens::OnboardingRetryStreaming>();
  retry->button = retryButton->GetNode().Weak();
  // Without the events handler a retry or a skip has nothing to report to, so the retry click is
  // not wired and the skip control is not built. The player part, the spinner and the hidden retry
  // panel are there all the same.
  if (!bridge) return;
  retry->eventsHandler = bridge->Weak<Screens::OnboardingEventsHandler>();
  retry->Listen(retryButton->OnClick(), [weakBridge = bridge->Weak<Screens::OnboardingEventsHandler>(),
                                         weakRetry = retry->Weak<Screens::OnboardingRetryStreaming>()] {
    // The button is hidden before the handler is told, so if the retry fails at once and the
    // button is offered again, this hiding does not undo it.
    if (Screens::OnboardingRetryStreaming* r = weakRetry.Get()) r->HideButton();
    if (Screens::OnboardingEventsHandler* b = weakBridge.Get()) b->RetryStreamingButtonClicked();
  });
  bridge->Listen(bridge->OnNoInternetAvailable,
                 [&world] { Transcript::Of(world).Write("onboarding: no internet for the video, retry offered"); });

  // The debug builds' skip control, for a device that finished the onboarding before.
  Engine::Node* skipNode = UiNode(world, background, "OnboardingSkip");
  Engine::Node* skipControl = UiNode(world, *skipNode, "SkipOnboardingDebug");
  skipControl->AddComponent<Engine::Text>()->SetText("Skip");
  auto* skip = skipNode->AddComponent<Screens::OnboardingSkipButton>();
  skip->eventsHandler = bridge->Weak<Screens::OnboardingEventsHandler>();
  skip->Listen(skipControl->AddComponent<Engine::Button>()->OnClick(),
               [weakBridge = bridge->Weak<Screens::OnboardingEventsHandler>()] {
                 if (Screens::OnboardingEventsHandler* b = weakBridge.Get()) b->OnboardingSkippedDebug();
               });
  // Hidden once wired; the skip component is on the parent node, so it does not go inactive with
  // the control.
  skipControl->SetActive(false);
}

}  // namespace

// Expects the events handler at or below the onboarding node, and the flow's own page as a child
// of the background named "Page", before it is called: both are looked up once. Without them the
// pages are still built, but lack the events, the shared skip control or the plain title.
void BuildOnboardingPages(Engine::World& world, Engine::Node& onboarding, Engine::Node& background,
                          Platform::StateGraphs::StateGraphRunner& runner, const std::filesystem::path& resourcesDir) {
  // One player serves all pages: each media component gets the same handle, so two pages cannot
  // play at once. With playOnAwake off, nothing plays before it is asked to.
  auto* player = onboarding.AddComponent<Engine::VideoPlayer>();
  player->playOnAwake = false;
  auto* preloader = world.CreateNode("OnboardingVideoPreloader", &onboarding)->AddComponent<Screens::OnboardingMediaPreloader>();
  // The video pages' preview pictures, shown until their video plays.
  auto* previews = world.CreateNode("OnboardingPreviewImagePreloader", &onboarding)->AddComponent<Screens::OnboardingMediaPreloader>();
  previews->fileEnding = ".jpg";
  auto* pageSwitch = background.AddComponent<OnboardingPageSwitch>();
  // Finds the flow's plain title under "Page". The pages made further down are named after states,
  // so they cannot be mistaken for it; with several matches the last one wins.
  for (Engine::Node* child : background.Children())
    if (child->Name() == "Page")
      for (Engine::Node* inner : child->Children())
        if (inner->Name() == "Title") pageSwitch->plainTitle = inner->GetComponent<Engine::Text>()->Weak<Engine::Text>();

  Engine::Button* skip = nullptr;
  for (Engine::Node* child : background.Children())
    if (child->Name() == "Page")
      for (Engine::Node* inner : child->Children())
        if (inner->Name() == "Skip") skip = inner->GetComponent<Engine::Button>();
  auto* bridge = onboarding.GetComponentInChildren<Screens::OnboardingEventsHandler>(true);
  AddVideoPart(world, onboarding, background, *player, bridge);
  const std::filesystem::path folder = resourcesDir / "onboarding";
  for (const PageLayout& layout : kPages) {
    Engine::Node* node = UiNode(world, background, layout.state);
    node->AddComponent<Engine::CanvasGroup>();
    // The page stays inactive while its components are added and wired, and goes active only near
    // the end of the loop body. Switched on earlier, a component could wake with its handles still
    // empty.
    node->SetActive(false);
    Engine::Node* titleNode = UiNode(world, *node, "Title");
    titleNode->AddComponent<Engine::Text>();
    auto* description = UiNode(world, *node, "Description")->AddComponent<Engine::Text>();
    auto* text = node->AddComponent<Screens::OnboardingText>();
    text->titleLocalization = layout.title;
    text->descriptionTerm = layout.description;
    text->title = titleNode->Weak();
    text->description = description->Weak<Engine::Text>();
    text->panelLayoutElement = description->GetNode().AddComponent<Engine::LayoutElement>()->Weak<Engine::LayoutElement>();
    text->button = UiNode(world, *node, "ButtonArea")->AddComponent<Engine::LayoutElement>()->Weak<Engine::LayoutElement>();
    auto* image = UiNode(world, *node, "Background")->AddComponent<Engine::RawImage>();
    image->SetEnabled(false);
    image->GetNode().AddComponent<Engine::AspectRatioFitter>();
    auto* fitter = image->GetNode().AddComponent<UI::RawImageAspectFitter>();
    auto* media = node->AddComponent<OnboardingScreenMedia>();
    media->screenType = layout.type;
    media->background = image->Weak<Engine::RawImage>();
    media->player = player->Weak<Engine::VideoPlayer>();
    media->videoPreloader = preloader->Weak<Screens::OnboardingMediaPreloader>();
    media->imagePreloader = previews->Weak<Screens::OnboardingMediaPreloader>();
    media->rawImageFitter = fitter->Weak<UI::RawImageAspectFitter>();
    if (bridge) media->onboardingEventsHandler = bridge->Weak<Screens::OnboardingEventsHandler>();
    if (layout.media && layout.type == OnboardingScreenMedia::ScreenType::Video) {
      // Only names the file, which is not opened here: "onboarding-welcome.mp4" gives the name
      // "onboarding-welcome" and a path inside the onboarding folder.
      auto clip = std::make_shared<Engine::VideoClip>();
      clip->name = std::filesystem::path(layout.media).stem().string();
      clip->originalPath = (folder / layout.media).string();
      media->backgroundVideoClip = clip;
    } else if (layout.media) {
      // Unlike a video, a picture is read and decoded right here, so its cost falls on the
      // building of the scene.
      media->backgroundImage = ReadPicture(folder / layout.media);
    }
    // A page is queued for preloading only when its media names a source. Both lists use the state
    // name as key, so a page's video and its preview picture are filed alike.
    if (!media->videoUrlOrI2Term.empty()) preloader->entries.push_back({layout.state, media->videoUrlOrI2Term});
    if (!media->screenshotURL.empty()) previews->entries.push_back({layout.state, media->screenshotURL});
    const std::string state = layout.state;
    media->Listen(media->OnSourceChosen, [&world, state](const std::string& source) {
      if (source != "picture") Transcript::Of(world).Write("onboarding: video " + state + " from the " + source);
    });
    AddMediaControls(world, *node, *media, skip);
    auto* page = node->AddComponent<Screens::OnboardingScreen>();
    page->screenMedia = media->Weak<OnboardingScreenMedia>();
    if (bridge) page->onboardingEventsHandler = bridge->Weak<Screens::OnboardingEventsHandler>();
    if (state == "Welcome.Volume") AddVolumeSlider(world, *node, *page);
    if (state == "Complete.Page") page->specialScreenType = Screens::SpecialScreenType::Complete;
    // Each page's media listens to the same event, so one press of next reaches all of them and
    // not only the page on screen.
    if (bridge)
      media->Listen(bridge->OnNextButton, [weak = media->Weak<OnboardingScreenMedia>()] {
        if (OnboardingScreenMedia* m = weak.Get()) m->OnNextControl();
      });
    node->SetActive(true);
    pageSwitch->pages[state] = page->Weak<Screens::OnboardingScreen>();
  }
  // Subscribed once every page is filed, so each change from here on can find its page. The state
  // being left is ignored, as Enter turns off all pages but the new one anyway.
  runner.Listen(runner.OnStateChanged, [weak = pageSwitch->Weak<OnboardingPageSwitch>()](const std::string&,
                                                                                          const std::string& to) {
    if (OnboardingPageSwitch* s = weak.Get()) s->Enter(to);
  });
}

}  // namespace Mirvel::App
