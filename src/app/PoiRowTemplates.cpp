/*
 * Builds the rows of the point-of-interest panel and answers what those rows ask of the app.
 * SetPoiRowTemplates hands the panel pairs of a node name and a build function; a build function
 * sizes its root, adds child nodes and, in most rows, a row component whose references point at
 * those children. PoiSceneRowsEnvironment then forwards scene, guide and audio requests to the
 * app's parts over weak references. A part that is absent gives a neutral answer (false, null or
 * no value) or makes the call do nothing, so the rows need no start-up order of those parts.
 */
#include "app/PoiRowTemplates.h"

#include <string>

#include "ui/IOnboardingController.h"
#include "content/AudioManager.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "engine/Button.h"
#include "engine/HorizontalLayoutGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "multiuser/GuideModeController.h"
#include "platform/localization/LocalizationManager.h"
#include "engine/RawImage.h"
#include "ui/ApplyColorTheming.h"
#include "ui/FlexibleGridLayoutGroup.h"
#include "ui/PoiAudioComponent.h"
#include "ui/PoiBehaviour.h"
#include "engine/VideoPlayer.h"
#include "ui/PoiHorizontalTextComponent.h"
#include "ui/PoiNavigatorComponent.h"
#include "ui/PoiSceneProgressComponent.h"
#include "ui/PoiSelectorComponent.h"
#include "ui/PoiStationEntry.h"
#include "ui/PoiStationsListComponent.h"
#include "ui/TagCardBehaviour.h"
#include "ui/TagCardManager.h"
#include "ui/PoiTextComponent.h"
#include "ui/PoiVideoComponent.h"
#include "ui/ProceduralImage.h"

namespace Mirvel::App {

namespace {

// The builders derive their child widths from this value by subtracting fixed sizes, so a changed
// button or label size has to be balanced by hand in the same row.
constexpr float kRowWidth = 1000.0f;

// Reuses a RectTransform the node already has and adds one only if it is missing, so it works on
// fresh nodes and on template roots alike. Afterwards the node is sure to have one, which
// BuildSceneProgress relies on when it fetches the rect without a check.
Engine::RectTransform* Sized(Engine::Node& node, float width, float height) {
  auto* rect = node.GetComponent<Engine::RectTransform>();
  if (!rect) rect = node.AddComponent<Engine::RectTransform>();
  rect->SetSizeDelta({width, height});
  return rect;
}

// Attaches the node to its parent at creation. In a row with a layout group the order of these
// calls is therefore the order of the pieces, so moving a call moves the piece.
Engine::Node* Child(Engine::World& world, Engine::Node& parent, const std::string& name, float width, float height) {
  Engine::Node* node = world.CreateNode(name, &parent);
  Sized(*node, width, height);
  return node;
}

// The text starts without content; either the builder sets it at once, as for the Go button, or
// the row component fills it through its weak reference.
Engine::Text* Label(Engine::World& world, Engine::Node& parent, const std::string& name, float width, float height) {
  return Child(world, parent, name, width, height)->AddComponent<Engine::Text>();
}

// The image is handed out only when the caller passes a place for it: the selector keeps both
// images for its component, while the audio row needs just the buttons.
Engine::Button* IconButton(Engine::World& world, Engine::Node& parent, const std::string& name,
                           Engine::Image** image = nullptr) {
  Engine::Node* node = Child(world, parent, name, 80.0f, 80.0f);
  auto* img = node->AddComponent<Engine::Image>();
  if (image) *image = img;
  return node->AddComponent<Engine::Button>();
}

// The title takes what the two 80-wide buttons leave: 1000 - 160 = 840. Back, title and next are
// created in that order because the layout group places them side by side.
void BuildSelector(Engine::World& world, Engine::Node& root) {
  Sized(root, kRowWidth, 100.0f);
  root.AddComponent<Engine::HorizontalLayoutGroup>();
  Engine::Image* backImage = nullptr;
  Engine::Image* nextImage = nullptr;
  Engine::Button* back = IconButton(world, root, "Back", &backImage);
  Engine::Node* title = Child(world, root, "Title", kRowWidth - 160.0f, 100.0f);
  Engine::Text* name = Label(world, *title, "SceneName", kRowWidth - 160.0f, 100.0f);
  Engine::Button* next = IconButton(world, root, "Next", &nextImage);
  // The component wakes with its references set.
  root.SetActive(false);
  auto* selector = root.AddComponent<UI::PoiSelectorComponent>();
  selector->backButton = back->Weak<Engine::Button>();
  selector->backButtonImage = backImage->Weak<Engine::Image>();
  selector->nextButton = next->Weak<Engine::Button>();
  selector->nextButtonImage = nextImage->Weak<Engine::Image>();
  selector->sceneNameText = name->Weak<Engine::Text>();
  root.SetActive(true);
}

// Builds only the strip that holds the dots. The dots themselves come from the template given to
// the component, since their number depends on the station and is not known here.
void BuildSceneProgress(Engine::World& world, Engine::Node& root) {
  Sized(root, kRowWidth, 20.0f);
  Engine::Node* dots = Child(world, root, "Dots", kRowWidth, 20.0f);
  dots->AddComponent<Engine::HorizontalLayoutGroup>();
  auto* progress = root.AddComponent<UI::PoiSceneProgressComponent>();
  progress->origin = dots->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
  // The root's name and its build function travel together, as in the other templates; each dot is
  // a 16 by 16 image inside the 20-high strip.
  progress->sceneSymbolPrefab = {"SceneDot", [](Engine::World&, Engine::Node& dot) {
                                   Sized(dot, 16.0f, 16.0f);
                                   dot.AddComponent<UI::ProceduralImage>();
                                 }};
}

// The spinner is a child of the play button, not of the row, so it lies over the button and takes
// no place of its own in the horizontal layout.
void BuildAudio(Engine::World& world, Engine::Node& root) {
  Sized(root, kRowWidth, 80.0f);
  root.AddComponent<Engine::HorizontalLayoutGroup>();
  Engine::Button* backwards = IconButton(world, root, "Backwards");
  Engine::Button* play = IconButton(world, root, "Play");
  Engine::Node* spinner = Child(world, play->GetNode(), "Spinner", 60.0f, 60.0f);
  Engine::Button* forward = IconButton(world, root, "Forward");
  // Three buttons of 80, this bar of 600 and the remaining time of 150 come to 990, which fits the
  // row's 1000.
  Engine::Node* bar = Child(world, root, "Progress", kRowWidth - 400.0f, 10.0f);
  auto* fill = bar->AddComponent<Engine::Image>();
  // A filled image can draw just a part of itself, so progress can be shown without resizing the
  // bar and disturbing the layout.
  fill->SetType(Engine::ImageType::Filled);
  Engine::Text* remaining = Label(world, root, "Remaining", 150.0f, 80.0f);
  // The root is switched off before the component is added and on again after the last reference
  // is set; otherwise the component would wake with empty button and text references.
  root.SetActive(false);
  auto* audio = root.AddComponent<UI::PoiAudioComponent>();
  audio->playButton = play->Weak<Engine::Button>();
  audio->spinningIcon = spinner->Weak();
  audio->forwardButton = forward->Weak<Engine::Button>();
  audio->backwardsButton = backwards->Weak<Engine::Button>();
  audio->progressBar = fill->Weak<Engine::Image>();
  audio->audioRemainingTimeText = remaining->Weak<Engine::Text>();
  root.SetActive(true);
}

// The video row: a play button with its label over a progress bar and the
// player it stands for; nothing in the panel drives it.
void BuildVideo(Engine::World& world, Engine::Node& root) {
  Sized(root, kRowWidth, 200.0f);
  Engine::Node* play = Child(world, root, "Play", 80.0f, 80.0f);
  auto* playImage = play->AddComponent<Engine::Image>();
  Engine::Text* label = Label(world, *play, "Label", 80.0f, 80.0f);
  Engine::Node* bar = Child(world, root, "Progress", kRowWidth, 10.0f);
  auto* fill = bar->AddComponent<Engine::Image>();
  fill->SetType(Engine::ImageType::Filled);
  auto* player = Child(world, root, "Player", kRowWidth, 180.0f)->AddComponent<Engine::VideoPlayer>();
  auto* video = root.AddComponent<UI::PoiVideoComponent>();
  video->playButton = playImage->Weak<Engine::Image>();
  video->playButtonText = label->Weak<Engine::Text>();
  video->progressBar = fill->Weak<Engine::Image>();
  video->referencedVideoPlayer = player->Weak<Engine::VideoPlayer>();
}

void BuildDescription(Engine::World& world, Engine::Node& root) {
  Sized(root, kRowWidth, 60.0f);
  Engine::Text* text = Label(world, root, "Text", kRowWidth, 60.0f);
  root.AddComponent<UI::PoiTextComponent>()->text = text->Weak<Engine::Text>();
}

// Both halves get 500 of the 1000 width. The right one is aligned to the right edge, so a short
// date and a short location stand at opposite ends of the row.
void BuildDateAndLocation(Engine::World& world, Engine::Node& root) {
  Sized(root, kRowWidth, 40.0f);
  root.AddComponent<Engine::HorizontalLayoutGroup>();
  Engine::Text* left = Label(world, root, "Date", kRowWidth / 2.0f, 40.0f);
  Engine::Text* right = Label(world, root, "Location", kRowWidth / 2.0f, 40.0f);
  right->SetAlignment(Engine::TextAnchor::MiddleRight);
  auto* row = root.AddComponent<UI::PoiHorizontalTextComponent>();
  row->leftAlignedText = left->Weak<Engine::Text>();
  row->rightAlignedText = right->Weak<Engine::Text>();
}

// The template for a single tag inside a station entry. Icon and label need 32 + 120 = 152 of the
// 160 width, and the card wakes only after both references are set.
void BuildTagCard(Engine::World& world, Engine::Node& root) {
  Sized(root, 160.0f, 40.0f);
  Engine::Image* icon = Child(world, root, "Icon", 32.0f, 32.0f)->AddComponent<Engine::Image>();
  Engine::Text* label = Label(world, root, "Label", 120.0f, 40.0f);
  root.SetActive(false);
  auto* card = root.AddComponent<UI::TagCardBehaviour>();
  card->tagIcon = icon->Weak<Engine::Image>();
  card->tagCardLabel = label->Weak<Engine::Text>();
  root.SetActive(true);
}

// One station: title, distance, thumbnail with its loading wheel, tag cards.
void BuildStationEntry(Engine::World& world, Engine::Node& root) {
  Sized(root, kRowWidth, 120.0f);
  Engine::RawImage* thumbnail = Child(world, root, "Thumbnail", 120.0f, 120.0f)->AddComponent<Engine::RawImage>();
  Engine::Node* wheel = Child(world, thumbnail->GetNode(), "LoadingWheel", 60.0f, 60.0f);
  // The wheel starts hidden and the entry gets a reference to it, so it stays out of sight until
  // something switches it on.
  wheel->SetActive(false);
  // Beside the 120-wide thumbnail, the title's 720 and the distance's 140 make 980 of the row's
  // 1000.
  Engine::Text* title = Label(world, root, "Title", kRowWidth - 280.0f, 60.0f);
  Engine::Text* distance = Label(world, root, "Distance", 140.0f, 60.0f);
  Engine::Node* tags = Child(world, root, "Tags", kRowWidth - 140.0f, 40.0f);
  tags->AddComponent<UI::FlexibleGridLayoutGroup>();
  auto* cards = tags->AddComponent<UI::TagCardManager>();
  // Tag cards are not built with the entry: the manager receives the recipe and the node it sits
  // on is the grid that arranges them.
  cards->tagCard = {"TagCard", BuildTagCard};
  root.SetActive(false);
  auto* entry = root.AddComponent<UI::PoiStationEntry>();
  entry->stationTitle = title->Weak<Engine::Text>();
  entry->distanceText = distance->Weak<Engine::Text>();
  entry->thumbnailImage = thumbnail->Weak<Engine::RawImage>();
  entry->loadingWheel = wheel->Weak();
  entry->tagCardManager = cards->Weak<UI::TagCardManager>();
  root.SetActive(true);
}

// The header, the current station's row and the Go button.
void BuildNavigator(Engine::World& world, Engine::Node& root) {
  // The height is the sum of the three parts stacked in the row: header 40, station 120 and button
  // 80.
  Sized(root, kRowWidth, 240.0f);
  Engine::Text* header = Label(world, root, "Header", kRowWidth, 40.0f);
  Engine::Node* origin = Child(world, root, "Station", kRowWidth, 120.0f);
  Engine::Node* go = Child(world, root, "Go", 200.0f, 80.0f);
  go->AddComponent<Engine::Image>();
  auto* goButton = go->AddComponent<Engine::Button>();
  auto* goColour = go->AddComponent<UI::ApplyColorTheming>();
  Label(world, *go, "Label", 200.0f, 80.0f)->SetText("Go");
  root.SetActive(false);
  auto* navigator = root.AddComponent<UI::PoiNavigatorComponent>();
  navigator->header = header->Weak<Engine::Text>();
  // This node is only the place for the station's row; the row itself comes from
  // stationEntryTemplate below. Its height of 120 matches the one BuildStationEntry sets.
  navigator->entryOrigin = origin->Weak();
  navigator->goButtonColorTheming = goColour->Weak<UI::ApplyColorTheming>();
  navigator->stationEntryTemplate = {"StationEntry", BuildStationEntry};
  // The navigator does the listening, and the handler holds it weakly, so a click that arrives
  // after the navigator is gone does nothing.
  navigator->Listen(goButton->OnClick(), [weak = navigator->Weak<UI::PoiNavigatorComponent>()] {
    if (UI::PoiNavigatorComponent* n = weak.Get()) n->OnGoButtonClicked();
  });
  root.SetActive(true);
}

// Uses the same BuildStationEntry as the navigator, so a change to the entry shows in both places.
// The vertical group sits on the child node that receives the entries, not on the root.
void BuildNearbyStations(Engine::World& world, Engine::Node& root) {
  Sized(root, kRowWidth, 300.0f);
  Engine::Node* origin = Child(world, root, "Stations", kRowWidth, 300.0f);
  origin->AddComponent<Engine::VerticalLayoutGroup>();
  root.SetActive(false);
  auto* list = root.AddComponent<UI::PoiStationsListComponent>();
  list->entryOrigin = origin->Weak();
  list->StationEntryTemplate = {"StationEntry", BuildStationEntry};
  root.SetActive(true);
}

// This row has no component of its own: its text is looked up once, while the row is built.
void BuildNearbyStationsTitle(Engine::World& world, Engine::Node& root) {
  Sized(root, kRowWidth, 40.0f);
  Engine::Text* title = Label(world, root, "Title", kRowWidth, 40.0f);
  title->SetText(Platform::Localization::LocalizationManager::Of(world).GetTranslationOrTerm("POI.NearbyStations.Title"));
}

// Turns a scene record into ready display values, so the rows need neither the record nor the
// localization. A title without a translation falls back to its term and still shows something,
// whereas location and description fall back to empty text. The date is formatted for the culture
// that is current at the time of the call, so a result kept across a language change holds the old
// wording.
UI::IPoiSceneRowsEnvironment::SceneInfo InfoOf(Engine::World& world, const Data::SceneRecord& scene) {
  auto& localization = Platform::Localization::LocalizationManager::Of(world);
  UI::IPoiSceneRowsEnvironment::SceneInfo info;
  info.sceneID = scene.sceneID;
  info.title = localization.GetTranslationOrTerm(scene.titleTerm);
  info.date = scene.FormatDatetime(localization.CurrentCulture().Name());
  info.location = localization.GetTranslationOrEmpty(scene.locationTerm);
  info.description = localization.GetTranslationOrEmpty(scene.descriptionTerm);
  info.autoPlayAudio = scene.autoPlayAudio;
  return info;
}

}  // namespace

// Only stores names and build functions; no row node is created here. A template set after the
// panel has built a row does not alter that row, so call this before the panel builds its content.
void SetPoiRowTemplates(UI::PoiBehaviour& panel) {
  panel.selectorElement = {"Selector", BuildSelector};
  panel.sceneProgressElement = {"SceneProgress", BuildSceneProgress};
  panel.audioElement = {"Audio", BuildAudio};
  panel.videoElement = {"Video", BuildVideo};
  panel.textElement = {"Text", BuildDescription};
  panel.horizontalTextElement = {"HorizontalText", BuildDateAndLocation};
  panel.navigatorElement = {"Navigator", BuildNavigator};
  panel.nearbyStationsElement = {"NearbyStations", BuildNearbyStations};
  panel.nearbyStationsTitleElement = {"NearbyStationsTitle", BuildNearbyStationsTitle};
}

// No value means that there is no content manager or no current station; an empty list means a
// station without usable scenes. Null entries are skipped, so positions can differ from the
// station's own list: scenes A, null, B give A, B, with B at index 1 instead of 2. Match scenes by
// sceneID rather than by index.
std::optional<std::vector<UI::IPoiSceneRowsEnvironment::SceneInfo>> PoiSceneRowsEnvironment::CurrentStationScenes()
    const {
  Location::ContentManager* content = contentManager.Get();
  auto station = content ? content->CurrentStation() : nullptr;
  if (!station) return std::nullopt;
  std::vector<SceneInfo> out;
  for (const auto& scene : station->scenes)
    if (scene) out.push_back(InfoOf(const_cast<Engine::World&>(GetWorld()), *scene));
  return out;
}

// Reads the scene anew on each call and keeps nothing, so the answer follows the content manager
// without any update step.
std::optional<UI::IPoiSceneRowsEnvironment::SceneInfo> PoiSceneRowsEnvironment::CurrentScene() const {
  Location::ContentManager* content = contentManager.Get();
  auto scene = content ? content->CurrentScene() : nullptr;
  if (!scene) return std::nullopt;
  return InfoOf(const_cast<Engine::World&>(GetWorld()), *scene);
}

// Null means there is nothing to subscribe to yet. The event belongs to the content manager, so
// the pointer must not be used after the manager is gone.
Engine::Event<>* PoiSceneRowsEnvironment::CurrentSceneChanged() {
  Location::ContentManager* content = contentManager.Get();
  return content ? &content->OnCurrentSceneChanged : nullptr;
}

// Sets a flag on the content manager and nothing more; the current station and scene stay as they
// are.
void PoiSceneRowsEnvironment::FinishCurrentStation() {
  if (Location::ContentManager* content = contentManager.Get()) content->currentStationFinished = true;
}

bool PoiSceneRowsEnvironment::IsOnboardingVisible() const {
  General::IOnboardingController* screen = onboarding.Get();
  return screen && screen->IsVisible();
}

// Scene steps go to the guide controller and not straight to the content manager, which is why a
// missing guide leaves the scene unchanged.
void PoiSceneRowsEnvironment::SyncedNextScene() {
  if (Multiuser::GuideModeController* g = guide.Get()) g->SyncedNextScene();
}

void PoiSceneRowsEnvironment::SyncedPrevScene() {
  if (Multiuser::GuideModeController* g = guide.Get()) g->SyncedPrevScene();
}

// True only if a project configuration is active, it switches guide sync on, a guide controller
// exists and its peer count is above one: a count of 1 gives false, 2 gives true.
bool PoiSceneRowsEnvironment::IsGuideSyncedWithOthers() const {
  auto settings = General::ActiveProjectConfiguration::Current();
  const Multiuser::GuideModeController* g = guide.Get();
  return settings && settings->useMultipeerGuideSync && g && g->ConnectedPeerCount() > 1;
}

// Without a player the callback gets false before this method returns, so a caller must be ready
// for an answer during the call. With a player the callback is moved on and the player decides
// when to answer.
void PoiSceneRowsEnvironment::LoadAudioFromAddress(const std::string& address, std::function<void(bool)> done) {
  Content::AudioManager* player = audio.Get();
  if (!player) {
    if (done) done(false);
    return;
  }
  player->LoadAudioFromAddress(address, std::move(done));
}

void PoiSceneRowsEnvironment::TogglePlay() {
  if (Content::AudioManager* player = audio.Get()) player->OnAudioPlayButton();
}

// The row's positive values mean forward, hence the changed sign: SkipAudio(10) becomes
// SkipSeconds(-10), and SkipAudio(-10) becomes SkipSeconds(10).
void PoiSceneRowsEnvironment::SkipAudio(double seconds) {
  // The player counts a positive skip backwards.
  if (Content::AudioManager* player = audio.Get()) player->SkipSeconds(static_cast<float>(-seconds));
}

// No value says that no clip is loaded, which a caller can thus tell from a clip standing at time
// 0.
std::optional<UI::IPoiSceneRowsEnvironment::AudioPosition> PoiSceneRowsEnvironment::MainSourcePosition() const {
  Content::AudioManager* player = audio.Get();
  if (!player || !player->HasClip()) return std::nullopt;
  return AudioPosition{player->Time(), player->TrackLength()};
}

bool PoiSceneRowsEnvironment::IsAudioStarted() const {
  Content::AudioManager* player = audio.Get();
  return player && player->isAudioStarted;
}

void PoiSceneRowsEnvironment::UnloadSceneAudio() {
  if (Content::AudioManager* player = audio.Get()) player->UnloadSceneAudio();
}

// The event is part of the player: null without one, and valid only as long as the player lives.
// The same holds for AudioTimeChanged.
Engine::Event<bool>* PoiSceneRowsEnvironment::PlayStateChanged() {
  Content::AudioManager* player = audio.Get();
  return player ? &player->OnPlayStateChanged : nullptr;
}

Engine::Event<double>* PoiSceneRowsEnvironment::AudioTimeChanged() {
  Content::AudioManager* player = audio.Get();
  return player ? &player->OnAudioTimeChanged : nullptr;
}

}  // namespace Mirvel::App
