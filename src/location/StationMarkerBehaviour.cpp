/*
 * Drives one map marker from template clone to tap. A copy records where the template's references
 * sit in the subtree, and Awake turns those places into the clone's own nodes and components
 * before colouring or subscribing. InitMarker then prepares the marker for its station, and
 * SetState switches colour, icons and events, with tour progress, map and settings reached through
 * the world's links. Map events raise a flag that LateUpdate works off by placing the marker, and
 * a tap runs a chain of early exits that ends in selecting the station.
 */
#include "location/StationMarkerBehaviour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/IAnalytics.h"
#include "frame/ITermTranslator.h"
#include "frame/IToastService.h"
#include "frame/ProjectConfiguration.h"
#include "location/CurrentLocationManager.h"
#include "location/MapCameraMovementController.h"
#include "location/MapController.h"
#include "platform/device/TextToSpeech.h"
#include "platform/gestures/SelectByFinger.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location {

namespace {

// Null while no manager exists, so callers test the result and treat a missing manager as "no
// location".
CurrentLocationManager* LocationManager() {
  return CurrentLocationManager::isInstantiated() ? CurrentLocationManager::Instance() : nullptr;
}

// No registered switch counts as AR off.
bool IsAROn() {
  const General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

// A missing translator and a missing translation both come back as an empty string, so callers
// need a single test for "nothing to show".
std::string TranslationOrEmpty(const std::string& term) {
  const General::ITermTranslator* terms = General::ITermTranslator::Registered();
  return terms ? terms->TranslationOf(term).value_or(std::string()) : std::string();
}

// A type of its own lets the event be fetched as a service of the world, so the markers of one
// world raise the same event.
struct NeutralMarkerClicks {
  Engine::Event<> event;
};

// The ancestor a clone is made from: templates are parked inactive.
const Engine::Node& TemplateRoot(const Engine::Node& node) {
  // Climbs past active nodes and stops at the first inactive one. With no inactive ancestor the
  // climb ends at the topmost node.
  const Engine::Node* n = &node;
  while (n->ActiveSelf() && n->Parent()) n = n->Parent();
  return *n;
}

// Walks up from the node, so the cost is its depth and not the size of the subtree. The root
// counts as part of its own subtree; a null node is in none.
bool IsInSubtree(const Engine::Node& root, const Engine::Node* node) {
  for (; node; node = node->Parent())
    if (node == &root) return true;
  return false;
}

// The position among the siblings is what a path stores, so it fits a clone whose children stand
// in the same order. -1 when the node is not a direct child; Resolve turns a negative index into
// null.
int IndexOfChild(const Engine::Node& parent, const Engine::Node* child) {
  const auto children = parent.Children();
  for (int i = 0; i < static_cast<int>(children.size()); ++i)
    if (children[i] == child) return i;
  return -1;
}

int IndexOfComponent(const Engine::Node& node, const Engine::Component* component) {
  for (std::size_t i = 0; i < node.ComponentCount(); ++i)
    if (node.ComponentAt(i) == component) return static_cast<int>(i);
  return -1;
}

}  // namespace

StationMarkerLinks& StationMarkerLinks::Of(Engine::World& world) { return world.Service<StationMarkerLinks>(); }

// A rebuild asks thousands of markers at once: the world's services are
// looked up once per marker, not per question.
StationMarkerLinks& StationMarkerBehaviour::Links() const {
  if (!links_) links_ = &StationMarkerLinks::Of(GetWorld());
  return *links_;
}

// The service pointer is kept after the first lookup, but Get() runs on each call, so the
// configuration itself is not cached here. A marker whose world is not the current one takes the
// uncached route, and a quitting world yields null, which callers must expect.
std::shared_ptr<General::ProjectConfiguration> StationMarkerBehaviour::Settings() const {
  Engine::World* world = Engine::World::Current();
  if (world != &GetWorld()) return General::ActiveProjectConfiguration::Current();
  if (!world || world->IsQuitting()) return nullptr;
  if (!configuration_) configuration_ = &world->Service<General::ActiveProjectConfiguration>();
  return configuration_->Get();
}

// Returns true only when settings exist, so code behind this test may read them; without settings
// the mode is off.
bool StationMarkerBehaviour::FadeOutMode() const {
  auto settings = Settings();
  return settings && settings->markerHidingMethod == General::MarkerHidingMethod::FadeOut;
}

Engine::Event<>& StationMarkerBehaviour::OnNeutralStationMarkerClicked(Engine::World& world) {
  return world.Service<NeutralMarkerClicks>().event;
}

// ---- cloning ----

std::optional<StationMarkerBehaviour::SubtreePath> StationMarkerBehaviour::PathTo(const Engine::Node& from,
                                                                                const Engine::Node& to, int component) {
  const Engine::Node& root = TemplateRoot(from);
  // A target outside the template has no counterpart in the clone. Without a path ResolveInto
  // leaves the copied reference alone, so the clone goes on sharing that object. This test also
  // guarantees that the climb below ends: the root is an ancestor of `from` and contains the
  // target.
  if (!IsInSubtree(root, &to)) return std::nullopt;
  SubtreePath path;
  path.component = component;
  const Engine::Node* common = &from;
  // Climbs to the lowest ancestor that holds both nodes, then records the way down. For a root
  // with children [panel, marker] and the panel's third child as target, the marker climbs once,
  // giving up = 1 and down = {0, 2}. A target that is the marker's own node gives up = 0 and an
  // empty down.
  while (!IsInSubtree(*common, &to)) {
    common = common->Parent();
    ++path.up;
  }
  for (const Engine::Node* n = &to; n != common; n = n->Parent()) path.down.insert(path.down.begin(), IndexOfChild(*n->Parent(), n));
  return path;
}

// Replays a path from this marker's own node. A clone with fewer levels or children than the path
// expects gives null instead of a wrong node.
Engine::Node* StationMarkerBehaviour::Resolve(const SubtreePath& path) const {
  Engine::Node* n = &GetNode();
  for (int i = 0; i < path.up && n; ++i) n = n->Parent();
  for (int index : path.down) {
    if (!n || index < 0) return nullptr;
    const auto children = n->Children();
    n = index < static_cast<int>(children.size()) ? children[index] : nullptr;
  }
  return n;
}

template <class T>
void StationMarkerBehaviour::ResolveInto(const std::optional<SubtreePath>& path, Engine::WeakPtr<T>& into) const {
  if (!path) return;
  // Emptied before the lookup: the copied reference still points into the template, and if the
  // clone's counterpart is not found, an unset reference is right where the template's object
  // would be changed by mistake.
  into = {};
  Engine::Node* node = Resolve(*path);
  if (!node) return;
  if constexpr (std::is_same_v<T, Engine::Node>) {
    into = node->Weak();
  } else {
    // The stored index counts components of every type on the node, so the cast checks that the
    // one found there has the wanted type; otherwise the reference stays empty.
    if (auto* c = dynamic_cast<T*>(node->ComponentAt(static_cast<std::size_t>(path->component))))
      into = c->template Weak<T>();
  }
}

// Copies settings and references, not the marker's life: station, number, state, subscriptions,
// deferred calls and cached service pointers start at their defaults. The copied references still
// name the source's objects until Awake resolves the paths recorded in the body. A new template
// reference needs its entry in the list, a path here and a line in Awake.
StationMarkerBehaviour::StationMarkerBehaviour(const StationMarkerBehaviour& other)
    : Engine::Component(other),
      markerNeutralColor(other.markerNeutralColor),
      markerVisitedColor(other.markerVisitedColor),
      markerNextColor(other.markerNextColor),
      useMarkerOutline(other.useMarkerOutline),
      markerOutlineColor(other.markerOutlineColor),
      markerOutlineStrength(other.markerOutlineStrength),
      spawnScale(other.spawnScale),
      markerStyle(other.markerStyle),
      markerRenderer(other.markerRenderer),
      parent(other.parent),
      numberLabelText(other.numberLabelText),
      distanceLabelParent(other.distanceLabelParent),
      distanceLabelText(other.distanceLabelText),
      stationTitleTerm(other.stationTitleTerm),
      stationTitleText(other.stationTitleText),
      notVisitedIcon(other.notVisitedIcon),
      selectedIcon(other.selectedIcon),
      markerTransform(other.markerTransform),
      touchCollider(other.touchCollider),
      selectComponent(other.selectComponent) {
  const Engine::Node& from = other.GetNode();
  auto nodePath = [&](const Engine::WeakPtr<Engine::Node>& ref) -> std::optional<SubtreePath> {
    const Engine::Node* n = ref.Get();
    return n ? PathTo(from, *n, -1) : std::nullopt;
  };
  auto componentPath = [&](auto& ref) -> std::optional<SubtreePath> {
    const Engine::Component* c = ref.Get();
    return c ? PathTo(from, c->GetNode(), IndexOfComponent(c->GetNode(), c)) : std::nullopt;
  };
  rendererPath_ = componentPath(other.markerRenderer);
  parentPath_ = nodePath(other.parent);
  numberPath_ = componentPath(other.numberLabelText);
  distanceParentPath_ = nodePath(other.distanceLabelParent);
  distanceTextPath_ = componentPath(other.distanceLabelText);
  titleTermPath_ = componentPath(other.stationTitleTerm);
  titleTextPath_ = componentPath(other.stationTitleText);
  notVisitedPath_ = nodePath(other.notVisitedIcon);
  selectedPath_ = nodePath(other.selectedIcon);
  transformPath_ = nodePath(other.markerTransform);
  colliderPath_ = componentPath(other.touchCollider);
  selectPath_ = componentPath(other.selectComponent);
}

// ---- lifecycle ----

void StationMarkerBehaviour::Awake() {
  // Comes before the outline and state below, which write to the renderer: with the copied
  // reference still in place they would recolour the template. A marker that was not cloned has no
  // paths, so these calls leave its references as they were set.
  ResolveInto(rendererPath_, markerRenderer);
  ResolveInto(parentPath_, parent);
  ResolveInto(numberPath_, numberLabelText);
  ResolveInto(distanceParentPath_, distanceLabelParent);
  ResolveInto(distanceTextPath_, distanceLabelText);
  ResolveInto(titleTermPath_, stationTitleTerm);
  ResolveInto(titleTextPath_, stationTitleText);
  ResolveInto(notVisitedPath_, notVisitedIcon);
  ResolveInto(selectedPath_, selectedIcon);
  ResolveInto(transformPath_, markerTransform);
  ResolveInto(colliderPath_, touchCollider);
  ResolveInto(selectPath_, selectComponent);

  SetMarkerOutline();
  SetState(StationMarkerState::Neutral);
  // The searches run after the paths are resolved, so a reference set in the template wins over
  // the first match among the children.
  if (!touchCollider)
    if (auto* collider = GetNode().GetComponentInChildren<Engine::Collider>(true))
      touchCollider = collider->Weak<Engine::Collider>();
  if (!selectComponent)
    if (auto* select = GetNode().GetComponentInChildren<Platform::Gestures::SelectableByFinger>(true))
      selectComponent = select->Weak<Engine::Component>();
  // The template binds the tap to the marker; a clone binds its own.
  if (auto* select = dynamic_cast<Platform::Gestures::SelectableByFinger*>(selectComponent.Get()))
    Listen(select->OnSelected, [this] { OnStationMarkerTouch(); });
  if (!FadeOutMode()) clusterParentParentsCount = 0;
  Subscribe();
}

// Runs once, from Awake, so the collaborators wanted here must be in the links by then; one that
// appears later is not listened to. The fade-out mode is also read at this moment to decide on the
// zoom listener, though FadeOnZoom checks it again on each call.
void StationMarkerBehaviour::Subscribe() {
  Engine::World& world = GetWorld();
  StationMarkerLinks& links = StationMarkerLinks::Of(world);
  Listen(Platform::Localization::LocalizationManager::Of(world).OnLocalize, [this] { LocalizationManagerOnLocalize(); });
  if (General::IARSwitch* ar = General::IARSwitch::Registered()) Listen(ar->OnARChanged(), [this](bool) { OnARChanged(); });
  if (MapCameraMovementController* movement = links.movement.Get()) {
    Listen(movement->OnMapPanChanged, [this] { SetShouldUpdate(); });
    Listen(movement->OnMapZoomChanged, [this] { SetShouldUpdate(); });
    if (FadeOutMode()) Listen(movement->OnMapZoomChanged, [this] { FadeOnZoom(); });
  }
  if (MapController* map = links.mapController.Get()) Listen(map->OnMapMarkersInitialized, [this] { SetShouldUpdate(); });
  if (Data::DatabaseManager* database = links.databaseManager ? links.databaseManager() : nullptr)
    Listen(database->OnDatabaseChanged, [this] { SetShouldUpdate(); });
  if (IMarkerTourProgress* content = links.content.Get())
    Listen(content->OnCurrentStationChanged(), [this] { UpdateMarkerDurationText(); });
}

void StationMarkerBehaviour::OnEnable() {
  auto settings = Settings();
  // Without automatic progress the tour's current station alone decides the state, so a marker
  // that was Visited turns Neutral or Next when it is enabled again.
  if (settings && !settings->advanceStationProgress)
    SetState(IsCurrentStation() ? StationMarkerState::Next : StationMarkerState::Neutral);
}

void StationMarkerBehaviour::OnDestroy() {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // The flash's deferred call uses this marker directly and must not outlive it.
  scheduler.Abort(highlightRun_);
  scheduler.Abort(currentStationEventRun_);
  titleToken_.Remove();
}

// ---- state and colours ----

void StationMarkerBehaviour::SetMarkerOutline() {
  Engine::Renderer* renderer = markerRenderer.Get();
  Engine::Material* block = renderer ? renderer->OwnMaterial() : nullptr;
  if (!block) return;
  block->SetColor(kOutlineColor, markerOutlineColor);
  // A switched-off outline is written as strength 0, so the configured strength survives in its
  // field.
  block->SetFloat(kOutlineStrength, useMarkerOutline ? markerOutlineStrength : 0.0f);
}

void StationMarkerBehaviour::SetMarkerOutline(bool enabled) {
  useMarkerOutline = enabled;
  // Replaces the configured strength as well: a template value of 0.4 becomes 1 after enabling,
  // and 0 after disabling.
  markerOutlineStrength = enabled ? 1.0f : 0.0f;
  SetMarkerOutline();
}

void StationMarkerBehaviour::ApplyColor(const glm::vec4& color) {
  // Remembered even without a renderer, since BaseColor and the tap's flash read it back.
  baseColor_ = color;
  Engine::Renderer* renderer = markerRenderer.Get();
  if (Engine::Material* block = renderer ? renderer->OwnMaterial() : nullptr) block->SetColor(kBaseColor, color);
}

void StationMarkerBehaviour::SetState(StationMarkerState state) {
  // Setting the same state again is allowed and makes both fields equal, so neither the selected
  // nor the deselected event is raised. The end of the flash relies on this when it reapplies the
  // current state.
  previousMarkerState = markerState;
  markerState = state;
  const bool wasNext = previousMarkerState == StationMarkerState::Next;
  auto stateColor = [this](const glm::vec4& color) {
    if (Engine::Renderer* renderer = markerRenderer.Get()) renderer->SetEnabled(color.a > kHiddenAlpha);
    ApplyColor(color);
  };
  switch (state) {
    case StationMarkerState::Visited:
      stateColor(markerVisitedColor);
      if (wasNext) onMarkerDeselected.Raise();
      SetNotVisitedIconShown(false);
      break;
    case StationMarkerState::Next: {
      stateColor(markerNextColor);
      if (!wasNext) onMarkerSelected.Raise();
      auto settings = Settings();
      IMarkerTourProgress* content = Links().content.Get();
      const auto current = content ? content->CurrentStation() : nullptr;
      // With automatic progress, a marker set to Next makes its station the tour's current one. If
      // the tour is at station A and B's marker becomes Next, B is assigned at once and the change
      // event follows 0.25 s later. A station the user picked by hand is left in place, as is one
      // that already has this id.
      if (settings && settings->advanceStationProgress && content && current && station &&
          current->stationID != station->stationID && !content->ManuallySelectedStation()) {
        content->AssignCurrentStation(station);
        Engine::Scheduler& scheduler = GetWorld().GetScheduler();
        // A still waiting event is dropped first, so quick repeats of this step on one marker end
        // in a single event.
        scheduler.Abort(currentStationEventRun_);
        Engine::WeakPtr<IMarkerTourProgress> weakContent = Links().content;
        currentStationEventRun_ = scheduler.After(
            kCurrentStationEventDelay,
            [weakContent] {
              if (IMarkerTourProgress* c = weakContent.Get()) c->OnCurrentStationChanged().Raise();
            },
            Anchor().Flag());
      }
      SetNotVisitedIconShown(false);
      break;
    }
    case StationMarkerState::Neutral: {
      stateColor(markerNeutralColor);
      if (wasNext) onMarkerDeselected.Raise();
      IMarkerTourProgress* content = Links().content.Get();
      // The lock shows only when progress and station are both known and the station is still
      // locked.
      if (notVisitedIcon && content && station && !content->IsStationUnlocked(station->stationIDInt))
        SetNotVisitedIconShown(true);
      break;
    }
    default:
      Engine::Log::Error("StationMarkerBehaviour.SetState: argument out of range: state (" +
                         std::to_string(static_cast<int>(state)) + "); use Neutral, Next or Visited.");
      return;
  }
  UpdateMarkerDurationText();
}

void StationMarkerBehaviour::SetSelectedIconShown(bool shown) {
  selectedIconShown = shown;
  if (Engine::Node* icon = selectedIcon.Get()) icon->SetActive(shown);
}

void StationMarkerBehaviour::SetNotVisitedIconShown(bool shown) {
  notVisitedIconShown = shown;
  if (Engine::Node* icon = notVisitedIcon.Get()) icon->SetActive(shown);
}

bool StationMarkerBehaviour::IsCurrentStation() const {
  IMarkerTourProgress* content = Links().content.Get();
  const auto current = content ? content->CurrentStation() : nullptr;
  // Compares ids and not record addresses, so two records of the same station match. False when
  // either station is missing.
  return current && station && current->stationID == station->stationID;
}

Engine::Node& StationMarkerBehaviour::MarkerNode() const {
  Engine::Node* node = markerTransform.Get();
  return node ? *node : GetNode();
}

void StationMarkerBehaviour::FetchAhead() const {
  // From the template references to the title token lie the fields those
  // walks touch; the interfaces' tables sit just before them.
  __builtin_prefetch(&GetNode());
  // The cast yields the address of the interface's part inside the object, which differs from the
  // start of the marker.
  __builtin_prefetch(static_cast<const IProgressMarker*>(this));
  const auto from = reinterpret_cast<std::uintptr_t>(&markerRenderer);
  const auto to = reinterpret_cast<std::uintptr_t>(&titleToken_ + 1);
  // Steps 64 bytes at a time from markerRenderer to just past titleToken_. The range follows the
  // declaration order in the class, so moving either field, or a field these walks read, changes
  // what is fetched. A prefetch is only a hint, so the results stay the same either way.
  for (std::uintptr_t p = from; p < to; p += 64) __builtin_prefetch(reinterpret_cast<const void*>(p));
}

std::string StationMarkerBehaviour::StationId() const { return station ? station->stationID.Text() : std::string(); }

// ---- init, labels ----

void StationMarkerBehaviour::InitMarker() {
  isFirstStation = false;
  titleTerm.clear();
  // A pooled marker may still listen for its previous station's title. The subscription is dropped
  // here and made again below only if this station shows its title.
  titleToken_.Remove();
  ResetClusterFields();
  if (!markerTransform) markerTransform = GetNode().Weak();
  // Writes the scale only when it differs, which spares the node a needless change on each reuse.
  if (Engine::Node* node = markerTransform.Get(); node && node->LocalScale() != glm::vec3(spawnScale))
    node->SetLocalScale(glm::vec3(spawnScale));

  auto settings = Settings();
  if (settings && !settings->advanceStationProgress)
    SetState(IsCurrentStation() ? StationMarkerState::Next : StationMarkerState::Neutral);

  const bool titles = settings && settings->showStationTitlesOnMarkers;
  const bool selectedOnly = settings && settings->onlyShowTitlesOnCurrentlySelected;
  if (titles && (!selectedOnly || IsCurrentStation())) {
    SetStationTitle();
    titleToken_ = Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize.Subscribe([this] { SetStationTitle(); });
  }

  Platform::Map::MapView* map = Links().map.Get();
  // Runs after the state was set, because Next and the current station's marker are exempt from
  // fading. With a fade-out zoom of 14, another marker is hidden at 13.9 and shown at 14. While
  // the tour has no current station, visibility is left as it was.
  if (FadeOutMode() && map && markerState != StationMarkerState::Next && !IsCurrentStation()) {
    IMarkerTourProgress* content = Links().content.Get();
    if (content && content->CurrentStation()) ShowMarker(map->Zoom() >= settings->fadeOutAtZoomLevel);
  }
  if (settings && settings->showMarkerDistanceLabel) UpdateMarkerDurationText();

  // Placed at once at its new station, so a reused marker never shows at the old one.
  PlaceOnMap();
  // The marker was placed just now, so LateUpdate need not repeat it until the next map event
  // raises the flag.
  shouldUpdateMarker = false;
}

void StationMarkerBehaviour::SetTitleTerm(std::string_view term) {
  titleTerm.assign(term);  // into the buffer it has: a rebuild sets thousands
  if (Engine::Text* title = stationTitleTerm.Get()) {
    title->SetEnabled(!titleTerm.empty());
    title->SetText(titleTerm.empty() ? std::string() : General::ITermTranslator::Translate(titleTerm));
  }
}

void StationMarkerBehaviour::SetStationTitle() {
  Engine::Text* title = stationTitleTerm.Get();
  if (!title || !station) return;
  // An untranslated title switches the localized text off and writes the plain one: station 7
  // reads "Untitled (7)". The number must therefore be set before the title.
  if (!TranslationOrEmpty(station->titleTerm).empty()) {
    SetTitleTerm(station->titleTerm.Text());
  } else {
    title->SetEnabled(false);
    if (Engine::Text* plain = stationTitleText.Get()) plain->SetText("Untitled (" + std::to_string(stationNumber) + ")");
  }
}

void StationMarkerBehaviour::SetStationNumber(int numberInDatabase) {
  // Kept even when there is no label, since the plain title and the spoken feedback use it too.
  stationNumber = numberInDatabase;
  Engine::Text* label = numberLabelText.Get();
  if (!label) return;
  auto settings = Settings();
  // Without settings the number is shown; hiding it takes an explicit setting.
  if (!settings || settings->numberMapMarkers) {
    label->GetNode().SetActive(true);
    label->SetText(std::to_string(numberInDatabase));
  } else {
    label->GetNode().SetActive(false);
  }
}

void StationMarkerBehaviour::ShowMarkerDuration(bool show) {
  if (Engine::Node* label = distanceLabelParent.Get()) label->SetActive(show);
}

// Measures from the user's last known position to the current station and turns the distance into
// whole units. 1000 m at 1.4 m/s is about 714 s, or 12 minutes. Hours and days are cut, not
// rounded: 90 minutes read as 1 hour, and 2879 minutes as 1 day. Below one rounded minute the
// "close by" text is used. Other stations' markers, and this one when location permission is
// denied, hide the label.
void StationMarkerBehaviour::UpdateMarkerDurationText() {
  IMarkerTourProgress* content = Links().content.Get();
  const auto current = content ? content->CurrentStation() : nullptr;
  // Only the current station's marker asks for the location manager.
  CurrentLocationManager* location =
      current && station && current->stationID == station->stationID ? LocationManager() : nullptr;
  if (!location || location->IsLocationPermissionDenied()) {
    ShowMarkerDuration(false);
    return;
  }
  const float metres = static_cast<float>(CurrentLocationManager::GeoDistance(
      location->currentLatitude, location->currentLongitude, current->latitude, current->longitude));
  // Float steps and ties to even, so that an exact half minute rounds down to 0, 2, ...
  const int minutes = static_cast<int>(std::nearbyint(metres / static_cast<float>(kWalkingMetresPerSecond) / 60.0f));
  std::string text;
  auto withUnit = [](int n, const char* unit) { return std::to_string(n) + " " + TranslationOrEmpty(unit); };
  if (minutes >= 24 * 60) {
    const int days = minutes / (24 * 60);
    text = withUnit(days, days == 1 ? "Time.Day" : "Time.Days");
  } else if (minutes >= 60) {
    text = withUnit(minutes / 60, "Time.ShortHour");
  } else if (minutes >= 1) {
    text = withUnit(minutes, "Time.ShortMinute");
  } else {
    text = General::ITermTranslator::Translate("Proximity.CloseBy");
  }
  if (Engine::Text* label = distanceLabelText.Get()) label->SetText(text);
  // An empty text, possible only for the "close by" term, leaves the label shown or hidden as it
  // was.
  if (!text.empty()) ShowMarkerDuration(true);
}

void StationMarkerBehaviour::LocalizationManagerOnLocalize() {
  CurrentLocationManager* location = LocationManager();
  // The cast takes the address of the marker's interface part, so that the comparison is made on
  // the same base type.
  if (location && location->activeStationMarker.Get() == static_cast<IStationMarker*>(this)) UpdateMarkerDurationText();
}

// ---- visibility ----

void StationMarkerBehaviour::ShowMarker(bool show, bool /*fade*/) {
  StationMarkerLinks& links = Links();
  auto settings = Settings();
  Platform::Map::MapView* map = links.map.Get();
  IStationMarkers* set = links.markerSet.Get();
  // A lone marker ignores the caller's wish. It shows at the map's starting zoom, within 0.0001 to
  // absorb float error, or from the fade-out zoom on. With a start of 12 and a limit of 14 it
  // shows at 12, hides at 13 and shows again at 14.
  if (FadeOutMode() && map && set && set->StationMarkers().size() == 1) {
    const float zoom = map->Zoom();
    show = std::abs(zoom - settings->mapStartingZoom) < 1e-4f || zoom >= settings->fadeOutAtZoomLevel;
  }
  if (show != markerIsVisible) {
    if (Engine::Node* visible = parent.Get()) visible->SetActive(show);
    markerIsVisible = show;
  }
  // Set on each call, even when the visibility did not change, so a collider or selectable
  // switched elsewhere falls back in line.
  if (auto* collider = touchCollider.Get()) collider->SetEnabled(show);
  if (auto* select = selectComponent.Get()) select->SetEnabled(show);
}

void StationMarkerBehaviour::FadeOnZoom() {
  if (!FadeOutMode()) return;
  Platform::Map::MapView* map = Links().map.Get();
  if (!map) return;
  if (markerState == StationMarkerState::Next || IsCurrentStation()) {
    ShowMarker(true);
    return;
  }
  ShowMarker(map->Zoom() >= Settings()->fadeOutAtZoomLevel);
}

void StationMarkerBehaviour::ResetClusterFields() {
  clusterParent = {};
  clusterParentParentsCount = 0;
  stationClusterState = StationClusterState::None;
}

// ---- following the map ----

void StationMarkerBehaviour::SetShouldUpdate() {
  UpdateMarkerDurationText();
  // Several map events in one frame merely set the flag again, so the marker is placed once, in
  // LateUpdate; the walking time is renewed with each event.
  shouldUpdateMarker = true;
}

void StationMarkerBehaviour::OnARChanged() {
  auto settings = Settings();
  if (IsAROn() && settings && settings->useMiniMap) {
    useUserRotation = true;
  } else {
    useUserRotation = false;
    Engine::Node& node = MarkerNode();
    glm::vec3 e = node.EulerAngles();
    // Clears the turn taken over from the camera, which would otherwise stay after the mini map
    // ends. The other two angles are kept.
    e.y = 0.0f;
    node.SetEulerAngles(e);
  }
  shouldUpdateMarker = true;
}

// Moves the marker in x and z only. The local height is read first and put back afterwards,
// because a move in world space can change the local y when the parent is tilted. Does nothing
// until the map is initialized.
void StationMarkerBehaviour::PlaceOnMap() {
  Platform::Map::MapView* map = Links().map.Get();
  if (!map || !map->IsInitialized()) return;
  Engine::Node* node = &MarkerNode();
  const glm::vec3 w = map->GeoToWorldPosition(stationMarkerLocation, false);
  const float height = node->LocalPosition().y;
  node->SetPosition({w.x, node->Position().y, w.z});
  glm::vec3 local = node->LocalPosition();
  local.y = height;
  node->SetLocalPosition(local);
  cachedLocalPosition = local;
}

void StationMarkerBehaviour::LateUpdate() {
  StationMarkerLinks& links = Links();
  auto settings = Settings();
  const bool miniMap = settings && settings->useMiniMap;
  IStationMarkerEnvironment* environment = links.environment.Get();
  // While the mini map is visible the marker is placed every frame, flag or not; otherwise an
  // unflagged marker costs no more than this test.
  if (!shouldUpdateMarker && !(miniMap && environment && environment->IsMiniMapVisible())) return;
  const General::AppStatus* status = General::AppStatus::isInstantiated() ? General::AppStatus::Instance() : nullptr;
  // Takes over the camera's turn about the vertical axis alone, and not while the app shows its
  // full map.
  if (useUserRotation && !(status && status->appUIState() == General::AppStatus::AppUIState::map))
    if (Engine::Camera* camera = links.mapCamera.Get())
      {
        Engine::Node& node = MarkerNode();
        glm::vec3 e = node.EulerAngles();
        e.y = camera->GetNode().EulerAngles().y;
        node.SetEulerAngles(e);
      }
  PlaceOnMap();
  const MapController* controller = links.mapController.Get();
  const MapCameraMovementController* movement = links.movement.Get();
  // The flag stays up while the map animates or moves, so the marker is placed again each frame
  // and once more after the movement has stopped. A missing controller counts as standing still.
  if (!(controller && controller->isMapAnimating) && !(movement && movement->isMapMoving)) shouldUpdateMarker = false;
}

// ---- the tap ----

void StationMarkerBehaviour::OnStationMarkerTouch(bool selectEvenIfMarkerNotVisible) {
  Engine::World& world = GetWorld();
  // Selecting the station rebuilds the markers: this one may show another
  // station (or none) afterwards, so what the touch reports is taken now.
  const std::string touchedId = StationId();
  StationMarkerLinks& links = StationMarkerLinks::Of(world);
  IStationMarkerEnvironment* environment = links.environment.Get();
  const General::AppStatus* status = General::AppStatus::isInstantiated() ? General::AppStatus::Instance() : nullptr;
  if ((environment && environment->IsPlacingStation()) ||
      (status && status->appUIState() == General::AppStatus::AppUIState::onboarding))
    return;

  Engine::Renderer* renderer = markerRenderer.Get();
  // A second tap during the flash must not start another: it would remember the brightened colour
  // as the normal one. The factor scales all four channels, so 0.5 becomes 0.6.
  if (!isHighlighted && renderer && renderer->OwnMaterial()) {
    isHighlighted = true;
    const glm::vec4 remembered = baseColor_;
    ApplyColor(remembered * kHighlightFactor);
    world.GetScheduler().Abort(highlightRun_);
    highlightRun_ = world.GetScheduler().After(
        kHighlightSeconds,
        [this, remembered] {
          if (!markerRenderer) return;
          ApplyColor(remembered);
          isHighlighted = false;
          // The state may have changed during the flash, so its colour is applied again over the
          // remembered one.
          SetState(markerState);
        },
        Anchor().Flag());
  }

  // The icon's real active state, not its mirror field, decides whether the station counts as
  // locked. A locked station flashes and shows its toast, but is neither selected nor reported.
  if (Engine::Node* icon = notVisitedIcon.Get(); icon && icon->ActiveSelf()) {
    General::IToastService* toasts = General::IToastService::Registered();
    if (!toasts) return;
    // Removes this marker's previous toast first, so repeated taps do not pile up messages.
    if (!stationNotUnlockedToastId.empty()) toasts->RemoveToast(stationNotUnlockedToastId, true);
    General::ToastTermRequest request;
    request.term = kNotUnlockedTerm;
    request.timeoutSeconds = kNotUnlockedToastSeconds;
    // The id arrives through a callback, which may run after the marker is gone.
    Engine::WeakPtr<StationMarkerBehaviour> self = Weak<StationMarkerBehaviour>();
    toasts->ShowTerm(request, [self](const std::string& id) {
      if (StationMarkerBehaviour* marker = self.Get()) marker->stationNotUnlockedToastId = id;
    });
    return;
  }

  // Raised before the checks below, so listeners hear of the tap even when AR or a hidden marker
  // stops the selection. Visited markers count here as well, since only Next is excluded.
  if (!selectEvenIfMarkerNotVisible && markerState != StationMarkerState::Next)
    OnNeutralStationMarkerClicked(world).Raise();

  auto settings = Settings();
  const bool miniMap = settings && settings->useMiniMap;
  if ((IsAROn() && !miniMap) || (!markerIsVisible && !selectEvenIfMarkerNotVisible)) return;
  if (!station) return;

  if (settings && settings->allowAccessibilityMode && environment && environment->IsAccessibilityModeEnabled())
    Platform::Device::TextToSpeech::Of(world).Speak("Station " + std::to_string(stationNumber));

  // Must precede the selection, after which this station would be the current one and the event
  // would not be sent.
  if (!IsCurrentStation())
    if (General::IAnalytics* analytics = General::IAnalytics::Registered(world))
      analytics->SendAnalyticsEvent("other_station_marker_selected", "");

  CurrentLocationManager* location = LocationManager();
  const bool previewVisible = environment && environment->IsPreviewPanelVisible();
  if (!previewVisible && !(location && location->isCameraUIStarted)) {
    // Holds the record itself, because the calls below can give this marker another station.
    const std::shared_ptr<Data::StationRecord> chosen = station;
    IMarkerTourProgress* content = links.content.Get();
    // Marked as a manual choice before the station changes: SetState checks this mark, and without
    // it a marker set to Next could put its own station back in place of the user's.
    if (content) content->SetManuallySelectedStation(true);
    if (environment) environment->SkipPreview(chosen);
    if (content) content->SetCurrentStation(chosen, true);
    if (location) location->FindAndSetActiveStationMarker();
    if (IStationMarkerEnvironment* env = links.environment.Get()) {
      Engine::WeakPtr<MapController> map = links.mapController;
      // The callback may come later, so it holds the map weakly. The map zooms only for a choice
      // from the station list; a tap on the map leaves the view alone.
      env->ShowSheetNavigationBar([map, selectEvenIfMarkerNotVisible](bool shown) {
        if (!shown || !selectEvenIfMarkerNotVisible) return;
        if (MapController* m = map.Get()) m->ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
      });
    }
  }

  // Looked up again: the selection above may have replaced them.
  if (General::IAnalytics* analytics = General::IAnalytics::Registered(world))
    analytics->SendAnalyticsEvent("station_marker_selected_for_station", touchedId);
  if (IStationMarkerEnvironment* env = links.environment.Get()) env->CancelFirstStationNudge();
}

}  // namespace Mirvel::Location
