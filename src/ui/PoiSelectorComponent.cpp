/*
 * Takes a press through a chain of steps: GoTo picks the target and slides the title out,
 * AfterSlideOut subscribes to the scene change and asks the panel to show, Switch requests the
 * scene and slides the new title in, and OnSceneChanged ends the busy state and refreshes the row.
 * _isBusy is set at the start of that chain and spans all of it. Callbacks hold the row weakly,
 * since it may be destroyed between two steps.
 */
#include "ui/PoiSelectorComponent.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IAnalytics.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "ui/PoiBehaviourBase.h"

namespace Mirvel::UI {

namespace {

using SceneInfo = IPoiSceneRowsEnvironment::SceneInfo;

void SendAnalytics(Engine::World& world, std::string_view name) {
  if (auto* analytics = General::IAnalytics::Registered(world)) analytics->SendAnalyticsEvent(name, "");
}

// The current scene's position in the station's list; -1 when it is not there.
int CurrentPosition(const std::vector<SceneInfo>& scenes, const std::optional<SceneInfo>& current) {
  if (!current) return -1;
  auto it = std::find_if(scenes.begin(), scenes.end(), [&](const SceneInfo& s) { return s.sceneID == current->sceneID; });
  return it == scenes.end() ? -1 : static_cast<int>(it - scenes.begin());
}

}  // namespace

void PoiSelectorComponent::Awake() {
  PoiComponentBase::Awake();
  // Kept because RefreshData puts another sprite on this image at the last scene and needs the
  // original back when a scene follows again.
  if (auto* image = nextButtonImage.Get()) _nextButtonSprite = image->Sprite();
  if (auto* text = sceneNameText.Get())
    if (Engine::Node* parent = text->GetNode().Parent())
      if (auto* rect = parent->GetComponent<Engine::RectTransform>()) _sceneNameParentRect = rect->Weak<Engine::RectTransform>();
  // The canvas group lets RefreshData make the back button invisible and inert while its node
  // stays active; the node's own state belongs to ToggleBackToMapButton.
  if (auto* back = backButton.Get()) {
    auto* group = back->GetNode().GetComponent<Engine::CanvasGroup>();
    if (!group) group = back->GetNode().AddComponent<Engine::CanvasGroup>();
    _backButtonCanvasGroup = group->Weak<Engine::CanvasGroup>();
  }
}

// Relies on Awake having cached the sprite, the title's parent and the canvas group, which the
// closing RefreshData and later presses use.
void PoiSelectorComponent::Start() {
  auto self = Weak<PoiSelectorComponent>();
  if (auto* next = nextButton.Get()) Listen(next->OnClick(), [self] { if (auto* s = self.Get()) s->GoToNextScene(); });
  if (auto* back = backButton.Get())
    Listen(back->OnClick(), [self] { if (auto* s = self.Get()) s->GoToPreviousScene(); });
  RefreshData();
}

void PoiSelectorComponent::RefreshData() {
  auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld());
  if (!env) return;
  auto current = env->CurrentScene();
  auto scenes = env->CurrentStationScenes();
  if (auto* text = sceneNameText.Get(); text && current) text->SetText(current->title);
  const int position = scenes ? CurrentPosition(*scenes, current) : -1;
  if (auto* group = _backButtonCanvasGroup.Get()) {
    // A position of -1, for no current scene or one outside the list, counts as first too, so back
    // is hidden whenever there is no scene to go back to.
    const bool first = position <= 0;
    group->SetAlpha(first ? 0.0f : 1.0f);
    group->SetInteractable(!first);
  }
  // With 4 scenes, positions 0 to 2 keep the usual sprite and position 3 shows the check mark.
  const bool sceneFollows = scenes && position >= 0 && position + 1 < static_cast<int>(scenes->size());
  if (auto* image = nextButtonImage.Get()) image->SetSprite(sceneFollows ? _nextButtonSprite : nextButtonLastSceneSprite);
}

void PoiSelectorComponent::GoToNextScene() { GoTo(Direction::Next); }
void PoiSelectorComponent::GoToPreviousScene() { GoTo(Direction::Previous); }

// Marks the row busy before looking anything up and releases it here only when there is no target
// scene; otherwise the flag stays set when this returns, as the slide and the switch are still to
// come.
void PoiSelectorComponent::GoTo(Direction direction) {
  if (_isBusy) return;
  _isBusy = true;
  auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld());
  auto scenes = env ? env->CurrentStationScenes() : std::nullopt;
  const int count = scenes ? static_cast<int>(scenes->size()) : 0;
  const int position = scenes ? CurrentPosition(*scenes, env->CurrentScene()) : -1;
  // Without a current scene in the station's list, next starts at its first
  // scene: only the last scene finishes the station.
  const int target = direction == Direction::Next ? (position < 0 ? 0 : position + 1) : position - 1;
  // With 3 scenes, next from position 2 gives target 3, which is not below 3, so no scene exists
  // and the station may finish. Previous from position 1 gives 0 and is allowed; from 0 or -1 it
  // is not.
  const bool exists = direction == Direction::Next ? target < count : position >= 1;
  if (!exists) {
    // The test for count > 0 matters: an empty list has position -1 and count 0, which would
    // otherwise pass position == count - 1 and finish a station without scenes.
    if (direction == Direction::Next && env && count > 0 && position == count - 1) FinishStation();
    _isBusy = false;
    return;
  }
  // Copied out of the list, because the slide's callback normally runs after this local list is
  // gone.
  SceneInfo next = (*scenes)[static_cast<std::size_t>(target)];
  const float outX = direction == Direction::Next ? ParentX() - TextHalfWidth()
                                                  : ParentX() + ParentWidth() + TextHalfWidth();
  auto self = Weak<PoiSelectorComponent>();
  Slide(outX, 0.0f, true, [self, direction, next] {
    if (auto* s = self.Get()) s->AfterSlideOut(direction, next);
  });
}

// Runs once the old title is out of view, or at once when the row has no title text. Without a
// panel, or with one that does not allow showing, there is nothing to wait for and the switch
// follows directly.
void PoiSelectorComponent::AfterSlideOut(Direction direction, SceneInfo target) {
  auto self = Weak<PoiSelectorComponent>();
  auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld());
  // Subscribed before Switch asks for the scene, so that a change raised during the request itself
  // is not missed. The earlier token is removed first, which leaves the row with one subscription
  // at most.
  if (Engine::Event<>* changed = env ? env->CurrentSceneChanged() : nullptr) {
    sceneChangeToken_.Remove();
    sceneChangeToken_ = changed->Subscribe([self] {
      if (auto* s = self.Get()) s->OnSceneChanged();
    });
  }
  // Numbers start at 1, so the first press differs from the initial switchedPress_ of 0 and gets
  // past the check in Switch.
  const std::uint64_t press = ++press_;
  auto* panel = GetNode().GetComponentInParent<PoiBehaviourBase>(true);
  if (!panel || panel->dontAllowShowing) {
    Switch(direction, target, press);
    return;
  }
  auto switchNow = [self, direction, target, press] {
    if (auto* s = self.Get()) s->Switch(direction, target, press);
  };
  // A panel that refuses the show, or loses it, may never call back; the
  // switch must not depend on it, or the row would stay busy for good.
  Own(GetWorld().GetScheduler().After(kShowWaitLimitSeconds, switchNow, Anchor().Flag()));
  // Shown or refused, the scene switches: the visitor pressed for it.
  panel->Show(true, false, 0.0f, [switchNow](bool) { switchNow(); });
}

// Requests the change and then brings the new title in. The target serves only for the title: the
// environment is told next or previous, not which scene, so both must come from the same list
// order.
void PoiSelectorComponent::Switch(Direction direction, const SceneInfo& target, std::uint64_t press) {
  if (press == switchedPress_ || IsDestroying()) return;
  switchedPress_ = press;
  if (auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld())) {
    if (direction == Direction::Next)
      env->SyncedNextScene();
    else
      env->SyncedPrevScene();
  }
  SendAnalytics(GetWorld(), direction == Direction::Next ? "next_scene_pressed" : "prev_scene_pressed");
  Engine::Text* text = sceneNameText.Get();
  // A row without a title has already requested the scene by this point; it only goes without the
  // animation.
  if (!text) return;
  text->SetText(target.title);
  // The new title enters from the side opposite to the one the old title left by. With the parent
  // at x 100, its width 200 and half the text 50, next slides out to 50 and in from 350; previous
  // slides out to 350 and in from -150.
  const float inX = direction == Direction::Next ? ParentX() + ParentWidth() + TextHalfWidth()
                                                 : ParentX() - ParentWidth() - TextHalfWidth();
  glm::vec3 p = text->GetNode().Position();
  text->GetNode().SetPosition({inX, p.y, p.z});
  Slide(ParentX(), 1.0f, false, {});
}

// GoTo calls this only after finding a registered environment, which is why env is used without a
// null check; a new caller must check first. Without an active configuration the station is
// finished here as well.
void PoiSelectorComponent::FinishStation() {
  auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld());
  auto settings = General::ActiveProjectConfiguration::Current();
  const bool finishesItsOwn = settings && settings->projectName == kProjectFinishingItsOwnStations;
  if (!finishesItsOwn) env->FinishCurrentStation();
  env->CancelNextSceneNudge();
  SendAnalytics(GetWorld(), "pressed_checkmark_on_finished_station");
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CloseARMsg>().Send();
}

// Serves a single change: the subscription is dropped first, and the next press makes a new one.
// Busy is cleared before the refresh, so the row accepts presses again from here on.
void PoiSelectorComponent::OnSceneChanged() {
  sceneChangeToken_.Remove();
  if (IsDestroying()) return;
  _isBusy = false;
  RefreshData();
}

// Without a title text the completion runs immediately, inside this call, so a press still goes
// through; callers must be ready for that.
void PoiSelectorComponent::Slide(float toX, float toAlpha, bool easeIn, std::function<void()> done) {
  Engine::Text* text = sceneNameText.Get();
  if (!text) {
    if (done) done();
    return;
  }
  auto& tweens = GetWorld().Tweens();
  const Engine::Ease ease = easeIn ? Engine::Ease::InQuint : Engine::Ease::OutQuint;
  auto target = text->GetNode().Anchor().Flag();
  auto textHandle = text->Weak<Engine::Text>();
  // Both tweens last as long; the later completion reports.
  auto remaining = std::make_shared<int>(2);
  // Both tweens get their own copy of this function, but the copies share one counter: the first
  // completion takes it from 2 to 1, the second to 0, and only then does done run.
  auto finish = [remaining, done = std::move(done)] {
    if (--*remaining == 0 && done) done();
  };
  const glm::vec3 from = text->GetNode().Position();
  (void)tweens.Float(from.x, toX, kSlideSeconds, [textHandle](float x) {
                // The position is read again on each step and only x replaced, so a y or z changed
                // by something else during the slide is kept. The fade below treats the colour the
                // same way, writing only alpha.
                if (auto* t = textHandle.Get()) {
                  glm::vec3 p = t->GetNode().Position();
                  t->GetNode().SetPosition({x, p.y, p.z});
                }
              })
      .SetEase(ease)
      .SetTarget(target)
      .OnComplete(finish)
      .Handle();
  (void)tweens.Float(text->Color().a, toAlpha, kSlideSeconds, [textHandle](float a) {
                if (auto* t = textHandle.Get()) {
                  glm::vec4 c = t->Color();
                  c.a = a;
                  t->SetColor(c);
                }
              })
      .SetEase(ease)
      .SetTarget(target)
      .OnComplete(finish)
      .Handle();
}

// This and the two measures below fall back to 0 when their rectangle is missing, so the slide
// still runs and completes.
float PoiSelectorComponent::ParentX() const {
  auto* parent = _sceneNameParentRect.Get();
  return parent ? parent->GetNode().Position().x : 0.0f;
}

float PoiSelectorComponent::ParentWidth() const {
  auto* parent = _sceneNameParentRect.Get();
  return parent ? parent->Rect().width : 0.0f;
}

float PoiSelectorComponent::TextHalfWidth() const {
  auto* text = sceneNameText.Get();
  auto* rect = text ? text->GetNode().GetComponent<Engine::RectTransform>() : nullptr;
  return rect ? rect->Rect().width * 0.5f : 0.0f;
}

// Independent of RefreshData, which touches only alpha and interactivity: a button shown here is
// still invisible while the first scene is current.
void PoiSelectorComponent::ToggleBackToMapButton(bool show) {
  if (auto* back = backButton.Get()) back->GetNode().SetActive(show);
}

// Null when the button is gone or has no rectangle, so callers must check the result.
Engine::RectTransform* PoiSelectorComponent::GetNextButtonTransform() const {
  auto* next = nextButton.Get();
  return next ? next->GetNode().GetComponent<Engine::RectTransform>() : nullptr;
}

}  // namespace Mirvel::UI
