// DeridiriContentInfo: a content card of a detail editor's grid: a scene of
// an AR station, or an object (a no-AR medium of a station, an object of a
// scene). A quick tap activates it (a scene card opens its scene); a press
// of more than a second pops it out (lifted, with its switches and delete
// button) or back in; taps while a card of the list is popped out are
// handed to the owner (the station editor reorders scenes with them).
//
// Press length is measured on the world clock; a frame in which the list
// scrolls ends a press without effect. The owner's handlers are plain
// callbacks, so setting one replaces the previous one.
// Owner: its card node, made by an editor's card builder.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class SceneObjectRecord;
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Engine {
class Node;
class RawImage;
class ScrollRect;
}  // namespace Mirvel::Engine

namespace Mirvel::Editor {

class AbstractOrganizer;

class DeridiriContentInfo : public Engine::Component {
 public:
  enum class recordType : int { Object = 0, Scene = 1, Station = 2 };
  using Handler = std::function<void(DeridiriContentInfo&)>;
  static constexpr double kPressingDownSeconds = 1.0;
  static constexpr double kDoubleTapSeconds = 0.25;
  static constexpr double kQuickTapSeconds = 0.299;
  static constexpr float kPopOutLift = 55.0f;

  // A switch of a popped-out object card.
  struct Switch {
    bool shown = false;
    bool value = false;
  };

  bool requiresDoubleTap = false;
  std::shared_ptr<Data::SceneRecord> sceneRecord;
  std::shared_ptr<Data::SceneObjectRecord> objectRecord;
  std::shared_ptr<Data::StationRecord> stationRecord;
  Engine::WeakPtr<Engine::Node> poppedOutUI;
  bool isPoppedOut = false;
  Handler OnPopOut, OnPopIn, OnDelete, OnClick;
  recordType _type = recordType::Object;
  Engine::WeakPtr<Engine::Node> uiShadowImage;
  // How far the card face is lifted (0 resting, kPopOutLift popped out).
  float faceLift = 0.0f;
  int tapCount = 0;
  double timeSinceLastTap = -1000.0;
  Engine::WeakPtr<Engine::RawImage> thumbnail;
  Engine::WeakPtr<AbstractOrganizer> parentOrganizer;
  Engine::WeakPtr<Engine::ScrollRect> parentScrollRect;
  bool isNoARContent = false;
  Switch showVistaBacksideToggle, enableVistaCutoutToggle, allowFullscreenToggle, autoPlayToggle;
  bool isPressingDown = false;

  void Initialize(std::shared_ptr<Data::SceneObjectRecord> record, bool doubleTapToActivate);
  void Initialize(std::shared_ptr<Data::SceneRecord> record, bool doubleTapToActivate);
  // The switches of an object card write its record and mark the data changed.
  void ToggleBackside(bool state);
  void ToggleCutout(bool state);
  void ToggleFullscreen(bool state);
  void ToggleAutoPlay(bool state);
  void PopOut();
  void PopIn();
  void OnDeleteButton();
  void OnPointerDown();
  void OnPointerUp();
  // A quick tap activated a scene card: opens its scene (none: nothing).
  std::function<void(DeridiriContentInfo&)> onActivateScene;

 protected:
  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  bool ListScrolling() const;
  bool ListHasPoppedOutCard() const;
  void MarkChanged();
  double pressStart_ = 0.0;
  double lastPressLength_ = 0.0;
};

}  // namespace Mirvel::Editor
