/*
 * Places the app's reusable widgets in the main scene and joins them to the managers behind them.
 * BuildWidgets runs one builder after another, and each builder adds nodes under the canvas or an
 * existing panel, then wires callbacks into the blur state, the message bus or the click events.
 * Managers are kept as weak handles or looked up when a callback runs, because Global may not be
 * up yet and the AR rig comes and goes with AR. AccessibilityModeLink and NavButtonEnvironment
 * answer the ui layer's interfaces from that state, and are registered before the elements that
 * are to use them are created.
 */
#include "app/WidgetScreens.h"

#include <cstdio>
#include <memory>

#include "app/AppScenes.h"
#include "app/Global.h"
#include "app/Transcript.h"
#include "frame/ActiveProjectConfiguration.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "frame/Messages.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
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
#include "ui/INavButtonEnvironment.h"
#include "ui/NavButton.h"
#include "app/PoiPanelScreen.h"
#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "editor/DeridiriManager.h"
#include "editor/EditToolbar.h"
#include "engine/Button.h"
#include "frame/AppStatus.h"
#include "frame/MessageTypes.h"
#include "location/ContentManager.h"
#include "ui/Blur.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/UIPushAway.h"
#include "ui/ButtonWidgets.h"
#include "location/CurrentLocationManager.h"
#include "ui/BlurEnabler.h"
#include "ui/PanelHandler.h"
#include "ui/PanelHandleBinding.h"
#include "engine/Image.h"
#include "ui/TranslucentImage.h"

namespace Mirvel::App {

namespace {

// Adds a translucent pane as a child of `parent`. The pane gets a material of its own, so a change
// to one pane's material does not show on another.
UI::TranslucentImage* Glass(Engine::World& world, Engine::Node& parent) {
  auto* glass = UiNode(world, parent, "TranslucentImage")->AddComponent<UI::TranslucentImage>();
  glass->material = std::make_shared<Engine::Material>();
  glass->SetColor({1.0f, 1.0f, 1.0f, 1.0f});
  return glass;
}

// The AR camera's source is made on the rig's camera the first time it is
// asked for; it keeps the latest camera frame as its picture.
UI::TranslucentImageSource* ARCameraSource(ARCalibration::ARCalibrationManager* ar) {
  // Null comes back while there is no manager, no rig or no camera on the rig. Callers have to ask
  // again later rather than remember that answer.
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
  if (!camera) return nullptr;
  // The source lives on the rig's camera node and goes away with it. A new rig therefore gets a
  // new source, while repeated calls on the same rig find this one.
  if (auto* source = camera->GetNode().GetComponent<UI::TranslucentImageSource>()) return source;
  auto* source = camera->GetNode().AddComponent<UI::TranslucentImageSource>();
  source->SetEnabled(false);
  // A shared slot holding the newest frame texture: the frame listener writes it and `capture`
  // reads it. Both closures own the slot, so neither depends on this function's locals.
  auto latest = std::make_shared<std::shared_ptr<const Engine::Texture2D>>();
  // Gives null until the first camera frame that carries a texture has arrived.
  source->capture = [latest] { return *latest; };
  if (Platform::AR::ARCameraManager* frames = rig->arCameraManager.Get())
    source->Listen(frames->OnFrameReceived, [latest](const Platform::AR::ARCameraFrameEventArgs& frame) {
      // A frame without textures leaves the previous picture in place instead of blanking the
      // blur.
      if (!frame.textures.empty()) *latest = frame.textures.front();
    });
  return source;
}

// Gives the world's blur state its two picture sources and the test for which camera is in front.
// The sources are handed over as functions, so they are looked up at the time of use.
void BuildBlurSources(Engine::World& world, const WidgetParts& parts) {
  Location::MapUIController* mapUi = parts.map->mapUIController.Get();
  Engine::Camera* mapCamera = mapUi ? mapUi->mapCamera.Get() : nullptr;
  // Without a map camera the function ends here, and the AR callbacks below are not set either.
  if (!mapCamera) return;
  auto* mapSource = mapCamera->GetNode().AddComponent<UI::TranslucentImageSource>();
  mapSource->SetEnabled(false);  // Global takes it from the map camera when it starts
  UI::BlurState& state = UI::BlurState::Of(world);
  state.mapCameraSource = [] {
    // Global is asked for only once it is instantiated; until then the map has no source to offer.
    General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
    return g ? g->mapCameraTranslucentSource.Get() : nullptr;
  };
  // The blur state is reached through the world and not through the manager, so its callbacks hold
  // a weak handle and cope with the manager being gone.
  auto ar = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  // A function and not a stored pointer: DisableAR destroys the rig together with its camera, and
  // the next AR session has another one.
  state.arCameraSource = [ar] { return ARCameraSource(ar.Get()); };
  state.isAREnabled = [ar] {
    ARCalibration::ARCalibrationManager* a = ar.Get();
    return a && a->IsAREnabled();
  };
  // Open panels follow the camera that is in front.
  parts.ar->Listen(parts.ar->OnARChanged(), [&world](bool) { UI::BlurEnabler::OnBlurCameraChanged(world, true); });
}

// The backdrop lies in the preview's view, which is inactive while the
// preview is hidden, so the blur runs only while it shows.
void BuildPreviewBackdrop(Engine::World& world, const WidgetParts& parts) {
  Location::PreviewPanelController* preview = parts.preview;
  // A preview without a "PanelView" child carries the backdrop on its own node.
  Engine::Node* view = preview->GetNode().Find("PanelView");
  Engine::Node& parent = view ? *view : preview->GetNode();
  // A backdrop already set on the preview is kept and merely fitted with the glass and the
  // enabler.
  Engine::RectTransform* backdrop = preview->blurBackground.Get();
  if (!backdrop) {
    backdrop = UiNode(world, parent, "BlurBackground")->GetComponent<Engine::RectTransform>();
    // First among its siblings, since a backdrop has to lie behind the view's other elements.
    backdrop->GetNode().SetSiblingIndex(0);
    // Stored on the preview, so that the preview and later lookups find the node made here.
    preview->blurBackground = backdrop->Weak<Engine::RectTransform>();
  }
  Glass(world, backdrop->GetNode());
  // The enabler sits on the backdrop node and the glass pane on a child of it.
  backdrop->GetNode().AddComponent<UI::BlurEnabler>();
}

// Puts a blurred copy of the playing video behind the fullscreen viewer. Without a viewer, or with
// a viewer that has no video player, nothing is built.
void BuildVideoBackdrop(Engine::World& world) {
  auto* viewer = world.FindComponent<Content::FullscreenMediaController>(true);
  Engine::VideoPlayer* player = viewer ? viewer->videoComponent.Get() : nullptr;
  if (!player) return;
  Engine::Node* backdrop = UiNode(world, viewer->GetNode(), "VideoBackdrop");
  // Moved to the front of the child list so that it lies behind the viewer's own content.
  backdrop->SetSiblingIndex(0);
  auto* image = backdrop->AddComponent<Engine::RawImage>();
  (void)image;
  auto* blur = backdrop->AddComponent<UI::Blur>();
  // The blur takes its picture from the viewer's own player, so there is no second decoder to keep
  // in step.
  blur->video = player->Weak<Engine::VideoPlayer>();
  blur->_outputImageMaterial = std::make_shared<Engine::Material>();
}

// The log window's toggle, in canvas units (its hit area adds 50 on each side).
constexpr float kLogToggleSize = 96.0f;
// The log window's drag strip along its top and its resize corner.
constexpr float kLogHeaderHeight = 80.0f;
constexpr float kLogCornerSize = 80.0f;

// The floating log window of admin builds: folded shut until opened.
void BuildLogWindow(Engine::World& world, const WidgetParts& parts) {
  // The window is assembled completely, with its handles, handler and counter, before it is
  // switched off. The toggle that opens it is a sibling on the canvas, because a child of the
  // window would go inactive with it.
  Engine::Node* window = UiNode(world, *parts.canvas, "LogWindow");
  auto* rect = window->GetComponent<Engine::RectTransform>();
  // The window is 600 by 800 canvas units and hangs from the top-left corner here; the handler's
  // defaultPosition below names the upper right.
  rect->SetGeometry({0, 1}, {0, 1}, {0, 1}, {600, 800}, {0, 0});
  Glass(world, *window);
  // The header strip drags the window (a double tap puts it back); the
  // lower-right corner resizes it.
  auto handle = [&](const char* name, glm::vec2 anchor, glm::vec2 size, UI::PanelHandleBinding::Role role) {
    Engine::Node* n = UiNode(world, *window, name);
    // The header's anchors run from {0, 1} to {1, 1} with size {0, 80}, so it spans the window's
    // full width and follows a resize. The corner has both anchors at {1, 0} and a fixed size of
    // 80 by 80.
    n->GetComponent<Engine::RectTransform>()->SetGeometry(
        {role == UI::PanelHandleBinding::Role::Header ? 0.0f : anchor.x, anchor.y}, anchor, anchor, size, {0, 0});
    // Alpha 0 keeps the handle invisible, while the image still gives the node an area to touch.
    n->AddComponent<Engine::Image>()->SetColor({1.0f, 1.0f, 1.0f, 0.0f});
    n->AddComponent<UI::PanelHandleBinding>()->role = role;
  };
  handle("Header", {1, 1}, {0, kLogHeaderHeight}, UI::PanelHandleBinding::Role::Header);
  handle("ResizeCorner", {1, 0}, {kLogCornerSize, kLogCornerSize}, UI::PanelHandleBinding::Role::ResizeCorner);
  auto* blur = window->AddComponent<UI::BlurEnabler>();
  auto* handler = window->AddComponent<UI::PanelHandler>();
  handler->defaultPosition = UI::positionEnum::UpperRight;
  // The lower limits for dragging the resize corner, in the same units as the 600 by 800 above.
  handler->minimumWidth = 300;
  handler->minimumHeight = 200;
  // The handler is given the enabler so that the blur can follow what the panel does.
  handler->blurEnabler = blur->Weak<UI::BlurEnabler>();
  // The canvas is the frame in which the handler places the window.
  handler->canvasTransform = parts.canvas->Weak();
  handler->Listen(handler->OnViewOpened, [&world] { Transcript::Of(world).Write("panel: log window opened"); });
  handler->Listen(handler->OnViewClosed, [&world] { Transcript::Of(world).Write("panel: log window closed"); });
  // The header's line counter.
  auto* count = UiNode(world, *window->Find("Header"), "LineCount")->AddComponent<Engine::Text>();
  auto* label = count->GetNode().AddComponent<UI::SetLabelText>();
  label->textLabel = count->Weak<Engine::Text>();
  // Distances need the culture of the current language, which the ui layer does not know, so the
  // formatting is supplied from here and looks the culture up on each call.
  label->formatDistance = [](float metres) {
    return Location::CurrentLocationManager::FormatDistance(metres, General::Global::GetCultureForCurrentLanguage());
  };
  // The counter shows zero from the start instead of an empty text.
  label->SetLabelFromInt(0);
  window->SetActive(false);

  // The toggle beside it: its knob turns as the window folds open and shut.
  // A small square in the top-left corner, clear of the window (it opens at
  // the upper right) and of the middle, where fingers belong to the AR view.
  Engine::Node* toggle = UiNode(world, *parts.canvas, "LogWindowToggle");
  // Parented to the canvas, so it can still be pressed while the window itself is inactive.
  toggle->GetComponent<Engine::RectTransform>()->SetGeometry({0, 1}, {0, 1}, {0, 1}, {kLogToggleSize, kLogToggleSize},
                                                             {0, 0});
  auto* button = toggle->AddComponent<Engine::Button>();
  toggle->AddComponent<UI::ButtonHitAreaExpander>();
  auto* expand = toggle->AddComponent<UI::ExpandPanel>();
  expand->content = window->Weak();
  // ExpandPanel drives its knob through this function, and here it folds the window: `forwards`
  // true opens it, false shuts it. The weak handle turns the call into nothing once the handler is
  // gone.
  expand->knobAnimator = [weak = handler->Weak<UI::PanelHandler>()](bool forwards) {
    if (UI::PanelHandler* h = weak.Get()) h->FoldOut(forwards);
  };
  // A click goes from the button to ToggleMenu, and from there through knobAnimator to the
  // handler's FoldOut.
  expand->Listen(button->OnClick(), [weak = expand->Weak<UI::ExpandPanel>()] {
    if (UI::ExpandPanel* e = weak.Get()) e->ToggleMenu();
  });
}

// Tap-to-speak's switch and finger-down flag are Global's; its voice is
// espeak-ng in the current language, played on its own audio source.
class AccessibilityModeLink : public Engine::Component, public UI::IAccessibilityMode {
 public:
  // Elements wake before Global has copied the configuration: the
  // configuration the app was given answers until then.
  bool AllowsAccessibilityMode() const override {
    // Global's settings win as soon as they exist. Before that the service's configuration
    // answers, and with neither of them the mode is not allowed.
    const General::Global* g = TheGlobal();
    if (g && g->settings) return g->settings->allowAccessibilityMode;
    const auto given = GetWorld().Service<General::ActiveProjectConfiguration>().Get();
    return given && given->allowAccessibilityMode;
  }
  bool IsAccessibilityModeEnabled() const override {
    const General::Global* g = TheGlobal();
    // There is no fallback here as there is for the permission above: until Global exists the mode
    // counts as switched off.
    return g && g->accessibilityModeEnabled;
  }
  bool IsFingerDown() const override {
    const General::Global* g = TheGlobal();
    return g && g->accessibilityModeOnFingerDown;
  }
  void SetFingerDown(bool down) override {
    // Without Global there is nowhere to keep the flag, so the change is dropped and IsFingerDown
    // goes on answering false.
    if (General::Global* g = TheGlobal()) g->accessibilityModeOnFingerDown = down;
  }
  // Null until BuildTapToSpeak has set the voice. The link keeps ownership, so callers must not
  // hold the pointer beyond the link's life.
  Platform::Device::ITextToSpeech* Voice() override { return voice.get(); }
  void SetSpeechLocale(const std::string& locale) override {
    if (voice) voice->SetSpeechLocale(locale);
  }

  // Public because BuildTapToSpeak makes it after the component exists. It is destroyed together
  // with the link.
  std::unique_ptr<Platform::Speech::SpeechVoice> voice;

 private:
  static General::Global* TheGlobal() {
    // Checks isInstantiated before Instance, so that a question asked early gets null as its
    // answer.
    return General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
  }
};

// Builds the node that holds the link, the audio source and the voice, then registers the link and
// marks the preview's texts. Registering comes first, so an Accessibility element that looks for
// the mode as it wakes can find it.
void BuildTapToSpeak(Engine::World& world, const WidgetParts& parts) {
  // Placed beside the canvas and not inside it, because it has no visible part and should not
  // depend on the canvas being active.
  Engine::Node* node = world.CreateNode("TapToSpeak", parts.canvas->Parent());
  auto* link = node->AddComponent<AccessibilityModeLink>();
  auto* speaker = node->AddComponent<Engine::AudioSource>();
  link->voice = std::make_unique<Platform::Speech::SpeechVoice>(
      world, std::make_shared<Platform::Speech::EspeakSpeechSynthesizer>());
  // The voice plays through the audio source on this same node, separate from other sound in the
  // scene.
  link->voice->output = speaker->Weak<Engine::AudioSource>();
  // Asked at the time of speaking, so a change of language applies to the next text without wiring
  // the voice again.
  link->voice->language = [&world] {
    return Platform::Localization::LocalizationManager::Of(world).CurrentLanguageCode();
  };
  link->Listen(link->voice->OnClipPlaying,
               [&world, weak = link->Weak<AccessibilityModeLink>()](
                   const std::shared_ptr<const Engine::AudioClip>& clip, const std::string& voice) {
                 AccessibilityModeLink* l = weak.Get();
                 // The text is read from the end of `spoken`, which must hold at least one entry
                 // for back() to be valid.
                 if (!l || l->voice->spoken.empty()) return;
                 char seconds[16];
                 // One decimal is enough for the transcript: a clip of 3.27 seconds is written as
                 // "3.3 s".
                 std::snprintf(seconds, sizeof seconds, "%.1f", clip->Length());
                 Transcript::Of(world).Write("speech: \"" + l->voice->spoken.back() + "\" in voice " + voice + ", " +
                                             seconds + " s");
               });
  UI::IAccessibilityMode::Register(world, link->Weak<UI::IAccessibilityMode>());
  // The station preview's texts speak when pressed.
  for (Engine::Text* text : parts.preview->GetNode().GetComponentsInChildren<Engine::Text>(true)) {
    // The search includes inactive nodes, because the preview may be hidden at this time. Texts
    // added to the preview afterwards do not get the component.
    auto* speaking = text->GetNode().AddComponent<UI::Accessibility>();
    speaking->type = UI::Accessibility::Type::Text;
  }
}

// The navigation buttons' questions, answered from the AR manager, the
// login, the persona and the current station.
class NavButtonEnvironment : public Engine::Component, public UI::INavButtonEnvironment {
 public:
  // These handles may be empty or their targets gone. Each question below then falls back to a
  // plain answer such as false, an empty name or no mode.
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> ar;
  Engine::WeakPtr<Location::ContentManager> content;
  Engine::WeakPtr<Data::ILoginState> login;
  Engine::WeakPtr<PoiPanelEnvironment> panel;  // relays the database's changes

  bool IsAREnabled() const override {
    const ARCalibration::ARCalibrationManager* a = ar.Get();
    return a && a->IsAREnabled();
  }
  bool IsCalibrated() const override {
    const ARCalibration::ARCalibrationManager* a = ar.Get();
    return a && a->IsCalibrated();
  }
  std::string CurrentLoginName() const override {
    // A logged-in account comes first. Otherwise the login stored in the loaded database is used,
    // and without either the name is empty.
    if (const Data::ILoginState* l = login.Get(); l && l->IsLoggedIn()) return l->LoggedInEmail();
    const General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
    Data::DatabaseManager* database = g ? g->databaseManager.get() : nullptr;
    // The data is read only after the database reports itself loaded, and it may still be null
    // then.
    if (database && database->isLoaded() && database->GetVarevedodoData())
      return database->GetVarevedodoData()->login.value_or(std::string());
    return {};
  }
  std::string CurrentPersonaName() const override {
    auto persona = Data::UserManager::CurrentPersona();
    return persona ? std::string(persona->Name()) : std::string();
  }
  std::optional<Data::CalibrationMode> CurrentCalibrationMode() const override {
    const Location::ContentManager* c = content.Get();
    // No station gives nullopt, which is different from a station that has some particular mode.
    if (!c || !c->CurrentStation()) return std::nullopt;
    return c->CurrentStation()->calibrationMode;
  }
  // Subscribes `check` to the sources behind the answers above. The caller gets the tokens and
  // holds the subscriptions through them. Sources that are not set at the time of the call are
  // left out and are not added later.
  std::vector<Engine::EventToken> SubscribeToChanges(std::function<void()> check) override {
    std::vector<Engine::EventToken> tokens;
    if (ARCalibration::ARCalibrationManager* a = ar.Get()) {
      // The event's value is ignored, because `check` asks the questions again and so does not
      // depend on what each event carries.
      tokens.push_back(a->OnARChanged().Subscribe([check](bool) { check(); }));
      tokens.push_back(a->OnCalibrationSuccess().Subscribe(check));
    }
    // The database is reached through the panel environment's relay and not through a handle of
    // its own.
    if (PoiPanelEnvironment* p = panel.Get()) tokens.push_back(p->DatabaseChanged()->Subscribe(check));
    if (Data::ILoginState* l = login.Get()) tokens.push_back(l->OnUserLogin().Subscribe(check));
    tokens.push_back(Data::UserManager::OnPersonaChanged().Subscribe([check](const auto&) { check(); }));
    if (auto status = General::AppStatus::Instance())
      tokens.push_back(status->OnARStateUpdated.Subscribe([check](auto, auto) { check(); }));
    // The station's mode decides too: a new current station asks again.
    if (Location::ContentManager* c = content.Get())
      tokens.push_back(c->OnCurrentStationUpdated.Subscribe([check](const auto&) { check(); }));
    return tokens;
  }
};

void BuildNavigationButtons(Engine::World& world, const WidgetParts& parts) {
  // Another invisible helper node beside the canvas, as with tap-to-speak.
  auto* environment = world.CreateNode("NavButtonEnvironment", parts.canvas->Parent())->AddComponent<NavButtonEnvironment>();
  environment->ar = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  // Looked up with inactive nodes included; if there is none, the calibration mode stays unknown.
  if (auto* content = world.FindComponent<Location::ContentManager>(true))
    environment->content = content->Weak<Location::ContentManager>();
  if (General::Global* g = parts.global) environment->login = g->loginState;
  if (auto* panel = world.FindComponent<PoiPanelEnvironment>(true)) environment->panel = panel->Weak<PoiPanelEnvironment>();
  // Registered before the first button is made, so that a NavButton finds its environment from the
  // beginning.
  UI::INavButtonEnvironment::Register(world, environment->Weak<UI::INavButtonEnvironment>());

  Engine::Node* bar = UiNode(world, *parts.canvas, "NavigationButtons");
  // The bottom sheet pushes the buttons up while it overlaps them.
  bar->GetComponent<Engine::RectTransform>()->SetGeometry({0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {600, 120}, {0, 0});
  // Marks the bar as something that a UIPushAway component can move; the bottom sheet's panel gets
  // that component next.
  bar->AddComponent<UI::UIPushAwayTarget>();
  if (auto* sheet = world.FindComponent<UI::PoiPanelLayoutController>(true))
    if (Engine::RectTransform* panel = sheet->panel.Get())
      if (!panel->GetNode().GetComponent<UI::UIPushAway>()) panel->GetNode().AddComponent<UI::UIPushAway>();
  // Makes one button whose NavButton decides when it shows. `state`, `personas` and `modes` are
  // bit masks, so values are combined with |, and `calibrated` further limits the button to a
  // calibrated session.
  auto button = [&](const char* name, int state, int personas, bool calibrated, int modes) {
    Engine::Node* node = UiNode(world, *bar, name);
    auto* b = node->AddComponent<Engine::Button>();
    node->AddComponent<UI::ButtonHitAreaExpander>();
    auto* nav = node->AddComponent<UI::NavButton>();
    nav->generalVisibility = state;
    nav->personaVisibility = personas;
    nav->onlyIfCalibrated = calibrated;
    nav->calibrationModeVisibility = modes;
    return b;
  };
  using UI::NavButton;
  // The union of the three persona flags, for buttons that do not depend on the role.
  constexpr int everyone = NavButton::Traveller | NavButton::Guide | NavButton::Creator;
  Engine::Button* close = button("CloseARButton", NavButton::AR, everyone, false, 15);
  // The manager is looked up at the moment of the click, and closing goes over the message bus
  // like the other requests to leave AR. With AR off, a click does nothing.
  close->GetNode().GetComponent<UI::NavButton>()->Listen(close->OnClick(), [&world] {
    auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
    if (ar && ar->IsAREnabled()) MessageBus::Messages::Of(world).Get<MessageBus::CloseARMsg>().Send();
  });
  button("RecalibrateButton", NavButton::AR, everyone, true, 15);
  // A guide's or creator's way into the content screen, on the map and in AR.
  Engine::Button* edit =
      button("EditContentButton", NavButton::AR | NavButton::Map, NavButton::Guide | NavButton::Creator, false, 15);
  // Anchored to the bar's top-right corner with the pivot at the bottom right, so the button
  // stands 40 units above the bar and reaches 140 to the left.
  edit->GetNode().GetComponent<Engine::RectTransform>()->SetGeometry({1, 1}, {1, 1}, {1, 0}, {140, 100}, {0, 40});
  edit->GetNode().AddComponent<Engine::Image>();
  edit->GetNode().GetComponent<UI::NavButton>()->Listen(edit->OnClick(), [&world] {
    // The search includes inactive nodes, because the content screen may be hidden until this
    // click shows it.
    if (auto* editor = world.FindComponent<Editor::DeridiriManager>(true)) editor->Show(true);
  });
  // In AR, the way into edit mode: it shows the edit toolbar.
  Engine::Button* editMode =
      button("EditModeButton", NavButton::AR, NavButton::Guide | NavButton::Creator, false, 15);
  // Placed to the left of the edit button: that one covers x from -140 to 0 and this one from -300
  // to -160, which leaves a gap of 20.
  editMode->GetNode().GetComponent<Engine::RectTransform>()->SetGeometry({1, 1}, {1, 1}, {1, 0}, {140, 100},
                                                                          {-160, 40});
  editMode->GetNode().AddComponent<Engine::Image>();
  editMode->GetNode().GetComponent<UI::NavButton>()->Listen(editMode->OnClick(), [&world] {
    // Found at the time of the click, inactive toolbars included, for the same reason as the
    // content screen.
    if (auto* toolbar = world.FindComponent<Editor::EditToolbar>(true)) toolbar->Show(true);
  });
  // Once the scene stands, the visitor may place it again by hand (tap-to-place).
  Engine::Button* place = button("PlaceSceneButton", NavButton::AR, everyone, true, NavButton::FreePlacement);
  place->GetNode().GetComponent<UI::NavButton>()->Listen(place->OnClick(), [&world] {
    if (auto* scenes = world.FindComponent<ARScene::ARSceneManager>(true)) scenes->StartFreePlacement(false);
  });
}

}  // namespace

// `parts` must have its canvas, map, preview and ar set, since the builders use them without a
// check; `global` may be null. The blur sources are wired first, ahead of the panels that show the
// blur.
void BuildWidgets(Engine::World& world, const WidgetParts& parts) {
  BuildBlurSources(world, parts);
  BuildPreviewBackdrop(world, parts);
  BuildVideoBackdrop(world);
  BuildLogWindow(world, parts);
  BuildTapToSpeak(world, parts);
  BuildNavigationButtons(world, parts);
}

}  // namespace Mirvel::App
