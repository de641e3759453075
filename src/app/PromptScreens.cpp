/*
 * Connects popups, notifications, toasts and the help window to the screens, icons and sound they
 * share. PromptScreensOf packs the state of the other screens into functions that look it up at
 * each call, and ConnectPrompts gives these to the prompts and to UiSound. UiSound loads its clip
 * once at the start and plays it on request if the screens allow it. ConnectPrompts also builds
 * the camera help and links it to the camera onboarding.
 */
#include "app/PromptScreens.h"

#include <iterator>
#include <optional>
#include <vector>

#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "content/FullscreenMediaController.h"
#include "data/AssetDownloadResult.h"
#include "data/DecodedAudioClip.h"
#include "data/UploadDownloadManager.h"
#include "editor/DeridiriManager.h"
#include "engine/AudioSource.h"
#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "screens/CameraOnboardingViewController.h"
#include "screens/OnboardingController.h"
#include "ui/HelpScreenOpener.h"
#include "ui/HelpScreenPage.h"
#include "ui/HelpScreenSwipeController.h"
#include "ui/HelpScreenSwipePage.h"
#include "ui/HelpScreenViewController.h"
#include "ui/IconRepository.h"
#include "ui/InfoOverlay.h"
#include "ui/Notification.h"
#include "ui/PopupWindow.h"
#include "ui/PromptWindowReferenceHandler.h"

namespace Mirvel::App {

namespace {

// Holds localization terms, not finished text. The pointers are to string literals, so entries can
// be copied freely without owning anything.
struct HelpPageTerms {
  const char* title;
  const char* message;
};

// The camera help a visitor sees after refusing the camera: why, how to
// allow it, and what comes after.
const HelpPageTerms kCameraHelpPages[] = {
    {"Help.Camera.Why.Title", "Help.Camera.Why.Message"},
    {"Help.Camera.Allow.Title", "Help.Camera.Allow.Message"},
    {"Help.Camera.Marker.Title", "Help.Camera.Marker.Message"},
};

// Looks for a canvas from the node upwards. No value means no node or no canvas, which differs
// from a canvas whose order is 0.
std::optional<int> SortOrderAbove(Engine::Node* node) {
  Engine::Canvas* canvas = node ? node->GetComponentInParent<Engine::Canvas>(true) : nullptr;
  return canvas ? std::optional<int>(canvas->SortOrder()) : std::nullopt;
}

// Writes one line with the filled page titles in brackets, then the shown title. With titles A and
// B, an empty third page and A shown, it reads "help: [A] [B] A". Missing pages or handlers
// shorten the line but do not suppress it.
void WriteHelpPages(Engine::World& world, const UI::HelpScreenViewController& help) {
  UI::PromptWindowReferenceHandler* handler = help.ReferenceHandler();
  UI::HelpScreenSwipeController* swipe = handler ? handler->swipeController.Get() : nullptr;
  std::string line = "help:";
  if (swipe)
    for (const auto& weak : swipe->pages)
      if (UI::HelpScreenSwipePage* page = weak.Get())
        if (Engine::Text* title = page->titleText.Get(); title && !title->GetText().empty())
          line += " [" + title->GetText() + "]";
  if (!help.ShownTitle().empty()) line += " " + help.ShownTitle();
  Transcript::Of(world).Write(line);
}

}  // namespace

// Reads clipAddress once, so the address has to be set before this runs; an empty one means no
// load and no sound. The load may end after the component is gone, hence the weak reference and
// the anchor's flag.
void UiSound::Start() {
  if (clipAddress.empty()) return;
  auto self = Weak<UiSound>();
  Data::UploadDownloadManager::LoadAsset<Data::AudioClipAsset>(
      clipAddress,
      [self](std::shared_ptr<Data::AssetDownloadResult> result) {
        UiSound* sound = self.Get();
        // An absent result or a clip of another type gives null here. Then, as after a failed
        // load, clip_ stays empty and later requests remain silent.
        auto decoded = result ? std::dynamic_pointer_cast<Data::DecodedAudioClip>(result->audioClip) : nullptr;
        if (!sound || !decoded) return;
        sound->clip_ = std::make_shared<const Engine::AudioClip>(decoded->name, decoded->channels,
                                                                  decoded->frequency, decoded->data);
      },
      [](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) {}, {}, Anchor().Flag());
}

// A request that comes before the clip has loaded is dropped, not played later. The transcript
// line follows PlayOneShot, so it records only sounds that were handed to the source.
void UiSound::PlayIfAllowed() {
  Engine::AudioSource* source = oneshotAudioSource.Get();
  if (!clip_ || !source || !UI::Prompt::SoundAllowed(screens)) return;
  source->PlayOneShot(clip_);
  Transcript::Of(GetWorld()).Write("sound: " + clipAddress);
}

// The functions hold weak references and read the state when called, so the result can be copied
// to several prompts and still follow the screens. A part missing from the start leaves its
// functions unset; one that goes later reads as not visible and without a sort order.
UI::PromptScreens PromptScreensOf(const PromptParts& parts) {
  UI::PromptScreens screens;
  if (parts.onboarding) {
    Engine::WeakPtr<Screens::OnboardingController> onboarding = parts.onboarding->Weak<Screens::OnboardingController>();
    screens.onboardingVisible = [onboarding] {
      Screens::OnboardingController* o = onboarding.Get();
      return o && o->IsVisible();
    };
    screens.onboardingSortOrder = [onboarding]() -> std::optional<int> {
      Screens::OnboardingController* o = onboarding.Get();
      Engine::Canvas* canvas = o ? o->onboardingCanvas.Get() : nullptr;
      return canvas ? std::optional<int>(canvas->SortOrder()) : std::nullopt;
    };
  }
  if (parts.viewer) {
    Engine::WeakPtr<Content::FullscreenMediaController> viewer =
        parts.viewer->Weak<Content::FullscreenMediaController>();
    screens.fullscreenMediaVisible = [viewer] {
      Content::FullscreenMediaController* v = viewer.Get();
      return v && v->isVisible;
    };
    screens.fullscreenMediaSortOrder = [viewer]() -> std::optional<int> {
      Content::FullscreenMediaController* v = viewer.Get();
      // The viewer's order comes from a canvas found from its node upwards, while onboarding names
      // its canvas directly.
      return v ? SortOrderAbove(&v->GetNode()) : std::nullopt;
    };
  }
  if (parts.contentScreen) {
    Engine::WeakPtr<Editor::DeridiriManager> content = parts.contentScreen->Weak<Editor::DeridiriManager>();
    screens.guideModeContentVisible = [content] {
      Editor::DeridiriManager* c = content.Get();
      return c && c->isOpen;
    };
  }
  return screens;
}

// Optional parts are skipped one by one, so a missing overlay or popup does not stop the rest.
// Call it once per world: every call creates another sound node and camera help node.
PromptConnections ConnectPrompts(Engine::World& world, const PromptParts& parts) {
  const UI::PromptScreens screens = PromptScreensOf(parts);
  auto settings = General::ActiveProjectConfiguration::Current();

  // The page count comes from the same table that fills the opener below, so adding an entry there
  // extends both.
  UI::HelpScreenViewController* help =
      UI::HelpScreenViewController::BuildDefault(world, parts.popUpCanvas, static_cast<int>(std::size(kCameraHelpPages)));
  if (parts.ar) {
    Engine::WeakPtr<ARCalibration::ARCalibrationManager> ar = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
    help->usesCloudAnchors = [ar] {
      ARCalibration::ARCalibrationManager* a = ar.Get();
      return a && a->UseCloudAnchors();
    };
  }
  if (auto* canvas = parts.popUpCanvas ? parts.popUpCanvas->GetComponent<Engine::Canvas>() : nullptr)
    help->popUpCanvas = canvas->Weak<Engine::Canvas>();
  // The window is visible before its pages are filled: they are read a frame later.
  help->Listen(help->OnViewDidBecomeVisible, [&world, weak = help->Weak<UI::HelpScreenViewController>()] {
    UI::HelpScreenViewController* h = weak.Get();
    if (!h) return;
    // The window can vanish within that frame, so it owns the task and the weak reference is asked
    // again before the pages are read.
    h->Own(world.GetScheduler().NextFrame(
        [&world, weak] {
          if (UI::HelpScreenViewController* shown = weak.Get()) WriteHelpPages(world, *shown);
        },
        h->Anchor().Flag()));
  });

  // The same pictures serve the popups' icons and the toasts' named icons.
  UI::PromptWindowReferenceHandler* handler = parts.popup ? parts.popup->ReferenceHandler() : nullptr;
  // Prefers the popup's own repository and falls back to the default. The overlay's function
  // shares ownership, so the icons outlive the popup if need be.
  std::shared_ptr<const UI::IconRepository> icons =
      handler && handler->iconRepository ? handler->iconRepository : UI::IconRepository::Default();
  if (parts.overlay)
    parts.overlay->iconByName = [icons](const std::string& name) { return icons->FindByName(name); };

  Engine::Node* soundNode = world.CreateNode("OneShotAudio", parts.popUpCanvas);
  auto* source = soundNode->AddComponent<Engine::AudioSource>();
  source->playOnAwake = false;
  auto* sound = soundNode->AddComponent<UiSound>();
  sound->oneshotAudioSource = source->Weak<Engine::AudioSource>();
  sound->screens = screens;
  // Only a project with its own sound has the prompts and toasts play it.
  const bool hasSound = settings && settings->ToastAudio.IsSet();
  if (hasSound) sound->clipAddress = settings->ToastAudio.name;
  auto play = [weakSound = sound->Weak<UiSound>()] {
    if (UiSound* s = weakSound.Get()) s->PlayIfAllowed();
  };
  // The list may contain null entries for missing prompts. Each real one gets the screens even in
  // a project without a sound.
  for (UI::Prompt* prompt : std::vector<UI::Prompt*>{parts.popup, parts.notification, help}) {
    if (!prompt) continue;
    prompt->screens = screens;
    // The prompt checks the muting screens itself.
    if (hasSound) prompt->playPromptSound = play;
  }
  if (parts.overlay && hasSound) parts.overlay->onFirstToastTaken = play;

  // A refusal of the camera on the camera onboarding opens this help.
  if (auto* camera = world.FindComponent<Screens::CameraOnboardingViewController>(true)) {
    // As a child of the camera screen's node, the opener belongs to that screen and not to the
    // popup canvas.
    Engine::Node* node = world.CreateNode("CameraHelp", &camera->GetNode());
    auto* opener = node->AddComponent<UI::HelpScreenOpener>();
    opener->swipeable = true;
    opener->isCalibrationHelp = true;
    for (const HelpPageTerms& terms : kCameraHelpPages) {
      UI::HelpScreenPage page;
      page.pageTitle = terms.title;
      page.pageSubtitle = terms.message;
      opener->pages.push_back(page);
    }
    // Both links are needed: the opener must know the window to show, and the camera screen must
    // know the opener to call.
    opener->helpWindow = help->Weak<UI::HelpScreenViewController>();
    camera->helpScreenOpener = opener->Weak<UI::HelpScreenOpener>();
  }
  return {help, source};
}

}  // namespace Mirvel::App
