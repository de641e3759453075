// IToastService: the least of the toast service (the info overlay of the UI
// framework) that the app frame needs: show a localized term as a toast and
// remove a toast by id. The UI framework implements it and registers a weak
// handle per world; without one, callers skip their toasts.
//
// Contract: ShowTerm shows a term at most once at a time and reports the id
// of the new toast through onShown, now or in a later frame, on the main
// thread; asking again while the term shows adds nothing and reports
// nothing (keep the first id). Removing an unknown or already removed id
// does nothing. Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

struct ToastTermRequest {
  std::string term;             // localization term of the text
  std::string icon;             // icon name ("NoInternet")
  std::string backgroundColor;  // theme colour name for the background
  std::string foregroundColor;  // theme colour name for text and icon
  float timeoutSeconds = 0.0f;  // 0: stays until removed
  bool instantly = false;       // no fade-in
};

class IToastService {
 public:
  virtual ~IToastService() = default;
  virtual void ShowTerm(const ToastTermRequest& request, std::function<void(const std::string& id)> onShown) = 0;
  virtual void RemoveToast(const std::string& id, bool instantly) = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IToastService> service);
  // The current world's service, for this call only; nullptr when none.
  static IToastService* Registered();
};

}  // namespace Mirvel::General
