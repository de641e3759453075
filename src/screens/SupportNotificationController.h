// SupportNotificationController: asks the help desk every 3 s (the first
// time 3 s after it starts) for the user's support requests and announces
// the number of new replies on the message bus: NewSupportMessage with the
// count after every check (0 included), AllSupportMessagesRead once when the
// count drops to 0. Only the first controller of a world polls; a second
// one does nothing.
//
// SupportNotificationListener: the badge with that number: hidden at 0 and
// on AllSupportMessagesRead, shown with the number otherwise; it keeps
// listening while hidden (its text node is what it hides).
// Owners: their nodes. Thread rules: main thread only.
#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Text;
}

namespace Mirvel::Screens {

class ISupportDesk;

class SupportNotificationController : public Engine::Component {
 public:
  static constexpr double kPollSeconds = 3.0;

  Engine::WeakPtr<ISupportDesk> desk;

  void ClearNotifications();
  void BeginPollingForMessages();
  void CheckForMessagesNow();
  bool IsPolling() const { return polling_; }

 protected:
  void Start() override;

 private:
  int _previousNewMessageCount = 0;
  bool polling_ = false;
  Engine::ScheduleHandle poll_;
};

class SupportNotificationListener : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Text> text;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnNewSupportMessage(std::int32_t count);
  void OnAllSupportMessagesRead();
  void ShowBadge(bool show);
};

}  // namespace Mirvel::Screens
