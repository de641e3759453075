/*
 * Builds the looping video, the scavenger hunt and the language-dependent content as templates,
 * builds the hunt's HUD, and writes what happens in them to the transcript.
 * AddInteractiveMediaTemplates hands the builder functions to the scene manager. Hunt and language
 * instances carry a bindings component that subscribes to events and compares polled state with
 * what it last saw; watchers under the HUD's canvas follow the looping videos and add bindings to
 * bundled content that has none. The hunt finds the HUD through the world's registration, so
 * either can appear first. BuildScavengerHuntHud looks the scene manager up once, so it must exist
 * by then.
 */
#include "app/InteractiveMediaTemplates.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppScenes.h"
#include "app/Global.h"
#include "app/SceneObjectWatcher.h"
#include "app/Transcript.h"
#include "ar/scene/ARSceneManager.h"
#include "content/CaptureViewLink.h"
#include "content/ContentLocalization.h"
#include "content/ContentNotificationTrigger.h"
#include "content/ContentPrefabLocalization.h"
#include "content/ContentTriggeredByDistance.h"
#include "content/HourglassAnimation.h"
#include "content/InteractivePrefab.h"
#include "content/KitchenMachineLocalizationAudioSwitcher.h"
#include "content/LanguageEventTrigger.h"
#include "content/LoopingVideoBehaviour.h"
#include "content/ScavengerHuntGameController.h"
#include "content/ScavengerHuntProgressbar.h"
#include "content/ScavengerHuntSpawnPoint.h"
#include "content/VideoEventTrigger.h"
#include "data/DataRoot.h"
#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/StationRecord.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Primitive.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/WeakRegistration.h"
#include "location/ContentManager.h"
#include "platform/localization/LocalizationManager.h"
#include "screens/GlimoViewController.h"
#include "screens/LanguageSelectorBehaviour.h"
#include "ui/PoiSelectorComponent.h"
#include "ui/PopupWindow.h"

namespace Mirvel::App {

namespace {

using Content::ScavengerHuntGameController;
using Content::ScavengerHuntProgressbar;

// Returns a new material at each call, so two surfaces do not tint each other. Both tint colours
// start as opaque white, which changes nothing when multiplied into a picture.
std::shared_ptr<Engine::Material> SurfaceMaterial(const std::string& name) {
  auto material = std::make_shared<Engine::Material>(name);
  material->SetColor("_TintColor", glm::vec4(1.0f));
  material->SetColor(Content::LoopingVideoBehaviour::BackTintProp, glm::vec4(1.0f));
  return material;
}

template <class T>
T* Part(Engine::Node& root, const std::string& name) {
  for (T* t : root.GetComponentsInChildren<T>(true))
    if (t->GetNode().Name() == name) return t;
  return nullptr;
}

// ---- the looping video ----

void BuildLoopingVideo(Engine::World& world, Engine::Node& root) {
  Engine::Node* front = Engine::CreatePrimitive(world, Engine::PrimitiveType::Quad, &root);
  front->SetName("Front");
  auto* player = front->AddComponent<Engine::VideoPlayer>();
  player->playOnAwake = false;
  player->isLooping = true;
  auto* audio = front->AddComponent<Engine::AudioSource>();
  // Seen or not while the surface is still switched off: a renderer that draws nothing.
  world.CreateNode(Content::LoopingVideoBehaviour::kVisibilityTargetName, &root)->AddComponent<Engine::Renderer>();
  auto* video = root.AddComponent<Content::LoopingVideoBehaviour>();
  video->front = front->Weak();
  video->videoPlayer = player->Weak<Engine::VideoPlayer>();
  video->_videoPlayer = player->Weak<Engine::VideoPlayer>();
  video->audioSource = audio->Weak<Engine::AudioSource>();
  video->_videoMaterial = SurfaceMaterial("VideoLoop");
  video->_transparentVideoMaterial = SurfaceMaterial("VideoLoopAlphaPacked");
}

// Writes when a looping video starts or stops playing.
class LoopingVideoTranscript : public SceneObjectWatcher {
 protected:
  // Compares each video's playing flag with the one stored for its node id in the previous update.
  // A video first seen while playing writes "playing", one first seen while paused writes nothing,
  // and later each change writes one line.
  void Update() override {
    std::map<Engine::NodeId, bool> now;
    for (auto* video : SceneObjects<Content::LoopingVideoBehaviour>(false)) {
      Engine::VideoPlayer* player = video->videoPlayer.Get();
      if (!player || !video->ObjectRecord) continue;
      const bool playing = player->IsPlaying();
      const auto was = seen_.find(video->GetNode().Id());
      if ((was == seen_.end() && playing) || (was != seen_.end() && was->second != playing))
        Transcript::Of(GetWorld())
            .Write("looping video: " + video->ObjectRecord->objectID.Text() + (playing ? " playing" : " paused"));
      now.emplace(video->GetNode().Id(), playing);
    }
    // Replacing the whole map forgets nodes that are gone. A playing video that disappears writes
    // no "paused", and writes "playing" again if it returns while playing.
    seen_ = std::move(now);
  }

 private:
  std::map<Engine::NodeId, bool> seen_;
};

// ---- the scavenger hunt ----

// What the hunt's author binds: a score of 100 a piece and 50 a bonus, and
// the transcript. The game starts itself (1 s after it is enabled outside
// edit mode), once. Template subscriptions are not copied, so each
// instance binds itself.
class HuntBindings : public Engine::Component {
 protected:
  // The game controller has to sit on the same node. Without it nothing is subscribed, game_ stays
  // empty and Update returns at once.
  void Start() override {
    auto* game = GetNode().GetComponent<ScavengerHuntGameController>();
    if (!game) return;
    game_ = game->Weak<ScavengerHuntGameController>();
    Engine::World& world = GetWorld();
    Own(game->onGameStart.Subscribe([&world](float) { Transcript::Of(world).Write("hunt: started"); }));
    Own(game->onGameEnd.Subscribe([&world](float) { Transcript::Of(world).Write("hunt: won"); }));
    Own(game->onCountdownBeforeEnded.Subscribe([&world](float) { Transcript::Of(world).Write("hunt: time running out"); }));
  }

  void Update() override {
    ScavengerHuntGameController* game = game_.Get();
    if (!game) return;
    Engine::World& world = GetWorld();
    ScavengerHuntProgressbar* hud = ScavengerHuntProgressbar::Registered(world);
    // The HUD can be registered after the hunt is placed, so this is tried each frame until it is
    // there; the set token keeps it to one subscription.
    if (hud && !pageToken_.IsSet()) {
      pageToken_ = hud->OnPageOpened.Subscribe(
          [&world](const std::string& url) { Transcript::Of(world).Write("hunt: page " + url); });
      closedToken_ = hud->OnPageClosed.Subscribe([&world] { Transcript::Of(world).Write("hunt: page closed"); });
    }
    // Any change of the count is stored, but a fall back to 0 writes no line. Clearing pulsed_
    // allows one more pulse line for the new count.
    if (game->NormalFound() != found_) {
      found_ = game->NormalFound();
      if (found_ > 0)
        Transcript::Of(world).Write("hunt: found " + std::to_string(found_) + "/" + std::to_string(game->NormalInPlay()));
      pulsed_ = false;
    }
    if (game->SpecialFound() != bonus_) {
      bonus_ = game->SpecialFound();
      if (bonus_ > 0) Transcript::Of(world).Write("hunt: bonus found");
    }
    Engine::Node* vista = game->VistaObject();
    // The flag is stored even when no line is written. A vista picture already active before the
    // first piece is found therefore stays silent until it is hidden and shown again.
    const bool vistaShown = vista && vista->ActiveSelf();
    if (vistaShown != vistaShown_) {
      vistaShown_ = vistaShown;
      if (vistaShown && found_ > 0) Transcript::Of(world).Write("hunt: vista picture shown");
    }
    // Three pieces and one bonus give 3 * 100 + 1 * 50 = 350. A fall back to 0 still goes to the
    // HUD, so its text can be reset, while the transcript gets positive scores alone.
    const int score = found_ * 100 + bonus_ * 50;
    if (score != score_) {
      score_ = score;
      if (hud) hud->UpdateScoreText(score);
      if (score > 0) Transcript::Of(world).Write("hunt: score " + std::to_string(score));
    }
    if (!hud) return;
    if (hud->IsPulsing() && !pulsed_ && game->IsGameRunning()) {
      pulsed_ = true;
      Transcript::Of(world).Write("hunt: pulse");
    }
    const std::string time = hud->TimeText();
    if (time != time_) {
      time_ = time;
      // A line is written just when the new text ends in 0, which thins out a running clock: a
      // text such as 1:50 is written and 1:49 is not. The length test keeps out a lone 0.
      if (game->IsGameRunning() && time.size() >= 2 && time.back() == '0') Transcript::Of(world).Write("hunt: time " + time);
    }
  }

  void OnDestroy() override {
    // These two subscriptions are on the HUD, which can outlive this hunt. Left in place they
    // would go on writing, and each page would be reported twice once another hunt has subscribed.
    pageToken_.Remove();
    closedToken_.Remove();
  }

 private:
  Engine::WeakPtr<ScavengerHuntGameController> game_;
  Engine::EventToken pageToken_;
  Engine::EventToken closedToken_;
  bool pulsed_ = false;
  bool vistaShown_ = false;
  int found_ = 0;
  int bonus_ = 0;
  int score_ = 0;
  std::string time_;
};

// A piece is a parent node with the distance trigger and the spawn point, and below it the visible
// cube and an inactive edit marker. The position goes on the parent, so the cube's 0.3 scale
// affects neither the trigger nor the marker.
Engine::Node* AddPiece(Engine::World& world, Engine::Node& root, const std::string& name, glm::vec3 at, bool special) {
  Engine::Node* node = world.CreateNode(name, &root);
  node->SetLocalPosition(at);
  Engine::Node* puzzle = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, node);
  puzzle->SetName("Puzzle");
  puzzle->SetLocalScale(glm::vec3(0.3f));
  // Each piece gets its own material: the radius is a property of the material, and a shared one
  // would change all pieces of the hunt together.
  auto surface = std::make_shared<Engine::Material>(special ? "BonusSurface" : "PuzzleSurface");
  surface->SetFloat(Content::ScavengerHuntSpawnPoint::RadiusProp, 0.0f);
  auto* renderer = puzzle->GetComponent<Engine::Renderer>();
  if (renderer) renderer->SetSharedMaterial(surface);
  Engine::Node* marker = world.CreateNode("EditMarker", node);
  marker->SetActive(false);
  auto* trigger = node->AddComponent<Content::ContentTriggeredByDistance>();
  trigger->distance = 1.5f;
  trigger->distanceCheckInterval = 0.25f;
  trigger->triggerOnlyOnce = true;
  auto* point = node->AddComponent<Content::ScavengerHuntSpawnPoint>();
  point->puzzleObject = puzzle->Weak();
  point->editModeRepresentationObject = marker->Weak();
  if (renderer) point->objectRenderer = renderer->Weak<Engine::Renderer>();
  point->isSpecialObject = special;
  return node;
}

void BuildScavengerHunt(Engine::World& world, Engine::Node& root) {
  auto* game = root.AddComponent<ScavengerHuntGameController>();
  game->useCountdownTimer = true;
  game->countdown = 120.0f;
  game->eventBeforeCountdownEnded = 10.0f;
  game->areaWarningMessageTerm = "Hunt.AreaWarning";
  Engine::Node* marker = world.CreateNode("EditMarker", &root);
  marker->SetActive(false);
  game->editModeRepresentationObject = marker->Weak();
  Engine::Node* guide = Engine::CreatePrimitive(world, Engine::PrimitiveType::Quad, &root);
  guide->SetName("VisualGuide");
  guide->SetActive(false);
  game->visualGuideObject = guide->Weak();
  Engine::Node* hints = world.CreateNode("Hints", &root);
  auto* footprints = world.CreateNode("FootprintHint", hints)->AddComponent<Content::ContentNotificationTrigger>();
  footprints->notificationTerm = "Hunt.Hint.Footprints";
  footprints->timeout = 4.0f;
  auto* direction = world.CreateNode("DirectionHint", hints)->AddComponent<Content::ContentNotificationTrigger>();
  direction->notificationTerm = "Hunt.Hint.Direction";
  direction->timeout = 4.0f;
  game->footprintHintNotification = footprints->Weak<Content::ContentNotificationTrigger>();
  game->directionHintNotification = direction->Weak<Content::ContentNotificationTrigger>();
  // Scene coordinates: the hunt stands 4 m in, the pieces around it.
  AddPiece(world, root, "Piece1", glm::vec3(-2.0f, 1.0f, -1.0f), false);
  AddPiece(world, root, "Piece2", glm::vec3(2.0f, 1.0f, -1.0f), false);
  AddPiece(world, root, "Piece3", glm::vec3(0.0f, 1.0f, -4.0f), false);
  AddPiece(world, root, "Bonus", glm::vec3(3.0f, 1.0f, -3.0f), true);
  Engine::Node* hourglass = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, &root);
  hourglass->SetName("Hourglass");
  hourglass->SetLocalPosition(glm::vec3(0.0f, 2.0f, 0.0f));
  hourglass->SetLocalScale(glm::vec3(0.2f));
  auto* sand = hourglass->AddComponent<Content::HourglassAnimation>();
  // The last point equals the position set above and the first lies 0.2 higher, so the path ends
  // at the coordinates where the hourglass was placed.
  sand->animationPath.localPoints = {glm::vec3(0.0f, 2.2f, 0.0f), glm::vec3(0.0f, 2.0f, 0.0f)};
  sand->animationPath.duration = 2.0;
  // The bindings go on the root because their Start looks for the controller on its own node.
  // BundledHuntTranscript also finds them there and adds no second set.
  root.AddComponent<HuntBindings>();
}

// ---- language-dependent content ----

std::shared_ptr<const Engine::VideoClip> WelcomeClip(const std::string& name) {
  // Describes a clip by its figures alone, with no media set: 250 frames at 25 a second come to 10
  // seconds of 640 by 360 video.
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->name = name;
  clip->frameCount = 250;
  clip->frameRate = 25;
  clip->width = 640;
  clip->height = 360;
  return clip;
}

std::shared_ptr<const Engine::AudioClip> Narration(const std::string& name) {
  // 800 zero samples at 8000 a second in one channel make 0.1 seconds of silence, so what tells
  // the narrations apart is the name.
  return std::make_shared<const Engine::AudioClip>(name, 1, 8000, std::vector<float>(800, 0.0f));
}

// Writes what the visitor sees of the language-dependent parts, on the
// frame it shows; binds the language and video events.
class LanguageBindings : public Engine::Component {
 protected:
  // The language trigger must be on this node, while the video trigger may sit below it. Entries
  // without a response are skipped. The language is copied into the handler, so the handler does
  // not depend on the entry staying in the list.
  void Start() override {
    Engine::World& world = GetWorld();
    if (auto* trigger = GetNode().GetComponent<Content::LanguageEventTrigger>())
      for (Content::LanguageEvent& entry : trigger->languageEvents)
        if (entry.response)
          Own(entry.response->Subscribe(
              [&world, language = entry.language] { Transcript::Of(world).Write("language: event " + language); }));
    if (auto* video = GetNode().GetComponentInChildren<Content::VideoEventTrigger>(true))
      Own(video->onVideoStarted.response.Subscribe([&world] { Transcript::Of(world).Write("language: video started"); }));
  }

  // Each of the three parts below stores what it last saw and writes when that changes. An empty
  // value is stored without a line, so a clip that goes away and comes back is written again.
  void Update() override {
    Engine::World& world = GetWorld();
    if (auto* localized = GetNode().GetComponent<Content::ContentLocalization>())
      if (Engine::VideoPlayer* player = localized->videoPlayer.Get()) {
        const std::string clip = player->Clip() ? player->Clip()->name : std::string();
        if (clip != clip_) {
          clip_ = clip;
          if (!clip.empty()) Transcript::Of(world).Write("language: video " + clip);
        }
      }
    // Joins the texts of active nodes directly under a node named Texts, so a switched-off
    // language does not appear and text elsewhere in the content is ignored. Two languages visible
    // at once would show up joined in one line.
    std::string shown;
    for (Engine::Text* text : GetNode().GetComponentsInChildren<Engine::Text>(false))
      if (text->GetNode().Parent() && text->GetNode().Parent()->Name() == "Texts") shown += text->GetText();
    if (shown != text_) {
      text_ = shown;
      if (!shown.empty()) Transcript::Of(world).Write("language: text " + shown);
    }
    // Follows the first audio source found, inactive ones included; a second source in the same
    // content is not reported.
    if (auto* narration = GetNode().GetComponentInChildren<Engine::AudioSource>(true)) {
      const std::string clip = narration->Clip() ? narration->Clip()->Name() : std::string();
      if (clip != narration_) {
        narration_ = clip;
        if (!clip.empty()) Transcript::Of(world).Write("language: narration " + clip);
      }
    }
  }

 private:
  std::string clip_, text_, narration_;
};

void BuildLanguageContent(Engine::World& world, Engine::Node& root) {
  Engine::Node* videoNode = Engine::CreatePrimitive(world, Engine::PrimitiveType::Quad, &root);
  videoNode->SetName("Video");
  videoNode->SetLocalPosition(glm::vec3(0.0f, 1.5f, 0.0f));
  auto* player = videoNode->AddComponent<Engine::VideoPlayer>();
  player->playOnAwake = false;
  videoNode->AddComponent<Content::VideoEventTrigger>()->onVideoStarted.invokeOnlyOnce = true;
  auto* plane = videoNode->GetComponent<Engine::Renderer>();
  if (plane) plane->SetSharedMaterial(SurfaceMaterial("LanguageVideo"));

  Engine::Node* texts = world.CreateNode("Texts", &root);
  Engine::Node* english = world.CreateNode("TextEn", texts);
  english->AddComponent<Engine::Text>()->SetText("Welcome to the square");
  Engine::Node* german = world.CreateNode("TextDe", texts);
  german->AddComponent<Engine::Text>()->SetText("Willkommen am Platz");
  auto* textSwitch = texts->AddComponent<Content::ContentPrefabLocalization>();
  // Both languages are built together and the switch holds a list of nodes for each code. A
  // further language needs an entry here, a clip in the video list below and a narration.
  textSwitch->localizedContent = {{"en", {english->Weak()}}, {"de", {german->Weak()}}};

  auto* localized = root.AddComponent<Content::ContentLocalization>();
  localized->videoPlayer = player->Weak<Engine::VideoPlayer>();
  if (plane) localized->videoPlane = plane->Weak<Engine::Renderer>();
  localized->canFade = true;
  localized->localizedContent = {{"en", WelcomeClip("welcome-en"), {}}, {"de", WelcomeClip("welcome-de"), {}}};

  Engine::Node* narrationNode = world.CreateNode("Narration", &root);
  auto* narration = narrationNode->AddComponent<Engine::AudioSource>();
  auto* audioSwitch = narrationNode->AddComponent<Content::KitchenMachineLocalizationAudioSwitcher>();
  audioSwitch->audioSource = narration->Weak<Engine::AudioSource>();
  audioSwitch->en = Narration("narration-en");
  audioSwitch->de = Narration("narration-de");

  auto* languageEvents = root.AddComponent<Content::LanguageEventTrigger>();
  languageEvents->languageEvents = {{"English"}, {Content::LanguageEvent::kFallback}};
  root.AddComponent<LanguageBindings>();
}

// Hunts and language-dependent content made by content bundles carry no
// transcript of their own: it is added to each instance once it is placed
// (one watcher for each kind, so each keeps its scan).
template <class Made, class Transcript>
class BundledContentTranscript : public SceneObjectWatcher {
 protected:
  void Update() override {
    // The check keeps this to one transcript component for each instance, though the scan runs at
    // every update. Content from the built-in templates already has its own from the builder; a
    // second one would write its lines twice.
    for (auto* made : SceneObjects<Made>(false))
      if (!made->GetNode().template GetComponent<Transcript>()) made->GetNode().template AddComponent<Transcript>();
  }
};
using BundledHuntTranscript = BundledContentTranscript<ScavengerHuntGameController, HuntBindings>;
using BundledLanguageTranscript = BundledContentTranscript<Content::ContentLocalization, LanguageBindings>;

// ---- the HUD ----

Engine::Node* HudText(Engine::World& world, Engine::Node& parent, const std::string& name) {
  Engine::Node* node = UiNode(world, parent, name);
  node->AddComponent<Engine::Text>();
  return node;
}

Engine::Node* HudButton(Engine::World& world, Engine::Node& parent, const std::string& name) {
  Engine::Node* node = UiNode(world, parent, name);
  node->AddComponent<Engine::Button>();
  HudText(world, *node, "Label");
  return node;
}

}  // namespace

void AddInteractiveMediaTemplates(ARScene::ARSceneManager& scenes) {
  scenes.videoLoopPrefab = {"VideoLoopPrefab", BuildLoopingVideo};
  scenes.builtInPrefabs[kBuiltInScavengerHunt] = {"ScavengerHunt", BuildScavengerHunt};
  scenes.builtInPrefabs[kBuiltInLanguageContent] = {"LanguageContent", BuildLanguageContent};
}

ScavengerHuntProgressbar* BuildScavengerHuntHud(Engine::World& world, Engine::Node& canvas, General::Global& global,
                                                Location::ContentManager& content, UI::PopupWindow* popup) {
  Engine::Node* node = UiNode(world, canvas, "ScavengerHunt Canvas");
  node->AddComponent<Engine::CanvasGroup>();
  // None of these child nodes is passed to the progressbar below, so code that needs them has to
  // find them in the tree. Keep the names and the nesting in step with that code.
  UiNode(world, *node, "ProgressBar");
  HudText(world, *node, "TimeText");
  HudText(world, *node, "PuzzleAmountText");
  HudText(world, *node, "SpecialScoreText");
  HudText(world, *node, "ScoreText");
  HudButton(world, *node, "GameSettingsButton");
  Engine::Node* controls = UiNode(world, *node, "WebViewControlls");
  Engine::Node* toggle = UiNode(world, *controls, "ShowAgainToggle");
  toggle->AddComponent<Engine::Toggle>();
  HudText(world, *toggle, "Label");
  HudButton(world, *controls, "WebCloseButton");
  controls->SetActive(false);
  UiNode(world, *node, "PuzzleIcon");
  UiNode(world, *node, "Vignette")->AddComponent<Engine::CanvasGroup>()->SetAlpha(0.0f);

  auto* hud = node->AddComponent<ScavengerHuntProgressbar>();
  hud->gameSettingsButtonTextTerm = "Hunt.HowToPlay";
  hud->buttonWinTerm = "Hunt.YourResult";
  hud->dontShowAgainTextTerm = "Hunt.DontShowAgain";
  hud->dontShowAgainCloseButtonTextTerm = "Hunt.Close";
  hud->winURLTerm = "Hunt.WinURL";
  hud->tutorialURLTerm = "Hunt.TutorialURL";
  hud->webViewDisplayMargin = glm::vec4(5.0f, 10.0f, 5.0f, 10.0f);
  // Read at each call, so a login that changes later is picked up. Global, database, data root and
  // login can each be missing, and each gap gives an empty string.
  hud->currentLogin = [] {
    General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
    Data::DatabaseManager* database = g ? g->databaseManager.get() : nullptr;
    const auto& root = database ? database->GetVarevedodoData() : nullptr;
    return root && root->login ? *root->login : std::string();
  };
  hud->currentStationID = [weak = content.Weak<Location::ContentManager>()] {
    Location::ContentManager* c = weak.Get();
    return c && c->currentStation ? c->currentStation->stationID.Text() : std::string();
  };
  // Looked up once: with no capture view in the world at this point, the HUD gets none and
  // CaptureViewLink is not registered here.
  if (auto* capture = world.FindComponent<Screens::GlimoViewController>(true)) {
    hud->captureView = capture->Weak<UI::AbstractViewController>();
    Content::CaptureViewLink::Register(world, capture->Weak<UI::AbstractViewController>());
  }
  if (popup) hud->popup = popup->Weak<UI::PopupWindow>();
  // Hidden before it is published, so code that looks the HUD up does not meet it before this
  // call.
  hud->Hide();
  global.scavengerHuntProgressbar = hud->Weak<ScavengerHuntProgressbar>();
  ScavengerHuntProgressbar::Register(world, hud->Weak<ScavengerHuntProgressbar>());
  if (auto* selector = world.FindComponent<UI::PoiSelectorComponent>(true))
    General::internal::RegisterWeak(world, selector->Weak<UI::PoiSelectorComponent>());
  // The watchers are siblings of the HUD node, not children, so hiding that node does not reach
  // them.
  auto* videos = world.CreateNode("LoopingVideoTranscript", &canvas)->AddComponent<LoopingVideoTranscript>();
  auto* bundledHunts = world.CreateNode("BundledHuntTranscript", &canvas)->AddComponent<BundledHuntTranscript>();
  auto* bundledLanguage = world.CreateNode("BundledLanguageTranscript", &canvas)->AddComponent<BundledLanguageTranscript>();
  if (auto* scenes = world.FindComponent<ARScene::ARSceneManager>(true)) {
    videos->scenes = scenes->Weak<ARScene::ARSceneManager>();
    bundledHunts->scenes = scenes->Weak<ARScene::ARSceneManager>();
    bundledLanguage->scenes = scenes->Weak<ARScene::ARSceneManager>();
  }
  return hud;
}

bool SwitchLanguage(Engine::World& world, const std::string& codeOrName) {
  auto& localization = Platform::Localization::LocalizationManager::Of(world);
  std::string code;
  // Accepts a code or a name and reduces either to the code: with a language listed as en and
  // English, both give en. There is no early exit, so if two languages match, the later one wins.
  for (const auto& language : localization.Languages())
    if (language.code == codeOrName || language.name == codeOrName) code = language.code;
  // An unknown language returns false and leaves the current one as it is.
  if (code.empty()) return false;
  // With a language selector in the world the switch goes through it, so the selector takes part
  // in the change. No result is taken from OnSelectLanguage, so success is judged by reading the
  // current code back.
  if (auto* selector = world.FindComponent<Screens::LanguageSelectorBehaviour>(true)) {
    selector->OnSelectLanguage(code);
    return localization.CurrentLanguageCode() == code;
  }
  return localization.SetCurrentLanguage(code);
}

}  // namespace Mirvel::App
