// INotificationService: the least of the composition root's notifications
// that the status checks need: post one notification. The composition root
// implements it and registers a weak handle per world; without one, the
// notification is skipped. Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

struct NotificationRequest {
  std::string title;            // shown as is (already translated)
  std::string message;
  std::string backgroundColor;  // theme colour name
  std::string icon;             // icon name
  std::function<void()> onDismiss;  // may be empty
  bool closeOnLostFocus = false;
  bool autoHide = false;
};

class INotificationService {
 public:
  virtual ~INotificationService() = default;
  virtual void CreateNotification(const NotificationRequest& request) = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<INotificationService> service);
  static INotificationService* Registered();
};

}  // namespace Mirvel::General
