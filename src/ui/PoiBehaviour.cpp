/*
 * Turns tour, AR and onboarding events into rebuilds and openings of the sheet. The handlers set
 * up from Awake mostly end in PopulateThenShow: the base class's Populate asks the two
 * initialization overrides for content, these queue row actions through QueueRow, and Show runs
 * once the rebuild completes. Which rows are queued depends on lastNewState, the AR switch and
 * what the registered environment reports at that moment. Delayed callbacks hold a weak pointer to
 * the panel and check it again, since the panel may be destroyed before they run.
 */
#include "ui/PoiBehaviour.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IARSwitch.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "ui/IPoiPanelEnvironment.h"
#include "ui/IPoiSheetEnvironment.h"
#include "ui/PoiSelectorComponent.h"

namespace Mirvel::UI {

namespace {

bool IsBlank(const std::string& text) {
  // An empty string counts as blank too, because all_of is true for an empty range. The parameter
  // is unsigned char because isspace is undefined for negative values, which UTF-8 bytes can be
  // where char is signed.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Takes a pointer to member so that one null check serves whichever flag is asked for. Without an
// active configuration the flag reads as off.
bool ConfigFlag(bool General::ProjectConfiguration::*flag) {
  auto settings = General::ActiveProjectConfiguration::Current();
  return settings && (*settings).*flag;
}

}  // namespace

Engine::Template PoiBehaviour::PlainRow(std::string name, float height) {
  return Engine::Template{name, [height](Engine::World&, Engine::Node& root) {
                            root.AddComponent<Engine::RectTransform>()->SetSizeDelta({0.0f, height});
                          }};
}

bool PoiBehaviour::ARIsOn() const {
  General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

// Creates nothing yet: the action runs when Populate drains the queue, after the old rows were
// cleared. It keeps a pointer to the template, not a copy, so the template must outlive the queued
// action, and a builder assigned in between is the one used. The callers here pass members of this
// panel.
void PoiBehaviour::QueueRow(const Engine::Template* templ, PoiRow::Kind kind, std::vector<std::string> texts,
                            Location addTo) {
  contentQueue.push_back([this, templ, kind, texts = std::move(texts), addTo] {
    if (!templ->build) return;
    Engine::Node* node = GetWorld().Instantiate(*templ);
    auto* row = node->GetComponent<PoiRow>();
    // A template need not bring its own PoiRow. One is added so that Rows can find the node and
    // tell its kind.
    if (!row) row = node->AddComponent<PoiRow>();
    row->kind = kind;
    row->texts = texts;
    // Text rows get their string written into the node here; for other kinds the strings are just
    // stored in the PoiRow.
    if (kind == PoiRow::Kind::Text && !texts.empty())
      if (auto* text = node->GetComponentInChildren<Engine::Text>(true)) text->SetText(texts.front());
    AddContent(node, addTo);
  });
}

void PoiBehaviour::AddNavigator() { QueueRow(&navigatorElement, PoiRow::Kind::Navigator, {}, Location::NavigationBar); }

void PoiBehaviour::AddNearbyStationsComponent() {
  // QueueRow would drop the list alone if its builder were missing and leave the title standing,
  // so the pair is decided here before either is queued.
  if (!nearbyStationsElement.build) return;
  QueueRow(&nearbyStationsTitleElement, PoiRow::Kind::NearbyStationsTitle, {}, Location::NavigationBar);
  QueueRow(&nearbyStationsElement, PoiRow::Kind::NearbyStations, {}, Location::ScrollList);
}

void PoiBehaviour::AddText(const std::string& text, Location addTo) {
  // A blank text makes no row at all, so the scroll list can end up empty, and EvaluateARState
  // then opens the sheet with offset 0.
  if (IsBlank(text)) return;
  QueueRow(&textElement, PoiRow::Kind::Text, {text}, addTo);
}

void PoiBehaviour::AddTextHorizontal(const std::string& leftAligned, const std::string& rightAligned, bool,
                                     Location addTo) {
  QueueRow(&horizontalTextElement, PoiRow::Kind::HorizontalText, {leftAligned, rightAligned}, addTo);
}

void PoiBehaviour::AddAudio(const std::string& audioPath, Location addTo) {
  QueueRow(&audioElement, PoiRow::Kind::Audio, {audioPath}, addTo);
}

void PoiBehaviour::AddVideo(Location addTo) { QueueRow(&videoElement, PoiRow::Kind::Video, {}, addTo); }

void PoiBehaviour::AddSeparator(Location addTo) { QueueRow(&separatorElement, PoiRow::Kind::Separator, {}, addTo); }

void PoiBehaviour::AddSceneProgressIndicator(Location addTo) {
  QueueRow(&sceneProgressElement, PoiRow::Kind::SceneProgress, {}, addTo);
}

void PoiBehaviour::AddSelector(Location addTo) { QueueRow(&selectorElement, PoiRow::Kind::Selector, {}, addTo); }

// Walks the direct children of the navigation bar and then those of the scroll list, so for All
// the navigation rows come first. Children without a PoiRow, such as the selected-object title,
// are left out. The pointers hold until a rebuild or Clear destroys the rows; code that waits has
// to ask again.
std::vector<PoiRow*> PoiBehaviour::Rows(Location location) {
  std::vector<PoiRow*> rows;
  IPoiPanelLayout* controller = PanelLayoutController();
  if (!controller) return rows;
  for (Engine::RectTransform* parent : {controller->NavBarContent(), controller->ScrollContent()}) {
    if (!parent) continue;
    bool isNav = parent == controller->NavBarContent();
    if (location == Location::NavigationBar && !isNav) continue;
    if (location == Location::ScrollList && isNav) continue;
    for (Engine::Node* child : parent->GetNode().Children())
      if (auto* row = child->GetComponent<PoiRow>()) rows.push_back(row);
  }
  return rows;
}

// force overrides both the lock and the test for the current state. Without it a locked state
// stays as it is.
void PoiBehaviour::EnterPOISearchingState(bool force) {
  if ((navigationState != NavigationState::Searching && !navigationStateLocked) || force)
    navigationState = NavigationState::Searching;
}

void PoiBehaviour::EnterPOIInspectingState(bool force) {
  if ((navigationState != NavigationState::Inspecting && !navigationStateLocked) || force) {
    navigationState = NavigationState::Inspecting;
    // Autoplay starts on entering the state and on a forced call while already inspecting; an
    // unforced repeat does not restart it.
    if (auto* env = IPoiPanelEnvironment::Registered(GetWorld())) env->StartAudioAutoplay();
  }
}

// Applies the app-level refusals before the base class adds its own, such as dontAllowShowing.
// With AR on, the sheet needs a finished calibration and a started tour, and for guests or with
// the mini map a visible scene as well: a calibrated guest on a started tour is still refused
// while being directed to a scene.
void PoiBehaviour::Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset, ShowDone onComplete) {
  auto* env = IPoiPanelEnvironment::Registered(GetWorld());
  auto* status = General::AppStatus::Instance();
  const bool arOn = ARIsOn();
  const bool sceneVisible = status && status->arState() == ARState::sceneVisible;
  const bool guest = env && env->IsGuest();
  const bool miniMap = ConfigFlag(&General::ProjectConfiguration::useMiniMap);
  const bool onboardingBlocks = env && env->IsOnboardingVisible() &&
                                ConfigFlag(&General::ProjectConfiguration::permissionBasedOnboarding);
  auto* sheetEnv = IPoiSheetEnvironment::Registered(GetWorld());
  // A missing environment reads as not calibrated and, below, as tour not started. With AR on that
  // refuses the sheet; with AR off neither value matters.
  const bool calibrated = sheetEnv && sheetEnv->IsARCalibrated();
  const bool tourStarted = env && env->IsTourStarted();
  const bool calibrating = env && env->IsCalibrationRunning();

  const bool refused = (guest && arOn && !sceneVisible) || (miniMap && arOn && !sceneVisible) || onboardingBlocks ||
                       (arOn && !(calibrated && tourStarted)) || calibrating;
  if (refused) return CompleteRefusedShow(std::move(onComplete));
  PoiBehaviourBase::Show(navBarContentOnly, navBarUpperPartOnly, offset, std::move(onComplete));
}

// Runs inside Populate before the old rows are cleared, so it has to queue its rows. A row
// attached directly here would be removed together with the old ones.
void PoiBehaviour::NavigationBarContentInitialization() {
  BuildNavigationBar();
  QueueRebuiltNotice();
}

void PoiBehaviour::ScrollContentInitialization() {
  BuildScrollList();
  QueueRebuiltNotice();
}

// Populate pops an action before running it, so an empty queue means this one was the last. A
// rebuild of All queues two notices: the first still sees the second waiting and stays silent, the
// second raises.
void PoiBehaviour::QueueRebuiltNotice() {
  // Only the last action of a rebuild raises, so a full rebuild reports once.
  auto self = Weak<PoiBehaviour>();
  contentQueue.push_back([self] {
    auto* s = self.Get();
    if (s && s->contentQueue.empty()) s->OnContentRebuilt.Raise();
  });
}

// Picks one of three layouts, tested in this order: AR, onboarding, map. Each of the first two
// returns, so the navigator and the nearby stations appear only with AR off and no onboarding on
// screen.
void PoiBehaviour::BuildNavigationBar() {
  auto* env = IPoiPanelEnvironment::Registered(GetWorld());
  if (!env || !env->HasContentManager()) return;
  if (ARIsOn()) {
    AddSceneProgressIndicator(Location::NavigationBar);
    AddSelector(Location::NavigationBar);
    if (lastNewState == ARState::sceneVisible) {
      // Guests get the closing separator but no audio row.
      if (env->IsGuest()) {
        AddSeparator(Location::NavigationBar);
        return;
      }
      if (auto scene = env->CurrentScene(); scene && !scene->audioPath.empty())
        AddAudio(scene->audioPath, Location::NavigationBar);
    }
    AddSeparator(Location::NavigationBar);
    return;
  }
  if (env->IsOnboardingVisible()) {
    if (onboardingContentDelegate) onboardingContentDelegate();
    return;
  }
  AddNavigator();
  std::vector<bool> markers = env->MapMarkersFreePlacement();
  const auto type = env->MapStationDisplayType();
  // Counts the stations that the current display type shows. For markers {true, false, true},
  // HomeMode gives 2 and All gives 3, enough for the nearby list, while OnSite gives 1 and leaves
  // it out, as a single station is not worth a list.
  const auto shown = std::count_if(markers.begin(), markers.end(), [type](bool freePlacement) {
    switch (type) {
      case IPoiPanelEnvironment::StationDisplayType::All: return true;
      case IPoiPanelEnvironment::StationDisplayType::HomeMode: return freePlacement;
      case IPoiPanelEnvironment::StationDisplayType::OnSite: return !freePlacement;
    }
    return false;
  });
  if (showStationsNearby && shown > 1 && !env->IsLocationPermissionDenied()) {
    AddSeparator(Location::NavigationBar);
    AddNearbyStationsComponent();
  }
}

void PoiBehaviour::BuildScrollList() {
  auto* env = IPoiPanelEnvironment::Registered(GetWorld());
  if (!env || !env->HasContentManager() || !env->HasCurrentStation()) return;
  auto scene = env->CurrentScene();
  if (!scene || !ARIsOn() || lastNewState != ARState::sceneVisible) return;
  // Either value is enough for the row. The missing one is passed as an empty text, so the other
  // keeps its side.
  if (!scene->date.empty() || !scene->location.empty())
    AddTextHorizontal(scene->date, scene->location, false, Location::ScrollList);
  AddText(scene->description, Location::ScrollList);
}

void PoiBehaviour::Awake() {
  // The base goes first: it records the nodes already in the sheet as persistent and subscribes
  // its own AR listeners ahead of those added here.
  PoiBehaviourBase::Awake();
  // The auto-retract gives way to a visitor who moved the sheet meanwhile.
  if (IPoiPanelLayout* controller = PanelLayoutController())
    Listen(controller->OnPanelDragged(), [this] { OnPanelDragged(); });
  SubscribeToTourEvents();
}

// Binding the same method and object as in SubscribeToTourEvents identifies the listener to
// remove. Left on the bus, it would be bound to a destroyed panel.
void PoiBehaviour::OnDestroy() {
  MessageBus::Messages::Of(GetWorld())
      .Get<MessageBus::LocationOnboardingFinishedMsg>()
      .RemoveListener(MessageBus::MessageHandler<>::Bind<&PoiBehaviour::OnLocationOnboardingFinished>(this));
  PoiBehaviourBase::OnDestroy();
}

// The 1 s wait counts from the completion of Hide, not from the message, so the sheet is closed
// before its new content is built and shown.
void PoiBehaviour::OnLocationOnboardingFinished() {
  auto self = Weak<PoiBehaviour>();
  Hide(true, [self] {
    auto* s = self.Get();
    if (!s) return;
    s->Own(s->GetWorld().GetScheduler().After(1.0, [self] {
      if (auto* s2 = self.Get()) s2->PopulateThenShow(Location::All, false, 0.0f);
    }));
  });
}

void PoiBehaviour::SubscribeToTourEvents() {
  auto self = Weak<PoiBehaviour>();
  auto* env = IPoiPanelEnvironment::Registered(GetWorld());
  // In the order the panel's reactions must run for one event.
  if (Engine::Event<>* selected = env ? env->ObjectSelected() : nullptr)
    Listen(*selected, [self] {
      if (auto* s = self.Get()) s->PopulateThenShow(Location::All, true, 0.0f);
    });
  if (Engine::Event<>* deselected = env ? env->ObjectDeselected() : nullptr)
    Listen(*deselected, [self] {
      auto* s = self.Get();
      if (!s) return;
      // A deselection may be followed directly by the selection of another object. The 0.1 s lets
      // that arrive first; if something is selected by then, the rebuild started by that selection
      // stands.
      s->Own(s->GetWorld().GetScheduler().After(0.1, [self] {
        auto* s2 = self.Get();
        if (!s2) return;
        auto* e = IPoiPanelEnvironment::Registered(s2->GetWorld());
        if (!e || !e->HasSelectedObject()) s2->PopulateThenShow(Location::All, true, 0.0f);
      }));
    });
  MessageBus::Messages::Of(GetWorld())
      .Get<MessageBus::LocationOnboardingFinishedMsg>()
      .AddListener(MessageBus::MessageHandler<>::Bind<&PoiBehaviour::OnLocationOnboardingFinished>(this));
  auto* status = General::AppStatus::Instance();
  if (status)
    Listen(status->OnARStateUpdated, [self](ARState, ARState now) {
      if (auto* s = self.Get()) s->OnARStateChangedImmediately(now);
    });
  if (Engine::Event<>* willShow = env ? env->EditorScreenWillShow() : nullptr)
    Listen(*willShow, [self] {
      auto* s = self.Get();
      if (auto* e = s ? IPoiPanelEnvironment::Registered(s->GetWorld()) : nullptr) e->FreeStationThumbnails();
    });
  if (Engine::Event<>* willHide = env ? env->EditorScreenWillHide() : nullptr)
    Listen(*willHide, [self] {
      auto* s = self.Get();
      if (!s) return;
      if (auto* e = IPoiPanelEnvironment::Registered(s->GetWorld())) e->FreeStationThumbnails();
      s->Populate(Location::All);
    });
  if (General::IARSwitch* ar = General::IARSwitch::Registered())
    Listen(ar->OnARChanged(), [self](bool on) {
      if (auto* s = self.Get()) s->OnARSwitched(on);
    });
  if (status)
    Listen(status->OnARStateUpdated, [self](ARState prev, ARState now) {
      auto* s = self.Get();
      if (!s) return;
      if (auto* env = IPoiPanelEnvironment::Registered(s->GetWorld())) env->CancelNextSceneNudge();
      s->lastPrevState = prev;
      // Stored at once rather than after the delay, because the Build methods read it: a rebuild
      // that another event starts within the 0.5 s already gets the rows for the new state.
      s->lastNewState = now;
      // A counter rather than the pair: a change back and forth within the
      // delay must not let an older evaluation through.
      const std::uint64_t change = ++s->arChangeCount_;
      // Changes at 0.0 s and 0.3 s get, say, the counts 1 and 2. The check at 0.5 s carries 1,
      // finds 2 and does nothing; the one at 0.8 s matches and evaluates.
      s->Own(s->GetWorld().GetScheduler().After(0.5, [self, change, prev, now] {
        auto* s2 = self.Get();
        if (s2 && change == s2->arChangeCount_) s2->EvaluateARState(prev, now);
      }));
    });
  if (Engine::Event<bool>* tour = env ? env->TourStateChanged() : nullptr)
    Listen(*tour, [self](bool started) {
      auto* s = self.Get();
      if (!s || !started) return;
      auto* e = IPoiPanelEnvironment::Registered(s->GetWorld());
      // Show refuses during calibration, so no rebuild is started for it.
      if (!e || !e->IsCalibrationRunning()) s->PopulateThenShow(Location::All, true, 0.0f);
    });
  if (Engine::Event<>* scene = env ? env->CurrentSceneChanged() : nullptr)
    Listen(*scene, [self] {
      auto* s = self.Get();
      if (!s || !s->ARIsOn()) return;
      // Drops the old scene's rows directly, without a rebuild. The list is shorter afterwards,
      // hence the bounds check; the new scene's rows come with a later Populate.
      s->Clear(Location::ScrollList);
      if (auto* layout = s->PanelLayoutController()) layout->EnsureWithinBounds();
      auto* e = IPoiPanelEnvironment::Registered(s->GetWorld());
      if (e && e->IsGuideOrGuest()) e->ForgetCurrentSceneAudioLoaded();
    });
  if (Engine::Event<>* database = env ? env->DatabaseChanged() : nullptr)
    Listen(*database, [self] {
      if (auto* s = self.Get()) s->Populate(Location::All);
    });
}

// Show has to wait for the completion, because Populate may be deferred behind a running rebuild
// and reports its end through a callback. Called directly, Show could open the sheet on unfinished
// content.
void PoiBehaviour::PopulateThenShow(Location location, bool navBarOnly, float offset) {
  auto self = Weak<PoiBehaviour>();
  Populate(location, [self, navBarOnly, offset] {
    if (auto* s = self.Get()) s->Show(navBarOnly, false, offset);
  });
}

// The rebuild waits for Hide, so the rows do not change under a closing sheet. Switching AR on
// leaves the sheet closed for a later AR state to open; switching it off asks for the map content
// to be shown.
void PoiBehaviour::OnARSwitched(bool on) {
  auto self = Weak<PoiBehaviour>();
  Hide(true, [self, on] {
    auto* s = self.Get();
    if (!s) return;
    if (on)
      s->Populate(Location::All);
    else
      s->PopulateThenShow(Location::All, true, 0.0f);
  });
}

void PoiBehaviour::OnARStateChangedImmediately(ARState newState) {
  if (!ARIsOn()) return;
  if (newState == ARState::sceneVisible) {
    // A sheet that is already open is left to EvaluateARState, which rebuilds it 0.5 s later. For
    // a closed one the block is lifted first, or the base class's Show would refuse.
    if (!IsVisible()) {
      dontAllowShowing = false;
      PopulateThenShow(Location::All, true, 0.0f);
    }
    return;
  }
  if (newState == ARState::directingToScene &&
      ConfigFlag(&General::ProjectConfiguration::showPanelWhileDirectingToScene)) {
    Show(false, false, 0.0f);
    return;
  }
  Hide(true);
}

void PoiBehaviour::EvaluateARState(ARState prev, ARState now) {
  auto* env = IPoiPanelEnvironment::Registered(GetWorld());
  const bool calibrating = env && env->IsCalibrationRunning();
  const bool pickedUp = env && env->IsObjectPickedUp();
  const bool miniMap = ConfigFlag(&General::ProjectConfiguration::useMiniMap);
  switch (now) {
    case ARState::calibrated:
      if (IsVisible() || calibrating) return;
      // With AR on and the mini map in use, Show is refused until a scene is visible, so the sheet
      // is closed instead.
      if (miniMap)
        Hide(true);
      else
        PopulateThenShow(Location::All, true, 0.0f);
      return;
    case ARState::directingToScene:
      if (prev != ARState::calibrated && prev != ARState::sceneVisible) return;
      // A closed sheet gets a full rebuild. An open one keeps its navigation rows and has just its
      // scroll list replaced, as in the picked-up, mini-map and calibrating cases. Show decides
      // afterwards whether it may open.
      if (!pickedUp && !IsVisible() && !miniMap && !calibrating)
        PopulateThenShow(Location::All, true, 0.0f);
      else
        PopulateThenShow(Location::ScrollList, true, 0.0f);
      return;
    case ARState::sceneVisible: {
      // These are the rows from before the rebuild below. The nudge is planned if a selector is
      // already among them and the scene is unknown or has no audio.
      std::vector<PoiRow*> rows = Rows(Location::All);
      auto selector = std::find_if(rows.begin(), rows.end(),
                                   [](PoiRow* r) { return r->kind == PoiRow::Kind::Selector; });
      if (selector != rows.end() && env) {
        env->CancelNextSceneNudge();
        auto scene = env->CurrentScene();
        if (!scene || scene->audioPath.empty()) {
          // Looked up again when due: the rebuild below replaces the row.
          auto self = Weak<PoiBehaviour>();
          Own(GetWorld().GetScheduler().After(1.0, [self] {
            auto* s = self.Get();
            if (!s) return;
            for (PoiRow* row : s->Rows(Location::All))
              if (row->kind == PoiRow::Kind::Selector) {
                // The hint points at the selector's next button when the row has one.
                Engine::Node* target = &row->GetNode();
                if (auto* selector = row->GetNode().GetComponent<PoiSelectorComponent>())
                  if (Engine::RectTransform* next = selector->GetNextButtonTransform()) target = &next->GetNode();
                if (auto* e = IPoiPanelEnvironment::Registered(s->GetWorld())) e->ScheduleNextSceneNudge(*target);
                return;
              }
          }));
        }
      }
      // While an object is picked up the sheet stays as it is, though the nudge above may already
      // be scheduled.
      if (pickedUp) return;
      auto self = Weak<PoiBehaviour>();
      Populate(Location::All, [self] {
        auto* s = self.Get();
        if (!s) return;
        // Rows is asked in the completion, when the new scroll list exists. A scene with a
        // description, for example, has at least one row there and opens with offset 75; a scene
        // with no texts opens with 0.
        s->Show(true, false, s->Rows(Location::ScrollList).empty() ? 0.0f : 75.0f);
      });
      return;
    }
    case ARState::init:
      if (ARIsOn()) Hide(true);
      return;
  }
}

// autoRetract_ holds first the next-frame step and then the 5 s timer, so one Abort stops either
// phase. Repeated scene-visible calls restart the wait instead of stacking timers.
void PoiBehaviour::CheckIfShouldAutoRetract(ARState newState) {
  GetWorld().GetScheduler().Abort(autoRetract_);
  if (newState != ARState::sceneVisible) return;
  // Reset before the extra frame, so earlier drags do not count but one during that frame does.
  draggedSinceRetractStart_ = false;
  auto self = Weak<PoiBehaviour>();
  autoRetract_ = GetWorld().GetScheduler().NextFrame([self] {
    auto* s = self.Get();
    if (!s) return;
    s->autoRetract_ = s->GetWorld().GetScheduler().After(5.0, [self] {
      auto* s2 = self.Get();
      if (!s2) return;
      s2->autoRetract_ = {};
      if (!s2->draggedSinceRetractStart_) s2->Hide(false);
    });
  });
}

}  // namespace Mirvel::UI
