/*
 * Turns pointer events and frame ticks into card gestures. OnPointerDown stamps the start time,
 * Update decides the long press while the finger is still down, and OnPointerUp sorts what is left
 * into an activation, a click for the owner or nothing. The popped-out state is held twice, on the
 * card and on its list, so that the cards beside a popped-out one stop activating. The switch
 * handlers write straight into the shared object record and flag the change on the screen reached
 * through the list.
 */
#include "editor/DeridiriContentInfo.h"

#include <cmath>

#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "engine/Node.h"
#include "engine/ScrollRect.h"
#include "engine/World.h"

namespace Mirvel::Editor {

namespace {

void SetShown(const Engine::WeakPtr<Engine::Node>& node, bool shown) {
  if (Engine::Node* n = node.Get()) n->SetActive(shown);
}

}  // namespace

// A list or scroll view set beforehand wins over the search through the parents. With neither
// found, ListScrolling reports false and presses are never cut short.
void DeridiriContentInfo::Awake() {
  if (!parentOrganizer.Get())
    if (auto* list = GetNode().GetComponentInParent<AbstractOrganizer>(true)) parentOrganizer = list->Weak<AbstractOrganizer>();
  if (!parentScrollRect.Get())
    if (auto* scroll = GetNode().GetComponentInParent<Engine::ScrollRect>(true))
      parentScrollRect = scroll->Weak<Engine::ScrollRect>();
}

// Drops a press in progress. Otherwise Update would measure from the old start time once the card
// is enabled again and pop it at once.
void DeridiriContentInfo::OnDisable() { isPressingDown = false; }

void DeridiriContentInfo::Initialize(std::shared_ptr<Data::SceneObjectRecord> record, bool doubleTapToActivate) {
  objectRecord = std::move(record);
  _type = recordType::Object;
  requiresDoubleTap = doubleTapToActivate;
  if (!objectRecord) return;
  // Showing the record's values writes nothing back.
  showVistaBacksideToggle.value = objectRecord->showBackside;
  enableVistaCutoutToggle.value = objectRecord->cutoutTransparency;
  allowFullscreenToggle.value = objectRecord->allowFullscreenPlayback;
  autoPlayToggle.value = objectRecord->autoPlay;
}

void DeridiriContentInfo::Initialize(std::shared_ptr<Data::SceneRecord> record, bool doubleTapToActivate) {
  sceneRecord = std::move(record);
  _type = recordType::Scene;
  requiresDoubleTap = doubleTapToActivate;
}

void DeridiriContentInfo::MarkChanged() {
  if (AbstractOrganizer* list = parentOrganizer.Get())
    if (DeridiriManager* screen = list->deridiriManager.Get()) screen->dataChanged = true;
}

// A card without an object record, such as one set up with a scene, ignores all four Toggle
// handlers. Otherwise the record and the switch take the same value before the change is flagged.
void DeridiriContentInfo::ToggleBackside(bool state) {
  if (!objectRecord) return;
  objectRecord->showBackside = showVistaBacksideToggle.value = state;
  MarkChanged();
}

void DeridiriContentInfo::ToggleCutout(bool state) {
  if (!objectRecord) return;
  objectRecord->cutoutTransparency = enableVistaCutoutToggle.value = state;
  MarkChanged();
}

void DeridiriContentInfo::ToggleFullscreen(bool state) {
  if (!objectRecord) return;
  objectRecord->allowFullscreenPlayback = allowFullscreenToggle.value = state;
  MarkChanged();
}

void DeridiriContentInfo::ToggleAutoPlay(bool state) {
  if (!objectRecord) return;
  objectRecord->autoPlay = autoPlayToggle.value = state;
  MarkChanged();
}

void DeridiriContentInfo::PopOut() {
  isPoppedOut = true;
  if (AbstractOrganizer* list = parentOrganizer.Get()) list->isPoppedOut = true;
  SetShown(uiShadowImage, true);
  faceLift = kPopOutLift;
  // The record's paths choose the switches: an image gets backside, cutout and fullscreen, a video
  // gets backside, fullscreen and autoplay, and a record with neither path shows none.
  if (objectRecord) {
    const bool image = !objectRecord->imagePath.empty();
    const bool video = !objectRecord->videoPath.empty();
    showVistaBacksideToggle.shown = image || video;
    enableVistaCutoutToggle.shown = image;
    allowFullscreenToggle.shown = image || video;
    autoPlayToggle.shown = video;
  }
  // The owner is told last, so its handler finds flags, shadow, lift and switches already in their
  // popped-out state.
  if (OnPopOut) OnPopOut(*this);
}

void DeridiriContentInfo::PopIn() {
  isPoppedOut = false;
  if (AbstractOrganizer* list = parentOrganizer.Get()) list->isPoppedOut = false;
  SetShown(uiShadowImage, false);
  faceLift = 0.0f;
  if (_type == recordType::Scene) {
    showVistaBacksideToggle.shown = false;
    enableVistaCutoutToggle.shown = false;
  }
  if (OnPopIn) OnPopIn(*this);
}

void DeridiriContentInfo::OnDeleteButton() {
  if (OnDelete) OnDelete(*this);
}

bool DeridiriContentInfo::ListScrolling() const {
  const AbstractOrganizer* list = parentOrganizer.Get();
  if (list && list->isScrolling) return true;
  const Engine::ScrollRect* scroll = parentScrollRect.Get();
  // Both directions count. A speed of up to 0.1 passes as standing still, so a list that has
  // almost come to rest accepts taps again.
  return scroll && std::abs(scroll->Velocity().y) > 0.1f;
}

bool DeridiriContentInfo::ListHasPoppedOutCard() const {
  const AbstractOrganizer* list = parentOrganizer.Get();
  return list && list->isPoppedOut;
}

void DeridiriContentInfo::OnPointerDown() {
  pressStart_ = GetWorld().GetClock().Time();
  isPressingDown = true;
}

void DeridiriContentInfo::Update() {
  if (!isPressingDown) return;
  if (ListScrolling()) {
    isPressingDown = false;
    return;
  }
  if (GetWorld().GetClock().Time() - pressStart_ <= kPressingDownSeconds) return;
  // Cleared before the card toggles, so one press pops it once however long the finger stays down.
  isPressingDown = false;
  if (isPoppedOut)
    PopIn();
  else
    PopOut();
}

void DeridiriContentInfo::OnPointerUp() {
  isPressingDown = false;
  if (ListScrolling()) return;
  const double now = GetWorld().GetClock().Time();
  const double pressed = now - pressStart_;
  // The long press that popped the card out ends here.
  if (isPoppedOut && pressed > kPressingDownSeconds) return;
  ++tapCount;
  // timeSinceLastTap holds the clock time of the previous tap, not a span. Taps ending at 10.0 and
  // 10.2 are 0.2 s apart, less than 0.25, so the second one is quick.
  const bool quickSecondTap = tapCount >= 2 && now - timeSinceLastTap < kDoubleTapSeconds;
  if (!isPoppedOut && !ListHasPoppedOutCard()) {
    const bool activate = requiresDoubleTap ? quickSecondTap : pressed <= kQuickTapSeconds;
    if (activate) {
      tapCount = 0;
      // An object card uses up the activating tap as well, but raises nothing. OnClick is not
      // reached in either case.
      if (_type == recordType::Scene && onActivateScene) onActivateScene(*this);
      return;
    }
  }
  // Reached while a card of the list is popped out: the second of two quick taps is swallowed, so
  // the owner gets one OnClick for the pair. The count restarts at 1, which lets the next tap pair
  // with this one.
  if (quickSecondTap) {
    tapCount = 1;
    timeSinceLastTap = now;
    return;
  }
  timeSinceLastTap = now;
  if (OnClick) OnClick(*this);
}

}  // namespace Mirvel::Editor
