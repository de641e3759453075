// ContentNotificationTrigger: a kit component that shows a toast of
// `notificationTerm` when the scene becomes visible (`showOnStart`, after
// `startWithDelay`) or when asked, fading after `timeout` seconds (0: until
// removed), and removes it when the AR state leaves the visible scene.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <string>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "frame/AppStatus.h"

namespace Mirvel::Content {

class ContentNotificationTrigger : public Engine::Component {
 public:
  ContentNotificationTrigger() = default;
  ContentNotificationTrigger(const ContentNotificationTrigger& other);

  bool showOnStart = false;
  bool showOnlyOnce = false;
  float startWithDelay = 0.0f;
  float timeout = 0.0f;
  std::string notificationTerm;

  void ShowInfoOverlay() { ShowInfoOverlay(notificationTerm); }
  void ShowInfoOverlay(const std::string& term);
  void ShowWithDelay(float seconds);
  void HideInfoOverlay();
  const std::string& infoOverlayId() const { return infoOverlayId_; }
  bool IsVisible() const { return visible_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnARState(General::AppStatus::ARState was, General::AppStatus::ARState now);

  Engine::ScheduleHandle delayed_;
  Engine::ScheduleHandle clearVisible_;
  Engine::EventToken stateToken_;
  std::string infoOverlayId_;
  bool visible_ = false;
};

}  // namespace Mirvel::Content
