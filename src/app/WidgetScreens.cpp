#include "app/WidgetScreens.h"

#include <cstdio>
#include <memory>

#include "app/AppScenes.h"
#include "app/Global.h"
#include "app/Transcript.h"
#include "frame/ActiveProjectConfiguration.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "content/FullscreenMediaController.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "location/PreviewPanelController.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/speech/EspeakSpeechSynthesizer.h"
#include "platform/speech/SpeechVoice.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Text.h"
#include "ui/Accessibility.h"
#include "ui/Blur.h"
#include "ui/BlurEnabler.h"
#include "ui/PanelHandler.h"
#include "ui/TranslucentImage.h"

namespace Mirvel::App {

namespace {

UI::TranslucentImage* Glass(Engine::World& world, Engine::Node& parent) {
  auto* glass = UiNode(world, parent, "TranslucentImage")->AddComponent<UI::TranslucentImage>();
  glass->material = std::make_shared<Engine::Material>();
  glass->SetColor({1.0f, 1.0f, 1.0f, 1.0f});
  return glass;
}

// The AR camera's source is made on the rig's camera the first time it is
// asked for; it keeps the latest camera frame as its picture.
UI::TranslucentImageSource* ARCameraSource(ARCalibration::ARCalibrationManager* ar) {
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
  if (!camera) return nullptr;
  if (auto* source = camera->GetNode().GetComponent<UI::TranslucentImageSource>()) return source;
  auto* source = camera->GetNode().AddComponent<UI::TranslucentImageSource>();
  source->SetEnabled(false);
  auto latest = std::make_shared<std::shared_ptr<const Engine::Texture2D>>();
  source->capture = [latest] { return *latest; };
  if (Platform::AR::ARCameraManager* frames = rig->arCameraManager.Get())
    source->Listen(frames->OnFrameReceived, [latest](const Platform::AR::ARCameraFrameEventArgs& frame) {
      if (!frame.textures.empty()) *latest = frame.textures.front();
    });
  return source;
}

void BuildBlurSources(Engine::World& world, const WidgetParts& parts) {
  Location::MapUIController* mapUi = parts.map->mapUIController.Get();
  Engine::Camera* mapCamera = mapUi ? mapUi->mapCamera.Get() : nullptr;
  if (!mapCamera) return;
  auto* mapSource = mapCamera->GetNode().AddComponent<UI::TranslucentImageSource>();
  mapSource->SetEnabled(false);
  parts.global->mapCameraTranslucentSource = mapSource->Weak<UI::TranslucentImageSource>();
  UI::BlurState& state = UI::BlurState::Of(world);
  state.mapCameraSource = [] {
    General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
    return g ? g->mapCameraTranslucentSource.Get() : nullptr;
  };
  auto ar = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  state.arCameraSource = [ar] { return ARCameraSource(ar.Get()); };
  state.isAREnabled = [ar] {
    ARCalibration::ARCalibrationManager* a = ar.Get();
    return a && a->IsAREnabled();
  };
  // Open panels follow the camera that is in front.
  parts.ar->Listen(parts.ar->OnARChanged(), [&world](bool) { UI::BlurEnabler::OnBlurCameraChanged(world, true); });
}

void BuildPreviewBackdrop(Engine::World& world, const WidgetParts& parts) {
  Location::PreviewPanelController* preview = parts.preview;
  Engine::Node& panel = preview->GetNode();
  Engine::RectTransform* backdrop = preview->blurBackground.Get();
  if (!backdrop) {
    backdrop = UiNode(world, panel, "BlurBackground")->GetComponent<Engine::RectTransform>();
    backdrop->GetNode().SetSiblingIndex(0);
    preview->blurBackground = backdrop->Weak<Engine::RectTransform>();
  }
  Glass(world, backdrop->GetNode());
  backdrop->GetNode().AddComponent<UI::BlurEnabler>();
}

void BuildVideoBackdrop(Engine::World& world) {
  auto* viewer = world.FindComponent<Content::FullscreenMediaController>(true);
  Engine::VideoPlayer* player = viewer ? viewer->videoComponent.Get() : nullptr;
  if (!player) return;
  Engine::Node* backdrop = UiNode(world, viewer->GetNode(), "VideoBackdrop");
  backdrop->SetSiblingIndex(0);
  auto* image = backdrop->AddComponent<Engine::RawImage>();
  (void)image;
  auto* blur = backdrop->AddComponent<UI::Blur>();
  blur->video = player->Weak<Engine::VideoPlayer>();
  blur->_outputImageMaterial = std::make_shared<Engine::Material>();
}

// The floating log window of admin builds: folded shut until opened.
void BuildLogWindow(Engine::World& world, const WidgetParts& parts) {
  Engine::Node* window = UiNode(world, *parts.canvas, "LogWindow");
  auto* rect = window->GetComponent<Engine::RectTransform>();
  rect->SetGeometry({0, 1}, {0, 1}, {0, 1}, {600, 800}, {0, 0});
  Glass(world, *window);
  UiNode(world, *window, "Header");
  UiNode(world, *window, "ResizeCorner");
  auto* blur = window->AddComponent<UI::BlurEnabler>();
  auto* handler = window->AddComponent<UI::PanelHandler>();
  handler->defaultPosition = UI::positionEnum::UpperRight;
  handler->minimumWidth = 300;
  handler->minimumHeight = 200;
  handler->blurEnabler = blur->Weak<UI::BlurEnabler>();
  handler->canvasTransform = parts.canvas->Weak();
  handler->Listen(handler->OnViewOpened, [&world] { Transcript::Of(world).Write("panel: log window opened"); });
  handler->Listen(handler->OnViewClosed, [&world] { Transcript::Of(world).Write("panel: log window closed"); });
  window->SetActive(false);
}

// Tap-to-speak's switch and finger-down flag are Global's; its voice is
// espeak-ng in the current language, played on its own audio source.
class AccessibilityModeLink : public Engine::Component, public UI::IAccessibilityMode {
 public:
  // Elements wake before Global has copied the configuration: the
  // configuration the app was given answers until then.
  bool AllowsAccessibilityMode() const override {
    const General::Global* g = TheGlobal();
    if (g && g->settings) return g->settings->allowAccessibilityMode;
    const auto given = GetWorld().Service<General::ActiveProjectConfiguration>().Get();
    return given && given->allowAccessibilityMode;
  }
  bool IsAccessibilityModeEnabled() const override {
    const General::Global* g = TheGlobal();
    return g && g->accessibilityModeEnabled;
  }
  bool IsFingerDown() const override {
    const General::Global* g = TheGlobal();
    return g && g->accessibilityModeOnFingerDown;
  }
  void SetFingerDown(bool down) override {
    if (General::Global* g = TheGlobal()) g->accessibilityModeOnFingerDown = down;
  }
  Platform::Device::ITextToSpeech* Voice() override { return voice.get(); }

  std::unique_ptr<Platform::Speech::SpeechVoice> voice;

 private:
  static General::Global* TheGlobal() {
    return General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
  }
};

void BuildTapToSpeak(Engine::World& world, const WidgetParts& parts) {
  Engine::Node* node = world.CreateNode("TapToSpeak", parts.canvas->Parent());
  auto* link = node->AddComponent<AccessibilityModeLink>();
  auto* speaker = node->AddComponent<Engine::AudioSource>();
  link->voice = std::make_unique<Platform::Speech::SpeechVoice>(
      world, std::make_shared<Platform::Speech::EspeakSpeechSynthesizer>());
  link->voice->output = speaker->Weak<Engine::AudioSource>();
  link->voice->language = [&world] {
    return Platform::Localization::LocalizationManager::Of(world).CurrentLanguageCode();
  };
  link->Listen(link->voice->OnClipPlaying,
               [&world, weak = link->Weak<AccessibilityModeLink>()](
                   const std::shared_ptr<const Engine::AudioClip>& clip, const std::string& voice) {
                 AccessibilityModeLink* l = weak.Get();
                 if (!l || l->voice->spoken.empty()) return;
                 char seconds[16];
                 std::snprintf(seconds, sizeof seconds, "%.1f", clip->Length());
                 Transcript::Of(world).Write("speech: \"" + l->voice->spoken.back() + "\" in voice " + voice + ", " +
                                             seconds + " s");
               });
  UI::IAccessibilityMode::Register(world, link->Weak<UI::IAccessibilityMode>());
  // The station preview's texts speak when pressed.
  for (Engine::Text* text : parts.preview->GetNode().GetComponentsInChildren<Engine::Text>(true)) {
    auto* speaking = text->GetNode().AddComponent<UI::Accessibility>();
    speaking->type = UI::Accessibility::Type::Text;
  }
}

}  // namespace

void BuildWidgets(Engine::World& world, const WidgetParts& parts) {
  BuildBlurSources(world, parts);
  BuildPreviewBackdrop(world, parts);
  BuildVideoBackdrop(world);
  BuildLogWindow(world, parts);
  BuildTapToSpeak(world, parts);
}

}  // namespace Mirvel::App
